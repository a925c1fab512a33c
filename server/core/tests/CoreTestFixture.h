// Shared pieces of the server-core tests: the private database with the
// schema, the environment that points the server at it, and a UDP test client.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "CMySQLConfig.h"
#include "ClientProtocol.h"
#include "ProtocolClient.h"
#include "ServerSettings.h"
#include "SrvCtrlQueue.h"
#include "RtspStatus.h"
#include "TestDatabase.h"
#include "TestSupport.h"

namespace coretest {

inline testsupport::TestDatabase &Db()
{
    return testsupport::TestDatabase::Shared();
}

// Points the server's settings at the private database and free ports.
inline void SetServerEnvironment(int discoveryPort)
{
    testsupport::TestDatabase &db = Db();
    // The registry store and data folders of the tests stay out of the user's home.
    static testsupport::TempDir home("corehome");
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("DESKHUB_DATA_DIR", (home / "data").c_str(), 1);
    setenv("DESKHUB_DB_HOST", "127.0.0.1", 1);
    setenv("DESKHUB_DB_PORT", std::to_string(db.port()).c_str(), 1);
    setenv("DESKHUB_DB_PASSWORD", db.password().c_str(), 1);
    setenv("DESKHUB_DISCOVERY_PORT", std::to_string(discoveryPort).c_str(), 1);
    setenv("DESKHUB_DISCOVERY_JOIN_GROUP", "0", 1);
    setenv("DESKHUB_ALLOW_LOOPBACK", "1", 1);
    setenv("DESKHUB_NETWORK_WAIT_TRIES", "5", 1);
    setenv("DESKHUB_RTSP_PORT", std::to_string(testsupport::FreePort()).c_str(), 1);
    ReloadServerSettings();
}

using testsupport::RtspStatus;

inline bool OpenDatabase()
{
    return g_DBConfig.Open(ServerDBSettingsFromEnvironment());
}

using testsupport::AddUser;
using testsupport::Quote;

inline void DrainCtrlQueue()
{
    g_CtrlMsgContainer.ClearCtrlMsg();
}

// A client of the protocol on a port of its own, talking to 127.0.0.1.
class TestClient : public testsupport::ProtocolClient {
public:
    void Send(int serverPort, const Datagram &d) { ProtocolClient::Send("127.0.0.1", serverPort, d); }
    void SendBytes(int serverPort, const void *p, int n) { ProtocolClient::SendBytes("127.0.0.1", serverPort, p, n); }
    bool Login(int serverPort, const std::string &user, const std::string &password)
    {
        return ProtocolClient::Login("127.0.0.1", serverPort, user, password) == SRV_LOGIN_SUCCESS;
    }
};

} // namespace coretest

// Shared pieces of the server-core tests: the private database with the
// schema, the environment that points the server at it, and a UDP test client.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "CMySQLConfig.h"
#include "CUdpSocket.h"
#include "ClientProtocol.h"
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

// A client of the protocol on a port of its own on 127.0.0.1.
class TestClient {
public:
    TestClient()
    {
        for (int i = 0; i < 20 && !bound_; i++) {
            port_ = testsupport::FreePort();
            bound_ = sock_.Bind(port_) == 0;
        }
    }
    int port() const { return port_; }
    void Send(int serverPort, const Datagram &d) { sock_.SendTo("127.0.0.1", serverPort, d.data(), (int)d.size()); }
    void SendBytes(int serverPort, const void *p, int n) { sock_.SendTo("127.0.0.1", serverPort, p, n); }
    // The next datagram whose code is one of codes, within ms; empty when none.
    Datagram Expect(std::vector<int> codes, int ms = 3000)
    {
        int waited = 0;
        while (waited < ms) {
            uint8_t buf[65536];
            int n = sock_.RecvFrom(buf, sizeof buf, NULL, NULL);
            waited += 50;
            if (n <= 0)
                continue;
            int code = DatagramCode(buf, n);
            for (int c : codes)
                if (c == code)
                    return Datagram(buf, buf + n);
        }
        return Datagram();
    }
    int ExpectCode(std::vector<int> codes, int ms = 3000)
    {
        Datagram d = Expect(codes, ms);
        return d.empty() ? 0 : DatagramCode(d.data(), (int)d.size());
    }
    bool Login(int serverPort, const std::string &user, const std::string &password)
    {
        Send(serverPort, EncodeLogin(user.c_str(), password.c_str()));
        return ExpectCode({SRV_LOGIN_SUCCESS, SRV_LOGIN_FAIL}) == SRV_LOGIN_SUCCESS;
    }

private:
    CUdpSocket sock_;
    int port_ = 0;
    bool bound_ = false;
};

} // namespace coretest

// The server's control in this process, started as the server program starts
// it: the database connection, the RTSP server, the camera, playback and
// client modules and the control-message thread that carries out every
// request, on the private database and free ports. Clients are real UDP
// sockets; readers are ffmpeg over RTSP.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CNVRControl.h"
#include "CPlayBackModule.h"
#include "ClientProtocol.h"
#include "LiveTransmit.h"
#include "ProtocolClient.h"
#include "StreamrelayNames.h"
#include "TestSupport.h"
#include "playback_fixture.h"

namespace pbe2e {

// Recordings below the folder mapped to drive C:, made once per binary.
struct Recordings {
    testsupport::TempDir dir{"pbe2e"};
    std::string long60, a20, b8, c8;
    std::vector<std::string> md5Long60, md5A20, md5B8, md5C8;
    bool ok = false;
    Recordings();
};
Recordings &Clips();

class PlaybackServer {
public:
    // deadChecks: silent liveness checks a client survives.
    explicit PlaybackServer(int deadChecks = 1000);
    ~PlaybackServer();
    bool ok() const { return ok_; }
    int udpPort() const;
    int rtspPort() const { return rtspPort_; }
    CPlayBackModule &module() { return *control_.GetPlayBackModule(); }
    CIPCControlModule &cameras() { return *control_.GetCameraModule(); }
    // A video row of the camera for a clip of Clips().
    int AddRow(int camera, const std::string &clip, const char *start, int duration);
    std::string Url(const std::string &name) const { return pbtest::RtspUrl(rtspPort_, name); }

private:
    bool ok_ = false;
    int rtspPort_ = 0;
    CNVRControl control_;
};

// A protocol client on a free local port.
class Client : public testsupport::ProtocolClient {
public:
    void Send(int serverPort, const Datagram &d) { ProtocolClient::Send("127.0.0.1", serverPort, d); }
    // Logs in as the playback tests' user.
    bool Login(int serverPort)
    {
        return ProtocolClient::Login("127.0.0.1", serverPort, pbtest::kUser, pbtest::kPassword) == SRV_LOGIN_SUCCESS;
    }
};

} // namespace pbe2e

// The server's playback road in one process, as the server program wires it:
// the client module (UDP logins, requests, senders) on the private database,
// the control-message queue with one consumer that carries out the playback
// types, the playback module and the RTSP server on free ports. Clients are
// real UDP sockets; readers are ffmpeg over RTSP.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CPlayBackModule.h"
#include "CUdpSocket.h"
#include "ClientProtocol.h"
#include "LiveTransmit.h"
#include "TestSupport.h"
#include "playback_fixture.h"

class CClientMutualModule;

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
    CPlayBackModule &module() { return *module_; }
    CLiveTransmit &transmit() { return transmit_; }
    // A video row of the camera for a clip of Clips().
    int AddRow(int camera, const std::string &clip, const char *start, int duration);
    std::string Url(const std::string &name) const { return pbtest::RtspUrl(rtspPort_, name); }
    // Control messages carried out so far, by type.
    int Carried(int type) const { return carried_[type & 63].load(); }

private:
    void Consume();
    bool ok_ = false;
    int rtspPort_ = 0;
    CLiveTransmit transmit_;
    std::unique_ptr<CPlayBackModule> module_;
    std::unique_ptr<CClientMutualModule> clients_;
    std::atomic<bool> run_{false};
    std::thread consumer_;
    std::atomic<int> carried_[64] = {};
};

// A protocol client on a free local port.
class Client {
public:
    Client();
    int port() const { return port_; }
    void Send(int serverPort, const Datagram &d);
    // The next datagram of one of the codes within ms; empty when none came.
    Datagram Expect(const std::vector<int> &codes, int ms = 3000);
    // Everything received within ms; times (when given) gets each arrival,
    // in seconds from the call.
    std::vector<Datagram> Collect(int ms, std::vector<double> *times = nullptr);
    bool Login(int serverPort);

private:
    CUdpSocket sock_;
    int port_ = 0;
};

} // namespace pbe2e

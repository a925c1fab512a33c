// Starts the P2P test device (p2pdevice) for a test: one process with the P2P
// server, the cameras and the UID service on ports of its own, stopped by pid.
//
//   p2ptest::P2PTestDevice dev;
//   p2ptest::CameraSetup cam{"00:11:22:33:44:55", "ABCDEFGHJKLMNPRSTUV1", "admin", "pw",
//                           VideoKind::H264, clips.Path(VideoKind::H264), AudioKind::Mulaw, clips.Path(...)};
//   ASSERT_TRUE(dev.Start({cam})) << dev.error();
//   dev.UseAsServer();            // points this process's P2P settings at it
//   dev.Control(cam.uid, "drop"); dev.Stats(cam.uid);  dev.Freeze(); dev.Thaw();
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "PeerClips.h"
#include "PeerProcess.h"

namespace p2ptest {

struct CameraSetup {
    std::string mac;
    std::string uid;                  // 20 letters or digits
    std::string user;
    std::string password;
    peerclips::VideoKind video = peerclips::VideoKind::H264;
    std::string videoPath;
    peerclips::AudioKind audio = peerclips::AudioKind::None;
    std::string audioPath;
    int fps = 25;
    unsigned refuse = 0;              // IO control type the device refuses
    bool stall = false;               // channel starts go unanswered
};

// A camera of the device: UID uidPrefix + tag padded with '0' to 20, MAC
// macPrefix + n as two hex digits ("00:1a:2b:3c:4d:" and 1 give ...:01).
inline CameraSetup DeviceCamera(const std::string &uidPrefix, const std::string &tag, const std::string &macPrefix,
                                int n, const std::string &user, const std::string &password,
                                peerclips::VideoKind video, peerclips::AudioKind audio)
{
    CameraSetup d;
    d.uid = uidPrefix + tag;
    d.uid.resize(20, '0');
    char last[8];
    snprintf(last, sizeof last, "%02x", n & 0xff);
    d.mac = macPrefix + last;
    d.user = user;
    d.password = password;
    d.video = video;
    d.audio = audio;
    return d;
}

// The device's counters for one camera (see p2pdevice.cpp).
struct DeviceStats {
    int connects = -1, sessions = -1, channels = -1, starts = -1, authFailures = -1;
    std::vector<unsigned> ioctrls;
    long video = -1, audio = -1;
};

class P2PTestDevice {
public:
    P2PTestDevice();
    ~P2PTestDevice();
    P2PTestDevice(const P2PTestDevice &) = delete;
    P2PTestDevice &operator=(const P2PTestDevice &) = delete;

    // A fresh key per device unless one is given (64 hex digits).
    bool Start(const std::vector<CameraSetup> &devices, const std::string &uidKey = "");
    void Stop();
    bool Kill() { return process_.Kill(); }       // nothing more is sent, no goodbye
    bool Freeze() { return process_.Freeze(); }
    bool Thaw() { return process_.Thaw(); }
    int udpPort() const { return udpPort_; }
    int httpPort() const { return httpPort_; }
    const std::string &uidKey() const { return key_; }
    const std::string &error() const { return process_.error(); }
    std::string Log() const { return process_.Log(); }

    // Sets ORV_P2P_SERVER, ORV_P2P_UID_HOST, ORV_P2P_UID_PORT and ORV_P2P_UID_KEY
    // of this process to the device's.
    void UseAsServer() const;

    // GET path on the device's HTTP port; the body, or "" on failure.
    std::string Get(const std::string &path) const;
    bool Control(const std::string &uid, const std::string &what, unsigned type = 0) const;
    DeviceStats Stats(const std::string &uid) const;
    // The bytes of the last UID request the service received.
    std::string LastLookup() const { return Get("/lastlookup"); }

    static std::string Program();

private:
    peerclips::PeerProcess process_;
    int udpPort_ = 0;
    int httpPort_ = 0;
    std::string key_;
};

// GET http://127.0.0.1:port/path with a bounded wait; the body, or "".
std::string HttpGetBody(int port, const std::string &path);

} // namespace p2ptest

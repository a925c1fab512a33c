// Peers of the SIP tests: a sipp run on a scenario of tests/scenarios, and a
// UDP socket that takes the RTP packets a call sends.
#pragma once

#include <stdint.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "CQmSipClient.h"
#include "TestSupport.h"

namespace siptest {

// Polls until something holds the UDP port on 127.0.0.1 (a peer that is ready).
bool WaitUdpPortTaken(int port, std::chrono::milliseconds limit);

class Sipp {
public:
    Sipp();
    ~Sipp();
    // Runs sipp on the scenario file at port (0: a free one) for calls calls.
    // remote "host:port" makes it a UAC. vars become -set name value.
    bool Start(const std::string &scenario, int calls, const std::map<std::string, std::string> &vars = {},
               const std::string &remote = "", const std::vector<std::string> &extra = {});
    // A camera scenario whose answer names rtp's port for its audio.
    bool StartCamera(const std::string &scenario, int calls, const class RtpCapture &rtp);
    int port() const { return port_; }
    // sipp's exit code (0: every call passed); -1 when it did not end in time.
    int Wait(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // What sipp sent and received, for a failure message.
    std::string Messages() const;
    std::string Errors() const;

private:
    testsupport::TempDir dir_;
    testsupport::ChildProcess proc_;
    int port_ = 0;
};

struct RtpPacket {
    int version = 0;
    int payloadType = -1;
    uint16_t sequence = 0;
    uint32_t timestamp = 0;
    uint32_t ssrc = 0;
    std::vector<uint8_t> payload;
};

class RtpCapture {
public:
    RtpCapture();
    ~RtpCapture();
    int port() const { return port_; }
    // The next RTP packet (RTCP on the next port is not read); false on time-out.
    bool Next(RtpPacket *out, std::chrono::milliseconds limit);
    // Packets read until none came for quiet.
    std::vector<RtpPacket> Drain(std::chrono::milliseconds quiet);

private:
    int fd_ = -1;
    int port_ = 0;
};

// Collects the statuses a client reports.
class StatusLog {
public:
    static int Callback(void *user, int status);
    std::vector<int> Seen();
    bool WaitFor(int status, std::chrono::milliseconds limit);
    int Count(int status);

private:
    std::mutex mutex_;
    std::vector<int> seen_;
};

// A client of a fresh id on a free port, initialised, reporting to log.
// The id is also the From user part.
struct ClientUnderTest {
    explicit ClientUnderTest(int registerFlag = 0, const std::string &server = "", int serverPort = 0,
                             const std::string &user = "", const std::string &password = "");
    ~ClientUnderTest();
    // A direct call to the peer's camera "cam" on 127.0.0.1.
    int Call(const Sipp &peer) { return client.MakeACall("cam", "127.0.0.1", peer.port()); }
    voiplink::CQmSipClient client;
    StatusLog log;
    int initResult = -1;
};

// A 320-byte block.
std::vector<char> Block(char fill);

} // namespace siptest

// A real stream for the RTSP server: a camera URL or a clip read through
// libavformat into the relay's packet store, offered through a transmit
// session whose get-data callback reads the store as a relayed camera does.
// The callback counts its calls so that tests can see a call after a delete.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "StreamrelayNames.h"
#include "TransmitSession.h"

namespace streamrelay {
class RelayPacketStore;
}

class RtspTestSource {
public:
    RtspTestSource();
    ~RtspTestSource();

    // url: rtsp://... (read over TCP) or a clip file (paced to its timestamps,
    // looped at its end). False when it does not open.
    bool Open(const std::string &url);
    void Close();

    CTransmitSession &Transmit() { return transmit_; }
    // Set after the RTSP stream was deleted: any later callback call counts.
    std::atomic<bool> deleted{false};
    std::atomic<int> callsAfterDelete{0};
    std::atomic<int> calls{0};
    std::atomic<int> videoPackets{0};
    std::string error;

private:
    static int GetData(void *owner, int streamType, _av_data *out, int kind, uint32_t *cursor);
    void ReadLoop();

    CTransmitSession transmit_;
    std::unique_ptr<streamrelay::RelayPacketStore> store_;
    struct AVFormatContext *input_ = nullptr;
    int videoStream_ = -1;
    int audioStream_ = -1;
    bool file_ = false;
    std::atomic<bool> run_{false};
    std::thread thread_;
};

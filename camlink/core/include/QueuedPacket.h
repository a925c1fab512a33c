// One demuxed packet with its own heap copy of the payload, as the engines'
// queues, rings and pre-record buffers keep it.
#pragma once

#include <cstdint>

struct AVPacket;

namespace mediacore {

struct QueuedPacket {
    int64_t pts;
    int64_t dts;
    int64_t duration;
    int64_t pos;           // the relay's rings keep the serial number here
    int64_t nArrivalMs;    // monotonic milliseconds at which the reader got it (the relay's)
    uint8_t *data;         // size bytes plus zero padding for the decoders
    int size;
    int stream_index;
    int flags;
};

// Copies the payload into a buffer followed by the decoders' padding of zero
// bytes; NULL when the heap refuses or the arguments are unusable.
QueuedPacket *NewQueuedPacket(const uint8_t *data, int size, int streamIndex, int flags, int64_t pts, int64_t dts,
                              int64_t duration, int64_t pos);
// The same from FFmpeg's packet record (arrival time 0).
QueuedPacket *QueuedPacketFromAv(const AVPacket *packet);
QueuedPacket *CopyQueuedPacket(const QueuedPacket *packet);
// Payload, then record; NULL ignored.
void FreePacketNode(QueuedPacket *packet);

} // namespace mediacore

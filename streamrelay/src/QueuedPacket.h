// One demuxed packet with its own heap copy of the payload, as the relay's
// rings, queues and pre-record buffer keep it.
#ifndef STREAMRELAY_QUEUED_PACKET_H
#define STREAMRELAY_QUEUED_PACKET_H

#include <stdint.h>

struct QueuedPacket {
    int64_t pts;
    int64_t dts;
    int64_t duration;
    int64_t pos;           // the relay rings keep the serial number here
    int64_t nArrivalMs;    // monotonic milliseconds at which the reader got it
    uint8_t* data;         // size bytes plus zero padding for the decoders
    int size;
    int stream_index;
    int flags;
};

// Copies the payload into a zero-padded buffer; NULL when the heap refuses.
QueuedPacket* NewQueuedPacket(const uint8_t* data, int size, int streamIndex, int flags,
                              int64_t pts, int64_t dts, int64_t duration, int64_t pos);
QueuedPacket* CopyQueuedPacket(const QueuedPacket* packet);
// Payload, then record; NULL ignored.
void FreePacketNode(QueuedPacket* packet);

#endif

/*
 * Builds, copies and frees packets that own their payload. The FFmpeg conversion and the copy both
 * go through NewQueuedPacket, so each result has its own buffer and does not depend on its
 * source's lifetime. The caller releases it with FreePacketNode; a null result means bad input or
 * no memory.
 */
#include "QueuedPacket.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdlib>
#include <cstring>

namespace mediacore {

QueuedPacket *NewQueuedPacket(const uint8_t *data, int size, int streamIndex, int flags, int64_t pts, int64_t dts,
                              int64_t duration, int64_t pos)
{
    // Null data is accepted for an empty packet, which still gets a buffer of padding alone.
    if (size < 0 || (size > 0 && data == nullptr))
        return nullptr;
    // Zeroed memory leaves nArrivalMs, which is not set below, at 0.
    auto *packet = static_cast<QueuedPacket *>(calloc(1, sizeof(QueuedPacket)));
    if (packet == nullptr)
        return nullptr;
    // Decoders read up to AV_INPUT_BUFFER_PADDING_SIZE bytes past a payload.
    packet->data = static_cast<uint8_t *>(calloc(1, size_t(size) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (packet->data == nullptr) {
        free(packet);
        return nullptr;
    }
    if (size > 0)
        memcpy(packet->data, data, size_t(size));
    packet->size = size;
    packet->stream_index = streamIndex;
    packet->flags = flags;
    packet->pts = pts;
    packet->dts = dts;
    packet->duration = duration;
    packet->pos = pos;
    return packet;
}

QueuedPacket *QueuedPacketFromAv(const AVPacket *packet)
{
    if (packet == nullptr)
        return nullptr;
    return NewQueuedPacket(packet->data, packet->size, packet->stream_index, packet->flags, packet->pts,
                           packet->dts, packet->duration, packet->pos);
}

QueuedPacket *CopyQueuedPacket(const QueuedPacket *packet)
{
    if (packet == nullptr)
        return nullptr;
    QueuedPacket *copy = NewQueuedPacket(packet->data, packet->size, packet->stream_index, packet->flags,
                                         packet->pts, packet->dts, packet->duration, packet->pos);
    // NewQueuedPacket takes no arrival time, so it is carried over here.
    if (copy)
        copy->nArrivalMs = packet->nArrivalMs;
    return copy;
}

void FreePacketNode(QueuedPacket *packet)
{
    if (packet == nullptr)
        return;
    // The payload goes first, as its pointer is lost with the node.
    free(packet->data);
    free(packet);
}

} // namespace mediacore

/*
 * Creates, copies and frees packet nodes that own both their record and their payload buffer.
 * CopyQueuedPacket allocates through NewQueuedPacket, so a copy gets the same zero padding, and
 * FreePacketNode releases both parts.
 */
#include "QueuedPacket.h"

#include <stdlib.h>
#include <string.h>

// The decoders read up to this many bytes past a payload.
static const int kPacketPadding = 64;

QueuedPacket* NewQueuedPacket(const uint8_t* data, int size, int streamIndex, int flags,
                              int64_t pts, int64_t dts, int64_t duration, int64_t pos)
{
    // An empty packet is valid and may come with null data; it still gets a buffer, made of
    // padding alone.
    if (size < 0 || (size > 0 && data == nullptr))
        return nullptr;
    QueuedPacket* packet = (QueuedPacket*)calloc(1, sizeof(QueuedPacket));
    if (packet == nullptr)
        return nullptr;
    // calloc zeroes the padding as well: a payload of 100 bytes gets 164.
    packet->data = (uint8_t*)calloc(1, (size_t)size + kPacketPadding);
    if (packet->data == nullptr) {
        free(packet);
        return nullptr;
    }
    if (size > 0)
        memcpy(packet->data, data, size);
    packet->size = size;
    packet->stream_index = streamIndex;
    packet->flags = flags;
    packet->pts = pts;
    packet->dts = dts;
    packet->duration = duration;
    packet->pos = pos;
    return packet;
}

QueuedPacket* CopyQueuedPacket(const QueuedPacket* packet)
{
    if (packet == nullptr)
        return nullptr;
    QueuedPacket* copy = NewQueuedPacket(packet->data, packet->size, packet->stream_index, packet->flags,
                                         packet->pts, packet->dts, packet->duration, packet->pos);
    // NewQueuedPacket has no parameter for the arrival time and leaves it zero, so it is carried
    // over here.
    if (copy)
        copy->nArrivalMs = packet->nArrivalMs;
    return copy;
}

void FreePacketNode(QueuedPacket* packet)
{
    if (packet == nullptr)
        return;
    free(packet->data);
    free(packet);
}

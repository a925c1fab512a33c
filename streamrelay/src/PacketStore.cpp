/*
 * Keeps recent packets in fixed-size rings and hands consumers private copies of them. Store
 * overwrites the oldest packet once a ring is full; a read goes from GetAVDataFromList through
 * Deliver and CopyIfNotNewest to TakeAvData, which turns the copy into an output record. The
 * newest slot is withheld from readers. Cursors belong to the consumers, and CheckSerialIfTooQuick
 * should bring one into range before a plain read, because Deliver uses it directly as a slot
 * index and does not advance it.
 */
#include "PacketStore.h"

#include "StoreSignal.h"

#include <stdlib.h>
#include <string.h>

#include "RelayLog.h"

namespace streamrelay {

int TakeAvData(QueuedPacket* packet, _av_data* out)
{
    // malloc(0) may return null, so an empty payload asks for one byte and is not mistaken for a
    // failure.
    unsigned char* payload = (unsigned char*)malloc(packet->size > 0 ? packet->size : 1);
    if (payload == nullptr) {
        FreePacketNode(packet);
        return -1;
    }
    memcpy(payload, packet->data, packet->size);
    // Serials from 2147483648 up appear negative in this signed field; their 32 bits are kept.
    out->nSerial = (int32_t)(uint32_t)packet->pos;
    out->nLength = packet->size;
    out->bKeyFrame = packet->flags;
    out->nStreamIndex = packet->stream_index;
    out->pData = payload;
    FreePacketNode(packet);
    return 0;
}

RelayRing::RelayRing(int capacity) : m_nCapacity(capacity), m_Slots(capacity, nullptr) {}

RelayRing::~RelayRing()
{
    Clear();
}

int RelayRing::Store(QueuedPacket* packet)
{
    int slot;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        packet->pos = m_nNextSerial++;
        slot = m_nNextSlot;
        // A full ring gives up its oldest packet here and the count stays put; it grows only when
        // an empty slot is filled.
        if (m_Slots[slot] != nullptr)
            FreePacketNode(m_Slots[slot]);
        else
            m_nCount++;
        m_Slots[slot] = packet;
        m_nNextSlot = (slot + 1) % m_nCapacity;
        // NewestSlot reads this index without the mutex, so it is published with release order
        // after the slot is filled.
        m_nNewestSlot.store(slot, std::memory_order_release);
    }
    // The frame sources wait for stores rather than polling on a tick.
    StoreSignal::Notify();
    return slot;
}

int RelayRing::Count() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_nCount;
}

// Copying under the mutex keeps Store from freeing the packet halfway. The caller owns the copy.
// Null with *pEmpty false means the slot is the newest or the copy could not be allocated.
QueuedPacket* RelayRing::CopyIfNotNewest(int slot, bool* pEmpty)
{
    *pEmpty = false;
    if (slot < 0 || slot >= m_nCapacity) {
        *pEmpty = true;
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Slots[slot] == nullptr) {
        *pEmpty = true;
        return nullptr;
    }
    if (slot == m_nNewestSlot.load(std::memory_order_relaxed))
        return nullptr;
    return CopyQueuedPacket(m_Slots[slot]);
}

void RelayRing::StartSerialAt(uint32_t serial)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_nNextSerial = serial;
}

// Only the slots start over; the serial numbering carries on across a clear.
void RelayRing::Clear()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (auto& slot : m_Slots) {
        FreePacketNode(slot);
        slot = nullptr;
    }
    m_nCount = 0;
    m_nNextSlot = 0;
    m_nNewestSlot.store(0);
}

RelayPacketStore::RelayPacketStore() : m_Video(RELAY_VIDEO_RING_SIZE), m_Audio(RELAY_AUDIO_RING_SIZE) {}

void RelayPacketStore::SetStreams(int videoStream, int audioStream)
{
    m_nVideoStream = videoStream;
    m_nAudioStream = audioStream;
}

RelayRing* RelayPacketStore::RingOf(int kind)
{
    if (kind == RELAY_MEDIA_VIDEO)
        return &m_Video;
    if (kind == RELAY_MEDIA_AUDIO)
        return &m_Audio;
    return nullptr;
}

// Starts a consumer at half the newest slot's index: newest slot 8 gives cursor 4, newest slot 1
// gives 0.
int RelayPacketStore::SetSerialAtFirst(int kind, uint32_t* cursor)
{
    RelayRing* ring = RingOf(kind);
    if (ring == nullptr || cursor == nullptr)
        return -1;
    *cursor = (uint32_t)(ring->NewestSlot() / 2);
    return 0;
}

// Answers 1 when the cursor's slot is not the newest, 0 when the consumer has to wait. In a ring
// of 10 a cursor of 13 becomes 3. An unset cursor returns early, since the modulo would destroy
// its marker value.
int RelayPacketStore::CheckSerialIfTooQuick(int kind, uint32_t* cursor)
{
    RelayRing* ring = RingOf(kind);
    if (ring == nullptr || cursor == nullptr || *cursor == RELAY_CURSOR_UNSET)
        return 0;
    *cursor %= (uint32_t)ring->Capacity();
    return (int)*cursor != ring->NewestSlot() ? 1 : 0;
}

int RelayPacketStore::Deliver(int kind, _av_data* out, uint32_t* cursor, int wantedStream)
{
    RelayRing* ring = RingOf(kind);
    bool empty = false;
    QueuedPacket* copy = ring->CopyIfNotNewest((int)*cursor, &empty);
    if (copy == nullptr) {
        static LogRateLimit emptyLog(5000);
        int held = 0;
        if (empty && emptyLog.Allow(&held))
            RelayLog("==get=a=null==packet=in=AVPktListGetWthoutRemove=====%s====== (%d more held back)\n",
                     m_Name.c_str(), held);
        return -1;
    }
    // The audio ring also holds packets of other streams; such an entry counts as a failed read
    // and the cursor stays on it.
    if (copy->stream_index != wantedStream) {
        FreePacketNode(copy);
        return -1;
    }
    return TakeAvData(copy, out);
}

int RelayPacketStore::GetAVDataFromList(int kind, _av_data* out, uint32_t* cursor)
{
    if (out == nullptr || cursor == nullptr)
        return -1;
    if (kind == RELAY_MEDIA_VIDEO)
        return Deliver(kind, out, cursor, m_nVideoStream.load());
    if (kind == RELAY_MEDIA_AUDIO)
        return Deliver(kind, out, cursor, m_nAudioStream.load());
    if (kind != RELAY_MEDIA_VIDEO_KEY_SEARCH)
        return -1;
    // Key-frame search: skip forward over the video ring to a key frame.
    int result;
    // The check wraps the cursor on each round, so the increment below may step past the last
    // slot. The search ends at the newest slot; success returns 1, not 0, and leaves the cursor on
    // the key frame.
    while ((result = CheckSerialIfTooQuick(RELAY_MEDIA_VIDEO, cursor)) > 0) {
        bool empty = false;
        QueuedPacket* copy = m_Video.CopyIfNotNewest((int)*cursor, &empty);
        if (copy == nullptr)
            return -1;
        if (copy->flags == 1 && copy->stream_index == m_nVideoStream.load()) {
            return TakeAvData(copy, out) == 0 ? result : -1;
        }
        FreePacketNode(copy);
        (*cursor)++;
    }
    return -1;
}

} // namespace streamrelay

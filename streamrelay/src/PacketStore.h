// The store of a live session's newest packets: a ring of video packets and a
// ring of audio packets, written by the session's reader and read by any
// number of RTSP consumers, each through a cursor of its own. The store keeps
// no consumer state; a consumer that falls behind skips what was overwritten,
// and the serial numbers show the gap.
#ifndef STREAMRELAY_PACKET_STORE_H
#define STREAMRELAY_PACKET_STORE_H

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "QueuedPacket.h"
#include "TransmitSession.h"

namespace streamrelay {

// The packet node is mediacore's.
using mediacore::CopyQueuedPacket;
using mediacore::FreePacketNode;
using mediacore::NewQueuedPacket;
using mediacore::QueuedPacket;

// Fills a record with the packet's serial, length, flags and stream index
// and a fresh malloc'd copy of its payload, then frees the packet; -1 (the
// packet freed, the record untouched) when the copy cannot be made.
int TakeAvData(QueuedPacket* packet, _av_data* out);

// One ring. Each slot's contents and the newest-slot index change together
// under the ring's mutex, so a reader that finds its cursor not at the newest
// slot always reads a packet older than the newest and newer than the one it
// read before at the slot behind.
class RelayRing {
public:
    explicit RelayRing(int capacity);
    ~RelayRing();
    RelayRing(const RelayRing&) = delete;
    RelayRing& operator=(const RelayRing&) = delete;

    // Called by the reader: gives the packet the next serial, takes ownership.
    // Returns the slot it went to.
    int Store(QueuedPacket* packet);
    int Capacity() const { return m_nCapacity; }
    int Count() const;
    int NewestSlot() const { return m_nNewestSlot.load(std::memory_order_acquire); }
    // A copy of the packet at the slot, taken only when the slot is not the
    // newest. *pEmpty tells an empty slot from a slot that is the newest.
    QueuedPacket* CopyIfNotNewest(int slot, bool* pEmpty);
    void Clear();
    // Numbering continues from here (tests use it to cross the 32-bit wrap).
    void StartSerialAt(uint32_t serial);

private:
    const int m_nCapacity;
    mutable std::mutex m_Mutex;
    std::vector<QueuedPacket*> m_Slots;
    int m_nCount = 0;
    int m_nNextSlot = 0;
    uint32_t m_nNextSerial = 0;
    std::atomic<int> m_nNewestSlot{0};
};

enum { RELAY_VIDEO_RING_SIZE = 10, RELAY_AUDIO_RING_SIZE = 30 };

class RelayPacketStore {
public:
    RelayPacketStore();

    // The demuxer's stream indexes that kinds 0 and 1 deliver.
    void SetStreams(int videoStream, int audioStream);
    // Name used in log lines (a URL without credentials).
    void SetName(const std::string& name) { m_Name = name; }

    // Called by the reader. Video packets go to the video ring, every other
    // packet to the audio ring (consumers skip other streams' entries).
    void StoreVideo(QueuedPacket* packet) { m_Video.Store(packet); }
    void StoreOther(QueuedPacket* packet) { m_Audio.Store(packet); }

    // Consumer operations; see the get-data callback.
    int SetSerialAtFirst(int kind, uint32_t* cursor);
    int CheckSerialIfTooQuick(int kind, uint32_t* cursor);
    int GetAVDataFromList(int kind, _av_data* out, uint32_t* cursor);

    RelayRing& Video() { return m_Video; }
    RelayRing& Audio() { return m_Audio; }

private:
    RelayRing* RingOf(int kind);
    int Deliver(int kind, _av_data* out, uint32_t* cursor, int wantedStream);

    RelayRing m_Video;
    RelayRing m_Audio;
    std::atomic<int> m_nVideoStream{0};
    std::atomic<int> m_nAudioStream{-1};
    std::string m_Name;
};

} // namespace streamrelay

#endif

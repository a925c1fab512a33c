// The listening mixer: up to 64 sources mixed into one stream for the sound
// device. Sources are added on decoder threads, removed on the UI and live
// page threads and mixed on the playback thread.
//
// The slots hold shared handles under the slot mutex. A mix copies the
// handles under the mutex and mixes after releasing it, so a source removed
// meanwhile lives until that mix is done and is then deleted.
#ifndef CLIENTAUDIO_CAUDIOSWITCH_H
#define CLIENTAUDIO_CAUDIOSWITCH_H

#include <stdint.h>

#include <memory>
#include <mutex>

#include "AudioMix.h"
#include "CAudioCamera.h"

class CVdSound;

class CAudioSwitch {
public:
    enum { MAX_SOURCES = 64 };

    CAudioSwitch();
    virtual ~CAudioSwitch();
    CAudioSwitch(const CAudioSwitch &) = delete;
    CAudioSwitch &operator=(const CAudioSwitch &) = delete;

    // The lowest free slot, or -1 when all 64 are taken.
    int FindFreeSlot();
    // Stores the source in the lowest free slot and owns it from then on;
    // returns the slot, or -1 when none is free (the caller keeps the source).
    int AddSource(CAudioCamera *source);
    // Deletes the source of that slot (once no mix uses it) and frees the slot.
    void RemoveSource(int slotIndex);
    void ClearMix();
    // One period: every active source's 640 bytes mixed into out (320
    // samples, zeroed first). Called by the sound device's playback pull.
    void MixPeriod(int16_t *out);
    // The mix of one period written into sound's playback ring (dropped when
    // sound is NULL), then the mix buffer cleared: for a caller that ticks
    // every 40 ms instead of the device's pull.
    void MixAndPlay(CVdSound *sound);

private:
    std::mutex m_SlotMutex;                                  // guards m_Slots
    std::shared_ptr<CAudioCamera> m_Slots[MAX_SOURCES];
    std::mutex m_MixMutex;                                   // guards m_Mix
    int16_t m_Mix[AUDIO_SEGMENT_SAMPLES * 2] = {0};          // 640 bytes in use
};

#endif

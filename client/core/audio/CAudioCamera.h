// One listening source: a tile's camera audio, written on the camera's
// decoder thread and mixed on the playback thread.
#ifndef CLIENTAUDIO_CAUDIOCAMERA_H
#define CLIENTAUDIO_CAUDIOCAMERA_H

#include <stdint.h>

#include <atomic>

#include "AudioMix.h"
#include "CCvSaveBuffer.h"

class CAudioSwitch;

class CAudioCamera {
public:
    enum { RING_BYTES = 5120 };        // 320 ms

    CAudioCamera(CAudioSwitch *mixer, int slotIndex);
    virtual ~CAudioCamera() = default;
    CAudioCamera(const CAudioCamera &) = delete;
    CAudioCamera &operator=(const CAudioCamera &) = delete;

    // Called on the decoder thread: 16-bit samples, mono, 8000 Hz.
    void Write(const void *samples, int bytes);
    // Called by the mixer: 640 bytes of this source (silence when it got
    // nothing) mixed into mix, when active.
    void MixInto(int16_t *mix);

    void SetActive(bool active) { m_bActive = active; }
    bool IsActive() const { return m_bActive; }
    CAudioSwitch *Mixer() const { return m_pMixer; }
    int SlotIndex() const { return m_nSlotIndex; }
    void SetSlotIndex(int slot) { m_nSlotIndex = slot; }

private:
    CAudioSwitch *m_pMixer;
    std::atomic<bool> m_bActive{false};
    std::atomic<int> m_nSlotIndex;
    CCvSaveBuffer m_Ring;
    int16_t m_Frame[800] = {0};        // 640 bytes in use; read on the mixing thread only
};

#endif

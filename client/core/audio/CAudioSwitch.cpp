/*
 * Keeps the sources in a slot table and sums them into one period on demand. The device's pull
 * calls MixPeriod with its own buffer, while MixAndPlay runs the same mix into m_Mix and pushes
 * the result to a sound object.
 */
#include "CAudioSwitch.h"

#include <string.h>

#include "CVdSound.h"

CAudioSwitch::CAudioSwitch() = default;

CAudioSwitch::~CAudioSwitch()
{
    std::lock_guard<std::mutex> lock(m_SlotMutex);
    for (auto &s : m_Slots)
        s.reset();
}

// The answer may be out of date once the lock is released; AddSource does its own search and does
// not rely on it.
int CAudioSwitch::FindFreeSlot()
{
    std::lock_guard<std::mutex> lock(m_SlotMutex);
    for (int i = 0; i < MAX_SOURCES; i++)
        if (!m_Slots[i])
            return i;
    return -1;
}

int CAudioSwitch::AddSource(CAudioCamera *source)
{
    if (!source)
        return -1;
    std::lock_guard<std::mutex> lock(m_SlotMutex);
    for (int i = 0; i < MAX_SOURCES; i++) {
        if (!m_Slots[i]) {
            source->SetSlotIndex(i);
            m_Slots[i].reset(source);
            return i;
        }
    }
    return -1;
}

void CAudioSwitch::RemoveSource(int slotIndex)
{
    if (slotIndex < 0 || slotIndex >= MAX_SOURCES)
        return;
    // Declared outside the locked block so that the source's destructor runs after the slot mutex
    // is released.
    std::shared_ptr<CAudioCamera> gone;
    {
        std::lock_guard<std::mutex> lock(m_SlotMutex);
        gone.swap(m_Slots[slotIndex]);
    }
    // Deleted here, or by the mix that still holds it.
}

void CAudioSwitch::ClearMix()
{
    std::lock_guard<std::mutex> lock(m_MixMutex);
    memset(m_Mix, 0, sizeof m_Mix);
}

void CAudioSwitch::MixPeriod(int16_t *out)
{
    memset(out, 0, AUDIO_SEGMENT_BYTES);
    std::shared_ptr<CAudioCamera> held[MAX_SOURCES];
    {
        std::lock_guard<std::mutex> lock(m_SlotMutex);
        for (int i = 0; i < MAX_SOURCES; i++)
            held[i] = m_Slots[i];
    }
    for (auto &s : held)
        if (s)
            s->MixInto(out);
}

// Holds the mix mutex while MixPeriod takes the slot mutex; nothing in this class locks them in
// the opposite order.
void CAudioSwitch::MixAndPlay(CVdSound *sound)
{
    std::lock_guard<std::mutex> lock(m_MixMutex);
    MixPeriod(m_Mix);
    if (sound)
        sound->WritePlayback(reinterpret_cast<const char *>(m_Mix), AUDIO_SEGMENT_BYTES);
    memset(m_Mix, 0, sizeof m_Mix);
}

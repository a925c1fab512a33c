/*
 * Carries one source's sound from Write through a byte ring to MixInto, a segment at a time; until
 * SetActive(true) both calls do nothing.
 */
#include "CAudioCamera.h"

CAudioCamera::CAudioCamera(CAudioSwitch *mixer, int slotIndex) : m_pMixer(mixer), m_nSlotIndex(slotIndex)
{
    m_Ring.Init(RING_BYTES);
    m_Ring.SetZeroAfterRead(true);
}

void CAudioCamera::Write(const void *samples, int bytes)
{
    if (m_bActive)
        m_Ring.Write(samples, bytes);
}

void CAudioCamera::MixInto(int16_t *mix)
{
    if (!m_bActive || !mix)
        return;
    m_Ring.Read(m_Frame, AUDIO_SEGMENT_BYTES);
    MixSamples(mix, m_Frame, AUDIO_SEGMENT_SAMPLES);
}

/*
 * Runs microphone blocks through a speexdsp echo canceller, frame by frame, and writes the result
 * back in place. The filter's state carries over from one Process call to the next until Reset.
 */
#include "CEcho.h"

#include <string.h>

#include <speex/speex_echo.h>

#include "AudioMix.h"

CEcho::CEcho(int frameSamples, int filterMs) : m_nFrame(frameSamples > 0 ? frameSamples : 320)
{
    // The filter length in samples: 8000 * 512 / 1000 = 4096 by default.
    int taps = AUDIO_RATE * (filterMs > 0 ? filterMs : FILTER_MS) / 1000;
    m_pState = speex_echo_state_init(m_nFrame, taps);
    if (m_pState) {
        int rate = AUDIO_RATE;
        speex_echo_ctl(m_pState, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
    }
    m_pOut = new int16_t[(size_t)m_nFrame];
}

CEcho::~CEcho()
{
    if (m_pState)
        speex_echo_state_destroy(m_pState);
    delete[] m_pOut;
}

void CEcho::Process(int16_t *microphone, const int16_t *reference, int count)
{
    // Without a canceller state the microphone passes through unchanged.
    if (!m_pState || !microphone || !reference)
        return;
    for (int at = 0; at + m_nFrame <= count; at += m_nFrame) {
        speex_echo_cancellation(m_pState, microphone + at, reference + at, m_pOut);
        memcpy(microphone + at, m_pOut, (size_t)m_nFrame * sizeof(int16_t));
    }
}

void CEcho::Reset()
{
    if (m_pState)
        speex_echo_state_reset(m_pState);
}

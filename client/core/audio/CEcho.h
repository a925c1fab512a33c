// The talk path's echo canceller (speexdsp's adaptive filter): removes from
// the microphone what the speaker played, given the played samples as the
// reference. The reference must not lag the echo; the filter covers the
// rest of the path, up to its length.
#ifndef CLIENTAUDIO_CECHO_H
#define CLIENTAUDIO_CECHO_H

#include <stdint.h>

struct SpeexEchoState_;

class CEcho {
public:
    enum { FILTER_MS = 512 };

    // frameSamples: the block each Process call hands in (320 in the device).
    explicit CEcho(int frameSamples = 320, int filterMs = FILTER_MS);
    virtual ~CEcho();
    CEcho(const CEcho &) = delete;
    CEcho &operator=(const CEcho &) = delete;

    // The cleaned microphone samples replace the given ones; count is a
    // multiple of the frame (a remainder passes unchanged). Called on one
    // thread at a time.
    void Process(int16_t *microphone, const int16_t *reference, int count);
    // Forget what the filter learnt (a new device, a new call).
    void Reset();
    bool Ready() const { return m_pState != nullptr; }

private:
    struct SpeexEchoState_ *m_pState = nullptr;
    int m_nFrame;
    int16_t *m_pOut = nullptr;
};

#endif

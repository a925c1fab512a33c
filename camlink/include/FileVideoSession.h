// A session that plays a recorded file for the record player: the reader waits
// for the decoder instead of dropping packets, and it can pause, seek and step.
#pragma once

#include "VideoSession.h"

namespace camlink {

class CAMLINK_API CFileVideoSession : public CVideoSession {
public:
    CFileVideoSession();

    int Pause();
    int Resume();
    int SetSpeedLevel(int level); // speed is the player's timer; no effect here
    int GetTotalDuration();       // seconds
    int GetCurrTime();            // seconds; -1 when not known
    int SeekTime(int seconds);
    int NextStep(int step, int inSeconds);
    int LastStep(int step, int inSeconds);
    // The reader has reached the end and every queued packet has been decoded.
    bool IsPlayFinish();
    // Copies seconds start..end of source into the AVI file destination without
    // decoding, on the caller's thread; the session's playback is not touched.
    // start < 0 from the beginning, end <= 0 to the end. 0, or -1 on any failure,
    // with no destination file left.
    int DoFileCut(const char *source, const char *destination, int start, int end);

    int DoVideoBuffer(unsigned char *picture, int width, int height) override;
    int DoAudioBuffer(unsigned short *pcm, int sampleCount, int sampleRate) override;
};

} // namespace camlink

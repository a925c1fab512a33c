// A live session (camera main or sub stream): records its stream into AVI files
// and forwards its frames to its owner, the camera object.
#pragma once

#include "VideoSession.h"

namespace camlink {

class CAMLINK_API CUrlVideoSession : public CVideoSession {
public:
    CUrlVideoSession();

    int SetName(const char *name);
    const char *GetName() const { return name_; }

    // Stops a running file first, then opens path ('/' path). 0 or -1.
    int StartSaveAvi(const char *path);
    int StopSaveAvi();
    int SetPreSave(int seconds);
    // Length of the current file in seconds including the pre-recorded part; 0 when closed.
    int GetSaveAviDurationSec();
    // 1 while a file is being written; 0 when none is (also after a failed write
    // closed it), or when the session is not open.
    int IsSaving();
    // The reader has ended: the stream was lost (or the file ended).
    bool IsPlayFinish();
    // Later form: kilobits per second of video payload read, measured by the
    // reader every 3 s (0 until the first real measurement); -1 when not open.
    float GetNetRateInfo();

    int DoVideoBuffer(unsigned char *picture, int width, int height) override;
    int DoAudioBuffer(unsigned short *pcm, int sampleCount, int sampleRate) override;
    int DoDataBuffer(unsigned char *data) override;

private:
    char name_[256] = {0};
    char second_[256] = {0};
};

} // namespace camlink

// The relay's session classes: a live session (one camera stream read once,
// feeding the packet store, the recorder and key-frame decoding) and a file
// session (a recorded file read at the pace of the server-side player).
#ifndef STREAMRELAY_VIDEO_SESSION_H
#define STREAMRELAY_VIDEO_SESSION_H

#include <stdint.h>

#include <atomic>
#include <mutex>

#include "StreamrelayExport.h"
#include "TransmitSession.h"

namespace streamrelay {

struct StreamContext;
class CVideoSession;

// What the owner of a file session provides (the server-side record player).
class STREAMRELAY_API CFilePlayOwner {
public:
    virtual ~CFilePlayOwner() {}
    // Called from the file reader after every video packet it reads; returns
    // when the next packet may be read.
    virtual int WaitSignalForFilePlay() = 0;
    // File sessions hand out packets, not pictures; these are kept for the
    // session slots and are not called by the relay's file reader.
    virtual int DoVideoBuffer(CVideoSession* /*session*/, unsigned char* /*pic*/, int /*w*/, int /*h*/) { return 0; }
    virtual int DoAudioBuffer(CVideoSession* /*session*/, unsigned short* /*pcm*/, int /*count*/) { return 0; }
};

class STREAMRELAY_API CVideoSession {
public:
    CVideoSession();
    virtual ~CVideoSession();
    CVideoSession(const CVideoSession&) = delete;
    CVideoSession& operator=(const CVideoSession&) = delete;

    // Called on the decoder thread with each decoded key frame (BGR24, rows
    // bottom-up).
    virtual int DoVideoBuffer(unsigned char* pBuffer, int nWidth, int nHeight);
    virtual int DoAudioBuffer(unsigned short* pSamples, int nCount);
    // Called by the file reader after each video packet (the player's pacing).
    virtual int WaitSignalForFilePlay();

    // Opens the camera URL (live) or the file (file session). -1 when already
    // open or when the source cannot be opened.
    int VideoInit(void* pOwner, const char* pUrl);
    int VideoFree();
    int IsInit() const { return m_bInit.load(); }
    int GetVideoWidth();
    int GetVideoHeight();
    int SetDecodeEnbale(int bEnable);
    // The reader ended (end of file, read error, camera silent too long).
    int IsReaderFinished();

    // Codec numbers of the stream (28, 13, 8, 0x48323635; audio 0 when none).
    int GetVideoCodec();
    int GetAudioCodec();
    // Sample rate, channels and the AAC configuration; -1 without audio.
    int GetAudioParameters(int* pSampleRate, int* pChannels, unsigned char* pConfig, int* pConfigLen);
    // Nominal frame rate (time-base denominator / numerator).
    int GetFrequency();

    // The packet store (live sessions).
    int SetSerialAtFirst(int nMediaKind, uint32_t* pCursor);
    int CheckSerialIfTooQuick(int nMediaKind, uint32_t* pCursor);
    int GetAVDataFromList(int nMediaKind, _av_data* pData, uint32_t* pCursor);
    // Pops the head of a file session's queue 0 (video) or 1 (audio).
    int GetAVDataFromListEx(int nMediaKind, _av_data* pData);
    // Copies the video extradata into pBuffer (nBufferSize bytes); 0, or -1
    // when it is empty or does not fit.
    int GetExtraData(unsigned char* pBuffer, int* pLength, int nBufferSize = TRANSMIT_MAX_EXTRADATA);

    void* GetOwner() const { return m_pOwner.load(); }
    StreamContext* GetContext() const { return m_pContext; }

protected:
    StreamContext* m_pContext;
    std::atomic<int> m_bInit;
    std::atomic<void*> m_pOwner;   // cleared first on close: late frames go nowhere
    int m_bFileSession;
    // Guards m_pContext from open and close against every other use: a close
    // stops the context's threads first, then unlinks it under this lock.
    mutable std::mutex m_ContextMutex;
};

class CStreamrelay;

// A camera's live session; forwards pictures and samples to its CStreamrelay.
class STREAMRELAY_API CUrlVideoSession : public CVideoSession {
public:
    CUrlVideoSession();
    int DoVideoBuffer(unsigned char* pBuffer, int nWidth, int nHeight) override;
    int DoAudioBuffer(unsigned short* pSamples, int nCount) override;

    // Recorder: -1 when the session is not open or the file cannot be started.
    int StartSaveAvi(const char* pPath);
    int StopSaveAvi();
    // File rolls: the open file ends at the next video key frame, which starts
    // the next file. Arm, poll until ready, then stop for the roll and start.
    int ArmSaveAviSplit();
    int IsSaveAviSplitReady();
    int StopSaveAviForRoll();
    // 0 switches pre-recording off and empties its buffer.
    int SetPreSave(int nSeconds);
    // Seconds since the file's first written packet, plus one; for a file a
    // failed write closed, up to its last written packet; 0 when not open.
    int GetSaveAviDurationSec();
    int IsSaving();
    // 1 when a failed write closed the file and no stop has reported it yet
    // (StopSaveAvi then returns -1).
    int IsSaveAviFailed();
    int IsPlayFinish();
};

// A recorded file read at the player's pace; its packets are popped by the
// RTSP server through GetAVDataFromListEx.
class STREAMRELAY_API CFileVideoSession : public CVideoSession {
public:
    CFileVideoSession();
    int VideoInit(CFilePlayOwner* pOwner, const char* pPath);
    int DoVideoBuffer(unsigned char* pBuffer, int nWidth, int nHeight) override;
    int DoAudioBuffer(unsigned short* pSamples, int nCount) override;
    int WaitSignalForFilePlay() override;

    int Pause();
    int Resume();
    int NextStep();
    int SetSpeedLevel(int nLevel);
    int SeekTime(int nSeconds);
    int GetTotalDuration();
    int GetCurrTime();
    int IsPlayFinish();
    // 0 for an H.264 or H.265 file with no parameter sets in its header nor
    // in its first key frame (it cannot be served); 1 otherwise, -1 when closed.
    int HasParameterSets();
};

} // namespace streamrelay

#endif

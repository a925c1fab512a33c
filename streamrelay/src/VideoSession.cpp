/*
 * Wraps one StreamContext of the stream engine, for a live URL or a file, and offers its owner
 * format queries, packets, recording and playback control. VideoInit opens the context, and
 * decoded pictures and sound reach the owner through the virtual DoVideoBuffer and DoAudioBuffer,
 * while packets are pulled by the caller. m_ContextMutex keeps the context alive during each
 * query, and m_bInit tells whether there is one. VideoFree detaches the context under that mutex
 * before destroying it, so later calls are turned away.
 */
#include "VideoSession.h"

#include <string.h>

#include "CodecNumbers.h"
#include "RelayLog.h"
#include "StreamEngine.h"
#include "Streamrelay.h"

namespace streamrelay {

// The relay's published codec numbers are the shared table's.
static_assert(RELAY_CODEC_H264 == mediacore::kCodecH264 && RELAY_CODEC_H265 == mediacore::kCodecH265 &&
                  RELAY_CODEC_MPEG4 == mediacore::kCodecMpeg4 && RELAY_CODEC_MJPEG == mediacore::kCodecMjpeg &&
                  RELAY_CODEC_AAC == mediacore::kCodecAac && RELAY_CODEC_PCM_MULAW == mediacore::kCodecPcmMulaw &&
                  RELAY_CODEC_PCM_ALAW == mediacore::kCodecPcmAlaw,
              "one table of codec numbers");

CVideoSession::CVideoSession() : m_pContext(nullptr), m_bInit(0), m_pOwner(nullptr), m_bFileSession(0)
{
    InitFFmpegOnce();
}

CVideoSession::~CVideoSession()
{
    if (m_bInit)
        VideoFree();
}

// The base versions drop the data and report success; the live and file sessions override them to
// reach their owners.
int CVideoSession::DoVideoBuffer(unsigned char*, int, int)
{
    return 0;
}

int CVideoSession::DoAudioBuffer(unsigned short*, int)
{
    return 0;
}

// Only the file session overrides this, so a live session gets 0 at once and never waits.
int CVideoSession::WaitSignalForFilePlay()
{
    return 0;
}

// Opens the context that fits m_bFileSession, which the derived constructor has set. pOwner is
// kept as a bare pointer and cast back in the callbacks, so a live session must be given a
// CStreamrelay. Returns -1 if already open, if pUrl is null or if the open fails.
int CVideoSession::VideoInit(void* pOwner, const char* pUrl)
{
    if (m_bInit || pUrl == nullptr)
        return -1;
    std::string name = RedactUrl(pUrl);
    RelayFileLog("Server FFMpegContextCreate url:%s start ... ", name.c_str());
    m_pOwner = pOwner;   // the reader may call the owner before the open returns
    StreamContext* ctx = m_bFileSession ? FFMpegFileContextCreate(this, pUrl) : FFMpegContextCreate(this, pUrl);
    RelayFileLog("Server FFMpegContextCreate url:%s end ... ", name.c_str());
    if (ctx == nullptr) {
        // Withdraws the owner again. m_bInit is still 0, so VideoInit may be retried on the same
        // object.
        m_pOwner = nullptr;
        return -1;
    }
    // The context becomes visible only once it is fully open; until then the queries answer as if
    // there were no session.
    std::lock_guard<std::mutex> lock(m_ContextMutex);
    m_pContext = ctx;
    m_bInit = 1;
    return 0;
}

int CVideoSession::VideoFree()
{
    if (!m_bInit)
        return -1;
    // Callbacks that start from here on find no owner and return. One that has already loaded the
    // pointer may still be running inside the owner, which is why the threads are stopped next.
    m_pOwner = nullptr;
    // The threads stop first and without the lock: the decoder may be on its
    // way into the owner, which may call back into this session.
    StopContextThreads(m_pContext);
    StreamContext* ctx;
    {
        // A query in progress finishes before the lock is granted, and later ones see m_bInit 0.
        // That leaves ctx to this thread alone among the session's methods, so it can be destroyed
        // without the lock.
        std::lock_guard<std::mutex> lock(m_ContextMutex);
        m_bInit = 0;
        ctx = m_pContext;
        m_pContext = nullptr;
    }
    if (m_bFileSession)
        FFMpegFileContextDestroy(ctx);
    else
        FFMpegContextDestroy(ctx);
    return 0;
}

int CVideoSession::GetVideoWidth()
{
    std::lock_guard<std::mutex> guard(m_ContextMutex);
    return m_bInit ? m_pContext->nWidth.load() : -1;
}

int CVideoSession::GetVideoHeight()
{
    std::lock_guard<std::mutex> guard(m_ContextMutex);
    return m_bInit ? m_pContext->nHeight.load() : -1;
}

int CVideoSession::SetDecodeEnbale(int bEnable)
{
    std::lock_guard<std::mutex> guard(m_ContextMutex);
    if (!m_bInit)
        return -1;
    m_pContext->bDecode = bEnable ? 1 : 0;
    return 0;
}

// Returns 0 both while the reader runs and when no session is open, so 0 does not prove that a
// session exists.
int CVideoSession::IsReaderFinished()
{
    std::lock_guard<std::mutex> guard(m_ContextMutex);
    return m_bInit && m_pContext->bReaderFinished.load() ? 1 : 0;
}

int CVideoSession::GetVideoCodec()
{
    std::lock_guard<std::mutex> guard(m_ContextMutex);
    return m_bInit ? mediacore::CodecNumberFromAv(m_pContext->nVideoCodec) : -1;
}

// Distinguishes two cases: 0 is an open session without an audio stream, -1 is no open session.
int CVideoSession::GetAudioCodec()
{
    std::lock_guard<std::mutex> guard(m_ContextMutex);
    if (!m_bInit)
        return -1;
    return m_pContext->nAudioStream < 0 ? 0 : mediacore::CodecNumberFromAv(m_pContext->nAudioCodec);
}

// Each output pointer may be null, but pConfig is filled only when pConfigLen is given too. No
// buffer size is passed, so pConfig must have room for TRANSMIT_MAX_AUDIO_CONFIG bytes.
int CVideoSession::GetAudioParameters(int* pSampleRate, int* pChannels, unsigned char* pConfig, int* pConfigLen)
{
    std::lock_guard<std::mutex> guard(m_ContextMutex);
    if (!m_bInit || m_pContext->nAudioStream < 0)
        return -1;
    if (pSampleRate)
        *pSampleRate = m_pContext->nAudioSampleRate;
    if (pChannels)
        *pChannels = m_pContext->nAudioChannels;
    if (pConfigLen) {
        int len = (int)m_pContext->audioConfig.size();
        // An oversized config is reported as absent rather than cut short, since a truncated one
        // would be useless to a decoder.
        if (len > TRANSMIT_MAX_AUDIO_CONFIG)
            len = 0;
        if (pConfig && len > 0)
            memcpy(pConfig, m_pContext->audioConfig.data(), len);
        *pConfigLen = len;
    }
    return 0;
}

int CVideoSession::GetFrequency()
{
    std::lock_guard<std::mutex> guard(m_ContextMutex);
    if (!m_bInit || m_pContext->nTimeBaseNum <= 0)
        return -1;
    // Inverts the time base into ticks per second: 1/90000 gives 90000. The integer division drops
    // fractions, so 1001/30000 gives 29.
    return (int)(m_pContext->nTimeBaseDen / m_pContext->nTimeBaseNum);
}

// The read position lives in the caller's cursor, not in the session. The two methods after this
// one work on the same cursor.
int CVideoSession::SetSerialAtFirst(int nMediaKind, uint32_t* pCursor)
{
    std::lock_guard<std::mutex> guard(m_ContextMutex);
    if (!m_bInit || m_pContext == nullptr)
        return -1;
    return m_pContext->store.SetSerialAtFirst(nMediaKind, pCursor);
}

int CVideoSession::CheckSerialIfTooQuick(int nMediaKind, uint32_t* pCursor)
{
    std::lock_guard<std::mutex> guard(m_ContextMutex);
    if (!m_bInit || m_pContext == nullptr)
        return -1;
    return m_pContext->store.CheckSerialIfTooQuick(nMediaKind, pCursor);
}

int CVideoSession::GetAVDataFromList(int nMediaKind, _av_data* pData, uint32_t* pCursor)
{
    std::lock_guard<std::mutex> guard(m_ContextMutex);
    if (!m_bInit || m_pContext == nullptr)
        return -1;
    return m_pContext->store.GetAVDataFromList(nMediaKind, pData, pCursor);
}

// Takes the oldest packet off a file queue, where kind 0 is video and 1 is audio. Unlike the
// cursor reads above, this removes the packet, so a second reader would not see it.
int CVideoSession::GetAVDataFromListEx(int nMediaKind, _av_data* pData)
{
    std::lock_guard<std::mutex> guard(m_ContextMutex);
    if (!m_bInit || m_pContext == nullptr || pData == nullptr || (nMediaKind != 0 && nMediaKind != 1))
        return -1;
    QueuedPacket* packet = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_pContext->fileQueueMutex[nMediaKind]);
        auto& queue = m_pContext->fileQueue[nMediaKind];
        if (queue.empty())
            return -1;
        packet = queue.front();
        queue.pop_front();
    }
    int wanted = nMediaKind == 0 ? m_pContext->nVideoStream : m_pContext->nAudioStream;
    // A packet of another stream is freed and reported as -1, the same as an empty queue. A caller
    // must not take -1 as proof that the queue is drained.
    if (packet->stream_index != wanted) {
        FreePacketNode(packet);
        return -1;
    }
    // The packet is handed over to TakeAvData; nothing here frees it afterwards.
    return TakeAvData(packet, pData);
}

int CVideoSession::GetExtraData(unsigned char* pBuffer, int* pLength, int nBufferSize)
{
    std::lock_guard<std::mutex> guard(m_ContextMutex);
    if (!m_bInit || m_pContext == nullptr || pLength == nullptr)
        return -1;
    // Taken inside m_ContextMutex; keep that order wherever both are needed, or two threads could
    // block each other.
    std::lock_guard<std::mutex> lock(m_pContext->extraMutex);
    int len = (int)m_pContext->extraData.size();
    // Copies everything or nothing: 40 bytes of extradata with a 32-byte buffer give length 0 and
    // -1.
    if (len == 0 || len > nBufferSize || pBuffer == nullptr) {
        *pLength = 0;
        return -1;
    }
    memcpy(pBuffer, m_pContext->extraData.data(), len);
    *pLength = len;
    return 0;
}

// ---- live session ----------------------------------------------------------

CUrlVideoSession::CUrlVideoSession()
{
    m_bFileSession = 0;
}

int CUrlVideoSession::DoVideoBuffer(unsigned char* pBuffer, int nWidth, int nHeight)
{
    // Loads the owner once into a local, because VideoFree may clear m_pOwner between the test and
    // the call.
    CStreamrelay* owner = (CStreamrelay*)m_pOwner.load();
    if (owner == nullptr)
        return -1;
    owner->DoVideoBuffer(this, pBuffer, nWidth, nHeight);
    return 0;
}

int CUrlVideoSession::DoAudioBuffer(unsigned short* pSamples, int nCount)
{
    CStreamrelay* owner = (CStreamrelay*)m_pOwner.load();
    if (owner == nullptr)
        return -1;
    owner->DoAudioBuffer(this, pSamples, nCount);
    return 0;
}

int CUrlVideoSession::StartSaveAvi(const char* pPath)
{
    std::lock_guard<std::mutex> guard(m_ContextMutex);
    if (!m_bInit)
        return -1;
    // Closes a recording that may still be running before the new path is opened. It passes the
    // same flag as StopSaveAviForRoll, not the default that StopSaveAvi uses.
    FFMpegStopSaveAvi(m_pContext, true);
    return FFMpegStartSaveAvi(m_pContext, pPath);
}

int CUrlVideoSession::StopSaveAvi()
{
    std::lock_guard<std::mutex> guard(m_ContextMutex);
    if (!m_bInit)
        return -1;
    return FFMpegStopSaveAvi(m_pContext);
}

int CUrlVideoSession::ArmSaveAviSplit()
{
    std::lock_guard<std::mutex> guard(m_ContextMutex);
    if (!m_bInit)
        return -1;
    return FFMpegArmSplit(m_pContext);
}

int CUrlVideoSession::IsSaveAviSplitReady()
{
    std::lock_guard<std::mutex> guard(m_ContextMutex);
    return m_bInit && FFMpegSplitReady(m_pContext) ? 1 : 0;
}

int CUrlVideoSession::StopSaveAviForRoll()
{
    std::lock_guard<std::mutex> guard(m_ContextMutex);
    if (!m_bInit)
        return -1;
    return FFMpegStopSaveAvi(m_pContext, true);
}

int CUrlVideoSession::SetPreSave(int nSeconds)
{
    std::lock_guard<std::mutex> guard(m_ContextMutex);
    if (!m_bInit)
        return -1;
    // Negative values are stored as 0, so -5 and 0 both switch pre-saving off and empty the buffer
    // below.
    m_pContext->nPreSaveSec = nSeconds < 0 ? 0 : nSeconds;
    // Switched off: what the buffer holds would head a later file as old footage.
    if (nSeconds <= 0)
        ClearPreSave(m_pContext);
    return 0;
}

int CUrlVideoSession::GetSaveAviDurationSec()
{
    std::lock_guard<std::mutex> guard(m_ContextMutex);
    return m_bInit ? FFMpegSaveAviDurationSec(m_pContext) : 0;
}

int CUrlVideoSession::IsSaving()
{
    std::lock_guard<std::mutex> guard(m_ContextMutex);
    return m_bInit && m_pContext->recorder.bSaveAvi.load() ? 1 : 0;
}

int CUrlVideoSession::IsSaveAviFailed()
{
    std::lock_guard<std::mutex> guard(m_ContextMutex);
    // Reports a failure only once the recorder has stopped saving; while bSaveAvi is still set, a
    // write error gives 0.
    return m_bInit && m_pContext->recorder.bWriteFailed.load() && !m_pContext->recorder.bSaveAvi.load() ? 1 : 0;
}

// A live session is finished as soon as its reader is; the file session also waits for queued
// video.
int CUrlVideoSession::IsPlayFinish()
{
    return IsReaderFinished();
}

// ---- file session ----------------------------------------------------------

CFileVideoSession::CFileVideoSession()
{
    m_bFileSession = 1;
}

// The typed parameter makes sure that the stored pointer is a CFilePlayOwner, the type to which
// the callbacks below cast it back.
int CFileVideoSession::VideoInit(CFilePlayOwner* pOwner, const char* pPath)
{
    return CVideoSession::VideoInit(pOwner, pPath);
}

int CFileVideoSession::DoVideoBuffer(unsigned char* pBuffer, int nWidth, int nHeight)
{
    CFilePlayOwner* owner = (CFilePlayOwner*)m_pOwner.load();
    // The comma expression calls the owner, discards whatever it returns and yields 0; without an
    // owner the result is -1.
    return owner ? owner->DoVideoBuffer(this, pBuffer, nWidth, nHeight), 0 : -1;
}

int CFileVideoSession::DoAudioBuffer(unsigned short* pSamples, int nCount)
{
    CFilePlayOwner* owner = (CFilePlayOwner*)m_pOwner.load();
    return owner ? owner->DoAudioBuffer(this, pSamples, nCount), 0 : -1;
}

int CFileVideoSession::WaitSignalForFilePlay()
{
    CFilePlayOwner* owner = (CFilePlayOwner*)m_pOwner.load();
    return owner ? owner->WaitSignalForFilePlay() : -1;
}

int CFileVideoSession::Pause()
{
    std::lock_guard<std::mutex> guard(m_ContextMutex);
    if (!m_bInit)
        return -1;
    m_pContext->bPause = 1;
    return 0;
}

int CFileVideoSession::Resume()
{
    std::lock_guard<std::mutex> guard(m_ContextMutex);
    if (!m_bInit)
        return -1;
    m_pContext->bPause = 0;
    return 0;
}

// Leaves bPause at 1 along with the step request, so stepping also pauses a running playback and
// Resume is needed to carry on.
int CFileVideoSession::NextStep()
{
    std::lock_guard<std::mutex> guard(m_ContextMutex);
    if (!m_bInit)
        return -1;
    m_pContext->bPause = 1;
    m_pContext->bStep = 1;
    return 0;
}

int CFileVideoSession::SetSpeedLevel(int nLevel)
{
    std::lock_guard<std::mutex> guard(m_ContextMutex);
    if (!m_bInit)
        return -1;
    m_pContext->nSpeedLevel = nLevel;
    return 0;
}

int CFileVideoSession::SeekTime(int nSeconds)
{
    std::lock_guard<std::mutex> guard(m_ContextMutex);
    if (!m_bInit)
        return -1;
    int64_t target = FileSeekTarget(m_pContext->nDuration, m_pContext->nTimeBaseNum, m_pContext->nTimeBaseDen,
                                    nSeconds);
    // A target of zero or less leaves nSeekTarget as it was, yet the call returns 0. Success
    // therefore means that a session was open, not that a seek was requested.
    if (target > 0)
        m_pContext->nSeekTarget = target;
    return 0;
}

int CFileVideoSession::GetTotalDuration()
{
    std::lock_guard<std::mutex> guard(m_ContextMutex);
    return m_bInit ? (int)m_pContext->nDuration : -1;
}

int CFileVideoSession::GetCurrTime()
{
    std::lock_guard<std::mutex> guard(m_ContextMutex);
    if (!m_bInit || m_pContext->nDuration == 0)
        return -1;
    int64_t ts = m_pContext->nLastVideoTs.load();
    if (ts > 1000000)
        return -1;
    // Multiplies before dividing, because 1/25 alone would be 0 in integers: timestamp 250 at time
    // base 1/25 gives 10 seconds.
    return (int)(ts * m_pContext->nTimeBaseNum / m_pContext->nTimeBaseDen);
}

int CFileVideoSession::HasParameterSets()
{
    std::lock_guard<std::mutex> guard(m_ContextMutex);
    if (!m_bInit)
        return -1;
    return m_pContext->bHasParamSets ? 1 : 0;
}

// Needs both an ended reader and an empty video queue, so video already read can still be taken
// before the end is reported. The audio queue is not considered. Without a session the answer is
// 0, not -1.
int CFileVideoSession::IsPlayFinish()
{
    std::lock_guard<std::mutex> guard(m_ContextMutex);
    if (!m_bInit)
        return 0;
    std::lock_guard<std::mutex> lock(m_pContext->fileQueueMutex[0]);
    return m_pContext->fileQueue[0].empty() && m_pContext->bReaderFinished.load() ? 1 : 0;
}

} // namespace streamrelay

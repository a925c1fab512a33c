/*
 * Playback control for a recorded file. Position, seek, step and end-of-play calls run as lambdas
 * given to WithContext, which hands them the StreamContext that the reader and decoder also report
 * into.
 */
#include "FileVideoSession.h"

#include "StreamContext.h"

namespace camlink {

CFileVideoSession::CFileVideoSession()
{
    fileSession_ = 1;
}

int CFileVideoSession::Pause()
{
    return PbPause();
}

int CFileVideoSession::Resume()
{
    return PbResume();
}

int CFileVideoSession::SetSpeedLevel(int)
{
    // The level itself is ignored; the result only tells whether a file is open.
    return IsOpen() ? 0 : -1;
}

int CFileVideoSession::GetTotalDuration()
{
    return WithContext([](StreamContext *c) { return int(c->duration); });
}

int CFileVideoSession::GetCurrTime()
{
    return WithContext([](StreamContext *c) {
        int ts = c->currentVideoTs.load();
        if (ts > 100000 || c->duration <= 0)
            return -1;
        // Multiplied in 64 bits before dividing, giving whole seconds: 250 at a time base of 1/25
        // is 10.
        return int(int64_t(ts) * c->timeBaseNum / c->timeBaseDen);
    });
}

int CFileVideoSession::SeekTime(int seconds)
{
    return WithContext([seconds](StreamContext *c) {
        SeekToSeconds(c, seconds);
        return 0;
    });
}

int CFileVideoSession::NextStep(int step, int inSeconds)
{
    return WithContext([=](StreamContext *c) {
        StepForward(c, step, inSeconds);
        return 1;
    });
}

int CFileVideoSession::LastStep(int step, int inSeconds)
{
    return WithContext([=](StreamContext *c) {
        StepBackward(c, step, inSeconds);
        return 1;
    });
}

bool CFileVideoSession::IsPlayFinish()
{
    // An empty queue alone may just mean a slow reader, so the reader must have finished and the
    // decoder must have drained too.
    return WithContext([](StreamContext *c) {
               return GetDecodeQueueCount(c) == 0 && c->readerFinished.load(std::memory_order_acquire) &&
                      c->decoderDrained.load(std::memory_order_acquire);
           }) == 1;
}

int CFileVideoSession::DoVideoBuffer(unsigned char *picture, int width, int height)
{
    return ForwardVideoBuffer(picture, width, height);
}

int CFileVideoSession::DoAudioBuffer(unsigned short *pcm, int sampleCount, int sampleRate)
{
    return ForwardAudioBuffer(pcm, sampleCount, sampleRate);
}

} // namespace camlink

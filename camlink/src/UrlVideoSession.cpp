/*
 * Carries a URL session's recording and status requests to its stream context through WithContext,
 * and hands picture, sound and data callbacks on to the owner through the Forward methods.
 */
#include "UrlVideoSession.h"

#include "AviRecorder.h"
#include "StreamContext.h"

namespace camlink {

CUrlVideoSession::CUrlVideoSession() = default;

int CUrlVideoSession::SetName(const char *name)
{
    cv_strncpy(name_, name ? name : "", sizeof name_ - 1);
    return 0;
}

int CUrlVideoSession::StartSaveAvi(const char *path)
{
    return WithContext([path](StreamContext *c) {
        // Ends a recording still running before the new one starts; the result is ignored, so
        // having nothing to stop does not prevent the start.
        FFMpegStopSaveAvi(c);
        return FFMpegStartSaveAvi(c, path);
    });
}

int CUrlVideoSession::StopSaveAvi()
{
    return WithContext([](StreamContext *c) { return FFMpegStopSaveAvi(c); });
}

int CUrlVideoSession::SetPreSave(int seconds)
{
    return WithContext([seconds](StreamContext *c) { return SetPreSaveSeconds(c, seconds); });
}

int CUrlVideoSession::GetSaveAviDurationSec()
{
    int r = WithContext([](StreamContext *c) { return camlink::GetSaveAviDurationSec(c); });
    return r < 0 ? 0 : r;
}

int CUrlVideoSession::IsSaving()
{
    int r = WithContext([](StreamContext *c) { return c->recorder->IsRecording() ? 1 : 0; });
    return r < 0 ? 0 : r;
}

bool CUrlVideoSession::IsPlayFinish()
{
    // Comparing with 1 makes a negative answer count as not finished. The acquire pairs with the
    // release store the reader thread makes as it ends.
    return WithContext([](StreamContext *c) { return c->readerFinished.load(std::memory_order_acquire); }) == 1;
}

float CUrlVideoSession::GetNetRateInfo()
{
    // Stays -1 if the lambda does not run. The stored rate is bytes per millisecond times 8, so
    // 375000 bytes in 3000 ms read as 1000.
    float rate = -1.0f;
    WithContext([&rate](StreamContext *c) {
        rate = c->netRate.load();
        return 0;
    });
    return rate;
}

int CUrlVideoSession::DoVideoBuffer(unsigned char *picture, int width, int height)
{
    return ForwardVideoBuffer(picture, width, height);
}

int CUrlVideoSession::DoAudioBuffer(unsigned short *pcm, int sampleCount, int sampleRate)
{
    return ForwardAudioBuffer(pcm, sampleCount, sampleRate);
}

int CUrlVideoSession::DoDataBuffer(unsigned char *data)
{
    return ForwardDataBuffer(data);
}

} // namespace camlink

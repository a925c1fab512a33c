/*
 * Turns a stream's codec numbers into the GStreamer launch text for its media.
 * APPROInput::createNew maps the codecs to kinds first, then passes them to BuildLaunchLine, which
 * joins an appsrc-to-payloader chain for video with an optional one for audio. No state is kept
 * here. An unknown video kind comes back as an empty string, while an unknown audio kind becomes
 * mu-law.
 */
#include "MediaSubsession.h"

#include <stdio.h>

#include "TransmitSession.h"

namespace streamrelay {

namespace mediasubsession {

// The extern declarations in the header give these constants external linkage; without that
// include, const at namespace scope would keep them local to this file.
const char *const kVideoSourceName = "vsrc";
const char *const kAudioSourceName = "asrc";

namespace {

// appsrc queues are bounded and drop their oldest buffers, so a stalled
// pipeline cannot grow without limit; the frame sources set the timestamps.
const char *const kSourceProps = "is-live=true format=time leaky-type=downstream";

std::string VideoPart(int sourceKind)
{
    // Whichever limit is reached first applies: 300 buffers or 32 MiB.
    std::string src = std::string("appsrc name=") + kVideoSourceName + " " + kSourceProps +
                      " max-buffers=300 max-bytes=33554432";
    switch (sourceKind) {
    // alignment=au means each buffer pushed must hold one whole access unit. config-interval=-1
    // repeats the parameter sets with every IDR frame, so a client joining the shared media late
    // can start decoding there.
    case SOURCE_KIND_H264:
        return src + " caps=\"video/x-h264,stream-format=byte-stream,alignment=au\" ! h264parse ! "
                     "rtph264pay name=pay0 pt=96 config-interval=-1 aggregate-mode=none";
    case SOURCE_KIND_H265:
        return src + " caps=\"video/x-h265,stream-format=byte-stream,alignment=au\" ! h265parse ! "
                     "rtph265pay name=pay0 pt=96 config-interval=-1";
    case SOURCE_KIND_MPEG4:
        return src + " caps=\"video/mpeg,mpegversion=4,systemstream=false\" ! mpeg4videoparse ! "
                     "rtpmp4vpay name=pay0 pt=96 config-interval=-1";
    case SOURCE_KIND_JPEG:
        return src + " caps=\"image/jpeg\" ! jpegparse ! rtpjpegpay name=pay0 pt=26";
    default:
        return std::string();
    }
}

std::string AudioPart(int audioKind, int sampleRate, int channels)
{
    char caps[160];
    std::string src = std::string("appsrc name=") + kAudioSourceName + " " + kSourceProps +
                      " max-buffers=400 max-bytes=2097152";
    switch (audioKind) {
    case AUDIO_KIND_ALAW:
        snprintf(caps, sizeof(caps), "audio/x-alaw,rate=%d,channels=%d", sampleRate, channels);
        // max-ptime is in nanoseconds: 20 ms, or 160 bytes per packet at 8000 Hz mono.
        return src + " caps=\"" + caps + "\" ! rtppcmapay name=pay1 pt=8 max-ptime=20000000";
    case AUDIO_KIND_AAC:
        // Caps come with the first packet (ADTS or raw with the stream's configuration).
        return src + " ! aacparse ! rtpmp4gpay name=pay1 pt=96";
    default:
        snprintf(caps, sizeof(caps), "audio/x-mulaw,rate=%d,channels=%d", sampleRate, channels);
        // Static payload type 0 means mu-law at 8000 Hz, so a 16000 Hz stream takes the dynamic
        // type 96.
        return src + " caps=\"" + caps + "\" ! rtppcmupay name=pay1 pt=" +
               (sampleRate == 16000 ? "96" : "0") + " max-ptime=20000000";
    }
}

} // namespace

int SourceKindForVideoCodec(int videoCodec)
{
    switch (videoCodec) {
    case RELAY_CODEC_H264:
        return SOURCE_KIND_H264;
    case RELAY_CODEC_H265:
        return SOURCE_KIND_H265;
    case RELAY_CODEC_MPEG4:
        return SOURCE_KIND_MPEG4;
    case RELAY_CODEC_MJPEG:
        return SOURCE_KIND_JPEG;
    default:
        return -1;
    }
}

int AudioKindForAudioCodec(int audioCodec)
{
    if (audioCodec == RELAY_CODEC_PCM_ALAW)
        return AUDIO_KIND_ALAW;
    if (audioCodec == RELAY_CODEC_AAC)
        return AUDIO_KIND_AAC;
    return AUDIO_KIND_MULAW;
}

int VideoBitrateKbps(int sourceKind)
{
    return sourceKind == SOURCE_KIND_H265 ? 500 : 12000;
}

// The parentheses make the text describe a bin. The RTSP server finds the streams by the payloader
// names pay0 and pay1, so those names must stay.
std::string BuildLaunchLine(int sourceKind, bool hasAudio, int audioKind, int sampleRate, int channels)
{
    std::string video = VideoPart(sourceKind);
    if (video.empty())
        return std::string();
    std::string line = "( " + video;
    // A rate or channel count of 0 falls back to 8000 Hz mono, so the G.711 caps stay valid.
    if (hasAudio)
        line += " " + AudioPart(audioKind, sampleRate > 0 ? sampleRate : 8000, channels > 0 ? channels : 1);
    return line + " )";
}

} // namespace mediasubsession

} // namespace streamrelay

#include "FileCut.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "AviRate.h"
#include "AviRecorder.h"
#include "FileVideoSession.h"
#include "RecordPlayer.h"
#include "StreamContext.h"
#include "UrlRedact.h"

namespace camlink {

namespace {

// The input of one cut, closed when the cut ends whichever way.
struct CutInput {
    AVFormatContext *ic = nullptr;
    AVPacket *pkt = nullptr;
    AVCodecParameters *audioParams = nullptr; // what the cut's audio stream is made from
    ~CutInput()
    {
        avcodec_parameters_free(&audioParams);
        av_packet_free(&pkt);
        avformat_close_input(&ic);
    }
};

// Writing into the file being read would destroy it before it is copied.
bool SameFile(const char *a, const char *b)
{
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

long SecondsSince(int64_t ms)
{
    return long((EngineNowMs() - ms) / 1000);
}

// The audio description for the cut. An AVI source reports its header's block
// align (768 for 16 kHz AAC); written back as the stream's sample size it makes
// readers count a frame-based codec by bytes, three packets to a timestamp.
// Only codecs of fixed-size samples (G.711: 1) keep it.
AVCodecParameters *CutAudioParams(const AVCodecParameters *in)
{
    AVCodecParameters *par = avcodec_parameters_alloc();
    if (!par || avcodec_parameters_copy(par, in) < 0) {
        avcodec_parameters_free(&par);
        return nullptr;
    }
    if (av_get_bits_per_sample(par->codec_id) == 0)
        par->block_align = 0;
    return par;
}

AviRecorderSource SourceOf(AVFormatContext *ic, int video, int audio, const AVCodecParameters *audioParams)
{
    AviRecorderSource src;
    AVStream *vs = ic->streams[video];
    src.videoIndex = video;
    src.videoParams = vs->codecpar;
    src.videoTimeBase = vs->time_base;
    src.width = vs->codecpar->width;
    src.height = vs->codecpar->height;
    if (audio >= 0) {
        AVStream *as = ic->streams[audio];
        src.audioIndex = audio;
        src.audioParams = audioParams;
        // Each audio duration counts in its own stream's time base (16 kHz AAC in
        // AVI reads as 8/125 per packet), never as 8000 Hz samples.
        src.audioTimeBase = as->time_base;
        if (as->codecpar->sample_rate > 0)
            src.audioSampleRate = as->codecpar->sample_rate;
    }
    return src;
}

// The packets of [startTs, endTs] through the started recorder. false on a read
// error other than the end of the file, or when a write failed.
bool CopyPackets(CutInput &in, int video, int64_t endTs, CAviRecorder &recorder, const std::string &logName)
{
    int64_t lastRead = EngineNowMs();
    for (;;) {
        int ret = av_read_frame(in.ic, in.pkt);
        if (ret == AVERROR_EOF)
            return true;
        if (ret < 0) {
            EngineLog("av_read_frame error:%d in filecut time-period:%ld, %s", ret, SecondsSince(lastRead),
                      logName.c_str());
            return false;
        }
        lastRead = EngineNowMs();
        if (in.pkt->stream_index == video && endTs != AV_NOPTS_VALUE) {
            int64_t ts = in.pkt->pts != AV_NOPTS_VALUE ? in.pkt->pts : in.pkt->dts;
            if (ts != AV_NOPTS_VALUE && ts > endTs) {
                av_packet_unref(in.pkt);
                return true;
            }
        }
        recorder.OnPacket(in.pkt);
        av_packet_unref(in.pkt);
        // A failed write closes the recorder's file.
        if (!recorder.IsRecording())
            return false;
    }
}

// The cut itself; false on any failure, the destination then removed by the caller.
bool Cut(const char *source, const char *destination, int start, int end, const std::string &logName)
{
    CutInput in;
    int ret = avformat_open_input(&in.ic, source, nullptr, nullptr);
    if (ret < 0) {
        EngineLog("FFMpegContextCreate  fail avformat_open_input error: %s", logName.c_str());
        return false;
    }
    int video = av_find_best_stream(in.ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const bool rtsp = strstr(source, "rtsp://") != nullptr;
    if (!rtsp || (video >= 0 && in.ic->streams[video]->codecpar->codec_id == AV_CODEC_ID_MPEG4)) {
        if (avformat_find_stream_info(in.ic, nullptr) < 0)
            EngineLog("FileCut %s: stream info incomplete", logName.c_str());
        video = av_find_best_stream(in.ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    }
    if (video < 0) {
        EngineLog("FileCut %s: no video stream", logName.c_str());
        return false;
    }
    int audio = av_find_best_stream(in.ic, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVStream *vs = in.ic->streams[video];
    const AVRational tb = vs->time_base;
    if (tb.num <= 0 || tb.den <= 0) {
        EngineLog("FileCut %s: video time base %d/%d", logName.c_str(), tb.num, tb.den);
        return false;
    }
    in.pkt = av_packet_alloc();
    if (!in.pkt)
        return false;
    if (audio >= 0 && !(in.audioParams = CutAudioParams(in.ic->streams[audio]->codecpar)))
        return false;

    // Timestamps of the range in the video stream's own time base, from its first one.
    const int64_t first = vs->start_time != AV_NOPTS_VALUE ? vs->start_time : 0;
    int64_t videoEnd = AV_NOPTS_VALUE;
    if (vs->duration != AV_NOPTS_VALUE && vs->duration > 0)
        videoEnd = first + vs->duration;
    else if (in.ic->duration != AV_NOPTS_VALUE && in.ic->duration > 0)
        videoEnd = first + av_rescale_q(in.ic->duration, AV_TIME_BASE_Q, tb);
    const int64_t endTs = end > 0 ? first + av_rescale_q(end, AVRational{1, 1}, tb) : AV_NOPTS_VALUE;
    if (start > 0) {
        int64_t startTs = first + av_rescale_q(start, AVRational{1, 1}, tb);
        if (videoEnd != AV_NOPTS_VALUE && startTs >= videoEnd) {
            EngineLog("Seek error time-period:%ld, %s: start %d s past the end", 0L, logName.c_str(), start);
            return false;
        }
        // Backwards: the copy starts at the key frame at or before start.
        ret = av_seek_frame(in.ic, video, startTs, AVSEEK_FLAG_BACKWARD);
        if (ret < 0) {
            EngineLog("Seek error time-period:%ld, %s: seek to %d s failed (%d)", 0L, logName.c_str(), start, ret);
            return false;
        }
    }

    CAviRecorder recorder;
    if (recorder.Start(SourceOf(in.ic, video, audio, in.audioParams), destination) != 0) {
        EngineLog("FileCut %s: cannot start the file", logName.c_str());
        return false;
    }
    bool ok = CopyPackets(in, video, endTs, recorder, logName);
    const int64_t frames = recorder.GetFramesWritten();
    // Stop reports a write, trailer or close that failed since the start.
    if (recorder.Stop() != 0)
        ok = false;
    if (ok && frames == 0) {
        EngineLog("FileCut %s: no video frame in %d..%d s", logName.c_str(), start, end);
        ok = false;
    }
    if (ok && frames == 1) {
        // One frame has no span to measure: it keeps the source's own rate.
        AVRational rate = av_guess_frame_rate(in.ic, vs, nullptr);
        int freq = rate.num > 0 && rate.den > 0 ? int(av_rescale(100, rate.num, rate.den)) : 2500;
        mediacore::PatchAviVideoRate(destination, freq >= 1 && freq <= 300000 ? freq : 2500);
    }
    return ok;
}

} // namespace

int CutAviFile(const char *source, const char *destination, int start, int end)
{
    if (!source || !*source || !destination || !*destination)
        return -1;
    InitFFmpegLibrary();
    const std::string logName = RedactUrl(source);
    if (SameFile(source, destination)) {
        EngineLog("FileCut %s: the destination is the source", logName.c_str());
        return -1;
    }
    if (!Cut(source, destination, start, end, logName)) {
        // Callers take any file at the destination for a finished cut, and the
        // client deletes the source after it.
        unlink(destination);
        return -1;
    }
    return 0;
}

int CFileVideoSession::DoFileCut(const char *source, const char *destination, int start, int end)
{
    return CutAviFile(source, destination, start, end);
}

int CRecordPlayer::FileCut(const char *source, const char *destination, int start, int end)
{
    return m_FileSession.DoFileCut(source, destination, start, end);
}

} // namespace camlink

// Clips made with ffmpeg's test sources and a reader that demuxes them with
// libavformat and hands every packet to a recorder, as the engine's reader
// thread does; and the checks the recordings are held to.
#pragma once

#include "AviRecorder.h"
#include "TestSupport.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace camlink {

namespace clips {

struct ClipSpec {
    std::string video;      // ffmpeg encoder: libx264, libx265, mpeg4, mjpeg
    std::string audio;      // aac, pcm_alaw, pcm_mulaw, or "" for none
    int seconds = 2;
    bool audioFirst = false;
    std::string size = "320x240";
    std::string container = "nut"; // mp4 and mkv hold H.264/H.265 length-prefixed
    int audioChannels = 1;
    int audioRate = 8000;
};

// Makes a clip at 25 fps with one key frame a second; NUT by default, which keeps
// the packets as the encoder made them (start codes, raw AAC with its configuration),
// as a camera's RTSP stream delivers them.
inline std::string MakeClip(const std::string &dir, const std::string &name, const ClipSpec &spec)
{
    std::string out = dir + "/" + name + "." + spec.container;
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc2=size=" + spec.size + ":rate=25"};
    if (!spec.audio.empty()) {
        argv.insert(argv.end(),
                    {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=" + std::to_string(spec.audioRate)});
        if (spec.audioFirst)
            argv.insert(argv.end(), {"-map", "1:a", "-map", "0:v"});
        else
            argv.insert(argv.end(), {"-map", "0:v", "-map", "1:a"});
        argv.insert(argv.end(), {"-c:a", spec.audio, "-ac", std::to_string(spec.audioChannels)});
    }
    argv.insert(argv.end(), {"-t", std::to_string(spec.seconds), "-c:v", spec.video, "-g", "25", "-bf", "0"});
    argv.insert(argv.end(), {"-pix_fmt", spec.video == "mjpeg" ? "yuvj420p" : "yuv420p"});
    if (spec.video == "libx265")
        argv.insert(argv.end(), {"-x265-params", "log-level=error"});
    argv.push_back(out);
    std::string output;
    if (testsupport::RunCommand(argv, &output, std::chrono::seconds(120)) != 0) {
        fprintf(stderr, "ffmpeg failed: %s\n", output.c_str());
        return "";
    }
    return out;
}

// An opened clip and the recorder source description built from it.
class ClipReader {
public:
    explicit ClipReader(const std::string &path)
    {
        if (avformat_open_input(&input_, path.c_str(), nullptr, nullptr) < 0)
            return;
        if (avformat_find_stream_info(input_, nullptr) < 0)
            return;
        for (unsigned i = 0; i < input_->nb_streams; ++i) {
            AVStream *st = input_->streams[i];
            if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && source_.videoIndex < 0) {
                source_.videoIndex = int(i);
                source_.videoParams = st->codecpar;
                source_.videoTimeBase = st->time_base;
                source_.width = st->codecpar->width;
                source_.height = st->codecpar->height;
            } else if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && source_.audioIndex < 0) {
                source_.audioIndex = int(i);
                source_.audioParams = st->codecpar;
                source_.audioTimeBase = st->time_base;
                source_.audioSampleRate = st->codecpar->sample_rate;
            }
        }
        ok_ = source_.videoIndex >= 0;
    }
    ~ClipReader()
    {
        Join();
        avformat_close_input(&input_);
    }
    bool ok() const { return ok_; }
    const AviRecorderSource &source() const { return source_; }

    // Reads every packet and hands it to the recorder; with realTime the packets
    // are paced by their timestamps. Runs on a thread of its own, like the reader.
    void Run(CAviRecorder *recorder, bool realTime)
    {
        thread_ = std::thread([this, recorder, realTime] { Loop(recorder, realTime); });
    }
    void Join()
    {
        if (thread_.joinable())
            thread_.join();
    }
    // Seconds of clip time handed over so far.
    double clipTime() const { return clipTime_.load(); }
    bool finished() const { return finished_.load(); }
    int packets() const { return packets_.load(); }

private:
    void Loop(CAviRecorder *recorder, bool realTime)
    {
        AVPacket *pkt = av_packet_alloc();
        auto start = std::chrono::steady_clock::now();
        int64_t firstUs = AV_NOPTS_VALUE;
        while (av_read_frame(input_, pkt) >= 0) {
            AVStream *st = input_->streams[pkt->stream_index];
            int64_t ts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
            if (ts != AV_NOPTS_VALUE) {
                int64_t us = av_rescale_q(ts, st->time_base, AVRational{1, 1000000});
                if (firstUs == AV_NOPTS_VALUE)
                    firstUs = us;
                if (realTime)
                    std::this_thread::sleep_until(start + std::chrono::microseconds(us - firstUs));
                clipTime_ = double(us - firstUs) / 1e6;
            }
            recorder->OnPacket(pkt);
            ++packets_;
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
        finished_ = true;
    }

    AVFormatContext *input_ = nullptr;
    AviRecorderSource source_;
    bool ok_ = false;
    std::thread thread_;
    std::atomic<double> clipTime_{0};
    std::atomic<bool> finished_{false};
    std::atomic<int> packets_{0};
};

// What a recorded file holds, read back through libavformat.
struct AviFacts {
    bool opened = false;
    std::vector<AVMediaType> streamTypes;
    std::vector<AVCodecID> codecs;
    int videoPackets = 0;
    int audioPackets = 0;
    bool firstVideoKey = false;
    bool firstPacketVideo = false;
    double duration = 0;      // seconds, from the container
    AVRational videoRate = {0, 1};
    int width = 0, height = 0;
    int audioRate = 0, audioChannels = 0;
};

inline AviFacts ReadAvi(const std::string &path)
{
    AviFacts f;
    AVFormatContext *in = nullptr;
    if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0)
        return f;
    f.opened = avformat_find_stream_info(in, nullptr) >= 0;
    int video = -1;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        f.streamTypes.push_back(in->streams[i]->codecpar->codec_type);
        f.codecs.push_back(in->streams[i]->codecpar->codec_id);
        if (in->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && video < 0) {
            video = int(i);
            f.videoRate = in->streams[i]->r_frame_rate;
            f.width = in->streams[i]->codecpar->width;
            f.height = in->streams[i]->codecpar->height;
        } else if (in->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && f.audioRate == 0) {
            f.audioRate = in->streams[i]->codecpar->sample_rate;
            f.audioChannels = in->streams[i]->codecpar->ch_layout.nb_channels;
        }
    }
    f.duration = in->duration > 0 ? double(in->duration) / AV_TIME_BASE : 0;
    AVPacket *pkt = av_packet_alloc();
    bool first = true;
    while (av_read_frame(in, pkt) >= 0) {
        if (pkt->size > 0) {
            if (first)
                f.firstPacketVideo = pkt->stream_index == video;
            first = false;
            if (pkt->stream_index == video) {
                if (f.videoPackets == 0)
                    f.firstVideoKey = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
                ++f.videoPackets;
            } else {
                ++f.audioPackets;
            }
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&in);
    return f;
}

// The 32-bit value at offset 132 (rate of the first stream header).
inline int RateAt132(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return -1;
    unsigned char b[4] = {0, 0, 0, 0};
    int v = -1;
    if (fseek(f, 132, SEEK_SET) == 0 && fread(b, 1, 4, f) == 4)
        v = int(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    fclose(f);
    return v;
}

// What ffmpeg prints when it decodes the whole file (nothing for a clean file).
inline std::string DecodeErrors(const std::string &path)
{
    std::string out;
    int rc = testsupport::RunCommand({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-f", "null", "-"}, &out,
                                     std::chrono::seconds(60));
    if (rc != 0 && out.empty())
        out = "ffmpeg exit " + std::to_string(rc);
    return out;
}

// Stream types in order as ffprobe lists them ("video,audio"), empty when it fails.
inline std::string ProbeStreamOrder(const std::string &path)
{
    std::string out;
    int rc = testsupport::RunCommand({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of",
                                      "csv=p=0", path},
                                     &out, std::chrono::seconds(60));
    if (rc != 0)
        return "";
    std::string order;
    for (char c : out)
        order.push_back(c == '\n' ? ',' : c);
    while (!order.empty() && order.back() == ',')
        order.pop_back();
    return order;
}

} // namespace clips

} // namespace camlink

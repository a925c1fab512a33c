// CPU cost of recording a stream without decoding it, beside `ffmpeg -c copy`
// writing the same input into an AVI file. Both demux the same clip from disk;
// the recorder side is the library's CAviRecorder fed packet by packet as the
// engine's reader thread feeds it.
//
//   camlink_record_bench [clip] [repeats]
// Without a clip a 300 s 1080p H.264 (8 Mbit/s) + AAC clip (one key frame a
// second) is made
// with ffmpeg in a temporary folder. Exit code 0 when the recorder costs no more
// CPU than ffmpeg, 1 otherwise, 2 on a setup failure.
#include "AviRecorder.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using camlink::AviRecorderSource;
using camlink::CAviRecorder;

extern char **environ;

namespace {

double CpuSeconds(int who)
{
    struct rusage ru;
    getrusage(who, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

int Run(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Demuxes the clip and records every packet; false when anything fails.
bool RecordOnce(const std::string &clip, const std::string &out, int64_t *frames)
{
    AVFormatContext *in = nullptr;
    if (avformat_open_input(&in, clip.c_str(), nullptr, nullptr) < 0)
        return false;
    if (avformat_find_stream_info(in, nullptr) < 0) { // as the engine does for files, and ffmpeg
        avformat_close_input(&in);
        return false;
    }
    AviRecorderSource src;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        AVStream *st = in->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && src.videoIndex < 0) {
            src.videoIndex = int(i);
            src.videoParams = st->codecpar;
            src.videoTimeBase = st->time_base;
            src.width = st->codecpar->width;
            src.height = st->codecpar->height;
        } else if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && src.audioIndex < 0) {
            src.audioIndex = int(i);
            src.audioParams = st->codecpar;
            src.audioTimeBase = st->time_base;
        }
    }
    CAviRecorder recorder;
    bool ok = recorder.Start(src, out.c_str()) == 0;
    AVPacket *pkt = av_packet_alloc();
    while (ok && av_read_frame(in, pkt) >= 0) {
        recorder.OnPacket(pkt);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    if (ok)
        ok = recorder.Stop() == 0;
    *frames = recorder.GetFramesWritten();
    avformat_close_input(&in);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    char folder[] = "/tmp/camlink-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 2;
    std::string dir = folder;
    std::string clip = argc > 1 ? argv[1] : dir + "/clip.nut";
    int repeats = argc > 2 ? atoi(argv[2]) : 3;
    if (repeats < 1)
        repeats = 1;
    if (argc <= 1) {
        printf("making a 300 s 1080p H.264 + AAC clip ...\n");
        fflush(stdout);
        if (Run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25", "-f", "lavfi",
                 "-i", "sine=frequency=440:sample_rate=8000", "-t", "300", "-map", "0:v", "-map", "1:a", "-c:v",
                 "libx264", "-preset", "ultrafast", "-b:v", "8M", "-g", "25", "-bf", "0", "-c:a", "aac", "-ac", "1",
                 clip}) != 0) {
            fprintf(stderr, "could not make the clip\n");
            return 2;
        }
    }

    double ours = 1e9, theirs = 1e9;
    int64_t frames = 0;
    for (int i = 0; i < repeats; ++i) {
        std::string out = dir + "/ours.avi";
        double before = CpuSeconds(RUSAGE_SELF);
        if (!RecordOnce(clip, out, &frames)) {
            fprintf(stderr, "recording failed\n");
            return 2;
        }
        double cost = CpuSeconds(RUSAGE_SELF) - before;
        if (cost < ours)
            ours = cost;
        unlink(out.c_str());

        out = dir + "/ffmpeg.avi";
        before = CpuSeconds(RUSAGE_CHILDREN);
        if (Run({"ffmpeg", "-v", "error", "-nostdin", "-y", "-i", clip, "-map", "0", "-c", "copy", out}) != 0) {
            fprintf(stderr, "ffmpeg -c copy failed\n");
            return 2;
        }
        cost = CpuSeconds(RUSAGE_CHILDREN) - before;
        if (cost < theirs)
            theirs = cost;
        unlink(out.c_str());
    }
    if (argc <= 1)
        unlink(clip.c_str());
    rmdir(dir.c_str());

    double ratio = theirs > 0 ? ours / theirs : 0;
    printf("input %s, %lld video frames, best of %d runs\n", argc > 1 ? clip.c_str() : "generated 300 s 1080p",
           (long long)frames, repeats);
    printf("recorder CPU        %.3f s\n", ours);
    printf("ffmpeg -c copy CPU  %.3f s\n", theirs);
    printf("ratio (recorder / ffmpeg) %.2f: %s\n", ratio, ratio <= 1.0 ? "PASS" : "FAIL");
    return ratio <= 1.0 ? 0 : 1;
}

// camplay: try the camera media engine by hand. Opens an RTSP URL or a file,
// decodes it for a while and prints what arrives; optionally records an AVI file
// and writes JPEG snapshots of decoded pictures.
//
//   camplay [-s SECONDS] [-f 0|1] [-r OUT.avi] [-p PRE_SECONDS] [-j SNAP.jpg]
//           [-m SMOOTH] [--file] URL_OR_FILE
//
//   -s  how long to run (default 10; a file session also ends at the file's end)
//   -f  output mode: 1 = I420 (default), 0 = bottom-up BGR24
//   -r  record the stream into this AVI file for the whole run (live sources)
//   -p  pre-recording seconds before the recording starts (with -r, starts at half time)
//   -j  write the last decoded picture to this JPEG file at the end
//   -m  smooth mode 0/1/2 (paced delivery with a 2 ms tick)
//   --file  open as a file session (reader waits for the decoder, nothing dropped)
// Set ORV_DEBUG=1 to see the engine's log lines and FFmpeg's own messages.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CamlinkNames.h"
#include "JpegWriter.h"

using camlink::SaveJpegFromBgr;
using camlink::SaveJpegFromI420;

namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int)
{
    g_stop = true;
}

class Printer : public VideoSessionOwner {
public:
    explicit Printer(int mode) : mode_(mode) {}
    int DoVideoBuffer(CVideoSession *, unsigned char *picture, int width, int height) override
    {
        std::lock_guard<std::mutex> g(lock_);
        frames_++;
        width_ = width;
        height_ = height;
        size_t bytes = mode_ == 1 ? size_t(width) * height * 3 / 2 : size_t(width) * height * 3;
        last_.assign(picture, picture + bytes);
        return 0;
    }
    int DoAudioBuffer(CVideoSession *, unsigned short *, int count, int rate) override
    {
        std::lock_guard<std::mutex> g(lock_);
        samples_ += count;
        rate_ = rate;
        return 0;
    }
    void Report(double seconds)
    {
        std::lock_guard<std::mutex> g(lock_);
        printf("%6.1f s  frames %6ld  %dx%d  audio samples %8ld at %d Hz\n", seconds, frames_, width_, height_,
               samples_, rate_);
        fflush(stdout);
    }
    bool Snapshot(const char *path)
    {
        std::lock_guard<std::mutex> g(lock_);
        if (last_.empty())
            return false;
        std::wstring wide(path, path + strlen(path)); // ASCII paths only in this tool
        if (mode_ == 1)
            return SaveJpegFromI420(last_.data(), wide.c_str(), width_, height_) > 0;
        return SaveJpegFromBgr(wide.c_str(), last_.data(), width_, height_, 3) == 0;
    }

private:
    std::mutex lock_;
    int mode_;
    long frames_ = 0, samples_ = 0;
    int width_ = 0, height_ = 0, rate_ = 0;
    std::vector<unsigned char> last_;
};

void Usage()
{
    fprintf(stderr,
            "usage: camplay [-s SECONDS] [-f 0|1] [-r OUT.avi] [-p PRE_SECONDS] [-j SNAP.jpg] [-m SMOOTH] [--file] "
            "URL_OR_FILE\n");
}

} // namespace

int main(int argc, char **argv)
{
    double seconds = 10;
    int mode = 1, pre = 0, smooth = 0;
    bool fileSession = false;
    const char *record = nullptr, *snapshot = nullptr, *source = nullptr;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        auto next = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
        const char *v = nullptr;
        if (a == "-s" && (v = next()))
            seconds = atof(v);
        else if (a == "-f" && (v = next()))
            mode = atoi(v);
        else if (a == "-r" && (v = next()))
            record = v;
        else if (a == "-p" && (v = next()))
            pre = atoi(v);
        else if (a == "-j" && (v = next()))
            snapshot = v;
        else if (a == "-m" && (v = next()))
            smooth = atoi(v);
        else if (a == "--file")
            fileSession = true;
        else if (a[0] != '-' && !source)
            source = argv[i];
        else {
            Usage();
            return 2;
        }
    }
    if (!source) {
        Usage();
        return 2;
    }
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);

    Printer printer(mode);
    CUrlVideoSession live;
    CFileVideoSession file;
    CVideoSession &session = fileSession ? static_cast<CVideoSession &>(file) : live;
    session.SetSmoothStream(smooth);
    auto t0 = std::chrono::steady_clock::now();
    if (session.VideoInit(&printer, source, mode) != 0) {
        fprintf(stderr, "camplay: cannot open the source\n");
        return 1;
    }
    printf("open: %dx%d video codec 0x%x audio codec 0x%x nominal rate %d\n", session.GetVideoWidth(),
           session.GetVideoHeight(), session.GetVideoCodec(), session.GetAudioCodec(), session.GetFrequency());
    session.SetDecodeEnbale(1);
    std::atomic<bool> ticking{smooth != 0};
    std::thread tick([&] {
        while (ticking) {
            session.SendVideoCond();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    if (record && !fileSession) {
        live.SetPreSave(pre);
        if (pre == 0 && live.StartSaveAvi(record) != 0)
            fprintf(stderr, "camplay: cannot start recording %s\n", record);
    }
    bool started = pre == 0;
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
    double lastReport = 0;
    while (!g_stop && elapsed() < seconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (record && !fileSession && !started && elapsed() >= seconds / 2) {
            started = true;
            if (live.StartSaveAvi(record) != 0)
                fprintf(stderr, "camplay: cannot start recording %s\n", record);
        }
        if (elapsed() - lastReport >= 1) {
            lastReport = elapsed();
            printer.Report(lastReport);
        }
        bool finished = fileSession ? file.IsPlayFinish() : live.IsPlayFinish();
        if (finished) {
            printf("end of stream\n");
            break;
        }
    }
    if (record && !fileSession)
        live.StopSaveAvi();
    ticking = false;
    tick.join();
    printer.Report(elapsed());
    if (snapshot && !printer.Snapshot(snapshot))
        fprintf(stderr, "camplay: no snapshot written\n");
    auto c0 = std::chrono::steady_clock::now();
    session.VideoFree();
    printf("closed in %.3f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - c0).count());
    return 0;
}

// Pieces the engine tests share: an owner that counts what a session delivers,
// clips made with ffmpeg, and the thread count of the process.
#pragma once

#include <dirent.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "VideoSession.h"

namespace camlink {

namespace enginetest {

using namespace std::chrono_literals;

// Counts the frames and samples a session hands over, with the sizes seen.
class CountingOwner : public VideoSessionOwner {
public:
    // Counts under the lock, because tests poll Frames() while the session is still delivering.
    // The callback runs inside the session's delivery, so a derived owner that blocks here holds
    // playback back.
    int DoVideoBuffer(CVideoSession *, unsigned char *picture, int width, int height) override
    {
        std::lock_guard<std::mutex> g(lock);
        // Taken only while the count is still zero, so it must come before the increment;
        // lastFrameMs moves on with each picture.
        if (frames == 0)
            firstFrameMs = NowMs();
        lastFrameMs = NowMs();
        frames++;
        lastWidth = width;
        lastHeight = height;
        // The number of bytes copied follows outputMode, not the session, so the two must agree.
        // With outputMode left at 0 for a session opened in mode 1, the copy would read twice the
        // size of the picture.
        if (keepLast && picture)
            last.assign(picture, picture + lastBytes(width, height));
        return 0;
    }
    int DoAudioBuffer(CVideoSession *, unsigned short *, int count, int rate) override
    {
        std::lock_guard<std::mutex> g(lock);
        // Adds up over all blocks: 3 s of mono sound at 8 kHz comes to about 24000.
        samples += count;
        audioBlocks++;
        sampleRate = rate;
        return 0;
    }
    int DoDataBuffer(CVideoSession *, unsigned char *) override
    {
        // Needs no lock, as the counter is atomic.
        data++;
        return 0;
    }
    // Takes the lock itself, and std::mutex is not recursive: call it before locking the owner to
    // read the other fields, not while holding that lock.
    int Frames()
    {
        std::lock_guard<std::mutex> g(lock);
        return frames;
    }
    long Samples()
    {
        std::lock_guard<std::mutex> g(lock);
        return samples;
    }
    static long NowMs()
    {
        // The steady clock does not jump when the system time is set. Its zero point is arbitrary,
        // so only differences between two values mean anything.
        return long(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
    }
    // Mode 1 is I420, a full luma plane and two quarter-size chroma planes; otherwise three bytes
    // a pixel. A 64x64 picture takes 6144 or 12288 bytes.
    size_t lastBytes(int w, int h) const { return outputMode == 1 ? size_t(w * h * 3 / 2) : size_t(w * h * 3); }

    // Public so that a test can hold it while it reads last, lastWidth and the like directly.
    std::mutex lock;
    int frames = 0;
    long samples = 0;
    int audioBlocks = 0;
    int sampleRate = 0;
    std::atomic<int> data{0};
    int lastWidth = 0, lastHeight = 0;
    long firstFrameMs = 0, lastFrameMs = 0;
    // Set this and outputMode before the session opens, since the callback reads them from the
    // first picture on.
    bool keepLast = false;
    int outputMode = 0;
    std::vector<unsigned char> last;
};

// Threads of this process now.
inline int ThreadCount()
{
    // Linux lists one numeric entry per thread here, so skipping names that start with a dot drops
    // just "." and "..". The result stays 0 if the folder cannot be opened.
    int n = 0;
    if (DIR *d = opendir("/proc/self/task")) {
        while (dirent *e = readdir(d)) {
            if (e->d_name[0] != '.')
                n++;
        }
        closedir(d);
    }
    return n;
}

} // namespace enginetest

namespace enginetest {

// Clips: "h264" (320x240, 25 fps, 1 s GOP, 3 s, AAC), "h264-4s" (4 s, no audio),
// "h264-10s" (10 s, PCM A-law in AVI), "halves" (64x64: top half red, bottom blue,
// 1 s, H.264), "mjpeg" (yuvj422p MJPEG 320x240, 2 s), "hevc10" (10-bit H.265, 1 s),
// "h264-1080p" (for the benchmark only).
inline std::string Clip(const std::string &kind)
{
    static testsupport::TempDir dir("engine-clips");
    static std::mutex lock;
    static std::map<std::string, std::string> made;
    // Held while ffmpeg runs too, so a second caller for the same clip waits and then finds it in
    // the map.
    std::lock_guard<std::mutex> g(lock);
    auto it = made.find(kind);
    if (it != made.end())
        return it->second;
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
    std::string out;
    // Each call adds one input. Inputs go in before the encoding options, because ffmpeg applies
    // options to the next file named, and -t must limit the output: these sources never end by
    // themselves.
    auto src = [&](const std::string &lavfi) { argv.insert(argv.end(), {"-f", "lavfi", "-i", lavfi}); };
    if (kind == "h264") {
        src("testsrc2=size=320x240:rate=25");
        src("sine=frequency=440:sample_rate=8000");
        // 3 s at 25 fps gives the 75 frames the playback test counts. Without B-frames, pictures
        // are decoded in the order they are shown.
        argv.insert(argv.end(), {"-t", "3", "-c:v", "libx264", "-g", "25", "-bf", "0", "-pix_fmt", "yuv420p",
                                 "-c:a", "aac", "-ac", "1"});
        out = dir / "h264.mp4";
    } else if (kind == "h264-4s") {
        src("testsrc2=size=320x240:rate=25");
        argv.insert(argv.end(), {"-t", "4", "-c:v", "libx264", "-g", "25", "-bf", "0", "-pix_fmt", "yuv420p"});
        out = dir / "h264-4s.mp4";
    } else if (kind == "h264-10s") {
        src("testsrc2=size=320x240:rate=25");
        src("sine=frequency=440:sample_rate=8000");
        argv.insert(argv.end(), {"-t", "10", "-c:v", "libx264", "-g", "25", "-bf", "0", "-pix_fmt", "yuv420p",
                                 "-c:a", "pcm_alaw", "-ac", "1"});
        out = dir / "h264-10s.avi";
    } else if (kind == "halves") {
        // Two 64x32 sources stacked make 64x64, and quantizer 0 keeps the flat colours from being
        // blurred by compression.
        argv.insert(argv.end(), {"-f", "lavfi", "-i", "color=c=red:s=64x32:r=25", "-f", "lavfi", "-i",
                                 "color=c=blue:s=64x32:r=25", "-filter_complex", "[0][1]vstack", "-t", "1",
                                 "-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p"});
        out = dir / "halves.mp4";
    } else if (kind == "mjpeg") {
        src("testsrc2=size=320x240:rate=25");
        argv.insert(argv.end(), {"-t", "2", "-c:v", "mjpeg", "-pix_fmt", "yuvj422p"});
        out = dir / "mjpeg.avi";
    } else if (kind == "hevc10") {
        src("testsrc2=size=320x240:rate=25");
        argv.insert(argv.end(), {"-t", "1", "-c:v", "libx265", "-pix_fmt", "yuv420p10le", "-x265-params",
                                 "log-level=error"});
        out = dir / "hevc10.mp4";
    } else {
        return "";
    }
    // The output name goes last so that all the options before it apply to it; its extension picks
    // the container.
    argv.push_back(out);
    std::string output;
    if (testsupport::RunCommand(argv, &output, std::chrono::seconds(120)) != 0) {
        fprintf(stderr, "ffmpeg failed for %s: %s\n", kind.c_str(), output.c_str());
        out.clear();
    }
    // A failure is stored as an empty path, so later calls return empty at once instead of running
    // ffmpeg again.
    made[kind] = out;
    return out;
}

} // namespace enginetest

} // namespace camlink

// Decode throughput of the engine beside `ffmpeg -f null -` on the same input:
// a file session (the reader waits for the decoder, nothing is dropped, no
// pacing) decodes a 1080p H.264 clip as fast as it can; ffmpeg decodes the same
// clip into its null muxer. Two lines: I420 output (plane copy) against plain
// ffmpeg, and BGR24 output (swscale, bottom row first) against ffmpeg converting
// to bgr24.
//
//   camlink_decode_bench [clip] [repeats]
// Without a clip a 20 s 1080p25 H.264 clip (4 Mbit/s, one key frame a second) is
// made with ffmpeg in a temporary folder. Prints wall seconds, CPU seconds and
// frames per second of both, and the ratio ours / ffmpeg. Exit code 2 on a setup
// failure, else 0.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "CamlinkNames.h"

extern char **environ;

namespace {

double CpuSeconds(int who)
{
    struct rusage ru;
    getrusage(who, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int Run(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int st = 0;
    if (waitpid(pid, &st, 0) < 0)
        return -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

class FrameCounter : public VideoSessionOwner {
public:
    int DoVideoBuffer(CVideoSession *, unsigned char *, int, int) override
    {
        frames++;
        return 0;
    }
    std::atomic<long> frames{0};
};

struct Figure {
    double wall = 1e9, cpu = 1e9;
    long frames = 0;
};

Figure Ours(const std::string &clip, int mode)
{
    Figure f;
    FrameCounter counter;
    CFileVideoSession session;
    double c0 = CpuSeconds(RUSAGE_SELF), t0 = Now();
    if (session.VideoInit(&counter, clip.c_str(), mode) != 0)
        return f;
    while (!session.IsPlayFinish())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    f.wall = Now() - t0;
    session.VideoFree();
    f.cpu = CpuSeconds(RUSAGE_SELF) - c0;
    f.frames = counter.frames;
    return f;
}

Figure Ffmpeg(const std::string &clip, int mode)
{
    Figure f;
    std::vector<std::string> args = {"ffmpeg", "-v", "error", "-nostdin", "-an", "-i", clip};
    if (mode != 1)
        args.insert(args.end(), {"-pix_fmt", "bgr24"});
    args.insert(args.end(), {"-f", "null", "-"});
    double c0 = CpuSeconds(RUSAGE_CHILDREN), t0 = Now();
    if (Run(args) != 0)
        return f;
    f.wall = Now() - t0;
    f.cpu = CpuSeconds(RUSAGE_CHILDREN) - c0;
    return f;
}

void Keep(Figure &best, const Figure &f)
{
    if (f.cpu < best.cpu)
        best.cpu = f.cpu;
    if (f.wall < best.wall)
        best.wall = f.wall;
    if (f.frames)
        best.frames = f.frames;
}

} // namespace

int main(int argc, char **argv)
{
    std::string clip = argc > 1 ? argv[1] : "";
    int repeats = argc > 2 ? atoi(argv[2]) : 3;
    if (repeats < 1)
        repeats = 1;
    char folder[] = "/tmp/camlink-decode-bench-XXXXXX";
    bool made = false;
    if (clip.empty()) {
        if (!mkdtemp(folder)) {
            perror("mkdtemp");
            return 2;
        }
        clip = std::string(folder) + "/1080p.mp4";
        printf("making %s ...\n", clip.c_str());
        fflush(stdout);
        if (Run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25", "-t", "20",
                 "-c:v", "libx264", "-preset", "veryfast", "-b:v", "4M", "-g", "25", "-bf", "0", "-pix_fmt",
                 "yuv420p", clip}) != 0) {
            fprintf(stderr, "cannot make the clip\n");
            return 2;
        }
        made = true;
    }
    for (int mode : {1, 0}) {
        Figure ours, theirs;
        for (int i = 0; i < repeats; i++) {
            Keep(ours, Ours(clip, mode));
            Keep(theirs, Ffmpeg(clip, mode));
        }
        if (ours.frames == 0 || theirs.cpu > 1e8) {
            fprintf(stderr, "a run failed (mode %d)\n", mode);
            return 2;
        }
        const char *what = mode == 1 ? "I420 " : "BGR24";
        printf("%s camlink: %ld frames  wall %.2f s (%.0f fps)  cpu %.2f s\n", what, ours.frames, ours.wall,
               ours.frames / ours.wall, ours.cpu);
        printf("%s ffmpeg : wall %.2f s (%.0f fps)  cpu %.2f s\n", what, theirs.wall, ours.frames / theirs.wall,
               theirs.cpu);
        printf("%s ratio camlink/ffmpeg: cpu %.2f  wall %.2f\n", what, ours.cpu / theirs.cpu,
               ours.wall / theirs.wall);
        fflush(stdout);
    }
    if (made) {
        unlink(clip.c_str());
        rmdir(folder);
    }
    return 0;
}

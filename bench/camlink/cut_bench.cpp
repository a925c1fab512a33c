// Cost of cutting a recording without decoding (CFileVideoSession::DoFileCut,
// what CRecordPlayer::FileCut runs), beside `ffmpeg -ss S -to E -i SRC -c copy`
// of the same range of the same file in the same run. Both read it from the
// page cache (it is read once first); the order of the two alternates by run.
//
//   camlink_cut_bench [recording] [start end] [repeats]
// Without a recording, a 30-minute 1280x720 H.264 (4 Mbit/s, a key frame a
// second) + G.711 AVI in the recorder's layout is made once in
// /tmp/camlink-cut-bench (a 60 s clip encoded, then looped by stream copy) and
// kept for later runs. The default range is 600..1500 s. Prints CPU and wall
// seconds of each side and the ratios ours / ffmpeg (median over the repeats).
// Exit code 0 when the cut costs no more CPU than ffmpeg, 1 otherwise, 2 on a
// setup failure. Use a build without sanitizers.
#include "FileVideoSession.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char **environ;

namespace {

double Seconds(const struct rusage &ru)
{
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Cost {
    double cpu = 0;
    double wall = 0;
};

// Runs a program by its argument array; its exit code (-1 when it did not run)
// and, in cost, its CPU (its own rusage) and wall seconds.
int Run(const std::vector<std::string> &args, Cost *cost = nullptr)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    double start = Now();
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    struct rusage ru = {};
    if (wait4(pid, &status, 0, &ru) != pid)
        return -1;
    if (cost) {
        cost->wall = Now() - start;
        cost->cpu = Seconds(ru);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

long long FileSize(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

// Reads the whole file so both sides find it in the page cache.
void ReadThrough(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return;
    static char buf[1 << 20];
    while (read(fd, buf, sizeof buf) > 0) {
    }
    close(fd);
}

bool MakeRecording(const std::string &folder, std::string *recording)
{
    mkdir(folder.c_str(), 0755);
    const std::string clip = folder + "/clip-60s.avi";
    *recording = folder + "/recording-30min.avi";
    if (Exists(*recording))
        return true;
    printf("making a 60 s 1280x720 4 Mbit/s H.264 + G.711 clip, then 30 minutes of it ...\n");
    fflush(stdout);
    if (!Exists(clip) &&
        Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25", "-f",
             "lavfi", "-i", "sine=frequency=440:sample_rate=8000", "-t", "60", "-map", "0:v", "-map", "1:a", "-c:v",
             "libx264", "-preset", "veryfast", "-b:v", "4M", "-maxrate", "4M", "-bufsize", "4M", "-g", "25", "-bf",
             "0", "-pix_fmt", "yuv420p", "-c:a", "pcm_alaw", "-ac", "1", "-r", "25", clip}) != 0)
        return false;
    const std::string part = *recording + ".part.avi";
    if (Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-stream_loop", "29", "-i", clip, "-c", "copy", "-r", "25",
             part}) != 0)
        return false;
    return rename(part.c_str(), recording->c_str()) == 0;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::string recording;
    if (argc > 1) {
        recording = argv[1];
    } else if (!MakeRecording("/tmp/camlink-cut-bench", &recording)) {
        fprintf(stderr, "could not make the recording\n");
        return 2;
    }
    int start = argc > 3 ? atoi(argv[2]) : 600;
    int end = argc > 3 ? atoi(argv[3]) : 1500;
    int repeats = argc > 4 ? atoi(argv[4]) : 1;
    if (repeats < 1)
        repeats = 1;
    char folder[] = "/tmp/camlink-cut-out-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 2;
    const std::string ours = std::string(folder) + "/ours.avi";
    const std::string theirs = std::string(folder) + "/ffmpeg.avi";
    printf("recording %s (%.0f MB), range %d..%d s\n", recording.c_str(), FileSize(recording) / 1e6, start, end);
    ReadThrough(recording);

    std::vector<double> ourCpu, ourWall, ffCpu, ffWall;
    camlink::CFileVideoSession session;
    for (int i = 0; i < repeats; ++i) {
        for (int side = 0; side < 2; ++side) {
            bool oursNow = (side == 0) == (i % 2 == 0);
            if (oursNow) {
                struct rusage before, after;
                getrusage(RUSAGE_SELF, &before);
                double t0 = Now();
                int ret = session.DoFileCut(recording.c_str(), ours.c_str(), start, end);
                double wall = Now() - t0;
                getrusage(RUSAGE_SELF, &after);
                if (ret != 0) {
                    fprintf(stderr, "the cut failed\n");
                    return 2;
                }
                ourCpu.push_back(Seconds(after) - Seconds(before));
                ourWall.push_back(wall);
            } else {
                Cost cost;
                if (Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-ss", std::to_string(start), "-to",
                         std::to_string(end), "-i", recording, "-c", "copy", theirs},
                        &cost) != 0) {
                    fprintf(stderr, "ffmpeg failed\n");
                    return 2;
                }
                ffCpu.push_back(cost.cpu);
                ffWall.push_back(cost.wall);
            }
        }
        if (i == 0)
            printf("outputs: ours %.1f MB, ffmpeg %.1f MB\n", FileSize(ours) / 1e6, FileSize(theirs) / 1e6);
        unlink(ours.c_str());
        unlink(theirs.c_str());
    }
    rmdir(folder);

    double oc = Median(ourCpu), ow = Median(ourWall), fc = Median(ffCpu), fw = Median(ffWall);
    printf("FileCut: CPU %.3f s  wall %.3f s\n", oc, ow);
    printf("ffmpeg : CPU %.3f s  wall %.3f s\n", fc, fw);
    printf("ratio ours/ffmpeg: CPU %.2f  wall %.2f\n", fc > 0 ? oc / fc : 0.0, fw > 0 ? ow / fw : 0.0);
    return oc <= fc ? 0 : 1;
}

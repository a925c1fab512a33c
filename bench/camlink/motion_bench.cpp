// Motion detection cost beside Debian's motion on the same stream: the test
// camera's h264main (640x360, 25 fps, with sound) is decoded for the same time
// by `ffmpeg -an -f null` (the baseline: connection and video decoding alone,
// as motion decodes no sound), by motion
// (its own configuration: no web control, no stream, no movie or picture
// output) and by one camera of ours decoding in output mode 1 with detection
// on. Prints the CPU seconds and task switches of each, both increments over
// the baseline and their ratio ours / motion.
//
//   camlink_motion_bench [seconds] [repeats]
// Each program runs for `seconds` (20) of wall time, best of `repeats` (3).
// Exit code 0 when our increment is no larger than motion's, 1 when it is, 2 on
// a setup failure.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "IpCameraManager.h"
#include "TestCamera.h"
#include "TestSupport.h"

extern char **environ;

namespace {

double Seconds(const struct rusage &ru)
{
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Voluntary (waits, sleeps) and forced task switches together.
long Switches(const struct rusage &ru)
{
    return ru.ru_nvcsw + ru.ru_nivcsw;
}

// Runs args for `seconds` of wall time, ends it by its pid (SIGINT, then
// SIGKILL after 5 s) and returns the CPU seconds it used (its task switches in
// *switches); -1 when it did not start or ended early with an error.
double ChildCpu(const std::vector<std::string> &args, int seconds, long *switches)
{
    std::vector<char *> argv;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    struct rusage ru = {};
    int status = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (wait4(pid, &status, WNOHANG, &ru) == pid) {
            fprintf(stderr, "%s ended early (status %d)\n", argv[0], status);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGINT);
    for (int i = 0; i < 100; i++) {
        if (wait4(pid, &status, WNOHANG, &ru) == pid) {
            *switches = Switches(ru);
            return Seconds(ru);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    wait4(pid, &status, 0, &ru);
    *switches = Switches(ru);
    return Seconds(ru);
}

int CountFrame(void *, void *user, unsigned char *, int, int)
{
    static_cast<std::atomic<int> *>(user)->fetch_add(1);
    return 0;
}

// One camera of ours on url for `seconds`: the CPU seconds of this process
// (which does nothing else meanwhile), its task switches and the frames delivered.
double OurCpu(const std::string &url, int seconds, int *frames, long *switches)
{
    std::atomic<int> count{0};
    struct rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    {
        camlink::CIpCameraManager manager;
        camlink::CIpCamera *camera = manager.AddIpCamera(-1, "bench", "127.0.0.1", 0);
        if (!camera || camera->OpenMainStreamVideo(url.c_str(), 1) != 0)
            return -1;
        camera->SetVideoBufCallBack(CountFrame, &count);
        camera->SetDecodeEnable(true, true);
        camera->NotifyMotionSave(1);   // detection on, as the motion schedule would
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
    }
    getrusage(RUSAGE_SELF, &after);
    *frames = count.load();
    *switches = Switches(after) - Switches(before);
    return Seconds(after) - Seconds(before);
}

} // namespace

int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? atoi(argv[1]) : 20;
    const int repeats = argc > 2 ? atoi(argv[2]) : 3;
    if (seconds < 5 || repeats < 1) {
        fprintf(stderr, "usage: %s [seconds >= 5] [repeats >= 1]\n", argv[0]);
        return 2;
    }
    testcam::TestCamera cam;
    if (!cam.Start()) {
        fprintf(stderr, "test camera: %s\n", cam.error().c_str());
        return 2;
    }
    const std::string url = cam.Url("h264main");
    testsupport::TempDir dir("motion-bench");
    const std::string conf = dir / "motion.conf";
    {
        std::ofstream out(conf);
        out << "daemon off\nsetup_mode off\nlog_level 4\nnative_language off\n"
            << "target_dir " << dir.path() << "\n"
            << "netcam_url " << url << "\nnetcam_params rtsp_transport=tcp,capture_rate=25\n"
            << "width 640\nheight 360\nframerate 25\n"
            << "webcontrol_port 0\nstream_port 0\n"
            << "movie_output off\nmovie_output_motion off\npicture_output off\npicture_output_motion off\n"
            << "snapshot_interval 0\nemulate_motion off\n";
    }
    double base = 1e9, theirs = 1e9, ours = 1e9;
    int frames = 0;
    for (int r = 0; r < repeats; r++) {
        long bs = 0, ms = 0, os = 0;
        double b = ChildCpu({"ffmpeg", "-nostdin", "-v", "error", "-rtsp_transport", "tcp", "-i", url, "-an", "-f", "null", "-"},
                            seconds, &bs);
        double m = ChildCpu({"motion", "-n", "-c", conf}, seconds, &ms);
        int f = 0;
        double o = OurCpu(url + "?tcp", seconds, &f, &os);
        if (b < 0 || m < 0 || o < 0) {
            fprintf(stderr, "a run failed (ffmpeg %.2f, motion %.2f, camlink %.2f)\n", b, m, o);
            return 2;
        }
        printf("run %d: ffmpeg %.2f s, motion %.2f s, camlink %.2f s (%d frames); task switches %ld, %ld, %ld\n",
               r + 1, b, m, o, f, bs, ms, os);
        base = std::min(base, b), theirs = std::min(theirs, m), ours = std::min(ours, o);
        frames = std::max(frames, f);
    }
    const double oursInc = ours - base, theirsInc = theirs - base;
    printf("CPU over %d s, best of %d: ffmpeg -f null %.2f s; motion %.2f s (+%.2f); camlink %.2f s (+%.2f)\n",
           seconds, repeats, base, theirs, theirsInc, ours, oursInc);
    if (theirsInc > 0)
        printf("increment ratio camlink / motion: %.2f\n", oursInc / theirsInc);
    else
        printf("increment ratio camlink / motion: none (motion costs no more than the baseline)\n");
    return oursInc <= theirsInc ? 0 : 1;
}

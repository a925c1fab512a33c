// Fan-out of one 1080p camera at about 4 Mbit/s to 1, 10, 50 and 200 readers,
// through our RTSP server and through a plain GStreamer relay of the same
// camera, in one run: each server's CPU (seconds per delivered Gbit and % of
// one core) and memory (RSS), side by side, and their ratio.
//   rtsp_fanout_bench [--window S] [--readers 1,10,50,200]
// Needs the build's rtsp_relay_serve next to it, ffmpeg, ffprobe and
// Debian's python3 with gst-rtsp-server.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

using testsupport::ChildProcess;
using testsupport::TempDir;

namespace {

const char *const kUser = "bench";
const char *const kPassword = "bench-pw";

int WaitPort(const std::string &file, int seconds)
{
    for (int i = 0; i < seconds * 10; ++i) {
        std::string text = testsupport::ReadFile(file);
        size_t p = text.find("PORT ");
        if (p != std::string::npos)
            return atoi(text.c_str() + p + 5);
        usleep(100000);
    }
    return -1;
}

double CpuSeconds(pid_t pid)
{
    std::string stat = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t p = stat.rfind(')');
    if (p == std::string::npos)
        return -1;
    std::istringstream in(stat.substr(p + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14)
            utime = strtoull(field.c_str(), nullptr, 10);
        if (i == 15)
            stime = strtoull(field.c_str(), nullptr, 10);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

long StatusKb(pid_t pid, const char *key)
{
    std::string status = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/status");
    size_t p = status.find(key);
    return p == std::string::npos ? -1 : atol(status.c_str() + p + strlen(key) + 1);
}

struct Sample {
    int readers = 0;
    int alive = 0;
    double cpu = 0;      // seconds in the window
    long rssKb = 0;
    double gbit = 0;     // delivered in the window
};

std::vector<Sample> Measure(pid_t server, const std::string &url, const std::vector<int> &counts, int window,
                            double bitrate)
{
    std::vector<Sample> out;
    for (int n : counts) {
        std::vector<std::unique_ptr<ChildProcess>> readers;
        for (int i = 0; i < n; ++i) {
            readers.emplace_back(new ChildProcess);
            readers.back()->Start({"ffmpeg", "-nostdin", "-v", "error", "-rtsp_transport", "tcp", "-i", url, "-c",
                                   "copy", "-f", "null", "-"},
                                  {}, "/dev/null", "/dev/null");
        }
        sleep(5);
        double c0 = CpuSeconds(server);
        sleep(unsigned(window));
        double c1 = CpuSeconds(server);
        Sample s;
        s.readers = n;
        for (auto &r : readers)
            s.alive += r->Running() ? 1 : 0;
        s.cpu = c1 - c0;
        s.rssKb = StatusKb(server, "VmRSS:");
        s.gbit = s.alive * bitrate * window / 1e9;
        for (auto &r : readers)
            r->Stop(15, std::chrono::seconds(5));
        out.push_back(s);
        fprintf(stderr, "  %d readers: %d alive, %.2f CPU s, %ld kB\n", n, s.alive, s.cpu, s.rssKb);
        sleep(2);
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    int window = 15;
    std::vector<int> counts = {1, 10, 50, 200};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--window") == 0)
            window = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--readers") == 0) {
            counts.clear();
            std::istringstream in(argv[i + 1]);
            std::string n;
            while (std::getline(in, n, ','))
                counts.push_back(atoi(n.c_str()));
        }
    }
    std::string self(argv[0]);
    std::string dir = self.substr(0, self.rfind('/') + 1);
    TempDir tmp("rtspbench");

    ChildProcess camera;
    camera.Start({"/usr/bin/python3", std::string(BENCH_SOURCE_DIR) + "/camera1080.py"}, {}, tmp / "cam.out",
                 tmp / "cam.err");
    int camPort = WaitPort(tmp / "cam.out", 20);
    if (camPort <= 0) {
        fprintf(stderr, "camera did not start: %s\n", testsupport::ReadFile(tmp / "cam.err").c_str());
        return 1;
    }
    std::string camUrl = "rtsp://127.0.0.1:" + std::to_string(camPort) + "/cam";
    // The camera's real bit rate, from 8 s of its packets.
    std::string sizes;
    testsupport::RunCommand({"ffprobe", "-v", "error", "-rtsp_transport", "tcp", "-read_intervals", "%+8",
                             "-select_streams", "v", "-show_entries", "packet=size", "-of", "csv=p=0", camUrl},
                            &sizes, std::chrono::seconds(40));
    double bytes = 0;
    std::istringstream in(sizes);
    std::string line;
    while (std::getline(in, line))
        bytes += atof(line.c_str());
    double bitrate = bytes * 8 / 8.0;
    fprintf(stderr, "camera: %s, %.2f Mbit/s\n", camUrl.c_str(), bitrate / 1e6);

    fprintf(stderr, "ours:\n");
    ChildProcess ours;
    ours.Start({dir + "rtsp_relay_serve", camUrl, std::to_string(testsupport::FreePort()), kUser, kPassword}, {},
               tmp / "ours.out", tmp / "ours.err");
    int oursPort = WaitPort(tmp / "ours.out", 20);
    if (oursPort <= 0) {
        fprintf(stderr, "our server did not start: %s\n", testsupport::ReadFile(tmp / "ours.err").c_str());
        return 1;
    }
    std::vector<Sample> a = Measure(ours.pid(), "rtsp://" + std::string(kUser) + ":" + kPassword + "@127.0.0.1:" +
                                                    std::to_string(oursPort) + "/main1",
                                    counts, window, bitrate);
    long oursPeak = StatusKb(ours.pid(), "VmHWM:");
    ours.Stop();

    fprintf(stderr, "peer:\n");
    ChildProcess peer;
    peer.Start({"/usr/bin/python3", std::string(BENCH_SOURCE_DIR) + "/peer_relay.py", "--camera", camUrl, "--port",
                std::to_string(testsupport::FreePort())},
               {}, tmp / "peer.out", tmp / "peer.err");
    int peerPort = WaitPort(tmp / "peer.out", 20);
    if (peerPort <= 0) {
        fprintf(stderr, "peer did not start: %s\n", testsupport::ReadFile(tmp / "peer.err").c_str());
        return 1;
    }
    std::vector<Sample> b =
        Measure(peer.pid(), "rtsp://127.0.0.1:" + std::to_string(peerPort) + "/main1", counts, window, bitrate);
    long peerPeak = StatusKb(peer.pid(), "VmHWM:");
    peer.Stop();
    camera.Stop();

    printf("camera %.2f Mbit/s, window %d s\n", bitrate / 1e6, window);
    printf("%8s | %21s | %21s | %21s | %17s\n", "readers", "CPU s per Gbit", "% of one core", "RSS MB",
           "alive readers");
    printf("%8s | %6s %6s %7s | %6s %6s %7s | %6s %6s %7s | %8s %8s\n", "", "ours", "peer", "ratio", "ours", "peer",
           "ratio", "ours", "peer", "ratio", "ours", "peer");
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        double ca = a[i].gbit > 0 ? a[i].cpu / a[i].gbit : 0, cb = b[i].gbit > 0 ? b[i].cpu / b[i].gbit : 0;
        double pa = 100 * a[i].cpu / window, pb = 100 * b[i].cpu / window;
        double ma = a[i].rssKb / 1024.0, mb = b[i].rssKb / 1024.0;
        printf("%8d | %6.2f %6.2f %7.2f | %6.1f %6.1f %7.2f | %6.1f %6.1f %7.2f | %8d %8d\n", a[i].readers, ca, cb,
               cb > 0 ? ca / cb : 0, pa, pb, pb > 0 ? pa / pb : 0, ma, mb, mb > 0 ? ma / mb : 0, a[i].alive,
               b[i].alive);
    }
    printf("peak RSS: ours %.1f MB, peer %.1f MB, ratio %.2f\n", oursPeak / 1024.0, peerPeak / 1024.0,
           peerPeak > 0 ? double(oursPeak) / double(peerPeak) : 0);
    return 0;
}

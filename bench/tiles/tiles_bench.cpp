// Video tiles beside ffplay: see README.md.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestCamera.h"
#include "TestSupport.h"

namespace {

// One side's totals for one case. Ours assigns them from a single report line, while Peer adds to
// them once per player, so each run needs a fresh zeroed Side.
struct Side {
    double cpu = 0;          // seconds
    double shown = 0;
    double dropped = 0;
    long peakKiB = 0;        // summed over the side's processes
};

// A grid of tiles filled row by row. width and height are the size of one tile and only Peer uses
// them; Ours passes the column count and a fixed 1920x1080 window instead.
struct Case {
    const char *name;
    const char *mount;
    int tiles, columns, width, height;
};

// utime + stime of a running process, in seconds; its peak memory in KiB.
bool ProcessCost(pid_t pid, double *cpu, long *peakKiB)
{
    const std::string stat = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name in parentheses may itself hold spaces or ')', so fields are counted only
    // from the last ')'.
    const size_t end = stat.rfind(')');
    if (end == std::string::npos)
        return false;
    // Skipping ") " makes the first word read the state, which is field 3 of the line. The loop
    // therefore starts at 3 and reaches utime at 14 and stime at 15, both in clock ticks.
    std::istringstream in(stat.substr(end + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; i++) {
        if (i == 14)
            utime = strtoull(field.c_str(), nullptr, 10);
        if (i == 15)
            stime = strtoull(field.c_str(), nullptr, 10);
    }
    *cpu = double(utime + stime) / double(sysconf(_SC_CLK_TCK));
    const std::string status = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/status");
    // The 6 steps over "VmHWM:"; atol then skips the blanks and stops before the unit. Without
    // that entry the peak counts as 0.
    const size_t hwm = status.find("VmHWM:");
    *peakKiB = hwm == std::string::npos ? 0 : atol(status.c_str() + hwm + 6);
    return true;
}

// The last "fd=" count on ffplay's status line.
long FfplayDropped(const std::string &log)
{
    // The status line is printed again and again into the same output, so the last match is the
    // newest running total. Before any status line the count is 0.
    const size_t at = log.rfind("fd=");
    return at == std::string::npos ? 0 : atol(log.c_str() + at + 3);
}

// Returns the whole number after word, or -1 when the word is absent. The blanks on both sides
// stop a match inside a longer word: in " shown 7990 dropped 10 ", "shown" gives 7990.
long Number(const std::string &line, const std::string &word)
{
    const size_t at = line.find(" " + word + " ");
    return at == std::string::npos ? -1 : atol(line.c_str() + at + word.size() + 2);
}

// As Number, for values with a decimal part.
double NumberF(const std::string &line, const std::string &word)
{
    const size_t at = line.find(" " + word + " ");
    return at == std::string::npos ? -1 : atof(line.c_str() + at + word.size() + 2);
}

bool Ours(const Case &c, const std::string &url, int seconds, const std::string &display, const std::string &surface,
          Side *out)
{
    std::string output;
    const int rc = testsupport::RunCommand(
        {TILEVIEW, "--" + surface, "-n", std::to_string(c.tiles), "--columns", std::to_string(c.columns), "--size",
         "1920x1080", "--seconds", std::to_string(seconds), "--no-stream-info", url},
        &output, std::chrono::seconds(seconds + 120), {{"DISPLAY", display}, {"QT_QPA_PLATFORM", "xcb"}});
    // The figures are taken from the line of output that starts at the first "tiles "; anything
    // printed before it is ignored.
    const size_t line = output.find("tiles ");
    if (rc != 0 || line == std::string::npos) {
        fprintf(stderr, "tileview failed (%d): %s\n", rc, output.c_str());
        return false;
    }
    // The added blanks let Number match the first and last words too. If no newline follows,
    // substr stops at the end of the output.
    const std::string l = " " + output.substr(line, output.find('\n', line) - line) + " ";
    out->shown = double(Number(l, "shown"));
    out->dropped = double(Number(l, "dropped"));
    out->cpu = NumberF(l, "cpu");
    out->peakKiB = Number(l, "maxrss");
    // A missing count reads as -1 and fails here like 0 does, so main can divide by shown.
    return out->shown > 0;
}

bool Peer(const Case &c, const std::string &url, int seconds, const std::string &display, Side *out)
{
    std::vector<std::unique_ptr<testsupport::PeerProcess>> players;
    for (int i = 0; i < c.tiles; i++) {
        auto p = std::make_unique<testsupport::PeerProcess>("ffplay");
        // With 4 columns of 480x270, player 5 goes to column 1, row 1, which is x 480, y 270.
        const int x = (i % c.columns) * c.width, y = (i / c.columns) * c.height;
        if (!p->Start({"ffplay", "-an", "-rtsp_transport", "tcp", "-x", std::to_string(c.width), "-y",
                       std::to_string(c.height), "-left", std::to_string(x), "-top", std::to_string(y), "-noborder",
                       url},
                      {{"DISPLAY", display}})) {
            fprintf(stderr, "ffplay did not start\n");
            return false;
        }
        players.push_back(std::move(p));
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    for (auto &p : players) {
        double cpu = 0;
        long peak = 0;
        // The cost must be read while the player still runs, because its /proc entry goes away
        // with it. That is why the players are stopped in a loop of their own afterwards.
        if (!ProcessCost(p->pid(), &cpu, &peak)) {
            fprintf(stderr, "an ffplay ended early: %s\n", p->Output().c_str());
            return false;
        }
        const long dropped = FfplayDropped(p->Output());
        out->cpu += cpu;
        out->dropped += double(dropped);
        // The shown count is derived, not reported: the clips run at 25 frames per second, so 20 s
        // with 10 dropped gives 490.
        out->shown += 25.0 * seconds - double(dropped);
        out->peakKiB += peak;
    }
    for (auto &p : players)
        p->Stop();
    return true;
}

void Print(const char *who, const Side &s)
{
    printf("  %-12s cpu %7.2f s  shown %7.0f  %6.2f ms/frame  dropped %5.1f %%  peak %6ld MiB\n", who, s.cpu, s.shown,
           s.shown > 0 ? 1000.0 * s.cpu / s.shown : 0.0,
           s.shown + s.dropped > 0 ? 100.0 * s.dropped / (s.shown + s.dropped) : 0.0, s.peakKiB / 1024);
}

} // namespace

// Exits with 0 when the tiles pass every case, 1 when they lose one, and 2 for bad arguments or a
// run that could not be completed.
int main(int argc, char **argv)
{
    // Text that is not a number becomes 0 and is refused below.
    const int seconds = argc > 1 ? atoi(argv[1]) : 20;
    const std::string surface = argc > 2 ? argv[2] : "gl";
    if (seconds < 1 || (surface != "gl" && surface != "raster")) {
        fprintf(stderr, "usage: tiles_bench [seconds] [gl|raster]\n");
        return 2;
    }
    testsupport::TempDir dir("tilesbench");
    const std::string main = dir / "main.mp4", sub = dir / "sub.mp4";
    struct {
        std::string path;
        const char *size;
        const char *rate;
    } clips[] = {{main, "1920x1080", "4M"}, {sub, "640x360", "800k"}};
    for (const auto &clip : clips) {
        std::string log;
        if (testsupport::RunCommand({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                     std::string("testsrc2=size=") + clip.size + ":rate=25", "-t", "20", "-c:v",
                                     "libx264", "-preset", "veryfast", "-g", "50", "-bf", "0", "-b:v", clip.rate,
                                     "-pix_fmt", "yuv420p", clip.path},
                                    &log, std::chrono::seconds(300)) != 0) {
            fprintf(stderr, "ffmpeg could not make %s: %s\n", clip.path.c_str(), log.c_str());
            return 2;
        }
    }
    testcam::Options options;
    options.files = {"main=" + main, "sub=" + sub};
    // Two cases with two sides each make four runs of the 20 s clips. For 20 s runs this gives 4 *
    // (1 + 2) = 12 loops.
    options.loops = 4 * (seconds / 20 + 2);
    testcam::TestCamera camera;
    if (!camera.Start(options)) {
        fprintf(stderr, "the test camera did not start: %s\n", camera.error().c_str());
        return 2;
    }
    testsupport::ChildProcess xvfb;
    // With -displayfd 1 Xvfb picks a free display itself and writes its number to standard output.
    if (!xvfb.Start({"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1920x1080x24"}, {},
                    dir / "display", dir / "xvfb.log")) {
        fprintf(stderr, "Xvfb did not start\n");
        return 2;
    }
    std::string number;
    testsupport::WaitFor(
        [&] {
            // The number is complete only once its newline has arrived; an earlier read could
            // catch part of it.
            number = testsupport::ReadFile(dir / "display");
            return number.find('\n') != std::string::npos;
        },
        std::chrono::seconds(10));
    const std::string display = ":" + number.substr(0, number.find('\n'));

    // Both grids fill the 1920x1080 screen exactly: 4 x 480 by 4 x 270, and 8 x 240 by 8 x 135.
    const Case cases[] = {{"16 x 1080p main at 480x270", "main", 16, 4, 480, 270},
                          {"64 x 640x360 sub at 240x135", "sub", 64, 8, 240, 135}};
    bool pass = true;
    for (const Case &c : cases) {
        Side ours, peer;
        const std::string url = camera.Url(c.mount);
        // The sides run one after the other, so they do not compete for the processor.
        if (!Ours(c, url, seconds, display, surface, &ours) || !Peer(c, url, seconds, display, &peer)) {
            xvfb.Stop();
            return 2;
        }
        printf("%s, %d s each:\n", c.name, seconds);
        Print(surface == "gl" ? "tiles gl" : "tiles raster", ours);
        Print("ffplay", peer);
        // CPU seconds per shown frame. The floor of 1 keeps the peer's division defined when it
        // showed nothing.
        const double ourCost = ours.cpu / ours.shown, peerCost = peer.cpu / std::max(1.0, peer.shown);
        const double ourDrop = ours.dropped / std::max(1.0, ours.shown + ours.dropped);
        const double peerDrop = peer.dropped / std::max(1.0, peer.shown + peer.dropped);
        printf("  ratio tiles / ffplay: %.2f per frame, peak memory %.2f\n", ourCost / peerCost,
               double(ours.peakKiB) / double(std::max(1L, peer.peakKiB)));
        // A tie passes, and one lost case fails the whole run though later cases are still
        // measured and printed. Peak memory is printed but not judged.
        pass = pass && ourCost <= peerCost && ourDrop <= peerDrop;
    }
    xvfb.Stop();
    return pass ? 0 : 1;
}

// Echo return loss enhancement of the talk path's canceller (speexdsp) and,
// beside it, of spandsp's line echo canceller as the other candidate:
// 20 s of speech-like noise at 8 kHz, echo at -6 dB through a decaying room
// response, ERLE over the last 5 s, for several true delays.
//
//   erle_measure [seconds]
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <spandsp.h>

#include "EchoMeasure.h"

using namespace echomeasure;

namespace {

// An output with no energy left is not a cancelled echo but a muted line.
void PrintErle(double db)
{
    if (db > 150)
        printf(" %8s", "muted");
    else
        printf(" %8.1f", db);
}

// spandsp writes lines to standard output on every update: keep them out.
class QuietStdout {
public:
    QuietStdout()
    {
        fflush(stdout);
        saved_ = dup(1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout()
    {
        fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }

private:
    int saved_;
};

// spandsp's canceller: taps and mode; the reference read at each of the
// given distances behind the played signal (in samples), one pass each, as
// a history-based talk path would do.
std::vector<int16_t> RunSpandsp(int taps, int mode, const std::vector<int16_t> &mic,
                                const std::vector<int16_t> &far, const std::vector<int> &distances, int playedAhead)
{
    echo_can_state_t *ec = echo_can_init(taps, mode);
    std::vector<int16_t> out = mic;
    {
        QuietStdout quiet;
        for (int d : distances) {
            for (size_t t = 0; t < out.size(); t++) {
                long r = (long)t + playedAhead - d;
                int16_t ref = r >= 0 && r < (long)far.size() ? far[(size_t)r] : 0;
                out[t] = echo_can_update(ec, ref, out[t]);
            }
        }
    }
    echo_can_free(ec);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    int seconds = argc > 1 ? atoi(argv[1]) : 20;
    if (seconds < 6)
        seconds = 6;
    const int n = seconds * 8000;
    const int from = n - 5 * 8000;
    std::vector<int16_t> far = SpeechLikeNoise(n, 1, 12000);
    std::vector<int16_t> near = SpeechLikeNoise(n, 2, 8000);
    std::vector<double> room = RoomResponse(60, 15, 3);

    printf("ERLE over the last 5 s of %d s, echo at -6 dB through a 60 ms room\n", seconds);
    printf("%-44s %8s %8s %8s\n", "canceller", "20 ms", "100 ms", "240 ms");
    struct Delay {
        int samples;
        std::vector<int16_t> echo;
    } delays[] = {{160, {}}, {800, {}}, {1920, {}}};
    for (Delay &d : delays)
        d.echo = Echo(far, room, d.samples, -6.0);

    printf("%-44s", "speexdsp 512 ms, reference not delayed");
    for (Delay &d : delays)
        PrintErle(ErleDb(d.echo, RunCanceller(DeviceCanceller(), d.echo, far), from));
    printf("\n");

    // A history read with fixed distances: five passes at 240, 200, 280, 320
    // and 240 ms behind the newest played sample.
    const std::vector<int> fivePasses = {1920, 1600, 2240, 2560, 1920};
    struct Spandsp {
        const char *name;
        int taps, mode;
        std::vector<int> distances;
        int ahead;   // how far the newest played sample leads the capture
    } spandsp[] = {
        {"spandsp 64 taps, mode 0x3B, five passes", 64, 0x3B, fivePasses, 0},
        {"spandsp 64 taps, mode 0x01, five passes", 64, 0x01, fivePasses, 0},
        {"spandsp 256 taps, mode 0x01, aligned", 256, 0x01, {0}, 0},
    };
    for (const Spandsp &s : spandsp) {
        printf("%-44s", s.name);
        for (Delay &d : delays) {
            // Aligned: the reference is the far signal at the echo's own delay.
            int ahead = s.distances.size() == 1 ? -d.samples : s.ahead;
            PrintErle(ErleDb(d.echo, RunSpandsp(s.taps, s.mode, d.echo, far, s.distances, ahead), from));
        }
        printf("\n");
    }

    // The near end alone must pass (no far-end sound to cancel).
    std::vector<int16_t> silence((size_t)n, 0);
    printf("\nnear end alone, level lost (dB):\n");
    printf("%-44s", "speexdsp");
    PrintErle(LevelDifferenceDb(near, RunCanceller(DeviceCanceller(), near, silence), from));
    printf("\n%-44s", "spandsp 64 taps, mode 0x3B");
    PrintErle(LevelDifferenceDb(near, RunSpandsp(64, 0x3B, near, silence, {0}, 0), from));
    printf("\n%-44s", "spandsp 64 taps, mode 0x01");
    PrintErle(LevelDifferenceDb(near, RunSpandsp(64, 0x01, near, silence, {0}, 0), from));
    printf("\n");
    return 0;
}

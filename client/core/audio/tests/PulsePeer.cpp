/*
 * Runs a private pulseaudio daemon, with pacat and parec as its player and recorder, all as child
 * processes whose files live in one temporary directory. Start writes the daemon's script,
 * launches it, polls until it answers and then points this process at its socket; playing and
 * recording need that done first. Samples travel through raw files: written before pacat starts,
 * and read back after parec has been stopped.
 */
#include "PulsePeer.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "AudioSignals.h"

using namespace std::chrono;

namespace audiotest {

// socket_ is built from dir_, so dir_ must stay declared before it; members are constructed in
// declaration order.
PulsePeer::PulsePeer() : dir_("pulse"), socket_(dir_ / "native") {}

PulsePeer::~PulsePeer()
{
    // The clients go before the daemon they are connected to.
    player_.Stop(SIGKILL, seconds(5));
    recorder_.Stop(SIGKILL, seconds(5));
    daemon_.Stop(SIGTERM, seconds(10));
}

std::map<std::string, std::string> PulsePeer::Env() const
{
    // HOME and XDG_RUNTIME_DIR lead into the temporary directory, keeping the user's own
    // PulseAudio settings and runtime files out of the test.
    return {{"PULSE_SERVER", Server()}, {"HOME", dir_.path()}, {"XDG_RUNTIME_DIR", dir_.path()}};
}

bool PulsePeer::Start(std::string *why)
{
    std::string script = "load-module module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1\n";
    for (const char *sink : {"speaker", "microphone", "camera"})
        script += std::string("load-module module-null-sink sink_name=") + sink +
                  " rate=8000 channels=1 format=s16le\n";
    script += "set-default-sink speaker\nset-default-source microphone.monitor\n";
    testsupport::WriteFile(dir_ / "test.pa", script);
    // The directory doubles as XDG_RUNTIME_DIR, which must be accessible to its owner only.
    chmod(dir_.path().c_str(), 0700);
    // It warns that it runs as root, and goes on.
    // Without clients for 10 s it ends itself, so a test killed before its
    // destructor leaves no daemon behind.
    if (!daemon_.Start({"pulseaudio", "--daemonize=no", "--exit-idle-time=10", "-n", "-F", dir_ / "test.pa",
                        "--use-pid-file=no", "--disable-shm=yes", "--log-target=stderr"},
                       Env(), dir_ / "pulse.out", dir_ / "pulse.log")) {
        *why = "pulseaudio could not be started";
        return false;
    }
    // A launched daemon may not be listening yet, so success is judged by pactl getting an answer.
    bool up = testsupport::WaitFor(
        [&] {
            return testsupport::RunCommand({"pactl", "info"}, nullptr, seconds(5), Env()) == 0;
        },
        seconds(15));
    if (!up) {
        *why = "pulseaudio did not answer: " + testsupport::ReadFile(dir_ / "pulse.log");
        return false;
    }
    // Set only once the daemon answers, and replacing any value already there; it holds for the
    // whole process.
    setenv("PULSE_SERVER", Server().c_str(), 1);
    return true;
}

bool PulsePeer::StartPlaying(const std::string &sink, const std::vector<int16_t> &samples)
{
    // The counter gives each playback its own file, so a new one does not overwrite samples an
    // earlier player may still be reading.
    std::string file = dir_ / ("play" + std::to_string(++files_) + ".raw");
    if (!WriteRaw(file, samples))
        return false;
    return player_.Start({"pacat", "--playback", "-d", sink, "--raw", "--format=s16le", "--rate=8000",
                          "--channels=1", file},
                         Env(), "", dir_ / "pacat.log");
}

bool PulsePeer::WaitPlayed(milliseconds limit)
{
    int st = player_.Wait(limit);
    // -1 is ruled out before the status macros are applied; a player ended by a signal counts as a
    // failure.
    return st != -1 && WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

bool PulsePeer::Play(const std::string &sink, const std::vector<int16_t> &samples)
{
    // 8 samples last 1 ms: 8000 samples allow 1000 ms plus 10 s of slack.
    return StartPlaying(sink, samples) &&
           WaitPlayed(milliseconds(samples.size() / 8 + 10000));
}

bool PulsePeer::StartRecording(const std::string &source)
{
    std::string file = dir_ / "recorded.raw";
    if (!recorder_.Start({"parec", "-d", source, "--raw", "--format=s16le", "--rate=8000", "--channels=1",
                          "--latency-msec=20", file},
                         Env(), "", dir_ / "parec.log"))
        return false;
    // A monitor gives silence while nothing plays: once that flows, the
    // recording runs and nothing played from now on is missed.
    return testsupport::WaitFor(
        [&] {
            struct stat st;
            // 1600 bytes are 800 samples, or 100 ms; until parec has created the file, stat fails
            // and the wait goes on.
            return stat(file.c_str(), &st) == 0 && st.st_size >= 1600;
        },
        seconds(10));
}

std::vector<int16_t> PulsePeer::StopRecording()
{
    recorder_.Stop(SIGINT, seconds(5));
    // The result holds everything since StartRecording, so at least those 800 samples precede
    // whatever was played after it succeeded.
    return ReadRaw(dir_ / "recorded.raw");
}

} // namespace audiotest

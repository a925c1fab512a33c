// A private PulseAudio as the tests' sound card: three null sinks at 8000 Hz
// mono ("speaker", the default sink; "microphone", whose monitor is the
// default source; "camera", for a peer's own player), on a socket of its own.
// ALSA's "default" reaches it through the pulse plugin once PULSE_SERVER
// names it, so Start() must come before the process first uses ALSA.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace audiotest {

class PulsePeer {
public:
    PulsePeer();
    ~PulsePeer();
    // Starts the daemon and points this process at it; false (with why) when
    // it does not come up.
    bool Start(std::string *why);
    std::string Server() const { return "unix:" + socket_; }
    const std::string &Dir() const { return dir_.path(); }
    // The environment a program needs to reach it.
    std::map<std::string, std::string> Env() const;

    // Plays samples into sink and waits until they are through (bounded).
    bool Play(const std::string &sink, const std::vector<int16_t> &samples);
    // Starts playing into sink in the background.
    bool StartPlaying(const std::string &sink, const std::vector<int16_t> &samples);
    bool WaitPlayed(std::chrono::milliseconds limit);
    // Records a source (a sink's monitor: "speaker.monitor") until StopRecording.
    bool StartRecording(const std::string &source);
    std::vector<int16_t> StopRecording();

private:
    testsupport::TempDir dir_;
    std::string socket_;
    testsupport::ChildProcess daemon_, player_, recorder_;
    int files_ = 0;
};

} // namespace audiotest

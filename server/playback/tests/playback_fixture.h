// Pieces shared by the playback module's tests and its end-to-end tests:
// recordings made with ffmpeg, a live RTSP reader that timestamps every
// decoded frame as it arrives, and the frame hashes of a file.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CCtrlMsgContainer.h"
#include "SrvCtrlMsg.h"
#include "DBRecords.h"

namespace pbtest {

extern const char *const kUser;
extern const char *const kPassword;

// Full sizes of the soak and rate tests (env PLAYBACK_E2E_FULL=1).
bool FullSize();

// An AVI as the recorder writes it: H.264, 25 fps, a key frame every second
// (every 25th frame), G.711 audio. pattern is an ffmpeg test source
// ("testsrc2", "testsrc", "smptebars"). "" when ffmpeg failed.
std::string MakeRecording(const std::string &path, const std::string &pattern, int seconds,
                          const std::string &size = "320x240");

// Indexes of the key pictures of a file's video, in order.
std::vector<int> KeyFrames(const std::string &path);
// md5 of every video frame of a file, in order.
std::vector<std::string> FileMd5s(const std::string &path);
// Index of md5 in the list, -1 when absent.
int IndexOf(const std::vector<std::string> &md5s, const std::string &md5);

std::string RtspUrl(int port, const std::string &name);

// The index row of a clip that drive C maps to: a camera's recorded video,
// start as "YYYY-MM-DD hh:mm:ss", duration in seconds.
RecordFileDBInfo RecordRow(int camera, const std::string &clip, const char *start, int duration);

// ffmpeg reading an RTSP URL over TCP and printing each decoded frame's md5
// at once; the reader notes the time each line arrived.
class StreamReader {
public:
    struct Frame {
        double t;          // seconds since Start
        std::string md5;
    };
    StreamReader() = default;
    ~StreamReader() { Stop(); }
    bool Start(const std::string &url);
    void Stop();
    std::vector<Frame> Frames();
    size_t Count();
    // Frames that arrived in [from, to) seconds.
    int CountBetween(double from, double to);
    double Now() const;
    bool Running();

private:
    void ReadLoop(int fd);
    pid_t pid_ = -1;
    std::thread thread_;
    std::mutex lock_;
    std::vector<Frame> frames_;
    std::chrono::steady_clock::time_point start_;
};

// The control-message queue of a test: keeps what the module queued.
class MessageQueue : public CCtrlMsgContainer {
public:
    ~MessageQueue() override { ClearCtrlMsg(); }
    // Pops every queued message into the kept list and returns the kept list.
    struct Kept {
        int nCommand;
        int nClientID;
        PlaybackTimePayload time;   // type 30
        int nView;                  // type 32
        double t;                   // seconds since the queue was made, when popped
    };
    std::vector<Kept> Drain();

protected:
    void ReleaseCtrlMsg(void *pMsg) override { FreeSrvCtrlMsg(static_cast<SrvCtrlMsg *>(pMsg)); }

private:
    std::vector<Kept> kept_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

} // namespace pbtest

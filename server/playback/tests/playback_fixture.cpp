/*
 * Runs ffmpeg and ffprobe to make recordings, hash the frames of files and read RTSP streams, and
 * collects the control messages a module queues. StreamReader::Start spawns ffmpeg with its output
 * on a pipe; ReadLoop parses that output on its own thread and adds timed hashes to frames_, which
 * lock_ guards. Stop ends the process first and joins the thread after. Stream hashes and FileMd5s
 * hashes have the same form, so IndexOf can tell which picture of a file arrived.
 */
#include "playback_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "TestSupport.h"
#include "cv_common.h"

extern char **environ;

namespace pbtest {

const char *const kUser = "playuser";
// RtspUrl spells this password out in its encoded form, so the two must change together.
const char *const kPassword = "play pass";

bool FullSize()
{
    const char *v = getenv("PLAYBACK_E2E_FULL");
    return v != nullptr && strcmp(v, "1") == 0;
}

std::string MakeRecording(const std::string &path, const std::string &pattern, int seconds, const std::string &size)
{
    std::string out;
    // A fixed group of 25 with scene-cut detection off puts key frames at 0, 25, 50 and so on,
    // which the tests use to turn seconds into frame numbers.
    int rc = testsupport::RunCommand(
        {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", pattern + "=size=" + size + ":rate=25", "-f",
         "lavfi", "-i", "sine=frequency=440:sample_rate=8000", "-t", std::to_string(seconds), "-c:v", "libx264",
         "-preset", "ultrafast", "-g", "25", "-sc_threshold", "0", "-bf", "0", "-pix_fmt", "yuv420p", "-c:a", "pcm_mulaw", "-ar", "8000",
         "-ac", "1", path},
        &out, std::chrono::seconds(120));
    return rc == 0 ? path : std::string();
}

std::vector<int> KeyFrames(const std::string &path)
{
    std::string out;
    testsupport::RunCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "frame=key_frame",
                             "-of", "csv=p=0", path},
                            &out, std::chrono::seconds(60));
    std::vector<int> keys;
    // Counts non-empty output lines, one per frame, so blank lines do not shift the indexes.
    int i = 0;
    for (size_t at = 0; at < out.size();) {
        size_t nl = out.find('\n', at);
        std::string line = out.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        if (!line.empty()) {
            if (line[0] == '1')
                keys.push_back(i);
            i++;
        }
        if (nl == std::string::npos)
            break;
        at = nl + 1;
    }
    return keys;
}

std::vector<std::string> FileMd5s(const std::string &path)
{
    std::string out;
    testsupport::RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-an", "-f", "framemd5", "-"}, &out,
                            std::chrono::seconds(120));
    std::vector<std::string> md5s;
    std::istringstream in(out);
    std::string line;
    // The "0," prefix selects the lines of the video stream and skips the # header lines; the hash
    // is the last comma-separated field.
    while (std::getline(in, line))
        if (line.compare(0, 2, "0,") == 0)
            md5s.push_back(line.substr(line.rfind(',') + 1));
    // The field is padded with spaces; they go so that the hashes compare equal to those of
    // ReadLoop.
    for (auto &m : md5s)
        while (!m.empty() && (m[0] == ' '))
            m.erase(0, 1);
    return md5s;
}

int IndexOf(const std::vector<std::string> &md5s, const std::string &md5)
{
    // For pictures that occur more than once the lowest index is returned.
    for (size_t i = 0; i < md5s.size(); i++)
        if (md5s[i] == md5)
            return int(i);
    return -1;
}

std::string RtspUrl(int port, const std::string &name)
{
    // The password's space is percent-encoded in the URL.
    return "rtsp://" + std::string(kUser) + ":play%20pass@127.0.0.1:" + std::to_string(port) + "/" + name;
}

bool StreamReader::Start(const std::string &url)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "quiet", "-rtsp_transport", "tcp", "-timeout",
                                     "10000000", "-i", url, "-an", "-threads", "1", "-fps_mode", "passthrough", "-flush_packets",
                                     "1", "-f", "framemd5", "-"};
    // These pointers refer to the strings in args, so args must stay unchanged until the spawn
    // call is done. The list ends with a null pointer, as exec requires.
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    // Set before the thread starts, because ReadLoop measures its times from here.
    start_ = std::chrono::steady_clock::now();
    int rc = posix_spawnp(&pid_, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go, or ReadLoop would not see end of file when
    // ffmpeg exits.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        // Leaves the object as if never started, so Stop has neither a process to signal nor a
        // thread to join.
        pid_ = -1;
        return false;
    }
    thread_ = std::thread([this, fd = fds[0]] { ReadLoop(fd); });
    return true;
}

void StreamReader::ReadLoop(int fd)
{
    std::string pending;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof(buf));
        if (n <= 0)
            break;
        // Lines completed by the same read share one arrival time.
        double t = Now();
        pending.append(buf, size_t(n));
        size_t nl;
        // A read may end in the middle of a line; the rest stays in pending until its newline
        // comes.
        while ((nl = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (line.compare(0, 2, "0,") != 0)
                continue;
            std::string md5 = line.substr(line.rfind(',') + 1);
            while (!md5.empty() && md5[0] == ' ')
                md5.erase(0, 1);
            std::lock_guard<std::mutex> g(lock_);
            frames_.push_back({t, md5});
        }
    }
    close(fd);
}

void StreamReader::Stop()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // Polls for up to 5 s (100 times 50 ms). Once a poll has reaped the child, the next
        // waitpid returns -1 instead of 0, so the SIGKILL branch is taken just for a child that is
        // still running.
        for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; i++)
            usleep(50000);
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    // Joined after the process is gone: its exit closes the pipe, which ends the blocking read in
    // ReadLoop.
    if (thread_.joinable())
        thread_.join();
}

bool StreamReader::Running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

double StreamReader::Now() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

std::vector<StreamReader::Frame> StreamReader::Frames()
{
    // Returns a copy, so callers can walk the frames while the reader thread adds more.
    std::lock_guard<std::mutex> g(lock_);
    return frames_;
}

size_t StreamReader::Count()
{
    std::lock_guard<std::mutex> g(lock_);
    return frames_.size();
}

int StreamReader::CountBetween(double from, double to)
{
    std::lock_guard<std::mutex> g(lock_);
    int n = 0;
    // The end is exclusive, so a frame on the border of two adjacent windows is counted once.
    for (const Frame &f : frames_)
        if (f.t >= from && f.t < to)
            n++;
    return n;
}

std::vector<MessageQueue::Kept> MessageQueue::Drain()
{
    // Popped messages are added to kept_, which is not emptied between calls: a later call returns
    // the earlier messages too. The payload is copied out before the message is freed.
    for (;;) {
        auto *msg = static_cast<SrvCtrlMsg *>(PopCtrlMsg());
        if (msg == nullptr)
            break;
        Kept k{};
        k.nCommand = msg->nCommand;
        k.nClientID = msg->nClientID;
        if (msg->nCommand == 30 && msg->pData != nullptr)
            memcpy(&k.time, msg->pData, sizeof(k.time));
        if (msg->nCommand == 32 && msg->pData != nullptr)
            memcpy(&k.nView, msg->pData, sizeof(int));
        k.t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        kept_.push_back(k);
        FreeSrvCtrlMsg(msg);
    }
    return kept_;
}

RecordFileDBInfo RecordRow(int camera, const std::string &clip, const char *start, int duration)
{
    RecordFileDBInfo row{};
    row.MFileType = 1;
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole text is taken as the
    // name.
    std::string name = clip.substr(clip.rfind('/') + 1);
    cv_strncpy(row.MFileName, name.c_str(), sizeof(row.MFileName));
    std::string drive = "C:\\" + name;
    cv_strncpy(row.MFilePath, drive.c_str(), sizeof(row.MFilePath));
    row.MDuration = duration;
    cv_strncpy(row.MStartDate, start, sizeof(row.MStartDate));
    cv_strncpy(row.MStopDate, start, sizeof(row.MStopDate));
    row.MIPCID = camera;
    row.MType = 4;
    return row;
}

} // namespace pbtest

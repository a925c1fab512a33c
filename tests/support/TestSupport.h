// Small pieces every test suite needs: a temporary folder, a free port, and a
// child process that is started with an argument array and stopped by its pid.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

std::string SourceDir();
std::string BinaryDir();

// A folder under /tmp, removed with everything in it when the object goes.
class TempDir {
public:
    explicit TempDir(const std::string &tag = "t");
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A port on 127.0.0.1 that was free for TCP and UDP a moment ago.
int FreePort();
// Something accepts TCP connections on 127.0.0.1:port (a peer that prints no port).
bool PortAccepts(int port);

// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string &path);
bool WriteFile(const std::string &path, const std::string &content);
// Entries of a folder other than "." and ".." (open descriptors in
// /proc/self/fd, threads in /proc/self/task); -1 when it cannot be read.
int CountEntries(const std::string &folder);
// The files below a folder, recursively, whose names end in suffix (local paths).
std::vector<std::string> FilesBelow(const std::string &folder, const std::string &suffix);

// The non-empty lines of a text, as a set.
std::set<std::string> LineSet(const std::string &text);

// Polls cond every 20 ms until it holds or the time is up.
template <class F>
bool WaitFor(F cond, std::chrono::milliseconds limit)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (cond())
            return true;
        struct timespec ts = {0, 20 * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
    return cond();
}

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // argv[0] is the program (searched on PATH). Output goes to the given files
    // ("" keeps the test's own). extraEnv adds or replaces variables.
    bool Start(const std::vector<std::string> &argv, const std::map<std::string, std::string> &extraEnv = {},
               const std::string &stdoutFile = "", const std::string &stderrFile = "");
    pid_t pid() const { return pid_; }
    bool Running();
    // Sends sig and waits up to limit for the exit; then SIGKILL. Returns the wait status.
    int Stop(int sig = 15, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Waits up to limit for the exit; -1 when it is still running.
    int Wait(std::chrono::milliseconds limit);
    int status() const { return status_; }

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// A peer program a test runs as a child: its standard output and error go to
// a folder of its own (which also holds whatever files the peer is given),
// and it is stopped by its pid, continued first (a frozen peer cannot act on
// SIGTERM). Freeze and Thaw (SIGSTOP, SIGCONT) make a peer that keeps its
// connections open and says nothing.
class PeerProcess {
public:
    explicit PeerProcess(const std::string &tag);
    ~PeerProcess();
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    // A file in the peer's folder.
    std::string File(const std::string &name) const { return dir_ / name; }
    bool Start(const std::vector<std::string> &argv, const std::map<std::string, std::string> &extraEnv = {});
    // Waits for the peer to print "PORT <n>"; the port, or -1 when it ended or
    // the time ran out.
    int WaitForPort(std::chrono::milliseconds limit);
    // Waits for a word on its standard output; false when it ended first.
    bool WaitForWord(const std::string &word, std::chrono::milliseconds limit);
    // The number it printed after word ("PORT 4242"); -1 when none yet.
    int Number(const std::string &word) const;
    void Stop();
    bool Kill();   // SIGKILL: no goodbye
    bool Running();
    bool Freeze();
    bool Thaw();
    pid_t pid() const;
    // Its standard output and error so far.
    std::string Output() const;

private:
    TempDir dir_;
    ChildProcess child_;
};

// Runs a command to its end (bounded); returns its exit code, -1 on a time-out.
// Its standard input is stdinFile ("" for none).
int RunCommand(const std::vector<std::string> &argv, std::string *output = nullptr,
               std::chrono::milliseconds limit = std::chrono::seconds(60),
               const std::map<std::string, std::string> &extraEnv = {}, const std::string &stdinFile = "");

bool IsRoot();

} // namespace testsupport

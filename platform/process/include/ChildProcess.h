// Programs the server runs beside itself (the watchdog, the FTP service, the
// dynamic DNS client, the share check and mount tools): always an argument
// array and fork/exec, never a shell; each kept by its pid and ended by that
// pid only. The child gets /dev/null as its input and no descriptor of ours
// beyond 0, 1 and 2.
//
// All functions may be called from any thread.
#ifndef PLATFORM_CHILD_PROCESS_H
#define PLATFORM_CHILD_PROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

struct SpawnOptions {
    // argv[0] is the program's path (not searched on PATH).
    std::vector<std::string> argv;
    // Standard output and error go to this file (created 0600, truncated);
    // "" sends them to /dev/null, unless keepOutput leaves them ours.
    std::string outputFile;
    bool keepOutput = false;
    // The child is sent SIGTERM when this process ends, however it ends (the
    // fork is made by a thread that lives as long as the process).
    bool endWithParent = false;
    // The child leads a session of its own, so a signal to our process
    // group does not reach it.
    bool newSession = false;
};

// Starts the program and returns its pid, or -1 (errno set) when it could
// not be started, also when the program file cannot be executed.
pid_t SpawnProcess(const SpawnOptions &options);

// Runs the program to its end, its standard output and error captured into
// *output (when given, at most 64 KiB kept). Returns its exit code; -1 when it
// could not be started, was ended by a signal, or overran timeoutMs (it is
// then killed by its pid).
int RunProcess(const std::vector<std::string> &argv, int timeoutMs, std::string *output = nullptr);

// For a child of ours: 1 while it runs, 0 once it has ended (it is reaped).
// For any other pid: 1 while a process of that pid exists and is not a zombie.
int ProcessRunning(pid_t pid);

// Sends SIGTERM, waits up to graceMs for the end, then SIGKILL. A child of ours
// is reaped. 0 when it is gone, -1 for a pid below 1 or one that outlived SIGKILL.
int EndProcess(pid_t pid, int graceMs);

// The running program's own file ("/usr/lib/deskhub/deskhub"); "" when unknown.
std::string ExecutablePath();
// The folder of that file ("." when unknown).
std::string ExecutableFolder();

#endif

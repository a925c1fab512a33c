// The client's watchdog as the live page runs it: deskwatch started by
// fork/exec with this process's pid, the client program, the user name and a
// hand-over file holding the password (LoginHandOver.h), so the password is
// never on a command line or in an environment. deskwatch starts the client
// once, logged in, when this process ends; a normal close ends deskwatch by
// its pid first and removes the file.
//
// Called on LiveTaskThread (LaunchWatchdog) and by the page's close (Stop,
// after that thread has been joined); one lock guards the pid and the file.
#ifndef CLIENTCORE_CLIVEWATCHDOG_H
#define CLIENTCORE_CLIVEWATCHDOG_H

#include <sys/types.h>

#include <mutex>
#include <string>

namespace clientcore {

struct LiveWatchdogOptions {
    std::string watchdog;   // deskwatch's path; "" = "deskwatch" beside this program
    std::string client;     // the program deskwatch starts; "" = this program
    std::string folder;     // where the hand-over file goes; "" = the client's data folder
    pid_t watched = 0;      // the process deskwatch waits for; 0 = this one
};

class CLiveWatchdog {
public:
    explicit CLiveWatchdog(const LiveWatchdogOptions &options = LiveWatchdogOptions());
    ~CLiveWatchdog();
    CLiveWatchdog(const CLiveWatchdog &) = delete;
    CLiveWatchdog &operator=(const CLiveWatchdog &) = delete;

    // Starts deskwatch unless the one started last still runs. 0 running or
    // started, -1 (no account, no hand-over file, or the start failed).
    int LaunchWatchdog(const std::string &user, const std::string &password);
    // Ends the watchdog by its pid (waited for at most 2 s) and removes the file.
    void Stop();
    pid_t Pid();

private:
    bool RunningLocked();

    LiveWatchdogOptions m_Options;
    std::mutex m_Lock;   // guards m_Pid, m_HandOver
    pid_t m_Pid = -1;
    std::string m_HandOver;
};

} // namespace clientcore

#endif

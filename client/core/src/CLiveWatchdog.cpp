/*
 * Starts a separate watchdog process for a user, tracks it as a child, and ends it on request or
 * destruction. The password reaches the child through a hand-over file, whose path goes on the
 * command line. Pid and file name are kept together under one lock and cleared once the child is
 * found to have ended, so repeated launches start a new process only when none is running.
 */
#include "CLiveWatchdog.h"

#include <errno.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ClientDebugPrint.h"
#include "ClientSettings.h"
#include "LoginHandOver.h"

namespace clientcore {

namespace {

std::string SelfProgram()
{
    char path[4096];
    // readlink writes no terminating zero, so one byte is kept back for it.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return std::string();
    path[n] = 0;
    return path;
}

std::string FolderOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    // For example, /opt/app/client gives /opt/app, and a bare name gives the current folder.
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

void SleepMs(int ms)
{
    struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

} // namespace

CLiveWatchdog::CLiveWatchdog(const LiveWatchdogOptions &options) : m_Options(options)
{
    std::string self = SelfProgram();
    if (m_Options.client.empty())
        m_Options.client = self;
    if (m_Options.watchdog.empty())
        m_Options.watchdog = FolderOf(self) + "/deskwatch";
    if (m_Options.folder.empty())
        m_Options.folder = ReadClientDataFolder();
}

CLiveWatchdog::~CLiveWatchdog()
{
    Stop();
}

pid_t CLiveWatchdog::Pid()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return RunningLocked() ? m_Pid : -1;
}

// The caller must hold m_Lock. An ended child is reaped here, so no zombie remains and its old pid
// is not signalled later.
bool CLiveWatchdog::RunningLocked()
{
    if (m_Pid <= 0)
        return false;
    int status = 0;
    pid_t r = waitpid(m_Pid, &status, WNOHANG);
    if (r == 0)
        return true;
    // Ended (or not ours any more): its hand-over file is of no use now.
    m_Pid = -1;
    if (!m_HandOver.empty())
        unlink(m_HandOver.c_str());
    m_HandOver.clear();
    return false;
}

int CLiveWatchdog::LaunchWatchdog(const std::string &user, const std::string &password)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    if (RunningLocked())
        return 0;
    if (user.empty())
        return -1;
    std::string file = WriteLoginHandOver(m_Options.folder, password);
    if (file.empty()) {
        ClientDebugPrint(1, "watchdog: no hand-over file in %s", m_Options.folder.c_str());
        return -1;
    }
    std::string pid = std::to_string(m_Options.watched > 0 ? m_Options.watched : getpid());
    std::string userArg = "-" + user;
    std::string fileArg = "-" + file;
    // These pointers lead into the strings above, which must live until the exec. The list is
    // built before the fork because allocating in the child of a threaded process can deadlock.
    std::vector<char *> argv = {const_cast<char *>(m_Options.watchdog.c_str()), const_cast<char *>(pid.c_str()),
                                const_cast<char *>(m_Options.client.c_str()), const_cast<char *>(userArg.c_str()),
                                const_cast<char *>(fileArg.c_str()), nullptr};
    pid_t child = fork();
    if (child == 0) {
        // Only what is safe after a fork: the client's descriptors stay behind.
        syscall(SYS_close_range, 3u, ~0u, 0u);
        execv(argv[0], argv.data());
        // Reached only when the exec failed. The parent has already reported a start; the next
        // RunningLocked call notices the end.
        _exit(127);
    }
    if (child < 0) {
        ClientDebugPrint(1, "Fail to CreatProcess *** ORV Client Auto!\n");
        unlink(file.c_str());
        return -1;
    }
    m_Pid = child;
    m_HandOver = file;
    ClientDebugPrint(1, "watchdog %s started (pid %d) for user %s", m_Options.watchdog.c_str(), (int)child,
                     user.c_str());
    return 0;
}

void CLiveWatchdog::Stop()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    if (m_Pid > 0) {
        kill(m_Pid, SIGTERM);
        bool gone = false;
        // SIGTERM gets about two seconds, 100 checks 20 ms apart, before SIGKILL. ECHILD counts as
        // gone, since no child is left to wait for.
        for (int waited = 0; waited < 2000 && !gone; waited += 20) {
            pid_t r = waitpid(m_Pid, nullptr, WNOHANG);
            gone = r == m_Pid || (r < 0 && errno == ECHILD);
            if (!gone)
                SleepMs(20);
        }
        if (!gone) {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
        }
        m_Pid = -1;
    }
    if (!m_HandOver.empty())
        unlink(m_HandOver.c_str());
    m_HandOver.clear();
}

} // namespace clientcore

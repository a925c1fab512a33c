// fork/exec with an argument array. Between fork and exec the child calls
// only async-signal-safe functions: every array it needs is built first.
#include "ChildProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

extern char **environ;

namespace {

void SleepMs(int ms)
{
    struct timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

void CloseQuietly(int fd)
{
    if (fd >= 0)
        close(fd);
}

// Forks and execs; in the child, in goes to 0, out to 1 and err to 2. errno of a
// failed exec comes back through a close-on-exec pipe, so a program that
// cannot run is a failed start rather than a child that ends at once.
pid_t ForkExec(const std::vector<std::string> &args, int in, int out, int err, bool endWithParent, bool newSession)
{
    if (args.empty() || args[0].empty()) {
        errno = EINVAL;
        return -1;
    }
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return -1;
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        int e = errno;
        CloseQuietly(report[0]);
        CloseQuietly(report[1]);
        errno = e;
        return -1;
    }
    if (pid == 0) {
        if (endWithParent) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent)
                _exit(0);
        }
        if (newSession)
            setsid();
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // Dispositions set to "ignore" survive exec: give the program the defaults.
        struct sigaction dfl;
        memset(&dfl, 0, sizeof dfl);
        dfl.sa_handler = SIG_DFL;
        for (int s = 1; s < NSIG; s++)
            if (s != SIGKILL && s != SIGSTOP)
                sigaction(s, &dfl, nullptr);
        if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(127);
        int keep = report[1];
        if (keep > 3)
            close_range(3, (unsigned)keep - 1, 0);
        close_range((unsigned)keep + 1, ~0U, 0);
        execve(argv[0], argv.data(), environ);
        int e = errno;
        ssize_t n = write(keep, &e, sizeof e);
        (void)n;
        _exit(127);
    }
    CloseQuietly(report[1]);
    int childErrno = 0;
    ssize_t n;
    do {
        n = read(report[0], &childErrno, sizeof childErrno);
    } while (n < 0 && errno == EINTR);
    CloseQuietly(report[0]);
    if (n == (ssize_t)sizeof childErrno) {
        waitpid(pid, nullptr, 0);
        errno = childErrno;
        return -1;
    }
    return pid;
}

// The thread that forks the children which end with this process: the
// kernel sends their signal when the forking thread ends, so it must be one
// that lives as long as the process.
class Launcher {
public:
    static Launcher &Get()
    {
        // Never destroyed: it lives until the process ends. A child forked
        // without exec has none of its parent's threads and makes its own.
        static std::mutex lock;
        static Launcher *launcher = nullptr;
        std::lock_guard<std::mutex> guard(lock);
        if (!launcher || launcher->m_Pid != getpid())
            launcher = new Launcher();
        return *launcher;
    }
    // Runs job on the launcher thread and returns when it is done.
    void Run(const std::function<void()> &job)
    {
        Job j{&job, false};
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Jobs.push_back(&j);
        m_Wake.notify_all();
        m_Wake.wait(lock, [&] { return j.done; });
    }

private:
    struct Job {
        const std::function<void()> *work;
        bool done;
    };
    Launcher() : m_Pid(getpid())
    {
        std::thread([this] { Loop(); }).detach();
    }
    void Loop()
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        for (;;) {
            m_Wake.wait(lock, [&] { return !m_Jobs.empty(); });
            Job *job = m_Jobs.front();
            m_Jobs.erase(m_Jobs.begin());
            lock.unlock();
            (*job->work)();
            lock.lock();
            job->done = true;
            m_Wake.notify_all();
        }
    }
    pid_t m_Pid;
    std::mutex m_Lock;
    std::condition_variable m_Wake;
    std::vector<Job *> m_Jobs;
};

bool IsOurChildGone(pid_t pid, bool *ours)
{
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    *ours = !(r < 0 && errno == ECHILD);
    return r == pid;
}

// 1 when /proc lists the pid in a state other than zombie.
int ProcEntryAlive(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    FILE *f = fopen(path, "r");
    if (!f)
        return 0;
    char line[512] = {0};
    size_t n = fread(line, 1, sizeof line - 1, f);
    fclose(f);
    line[n] = '\0';
    const char *close = strrchr(line, ')');
    if (!close || close[1] != ' ')
        return 1;
    return close[2] == 'Z' || close[2] == 'X' ? 0 : 1;
}

} // namespace

pid_t SpawnProcess(const SpawnOptions &options)
{
    int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int out = -1, err = -1;
    if (!options.outputFile.empty()) {
        out = open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        err = out < 0 ? -1 : fcntl(out, F_DUPFD_CLOEXEC, 3);
    } else if (options.keepOutput) {
        out = fcntl(1, F_DUPFD_CLOEXEC, 3);
        err = fcntl(2, F_DUPFD_CLOEXEC, 3);
    } else {
        out = open("/dev/null", O_WRONLY | O_CLOEXEC);
        err = out < 0 ? -1 : fcntl(out, F_DUPFD_CLOEXEC, 3);
    }
    if (in < 0 || out < 0 || err < 0) {
        int e = errno;
        CloseQuietly(in);
        CloseQuietly(out);
        CloseQuietly(err);
        errno = e;
        return -1;
    }
    pid_t pid = -1;
    int e = 0;
    auto fork = [&] {
        pid = ForkExec(options.argv, in, out, err, options.endWithParent, options.newSession);
        e = errno;
    };
    if (options.endWithParent)
        Launcher::Get().Run(fork);
    else
        fork();
    close(in);
    close(out);
    close(err);
    errno = e;
    return pid;
}

int RunProcess(const std::vector<std::string> &argv, int timeoutMs, std::string *output)
{
    int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int pipeFds[2] = {-1, -1};
    if (in < 0 || pipe2(pipeFds, O_CLOEXEC) != 0) {
        CloseQuietly(in);
        return -1;
    }
    pid_t pid = ForkExec(argv, in, pipeFds[1], pipeFds[1], false, false);
    close(in);
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        return -1;
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool open = true, overran = false;
    while (open) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            overran = true;
            break;
        }
        struct pollfd p = {pipeFds[0], POLLIN, 0};
        int r = poll(&p, 1, (int)left.count());
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            continue;
        char buf[4096];
        ssize_t n = read(pipeFds[0], buf, sizeof buf);
        if (n > 0) {
            if (output && output->size() < 65536)
                output->append(buf, (size_t)n);
        } else if (n == 0 || errno != EINTR) {
            open = false;
        }
    }
    close(pipeFds[0]);
    if (overran) {
        EndProcess(pid, 0);
        return -1;
    }
    int status = 0;
    auto waitEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The output is closed; the program may still be on its way out.
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            break;
        if (r < 0 && errno != EINTR)
            return -1;
        if (std::chrono::steady_clock::now() >= waitEnd) {
            EndProcess(pid, 0);
            return -1;
        }
        SleepMs(10);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int ProcessRunning(pid_t pid)
{
    if (pid <= 0)
        return 0;
    bool ours = false;
    if (IsOurChildGone(pid, &ours))
        return 0;
    if (ours)
        return 1;
    return ProcEntryAlive(pid);
}

int EndProcess(pid_t pid, int graceMs)
{
    if (pid <= 0)
        return -1;
    if (!ProcessRunning(pid))
        return 0;
    kill(pid, SIGTERM);
    for (int waited = 0; waited < graceMs; waited += 10) {
        if (!ProcessRunning(pid))
            return 0;
        SleepMs(10);
    }
    kill(pid, SIGKILL);
    for (int waited = 0; waited < 5000; waited += 10) {
        if (!ProcessRunning(pid))
            return 0;
        SleepMs(10);
    }
    return -1;
}

std::string ExecutablePath()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return std::string();
    path[n] = '\0';
    return path;
}

std::string ExecutableFolder()
{
    std::string p = ExecutablePath();
    size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : p.substr(0, slash);
}

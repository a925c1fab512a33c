/*
 * Gives tests their temporary folders, free ports, file helpers and child processes. Both ways of
 * running a program go through Spawn: RunCommand waits for the end and returns the output, while
 * ChildProcess keeps the pid for later control. PeerProcess builds on ChildProcess, sending the
 * peer's output to files in its own folder and polling them for the words the peer prints. A pid
 * is dropped once waitpid has collected it, so later calls cannot signal an unrelated process that
 * got the same number.
 */
#include "TestSupport.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

extern char **environ;

namespace testsupport {

std::string SourceDir()
{
    // The quoted name is an environment variable that overrides the compiled-in path; set but
    // empty counts as unset.
    const char *v = getenv("DESKHUB_SOURCE_DIR");
    return v && *v ? v : DESKHUB_SOURCE_DIR;
}

std::string BinaryDir()
{
    const char *v = getenv("DESKHUB_BINARY_DIR");
    return v && *v ? v : DESKHUB_BINARY_DIR;
}

TempDir::TempDir(const std::string &tag)
{
    std::string templ = "/tmp/dh-" + tag + "-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable, terminated copy. Tag
    // "db" gives "/tmp/dh-db-" and six characters.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()))
        path_ = buf.data();
}

TempDir::~TempDir()
{
    // The prefix test keeps the recursive delete to folders of the form made above; an empty path_
    // is skipped.
    if (!path_.empty() && path_.rfind("/tmp/dh-", 0) == 0)
        RunCommand({"rm", "-rf", "--", path_}, nullptr, std::chrono::seconds(60));
}

// Tries a bind on loopback and releases it at once, so the answer holds only for that moment.
static bool PortFree(int type, int port)
{
    int fd = socket(AF_INET, type, 0);
    if (fd < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port);
    bool ok = bind(fd, (sockaddr *)&a, sizeof a) == 0;
    close(fd);
    return ok;
}

// True as soon as something listens: the kernel completes the connection before the server calls
// accept.
bool PortAccepts(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, (sockaddr *)&a, sizeof a) == 0;
    close(fd);
    return ok;
}

// The port is probed, not reserved, so bind it soon and be ready to try again. Gives -1 after 1000
// picks without success. The generator is shared and has no lock, so threads must not call this at
// the same time.
int FreePort()
{
    // Random picks in a high range rather than port 0: the port must be free for
    // TCP and UDP alike, and tests of parallel binaries must not pick the same one.
    static std::mt19937 rng(std::random_device{}() ^ (unsigned)getpid());
    std::uniform_int_distribution<int> dist(20000, 60000);
    for (int i = 0; i < 1000; i++) {
        int p = dist(rng);
        if (PortFree(SOCK_STREAM, p) && PortFree(SOCK_DGRAM, p))
            return p;
    }
    return -1;
}

// A file that cannot be opened reads as "", the same as an empty one; callers polling a file that
// may not exist yet rely on that.
std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> FilesBelow(const std::string &folder, const std::string &suffix)
{
    std::vector<std::string> out;
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return out;
    while (struct dirent *e = readdir(dir)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, ".."))
            continue;
        std::string path = folder + "/" + e->d_name;
        struct stat st;
        // lstat does not follow links, so a link to a folder is not entered and cannot make the
        // recursion loop.
        if (lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            for (const std::string &f : FilesBelow(path, suffix))
                out.push_back(f);
        } else if (path.size() >= suffix.size() &&
                   path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
            out.push_back(path);
        }
    }
    closedir(dir);
    return out;
}

// Counts files and folders directly inside, without descending; -1 means the folder could not be
// opened, 0 that it is empty.
int CountEntries(const std::string &folder)
{
    DIR *d = opendir(folder.c_str());
    if (!d)
        return -1;
    int n = 0;
    while (struct dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            ++n;
    closedir(d);
    return n;
}

bool WriteFile(const std::string &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return out.good();
}

// Going through a map lets extra replace an inherited variable instead of adding a second entry of
// that name. Only the first '=' splits, so values may contain more.
static std::vector<std::string> MergedEnv(const std::map<std::string, std::string> &extra)
{
    std::map<std::string, std::string> env;
    for (char **e = environ; e && *e; e++) {
        const char *eq = strchr(*e, '=');
        if (eq)
            env[std::string(*e, (size_t)(eq - *e))] = eq + 1;
    }
    for (auto &kv : extra)
        env[kv.first] = kv.second;
    std::vector<std::string> out;
    for (auto &kv : env)
        out.push_back(kv.first + "=" + kv.second);
    return out;
}

// Starts a program found through PATH and returns its pid, or -1. An empty out or err leaves that
// stream inherited. The caller must collect the child with waitpid.
static pid_t Spawn(const std::vector<std::string> &argv, const std::map<std::string, std::string> &extraEnv,
                   const std::string &out, const std::string &err, bool mergeErr = false,
                   const std::string &in = "/dev/null")
{
    if (argv.empty())
        return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
    if (!out.empty())
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order added, so descriptor 1 already points at out when it is copied
    // to 2.
    if (mergeErr)
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
    else if (!err.empty())
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Own process group, so a stop reaches the children a script starts.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    // Group 0 means a new group numbered like the child's pid, which is why kill(-pid) elsewhere
    // reaches its descendants.
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none;
    sigemptyset(&none);
    // A signal mask is inherited, so a SIGTERM blocked in the calling thread would otherwise stay
    // blocked in the child.
    posix_spawnattr_setsigmask(&attr, &none);
    std::vector<char *> args;
    for (auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    // envs, like argv, must outlive the spawn call, because the pointer arrays refer to their
    // strings.
    auto envs = MergedEnv(extraEnv);
    std::vector<char *> envp;
    for (auto &e : envs)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &fa, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

ChildProcess::~ChildProcess()
{
    if (pid_ > 0)
        Stop(SIGKILL, std::chrono::seconds(5));
}

// Replaces pid_ without stopping an earlier child, so end that one first.
bool ChildProcess::Start(const std::vector<std::string> &argv, const std::map<std::string, std::string> &extraEnv,
                         const std::string &stdoutFile, const std::string &stderrFile)
{
    pid_ = Spawn(argv, extraEnv, stdoutFile, stderrFile);
    status_ = -1;
    return pid_ > 0;
}

// Also collects the child when it has ended, storing the raw wait status: exit code 3 is kept as
// 768, to be decoded with WEXITSTATUS. A child halted by SIGSTOP still counts as running, as
// WUNTRACED is not asked for.
bool ChildProcess::Running()
{
    if (pid_ <= 0)
        return false;
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
        status_ = st;
        pid_ = -1;
        return false;
    }
    return true;
}

int ChildProcess::Wait(std::chrono::milliseconds limit)
{
    if (pid_ <= 0)
        return status_;
    if (WaitFor([&] { return !Running(); }, limit))
        return status_;
    // Time ran out; pid_ stays set, which is how Stop tells this -1 from a status.
    return -1;
}

int ChildProcess::Stop(int sig, std::chrono::milliseconds limit)
{
    if (pid_ <= 0)
        return status_;
    if (sig == SIGKILL || sig == SIGTERM)
        kill(pid_, SIGCONT); // a stopped child must be able to act on the signal
    kill(pid_, sig);
    if (Wait(limit) == -1 && pid_ > 0) {
        // Up to here only the child itself got the signal. After the limit its whole group is
        // killed, and the wait can block because SIGKILL cannot be caught.
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        int st = 0;
        waitpid(pid_, &st, 0);
        status_ = st;
        pid_ = -1;
    }
    return status_;
}

// Returns the exit code, 128 plus the signal number for a killed program (SIGKILL, 9, gives 137),
// or -1 when it could not start or overran the limit. After an overrun output still gets what was
// written so far, stderr included.
int RunCommand(const std::vector<std::string> &argv, std::string *output, std::chrono::milliseconds limit,
               const std::map<std::string, std::string> &extraEnv, const std::string &stdinFile)
{
    // A file rather than a pipe: the program cannot block on a full pipe, and a server it leaves
    // running cannot hold up the reading.
    char path[] = "/tmp/dh-cmd-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return -1;
    close(fd);
    pid_t pid = Spawn(argv, extraEnv, path, "", true, stdinFile.empty() ? "/dev/null" : stdinFile);
    if (pid <= 0) {
        unlink(path);
        return -1;
    }
    int st = 0;
    bool done = WaitFor([&] { return waitpid(pid, &st, WNOHANG) == pid; }, limit);
    if (!done) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
    }
    if (output)
        *output = ReadFile(path);
    unlink(path);
    if (!done)
        return -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

bool IsRoot()
{
    return geteuid() == 0;
}

PeerProcess::PeerProcess(const std::string &tag) : dir_(tag)
{
}

// Stops the peer before the members go, as its output files lie in dir_.
PeerProcess::~PeerProcess()
{
    Stop();
}

bool PeerProcess::Start(const std::vector<std::string> &argv, const std::map<std::string, std::string> &extraEnv)
{
    return child_.Start(argv, extraEnv, File("stdout"), File("stderr"));
}

int PeerProcess::WaitForPort(std::chrono::milliseconds limit)
{
    int port = -1;
    WaitFor(
        [&] {
            port = Number("PORT");
            // The second test ends the wait early when the peer dies without naming a port.
            return port > 0 || !child_.Running();
        },
        limit);
    return port > 0 ? port : -1;
}

// Finds a number printed after a word, so "PORT 23456" gives 23456 for "PORT". The word must stand
// alone between blanks; if no number follows its first occurrence, reading fails and the result is
// -1.
int PeerProcess::Number(const std::string &word) const
{
    std::istringstream in(ReadFile(File("stdout")));
    std::string w;
    while (in >> w) {
        int n;
        if (w == word && in >> n)
            return n;
    }
    return -1;
}

bool PeerProcess::WaitForWord(const std::string &word, std::chrono::milliseconds limit)
{
    auto said = [&] {
        std::istringstream in(ReadFile(File("stdout")));
        std::string w;
        while (in >> w)
            if (w == word)
                return true;
        return false;
    };
    WaitFor([&] { return said() || !child_.Running(); }, limit);
    // Checked afresh, since the wait may have ended by time-out or by the peer's exit. A peer that
    // said the word and then ended gives false.
    return said() && child_.Running();
}

void PeerProcess::Stop()
{
    if (child_.pid() > 0)
        child_.Stop(SIGTERM, std::chrono::seconds(5));   // continues a frozen peer first
}

bool PeerProcess::Kill()
{
    if (child_.pid() <= 0)
        return false;
    child_.Stop(SIGKILL, std::chrono::seconds(5));
    return true;
}

bool PeerProcess::Running()
{
    return child_.Running();
}

// SIGSTOP cannot be caught. The frozen peer keeps its sockets open but no longer answers, as a
// hung program would; Thaw lets it go on.
bool PeerProcess::Freeze()
{
    return child_.pid() > 0 && kill(child_.pid(), SIGSTOP) == 0;
}

bool PeerProcess::Thaw()
{
    return child_.pid() > 0 && kill(child_.pid(), SIGCONT) == 0;
}

pid_t PeerProcess::pid() const
{
    return child_.pid();
}

// All of stdout comes first, then stderr, so the order between the two is lost.
std::string PeerProcess::Output() const
{
    return ReadFile(File("stdout")) + ReadFile(File("stderr"));
}

} // namespace testsupport

namespace testsupport {

// Order, repeats and empty lines are dropped: "a\n\nb\na" gives {a, b}. A last line without a
// newline counts too.
std::set<std::string> LineSet(const std::string &text)
{
    std::set<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!line.empty())
            lines.insert(line);
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    return lines;
}

} // namespace testsupport

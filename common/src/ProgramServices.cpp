/*
 * Wraps what the program asks of the system: probing and starting the database, the
 * single-instance lock, the autostart entry and prompt texts. Starting the database probes the
 * port first, then looks for a script, runs it as a child and waits a bounded time; failures go to
 * the log, since the caller gets no result. The autostart functions share one path rule, so
 * testing, writing and deleting meet the same file.
 */
#include "ProgramServices.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "CLanguage.h"
#include "CSingleInstance.h"
#include "ChildProcess.h"
#include "DebugLog.h"
#include "TcpProbe.h"
#include "WideText.h"
#include "cv_common.h"

extern char **environ;

int DatabaseAnswers(const std::string &host, int port, int timeoutMs)
{
    // The probe also returns -1 when it cannot create a socket; comparing with 1 keeps that from
    // counting as a yes.
    return TcpPortAnswers(host.c_str(), port, timeoutMs) == 1;
}

int IsWin7OrLater()
{
    return 1;
}

int IsRunAsAdmin()
{
    return geteuid() == 0 ? 1 : 0;
}

void RestartAsAdministrator()
{
    cv_debug_print("no elevation on this system: the program is not relaunched");
}

int AllowWindowMessage(unsigned message, int allow)
{
    cv_debug_print("no window-message filter on this system (message 0x%x, %s)", message, allow ? "allow" : "remove");
    return 1;
}

namespace {

// A script named by the caller is returned as given; otherwise the executable's folder and up to
// three parents are searched. From /opt/app/bin the folders tried are /opt/app/bin, /opt/app and
// /opt, since the climb stops before the root.
std::string FindDbScript(const std::string &script)
{
    if (!script.empty())
        return script;
    std::string dir = ExecutableFolder();
    for (int up = 0; up < 4; up++) {
        std::string candidate = dir + "/scripts/db.sh";
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        size_t slash = dir.rfind('/');
        if (slash == std::string::npos || slash == 0)
            break;
        dir = dir.substr(0, slash);
    }
    return std::string();
}

} // namespace

void StartDatabaseService(const std::string &host, int port, const std::string &dbScript)
{
    if (DatabaseAnswers(host, port, 1000)) {
        cv_debug_print("the database answers at %s:%d", host.c_str(), port);
        return;
    }
    std::string script = FindDbScript(dbScript);
    if (script.empty()) {
        WriteDebugLog("the database does not answer at %s:%d and no start script was found", host.c_str(), port);
        return;
    }
    WriteDebugLog("starting the database: %s start (port %d)", script.c_str(), port);
    char *argv[] = {(char *)script.c_str(), (char *)"start", NULL};
    // The port the program connects to, whichever setting named it (the
    // client's is not the script's own).
    static const char kPortVariable[] = "DESKHUB_DB_PORT=";
    std::string portSetting = kPortVariable + std::to_string(port);
    std::vector<char *> env;
    // An inherited setting of the same variable is left out, so the child sees just the one added
    // below. The array borrows its pointers, so portSetting has to live until the spawn.
    for (char **e = environ; e && *e; e++)
        if (strncmp(*e, kPortVariable, sizeof kPortVariable - 1) != 0)
            env.push_back(*e);
    env.push_back((char *)portSetting.c_str());
    env.push_back(NULL);
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    int rc = posix_spawn(&pid, script.c_str(), &actions, NULL, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        WriteDebugLog("start %s: %s", script.c_str(), strerror(rc));
        return;
    }
    // The script returns once the database answers; bound the wait.
    for (int i = 0; i < 1200; i++) {
        int status = 0;
        // WNOHANG returns 0 while the script runs, so the loop sets the limit: 1200 rounds of 100
        // ms make 120 s.
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            WriteDebugLog("database start script ended with %d", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
            return;
        }
        struct timespec ts = {0, 100 * 1000 * 1000};
        nanosleep(&ts, NULL);
    }
    WriteDebugLog("database start script still running after 120 s; going on");
}

int TakeSingleInstanceLock(const std::string &dataFolder, const std::string &name)
{
    // Held until the process ends, as the lock must be.
    static CSingleInstance *held = nullptr;
    // The first lock taken answers for the whole process: later calls return 1 without looking at
    // their arguments. A failed attempt leaves held null, so the caller may try again.
    if (held)
        return 1;
    CSingleInstance *lock = new CSingleInstance(dataFolder, name);
    if (!lock->TakeLock()) {
        delete lock;
        return 0;
    }
    held = lock;
    return 1;
}

std::string AutostartEntryPath(const std::string &program)
{
    const char *xdg = getenv("XDG_CONFIG_HOME");
    const char *home = getenv("HOME");
    std::string base = (xdg && *xdg) ? xdg : std::string(home ? home : "/tmp") + "/.config";
    return base + "/autostart/" + program + ".desktop";
}

int AutostartEntryExists(const std::string &program)
{
    return access(AutostartEntryPath(program).c_str(), F_OK) == 0;
}

int WriteAutostartEntry(const std::string &program, const std::string &executable)
{
    std::string path = AutostartEntryPath(program);
    std::string dir = path.substr(0, path.rfind('/'));
    std::string parent = dir.substr(0, dir.rfind('/'));
    // Results are ignored because the folders may exist already; a real failure shows up in fopen.
    mkdir(parent.c_str(), 0700);
    mkdir(dir.c_str(), 0700);
    std::string quoted = "\"";
    for (char c : executable) {
        if (c == '"' || c == '\\' || c == '`' || c == '$')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string text = "[Desktop Entry]\nType=Application\nName=" + program + "\nExec=" + quoted +
                       "\nX-GNOME-Autostart-enabled=true\n";
    std::string tmp = path + ".tmp";
    FILE *f = fopen(tmp.c_str(), "w");
    if (!f)
        return 0;
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose stands first so that the file is closed even after a short write; it also reports
    // errors from flushing the buffer.
    ok = fclose(f) == 0 && ok;
    // The rename swaps in a finished file, so a reader meets the old entry or the new one, not a
    // partial text.
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return 0;
    }
    return 1;
}

int DeleteAutostartEntry(const std::string &program)
{
    // An entry that is already gone counts as deleted.
    return unlink(AutostartEntryPath(program).c_str()) == 0 || errno == ENOENT;
}

std::string PromptText(const wchar_t *id, const wchar_t *def)
{
    wchar_t text[512];
    CLanguage::GetPromptString(id, text, 512, def);
    return WideToUtf8(text);
}

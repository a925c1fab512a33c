/*
 * Does the machine-side work around the server's start and brings texts to the user.
 * RepairAndStartServices probes the database port first and spawns the start script only when
 * nothing answers, then polls until it ends or the time is up. The autostart functions all take
 * their file from AutostartEntryPath, so they agree on one place. Failures are logged or returned,
 * and the caller goes on.
 */
#include "ServerAppServices.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPainter>
#include <QPixmap>
#include <QThread>

#include "CLanguage.h"
#include "CMySQLConfig.h"
#include "DebugLog.h"
#include "PidLock.h"
#include "ServerSettings.h"
#include "TcpProbe.h"

extern char **environ;

int DatabaseAnswers(const std::string &host, int port, int timeoutMs)
{
    // Any result other than 1 counts as no answer.
    return TcpPortAnswers(host.c_str(), port, timeoutMs) == 1;
}

namespace {

std::string FindDbScript()
{
    const ServerSettings &s = GetServerSettings();
    if (!s.dbScript.empty())
        return s.dbScript;
    std::string dir = ExecutableFolder();
    // Tries at most four folders. From /opt/app/build/bin it looks below bin, build, app and opt,
    // then stops; the root folder is not tried.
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

void RepairAndStartServices()
{
    ServerDBSettings db = ServerDBSettingsFromEnvironment();
    int port = atoi(db.port.c_str());
    if (DatabaseAnswers(db.host, port, 1000)) {
        cv_debug_print("the database answers at %s:%d", db.host.c_str(), port);
        return;
    }
    std::string script = FindDbScript();
    if (script.empty()) {
        WriteDebugLog("the database does not answer at %s:%d and no start script was found", db.host.c_str(), port);
        return;
    }
    WriteDebugLog("starting the database: %s start", script.c_str());
    char *argv[] = {(char *)script.c_str(), (char *)"start", NULL};
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from /dev/null, so the script cannot wait for or take input from the
    // server's terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    int rc = posix_spawn(&pid, script.c_str(), &actions, NULL, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so rc and not errno goes to strerror.
    if (rc != 0) {
        WriteDebugLog("start %s: %s", script.c_str(), strerror(rc));
        return;
    }
    // The script returns once the database answers; bound the wait.
    for (int i = 0; i < 1200; i++) {
        int status = 0;
        // WNOHANG returns 0 while the script runs, which lets the loop give up: 1200 rounds of 100
        // ms make 120 s.
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // Logs -1 when the script did not exit normally, for example when a signal killed it.
            WriteDebugLog("database start script ended with %d", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
            return;
        }
        struct timespec ts = {0, 100 * 1000 * 1000};
        nanosleep(&ts, NULL);
    }
    WriteDebugLog("database start script still running after 120 s; going on");
}

int TakeSingleInstanceLock(const std::string &dataFolder)
{
    std::string path = dataFolder + "/deskhub.lock";
    int fd = PidLockTake(path);
    if (fd >= 0)
        return 1;     // fd stays open: the lock lives as long as the process
    // This errno alone means that another process holds the lock; other failures fall through and
    // let the program run.
    if (errno == EWOULDBLOCK)
        return 0;
    WriteDebugLog("open lock file %s: %s", path.c_str(), strerror(errno));
    return 1;         // no lock possible: do not refuse to run
}

std::string AutostartEntryPath()
{
    const char *xdg = getenv("XDG_CONFIG_HOME");
    const char *home = getenv("HOME");
    // An empty XDG_CONFIG_HOME counts as unset. The fallback is .config under HOME, or under /tmp
    // when HOME is missing too.
    std::string base = (xdg && *xdg) ? xdg : std::string(home ? home : "/tmp") + "/.config";
    return base + "/autostart/deskhub.desktop";
}

int AutostartEntryExists()
{
    return access(AutostartEntryPath().c_str(), F_OK) == 0;
}

int WriteAutostartEntry(const std::string &program)
{
    std::string path = AutostartEntryPath();
    std::string dir = path.substr(0, path.rfind('/'));
    std::string parent = dir.substr(0, dir.rfind('/'));
    // Creates the last two folder levels. The results are ignored because the folders often exist
    // already; if one is really missing, fopen fails below.
    mkdir(parent.c_str(), 0700);
    mkdir(dir.c_str(), 0700);
    // Quotes keep a path with spaces one argument, and four special characters get a backslash:
    // /opt/a$b becomes "/opt/a\$b".
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '\\' || c == '`' || c == '$')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string text = "[Desktop Entry]\nType=Application\nName=deskhub\nExec=" + quoted +
                       "\nX-GNOME-Autostart-enabled=true\n";
    // Written beside the target and renamed over it, so a failed write leaves an existing entry
    // whole.
    std::string tmp = path + ".tmp";
    FILE *f = fopen(tmp.c_str(), "w");
    if (!f)
        return 0;
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // because buffered data may fail only when it is flushed.
    ok = fclose(f) == 0 && ok;
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return 0;
    }
    return 1;
}

int DeleteAutostartEntry()
{
    // An entry that is already gone counts as deleted.
    return unlink(AutostartEntryPath().c_str()) == 0 || errno == ENOENT;
}

std::string PromptText(const wchar_t *id, const wchar_t *def)
{
    wchar_t text[512];
    CLanguage::GetPromptString(id, text, 512, def);
    // The conversion stops at the terminating null, so GetPromptString must end its text within
    // the 512 characters.
    return QString::fromWCharArray(text).toStdString();
}

void ShowInfoBox(const std::string &text, const std::string &caption)
{
    WriteDebugLog("message box: %s", text.c_str());
    // Callers may come before the application object exists; then, and on the offscreen platform,
    // the log line has to do.
    if (!qApp || QGuiApplication::platformName() == "offscreen")
        return;
    QString t = QString::fromStdString(text).trimmed();
    QString c = QString::fromStdString(caption).trimmed();
    // On the UI thread the box blocks until it is closed, so a caller can show the text and end
    // the program afterwards.
    if (QThread::currentThread() == qApp->thread()) {
        QMessageBox::information(nullptr, c, t);
        return;
    }
    // Never block a worker on the UI thread: the box shows when the loop gets to it.
    QMetaObject::invokeMethod(qApp, [t, c] { QMessageBox::information(nullptr, c, t); }, Qt::QueuedConnection);
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x1f, 0x5f, 0x9f));
        painter.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
        // A lens: the white ring of a camera.
        painter.setBrush(Qt::white);
        // At 48 pixels the white disc spans 9.6 to 38.4, and the blue one painted over it 16.8 to
        // 31.2, which leaves the ring.
        painter.drawEllipse(QRectF(size * 0.2, size * 0.2, size * 0.6, size * 0.6));
        painter.setBrush(QColor(0x1f, 0x5f, 0x9f));
        painter.drawEllipse(QRectF(size * 0.35, size * 0.35, size * 0.3, size * 0.3));
        // The painter must let go of the pixmap before the icon takes a copy.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

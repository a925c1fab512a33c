// The server program deskhub: prepares the machine, refuses a second
// instance and runs the main window until it is told to end.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>

#include "CLanguage.h"
#include "CNVRControl.h"
#include "CQMNVRServerDlg.h"
#include "CrashHandler.h"
#include "DebugLog.h"
#include "DriveMap.h"
#include "QtErrorBox.h"
#include "ServerAppServices.h"
#include "ServerSettings.h"
#include "WindowHelpers.h"

namespace {

// Carries signals into the event loop: OnSignal writes one end and the notifier in main reads the
// other. The handlers are installed only after the pipe exists.
int g_SignalPipe[2] = {-1, -1};

void OnSignal(int)
{
    char c = 1;
    // write may be called in a signal handler, unlike Qt or the logging. If the pipe is full the
    // byte is lost, which does no harm because unread bytes already wake the loop.
    ssize_t n = write(g_SignalPipe[1], &c, 1);
    (void)n;
}

void MakeFolders(const std::string &path)
{
    // Creates every level in turn: /a/b makes /a, then /a/b. Starting at 1 skips the leading
    // slash, an existing folder just makes mkdir fail, and an empty path does nothing.
    for (size_t i = 1; i <= path.size(); i++)
        if (i == path.size() || path[i] == '/')
            mkdir(path.substr(0, i).c_str(), 0700);
}

void MessageBoxFromCore(const char *text, const char *caption)
{
    ShowInfoBox(text, caption);
}

} // namespace

int main(int argc, char **argv)
{
    InstallExceptionHandlers("[Server print]");
    // A recording machine often has no display: run on Qt's offscreen platform.
    if (!getenv("QT_QPA_PLATFORM") && !getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Writing to a closed connection then fails with EPIPE instead of killing the process.
    signal(SIGPIPE, SIG_IGN);

    if (IsWin7OrLater())
        RestartAsAdministrator();
    CLanguage::LoadLanguage();
    cv_debug_print("Server InitInstance start...");
    AllowWindowMessage(0x49, 1);

    const ServerSettings &settings = GetServerSettings();
    MakeFolders(settings.dataFolder);
    DriveMapLoad(settings.dataFolder);
    std::string c = DriveFolder('C');
    if (!c.empty())
        MakeFolders(c);

    RepairAndStartServices();
    if (argc > 1 && strcasecmp(argv[1], "/shutdown") == 0)
        return 0;

    QApplication app(argc, argv);
    // The main window hides while the server runs, so closing the about box could otherwise end
    // the program.
    app.setQuitOnLastWindowClosed(false);
    InstallQtErrorBox();
    SetServerMessageBox(MessageBoxFromCore);

    // Comes after QApplication, which the message box for a second instance needs.
    if (!TakeSingleInstanceLock(settings.dataFolder)) {
        cv_debug_print("QMNVR Server is running!\n");
        WriteDebugLog("another deskhub runs with the data folder %s", settings.dataFolder.c_str());
        ShowInfoBox(PromptText(L"100100", L"deskhub exists.\n"), "deskhub");
        return 0;
    }

    if (pipe2(g_SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        WriteDebugLog("pipe: %s", strerror(errno));
        return 1;
    }
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, NULL);
    sigaction(SIGINT, &sa, NULL);
    sigaction(SIGHUP, &sa, NULL);

    // The watchdog starts the program again as it was started.
    std::vector<std::string> command = {ExecutablePath()};
    // The resolved path stands in for argv[0]; the remaining arguments follow unchanged.
    command.insert(command.end(), argv + 1, argv + argc);
    SetWatchdogCommand(command);

    int code = 0;
    {
        // The inner scope destroys the window before the message callback is removed and before
        // QApplication goes. The notifier is declared second and so dies first, while the dialog
        // its handler uses still exists.
        CQMNVRServerDlg dialog;
        QSocketNotifier notifier(g_SignalPipe[0], QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, &dialog, [&dialog] {
            char buf[16];
            // Empties the pipe, or the notifier would fire again at once. The non-blocking mode
            // ends the loop, and several signals become one request.
            while (read(g_SignalPipe[0], buf, sizeof buf) > 0) {
            }
            WriteDebugLog("end requested by a signal");
            dialog.ExitProgram();
        });
        code = app.exec();
        dialog.Shutdown();
        // A non-zero result from the loop stands; on 0 the window's own exit code decides.
        if (code == 0)
            code = dialog.ExitCode();
    }
    SetServerMessageBox(NULL);
    cv_debug_print("Server InitInstance end...");
    return code;
}

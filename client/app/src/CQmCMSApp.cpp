/*
 * Brings the client up step by step, with an early return when a step fails, and then runs the Qt
 * event loop. End signals set a flag and write a byte to a pipe; a notifier on the window thread
 * reads it and closes the main window, or the open dialogs before that window exists. The start-up
 * checks the flag between steps as well. Local objects release what was started, in reverse order
 * of their declaration.
 */
#include "CQmCMSApp.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>

#include <QApplication>
#include <QSocketNotifier>

#include "AppPaths.h"
#include "CClientContext.h"
#include "CCsConvert.h"
#include "CLanguage.h"
#include "CLocalCfgDlg.h"
#include "CameraManagers.h"
#include "CLoginDlg.h"
#include "CMainFrameWnd.h"
#include "CSingleInstance.h"
#include "ClientDebugPrint.h"
#include "ClientSettings.h"
#include "CmsUsers.h"
#include "CrashHandler.h"
#include "HostAddress.h"
#include "LoginHandOver.h"
#include "ProgramServices.h"
#include "QtErrorBox.h"
#include "ShellHooks.h"
#include "WindowHelpers.h"
#include "cv_common.h"

using namespace clientcore;

namespace deskview {

namespace {

int g_EndPipe[2] = {-1, -1};
std::atomic<bool> g_bEndRequested{false};
CMainFrameWnd *g_pFrame = nullptr;   // the window thread's only

// Runs in signal context, so it does no more than set the flag and write one byte, both allowed
// there. The flag comes first, so whoever reads the byte finds it set.
void OnEndSignal(int)
{
    g_bEndRequested = true;
    char c = 1;
    ssize_t n = write(g_EndPipe[1], &c, 1);
    (void)n;
}

bool InstallEndSignals()
{
    // Non-blocking ends keep the handler from hanging on a full pipe and let the drain loop in
    // EndOnSignal stop when the pipe is empty.
    if (pipe2(g_EndPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        fprintf(stderr, "deskview: pipe: %s\n", strerror(errno));
        return false;
    }
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnEndSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &sa, NULL);
    return true;
}

// On the window thread once a signal came: the frame's close without its
// confirmation; before the frame exists, the open dialog (the login, the
// wait) ends and the start goes no further.
void EndOnSignal()
{
    char buf[16];
    // A byte left unread would make the notifier fire again, so all are taken at once.
    while (read(g_EndPipe[0], buf, sizeof buf) > 0) {
    }
    ClientDebugPrint(1, "end requested by a signal");
    if (g_pFrame) {
        g_pFrame->EndProgram(0);
        return;
    }
    // Dialogs can be nested, so the topmost is ended again and again until none is left; the limit
    // of 16 stops the loop if one stays open.
    for (int guard = 0; guard < 16; guard++) {
        QDialog *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            break;
        dialog->done(0);
    }
}

// A box nobody can answer leaves its text in the client's text log.
void LogBoxText(const char *line)
{
    ClientDebugPrint(1, "%s", line);
}

void Wipe(std::string *text)
{
    // clear() alone would leave the characters in the buffer, so they are zeroed first.
    for (char &c : *text)
        c = 0;
    text->clear();
}

} // namespace

int CQmCMSApp::Run(int argc, char **argv)
{
    InstallExceptionHandlers("[Client print]");
    // With no platform chosen and no display to connect to, Qt could not start, so it gets its
    // windowless platform.
    if (!getenv("QT_QPA_PLATFORM") && !getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Writing to a closed socket then fails with EPIPE instead of ending the process.
    signal(SIGPIPE, SIG_IGN);
    if (!InstallEndSignals())
        return 1;
    if (IsWin7OrLater() && !IsRunAsAdmin())
        RestartAsAdministrator();
    AllowWindowMessage(0x49, 1);

    const ClientDBSettings db = ReadClientDBSettings();
    const ClientStartSettings start = ReadClientStartSettings();
    StartDatabaseService(db.host, atoi(db.port.c_str()), start.dbScript);
    if (argc == 2 && strcasecmp(argv[1], "/shutdown") == 0)
        return 0;

    // A second start ends before it makes its windows.
    std::string folder = ReadClientDataFolder();
    MakeFolderPath(folder, 0700);
    CSingleInstance instance(folder, DESKVIEW_INSTANCE_NAME);
    if (!instance.TakeLock()) {
        cv_debug_print("ORV Client has exist.\n");
        instance.AskToComeForward(COME_FORWARD_WAIT_MS);
        return 0;
    }

    // Qt sees only the program's name: the automatic login's arguments are
    // the program's own, whatever they look like.
    int qtArgc = 1;
    // QApplication holds on to argc and argv, so both are declared before it and outlive it.
    char *qtArgv[] = {argv[0], nullptr};
    // The video tiles' GL surfaces share one context group.
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(qtArgc, qtArgv);
    app.setQuitOnLastWindowClosed(false);
    InstallQtErrorBox();
    // The request is queued to the window thread, the only one to touch g_pFrame; before the
    // window exists it does nothing.
    instance.Listen([] {
        QMetaObject::invokeMethod(
            qApp,
            [] {
                if (g_pFrame)
                    g_pFrame->ComeForward();
            },
            Qt::QueuedConnection);
    });
    // The come-forward requests end before the application goes.
    struct ListeningEnd {
        CSingleInstance &instance;
        ~ListeningEnd() { instance.StopListening(); }
    } listeningEnd{instance};
    QSocketNotifier endNotifier(g_EndPipe[0], QSocketNotifier::Read);
    QObject::connect(&endNotifier, &QSocketNotifier::activated, &app, [] { EndOnSignal(); });

    // The process-wide values at their start values; the text log first.
    CClientContext context;
    SetBoxLogger(LogBoxText);
    context.ftpUser = start.ftpUser;
    context.ftpPassword = start.ftpPassword;
    context.nFtpPort = start.ftpPort;
    // The intercom is the SIP intercom work's.
    ClientDebugPrint(1, "not built: the SIP intercom client on port 5060");
    // The camera managers and the live pacing exist before any camera or
    // player; they end after the frame's threads (below).
    if (clientcore::StartCameraManagers() != 0) {
        ClientDebugPrint(1, "the camera managers did not start");
        return 1;
    }
    struct CameraManagersEnd {
        ~CameraManagersEnd() { clientcore::StopCameraManagers(); }
    } cameraManagersEnd;
    clientui::CLocalCfgDlg::SetSmoothModeApplier(&clientcore::ApplySmoothMode);
    CCsConvert::GetInstance();
    CLanguage::SetFirstCommandId(101);
    CLanguage::LoadLanguage();

    std::string address;
    // False means either a signal, which ends with 0, or no address, which ends with 1.
    if (!WaitForNetWork(start.networkWaitTries, start.allowLoopback, &address, &g_bEndRequested)) {
        if (g_bEndRequested)
            return 0;
        ShowPromptBox(nullptr, L"600132", L"Network initialization failed!", L"600131", L"Error");
        return 1;
    }
    ClientDebugPrint(1, "the network address is %s", address.c_str());
    context.localIP.Set(QString::fromStdString(address));
    if (!OpenLocalDatabase(context.DB(), db)) {
        ShowPromptBox(nullptr, L"680002", L"Can not connect local database!", L"600121", L"Warning");
        return 1;
    }
    if (GiveDefaultPasswords(context.DB(), ReadDefaultUserPassword()) < 0) {
        ClientDebugPrint(1, "===Client=InitInstance=DBGetAllCmsUserFromDB====break=out=\n");
        return 1;
    }

    {
        std::string name, password;
        bool handOver = TakeAutoLoginArguments(argc, argv, &name, &password);
        ClientDebugPrint(1, "**********************ORV Client app login *****************");
        clientui::CLoginDlg login(handOver, QString::fromUtf8(name.c_str()), QString::fromUtf8(password.c_str()));
        // The dialog has been built with the password by now, so this string is no longer needed.
        Wipe(&password);
        if (!g_bEndRequested)
            login.exec();
    }
    // The login's result is read from the context, not from exec(); a signal overrides even a
    // successful login.
    if (context.bLoginSuccess != 1 || g_bEndRequested) {
        ClientDebugPrint(1, "=====ExitInstance=====");
        return 0;
    }
    ClientDebugPrint(1, "********************** ORV Client app login success*****************");

    CMainFrameWnd::Options options;
    options.core.db = db;
    options.core.link.settings = ReadClientLinkSettings();
    int code = 0;
    {
        // The inner block destroys the window before cameraManagersEnd stops the camera managers
        // at the function's end.
        std::unique_ptr<CMainFrameWnd> frame(new CMainFrameWnd(context, options));
        g_pFrame = frame.get();
        clientui::SetProgramEnder([](int end) {
            if (g_pFrame)
                g_pFrame->EndProgram(end);
            else
                QCoreApplication::exit(end);
        });
        QObject::connect(frame.get(), &CMainFrameWnd::closed, &app, [](int end) { QCoreApplication::exit(end); });
        frame->setWindowTitle(DESKVIEW_CAPTION);
        frame->show();
        frame->Maximise();
        ClientDebugPrint(1, "main window shown (wait window open for %ld ms)", frame->WaitOpenMs());
        ClientDebugPrint(1, "********************** ORV Client app quit *****************");
        // A signal that came before g_pFrame was set may have had its byte read already, so only
        // the flag still tells of it.
        if (g_bEndRequested)
            frame->EndProgram(0);
        code = app.exec();
        // Both ways to the window are cut before the block's end destroys it.
        clientui::SetProgramEnder(nullptr);
        g_pFrame = nullptr;
    }
    ClientDebugPrint(1, "=====ExitInstance=====");
    SetBoxLogger(nullptr);
    return code;
}

} // namespace deskview

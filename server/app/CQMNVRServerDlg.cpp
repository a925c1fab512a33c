/*
 * Runs the server's start and stop behind a small window and a tray menu. ToggleServer joins the
 * previous worker thread and creates a new one, which builds or destroys the CNVRControl depending
 * on m_bStart. The worker posts its window changes to the UI thread as queued calls. Menu clicks
 * all arrive in one handler that dispatches on the id stored in the action. Shutdown joins the
 * worker before it tears down a control that is still there.
 */
#include "CQMNVRServerDlg.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QVBoxLayout>

#include "CAboutDlg.h"
#include "CLanguage.h"
#include "CMySQLConfig.h"
#include "CNVRControl.h"
#include "DebugLog.h"
#include "ProgramIcon.h"
#include "ProgramServices.h"
#include "ServerSettings.h"
#include "WindowHelpers.h"

// Atomic because the UI thread and the server thread both write it.
std::atomic<int> g_bTrayMenuOn(0);
CQMNVRServerDlg *g_pServerDlg = nullptr;

namespace {

// Each value is stored as a property of its menu action, and the handler in BuildMenu compares
// against it.
enum MenuCommand {
    ID_START = 32771,
    ID_ONLINE_HELP = 32781,
    ID_ABOUT = 32782,
    ID_RUN_WHEN_STARTUP = 32785,
    ID_EXIT = 32779,
};

QAction *Item(QMenu *menu, const char *text, unsigned id)
{
    QAction *a = menu->addAction(QString::fromUtf8(text));
    a->setProperty(CLANGUAGE_ID_PROPERTY, id);
    return a;
}

QString Prompt(const wchar_t *id, const wchar_t *def)
{
    return QString::fromStdString(PromptText(id, def)).trimmed();
}

} // namespace

CQMNVRServerDlg::CQMNVRServerDlg()
    : QDialog(nullptr, Qt::FramelessWindowHint | Qt::Window), m_bStart(0), m_pNVRControl(nullptr),
      m_hServerThread(nullptr), m_Menu(nullptr), m_TrayIcon(nullptr), m_Picture(nullptr), m_StartItem(nullptr),
      m_RunWhenStartup(nullptr), m_LanguageMenu(nullptr), m_CheckedLanguage(nullptr), m_nExitCode(0)
{
    g_pServerDlg = this;
    setProperty(CLANGUAGE_ID_PROPERTY, 102u);
    setWindowTitle("deskhub");
    setWindowIcon(ProgramIcon());
    resize(339, 251);
    move(0, 0);
    m_Picture = new QLabel(this);
    m_Picture->setProperty(CLANGUAGE_ID_PROPERTY, 1002u);
    m_Picture->setAlignment(Qt::AlignCenter);
    m_Picture->setText("deskhub");
    QVBoxLayout *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_Picture);
    QPainterPath rounded;
    // Rounds the corners with a radius of 5 pixels. The rectangle repeats the size given to
    // resize, so the two must change together or the mask cuts into the window.
    rounded.addRoundedRect(QRectF(0, 0, 339, 251), 5, 5);
    setMask(QRegion(rounded.toFillPolygon().toPolygon()));

    BuildMenu();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_TrayIcon = new QSystemTrayIcon(windowIcon(), this);
        // With no context menu set, Qt opens nothing by itself and a right click reaches
        // OnTrayActivated, which can refuse the menu.
        m_TrayIcon->setContextMenu(nullptr);
        m_TrayIcon->setToolTip("deskhub");
        connect(m_TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
            OnTrayActivated((int)r);
        });
        m_TrayIcon->show();
    } else {
        cv_debug_print("no system tray here: the tray icon is not shown");
    }

    // Centres the window on the primary screen: on 1920x1080 at 0,0 the centres are 959,539 and
    // 169,125, so the window goes to 790,414.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    show();
    // Comes after BuildMenu because ToggleServer changes the text of m_StartItem.
    ToggleServer();
}

CQMNVRServerDlg::~CQMNVRServerDlg()
{
    // The worker uses this object, so it must be joined before the members go away.
    Shutdown();
    g_pServerDlg = nullptr;
}

void CQMNVRServerDlg::BuildMenu()
{
    m_Menu = new QMenu(this);
    m_StartItem = Item(m_Menu, "Start", ID_START);
    m_Menu->addSeparator();
    m_LanguageMenu = m_Menu->addMenu("Change Language");
    m_LanguageMenu->addAction("");   // replaced by the first language
    m_Menu->addSeparator();
    QMenu *help = m_Menu->addMenu("Help");
    Item(help, "Online Help", ID_ONLINE_HELP);
    help->addSeparator();
    Item(help, "About", ID_ABOUT);
    m_Menu->addSeparator();
    m_RunWhenStartup = Item(m_Menu, "Run When Startup", ID_RUN_WHEN_STARTUP);
    m_RunWhenStartup->setCheckable(true);
    m_RunWhenStartup->setChecked(AutostartEntryExists("deskhub"));
    m_Menu->addSeparator();
    Item(m_Menu, "Exit", ID_EXIT);

    CLanguage::BuildLanguageMenu(m_LanguageMenu);
    // Remembers the current language so that OnLanguage can tell a real change. If no item is
    // checked the pointer stays null and the first choice counts as a change.
    for (QAction *a : m_LanguageMenu->actions())
        if (a->isChecked())
            m_CheckedLanguage = a;
    // Only the empty placeholder is left, so no language was added; it is disabled so that it
    // cannot be chosen.
    if (m_LanguageMenu->actions().size() == 1 && m_LanguageMenu->actions().first()->text().isEmpty())
        m_LanguageMenu->actions().first()->setEnabled(false);
    RetranslateMenu();

    // Qt also emits triggered on the top menu for actions in its submenus, so this one connection
    // covers Help and the languages too.
    connect(m_Menu, &QMenu::triggered, this, [this](QAction *a) {
        unsigned id = a->property(CLANGUAGE_ID_PROPERTY).toUInt();
        // Language items use the ids from first to first + 30, both included. The fixed commands
        // are tested earlier and would win if the ranges met; an action without the property reads
        // as 0.
        unsigned first = CLanguage::GetFirstCommandId();
        if (id == ID_START)
            ToggleServer();
        else if (id == ID_ONLINE_HELP)
            QDesktopServices::openUrl(QUrl(QString::fromStdString(GetServerSettings().supportUrl)));
        else if (id == ID_ABOUT)
            OnAbout();
        else if (id == ID_RUN_WHEN_STARTUP)
            OnRunWhenStartup();
        else if (id == ID_EXIT)
            ExitProgram();
        else if (id >= first && id <= first + 30)
            OnLanguage(a);
    });
}

void CQMNVRServerDlg::RetranslateMenu()
{
    CLanguage::TranslateMenu(m_Menu, L"SERVERMENU", nullptr);
    // Set after the translation, so that the item follows the running state whatever text
    // TranslateMenu gave it.
    SetStartItemText(m_bStart);
}

void CQMNVRServerDlg::SetStartItemText(bool started)
{
    m_StartItem->setText(started ? Prompt(L"100109", L"Stop") : Prompt(L"100110", L"Start"));
}

void CQMNVRServerDlg::OnLanguage(QAction *item)
{
    // The action group has already checked the item; the language that was
    // already chosen changes nothing.
    if (item == m_CheckedLanguage)
        return;
    // Stored before the switch so that choosing the same item again is ignored. The item's own
    // text is the name SetLanguage receives.
    m_CheckedLanguage = item;
    std::wstring name = item->text().toStdWString();
    CLanguage::SetLanguage(name.c_str());
    RetranslateMenu();
}

void CQMNVRServerDlg::OnRunWhenStartup()
{
    // Decides by the entry on disk and not by the check mark, which Qt has already flipped when a
    // checkable action triggers. The mark is then set from the outcome, so a failed write leaves
    // it unchecked.
    if (AutostartEntryExists("deskhub")) {
        DeleteAutostartEntry("deskhub");
        m_RunWhenStartup->setChecked(false);
    } else {
        std::string exe = ExecutableFolder() + "/deskhub";
        m_RunWhenStartup->setChecked(WriteAutostartEntry("deskhub", exe) != 0);
    }
}

void CQMNVRServerDlg::closeEvent(QCloseEvent *event)
{
    // The window stays alive when it is closed; only the event loop is told to end, and the
    // teardown follows once exec has returned.
    event->ignore();
    ExitProgram();
}

void CQMNVRServerDlg::ExitProgram()
{
    // exit() acts only on a running loop. A failed start is reported through a queued call, so it
    // gets here even if the worker failed before main entered exec.
    qApp->exit(m_nExitCode);
}

void CQMNVRServerDlg::CheckRunWhenStartup()
{
    m_RunWhenStartup->setChecked(true);
}

void CQMNVRServerDlg::OnAbout()
{
    // exec() runs a nested event loop in which tray clicks still arrive. With the flag at 0 they
    // raise the window and cannot open a second about box.
    g_bTrayMenuOn = 0;
    CAboutDlg about(this);
    about.exec();
    g_bTrayMenuOn = 1;
}

void CQMNVRServerDlg::OnTrayActivated(int reason)
{
    // A right-button release or a left double-click; nothing else.
    if (reason != QSystemTrayIcon::Context && reason != QSystemTrayIcon::DoubleClick)
        return;
    if (!g_bTrayMenuOn) {
        raise();
        activateWindow();
        return;
    }
    if (reason == QSystemTrayIcon::DoubleClick)
        OnAbout();
    else
        m_Menu->popup(QCursor::pos());
}

void CQMNVRServerDlg::WaitServerThread()
{
    // Clearing the handle makes a repeated call do nothing. The server thread itself must not call
    // this, as it would wait for its own end.
    if (m_hServerThread) {
        cv_thread_join(m_hServerThread);
        cv_free(m_hServerThread);
        m_hServerThread = nullptr;
    }
}

void CQMNVRServerDlg::ToggleServer()
{
    if (!m_bStart)
        m_StartItem->setText(Prompt(L"100109", L"Stop"));
    g_bTrayMenuOn = 0;
    show();
    // Joining first keeps two toggles from running at once, so m_pNVRControl needs no lock. The UI
    // thread blocks here while an earlier start or stop is unfinished.
    WaitServerThread();
    m_hServerThread = cv_thread_create(0, ServerThread, this);
}

void *CQMNVRServerDlg::ServerThread(void *self)
{
    ((CQMNVRServerDlg *)self)->RunServerToggle();
    return nullptr;
}

// Runs on the server thread; everything the window must do is posted to the
// UI thread, which may be waiting for this thread to end.
void CQMNVRServerDlg::RunServerToggle()
{
    // The state left by the previous toggle picks the direction: non-zero stops the server, 0
    // starts it.
    if (m_bStart) {
        m_pNVRControl->UninitControl();
        delete m_pNVRControl;
        m_pNVRControl = nullptr;
        m_bStart = 0;
        g_bTrayMenuOn = 1;
        // The call is bound to this window, so Qt drops it if the window is destroyed before it
        // runs.
        QMetaObject::invokeMethod(this, [this] {
            SetStartItemText(false);
            hide();
        }, Qt::QueuedConnection);
        return;
    }
    CNVRControl *control = new CNVRControl();
    // Zero means success. On failure the control is deleted here and m_pNVRControl stays null, so
    // Shutdown finds nothing to stop.
    if (control->InitControl() != 0) {
        delete control;
        std::string text = PromptText(L"100101", L"Server Init Failed!\n");
        WriteDebugLog("%s", text.c_str());
        QMetaObject::invokeMethod(this, [this, text] {
            ShowInfoBox(text, "deskhub");
            // Must be set before ExitProgram, which passes it to the event loop.
            m_nExitCode = 1;
            ExitProgram();
        }, Qt::QueuedConnection);
        return;
    }
    // Stored only after InitControl succeeded, so a non-null pointer means an initialised control.
    m_pNVRControl = control;
    m_bStart = 1;
    char name[256] = {0};
    // Gives the server a default name when the read fails or yields an empty one; a name already
    // stored is kept. The buffer starts zeroed so that the test on its first character is defined.
    if (g_DBConfig.DBGetParam("MServerName", name) != 0 || name[0] == '\0')
        g_DBConfig.DBSetParam("MServerName", "Quillmark");
    g_bTrayMenuOn = 1;
    QMetaObject::invokeMethod(this, [this] {
        SetStartItemText(true);
        hide();
    }, Qt::QueuedConnection);
}

void CQMNVRServerDlg::Shutdown()
{
    // Joining comes first because a running worker may still set or delete m_pNVRControl. A second
    // call, as when the destructor follows main, finds both pointers null.
    WaitServerThread();
    if (m_pNVRControl) {
        m_pNVRControl->UninitControl();
        delete m_pNVRControl;
        m_pNVRControl = nullptr;
    }
    m_bStart = 0;
}

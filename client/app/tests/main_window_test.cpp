// The main window in process under the offscreen platform, on the private
// MariaDB: the commands and their handlers, the rights, the pane counts,
// Return and Esc, the lock, the language switch, the device-notice routing,
// the first start, and the close with its confirmation.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "CAboutDlg.h"
#include "CCORPropertySheet.h"
#include "CCVButton.h"
#include "CCfgDlg.h"
#include "CLiveTab.h"
#include "CIpcCarousel.h"
#include "CMainFrameWnd.h"
#include "CReportCtrl.h"
#include "CMapDlg.h"
#include "CPlaybackTab.h"
#include "CQmCMSView.h"
#include "CPlayDlg.h"
#include "CPlaybackPage.h"
#include "CCVStatic.h"
#include "CToolbarDlg.h"
#include "HostAddress.h"
#include "CUserLockDlg.h"
#include "MonitorRelayout.h"
#include "ShellHooks.h"
#include "UiTestSupport.h"

using namespace deskview;
using uitest::Pump;
using uitest::PumpUntil;
using uitest::Ctrl;

namespace {

// Runs action on the next modal dialog of the class that opens.
void OnModal(const char *className, std::function<void(QDialog *)> action)
{
    // Arm this before the call that opens the dialog. A modal dialog runs its own event loop
    // inside that call, so code placed after it would act only once the dialog had ended. Whatever
    // action captures by reference must still exist when the dialog appears.
    uitest::OnNextModal(action, 5000, className);
}

// The class of every modal dialog that opens while run runs; each is
// closed at once.
std::vector<std::string> ModalsDuring(std::function<void()> run)
{
    std::vector<std::string> seen;
    // The timer fires inside the event loop of a modal dialog that run opens, which is the only
    // place left to act while run is blocked there. Without it a command that opens a dialog would
    // never return to the test.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&seen] {
        QDialog *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // A rejected dialog is hidden, so the visibility check keeps one that is still unwinding
        // from being recorded on a later tick.
        if (dialog && dialog->isVisible()) {
            // className() gives the name with its namespace, such as "clientui::CMultiMonitorCfg",
            // so the expected names in the tests have to be written that way too.
            seen.push_back(dialog->metaObject()->className());
            dialog->reject();
        }
    });
    poll.start(10);
    run();
    // Events keep being handled for a moment after run returns, so a dialog opened by a posted
    // event rather than directly by run is recorded as well.
    Pump(30);
    return seen;
}

// The process's threads, without the pooled ones Qt's painting starts for
// itself (they end on Qt's own idle timeout, and how many there are depends
// on the load).
int Threads()
{
    int n = 0;
    // Linux lists one directory per thread here, and its comm file holds the thread's name. The
    // kernel cuts such names to 15 characters, and "Thread (pooled)" is exactly 15, so the
    // comparison below matches the whole name.
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        // The comparison adds 1 for a name that differs and 0 for a pooled thread. A comm file
        // that cannot be read leaves the name empty, which counts as a thread.
        n += name != "Thread (pooled)";
    }
    return n;
}

// Runs a real main window against the test database, with recording pages in place of judging
// pixels. SetUp prepares the rows, the users and the shared context but opens no window, so a test
// can still change the stored parameters, the language files, the login or the local address
// before it calls Open(). The pages log the calls they receive as text. Take() hands that log over
// and empties it, while Calls() only reads it.
class MainWindow : public uitest::ClientContextTest {
protected:
    void SetUp() override
    {
        uitest::ClientContextTest::SetUp();
        // Rows left in these tables by an earlier test would otherwise show up in the new window's
        // trees and monitor layout.
        ASSERT_EQ(0, db_->Truncate({"orvclient.qmnvr", "orvclient.qmgroup", "orvclient.qmmonitor",
                                    "orvclient.qmnvrchannel"}));
        admin_ = AddUser("admin", "admin-pass", 0);
        restricted_ = AddUser("oper", "oper-pass", 1);
        // Not the first start, unless a test says so.
        db_->Sql("REPLACE INTO orvclient.qmparam (MName, MValue) VALUES ('MFirstRun', '1')");
        // The administrator is the default login. A test of the rights logs in again with the
        // restricted user and 1 before it opens the window.
        LogIn(admin_, 0);
        CLanguage::SetFirstCommandId(101);
        context_->bFullScreen = 0;
        // Web addresses are collected in urls_ instead of starting a browser. Returning true
        // reports the address as opened. The function holds this fixture's pointer, so TearDown
        // has to remove it before the fixture goes.
        clientui::SetUrlOpener([this](const QUrl &url) {
            urls_.push_back(url.toString().toStdString());
            return true;
        });
    }
    void TearDown() override
    {
        // The window goes first, while the database and the context still exist, because its end
        // still stores the live pane count as MViewNum.
        frame_.reset();
        clientui::SetUrlOpener(nullptr);
        uitest::ClientContextTest::TearDown();
    }
    // Builds and shows the window without the startup wait and the sync, so a test starts from a
    // window that is ready at once. The ports are picked from free ones, which keeps parallel runs
    // apart. A test that needs a second window must call frame_.reset() first: reset(new ...)
    // builds the new window before it destroys the old one, so both would be alive together.
    CMainFrameWnd *Open()
    {
        CMainFrameWnd::Options o;
        o.startupWait = false;
        o.sync = false;
        o.core.db.serverPassword = db_->password();
        o.core.link.settings.udpPort = testsupport::FreePort();
        o.core.link.settings.discoveryPort = testsupport::FreePort();
        frame_.reset(new CMainFrameWnd(*context_, o));
        frame_->resize(1280, 720);
        frame_->show();
        Pump(30);
        return frame_.get();
    }
    CQmCMSView *View() { return frame_->View(); }
    void Page(int page) { View()->ActivatePage(page); }
    // An event sent, and what each page recorded of it ("" nothing).
    struct RoutingCase {
        // Label for the failure trace only. The four texts below are compared with the page's
        // whole log, its entries joined by "|", so an additional call fails the case just as a
        // missing one does, and "" demands that the page heard nothing.
        const char *name;
        std::function<void()> send;
        const char *live, *play, *config, *map;
    };
    // Taking the table as an array reference lets the compiler deduce its length N. The logs are
    // emptied before the event and read after a short pump, so deliveries through the event queue
    // are included and no case sees the calls of the one before.
    template <size_t N> void ExpectRouting(const RoutingCase (&cases)[N])
    {
        for (const RoutingCase &c : cases) {
            SCOPED_TRACE(c.name);
            TakeAll();
            c.send();
            Pump(10);
            EXPECT_EQ(QString(c.live), View()->Live()->Take().join("|"));
            EXPECT_EQ(QString(c.play), View()->Playback()->Take().join("|"));
            EXPECT_EQ(QString(c.config), View()->Config()->Take().join("|"));
            EXPECT_EQ(QString(c.map), View()->Map()->Take().join("|"));
        }
    }
    // Drops what opening the window or switching pages has logged, so that the next check sees
    // only the calls of the step under test.
    void TakeAll()
    {
        View()->Live()->Take();
        View()->Playback()->Take();
        View()->Config()->Take();
        View()->Map()->Take();
    }

    int admin_ = 0;
    int restricted_ = 0;
    // The addresses handed to the URL opener, in the order they were asked for.
    std::vector<std::string> urls_;
    // Null until Open() runs. Resetting it ends the window in the middle of a test.
    std::unique_ptr<CMainFrameWnd> frame_;
};

// Walks a table of commands, giving the page that is in front, the dialog expected and the Live
// page's call expected. The dialogs are rejected as soon as they appear, so the table proves that
// a command reaches its handler, not what the dialog does when it is accepted.
TEST_F(MainWindow, EachCommandReachesItsHandler)
{
    Open();
    struct Case {
        int id;
        int page;
        const char *dialog;      // the modal it opens, or NULL
        const char *liveCall;    // the Live page's call, or NULL
    } cases[] = {
        {ID_APP_ABOUT, PAGE_LIVE, "deskview::CAboutDlg", nullptr},
        {ID_DEVICE_SEARCH, PAGE_LIVE, "clientui::CNvrDevSearchDlg", nullptr},
        {ID_CHANGE_PASSWORD, PAGE_LIVE, "clientui::CPasswordDlg", nullptr},
        {ID_LOCAL_SETTING, PAGE_LIVE, "clientui::CLocalCfgDlg", nullptr},
        {ID_MULTI_MONITOR, PAGE_LIVE, "clientui::CMultiMonitorCfg", nullptr},
        {ID_LOG_MANAGEMENT, PAGE_LIVE, "clientui::CCMSLogManageDlg", nullptr},
        {ID_LOG_MANAGEMENT2, PAGE_LIVE, "clientui::CCMSLogManageDlg", nullptr},
        {ID_CAROUSEL_SETTINGS, PAGE_LIVE, "clientui::CIpcCarousel", nullptr},
        {ID_TB_NEXT_PAGE, PAGE_LIVE, nullptr, "NextPage"},
        {ID_TB_LAST_PAGE, PAGE_LIVE, nullptr, "PrevPage"},
        {ID_TB_CAROUSEL, PAGE_LIVE, nullptr, "StartCarousel"},
        {ID_TB_SAVE_VIEW, PAGE_LIVE, "clientui::CGroupName", "AddNewFavorites"},
        {ID_TB_HIDE_PTZ, PAGE_LIVE, nullptr, "LayoutSideBar"},
        {ID_TB_PANE_TOOLBAR, PAGE_LIVE, nullptr, "PositionControls"},
        {ID_TB_FULLSCREEN, PAGE_LIVE, nullptr, "EnterFullScreen"},
        // Not for the Config page: nothing reaches the Live page.
        {ID_TB_NEXT_PAGE, PAGE_CONFIG, nullptr, nullptr},
        {ID_TB_FULLSCREEN, PAGE_MAP, nullptr, nullptr},
        {32771, PAGE_LIVE, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        Page(c.page);
        // Emptied after the page switch and before the command, since activating a page may log
        // calls of its own.
        TakeAll();
        std::vector<std::string> modals = ModalsDuring([&] { frame_->OnCommand(c.id); });
        if (c.dialog)
            EXPECT_EQ(std::vector<std::string>{c.dialog}, modals);
        else
            EXPECT_TRUE(modals.empty());
        // A named call only has to be among those logged, as a handler may make others too. Where
        // none is named the log has to be empty, which is how the Config and Map rows prove that
        // the command was dropped.
        QStringList calls = View()->Live()->Take();
        if (c.liveCall)
            EXPECT_TRUE(calls.contains(c.liveCall)) << calls.join(", ").toStdString();
        else
            EXPECT_TRUE(calls.isEmpty()) << calls.join(", ").toStdString();
        // The full screen command leaves this flag set in the shared context. Cleared here, it
        // cannot change how the next command in the table behaves.
        context_->bFullScreen = 0;
    }
    // The message boxes collect over the whole table, so this one entry also proves that none of
    // the other commands showed a box.
    EXPECT_EQ(std::vector<std::string>{"680004"}, boxes_.shown) << "the carousel has no views to show";
    // Online Help hands the feedback page to the desktop.
    frame_->OnCommand(ID_ONLINE_HELP);
    EXPECT_EQ(std::vector<std::string>{FEEDBACK_WEB_ADDRESS}, urls_);
    // The menu's items run the same handlers.
    std::vector<std::string> modals = ModalsDuring([&] { frame_->Action(ID_MULTI_MONITOR)->trigger(); });
    EXPECT_EQ(std::vector<std::string>{"clientui::CMultiMonitorCfg"}, modals);
}

TEST_F(MainWindow, ThePlanListsStartAndStopReachTheLivePage)
{
    ASSERT_EQ(0, db_->Truncate({"orvclient.qmcarousel"}));
    // The insert and LAST_INSERT_ID() go in one call because the server keeps that value per
    // connection. The two cameras differ in MStatus, 1 for on and 0 for off, and the plan below
    // lists the disabled one first.
    const int on = std::stoi(Scalar("INSERT INTO orvclient.qmnvrchannel (MNvrIpcID, MNvrID, MStatus) VALUES "
                                    "(1, 1, 1); SELECT LAST_INSERT_ID()"));
    const int off = std::stoi(Scalar("INSERT INTO orvclient.qmnvrchannel (MNvrIpcID, MNvrID, MStatus) VALUES "
                                     "(2, 1, 0); SELECT LAST_INSERT_ID()"));
    db_->Sql("INSERT INTO orvclient.qmcarousel (MCarouselName, MNvrIpcIDList, MInterval, MIsDefault) VALUES "
             "('tour', '" + std::to_string(off) + ";" + std::to_string(on) + "', 7, 0)");
    Open();
    Page(PAGE_LIVE);
    struct Case {
        const char *button;
        bool select;
        const char *liveCall;
    } cases[] = {
        {"Start", true, "StartCarouselPlan 1 7"},   // the plan's enabled camera at its interval
        {"Start", false, "StartCarousel"},          // no plan chosen: the page's own
        {"Stop", false, "StopCarousel"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.liveCall);
        TakeAll();
        // Armed before the command, as the carousel dialog blocks it. Only the first case selects
        // the plan, so the second one presses the same Start button with nothing chosen and has to
        // reach the page's own carousel instead.
        uitest::OnNextModal(
            [&](QDialog *d) {
                auto *list = static_cast<clientui::CIpcCarousel *>(d);
                if (c.select)
                    list->List()->SetItemSelected(0, true);
                uitest::Click(list, c.button == std::string("Start") ? IDC_CAROUSEL_START : IDC_CAROUSEL_STOP);
            },
            5000, "clientui::CIpcCarousel");
        frame_->OnCommand(ID_CAROUSEL_SETTINGS);
        EXPECT_TRUE(View()->Live()->Take().contains(c.liveCall));
    }
    // The plan was inserted with MIsDefault 0, so the value 1 comes from the dialog runs above,
    // and the later start without a selection and the stop did not clear it.
    EXPECT_EQ("1", Scalar("SELECT MIsDefault FROM orvclient.qmcarousel"));
}

// Sync play is a toggle. Starting from 9 panes makes the effect visible: the first press brings
// the count to 4, sets both flags and disables the 9 button, and the second press clears the flags
// and enables the button again.
TEST_F(MainWindow, SyncPlayOnThePlaybackPageGreysThePaneCounts)
{
    Open();
    Page(PAGE_PLAYBACK);
    frame_->SetViewNum(9);
    TakeAll();
    frame_->OnCommand(ID_TB_SYNC);
    EXPECT_EQ(1, context_->bSyncPlayMode.load());
    EXPECT_EQ(1, context_->bPaneToolbarHidden.load());
    EXPECT_EQ(4, frame_->PlayViewNum());
    EXPECT_TRUE(View()->Playback()->Calls().contains("ResumeAndStopPlayingPanes"));
    EXPECT_FALSE(frame_->Toolbar()->Button(clientui::IDC_TB_9)->isEnabled());
    frame_->OnCommand(ID_TB_SYNC);
    EXPECT_EQ(0, context_->bSyncPlayMode.load());
    EXPECT_EQ(0, context_->bPaneToolbarHidden.load());
    EXPECT_TRUE(View()->Playback()->Calls().contains("StopSyncPlayer"));
    EXPECT_TRUE(frame_->Toolbar()->Button(clientui::IDC_TB_9)->isEnabled());
    // On the Live page the button does nothing.
    Page(PAGE_LIVE);
    // Both flags were cleared by the second press, so a handler that ignored the page in front
    // would turn the mode on here and leave 1.
    frame_->OnCommand(ID_TB_SYNC);
    EXPECT_EQ(0, context_->bSyncPlayMode.load());
}

TEST_F(MainWindow, ARestrictedUserIsRefusedEachCheckedCommand)
{
    // The login is replaced before the window opens, so the window lives under the restricted user
    // from its start.
    LogIn(restricted_, 1);
    Open();
    const int checked[] = {ID_DEVICE_SEARCH, ID_LOCAL_SETTING, ID_LOG_MANAGEMENT, ID_LOG_MANAGEMENT2,
                           ID_CAROUSEL_SETTINGS, ID_TB_SERVER_MANAGEMENT, ID_SERVER_MANAGEMENT, ID_TB_SAVE_VIEW,
                           32856, 32875, 32877};
    // A refused command shows box 900143 exactly once and opens no dialog. The boxes are cleared
    // in the loop, so two boxes for one command, or none, fail under that command's id.
    for (int id : checked) {
        SCOPED_TRACE(id);
        Page(PAGE_LIVE);
        TakeAll();
        boxes_.Clear();
        std::vector<std::string> modals = ModalsDuring([&] { frame_->OnCommand(id); });
        EXPECT_TRUE(modals.empty());
        EXPECT_EQ(std::vector<std::string>{"900143"}, boxes_.shown);
        // Saving a view works through a call on the Live page, so a missing dialog alone would not
        // prove that the refusal came before the work.
        EXPECT_FALSE(View()->Live()->Calls().contains("AddNewFavorites"));
    }
    // Showing the hidden side bar again needs the right; hiding it does not.
    boxes_.Clear();
    context_->bSideBarHidden = 0;
    // The same command hides and shows. From 0 the first press hides the bar, giving 1 with no
    // box. The second would show it again, which is refused, so the flag stays 1 and the box
    // appears.
    frame_->OnCommand(ID_TB_HIDE_PTZ);
    EXPECT_EQ(1, context_->bSideBarHidden.load());
    EXPECT_TRUE(boxes_.shown.empty());
    frame_->OnCommand(ID_TB_HIDE_PTZ);
    EXPECT_EQ(1, context_->bSideBarHidden.load());
    EXPECT_EQ(std::vector<std::string>{"900143"}, boxes_.shown);
    context_->bSideBarHidden = 0;
    // Unchecked commands open for anyone.
    EXPECT_EQ(std::vector<std::string>{"clientui::CMultiMonitorCfg"},
              ModalsDuring([&] { frame_->OnCommand(ID_MULTI_MONITOR); }));
}

// The rows build on each other: the counts go on from the row before, while MViewNum is deleted
// ahead of each press. Live goes from 4 to 9 to 36 and Playback from 4 to 16 to 1. Pressing 36 on
// the Playback page leaves its 16 standing, and the Config and Map pages change neither count.
TEST_F(MainWindow, PaneCountsByPageAndButton)
{
    Open();
    ASSERT_EQ(4, frame_->LiveViewNum()) << "no MViewNum: four panes";
    struct Case {
        int page;
        int button;
        const char *stored;      // MViewNum afterwards ("" none)
        int live, play;          // the counts afterwards
        bool laidOut;            // the page was laid out again
    } cases[] = {
        {PAGE_LIVE, clientui::IDC_TB_9, "9", 9, 4, true},
        {PAGE_LIVE, clientui::IDC_TB_9, "", 9, 4, false},     // the current count again
        {PAGE_LIVE, clientui::IDC_TB_36, "36", 36, 4, true},
        {PAGE_PLAYBACK, clientui::IDC_TB_16, "", 36, 16, true},
        {PAGE_PLAYBACK, clientui::IDC_TB_16, "", 36, 16, false},
        {PAGE_PLAYBACK, clientui::IDC_TB_36, "", 36, 16, false},  // 36 is the Live page's only
        {PAGE_PLAYBACK, clientui::IDC_TB_1, "", 36, 1, true},
        {PAGE_CONFIG, clientui::IDC_TB_4, "", 36, 1, false},
        {PAGE_MAP, clientui::IDC_TB_36, "", 36, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.page) + " " + std::to_string(c.button));
        // With the row gone, a stored value can only come from this press. Pressing the current
        // count again therefore shows up as "" rather than as the 9 stored before.
        db_->Sql("DELETE FROM orvclient.qmparam WHERE MName = 'MViewNum'");
        Page(c.page);
        TakeAll();
        frame_->OnCommand(c.button);
        EXPECT_EQ(c.stored, Param("MViewNum"));
        EXPECT_EQ(c.live, frame_->LiveViewNum());
        EXPECT_EQ(c.play, frame_->PlayViewNum());
        QStringList live = View()->Live()->Take(), play = View()->Playback()->Take();
        // The two calls are compared as a whole and in order: the maximized pane is given up
        // before the controls are positioned. Playback uses a different name for the first step. A
        // page that was not laid out must have logged nothing.
        QStringList expected = c.laidOut && c.page == PAGE_LIVE ? QStringList{"ClearMaximizedPane", "PositionControls"}
                                                                : QStringList{};
        EXPECT_EQ(expected.join(","), live.join(","));
        expected = c.laidOut && c.page == PAGE_PLAYBACK ? QStringList{"ResetMaximizedView", "PositionControls"}
                                                        : QStringList{};
        EXPECT_EQ(expected.join(","), play.join(","));
    }
    // The window's end stores the live count.
    frame_.reset();
    // The last row of the table deleted MViewNum and stored nothing, so this 36 was written by the
    // window's end.
    EXPECT_EQ("36", Param("MViewNum"));
}

TEST_F(MainWindow, ReturnAndEscCloseNothingAndLeaveFullScreen)
{
    Open();
    QWidget *page = View()->Live();
    // Both Return keys are tried because Qt tells the main key from the keypad's Enter. The key
    // goes to the page and to the frame, since either may hold the focus, and it must have no
    // effect outside full screen.
    for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        TakeAll();
        QTest::keyClick(page, (Qt::Key)key);
        QTest::keyClick(frame_.get(), (Qt::Key)key);
        EXPECT_TRUE(frame_->isVisible());
        EXPECT_TRUE(page->isVisible());
        EXPECT_TRUE(View()->Live()->Calls().isEmpty());
        frame_->OnCommand(ID_TB_FULLSCREEN);
        ASSERT_EQ(1, context_->bFullScreen.load());
        QTest::keyClick(page, (Qt::Key)key);
        EXPECT_EQ(0, context_->bFullScreen.load());
        // The log was last emptied at the top of the loop, so it holds exactly the entry and the
        // exit. The earlier presses in normal view added nothing.
        EXPECT_EQ(QStringList({"EnterFullScreen", "ExitFullScreen"}), View()->Live()->Calls());
    }
    // A dialog of its own keeps its Esc.
    bool ended = false;
    OnModal("deskview::CAboutDlg", [&](QDialog *d) {
        QTest::keyClick(d, Qt::Key_Escape);
        // Noted inside the action, while the dialog surely still exists. Once the command has
        // returned, the pointer may no longer be valid.
        ended = !d->isVisible();
    });
    frame_->OnCommand(ID_APP_ABOUT);
    EXPECT_TRUE(ended);
}

// Locks by command, then tries a wrong and the right password. The lock shows in the context flag,
// in the disabled view and toolbar and in the view's lock state, and all of them have to change
// together. Log type 7 counts the lock and type 8 the unlock, so the failed try must add no row of
// type 8.
TEST_F(MainWindow, LockAndUnlock)
{
    Open();
    frame_->OnCommand(ID_TB_LOCK);
    EXPECT_EQ(1, context_->bLocked.load());
    EXPECT_FALSE(View()->isEnabled());
    EXPECT_FALSE(frame_->Toolbar()->isEnabled());
    EXPECT_EQ(VIEW_LOCKED, View()->LockState());
    EXPECT_EQ(1, LogRows(7));
    // A click on the locked frame offers the unlock; a wrong password keeps it locked.
    int offered = 0;
    bool stayedOpen = false;
    auto answer = [&](const char *password) {
        // The password is captured by value because this action runs later, on the click, when the
        // parameter of answer is already gone. The counters are locals of the test and can be
        // captured by reference.
        OnModal("clientui::CUserLockDlg", [&, password](QDialog *d) {
            offered++;
            Ctrl<QLineEdit>(d, clientui::IDC_LOCK_PASSWORD)->setText(password);
            static_cast<clientui::CUserLockDlg *>(d)->OnOK();
            stayedOpen = d->isVisible();
            // A dialog that stayed open has to be ended here, or its event loop would keep the
            // mouse click below from returning.
            if (stayedOpen)
                d->reject();
        });
    };
    answer("wrong-pass");
    // The toolbar is disabled at this point, so this also proves that a click on a disabled part
    // of the window still leads to the unlock dialog.
    QTest::mouseClick(frame_->Toolbar(), Qt::LeftButton, Qt::NoModifier, QPoint(700, 10));
    EXPECT_EQ(1, offered);
    EXPECT_TRUE(stayedOpen) << "a wrong password leaves the dialog open";
    EXPECT_EQ(1, context_->bLocked.load());
    EXPECT_FALSE(View()->isEnabled());
    EXPECT_EQ(0, LogRows(8));
    answer("admin-pass");
    QTest::mouseClick(View(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_EQ(2, offered);
    EXPECT_FALSE(stayedOpen);
    EXPECT_EQ(0, context_->bLocked.load());
    EXPECT_TRUE(View()->isEnabled());
    EXPECT_TRUE(frame_->Toolbar()->isEnabled());
    EXPECT_EQ(VIEW_UNLOCKED, View()->LockState());
    EXPECT_EQ(1, LogRows(8));
    // Unlocked, a click offers nothing.
    QTest::mouseClick(View(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    Pump(50);
    EXPECT_EQ(2, offered);
}

TEST_F(MainWindow, TheLanguageSwitchRetitlesMenuTabsAndTips)
{
    // The language files have to be in place before LoadLanguage() and Open(), since the language
    // menu is built from them. Two files give two menu entries, and LangID 1033 in Language.ini
    // makes English the checked one. Each file has texts for the menu, the tabs and the tip, so
    // one switch shows whether all three were renewed.
    std::string lang = program_.path() + "/Lang";
    mkdir(lang.c_str(), 0700);
    testsupport::WriteFile(lang + "/a_english.lng",
                           "[LANGUAGE]\nLanguage=English\nLangID=1033\n[MENU]\n|0=File\n32809=Lock\n"
                           "[PROMPT]\n600002=Live View\n600004=Map\n900063=Lock\n");
    testsupport::WriteFile(lang + "/b_deutsch.lng",
                           "[LANGUAGE]\nLanguage=Deutsch\nLangID=1031\n[MENU]\n|0=Datei\n32809=Sperren\n"
                           "[PROMPT]\n600002=Livebild\n600004=Karte\n900063=Sperren\n");
    testsupport::WriteFile(lang + "/Language.ini", "[Main]\nLanguage=1033\n");
    CLanguage::LoadLanguage();
    Open();
    QMenu *language = frame_->LanguageMenu();
    ASSERT_EQ(2, language->actions().size());
    QAction *english = language->actions()[0], *deutsch = language->actions()[1];
    EXPECT_TRUE(english->isChecked());
    EXPECT_EQ(QString("File"), frame_->MenuBar()->actions()[0]->text());
    TakeAll();
    deutsch->trigger();
    EXPECT_EQ(QString("Datei"), frame_->MenuBar()->actions()[0]->text());
    EXPECT_EQ(QString("Sperren"), frame_->Action(ID_FILE_LOCK)->text());
    EXPECT_EQ(QString("Livebild"), View()->Sheet()->tabText(PAGE_LIVE));
    EXPECT_EQ(QString("Karte"), View()->Sheet()->tabText(PAGE_MAP));
    EXPECT_EQ(QString("Sperren"), frame_->Toolbar()->Button(clientui::IDC_TB_LOCK)->toolTip());
    EXPECT_TRUE(View()->Live()->Calls().contains("ReloadLanguage"));
    EXPECT_TRUE(View()->Config()->Calls().contains("ApplyLanguage"));
    // Choosing the checked language again does nothing.
    TakeAll();
    // Triggering a checkable action can clear its check mark unless an exclusive group holds it,
    // so the mark is tested along with the missing reload.
    deutsch->trigger();
    EXPECT_TRUE(deutsch->isChecked());
    EXPECT_TRUE(View()->Live()->Calls().isEmpty());
    english->trigger();
    EXPECT_EQ(QString("File"), frame_->MenuBar()->actions()[0]->text());
    EXPECT_EQ(QString("Map"), View()->Sheet()->tabText(PAGE_MAP));
    // The window ends before its texts are taken away. The loaded language is static state that
    // outlives the fixture, so the files are removed and the language is loaded again, which keeps
    // these texts out of later tests.
    frame_.reset();
    unlink((lang + "/Language.ini").c_str());
    unlink((lang + "/a_english.lng").c_str());
    unlink((lang + "/b_deutsch.lng").c_str());
    CLanguage::LoadLanguage();
}

// The first number a page logs is the kind of change and the second the id concerned. A server
// state of -1 becomes kind 5, 0 becomes 6 and 1 becomes 7, while state 2 is dropped. Kinds 5 to 8
// concern servers and reach all four pages, kinds 1, 2 and 4 pass the Config page by, and kind 3
// goes to the Live page alone.
TEST_F(MainWindow, DeviceNoticesReachTheirPages)
{
    Open();
    clientcore::CServerEvents &server = frame_->Core().ServerEvents();
    clientcore::CDeviceEvents &device = frame_->Core().DeviceEvents();
    const RoutingCase cases[] = {
        {"disconnected", [&] { emit server.serverState(7, -1); }, "NotifyDeviceChange 5 7", "UpdateTreeCtrl 5 7",
         "UpdateTreeCtrl 5 7", "UpdateTreeCtrl 5 7"},
        {"disabled", [&] { View()->NotifyServerState(7, 0); }, "NotifyDeviceChange 6 7", "UpdateTreeCtrl 6 7",
         "UpdateTreeCtrl 6 7", "UpdateTreeCtrl 6 7"},
        {"connected", [&] { emit server.serverState(7, 1); }, "NotifyDeviceChange 7 7", "UpdateTreeCtrl 7 7",
         "UpdateTreeCtrl 7 7", "UpdateTreeCtrl 7 7"},
        {"another state", [&] { emit server.serverState(7, 2); }, "", "", "", ""},
        {"channel notice", [&] { emit device.deviceNotify(3, 11); }, "NotifyDeviceChange 3 11", "", "", ""},
        {"channel update", [&] { emit device.deviceNotify(4, 11); }, "NotifyDeviceChange 4 11",
         "UpdateTreeCtrl 4 11", "", "UpdateTreeCtrl 4 11"},
        {"cameras switched", [&] { View()->NotifyServerCamerasChanged(7); }, "NotifyDeviceChange 1 7",
         "UpdateTreeCtrl 1 7", "", "UpdateTreeCtrl 1 7"},
        {"stream mode", [&] { View()->NotifyChannelStreamChanged(11); }, "NotifyDeviceChange 2 11",
         "UpdateTreeCtrl 2 11", "", "UpdateTreeCtrl 2 11"},
        {"servers changed", [&] { View()->NotifyServerChanged(-1); }, "NotifyDeviceChange 8 -1",
         "UpdateTreeCtrl 8 -1", "UpdateTreeCtrl 8 -1", "UpdateTreeCtrl 8 -1"},
        {"alarm", [&] { emit device.cameraAlarm(11, 1); }, "OnCameraAlarm 11 1", "SetCameraAlarmState 11 1", "",
         "SetCameraAlarmState 11 1"},
        {"recording", [&] { emit device.recordState(11, 2); }, "SetCameraIndicatorState 11 2", "", "", ""},
        {"tree image", [&] { emit device.channelImage(11, 3); }, "SetCameraTreeState 11 3",
         "SetCameraStatusIcon 11 3", "", "SetCameraStatusIcon 11 3"},
    };
    ExpectRouting(cases);

    // The storage pass's warning, naming the record root, on the toolbar.
    clientui::CToolbarDlg *bar = frame_->Toolbar();
    // The first argument switches the warning on with 1 and off with 0. Only the two ends of the
    // text are tested, the root letter and the size, since the words between them depend on the
    // language.
    emit frame_->Core().LiveEvents().storageWarning(1, 'F', 500);
    EXPECT_EQ(TOOLBAR_WARNING_SHOWN, bar->WarningMode());
    EXPECT_TRUE(bar->WarningText()->text().startsWith("F ")) << bar->WarningText()->text().toStdString();
    EXPECT_TRUE(bar->WarningText()->text().endsWith(" 500M"));
    emit frame_->Core().LiveEvents().storageWarning(0, 'F', 500);
    EXPECT_EQ(TOOLBAR_WARNING_HIDDEN, bar->WarningMode());
}

// Emits the tree changes as the core does and checks which trees follow. The Map page hears all of
// them. The Live page gets the additions, renames and moves but no removal, and the Config page
// hears nothing of single cameras, only the reload of a server's cameras.
TEST_F(MainWindow, TreeChangesReachTheTreesOfTheirPages)
{
    Open();
    clientcore::CDeviceEvents &device = frame_->Core().DeviceEvents();
    // Value-initialized, so the fields not set below are zero. The two ids are the ones that come
    // back in "AddCameraToTree 7 11 4", where 4 is the signal's second argument.
    NvrChannelRow channel{};
    channel.MNvrChannelID = 11;
    channel.MNvrID = 7;
    // The Playback page hears the tree changes from the frame itself: its tab
    // records only the reload's kind 1, which the page has from the view.
    const RoutingCase cases[] = {
        {"group added", [&] { emit device.groupAdded(3, "G"); }, "AddGroupToTree 3", "", "AddGroupToTree 3",
         "AddGroupToTree 3"},
        {"group renamed", [&] { emit device.groupRenamed(3, "H"); }, "RenameGroupInTree 3", "",
         "RenameGroupInTree 3", "RenameGroupInTree 3"},
        {"group removed", [&] { emit device.groupRemoved(3); }, "", "", "DeleteGroupFromTree 3",
         "DeleteGroupFromTree 3"},
        {"server added", [&] { emit device.serverAdded(3, 7, "S"); }, "AddServerToTree 3 7", "",
         "AddServerToTree 3 7", "AddServerToTree 3 7"},
        {"server renamed", [&] { emit device.serverRenamed(7, "T"); }, "RenameServerInTree 7", "",
         "RenameServerInTree 7", "RenameServerInTree 7"},
        {"server removed", [&] { emit device.serverRemoved(3, 7); }, "", "", "DeleteServerFromTree 3 7",
         "DeleteServerFromTree 3 7"},
        {"server moved", [&] { emit device.serverMoved(7, 3, 4); }, "MoveServerInTree 7 3 4", "",
         "MoveServerInTree 7 3 4", "MoveServerInTree 7 3 4"},
        {"camera added", [&] { emit device.channelAdded(channel, 4); }, "AddCameraToTree 7 11 4", "", "",
         "AddCameraToTree 7 11 4"},
        {"camera removed", [&] { emit device.channelRemoved(7, 11); }, "", "", "", "DeleteCameraFromTree 11"},
        {"cameras reloaded", [&] { emit device.serverCamerasReloaded(7); }, "NotifyDeviceChange 1 7",
         "UpdateTreeCtrl 1 7", "RefreshCurrentPage 7", "UpdateTreeCtrl 1 7"},
    };
    ExpectRouting(cases);
}

// The hosted Playback page connects itself to the frame's server and channel
// events; the view's broadcast must not update its tree a second time.
TEST_F(MainWindow, ThePlaybackPageUpdatesItsTreeOncePerEvent)
{
    Open();
    // A fatal check, because the loop below goes through this pointer.
    ASSERT_NE(nullptr, View()->Playback()->Page());
    clientcore::CServerEvents &server = frame_->Core().ServerEvents();
    clientcore::CDeviceEvents &device = frame_->Core().DeviceEvents();
    struct Case {
        const char *name;
        std::function<void()> send;
    } cases[] = {
        {"server disconnected", [&] { emit server.serverState(7, -1); }},
        {"server connected", [&] { emit server.serverState(7, 1); }},
        {"channel updated", [&] { emit device.deviceNotify(4, 11); }},
        {"cameras reloaded", [&] { emit device.serverCamerasReloaded(7); }},
    };
    // Lets updates still pending from the opening run out before the counting starts.
    Pump(30);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new spy for each case starts at 0, so the count belongs to one event. A result of 0
        // would mean that the page is not connected, and 2 that the view's broadcast updates the
        // tree in addition to the page's own connection.
        QSignalSpy updates(&View()->Playback()->Page()->Core(), &clientcore::CPlaybackPage::treeChanged);
        c.send();
        Pump(10);
        EXPECT_EQ(1, updates.count());
    }
}

TEST_F(MainWindow, NoPageTabIsNarrowerThan72Pixels)
{
    Open();
    clientui::CExTabCtrl *tabs = View()->Sheet()->TabCtrl();
    const QString longTitle = "A page title far longer than the narrowest tab";
    struct Case {
        QString title;
        // Separates the two sides of the rule: a short caption is widened to 72, while a long one
        // must still get more and not be held at the minimum.
        bool wider;   // the caption alone needs more than the minimum
    } cases[] = {{"M", false}, {"Map", false}, {longTitle, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        View()->Sheet()->SetPageTitle(PAGE_MAP, c.title);
        // The new title takes effect in the tab bar's layout through events, so the width is read
        // only after they have been handled.
        Pump(10);
        int width = tabs->tabRect(PAGE_MAP).width();
        EXPECT_GE(width, 72);
        if (c.wider)
            EXPECT_GT(width, 72);
    }
    for (int i = 0; i < tabs->count(); i++)
        EXPECT_GE(tabs->tabRect(i).width(), 72) << i;
}

// The address the network wait found is what the pages read as this
// computer's; without one the frame takes the first of its interfaces.
TEST_F(MainWindow, TheLocalAddressIsTheNetworkWaitsElseTheFramesOwn)
{
    struct Case {
        const char *waitFound;
        std::string kept;
    } cases[] = {{"192.0.2.7", "192.0.2.7"}, {"", FirstHostAddress(true)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.waitFound);
        // Set before the window opens, which is when the frame decides whether to keep the address
        // or look for its own. An empty text stands for a wait that found nothing, and the
        // expected value then comes from the same lookup over the interfaces.
        context_->localIP.Set(c.waitFound);
        Open();
        EXPECT_EQ(c.kept, context_->localIP.Get().toStdString());
        frame_.reset();
    }
}

TEST_F(MainWindow, TheFirstStartOpensOnConfigAndTheNextOnLive)
{
    // SetUp marks the first start as done. Deleting the row makes this window a first start again.
    db_->Sql("DELETE FROM orvclient.qmparam WHERE MName = 'MFirstRun'");
    bool searched = false;
    // Armed before Open(), because the search dialog may already appear while Open() handles
    // events.
    OnModal("clientui::CNvrDevSearchDlg", [&](QDialog *d) {
        searched = true;
        d->reject();
    });
    Open();
    EXPECT_EQ(PAGE_CONFIG, View()->ActivePage());
    // Waited for rather than read at once, as the command and the search follow the opening
    // through the event loop.
    EXPECT_TRUE(PumpUntil([&] { return View()->Config()->Calls().contains("ServerManagementCommand 32920"); }));
    EXPECT_TRUE(PumpUntil([&] { return searched; })) << "the first start runs the LAN search";
    EXPECT_EQ("1", Param("MFirstRun"));
    EXPECT_EQ(1, context_->bCtrlMsgEnabled.load());
    frame_.reset();
    // The first window has stored MFirstRun as 1, so this one opens on the Live page. The pump
    // below gives a wrongly repeated first start the time to show itself.
    Open();
    EXPECT_EQ(PAGE_LIVE, View()->ActivePage());
    Pump(30);
    EXPECT_FALSE(View()->Config()->Calls().join(",").contains("32920"));
}

TEST_F(MainWindow, AnExitNotConfirmedKeepsEverythingRunning)
{
    Open();
    // Rejecting the password dialog stands for a user who changes his mind, and close() must then
    // leave the window and the control messages as they were.
    OnModal("clientui::CUserLockDlg", [](QDialog *d) { d->reject(); });
    frame_->close();
    EXPECT_TRUE(frame_->isVisible());
    EXPECT_FALSE(frame_->CloseConfirmed());
    EXPECT_EQ(1, context_->bCtrlMsgEnabled.load());
    // A control message is still dispatched.
    QObject searcher;
    // Registered as the search dialog, so that the message has a receiver to go to. The object is
    // local to the test, which is why it is taken out of the slot again before the test ends.
    context_->dialogs.Register(clientcore::DialogSlot::CameraSearchDlg, &searcher, 1);
    int finished = 0;
    QObject::connect(&frame_->Core().ServerEvents(), &clientcore::CServerEvents::deviceSearchFinish, &searcher,
                     [&] { finished++; });
    clientcore::ClientCtrlMsg *msg =
        clientcore::NewClientCtrlMsg(clientcore::MSG_CTRL_DEVICE_SEARCH_FINISH, "127.0.0.1", 1, 1, nullptr, 0, 0);
    ASSERT_EQ(0, context_->CtrlMsgs().PushClientMsg(msg));
    // The message was put in a queue, so the signal comes only after events have been handled.
    // This is what proves the dispatch still runs, beyond the flag merely reading 1.
    EXPECT_TRUE(PumpUntil([&] { return finished == 1; }));
    context_->dialogs.Unregister(clientcore::DialogSlot::CameraSearchDlg, &searcher);
}

TEST_F(MainWindow, AConfirmedExitEndsTheOpenDialogsTheGateAndEveryThread)
{
    // A first window and its end, so whatever Qt starts once is counted.
    Open();
    frame_.reset();
    int before = Threads();
    // The monitor is stored as the console, -1. The confirmed exit has to give this role back,
    // which the check for 0 further down relies on.
    db_->Sql("INSERT INTO orvclient.qmmonitor (MMonitorIndex, MMonitorName, MMonitorType, MMonitorViewNum, "
             "MAlarmViewNum) VALUES (1, 'screen', -1, 4, 1)");
    Open();
    EXPECT_GT(Threads(), before);
    // Starts at a value that the exit does not report, so the wait for 0 ends only when the closed
    // signal has really come.
    int code = -1;
    QObject::connect(frame_.get(), &CMainFrameWnd::closed, [&](int c) { code = c; });
    // QPointer turns null when its dialog is deleted, so the checks after the exit hold for a
    // dialog that is hidden and for one that is already gone.
    QPointer<QDialog> outer, inner;
    bool confirmed = false, sawBoth = false;
    // Three dialogs are stacked, each opened from the action of the one below. The monitor
    // dialog's action opens the About dialog, whose action closes the window, whose confirmation
    // takes the password. Each next action is armed just before the call that opens its dialog,
    // because that call blocks. The confirmed exit has to unwind all these event loops before the
    // outermost command returns.
    OnModal("clientui::CMultiMonitorCfg", [&](QDialog *a) {
        outer = a;
        OnModal("deskview::CAboutDlg", [&](QDialog *b) {
            inner = b;
            sawBoth = outer && outer->isVisible() && b->isVisible();
            OnModal("clientui::CUserLockDlg", [&](QDialog *confirm) {
                Ctrl<QLineEdit>(confirm, clientui::IDC_LOCK_PASSWORD)->setText("admin-pass");
                static_cast<clientui::CUserLockDlg *>(confirm)->OnOK();
                confirmed = !confirm->isVisible();
            });
            frame_->close();
        });
        frame_->OnCommand(ID_APP_ABOUT);
    });
    frame_->OnCommand(ID_MULTI_MONITOR);
    ASSERT_TRUE(PumpUntil([&] { return code == 0; }, 8000));
    EXPECT_TRUE(confirmed);
    ASSERT_TRUE(sawBoth);
    // Both ended (and their handlers returned, which let them go).
    EXPECT_TRUE(!outer || !outer->isVisible());
    EXPECT_TRUE(!inner || !inner->isVisible());
    EXPECT_EQ(0, context_->bCtrlMsgEnabled.load());
    EXPECT_FALSE(frame_->isVisible());
    // The window is closed but not yet destroyed, so its pages can still be read. Both must have
    // been told to stop before the window's memory is released.
    EXPECT_TRUE(View()->Live()->Calls().contains("SetRunning 0"));
    EXPECT_TRUE(View()->Playback()->Calls().contains("StopPlayBackView -1"));
    EXPECT_EQ("0", Scalar("SELECT MMonitorType FROM orvclient.qmmonitor WHERE MMonitorIndex = 1"));
    frame_.reset();
    // A thread may stay listed for a moment after the window is gone, so the count is polled. It
    // must come back to exactly the number taken after the first window.
    EXPECT_TRUE(testsupport::WaitFor([&] { return Threads() == before; }, std::chrono::seconds(5)))
        << Threads() << " threads, " << before << " before";
}

TEST_F(MainWindow, TheFirstLayoutMarksThePrimaryMonitorAsTheConsole)
{
    // A role stored for the primary monitor from an earlier arrangement.
    db_->Sql("INSERT INTO orvclient.qmmonitor (MMonitorIndex, MMonitorName, MMonitorType, MMonitorViewNum, "
             "MAlarmViewNum) VALUES (1, '', 2, 0, 0)");
    Open();
    // The stored role 2 is replaced by -1, the console, during the opening. The count of 1 below
    // shows that a single layout pass did it.
    EXPECT_EQ("-1", Scalar("SELECT MMonitorType FROM orvclient.qmmonitor WHERE MMonitorIndex = 1"));
    EXPECT_EQ(1, frame_->Monitors().Relayouts());
    EXPECT_EQ(nullptr, frame_->Monitors().FullScreen()) << "the console is no full screen";
}

TEST_F(MainWindow, TheProgramsEndNeedsNoConfirmation)
{
    Open();
    int code = -1;
    QObject::connect(frame_.get(), &CMainFrameWnd::closed, [&](int c) { code = c; });
    // The end runs under the dialog watcher, including the wait for the closed signal, so a
    // password dialog appearing at any point up to then would be recorded and rejected. The exit
    // code passed in, 0, is the one the signal has to carry.
    std::vector<std::string> modals = ModalsDuring([&] {
        frame_->EndProgram(0);
        PumpUntil([&] { return code == 0; });
    });
    EXPECT_EQ(0, code);
    EXPECT_TRUE(modals.empty());
    EXPECT_EQ(0, context_->bCtrlMsgEnabled.load());
}

} // namespace

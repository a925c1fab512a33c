// The Playback page's pane widgets under the offscreen platform: where each
// layout puts them, normal and full screen; the toolbar's buttons, strips
// and texts; a drag that swaps two panes only after 120 ms; the wheel zoom's
// twenty steps; the control bar's buttons in synchronised mode; the pane's
// context menu by pane state and its commands; a snapshot that fails queues
// no folder.
#include <map>

#include <QMenu>
#include <QScreen>
#include <QTest>

#include "CCVStatic.h"
#include "CLivePlayViewDlg.h"
#include "CPlayDlg.h"
#include "CVideoTile.h"
#include "ClientProtocol.h"
#include "DriveMap.h"
#include "FakePlayCameras.h"
#include "PlaybackFakeSource.h"
#include "UiTestSupport.h"

using namespace clientcore;
using namespace clientui;

namespace {

// Drives the page's pane widgets with real mouse events and direct commands, and checks geometry,
// captions, menus and the control messages sent. The fixture has one server with sixteen cameras,
// enough for the largest layout tested, and a link that sends nothing but keeps each control
// action in ops. Most tests call Search first, which sets the sync mode, ticks cameras and fills
// the panes; playing starts with RequestPlay. Others set a pane's fields by hand to reach a state
// without playing anything.
const char kDay[] = "2024-03-05";

class PlaybackPanesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        src.AddServer(1, "S1");
        for (int i = 1; i <= 16; i++)
            src.AddCamera(1, i, "cam" + std::to_string(i));
        src.AddGroup(1, "G1", {1});
        page = std::make_unique<CPlayDlg>(src, nullptr, nullptr, dir.path());
        PlaybackLink link;
        // Both play requests report 0 and are dropped, so ops holds control actions alone and can
        // be compared exactly.
        link.sendPlay = link.sendSyncPlay = [](int, const Datagram &) { return 0; };
        link.sendCtrl = [this](int, const Datagram &d) {
            // Reads the action number back out of the encoded message, so the tests check what
            // would go over the wire.
            ops.push_back(GetInt(d.data(), int(d.size()), off::PC_ACTION));
            return 0;
        };
        page->Core().SetPlayback(link, &cams);
        page->resize(1298, 700);
        page->show();
        uitest::Pump(20);
    }
    // The page goes first, while everything it uses is still there. ops is declared after page and
    // would otherwise be destroyed before it, although the link's lambda writes to it.
    void TearDown() override { page.reset(); }

    // The mode is set before the search that fills the panes. The source has no recordings at all,
    // so the panes take their cameras from the ticks and not from rows found.
    void Search(int cameras, bool sync = false)
    {
        page->Core().SetSyncMode(sync);
        for (int i = 1; i <= cameras; i++)
            page->Core().Tree().SetCheck(page->Core().Tree().Find(PlayTreeNode::Camera, 100 + i)[0], true);
        page->Core().SearchRecordFiles(0, kDay, 0);
        uitest::Pump(20);
    }
    CLivePlayViewDlg *Pane(int index) { return page->PaneWidget(page->Core().GetViewByPaneIndex(index)); }
    // In screen coordinates, since the drag and the wheel zoom need a point that means the same to
    // two widgets.
    QPoint Centre(QWidget *w) { return w->mapToGlobal(w->rect().center()); }

    testsupport::TempDir dir{"playbackpanes"};
    PlaybackFakeSource src;
    FakePlayCameras cams;
    std::unique_ptr<CPlayDlg> page;
    std::vector<int> ops;
};

TEST_F(PlaybackPanesTest, EveryLayoutPlacesItsPanesNormalAndFullScreen)
{
    // In a main window, as the program has it.
    QWidget host;
    host.resize(1298, 700);
    page->setParent(&host);
    host.show();
    uitest::Pump(5);
    // Full screen is entered once and every layout is then set inside it, so the panes must be
    // placed again while the page is a window of its own.
    for (bool full : {false, true}) {
        if (full)
            page->EnterFullScreen();
        for (int n : {1, 2, 4, 6, 9, 13, 16}) {
            page->SetPaneCount(n);
            uitest::Pump(5);
            const QWidget *area = page->PaneArea();
            // The expected places are worked out from the area's present size, which differs
            // between the two modes.
            const PageRect all{0, 0, area->width(), area->height()};
            for (int i = 0; i < n; i++) {
                CLivePlayViewDlg *w = Pane(i);
                ASSERT_TRUE(w) << n << " " << i;
                PageRect r = PaneGeometry(n, i, all, full);
                EXPECT_EQ(w->geometry(), QRect(r.x, r.y, r.w, r.h)) << n << " " << i << " " << full;
                EXPECT_TRUE(w->isVisible());
                // The tile one pixel inside the pane's frame, under the captions.
                EXPECT_EQ(w->Tile()->geometry(), QRect(1, 16, r.w - 2, r.h - 32)) << n << " " << i;
            }
        }
        if (full) {
            EXPECT_TRUE(page->isWindow());
            EXPECT_EQ(page->geometry(), page->screen()->geometry());
            EXPECT_FALSE(page->Tree()->isVisible());
            page->ExitFullScreen();
            EXPECT_FALSE(page->isWindow());
            // Full screen takes the page out of its host, so leaving it must give it back to the
            // same parent.
            EXPECT_EQ(page->parentWidget(), &host);
            EXPECT_TRUE(page->Tree()->isVisible());
        }
    }
    // The page belongs to the fixture's unique_ptr. Left as a child of host, it would be deleted
    // by host's destructor at the end of this test and again in TearDown.
    page->setParent(nullptr);
}

TEST_F(PlaybackPanesTest, ToolbarButtonsStripsAndTexts)
{
    Search(1);
    page->Core().RequestPlay(0, "10:00:00");
    uitest::Pump(5);
    CLivePlayViewDlg *w = Pane(0);
    ASSERT_TRUE(w);
    CLivePlayToolbar *bar = w->Toolbar();
    // Finds the button's place by its command, so the presses do not depend on the order of the
    // toolbar.
    auto click = [&](int command) {
        for (int i = 0; i < 12; i++)
            if (kToolbarCommands[i] == command)
                QTest::mouseClick(bar, Qt::LeftButton, {}, CLivePlayToolbar::ButtonRect(i).center());
        uitest::Pump(2);
    };
    EXPECT_EQ(bar->Bitmap(), 305);
    click(PTB_SLOWER);
    EXPECT_EQ(ops, std::vector<int>{8});
    EXPECT_EQ(w->SpeedCaption()->text(), "Slow down*1");
    // One step faster undoes the one step slower, and at normal speed the caption is empty.
    click(PTB_FASTER);
    EXPECT_EQ(w->SpeedCaption()->text(), "");
    click(PTB_SOUND);
    click(PTB_ZOOM);
    EXPECT_EQ(bar->Bitmap(), 309);
    click(PTB_ZOOM);
    // The number stands for the switches together: it was 305 at the start, but with zoom off
    // again it is 1, because the sound press still counts.
    EXPECT_EQ(bar->Bitmap(), 1);
    click(PTB_NEXT_FRAME);
    EXPECT_EQ(ops.back(), 14);
    EXPECT_FALSE(w->ClockCaption()->isVisible());
    click(PTB_PLAY);
    EXPECT_EQ(ops.back(), 0);
    EXPECT_TRUE(w->ClockCaption()->isVisible());
    // The strips differ where the switches do.
    EXPECT_NE(ToolbarStrip(311), ToolbarStrip(305));
    // Two different numbers may share one strip, so the strips are compared as well as the
    // numbers.
    EXPECT_EQ(ToolbarStrip(305), ToolbarStrip(437));
    click(PTB_STOP);
    EXPECT_EQ(ops.back(), 2);
    EXPECT_EQ(w->ClockCaption()->text(), PaneClock::IdleText());
}

TEST_F(PlaybackPanesTest, ADragSwapsAfter120MsAndAClickDoesNot)
{
    Search(2);
    PlayPane *first = page->Core().GetViewByPaneIndex(0);
    PlayPane *second = page->Core().GetViewByPaneIndex(1);
    ASSERT_TRUE(first && second);
    // The two holding times lie on either side of the 120 ms limit. The short one runs first and
    // leaves the panes where they were.
    struct Case {
        int holdMs;
        bool swapped;
    } cases[] = {{20, false}, {150, true}};
    for (const Case &c : cases) {
        CLivePlayViewDlg *from = page->PaneWidget(first);
        CLivePlayViewDlg *to = page->PaneWidget(second);
        const int a = first->m_nViewIndex, b = second->m_nViewIndex;
        QTest::mousePress(from, Qt::LeftButton, {}, from->rect().center());
        QTest::qWait(c.holdMs);
        // The widget that got the press also gets the release, as with a real mouse grab, so the
        // drop point over the other pane is given in the first one's coordinates.
        const QPoint drop = from->mapFromGlobal(Centre(to));
        QTest::mouseRelease(from, Qt::LeftButton, {}, drop);
        uitest::Pump(5);
        EXPECT_EQ(first->m_nViewIndex, c.swapped ? b : a) << c.holdMs;
        EXPECT_EQ(second->m_nViewIndex, c.swapped ? a : b) << c.holdMs;
        // Holds for both cases, since it depends on the press and not on how long it lasted.
        EXPECT_EQ(page->Core().CurrentView(), first) << "a press makes the pane current";
    }
}

TEST_F(PlaybackPanesTest, TwentyWheelStepsReachTheZoomMaximum)
{
    Search(1);
    page->Core().RequestPlay(0, "10:00:00");
    CLivePlayViewDlg *w = Pane(0);
    PlayPane *pane = page->Core().GetViewByPaneIndex(0);
    page->Core().SetCurrentView(pane);
    // The wheel is tried with the pane's zoom switched on and the pane made current; the assertion
    // below makes sure that button 7 really was the zoom.
    QTest::mouseClick(w->Toolbar(), Qt::LeftButton, {}, CLivePlayToolbar::ButtonRect(7).center());   // zoom
    ASSERT_TRUE(pane->zoom);
    const QPoint at = Centre(w->Tile());
    double factor = 1.0;
    for (int i = 0; i < 20; i++)
        factor = page->WheelZoom(at, true);
    // Twenty steps add up rounding errors, hence the small tolerance. At the limit the factor must
    // stay exactly the same.
    EXPECT_NEAR(factor, PLAYBACK_ZOOM_MAX, 1e-9);
    EXPECT_EQ(page->WheelZoom(at, true), factor) << "no further";
    // Five steps more than it took to get in, so the factor must stop at exactly 1.0 and not go
    // below it.
    for (int i = 0; i < 25; i++)
        factor = page->WheelZoom(at, false);
    EXPECT_EQ(factor, 1.0);
    // Outside the pane nothing changes.
    EXPECT_EQ(page->WheelZoom(page->mapToGlobal(QPoint(5, 5)), true), 1.0);
}

TEST_F(PlaybackPanesTest, ControlBarDrivesTheSynchronisedPanesOncePerServer)
{
    Search(4, true);
    CSynchronismPlayCtrl *bar = page->ControlBar();
    ASSERT_TRUE(bar->isVisible());
    // With the page at 1298 by 700 the bar starts at y = 530 and is 1298 - 210 = 1088 wide.
    EXPECT_EQ(bar->geometry(), QRect(210, 700 - 170, 1298 - 210, 40));
    EXPECT_FALSE(Pane(0)->Toolbar()->isVisible());
    page->Core().RequestPlay(0, "10:00:00");
    // Looks the button up by control number and clicks 16 pixels into it, so a moved button is
    // still found.
    auto press = [&](int control) {
        for (const auto &b : bar->Buttons())
            if (b.control == control)
                QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(b.x + 16, 18));
        uitest::Pump(2);
    };
    press(911);   // pause
    // Four panes play from one server, yet a single pause is sent; one for each pane would give
    // four entries.
    EXPECT_EQ(ops, std::vector<int>{1});
    press(917);   // slower
    EXPECT_EQ(bar->SpeedText(), "Slow down*1");
    press(920);   // zoom, twice
    EXPECT_TRUE(bar->ZoomOn());
    EXPECT_TRUE(page->Core().GetViewByPaneIndex(3)->zoom);
    press(920);
    EXPECT_FALSE(page->Core().GetViewByPaneIndex(3)->zoom);
    press(1026);   // stop
    // Pause, slower and stop send one action each. The two zoom presses between them add none, as
    // zoom is the client's own matter.
    EXPECT_EQ(ops, (std::vector<int>{1, 8, 2}));
    EXPECT_EQ(bar->SpeedText(), "");
}

} // namespace

TEST_F(PlaybackPanesTest, ContextMenuStatesFollowThePane)
{
    CLivePlayViewDlg *w = Pane(0);
    ASSERT_TRUE(w);
    PlayPane *pane = w->Pane();
    bool full = false;
    // The menu asks this callback, so the test can show the full-screen state without entering it.
    w->isFullScreen = [&full] { return full; };
    struct State {
        bool open, stopped, muted;
        int ipc, aspect;
        bool full;
    };
    struct Case {
        const char *what;
        State st;
        std::map<int, bool> enabled;
        int radio;   // the marked aspect entry, 0 for none
    };
    // A pane counts as holding something when a camera is open or its camera id is not 0. Aspect
    // 0, 1, 2 and -1 mark Resize, 16:9, 4:3 and Original, but the empty pane marks none of them
    // even though its aspect is 0.
    const Case cases[] = {
        {"empty", {false, true, true, 0, 0, false},
         {{MENU_PLAY, false}, {MENU_STOP, false}, {MENU_REMOVE, false}, {MENU_16_9, false}, {MENU_ORIGINAL, false},
          {MENU_MUTE, false}, {MENU_MUTE_ALL, false}, {MENU_MUTE_OTHER, false}, {MENU_REMOVE_ALL, true},
          {MENU_RESIZE_ALL, true}, {MENU_ORIGINAL_ALL, true}, {MENU_FULL_SCREEN, true}, {MENU_EXIT_FULL_SCREEN, false}},
         0},
        {"bound, stopped", {true, true, true, 0, 1, false},
         {{MENU_PLAY, true}, {MENU_STOP, false}, {MENU_REMOVE, true}, {MENU_4_3, true}, {MENU_MUTE_OTHER, true}},
         MENU_16_9},
        {"showing", {true, false, false, 0, 2, false}, {{MENU_PLAY, false}, {MENU_STOP, true}}, MENU_4_3},
        {"a camera id, nothing bound", {false, true, true, 5, -1, false},
         {{MENU_PLAY, true}, {MENU_STOP, false}, {MENU_RESIZE, true}}, MENU_ORIGINAL},
        {"full screen", {true, false, true, 0, 0, true},
         {{MENU_FULL_SCREEN, false}, {MENU_EXIT_FULL_SCREEN, true}}, MENU_RESIZE},
    };
    for (const Case &c : cases) {
        // Every field is written in each round, because all cases share one pane and would
        // otherwise inherit the state before.
        pane->m_bCameraOpen = c.st.open;
        pane->m_bVideoStopped = c.st.stopped;
        pane->m_bMute = c.st.muted;
        pane->m_nIpcID = c.st.ipc;
        w->Tile()->Ctrl().SetAspectMode(c.st.aspect);
        full = c.st.full;
        QMenu menu;
        w->BuildMenu(menu);
        std::map<int, QAction *> got;
        for (QAction *a : menu.actions())
            if (!a->isSeparator())
                got[a->data().toInt()] = a;
        // Keyed by command number, so two entries with the same number would also make the count
        // fall short of 15.
        ASSERT_EQ(got.size(), 15u) << c.what;
        for (const auto &want : c.enabled)
            EXPECT_EQ(want.second, got.at(want.first)->isEnabled()) << c.what << ", item " << want.first;
        for (int id : {MENU_16_9, MENU_4_3, MENU_RESIZE, MENU_ORIGINAL})
            EXPECT_EQ(id == c.radio, got.at(id)->isChecked()) << c.what << ", item " << id;
        // The mute mark is the pane's own flag, whatever the pane holds.
        EXPECT_EQ(c.st.muted, got.at(MENU_MUTE)->isChecked()) << c.what;
    }
}

TEST_F(PlaybackPanesTest, MenuCommandsSetAspectAndSoundAndAFailedSnapshotQueuesNothing)
{
    CLivePlayViewDlg *a = Pane(0), *b = Pane(1);
    ASSERT_TRUE(a && b);
    // Gives both panes a camera id directly; that is enough for the commands here, with no search
    // or play.
    a->Pane()->m_nIpcID = 1;
    b->Pane()->m_nIpcID = 2;
    // One pane's aspect, then every pane's.
    a->RunMenuCommand(MENU_16_9);
    EXPECT_EQ(1, a->Tile()->Ctrl().AspectMode());
    EXPECT_EQ(0, b->Tile()->Ctrl().AspectMode());
    b->RunMenuCommand(MENU_ORIGINAL_ALL);
    for (int i = 0; i < page->Core().PaneCount(); i++)
        EXPECT_EQ(-1, Pane(i)->Tile()->Ctrl().AspectMode()) << i;
    a->RunMenuCommand(MENU_RESIZE_ALL);
    EXPECT_EQ(0, b->Tile()->Ctrl().AspectMode());
    // Mute Other: the pane's camera listens, the others do not.
    b->Pane()->soundOn = true, b->Pane()->m_bMute = false;
    a->RunMenuCommand(MENU_MUTE_OTHER);
    EXPECT_TRUE(a->Pane()->soundOn);
    EXPECT_FALSE(a->Pane()->m_bMute);
    EXPECT_FALSE(b->Pane()->soundOn);
    EXPECT_TRUE(b->Pane()->m_bMute);

    // The folders a snapshot opens, by mode; a drive that is no folder gives none.
    const std::string root = dir.path() + "/q";
    ASSERT_EQ(0, DriveMapSet('Q', root));
    const std::wstring wroot = QString::fromStdString(root).toStdWString();
    EXPECT_EQ(wroot + L"/ORV Client/Playback/ORV Client/IMAGE-MANUAL", CPlaybackPage::SnapshotFolder("Q:", 0));
    EXPECT_EQ(wroot + L"/ORV Client/Playback/ORV Client/PLAY-IMAGE-MANUAL", CPlaybackPage::SnapshotFolder("Q:", 1));
    // The same "Q:" gave a folder just before, so the drive has to be looked up at each call and
    // not remembered.
    DriveMapSet('Q', "");
    for (const char *drive : {"", "Q:", "Q"})
        EXPECT_EQ(L"", CPlaybackPage::SnapshotFolder(drive, 0)) << drive;
    // Nothing bound: the tile saves nothing and no folder is queued.
    bool queued = false;
    a->onFolderQueued = [&queued] { queued = true; };
    EXPECT_EQ(-1, a->Snapshot());
    EXPECT_FALSE(queued);
}

// The pane toolbar's, the control bar's and the row menu's export open the
// "Backup Setting" dialog for a pane showing a server camera; a pane playing
// a local file says "Fail!".
TEST_F(PlaybackPanesTest, ExportOpensForAServerCameraAndALocalFileFails)
{
    Search(2, true);
    PlayPane *pane = page->Core().GetViewByPaneIndex(0);
    ASSERT_TRUE(pane && pane->m_nIpcID > 0 && pane->m_nNvrID > 0);
    EXPECT_TRUE(CPlayDlg::MayExport(pane));
    EXPECT_FALSE(CPlayDlg::MayExport(nullptr));
    std::vector<std::string> opened;
    // Arms a handler for one dialog: it notes the class and rejects it. It must be set before each
    // export command, because a modal dialog holds up the caller until it is closed.
    auto closeNext = [&] {
        uitest::OnNextModal([&](QDialog *d) {
            opened.push_back(d->metaObject()->className());
            d->reject();
        });
    };
    closeNext();
    Pane(0)->Toolbar()->Command(PTB_EXPORT);
    // The control bar belongs to no single pane, so the pane to export is made current first.
    page->Core().SetCurrentView(pane);
    closeNext();
    for (const auto &b : page->ControlBar()->Buttons())
        if (b.command == PTB_EXPORT)
            page->ControlBar()->Press(b.control);
    // The time-bar row's menu: "Export", enabled for the server pane.
    bool enabled = false;
    // Set up beforehand because OnRowMenu shows a popup menu; the timer fires while it is open and
    // picks the entry by its id.
    QTimer::singleShot(50, [&] {
        if (QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
            for (QAction *a : menu->actions())
                if (CtrlIdOf(a) == ID_PLAY_ROW_EXPORT) {
                    enabled = a->isEnabled();
                    // Armed before the key press, since Return opens the third dialog from inside
                    // the menu.
                    closeNext();
                    menu->setActiveAction(a);
                    QTest::keyClick(menu, Qt::Key_Return);
                }
    });
    page->OnRowMenu(0, page->mapToGlobal(QPoint(300, 300)));
    uitest::PumpUntil([&] { return opened.size() == 3; }, 3000);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(opened, (std::vector<std::string>(3, "clientui::RcdExportDlg")));

    uitest::Boxes boxes;
    // Play mode 1 is a local file. The pane keeps its camera and server ids, so the mode alone
    // must refuse the export.
    pane->m_nPlayMode = 1;
    EXPECT_FALSE(CPlayDlg::MayExport(pane));
    Pane(0)->Toolbar()->Command(PTB_EXPORT);
    EXPECT_TRUE(boxes.Saw("680009"));
    // Still the three dialogs from before: the refused export showed its message and opened none.
    EXPECT_EQ(opened.size(), 3u);
    pane->m_nPlayMode = 0;
}

// The Live page over a main frame on the private MariaDB: cameras put into
// panes from the tree, the pane menu's states and commands, a click that is
// no drag and a drag that swaps, layouts across counts, activation, the
// workers' calls, and a real camera's manual recording and snapshot opening
// their folders.
#include <sys/stat.h>

#include <math.h>

#include <iostream>

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QWheelEvent>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <QUrl>

#include "CLiveDlg.h"
#include "CQmSipClientManager.h"
#include "CLiveToolbar.h"
#include "CLiveViewDlg.h"
#include "CVideoTile.h"
#include "CamlinkNames.h"
#include "CamlinkTileCamera.h"
#include "DriveMap.h"
#include "FakeCgiCamera.h"
#include "FakeTileCamera.h"
#include "IdleLiveWorkers.h"
#include "IpCamera.h"
#include "IpCameraManager.h"
#include "LiveCameraLayer.h"
#include "LiveStorage.h"
#include "LivePageFakes.h"
#include "LiveToolbarPictures.h"
#include "TileTestSupport.h"
#include "FrameTest.h"
#include "LocalParams.h"
#include "SipPeer.h"
#include "TestCamera.h"
#include "TmpfsMount.h"
#include "UiTestSupport.h"

using namespace clientcore;
using clientui::CLiveDlg;
using clientui::CLiveViewDlg;

// Folders the page hands to the desktop (the handler of file: URLs).
class OpenedFolders : public QObject {
    Q_OBJECT
public:
    // Qt calls the handler by its name, so Open must stay a slot and the class needs Q_OBJECT.
    // While this object lives, file: URLs come here and no file manager is started.
    OpenedFolders() { QDesktopServices::setUrlHandler("file", this, "Open"); }
    // Without this Qt would go on sending file: URLs to an object that is gone.
    ~OpenedFolders() override { QDesktopServices::unsetUrlHandler("file"); }
    QStringList folders;
public slots:
    void Open(const QUrl &url) { folders << url.toLocalFile(); }
};

namespace {

// A page over a real frame and database with six channels, of which the sixth is disabled. The
// cameras are fakes and the layout's pane count is count_.
class LivePage : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // A fatal failure in the base SetUp returns only from there, so it is asked for here
        // before its context is used.
        if (HasFatalFailure())
            return;
        uitest::LivePageContext(*context_);
        serverId_ = Server("hub", testsupport::FreePort());
        for (int i = 1; i <= 6; i++) {
            Camera(i);
            channels_.push_back(Channel(serverId_, i, i == 6 ? 0 : 1));
            // The names are fixed as cam1 to cam6 so that titles can be compared.
            db_->Sql("UPDATE orvclient.qmnvrchannel SET MNvrIpcName = 'cam" + std::to_string(i) +
                     "' WHERE MNvrChannelID = " + std::to_string(channels_.back()));
        }
        Group("G1", std::to_string(serverId_));
        CMainFrame &frame = MakeFrame();
        frame.Start(false);
        ASSERT_EQ(1, frame.InitDBInfo(serverId_));
        // The page is handed a function, not a number. A test changes count_ and calls
        // PositionControls to get another layout.
        page_ = uitest::MakeLivePage(frame, [this] { return count_; }, fakes_);
    }
    void TearDown() override
    {
        // The chooser is static and would otherwise stay in force for the tests that follow, with
        // references into a finished one.
        CLiveViewDlg::SetMenuChooser(nullptr);
        // The page is destroyed while the fake cameras and the frame it uses still exist.
        page_.reset();
        fakes_.Clear();
        FrameTest::TearDown();
    }
    QTreeWidgetItem *Item(int channelId)
    {
        // Group and server rows sit in the same tree and may carry an equal number, so only an
        // item without children counts. The result is null when the channel is not in the tree.
        for (QTreeWidgetItemIterator it(static_cast<QTreeWidget *>(page_->Tree())); *it; ++it)
            if ((*it)->data(0, Qt::UserRole + 2).toInt() == channelId && (*it)->childCount() == 0)
                return *it;
        return nullptr;
    }
    int ViewIndex(int channelId)
    {
        // Read from the database and not from the page, so the tests see what was really stored.
        // Places count from 1, and 0 means no place.
        return std::stoi(Scalar("SELECT MViewIndex FROM orvclient.qmnvrchannel WHERE MNvrChannelID = " +
                                std::to_string(channelId)));
    }
    QPoint Centre(CLiveViewDlg *pane) { return pane->mapToGlobal(pane->rect().center()); }
    void Fill(int pane, int channelIndex)
    {
        // A failed ASSERT here leaves only Fill. The test is marked as failed but goes on.
        ASSERT_TRUE(page_->ShowChannelInPane(channels_[size_t(channelIndex)], page_->PaneAt(pane)));
    }

    int serverId_ = 0;
    int count_ = 4;
    std::vector<int> channels_;
    uitest::FakeCameras fakes_;
    std::unique_ptr<CLiveDlg> page_;
};

} // namespace

TEST_F(LivePage, CamerasFromTheTreeByDoubleClickAndDrop)
{
    uitest::Boxes boxes;
    page_->OnTreeDblClk(Item(channels_[0]));
    CLiveViewDlg *first = page_->PaneAt(0);
    // The grid is empty, so the double click has to take the first pane. It also starts the video,
    // stores place 1 and selects the pane.
    EXPECT_EQ(channels_[0], first->channelId);
    EXPECT_EQ(QString("cam1"), first->Title());
    EXPECT_FALSE(first->stopped);
    EXPECT_EQ(1, ViewIndex(channels_[0]));
    EXPECT_EQ(page_->SelectedPane(), first);

    // Dropped on the last pane.
    page_->OnTreeDrop(Item(channels_[1]), Centre(page_->PaneAt(3)));
    EXPECT_EQ(channels_[1], page_->PaneAt(3)->channelId);
    EXPECT_EQ(4, ViewIndex(channels_[1]));
    // Dropping a shown camera on another pane swaps them.
    page_->OnTreeDrop(Item(channels_[1]), Centre(page_->PaneAt(0)));
    EXPECT_EQ(channels_[1], page_->PaneAt(0)->channelId);
    EXPECT_EQ(channels_[0], page_->PaneAt(3)->channelId);
    EXPECT_EQ(1, ViewIndex(channels_[1]));
    EXPECT_EQ(4, ViewIndex(channels_[0]));

    // A disabled camera, and a full grid.
    page_->OnTreeDblClk(Item(channels_[5]));
    // The sixth channel is the disabled one; it is refused with a box and takes no pane, as the
    // full grid further down confirms.
    EXPECT_TRUE(boxes.Saw("500008"));
    page_->OnTreeDblClk(Item(channels_[2]));
    page_->OnTreeDblClk(Item(channels_[3]));
    // Panes 0 and 3 were taken, so these two cameras fill panes 1 and 2. The grid is full just
    // now, and the box must come with the next camera and not before.
    EXPECT_FALSE(boxes.Saw("500009"));
    page_->OnTreeDblClk(Item(channels_[4]));
    EXPECT_TRUE(boxes.Saw("500009"));

    const LivePanesSnapshot s = page_->Snapshot();
    // The list follows the panes and not the order of adding: the swap left the second channel in
    // pane 0 and the first in pane 3.
    EXPECT_EQ((std::vector<int>{channels_[1], channels_[2], channels_[3], channels_[0]}), s.shownChannels);
    // The camera placed last is the selected one; the refused fifth did not change that.
    EXPECT_EQ(channels_[3], s.selectedChannel);
    EXPECT_TRUE(s.pageActive);
}

TEST_F(LivePage, PaneMenuStatesAndCommands)
{
    QMenu menu;
    // Builds the menu afresh on each call and returns, by command, whether it is enabled and
    // whether it is checked.
    auto states = [&](CLiveViewDlg *pane) {
        menu.clear();
        pane->BuildMenu(menu);
        std::map<int, std::pair<bool, bool>> out;
        for (QAction *a : menu.actions())
            if (!a->isSeparator())
                out[a->data().toInt()] = {a->isEnabled(), a->isChecked()};
        return out;
    };
    auto empty = states(page_->PaneAt(1));
    EXPECT_FALSE(empty[MENU_PLAY].first);
    EXPECT_FALSE(empty[MENU_REMOVE].first);
    EXPECT_TRUE(empty[MENU_REMOVE_ALL].first);
    EXPECT_TRUE(empty[MENU_FULL_SCREEN].first);
    EXPECT_FALSE(empty[MENU_EXIT_FULL_SCREEN].first);
    // Asked with count() because operator[] would invent a {false, false} entry for a missing
    // command, which looks just like a disabled one.
    EXPECT_EQ(0u, empty.count(MENU_ADD_CAMERA));

    Fill(0, 0);
    CLiveViewDlg *pane = page_->PaneAt(0);
    auto running = states(pane);
    EXPECT_FALSE(running[MENU_PLAY].first);
    EXPECT_TRUE(running[MENU_STOP].first);
    EXPECT_TRUE(running[MENU_MUTE].second) << "listening is off at first";
    pane->RunMenuCommand(MENU_STOP);
    auto stopped = states(pane);
    EXPECT_TRUE(stopped[MENU_PLAY].first);
    EXPECT_FALSE(stopped[MENU_STOP].first);
    pane->RunMenuCommand(MENU_PLAY);
    EXPECT_FALSE(pane->stopped);

    // The aspect mode is the channel's MViewType.
    pane->RunMenuCommand(MENU_4_3);
    // The menu's choice is stored with the channel: 2 for 4:3, -1 for the original size and 0 for
    // stretched.
    EXPECT_EQ(2, frame_->LocalDB().DBGetNvrChannelViewType(channels_[0]));
    EXPECT_TRUE(states(pane)[MENU_4_3].second);
    pane->RunMenuCommand(MENU_ORIGINAL);
    EXPECT_EQ(-1, frame_->LocalDB().DBGetNvrChannelViewType(channels_[0]));
    page_->SetAllStretch();
    EXPECT_EQ(0, frame_->LocalDB().DBGetNvrChannelViewType(channels_[0]));

    // Mute All twice: every pane listens, also one muted before.
    Fill(1, 1);
    CLiveViewDlg *other = page_->PaneAt(1);
    // Its listen button on and off again: mute-all is off, the pane muted.
    other->Toolbar()->Trigger(TB_LISTEN);
    other->Toolbar()->Trigger(TB_LISTEN);
    ASSERT_TRUE(other->Muted());
    // Precondition for the next step: the flag is off although one pane is muted, so muting all
    // twice starts from a mixed state.
    ASSERT_EQ(0, context_->bMuteAll.load());
    pane->RunMenuCommand(MENU_MUTE_ALL);
    pane->RunMenuCommand(MENU_MUTE_ALL);
    EXPECT_EQ(0, context_->bMuteAll.load());
    for (CLiveViewDlg *p : {pane, other}) {
        // The second pane was muted by its own button. The second Mute All does not put that state
        // back but turns listening on for both.
        EXPECT_FALSE(p->Muted());
        EXPECT_TRUE(p->Toolbar()->State().listening);
        EXPECT_EQ(165, p->Toolbar()->CurrentBitmap());
    }
    // The listening state is also written to the channel's row, here for the pane that was muted
    // before.
    EXPECT_EQ("1", Scalar("SELECT MAudio FROM orvclient.qmnvrchannel WHERE MNvrChannelID = " +
                          std::to_string(channels_[1])));

    // Full screen and back through the menu.
    pane->RunMenuCommand(MENU_FULL_SCREEN);
    EXPECT_TRUE(page_->IsFullScreen());
    // In full screen the page is a top-level window of its own, no longer a child.
    EXPECT_TRUE(page_->isWindow());
    EXPECT_TRUE(states(pane)[MENU_EXIT_FULL_SCREEN].first);
    EXPECT_TRUE(page_->Snapshot().fullScreen);
    pane->RunMenuCommand(MENU_EXIT_FULL_SCREEN);
    EXPECT_FALSE(page_->IsFullScreen());

    // Remove: the pane is empty, the channel's place forgotten.
    pane->RunMenuCommand(MENU_REMOVE);
    EXPECT_TRUE(pane->IsEmpty());
    // Place 0 in the database keeps the camera from coming back to this pane at the next start.
    EXPECT_EQ(0, ViewIndex(channels_[0]));
    EXPECT_EQ(163, pane->Toolbar()->CurrentBitmap());
    // The menu opened by a right click, answered by the test.
    int offered = -1;
    // Stands in for the pop-up menu, which would wait for a user. The number it returns is run as
    // the chosen command.
    CLiveViewDlg::SetMenuChooser([&](QMenu &m) {
        offered = m.actions().size();
        return MENU_REMOVE_ALL;
    });
    QTest::mouseClick(other, Qt::RightButton, Qt::NoModifier, QPoint(50, 50));
    // Proves that the menu had been filled before the chooser was asked; offered would still be -1
    // if it had not been called.
    EXPECT_GT(offered, 10);
    EXPECT_TRUE(other->IsEmpty());
}

TEST_F(LivePage, AClickSelectsAndADragSwaps)
{
    Fill(0, 0);
    Fill(1, 1);
    // Time is the test's own, so the limit of 120 ms can be met to the millisecond however slow
    // the machine is.
    qint64 now = 1000;
    for (int i = 0; i < 4; i++)
        page_->PaneAt(i)->SetClock([&] { return now; });
    CLiveViewDlg *a = page_->PaneAt(0), *b = page_->PaneAt(1);
    // The other pane is selected first, so that the selection of the pressed one is a visible
    // change.
    page_->SelectPane(b);
    const QPoint inB = b->mapFrom(b, b->rect().center());
    // Press and release within 120 ms: selected, nothing swapped.
    QTest::mousePress(a, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    now += 119;
    // The pointer does go to the other pane. Only the time, 119 ms, keeps this from being a drag.
    QTest::mouseMove(a, a->mapFromGlobal(b->mapToGlobal(inB)));
    EXPECT_EQ(nullptr, a->DragImage());
    QTest::mouseRelease(a, Qt::LeftButton, Qt::NoModifier, a->mapFromGlobal(b->mapToGlobal(inB)));
    EXPECT_EQ(page_->SelectedPane(), a);
    EXPECT_EQ(0, a->paneIndex);

    // Held for 120 ms: a 32 x 32 picture follows, and the release swaps.
    QTest::mousePress(a, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    // Exactly 120 ms already counts as a drag, so the limit itself is included.
    now += 120;
    QTest::mouseMove(a, a->mapFromGlobal(b->mapToGlobal(inB)));
    ASSERT_NE(nullptr, a->DragImage());
    EXPECT_EQ(QSize(32, 32), a->DragImage()->size());
    QTest::mouseRelease(a, Qt::LeftButton, Qt::NoModifier, a->mapFromGlobal(b->mapToGlobal(inB)));
    // The picture that follows the pointer has to go with the release.
    EXPECT_EQ(nullptr, a->DragImage());
    // The pane objects change places together with their channels, so a pointer taken before still
    // shows the same camera at a new index.
    EXPECT_EQ(1, a->paneIndex);
    EXPECT_EQ(0, b->paneIndex);
    EXPECT_EQ(2, ViewIndex(channels_[0]));
    EXPECT_EQ(1, ViewIndex(channels_[1]));
    EXPECT_EQ(page_->PaneAt(0), b);
    // The panes start right of the 210 pixels of the side bar, and two columns and rows share 800
    // x 600. Index 0 is the upper left one.
    EXPECT_EQ(b->geometry(), QRect(210, 0, 400, 300));

    // A double click maximises and restores.
    QTest::mouseDClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    EXPECT_TRUE(page_->Grid().Maximised());
    EXPECT_EQ(b->geometry(), QRect(210, 0, 800, 600));
    // A pane hidden behind the maximised one stops its video and starts it again when the grid
    // returns.
    EXPECT_TRUE(a->stopped);
    QTest::mouseDClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    EXPECT_FALSE(page_->Grid().Maximised());
    EXPECT_FALSE(a->stopped);
}

TEST_F(LivePage, CountsActivationAndTheWorkersCalls)
{
    count_ = 5;   // not a layout: the program's default
    page_->PositionControls();
    EXPECT_EQ(4u, page_->Grid().Shown().size());
    count_ = 16;
    // With 16 panes the five channels go to 0, 3, 6, 9 and 12. That leaves three of them beyond
    // the end once the layout shrinks to four.
    page_->PositionControls();
    for (int i = 0; i < 5; i++)
        Fill(i * 3, i);
    count_ = 4;
    page_->PositionControls();
    // Four panes show only indexes 0 to 3, so just the first two channels are on view. The others
    // must keep their places, which the return to 16 checks.
    EXPECT_EQ(channels_[0], page_->PaneAt(0)->channelId);
    EXPECT_EQ(channels_[1], page_->PaneAt(3)->channelId);
    count_ = 16;
    page_->PositionControls();
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(channels_[size_t(i)], page_->PaneAt(i * 3)->channelId) << i;

    // Leaving stops every pane; returning restarts exactly the stopped ones.
    page_->PaneAt(3)->StopVideo();
    page_->OnKillActive();
    for (int i = 0; i < 5; i++)
        EXPECT_TRUE(page_->PaneAt(i * 3)->stopped);
    EXPECT_FALSE(page_->Snapshot().pageActive);
    // Pane 3 was stopped by hand before the page was left, and it is started again along with the
    // rest.
    page_->OnSetActive();
    for (int i = 0; i < 5; i++)
        EXPECT_FALSE(page_->PaneAt(i * 3)->stopped);
    // Maximised: only that one comes back.
    page_->ToggleMaximize(page_->PaneAt(6));
    page_->OnKillActive();
    page_->OnSetActive();
    EXPECT_FALSE(page_->PaneAt(6)->stopped);
    EXPECT_TRUE(page_->PaneAt(0)->stopped);
    page_->ToggleMaximize(page_->PaneAt(6));

    // The workers' posted effects, by channel.
    page_->PostStopForReconnect(channels_[2]);
    EXPECT_FALSE(page_->PaneAt(6)->stopped) << "queued, not run on the caller";
    // The posted stop needs the event loop, so it takes effect only once events are pumped.
    ASSERT_TRUE(uitest::PumpUntil([&] { return page_->PaneAt(6)->stopped; }));
    page_->PostStartVideo(channels_[2]);
    ASSERT_TRUE(uitest::PumpUntil([&] { return !page_->PaneAt(6)->stopped; }));

    // Work waited for on the UI thread, and given up once the run flag clears.
    std::atomic<int> run{1};
    std::atomic<int> result{-1};
    int ran = 0;
    // The call has to come from another thread, because this one must keep its event loop turning
    // for the work to run. ran needs no atomic, as it is changed on this thread.
    std::thread worker([&] { result = page_->RunOnUiThread([&] { ran++; }, run) ? 1 : 0; });
    ASSERT_TRUE(uitest::PumpUntil([&] { return result.load() >= 0; }));
    // Joined only after the result is in. Joining first would block the loop that the worker is
    // waiting for.
    worker.join();
    EXPECT_EQ(1, result.load());
    EXPECT_EQ(1, ran);
    // With the flag cleared a waiting caller has to give up, as it would when the workers are
    // being stopped.
    run = 0;
    result = -1;
    std::thread late([&] { result = page_->RunOnUiThread([&] { ran++; }, run) ? 1 : 0; });
    late.join();   // no event loop ran: it gave up by itself
    EXPECT_EQ(0, result.load());
    // Gives work left in the queue a chance to run, so that the next check means something.
    uitest::Pump(20);
    EXPECT_EQ(1, ran) << "abandoned work does not run";

    // Views loaded: a place outside 1..64 or taken gets the first free one.
    page_->RemoveAllCameras();
    count_ = 4;
    page_->PositionControls();
    // Three panes to restore, with the wanted index first. The first gets index 2 as asked. The
    // second wants 2 as well and moves to the first free one, 0. The third asks for 90 and gets
    // the next free one, 1.
    std::vector<LivePaneSetup> setups(3);
    setups[0] = {2, channels_[0], 0, L"cam1", "127.0.0.1", 0};
    setups[1] = {2, channels_[1], 1, L"cam2", "127.0.0.1", 0};
    setups[2] = {90, channels_[2], 0, L"cam3", "127.0.0.1", 0};
    page_->PreparePanes(setups);
    EXPECT_EQ(channels_[0], page_->PaneAt(2)->channelId);
    EXPECT_EQ(channels_[1], page_->PaneAt(0)->channelId);
    EXPECT_EQ(channels_[2], page_->PaneAt(1)->channelId);
    // The replaced places are written back, counted from 1: index 0 is stored as 1 and index 1 as
    // 2.
    EXPECT_EQ(1, ViewIndex(channels_[1]));
    EXPECT_EQ(2, ViewIndex(channels_[2]));
    page_->RemoveChannelFromPanes(channels_[0]);
    EXPECT_TRUE(page_->PaneAt(2)->IsEmpty());
    // Removing the channel from the panes takes its item out of the tree as well.
    EXPECT_EQ(nullptr, Item(channels_[0]));
}

TEST_F(LivePage, NoOpenGlHereGivesRasterTilesAndStoresIt)
{
    ASSERT_EQ(0, WriteParamInt(frame_->LocalDB(), "MShowType", 0));
    context_->bDirect3D = 1;
    // A second page on the same frame, made after the flag was set, since the surface is chosen
    // while the page is built.
    CLiveDlg page(*frame_, [] { return 1; }, nullptr, uitest::IdleWorkers());
    EXPECT_EQ(clientui::TILE_RASTER, page.RenderMode());
    EXPECT_EQ(0, context_->bDirect3D.load());
    // The default passed is 0, so a 1 must have been stored. The next start then asks for raster
    // tiles at once.
    EXPECT_EQ(1, ReadParamInt(frame_->LocalDB(), "MShowType", 0));
    EXPECT_EQ(1u, page.Grid().Shown().size());
}

TEST_F(LivePage, TheWheelZoomsInsideThePictureOfTheTilesAspectMode)
{
    Fill(0, 0);
    CLiveViewDlg *pane = page_->PaneAt(0);
    const auto frame = tiletest::MakeFrame(clientui::TILE_RASTER, 64, 48, [](int, int) { return QColor(90, 90, 90); });
    ASSERT_TRUE(tiletest::ShowFrame(*pane->Tile(), *fakes_.Get(channels_[0]), frame, 64, 48));
    pane->Toolbar()->Trigger(TB_ZOOM);
    ASSERT_TRUE(pane->DigitalZoom());
    // Sends one wheel step at a point of the tile and returns the zoom factor after it. The event
    // goes to the page, so the point is mapped through the screen to the page's coordinates;
    // sendEvent returns when it has been handled.
    auto wheel = [&](const QPoint &inTile, int delta) {
        const QPoint global = pane->Tile()->mapToGlobal(inTile);
        QWheelEvent event(page_->mapFromGlobal(global), global, QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(page_.get(), &event);
        return context_->dZoomFactor.load();
    };
    context_->dZoomFactor = 1.0;
    // 3:2 in a tile of 400 x 284: bars above and below; the top rows are no picture.
    pane->SetAspectMode(3);
    // At 400 wide a 3:2 picture is about 267 high, which leaves bars of some 8 pixels in the 284.
    // Row 3 is in the upper bar, so the step must not zoom.
    EXPECT_EQ(1.0, wheel(QPoint(200, 3), 120)) << "outside the 3:2 picture";
    // A step of 120 multiplies the factor by 1.2.
    EXPECT_DOUBLE_EQ(1.2, wheel(QPoint(200, 142), 120));
    pane->SetAspectMode(0);
    // Row 3 belongs to the picture once it is stretched over the tile, so the same point now
    // zooms: 1.2 x 1.2 = 1.44.
    EXPECT_DOUBLE_EQ(1.44, wheel(QPoint(200, 3), 120)) << "the whole tile is picture";
    for (int i = 0; i < 30; i++)
        wheel(QPoint(200, 142), 120);
    // Two steps were made before these thirty, so without a limit this would be the 32nd power.
    // The factor stops at twenty steps, about 38.3.
    EXPECT_DOUBLE_EQ(pow(1.2, 20), context_->dZoomFactor.load());
    for (int i = 0; i < 30; i++)
        wheel(QPoint(200, 142), -120);
    // Twenty steps down undo the zoom and ten more change nothing. The comparison is exact, so the
    // factor has to end on 1.0 itself and not merely near it.
    EXPECT_EQ(1.0, context_->dZoomFactor.load());
    // Another pane selected: the zoom goes.
    wheel(QPoint(200, 142), 120);
    // Filling another pane selects it, and the change of selection ends the digital zoom of the
    // first.
    Fill(1, 1);
    EXPECT_EQ(1.0, context_->dZoomFactor.load());
    EXPECT_FALSE(pane->DigitalZoom());
}

TEST(LiveToolbarPictures, EachStateHasAStripOfItsOwn)
{
    std::vector<QImage> strips;
    for (int state = 0; state < 32; state++) {
        const QImage strip = clientui::LiveToolbarStrip(LiveToolbarBitmap(state));
        // A strip is 108 x 12 pixels.
        ASSERT_EQ(QSize(9 * 12, 12), strip.size());
        // Each strip is compared with all those before it, which covers every pair of the 32
        // states.
        for (size_t other = 0; other < strips.size(); other++)
            EXPECT_NE(strips[other], strip) << "states " << other << " and " << state;
        strips.push_back(strip);
    }
    EXPECT_EQ(strips[0], clientui::LiveToolbarStrip(12345)) << "an unknown number draws state 0";
}

// ---- a real camera ---------------------------------------------------------------------

namespace {

// Replaces the fakes with cameras that read a real stream, and maps C: to a temporary folder so
// that recordings and snapshots land there.
class LivePageCamera : public LivePage {
protected:
    // One stream server serves all tests of the suite. Its start error is kept and reported by
    // each test's SetUp.
    static void SetUpTestSuite() { camera_ = testcam::SuiteCamera(&error_); }
    void SetUp() override
    {
        if (!error_.empty())
            GTEST_FAIL() << error_;
        LivePage::SetUp();
        DriveMapClear();
        // The map is cleared first so that no drive of an earlier test is left, then C: becomes
        // this test's own folder.
        ASSERT_EQ(0, DriveMapSet('C', root_.path()));
        context_->currentRecordDrive.Set("C:");
        // The adapter is looked up when the page asks. A channel not opened with OpenCamera gives
        // null, so OpenCamera has to come before Fill.
        page_->SetCameraSource([this](int channelId) -> ITileCamera * {
            auto found = adapters_.find(channelId);
            return found == adapters_.end() ? nullptr : found->second.get();
        });
    }
    void TearDown() override
    {
        // From the user to the used: the page works with the adapters, and these refer to cameras
        // obtained through the manager. The base TearDown resets the page once more, which does
        // nothing then.
        page_.reset();
        adapters_.clear();
        manager_.reset();
        DriveMapClear();
        LivePage::TearDown();
    }
    // A camera of the channel named as its server row says, its main stream open.
    void OpenCamera(int channelIndex, const std::string &name)
    {
        const int id = channels_[size_t(channelIndex)];
        // The camera rows were made with the numbers 1 to 6, so index 0 is row 1. The row gets the
        // same name as the camera object.
        db_->Sql("UPDATE orvserver.qmipc SET MIPCName = " + testsupport::Quote(name) + " WHERE MIPCID = " +
                 std::to_string(channelIndex + 1));
        const std::wstring wide = QString::fromStdString(name).toStdWString();
        camlink::CIpCamera *camera = AddTileCamera(manager_.get(), id, wide.c_str(), "127.0.0.1");
        ASSERT_NE(nullptr, camera);
        ASSERT_EQ(0, camera->OpenMainStreamVideo(camera_->Url("").c_str(), 0));
        adapters_[id] = std::make_unique<CamlinkTileCamera>(camera);
    }

    static testcam::TestCamera *camera_;
    static std::string error_;
    testsupport::TempDir root_{"liverec"};
    // Declared before the adapters, so it would outlive them even without the explicit order in
    // TearDown.
    std::unique_ptr<camlink::CIpCameraManager> manager_ = std::make_unique<camlink::CIpCameraManager>();
    std::map<int, std::unique_ptr<CamlinkTileCamera>> adapters_;
};

testcam::TestCamera *LivePageCamera::camera_ = nullptr;
std::string LivePageCamera::error_;

bool IsFolder(const std::string &path)
{
    struct stat st;
    // A path that does not exist makes stat fail and counts as no folder.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

TEST_F(LivePageCamera, RecordingAndSnapshotOpenTheirFoldersInsideTheRoot)
{
    OpenedFolders opened;
    // Two cameras recorded at once: a plain name and one that would leave the root.
    const char *names[] = {"gate", "../a/b"};
    for (int i = 0; i < 2; i++) {
        OpenCamera(i, names[i]);
        Fill(i, i);
    }
    for (int i = 0; i < 2; i++)
        ASSERT_TRUE(uitest::PumpUntil([&] { return page_->PaneAt(i)->Tile()->Ctrl().FramesShown() >= 1; }, 15000));
    for (int i = 0; i < 2; i++) {
        // The second recording starts while the first is still running; each must open a folder of
        // its own.
        page_->PaneAt(i)->Toolbar()->Trigger(TB_RECORD);
        ASSERT_TRUE(page_->PaneAt(i)->Toolbar()->State().recording) << names[i];
        EXPECT_EQ(287, page_->PaneAt(i)->Toolbar()->CurrentBitmap());
        EXPECT_EQ(QString("Stop Recording"), page_->PaneAt(i)->Toolbar()->Action(TB_RECORD)->toolTip());
        // Waiting for each folder before the next start keeps the list in camera order, so
        // folders[i] belongs to camera i below.
        ASSERT_TRUE(uitest::PumpUntil([&] { return opened.folders.size() == size_t(i + 1); })) << names[i];
    }
    uitest::Pump(5000);
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(names[i]);
        // The same button that started the recording ends it.
        page_->PaneAt(i)->Toolbar()->Trigger(TB_RECORD);
        EXPECT_FALSE(page_->PaneAt(i)->Toolbar()->State().recording);
        const std::string dayFolder = opened.folders[i].toStdString();
        // find() giving 0 means that the path begins with this folder, not just that it contains
        // it.
        EXPECT_EQ(0u, dayFolder.find(root_.path() + "/ORV Client/")) << dayFolder;
        EXPECT_EQ(std::string::npos, dayFolder.find("..")) << dayFolder;
        const std::vector<std::string> avis = testsupport::FilesBelow(dayFolder, ".avi");
        ASSERT_EQ(1u, avis.size()) << dayFolder;
        std::string probe;
        // Prints nothing but the length in seconds, which atof can read.
        ASSERT_EQ(0, testsupport::RunCommand({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                              "csv=p=0", avis[0]},
                                             &probe, std::chrono::seconds(20)));
        // Five seconds, less the wait for the first key frame (one a second).
        EXPECT_GE(atof(probe.c_str()), 3.5) << probe;
        EXPECT_LE(atof(probe.c_str()), 7.0) << probe;
    }
    // Emptied so that the snapshots' folders are counted from the first again.
    opened.folders.clear();
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(names[i]);
        page_->PaneAt(i)->Toolbar()->Trigger(TB_SNAPSHOT);
        ASSERT_TRUE(uitest::PumpUntil([&] { return opened.folders.size() == size_t(i + 1); }));
        const std::string images = opened.folders[i].toStdString();
        EXPECT_EQ(0u, images.find(root_.path() + "/ORV Client/")) << images;
        // The folder may be opened before the picture is written, so the file is waited for.
        EXPECT_TRUE(testsupport::WaitFor([&] { return !testsupport::FilesBelow(images, ".jpg").empty(); },
                                         std::chrono::seconds(5)))
            << images;
    }
    // These are the places the second name would have made: "a" beside the client's folder if the
    // ".." had worked, or "a" inside it if just the slash had parted the name.
    EXPECT_FALSE(IsFolder(root_.path() + "/a"));
    EXPECT_FALSE(IsFolder(root_.path() + "/ORV Client/a"));

    // Full screen holds a folder back until it ends.
    OpenCamera(2, "yard");
    Fill(2, 2);
    CLiveViewDlg *pane = page_->PaneAt(2);
    ASSERT_TRUE(uitest::PumpUntil([&] { return pane->Tile()->Ctrl().FramesShown() >= 1; }, 15000));
    opened.folders.clear();
    page_->EnterFullScreen();
    pane->Toolbar()->Trigger(TB_RECORD);
    ASSERT_TRUE(pane->Toolbar()->State().recording);
    // Long enough for an opening that is not held back to show itself.
    uitest::Pump(700);
    EXPECT_TRUE(opened.folders.isEmpty());
    page_->ExitFullScreen();
    // Leaving full screen has to deliver the folder that was held back, and just once.
    ASSERT_TRUE(uitest::PumpUntil([&] { return opened.folders.size() == 1; }));
    pane->Toolbar()->Trigger(TB_RECORD);

    // A name that would pass the camera's path length: refused, nothing opened.
    OpenCamera(3, std::string(240, 'x'));
    Fill(3, 3);
    pane = page_->PaneAt(3);
    ASSERT_TRUE(uitest::PumpUntil([&] { return pane->Tile()->Ctrl().FramesShown() >= 1; }, 15000));
    opened.folders.clear();
    pane->Toolbar()->Trigger(TB_RECORD);
    // The refusal also has to show on the button, which must not stay in its recording state.
    EXPECT_FALSE(pane->Toolbar()->State().recording);
    pane->Toolbar()->Trigger(TB_SNAPSHOT);
    uitest::Pump(700);
    EXPECT_TRUE(opened.folders.isEmpty());
}

// E: and F: (two 64 MB tmpfs as root, else folders with an injected free-space
// function): E: running full stops and blocks the pane's recording and moves
// it to F:, where it starts again; with no room anywhere the pane stops
// showing it records.
TEST_F(LivePageCamera, AFullLocationMovesAPanesRecordingToTheNextOne)
{
    // Mounting a tmpfs needs root. Otherwise the same steps run on plain folders and the free
    // space comes from the table below.
    const bool tmpfs = testsupport::IsRoot();
    if (!tmpfs)
        std::cout << "not root: E: and F: are folders with an injected free-space function\n";
    std::map<char, std::unique_ptr<testsupport::StorageUnit>> units;
    std::map<char, std::string> folder;
    // Free megabytes for the folder variant. 1000 is far above the threshold of 20, so both places
    // start with room.
    std::map<std::string, double> space{{"E:", 1000}, {"F:", 1000}};
    for (char unit : {'E', 'F'}) {
        units[unit] = std::make_unique<testsupport::StorageUnit>(tmpfs, 64, std::string("unit") + unit);
        ASSERT_TRUE(units[unit]->ok());
        folder[unit] = units[unit]->path();
        ASSERT_EQ(0, DriveMapSet(unit, folder[unit]));
    }
    // Leaves 10 MB, under the threshold of 20.
    auto full = [&](char unit) {
        space[std::string(1, unit) + ":"] = 10;
        ASSERT_TRUE(units[unit]->Fill(10));
    };
    auto seconds = [](const std::string &file) {
        std::string probe;
        EXPECT_EQ(0, testsupport::RunCommand({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                              "csv=p=0", file},
                                             &probe, std::chrono::seconds(20)))
            << file;
        return atof(probe.c_str());
    };
    // The order counts: E: is tried first and F: is the next one.
    context_->DB().DBSetParam("MDefaultPath", "E:;F:");
    context_->DB().DBSetParamInt("MDirFreeSpace", 20);
    context_->bToolbarWide = 1;
    std::unique_ptr<ILiveCameraLayer> layer = LiveCameraLayerOf(manager_.get());
    LiveStorageOptions o;
    if (!tmpfs)
        o.freeMB = [&](const std::string &unit) { return space.count(unit) ? space[unit] : -1.0; };
    CLiveStorage storage(LiveStorageParts{context_->DB(), *layer, frame_->LiveEvents(), context_->currentRecordDrive,
                                          context_->bToolbarWide},
                         o);
    std::vector<std::string> warnings;
    QObject::connect(&frame_->LiveEvents(), &CLiveEvents::storageWarning, page_.get(),
                     [&](int on, int drive, int) { warnings.push_back(std::to_string(on) + char(drive)); });
    // One round of the storage check, run by hand instead of by a worker, then 50 ms of events for
    // what it posted to the page.
    auto pass = [&] {
        storage.OpenMainThread();
        uitest::Pump(50);
    };
    storage.ChooseRecordDrive();
    ASSERT_EQ(QString("E:"), context_->currentRecordDrive.Get());

    OpenedFolders opened;
    OpenCamera(0, "gate");
    Fill(0, 0);
    CLiveViewDlg *pane = page_->PaneAt(0);
    ASSERT_TRUE(uitest::PumpUntil([&] { return pane->Tile()->Ctrl().FramesShown() >= 1; }, 15000));
    pane->Toolbar()->Trigger(TB_RECORD);
    ASSERT_TRUE(pane->Toolbar()->State().recording);
    // Enough time for a file with a good length even after the wait for the first key frame.
    uitest::Pump(3500);

    full('E');
    // The first round stops the recording and changes the drive. It does not start the recording
    // again; that is left to the second round.
    pass();
    EXPECT_EQ((std::vector<std::string>{"1E"}), warnings) << "the warning names the root in use";
    EXPECT_EQ(QString("F:"), context_->currentRecordDrive.Get());
    camlink::CIpCamera *camera = manager_->GetIpCamera(channels_[0]);
    wchar_t writing[256];
    camera->GetSaveAviPath(writing);
    // An empty path means that no file is being written at this moment.
    EXPECT_EQ(std::wstring(), std::wstring(writing)) << "stopped";
    // Between the two rounds the camera itself refuses a manual start, so nothing can be written
    // to the full place.
    EXPECT_EQ(-1, camera->StartSaveAvi(camlink::SAVE_TYPE_MANUAL)) << "blocked";
    camera->StopSaveAvi(camlink::SAVE_TYPE_MANUAL);
    EXPECT_TRUE(pane->Toolbar()->State().recording) << "to start again on F:";
    const std::vector<std::string> onE = testsupport::FilesBelow(folder['E'] + "/ORV Client", ".avi");
    ASSERT_EQ(1u, onE.size());
    // The part written before the stop must be a readable file; 1.5 s of the 3.5 s allows for the
    // start.
    EXPECT_GE(seconds(onE[0]), 1.5);

    pass();
    EXPECT_EQ((std::vector<std::string>{"1E", "0F"}), warnings) << "gone once the root has room";
    // The new file appears without another press of the button.
    ASSERT_TRUE(uitest::PumpUntil(
        [&] { return testsupport::FilesBelow(folder['F'] + "/ORV Client", ".avi").size() == 1; }, 5000));
    uitest::Pump(3500);
    pane->Toolbar()->Trigger(TB_RECORD);
    EXPECT_FALSE(pane->Toolbar()->State().recording);
    const std::vector<std::string> onF = testsupport::FilesBelow(folder['F'] + "/ORV Client", ".avi");
    ASSERT_EQ(1u, onF.size());
    EXPECT_GE(seconds(onF[0]), 1.5);
    // Only the user's own press opened a folder. A second one here would mean that the move to F:
    // opened another.
    EXPECT_EQ(1, opened.folders.size()) << "a restart opens no folder";

    // No room anywhere: the pane's recording state goes.
    pane->Toolbar()->Trigger(TB_RECORD);
    ASSERT_TRUE(pane->Toolbar()->State().recording);
    // E: was never emptied, so now neither place has room.
    full('F');
    pass();
    // With nowhere to go on, the pane and its button both have to leave the recording state,
    // unlike after the first stop.
    EXPECT_FALSE(pane->Recording());
    EXPECT_FALSE(pane->Toolbar()->State().recording);
    DriveMapClear();
}

TEST_F(LivePage, TalkAndRelayOnlyForTheMakersCameras)
{
    // The camera's CGI answers the model; the relay turns only on its 200.
    struct Case {
        const char *what;
        int type;              // MIPCType
        const char *model;     // the camera's
        const char *password;  // the row's
        const char *stored;    // MModel
        const char *box;       // refused with; "" = the relay is set
        bool relayTurns;
    } cases[] = {
        {"the maker's model", 1, "RE-Z3120", "pw", "", "", true},
        {"a failed query, MModel RE-Z", 1, "IPCAM2361", "wrong", "RE-Z", "", false},
        {"another model", 1, "IPCAM2361", "pw", "RE-Z1", "940111", false},
        {"an RTSP camera", 0, "RE-Z3120", "pw", "", "940110", false},
    };
    Fill(0, 0);
    CLiveViewDlg *pane = page_->PaneAt(0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has a camera of its own on a new port, which the update below writes into the
        // row. The pane stays the same, so the row has to be read when the button is pressed.
        fakecgi::FakeCgiCamera cam;
        fakecgi::Options o;
        o.model = c.model;
        ASSERT_TRUE(cam.Start(o)) << cam.error();
        db_->Sql("UPDATE orvserver.qmipc SET MIPCType = " + std::to_string(c.type) + ", MHttpPort = " +
                 std::to_string(cam.port()) + ", MUserName = 'admin', MPassword = '" + c.password + "', MModel = '" +
                 c.stored + "' WHERE MIPCID = 1");
        // Keeps the state left by one case from deciding the next.
        pane->Toolbar()->ResetState();
        uitest::Boxes boxes;
        if (c.type == 0) {
            pane->Toolbar()->Trigger(TB_TALK);
            // Looked for without pumping events: the type alone decides, so the refusal comes at
            // once and no camera is asked.
            EXPECT_TRUE(boxes.Saw(c.box));
            continue;
        }
        pane->Toolbar()->Trigger(TB_RELAY);
        if (*c.box) {
            EXPECT_TRUE(uitest::PumpUntil([&] { return boxes.Saw(c.box); })) << "asked of the camera first";
            EXPECT_FALSE(pane->Toolbar()->State().relay);
            continue;
        }
        // Counts the requests that set the relay. The count grows over the case, so the steps
        // below wait for 1, 2 and 3.
        const auto relaySets = [&] {
            int n = 0;
            for (const fakecgi::Request &r : cam.Requests())
                n += r.line.find("io_relayoutput_properties_idlestate_0=") != std::string::npos;
            return n;
        };
        ASSERT_TRUE(uitest::PumpUntil([&] { return relaySets() >= 1; })) << "the relay asked of the camera";
        // The request has arrived, but its answer still has to come back and be handled before the
        // button is judged.
        uitest::Pump(200);
        EXPECT_EQ(c.relayTurns, pane->Toolbar()->State().relay);
        if (!c.relayTurns)
            continue;
        EXPECT_EQ("0", cam.Value("io_relayoutput_properties_idlestate_0")) << "on: the idle state 0";
        // From here the camera answers with an error, so the press meant to turn the relay off
        // must fail.
        cam.SetMode("500\n");
        pane->Toolbar()->Trigger(TB_RELAY);
        ASSERT_TRUE(uitest::PumpUntil([&] { return relaySets() >= 2; }));
        uitest::Pump(200);
        EXPECT_TRUE(pane->Toolbar()->State().relay) << "a 500 leaves it on";
        // An answer 3 s late comes after the request's time-out: it leaves the
        // relay as it was, and the UI ticks on meanwhile.
        cam.SetMode("late io_relayoutput\n");
        qint64 last = 0, longest = 0;
        QElapsedTimer clock;
        clock.start();
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            // Measures the gap between two ticks. With a tick due every 20 ms, a request that
            // blocked the UI thread would show as a gap as long as the block.
            longest = std::max(longest, clock.elapsed() - last);
            last = clock.elapsed();
        });
        tick.start(20);
        pane->Toolbar()->Trigger(TB_RELAY);
        ASSERT_TRUE(uitest::PumpUntil([&] { return relaySets() >= 3; }));
        // Goes on past the late answer at 3 s, so its arrival is covered and not just the
        // time-out.
        uitest::Pump(3500);
        tick.stop();
        EXPECT_LT(longest, 500) << "the longest wait between two UI ticks, ms";
        EXPECT_TRUE(pane->Toolbar()->State().relay) << "a late answer leaves it on";
        cam.SetMode("");
        pane->Toolbar()->Trigger(TB_RELAY);
        // With the camera answering normally again the same press works, which shows that the
        // failed tries left nothing hanging.
        ASSERT_TRUE(uitest::PumpUntil([&] { return !pane->Toolbar()->State().relay; }));
        EXPECT_EQ("1", cam.Value("io_relayoutput_properties_idlestate_0"));
    }
    // What the camera's stored relay state shows.
    pane->Toolbar()->SetRelayState(0);
    // The value is the idle state, so its sense is reversed: 0 shows the relay as on and 1 as off.
    EXPECT_TRUE(pane->Toolbar()->State().relay);
    EXPECT_EQ(529, pane->Toolbar()->CurrentBitmap());
    pane->Toolbar()->SetRelayState(1);
    EXPECT_FALSE(pane->Toolbar()->State().relay);
    EXPECT_EQ(QString("Start Recording"), pane->Toolbar()->Action(TB_RECORD)->toolTip());
}

namespace {

// The client's one SIP client as the program makes it, and the cameras' SIP
// port on an answering peer, for one test.
class TalkLine {
public:
    explicit TalkLine(int cameraSipPort)
    {
        using voiplink::CQmSipClientManager;
        CQmSipClientManager *manager = CQmSipClientManager::GetInstance();
        if (!manager)
            return;
        client = manager->AddClient(kId, testsupport::FreePort(), "", "", "", "", 5060);
        if (!client)
            return;
        // Set before InitClient so that no status is missed from the start on.
        client->SetSipStatusCallBack(siptest::StatusLog::Callback, &log);
        if (client->InitClient(0) != 0) {
            client = nullptr;
            return;
        }
        clientui::CLiveToolbar::SetSipClient(kId, client->GetLocalSipPort());
        clientui::CLiveToolbar::SetCameraSipPort(cameraSipPort);
    }
    ~TalkLine()
    {
        clientui::CLiveToolbar::SetSipClient(0, 5060);
        clientui::CLiveToolbar::SetCameraSipPort(LIVE_CAMERA_SIP_PORT);
        // Comes last, after the toolbar has been told to forget the client. The log is a member
        // and is still alive here, which matters because the client reports into it.
        voiplink::CQmSipClientManager::DeleteInstance();
    }
    static const int kId = 1798347298;
    // Belongs to the manager and goes with DeleteInstance, so it is not deleted here.
    voiplink::CQmSipClient *client = nullptr;
    siptest::StatusLog log;
};

// The requests a peer took, in order: method and Call-ID.
std::vector<std::pair<std::string, std::string>> Requests(const std::string &log)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (size_t at = 0; (at = log.find(" sip:", at)) != std::string::npos; at++) {
        // Goes back to the start of the line. In the very first line rfind finds nothing, and npos
        // + 1 wraps to 0, which is the right start.
        const size_t line = log.rfind('\n', at) + 1;
        const std::string method = log.substr(line, at - line);
        // A header with a bare " sip:" in it is caught by the search too; its "method" would be
        // something like "Contact:" and is dropped here.
        if (method != "INVITE" && method != "BYE")
            continue;
        const size_t id = log.find("Call-ID:", at);
        if (id == std::string::npos)
            break;
        const size_t end = log.find_first_of("\r\n", id);
        // 8 is the length of "Call-ID:". The blank after it stays in the text, which does no harm
        // because the ids are only compared with each other.
        out.emplace_back(method, log.substr(id + 8, end - id - 8));
    }
    return out;
}

} // namespace

TEST_F(LivePage, TalkFromAnotherPaneEndsTheCallAndSelectingHangsUp)
{
    fakecgi::FakeCgiCamera cam;
    fakecgi::Options o;
    o.model = "RE-Z3120";
    ASSERT_TRUE(cam.Start(o)) << cam.error();
    // Both camera rows point at the one fake camera, which answers the model query for either
    // pane.
    db_->Sql("UPDATE orvserver.qmipc SET MIPCType = 1, MHttpPort = " + std::to_string(cam.port()) +
             ", MUserName = 'admin', MPassword = 'pw' WHERE MIPCID IN (1, 2)");
    siptest::RtpCapture rtp;
    siptest::Sipp peer;
    // The peer takes two calls and then ends, which the wait near the end relies on. It has to run
    // first, because the line needs its port.
    ASSERT_TRUE(peer.StartCamera("uas_answer.xml", 2, rtp)) << peer.Errors();
    TalkLine line(peer.port());
    ASSERT_NE(nullptr, line.client);
    for (int i = 0; i < 3; i++)
        Fill(i, i);
    clientui::CLiveToolbar *a = page_->PaneAt(0)->Toolbar();
    clientui::CLiveToolbar *b = page_->PaneAt(1)->Toolbar();
    // The log counts over the whole test, so the second call is waited for with 2.
    const auto answered = [&](int n) {
        return uitest::PumpUntil([&] { return line.log.Count(voiplink::SIP_STATUS_CALL_ANSWERED) >= n; }, 10000);
    };

    a->Trigger(TB_TALK);
    // The talk state comes only after the camera has named its model, so events have to be pumped
    // for it.
    ASSERT_TRUE(uitest::PumpUntil([&] { return a->State().talk; })) << "the model asked first";
    ASSERT_TRUE(answered(1)) << peer.Messages();
    EXPECT_EQ(543, a->CurrentBitmap());

    b->Trigger(TB_TALK);
    ASSERT_TRUE(uitest::PumpUntil([&] { return b->State().talk; }));
    ASSERT_TRUE(answered(2)) << peer.Messages();
    // One pane's call ends when another begins, and its button returns to the plain picture.
    EXPECT_FALSE(a->State().talk) << "one talking pane";
    EXPECT_EQ(163, a->CurrentBitmap());
    EXPECT_EQ(543, b->CurrentBitmap());

    // Selecting a pane that does not talk hangs up. The state is checked without pumping, so it
    // has to change within the call.
    page_->SelectPane(page_->PaneAt(2));
    EXPECT_FALSE(b->State().talk);
    EXPECT_EQ(163, b->CurrentBitmap());
    // Each call ended by its BYE: the peer's two calls pass, A's before B's INVITE.
    ASSERT_EQ(0, peer.Wait(std::chrono::seconds(15))) << peer.Messages() << peer.Errors();
    const auto requests = Requests(peer.Messages());
    ASSERT_FALSE(requests.empty()) << peer.Messages();
    // The first request is the INVITE of the first pane's call, and its Call-ID tells the two
    // calls apart from here on.
    const std::string first = requests[0].second;
    // The list's size stands for "not found". Only the first match is taken, so a repeated request
    // does not move the position.
    size_t byeA = requests.size(), inviteB = requests.size();
    for (size_t i = 0; i < requests.size(); i++) {
        if (requests[i].first == "BYE" && requests[i].second == first && byeA == requests.size())
            byeA = i;
        if (requests[i].first == "INVITE" && requests[i].second != first && inviteB == requests.size())
            inviteB = i;
    }
    ASSERT_LT(inviteB, requests.size()) << peer.Messages();
    // A missing BYE leaves byeA at the list's size, which is greater than inviteB, so that case
    // fails here as well.
    EXPECT_LT(byeA, inviteB) << "A's call ended before B's began\n" << peer.Messages();
    EXPECT_EQ(0, line.log.Count(voiplink::SIP_STATUS_CALL_CLOSED)) << "the peer hung up nothing";
}

TEST_F(LivePage, AnAlarmSoundsItsSettingAndFramesThePaneRed)
{
    Fill(0, 0);
    CLiveViewDlg *pane = page_->PaneAt(0);
    QStringList played;
    // The player is static and is replaced so that the paths can be collected without sound. It is
    // put back at the end because the function refers to a local list.
    CLiveViewDlg::SetSoundPlayer([&](const QString &path) { played << path; });
    // With 3 the sound is the user's own file, whose path is left empty on the next line; with 2,
    // further down, it is the program's AlarmAudio2.wav.
    ASSERT_EQ(0, WriteParamInt(frame_->LocalDB(), "MAlarmAudio", 3));
    ASSERT_EQ(0, WriteParamText(frame_->LocalDB(), "MAlarmAudioPath", ""));
    page_->OnCameraAlarm(channels_[0], 1);
    EXPECT_TRUE(played.isEmpty()) << "an empty custom sound plays nothing";
    // The missing sound must not keep the pane from showing its alarm.
    EXPECT_TRUE(pane->Alarm());
    page_->OnCameraAlarm(channels_[0], 0);
    EXPECT_FALSE(pane->Alarm());
    ASSERT_EQ(0, WriteParamInt(frame_->LocalDB(), "MAlarmAudio", 2));
    page_->OnCameraAlarm(channels_[0], 1);
    // One entry in all: the alarm that ended in between played nothing either.
    ASSERT_EQ(1, played.size());
    EXPECT_TRUE(played[0].endsWith("/AlarmAudio2.wav")) << played[0].toStdString();
    CLiveViewDlg::SetSoundPlayer(nullptr);
}

#include "live_page_test.moc"

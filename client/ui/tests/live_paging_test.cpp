// The Live page beyond single cameras, over a main frame on the private
// MariaDB: paging and the page carousel on a stepped clock with the real
// toolbar's buttons, servers and groups dragged from the real tree onto the
// grid and outside it, saved layouts loaded, saved and named, the name
// dialog, and all of it racing layout changes and the workers' calls.
#include <atomic>
#include <thread>

#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "CCVButton.h"
#include "CDragTreeCtrl.h"
#include "CEditName.h"
#include "CGroupName.h"
#include "CLiveDlg.h"
#include "CLiveFavorites.h"
#include "CLivePaging.h"
#include "CLiveSideBar.h"
#include "CLiveViewDlg.h"
#include "CToolbarDlg.h"
#include "CmsUsers.h"
#include "FakeTileCamera.h"
#include "FrameTest.h"
#include "IdleLiveWorkers.h"
#include "LivePageFakes.h"
#include "LocalParams.h"
#include "RowList.h"
#include "UiTestSupport.h"

using namespace clientcore;
using clientui::CLiveDlg;
using clientui::CLiveViewDlg;

namespace {

// Both are data roles on column 0 of a tree item. They have to match the roles the side bar stores
// its node kind and id under, or TreeItem finds nothing and returns nullptr.
const int kKindRole = Qt::UserRole + 1;
const int kIdRole = Qt::UserRole + 2;

// The extra screens as a drop outside the grid reaches them.
class RecordingScreens : public clientui::CLiveExtraScreens {
public:
    // Records each offer, refused ones included, so a test can check which screens were asked and
    // in what order. With acceptingScreen at -1 no screen from 0 up takes a camera. The drop point
    // is not recorded.
    bool DragToView(int screen, int channelId, const QPoint &, int offset) override
    {
        calls.push_back({screen, channelId, offset});
        return screen == acceptingScreen;
    }
    void ControlAllVideo(int screen) override { restarted.push_back(screen); }
    int acceptingScreen = -1;
    std::vector<std::vector<int>> calls;
    std::vector<int> restarted;
};

// The fixture stands in for what surrounds the page: count_ is the chosen pane count, now_ the
// paging clock, names_ the queued answers to name questions, and modes_, icons_ and screens_
// record what comes back. Cameras are known in the tests by number: camera n is channels_[n - 1].
class LivePaging : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so without this check the
        // lines below would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        uitest::LivePageContext(*context_);
        context_->bCarouselRunning = 0;
        context_->nCmsUserAuthority = CMS_AUTHORITY_ADMIN;
        context_->nCmsUserID = 3;
        Empty({"orvclient.qmfavorites", "orvclient.qmparam"});
        // Server A: ten cameras and a disabled one; server B in a group of its own: two.
        serverA_ = Server("hubA", testsupport::FreePort());
        serverB_ = Server("hubB", testsupport::FreePort());
        // Cameras 1 to 11 belong to server A and 12 and 13 to server B. Number 11 is the disabled
        // one, so drops are expected to go from 10 straight to 12.
        for (int i = 1; i <= 13; i++) {
            Camera(i);
            const int server = i <= 11 ? serverA_ : serverB_;
            channels_.push_back(Channel(server, i, i == 11 ? 0 : 1));
        }
        groupA_ = Group("GA", std::to_string(serverA_));
        groupB_ = Group("GB", std::to_string(serverB_));
        // The servers, channels and groups are in the database by now. They have to be, since the
        // frame reads each server with InitDBInfo below and the page is then built over that
        // frame.
        CMainFrame &frame = MakeFrame();
        frame.Start(false);
        ASSERT_EQ(1, frame.InitDBInfo(serverA_));
        ASSERT_EQ(1, frame.InitDBInfo(serverB_));
        // The page asks for its pane count through this lambda, so changing count_ has no effect
        // until PositionControls runs, as Layout does. Loading a favourite goes the other way and
        // writes count_ through the pane count setter.
        page_ = uitest::MakeLivePage(frame, [this] { return count_; }, fakes_);
        page_->Paging().SetClock([this] { return now_; });
        page_->Paging().SetButtonSink([this](const LivePageButtons &b) { toolbar_.SetPageButtons(b); });
        page_->Paging().SetExtraScreens(&screens_);
        page_->Favorites().SetPaneCountSetter([this](int count) { count_ = count; });
        // The mode is noted even when no name is queued. An empty queue plays a cancelled dialog.
        // Names are taken from the front, one per question, so what is left in names_ tells how
        // many questions were asked.
        page_->Favorites().SetNameAsker([this](int mode, QString *name) {
            modes_.push_back(mode);
            if (names_.empty())
                return false;
            *name = names_.front();
            names_.erase(names_.begin());
            return true;
        });
        QObject::connect(&page_->Favorites(), &clientui::CLiveFavorites::favoriteIcon,
                         [this](int id, int icon) { icons_.push_back({id, icon}); });
    }
    void TearDown() override
    {
        // The chooser is static and would outlive this test, so it is cleared here. The page is
        // then destroyed while the fake cameras and the frame it was built over still exist.
        clientui::CLiveSideBar::SetMenuChooser(nullptr);
        page_.reset();
        fakes_.Clear();
        FrameTest::TearDown();
    }
    void Layout(int count)
    {
        count_ = count;
        page_->PositionControls();
    }
    // The first n cameras of A in panes 0..n-1 of 16, then a grid of count.
    void Views(int n, int count)
    {
        // Sixteen panes give every camera a place first. Shrinking the grid afterwards keeps the
        // rest as hidden views: Views(10, 4) shows 1 to 4 and leaves 5 to 10 for paging and the
        // carousel to bring in.
        Layout(16);
        for (int i = 0; i < n; i++)
            ASSERT_TRUE(page_->ShowChannelInPane(channels_[size_t(i)], page_->PaneAt(i)));
        Layout(count);
    }
    // The camera number (1..) shown in each pane, 0 for an empty one.
    std::vector<int> Shown()
    {
        // A missing pane, an empty one and one with a channel outside channels_ all come out as 0.
        // Otherwise the number is the index plus one, so channels_[11] reads as 12.
        std::vector<int> out;
        for (int i = 0; i < page_->Grid().Count(); i++) {
            CLiveViewDlg *pane = page_->PaneAt(i);
            int number = 0;
            for (size_t c = 0; pane && c < channels_.size(); c++)
                if (channels_[c] == pane->channelId)
                    number = int(c) + 1;
            out.push_back(number);
        }
        return out;
    }
    void Step(int ms)
    {
        // Paging time moves only here, and each step polls once after the clock has moved. That
        // lets a test stop one millisecond short of an interval and then cross it.
        now_ += std::chrono::milliseconds(ms);
        page_->Paging().Poll();
    }
    // This reads the shared flag in the context, not the timer. The two are separate state, which
    // is why several tests check Running() and the carousel timer side by side.
    bool Running() const { return context_->bCarouselRunning.load() != 0; }
    QTreeWidgetItem *TreeItem(int kind, int id)
    {
        // Kind and id are both compared because ids of different kinds may coincide. The first
        // match in tree order is returned, and the favourites root is looked up with id -1.
        for (QTreeWidgetItemIterator it(static_cast<QTreeWidget *>(page_->Tree())); *it; ++it)
            if ((*it)->data(0, kKindRole).toInt() == kind && (*it)->data(0, kIdRole).toInt() == id)
                return *it;
        return nullptr;
    }
    // Drags a tree item with the mouse and lets go at a screen point.
    void Drag(QTreeWidgetItem *item, const QPoint &global)
    {
        ASSERT_NE(nullptr, item);
        auto *tree = static_cast<clientui::CDragTreeCtrl *>(page_->Tree());
        // The tree measures a drag with its own clock, kept apart from now_, so dragging does not
        // bring a carousel or page-button tick nearer.
        tree->SetClock([this] { return treeMs_; });
        QWidget *view = tree->viewport();
        const QPoint at = tree->visualItemRect(item).center();
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at);
        // 100 ms and 30 pixels lie between the press and the move. Together they are enough for
        // the tree to take it as a drag and not a click, which the IsDragging assertion confirms
        // before the release is sent.
        treeMs_ += 100;
        const QPoint moved = at + QPoint(30, 0);
        // A move has no button of its own, so the first button argument is NoButton. The second
        // says that the left one is still held, which is what makes this a move within a drag.
        QMouseEvent move(QEvent::MouseMove, moved, view->mapToGlobal(moved), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        ASSERT_TRUE(tree->IsDragging());
        // The release goes to the tree's viewport wherever the pointer is, as Qt delivers it to
        // the widget that took the press. The local position may therefore lie far outside the
        // view; the global one names the drop target.
        QMouseEvent release(QEvent::MouseButtonRelease, view->mapFromGlobal(global), global, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view, &release);
    }
    // Worked out at the moment of the call, so it has to be asked after the last layout change. A
    // point kept from an earlier grid could fall into another pane. The pane must exist.
    QPoint Centre(int pane) { return page_->PaneAt(pane)->mapToGlobal(page_->PaneAt(pane)->rect().center()); }
    std::vector<std::pair<int, int>> Stored(int id)
    {
        // Reads the items back from the database instead of asking the page, so a test sees what
        // was really written, as pairs of channel id and pane index. No rows give an empty vector.
        clientcore::RowList list;
        frame_->LocalDB().DBGetFavoritesItemsByFavoritesID(id, list.list);
        std::vector<std::pair<int, int>> out;
        for (const FavoritesItemRow &item : list.Rows<FavoritesItemRow>())
            out.push_back({item.MChannelID, item.MViewIndex});
        return out;
    }
    // The favourites root's entries in tree order: name, icon, Save offered.
    struct Entry {
        std::string name;
        int icon;
        bool save;
        // Lets EXPECT_EQ compare whole vectors of entries, so one check covers the names, their
        // order, the icons and whether Save is offered.
        bool operator==(const Entry &o) const { return name == o.name && icon == o.icon && save == o.save; }
    };
    std::vector<Entry> Entries()
    {
        std::vector<Entry> out;
        QTreeWidgetItem *root = TreeItem(int(LiveNodeKind::FavoritesRoot), -1);
        for (int i = 0; root && i < root->childCount(); i++) {
            QTreeWidgetItem *item = root->child(i);
            // The entry's menu is built but not opened. It lives for one round of the loop, and
            // only the enabled state of its Save action is kept; a menu without that action counts
            // as Save not offered.
            QMenu menu;
            page_->SideBar()->BuildMenu(item, menu);
            bool save = false;
            for (QAction *a : menu.actions())
                if (a->data().toInt() == LIVE_CMD_SAVE_FAVORITES)
                    save = a->isEnabled();
            out.push_back({item->text(0).toStdString(), item->data(0, LIVE_ICON_ROLE).toInt(), save});
        }
        return out;
    }
    // The entry with this name, or the root for none.
    QTreeWidgetItem *EntryItem(const char *name)
    {
        // A null name skips the loop and yields the root itself. A name that is not there yields
        // nullptr, which PickFromMenu and doubleClickAt turn into a failed assertion.
        QTreeWidgetItem *root = TreeItem(int(LiveNodeKind::FavoritesRoot), -1);
        for (int i = 0; name && root && i < root->childCount(); i++)
            if (root->child(i)->text(0) == QString::fromUtf8(name))
                return root->child(i);
        return name ? nullptr : root;
    }
    // The item's context menu opened over it and the command picked, as a
    // user could: a greyed one cannot be.
    void PickFromMenu(QTreeWidgetItem *item, int command)
    {
        ASSERT_NE(nullptr, item);
        QTreeWidget *tree = static_cast<QTreeWidget *>(page_->Tree());
        // ShowTreeMenu is given a screen point, not an item, so the item has to be scrolled into
        // view before its rectangle is used.
        tree->scrollToItem(item);
        // The command is captured by value because the chooser stays installed after this function
        // returns, until the next pick or TearDown. It returns 0, for nothing picked, when the
        // action is greyed or not in the menu.
        clientui::CLiveSideBar::SetMenuChooser([command](QMenu &menu) {
            for (QAction *a : menu.actions())
                if (a->data().toInt() == command && a->isEnabled())
                    return command;
            return 0;
        });
        page_->SideBar()->ShowTreeMenu(tree->viewport()->mapToGlobal(tree->visualItemRect(item).center()));
    }
    std::vector<std::pair<int, int>> TakeIcons()
    {
        std::vector<std::pair<int, int>> out;
        // The swap empties icons_, so each check sees only the icon signals sent since the
        // previous call.
        out.swap(icons_);
        return out;
    }

    int serverA_ = 0, serverB_ = 0, groupA_ = 0, groupB_ = 0;
    int count_ = 4;
    std::vector<int> channels_;
    std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::time_point() + std::chrono::hours(5);
    qint64 treeMs_ = 100000;
    clientui::CToolbarDlg toolbar_;
    RecordingScreens screens_;
    std::vector<QString> names_;
    std::vector<std::string> opened_;
    std::vector<int> modes_;
    std::vector<std::pair<int, int>> icons_;
    uitest::Boxes boxes_;
    uitest::FakeCameras fakes_;
    // Declared last and therefore destroyed first, ahead of the toolbar, screens and fake cameras
    // it was given. TearDown already releases it earlier, before the base class takes its own part
    // down.
    std::unique_ptr<CLiveDlg> page_;
};

} // namespace

// Ten views on four panes make three pages: 1 to 4, 5 to 8, and 9 with 10. The test follows one
// full turn, then a stop and restart, then each thing that ends the run by itself.
TEST_F(LivePaging, TheCarouselStepsThroughTheViewsAndStops)
{
    // Nothing to show.
    EXPECT_FALSE(page_->Paging().RunCarousel());
    EXPECT_TRUE(boxes_.Saw("680004"));
    EXPECT_FALSE(Running());

    Views(10, 4);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), Shown());
    ASSERT_TRUE(page_->Paging().RunCarousel());
    EXPECT_TRUE(Running());
    EXPECT_EQ(5000, page_->Paging().Timers().PeriodMs(LIVE_CAROUSEL_TIMER)) << "MCarouselInternal missing";
    // 4999 ms and then 1 ms pin the edge of the 5 s default: nothing changes just before it, and
    // the page turns exactly on it.
    Step(4999);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), Shown());
    Step(1);
    EXPECT_EQ((std::vector<int>{5, 6, 7, 8}), Shown());
    Step(5000);
    // The last page has cameras for panes 0 and 1 only, so panes 2 and 3 still show 7 and 8 from
    // the page before. NextPage differs here: it puts empty panes in those places.
    EXPECT_EQ((std::vector<int>{9, 10, 7, 8}), Shown()) << "the places after the list keep what they had";
    Step(5000);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), Shown());
    for (int i = 0; i < 4; i++)
        EXPECT_FALSE(page_->PaneAt(i)->stopped) << i;
    EXPECT_EQ(ICON_CAROUSEL_RUNNING, toolbar_.PageIcon(clientui::IDC_TB_CAROUSEL));

    // Stopped, then started again: it goes on from its page.
    page_->Paging().HaltCarousel();
    EXPECT_FALSE(Running());
    EXPECT_FALSE(page_->Paging().Timers().Running(LIVE_CAROUSEL_TIMER));
    Step(5000);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), Shown());
    ASSERT_TRUE(page_->Paging().RunCarousel());
    // There is no Step since the restart, so the start itself turned the page, from 1 to 4 on to 5
    // to 8, without waiting for the first interval.
    EXPECT_EQ((std::vector<int>{5, 6, 7, 8}), Shown());

    // A pane losing its camera stops it.
    page_->PaneAt(1)->RemoveCamera();
    EXPECT_FALSE(Running());
    EXPECT_FALSE(page_->Paging().Timers().Running(LIVE_CAROUSEL_TIMER));

    // The interval is the setting's, 5 s for 0 or less.
    const struct {
        // The setting is in seconds and the timer in milliseconds, so 2 becomes 2000. 0 and -2
        // fall back to the same 5000 as a missing setting. The value is written while the carousel
        // is stopped, and the start that follows picks it up.
        int stored, ms;
    } intervals[] = {{0, 5000}, {-2, 5000}, {2, 2000}};
    for (const auto &c : intervals) {
        SCOPED_TRACE(c.stored);
        ASSERT_EQ(0, WriteParamInt(frame_->LocalDB(), "MCarouselInternal", c.stored));
        ASSERT_TRUE(page_->Paging().RunCarousel());
        EXPECT_EQ(c.ms, page_->Paging().Timers().PeriodMs(LIVE_CAROUSEL_TIMER));
        // Which cameras are up depends on where the previous round stopped, so the picture is
        // compared with itself: equal one millisecond before the interval, different on it.
        const std::vector<int> before = Shown();
        Step(c.ms - 1);
        EXPECT_EQ(before, Shown());
        Step(1);
        EXPECT_NE(before, Shown());
        page_->Paging().HaltCarousel();
    }

    // A count with room for every view stops it.
    ASSERT_TRUE(page_->Paging().RunCarousel());
    Layout(16);
    EXPECT_FALSE(Running());
    EXPECT_FALSE(page_->Paging().Timers().Running(LIVE_CAROUSEL_TIMER));
    // And so does the page-button timer once the views fit.
    Layout(4);
    ASSERT_TRUE(page_->Paging().RunCarousel());
    // Cameras 5 to 10 go; 6 had already left with pane 1 above. That leaves at most cameras 1 to
    // 4, which four panes hold, so there is nothing to carousel through.
    for (int i = 4; i < 10; i++)
        page_->RemoveChannelFromPanes(channels_[size_t(i)]);
    EXPECT_FALSE(Running()) << "a hidden view's removal is no pane of the grid losing its camera, the timer stops it";
}

// A plan brings its own camera list and interval and may name cameras that are not among the
// views. The test checks that both give way to the page's own list and setting once the plan is
// halted.
TEST_F(LivePaging, APlanRunsItsOwnCamerasAtItsIntervalAndTheToolbarStartsThePagesOwn)
{
    Views(4, 2);
    // 8 s differs from the plan's 6 s on purpose, so the timer's period tells which source was
    // used: 6000 for the plan, 8000 for the page's own carousel.
    ASSERT_EQ(0, WriteParamInt(frame_->LocalDB(), "MCarouselInternal", 8));
    boxes_.Clear();
    EXPECT_FALSE(page_->Paging().RunCarouselPlan({}, 6));
    EXPECT_TRUE(boxes_.Saw("680004")) << "a plan with no camera left";
    EXPECT_FALSE(Running());

    // Cameras 9, 12 (the other server) and 3, in plan order, every 6 s.
    const std::vector<int> plan = {channels_[8], channels_[11], channels_[2]};
    ASSERT_TRUE(page_->Paging().RunCarouselPlan(plan, 6));
    EXPECT_TRUE(Running());
    EXPECT_EQ(6000, page_->Paging().Timers().PeriodMs(LIVE_CAROUSEL_TIMER)) << "the plan's, not MCarouselInternal";
    EXPECT_EQ((std::vector<int>{9, 12}), Shown());
    Step(5999);
    EXPECT_EQ((std::vector<int>{9, 12}), Shown());
    Step(1);
    // Three cameras on two panes make two pages. The second has only camera 3, which goes to pane
    // 0, while pane 1 keeps 12 as in the page's own carousel.
    EXPECT_EQ((std::vector<int>{3, 12}), Shown());
    Step(6000);
    EXPECT_EQ((std::vector<int>{9, 12}), Shown());
    EXPECT_TRUE(Running()) << "three cameras do not fit two panes: the page-button timer lets it run";

    // Stopped, the toolbar's start is the page's own carousel again.
    page_->Paging().HaltCarousel();
    // Halting also drops the plan's list. If it stayed, the next RunCarousel could not be told
    // from the plan running on.
    EXPECT_TRUE(page_->Paging().PlanChannels().empty());
    // The views are read after the plan has run, because its cameras have been through the panes.
    // There must be more than two, or the page's own carousel would have nothing to turn on a grid
    // of two.
    const std::vector<int> views = page_->Grid().ViewChannels();
    ASSERT_GT(views.size(), 2u);
    ASSERT_TRUE(page_->Paging().RunCarousel());
    EXPECT_EQ(8000, page_->Paging().Timers().PeriodMs(LIVE_CAROUSEL_TIMER));
    Step(8000);
    // Membership in the list is checked rather than exact cameras, since the page from which the
    // carousel goes on is not fixed here.
    for (int i = 0; i < 2; i++)
        EXPECT_NE(views.end(), std::find(views.begin(), views.end(), page_->PaneAt(i)->channelId)) << i;
    page_->Paging().HaltCarousel();

    // A plan that fits the grid stops at the next page-button tick.
    ASSERT_TRUE(page_->Paging().RunCarouselPlan({channels_[0]}, 6));
    // Starting a plan of one camera on two panes succeeds. It is the page-button timer that finds
    // the plan fits the grid and ends it, so one tick has to pass.
    Step(LIVE_PAGE_BUTTON_MS);
    EXPECT_FALSE(Running());
}

TEST_F(LivePaging, PageButtonsAndTheirStates)
{
    auto next = [&] { return toolbar_.Button(clientui::IDC_TB_NEXT_PAGE); };
    auto last = [&] { return toolbar_.Button(clientui::IDC_TB_LAST_PAGE); };
    auto carousel = [&] { return toolbar_.Button(clientui::IDC_TB_CAROUSEL); };
    Views(10, 4);
    // The first button states reach the toolbar through the page-button timer and the button sink,
    // so a tick is needed before they can be checked.
    Step(LIVE_PAGE_BUTTON_MS);
    EXPECT_TRUE(next()->isEnabled());
    EXPECT_FALSE(last()->isEnabled());
    EXPECT_TRUE(carousel()->isEnabled());
    EXPECT_EQ(ICON_NEXT_PAGE, toolbar_.PageIcon(clientui::IDC_TB_NEXT_PAGE));
    EXPECT_EQ(ICON_LAST_PAGE_OFF, toolbar_.PageIcon(clientui::IDC_TB_LAST_PAGE));
    EXPECT_EQ(ICON_CAROUSEL, toolbar_.PageIcon(clientui::IDC_TB_CAROUSEL));

    // The paging calls return 1 when the page turned and 0 when there was none to turn to. In the
    // second case the panes stay as they were.
    EXPECT_EQ(0, page_->Paging().PrevPage()) << "Last on the first page";
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), Shown());
    EXPECT_EQ(1, page_->Paging().NextPage());
    EXPECT_EQ((std::vector<int>{5, 6, 7, 8}), Shown());
    // No Step has passed since NextPage, so the call itself refreshed the buttons and the user
    // need not wait for the next tick.
    EXPECT_TRUE(next()->isEnabled());
    EXPECT_TRUE(last()->isEnabled());
    EXPECT_EQ(1, page_->Paging().NextPage());
    EXPECT_EQ((std::vector<int>{9, 10, 0, 0}), Shown()) << "past the list: fresh empty panes";
    EXPECT_FALSE(next()->isEnabled());
    EXPECT_EQ(ICON_NEXT_PAGE_OFF, toolbar_.PageIcon(clientui::IDC_TB_NEXT_PAGE));
    EXPECT_EQ(0, page_->Paging().NextPage()) << "Next on the last page";
    EXPECT_EQ((std::vector<int>{9, 10, 0, 0}), Shown());
    EXPECT_EQ(10u, page_->Grid().ViewChannels().size()) << "paging loses no view";
    EXPECT_EQ(1, page_->Paging().PrevPage());
    EXPECT_EQ((std::vector<int>{5, 6, 7, 8}), Shown());
    EXPECT_EQ(1, page_->Paging().PrevPage());
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), Shown());
    EXPECT_FALSE(last()->isEnabled());
    EXPECT_EQ(ICON_LAST_PAGE_OFF, toolbar_.PageIcon(clientui::IDC_TB_LAST_PAGE));

    // Every view fits, or the page is left: all three off.
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        if (round == 0)
            Layout(16);
        else {
            // The second round first brings back a grid on which Next is enabled. Otherwise the
            // buttons would still be off from the first round and would prove nothing about
            // leaving the page.
            Layout(4);
            Step(LIVE_PAGE_BUTTON_MS);
            ASSERT_TRUE(next()->isEnabled());
            page_->OnKillActive();
        }
        Step(LIVE_PAGE_BUTTON_MS);
        EXPECT_FALSE(next()->isEnabled());
        EXPECT_FALSE(last()->isEnabled());
        EXPECT_FALSE(carousel()->isEnabled());
        EXPECT_EQ(ICON_CAROUSEL_OFF, toolbar_.PageIcon(clientui::IDC_TB_CAROUSEL));
    }
}

TEST_F(LivePaging, ServersAndGroupsDraggedOntoTheGrid)
{
    // A server on pane 1 while pane 2 shows one of its cameras: from pane 1
    // on, the shown one only restarts, the rest find no free pane.
    ASSERT_TRUE(page_->ShowChannelInPane(channels_[5], page_->PaneAt(2)));
    // The video is stopped beforehand so that a restart can be seen: after the drop, stopped must
    // be false although the pane keeps the same camera.
    page_->PaneAt(2)->StopVideo();
    Drag(TreeItem(clientui::LIVE_ITEM_SERVER, serverA_), Centre(1));
    // From pane 1 on, camera 1 takes pane 1, pane 2 is occupied by 6, and camera 2 takes pane 3.
    // Cameras 3 to 5 and 7 to 10 find no place. Pane 0 lies before the target and stays empty.
    EXPECT_EQ((std::vector<int>{0, 1, 6, 2}), Shown());
    EXPECT_FALSE(page_->PaneAt(2)->stopped);
    // Cameras that found no free pane are not kept as hidden views either: 1, 2 and 6 are the
    // whole list.
    EXPECT_EQ(3u, page_->Grid().ViewChannels().size());

    // A group: its servers' cameras from the target on; then every pane restarts.
    page_->RemoveAllCameras();
    Layout(6);
    ASSERT_TRUE(page_->ShowChannelInPane(channels_[0], page_->PaneAt(0)));
    // Pane 0 lies before the drop target, pane 4, and none of the group's cameras is in it. Its
    // restart can therefore only come from the pass over the grid that follows a group drop.
    page_->PaneAt(0)->StopVideo();
    Drag(TreeItem(clientui::LIVE_ITEM_GROUP, groupB_), Centre(4));
    EXPECT_EQ((std::vector<int>{1, 0, 0, 0, 12, 13}), Shown());
    EXPECT_FALSE(page_->PaneAt(0)->stopped) << "restarted with the others";

    // All groups, from the first pane: the enabled cameras in group order, B's after A's.
    page_->RemoveAllCameras();
    Layout(16);
    page_->Paging().OnDrop({clientui::LIVE_ITEM_GROUP, 0, false}, Centre(0));
    // Group id 0 stands for all groups. The disabled camera 11 is passed over without leaving a
    // gap, so 12 follows 10 directly and twelve cameras fill panes 0 to 11.
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 0, 0, 0, 0}), Shown());
    for (int i = 0; i < 12; i++)
        EXPECT_FALSE(page_->PaneAt(i)->stopped) << i;

    // A camera under the favourites root is no camera to drop.
    page_->RemoveAllCameras();
    page_->Paging().OnDrop({clientui::LIVE_ITEM_CAMERA, channels_[0], true}, Centre(0));
    EXPECT_EQ(0, page_->PaneAt(0)->channelId);
    EXPECT_TRUE(screens_.calls.empty());

    // Outside the grid (over the side bar): the extra screens in turn.
    const QPoint outside = page_->mapToGlobal(QPoint(100, 300));
    // Makes sure the point really misses the grid. If a layout put a pane there, the drops below
    // would go to the grid and test the wrong path.
    ASSERT_FALSE(page_->IsPointInPaneArea(outside));
    screens_.acceptingScreen = 1;
    Drag(TreeItem(clientui::LIVE_ITEM_CAMERA, channels_[2]), outside);
    // Screen 0 refuses and screen 1 accepts. A single camera has then found its place, so screens
    // 2 and 3 are not asked.
    EXPECT_EQ((std::vector<std::vector<int>>{{0, channels_[2], 0}, {1, channels_[2], 0}}), screens_.calls);
    screens_.calls.clear();
    Drag(TreeItem(clientui::LIVE_ITEM_SERVER, serverB_), outside);
    // For a server each of the four screens is offered both cameras, even after another screen has
    // accepted. The offset counts what that screen has taken so far: screen 1 takes camera 12 at
    // offset 0 and is then offered 13 at offset 1. Refusing screens stay at 0. That makes eight
    // calls, screen by screen.
    std::vector<std::vector<int>> want;
    for (int s = 0; s < 4; s++)
        for (int c : {11, 12})
            want.push_back({s, channels_[size_t(c)], s == 1 && c == 12 ? 1 : 0});
    EXPECT_EQ(want, screens_.calls);
    EXPECT_TRUE(screens_.restarted.empty());
    page_->Paging().OnDrop({clientui::LIVE_ITEM_GROUP, 0, false}, outside);
    // Dropping all groups restarts every one of the four screens, whether it accepted a camera or
    // not. The server drop above restarted none.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), screens_.restarted);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(0, page_->PaneAt(i)->channelId) << "nothing reached the grid";

    // A reconnecting camera (MStatus 2) loses its back-off when it is put in a pane.
    for (int c : {6, 7}) {
        // Two cameras get a retry count of 3 because there are two ways into a pane: a drop from
        // the tree for camera 7, and the carousel's swap for camera 8. Both have to clear the
        // count.
        db_->Sql("UPDATE orvclient.qmnvrchannel SET MStatus = 2 WHERE MNvrChannelID = " +
                 std::to_string(channels_[size_t(c)]));
        frame_->Retries().AddRetryInfo(channels_[size_t(c)], 3);
        ASSERT_EQ(3, frame_->Retries().GetRetryNum(channels_[size_t(c)]));
    }
    Drag(TreeItem(clientui::LIVE_ITEM_CAMERA, channels_[6]), Centre(0));
    EXPECT_EQ(channels_[6], page_->PaneAt(0)->channelId);
    EXPECT_EQ(0, frame_->Retries().GetRetryNum(channels_[6]));
    // The swap is called directly, so this path is covered without a carousel running.
    page_->Paging().CarouselSwapToView(channels_[7], page_->PaneAt(1));
    EXPECT_EQ(channels_[7], page_->PaneAt(1)->channelId);
    EXPECT_EQ(0, frame_->Retries().GetRetryNum(channels_[7]));
}

TEST_F(LivePaging, FavouritesLoadSaveAndNames)
{
    // Sixteen panes saved, loaded while four show.
    Layout(16);
    const int at[][2] = {{0, 15}, {1, 3}, {2, 0}, {3, 9}, {4, 14}};   // camera, pane
    // Some of these panes, such as 15 and 14, do not exist on a grid of four. Loading must
    // therefore change the pane count before it places any camera.
    for (const auto &a : at)
        ASSERT_TRUE(page_->ShowChannelInPane(channels_[size_t(a[0])], page_->PaneAt(a[1])));
    names_ = {"sixteen"};
    const int sixteen = page_->Favorites().AddNewFavorites();
    ASSERT_GT(sixteen, 0);
    EXPECT_EQ(std::vector<int>{clientui::GROUP_NAME_NEW_FAVORITES}, modes_);
    ASSERT_TRUE(page_->Favorites().SaveViewToFavorites(sixteen, false));
    EXPECT_EQ(5u, Stored(sixteen).size());
    page_->RemoveAllCameras();
    Layout(4);
    // Camera 4 is disabled after its item was saved in pane 9, so loading meets a stored item it
    // must not show.
    db_->Sql("UPDATE orvclient.qmnvrchannel SET MStatus = 0 WHERE MNvrChannelID = " + std::to_string(channels_[3]));
    TakeIcons();
    page_->Favorites().LoadFavorites(sixteen);
    // count_ was 4. The load changed it through the pane count setter, and the grid followed.
    EXPECT_EQ(16, count_);
    EXPECT_EQ(16, page_->Grid().Count());
    std::vector<int> want(16, 0);
    // Pane 15 has camera 1, pane 3 camera 2, pane 0 camera 3 and pane 14 camera 5. Pane 9, which
    // belongs to the disabled camera 4, stays 0.
    want[15] = 1, want[3] = 2, want[0] = 3, want[14] = 5;
    EXPECT_EQ(want, Shown()) << "the disabled camera's pane stays empty";
    EXPECT_EQ(5u, Stored(sixteen).size()) << "its item stays stored";
    EXPECT_EQ(sixteen, page_->Favorites().CurrentId());
    EXPECT_FALSE(page_->Favorites().Modified());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{sixteen, LIVE_ICON_FAVORITE_SHOWN}}), TakeIcons());
    // The empty pane of the disabled camera does not count as a change. Offering Save here would
    // invite the user to lose the item that is still stored.
    EXPECT_FALSE(page_->Favorites().SaveOffered(sixteen));

    // A new one is an empty grid of six; icon 13 moves to it.
    names_ = {"new one"};
    const int fresh = page_->Favorites().AddNewFavorites();
    ASSERT_GT(fresh, sixteen);
    page_->Favorites().LoadFavorites(fresh);
    EXPECT_EQ(6, page_->Grid().Count());
    EXPECT_EQ(std::vector<int>(6, 0), Shown());
    EXPECT_TRUE(page_->Grid().CameraViews().empty());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{sixteen, LIVE_ICON_FAVORITE}, {fresh, LIVE_ICON_FAVORITE_SHOWN}}),
              TakeIcons());
    // The next grid change takes it away.
    ASSERT_TRUE(page_->ShowChannelInPane(channels_[0], page_->PaneAt(2)));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{fresh, LIVE_ICON_FAVORITE}}), TakeIcons());
    EXPECT_TRUE(page_->Favorites().Modified());
    EXPECT_EQ(LIVE_ICON_FAVORITE, page_->Favorites().IconOf(fresh));
    EXPECT_TRUE(page_->Favorites().SaveOffered(fresh));
    ASSERT_TRUE(page_->ShowChannelInPane(channels_[1], page_->PaneAt(3)));
    EXPECT_TRUE(TakeIcons().empty()) << "once";

    // Save answered No changes nothing; Yes writes the grid.
    boxes_.answers["900158"] = BOX_ANSWER_NO;
    // The second argument true brings up question 900158. The earlier save passed false and was
    // written without asking.
    EXPECT_FALSE(page_->Favorites().SaveViewToFavorites(sixteen, true));
    EXPECT_EQ(5u, Stored(sixteen).size());
    FavoritesRow row = {};
    ASSERT_EQ(0, frame_->LocalDB().DBGetFavoritesByID(sixteen, &row));
    EXPECT_EQ(16, row.MViewNum);
    boxes_.answers["900158"] = BOX_ANSWER_YES;
    ASSERT_TRUE(page_->Favorites().SaveViewToFavorites(sixteen, true));
    // The save replaces the favourite's items, it does not add to them: the five old ones are
    // gone, and the six-pane grid with cameras 1 and 2 in panes 2 and 3 takes their place. The
    // stored pane count goes from 16 to 6 along with it.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{channels_[0], 2}, {channels_[1], 3}}), Stored(sixteen));
    ASSERT_EQ(0, frame_->LocalDB().DBGetFavoritesByID(sixteen, &row));
    EXPECT_EQ(6, row.MViewNum);
    EXPECT_EQ(3, row.MUserID);

    // A taken name is refused in every mode.
    boxes_.Clear();
    names_ = {"sixteen", "sixteen", "sixteen"};
    EXPECT_EQ(-1, page_->Favorites().AddNewFavorites());
    EXPECT_EQ(-1, page_->Favorites().SaveFavoritesAs(fresh));
    EXPECT_FALSE(page_->Favorites().RenameFavorites(fresh));
    EXPECT_EQ(3, std::count(boxes_.shown.begin(), boxes_.shown.end(), "900156"));
    ASSERT_EQ(0, frame_->LocalDB().DBGetFavoritesByID(fresh, &row));
    EXPECT_STREQ("new one", row.MFavoritesName);
    EXPECT_EQ(2, frame_->LocalDB().DBGetFavoritesCount());
    // In call order: two accepted new names, then the three refused ones for new, save as and
    // rename. The name is thus asked before it is found to be taken.
    EXPECT_EQ((std::vector<int>{1, 1, 1, 3, 2}), modes_);
    names_.clear();
    // A cancelled dialog returns 0 and a refusal -1, so a caller can tell them apart; a new
    // favourite's id is above 0.
    EXPECT_EQ(0, page_->Favorites().SaveFavoritesAs(fresh)) << "cancelled";

    // Names kept whole through every mode.
    QSignalSpy added(&page_->Favorites(), &clientui::CLiveFavorites::favoriteAdded);
    QSignalSpy renamed(&page_->Favorites(), &clientui::CLiveFavorites::favoriteRenamed);
    const QString names[] = {QString::fromUtf8("Lobby \"east\" \\ 2"), QString::fromUtf8("大厅 監視"),
                             QString::fromUtf8("door 📹📹"), QString("it's")};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        // One name per question: the plain one for the new favourite, "+" for its copy and "*" for
        // the rename. The different endings show which call wrote which row.
        names_ = {name, name + "+", name + "*"};
        const int id = page_->Favorites().AddNewFavorites();
        ASSERT_GT(id, 0);
        ASSERT_EQ(0, frame_->LocalDB().DBGetFavoritesByID(id, &row));
        EXPECT_EQ(name.toStdString(), std::string(row.MFavoritesName));
        EXPECT_EQ(name, added.takeLast().at(1).toString());
        const int copy = page_->Favorites().SaveFavoritesAs(id);
        ASSERT_GT(copy, id);
        ASSERT_EQ(0, frame_->LocalDB().DBGetFavoritesByID(copy, &row));
        EXPECT_EQ((name + "+").toStdString(), std::string(row.MFavoritesName));
        ASSERT_TRUE(page_->Favorites().RenameFavorites(id));
        ASSERT_EQ(0, frame_->LocalDB().DBGetFavoritesByID(id, &row));
        EXPECT_EQ((name + "*").toStdString(), std::string(row.MFavoritesName));
        EXPECT_EQ(name + "*", renamed.takeLast().at(1).toString());
    }
    // What the column cannot hold is refused, never cut.
    names_ = {QString(256, 'x')};
    EXPECT_EQ(-1, page_->Favorites().AddNewFavorites());
    // Looks for the name as it would be if cut to 255 characters. Not finding it shows that
    // nothing shortened was stored behind the refusal.
    EXPECT_EQ(-1, frame_->LocalDB().DBGetFavoritesIDByName(std::string(255, 'x').c_str()));

    // Delete: No keeps it; the current one deleted is current no more.
    page_->Favorites().LoadFavorites(fresh);
    boxes_.answers["900157"] = BOX_ANSWER_NO;
    EXPECT_EQ(-1, page_->Favorites().DeleteFavorites(fresh, true));
    EXPECT_GT(frame_->LocalDB().DBGetFavoritesIDByName("new one"), 0);
    boxes_.answers["900157"] = BOX_ANSWER_YES;
    // Created after the declined deletion, so the one signal counted below belongs to the
    // confirmed one.
    QSignalSpy removed(&page_->Favorites(), &clientui::CLiveFavorites::favoriteRemoved);
    EXPECT_EQ(0, page_->Favorites().DeleteFavorites(fresh, true));
    EXPECT_EQ(-1, frame_->LocalDB().DBGetFavoritesIDByName("new one"));
    EXPECT_EQ(1, removed.count());
    EXPECT_EQ(-1, page_->Favorites().CurrentId());

    // A restricted user changes nothing, and is told so each time.
    context_->nCmsUserAuthority = CMS_AUTHORITY_RESTRICTED;
    boxes_.Clear();
    // Three of the five calls would ask for a name. All three names are still queued afterwards,
    // so the authority is checked before the dialog opens.
    names_ = {"a", "b", "c"};
    EXPECT_EQ(-1, page_->Favorites().AddNewFavorites());
    EXPECT_FALSE(page_->Favorites().SaveViewToFavorites(sixteen, false));
    EXPECT_EQ(-1, page_->Favorites().SaveFavoritesAs(sixteen));
    EXPECT_FALSE(page_->Favorites().RenameFavorites(sixteen));
    EXPECT_EQ(-1, page_->Favorites().DeleteFavorites(sixteen, false));
    EXPECT_EQ(5, std::count(boxes_.shown.begin(), boxes_.shown.end(), "900143"));
    EXPECT_EQ(3u, names_.size()) << "no name was asked";
}

// The rows run in order on one page and one database, and each starts from what the previous one
// left. Moving, adding or removing a row changes what the later ones have to expect.
TEST_F(LivePaging, TreeFavouriteCommandsOnTheTreeAndTheGrid)
{
    Layout(4);
    ASSERT_TRUE(page_->ShowChannelInPane(channels_[0], page_->PaneAt(0)));
    ASSERT_TRUE(page_->ShowChannelInPane(channels_[1], page_->PaneAt(2)));
    // The grid that "north" is saved with and the later rows keep: camera 1 in pane 0 and camera 2
    // in pane 4 of six.
    const std::vector<int> six = {1, 0, 0, 0, 2, 0};
    struct Row {
        const char *what;
        const char *on;   // the entry's name, nullptr for the root
        int command;
        std::vector<QString> names;
        std::map<std::string, int> answers;
        // Runs ahead of the row's names and answers being set and the command being picked, so it
        // prepares the grid or arms a dialog handler. The fields below it are what must hold after
        // the command.
        std::function<void()> before;
        const char *box;   // the message shown, "" none
        int count;
        std::vector<int> shown;
        std::vector<Entry> entries;
    };
    const std::vector<Row> rows = {
        {"add: an empty grid of six, shown at once", nullptr, LIVE_CMD_ADD_FAVORITES, {"north"}, {}, nullptr, "", 6,
         std::vector<int>(6, 0), {{"north", 13, false}}},
        {"add cancelled", nullptr, LIVE_CMD_ADD_FAVORITES, {}, {}, nullptr, "", 6, std::vector<int>(6, 0),
         {{"north", 13, false}}},
        {"a grid change takes icon 13 away; Save answered No", "north", LIVE_CMD_SAVE_FAVORITES, {},
         {{"900158", BOX_ANSWER_NO}},
         [this] {
             ASSERT_TRUE(page_->ShowChannelInPane(channels_[0], page_->PaneAt(0)));
             ASSERT_TRUE(page_->ShowChannelInPane(channels_[1], page_->PaneAt(4)));
         },
         "900158", 6, six, {{"north", 9, true}}},
        {"save: the entry is current again", "north", LIVE_CMD_SAVE_FAVORITES, {}, {{"900158", BOX_ANSWER_YES}},
         nullptr, "900158", 6, six, {{"north", 13, false}}},
        {"save greyed while current and unchanged", "north", LIVE_CMD_SAVE_FAVORITES, {}, {}, nullptr, "", 6, six,
         {{"north", 13, false}}},
        {"save as: a copy, not shown", "north", LIVE_CMD_SAVE_FAVORITES_AS, {"south"}, {}, nullptr, "", 6, six,
         {{"north", 13, false}, {"south", 9, true}}},
        {"play: the copy's cameras at their panes", "south", LIVE_CMD_PLAY_FAVORITES, {}, {},
         [this] {
             // The grid is emptied and shrunk to four, so playing the copy has to restore both the
             // six panes and the cameras. Without this the expected picture would already be
             // there.
             page_->RemoveAllCameras();
             Layout(4);
         },
         "", 6, six, {{"north", 9, true}, {"south", 13, false}}},
        {"rename", "south", LIVE_CMD_RENAME_FAVORITES, {QString::fromUtf8("西 'w'")}, {}, nullptr, "", 6, six,
         {{"north", 9, true}, {"西 'w'", 13, false}}},
        {"rename to a taken name", "西 'w'", LIVE_CMD_RENAME_FAVORITES, {"north"}, {}, nullptr, "900156", 6, six,
         {{"north", 9, true}, {"西 'w'", 13, false}}},
        {"save as a taken name", "north", LIVE_CMD_SAVE_FAVORITES_AS, {"西 'w'"}, {}, nullptr, "900156", 6, six,
         {{"north", 9, true}, {"西 'w'", 13, false}}},
        {"delete answered No", "西 'w'", LIVE_CMD_DELETE_FAVORITES, {}, {{"900157", BOX_ANSWER_NO}}, nullptr,
         "900157", 6, six, {{"north", 9, true}, {"西 'w'", 13, false}}},
        {"delete the current one", "西 'w'", LIVE_CMD_DELETE_FAVORITES, {}, {{"900157", BOX_ANSWER_YES}}, nullptr,
         "900157", 6, six, {{"north", 9, true}}},
        {"management: the dialog, closed at once", nullptr, LIVE_CMD_FAVORITES_MANAGEMENT, {}, {},
         [this] {
             // Has to be armed before the command is picked: the dialog is modal and holds up the
             // pick until something closes it. The class name is kept first, to check later which
             // dialog opened.
             uitest::OnNextModal([this](QDialog *d) {
                 opened_.push_back(d->metaObject()->className());
                 d->reject();
             });
         },
         "", 6, six, {{"north", 9, true}}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        if (r.before)
            r.before();
        names_ = r.names;
        boxes_.Clear();
        boxes_.answers = r.answers;
        PickFromMenu(EntryItem(r.on), r.command);
        // A name left over would mean the command never asked for it. For a row with no names this
        // holds from the start, and a question then counts as cancelled.
        EXPECT_TRUE(names_.empty()) << "every name asked";
        // Compares the whole list of boxes, so a second or unexpected message fails the row as
        // well as a missing one.
        EXPECT_EQ(*r.box ? std::vector<std::string>{r.box} : std::vector<std::string>{}, boxes_.shown);
        EXPECT_EQ(r.count, page_->Grid().Count());
        EXPECT_EQ(r.shown, Shown());
        EXPECT_EQ(r.entries, Entries());
        EXPECT_TRUE(EntryItem(nullptr)->isExpanded());
    }
    const int north = frame_->LocalDB().DBGetFavoritesIDByName("north");
    EXPECT_EQ((std::vector<std::pair<int, int>>{{channels_[0], 0}, {channels_[1], 4}}), Stored(north));
    EXPECT_EQ(1, frame_->LocalDB().DBGetFavoritesCount());
    EXPECT_TRUE(page_->SideBar()->StandInCalls().empty());
    EXPECT_EQ(std::vector<std::string>{"clientui::CFavoritesManagement"}, opened_);

    // A restricted user is refused once per command, and nothing changes.
    context_->nCmsUserAuthority = CMS_AUTHORITY_RESTRICTED;
    boxes_.Clear();
    names_ = {"east"};
    PickFromMenu(EntryItem(nullptr), LIVE_CMD_ADD_FAVORITES);
    PickFromMenu(EntryItem("north"), LIVE_CMD_DELETE_FAVORITES);
    EXPECT_EQ((std::vector<std::string>{"900143", "900143"}), boxes_.shown);
    // "east" is still queued: the refusal came before the name was asked.
    EXPECT_EQ(1u, names_.size());
    EXPECT_EQ((std::vector<Entry>{{"north", 9, true}}), Entries());
}

// Loads favourites through real mouse events on the tree rather than by calling LoadFavorites, and
// follows the icon and the Save offer from entry to entry.
TEST_F(LivePaging, ADoubleClickedFavouriteLoadsAndIcon13Follows)
{
    // Sixteen panes saved, a second favourite of six.
    Layout(16);
    const int at[][2] = {{0, 15}, {1, 3}, {2, 9}};   // camera, pane
    for (const auto &a : at)
        ASSERT_TRUE(page_->ShowChannelInPane(channels_[size_t(a[0])], page_->PaneAt(a[1])));
    names_ = {"sixteen", "other"};
    const int sixteen = page_->Favorites().AddNewFavorites();
    ASSERT_TRUE(page_->Favorites().SaveViewToFavorites(sixteen, false));
    const int other = page_->Favorites().AddNewFavorites();
    ASSERT_GT(other, sixteen);
    // Only "sixteen" has been saved with cameras; "other" is left as created, an empty grid of
    // six. The page now gets four panes with camera 6 in pane 0, so loading has to replace both
    // count and contents.
    page_->RemoveAllCameras();
    Layout(4);
    ASSERT_TRUE(page_->ShowChannelInPane(channels_[5], page_->PaneAt(0)));

    // What a real double click sends: press, release, double click, release.
    auto *tree = static_cast<QTreeWidget *>(page_->Tree());
    auto doubleClickAt = [tree](QTreeWidgetItem *item) {
        ASSERT_NE(nullptr, item);
        tree->scrollToItem(item);
        QWidget *view = tree->viewport();
        const QPoint at = tree->visualItemRect(item).center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease}) {
            // On a release no button is held any more, so buttons() must be empty then, while
            // button() still names the left one.
            const bool down = type != QEvent::MouseButtonRelease;
            QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(view, &event);
        }
    };
    auto doubleClick = [&](const char *name) { doubleClickAt(EntryItem(name)); };
    doubleClick("sixteen");
    EXPECT_EQ(16, count_);
    ASSERT_EQ(16, page_->Grid().Count());
    std::vector<int> want(16, 0);
    want[15] = 1, want[3] = 2, want[9] = 3;
    EXPECT_EQ(want, Shown());
    EXPECT_EQ((std::vector<Entry>{{"sixteen", 13, false}, {"other", 9, true}}), Entries());

    // Icon 13 goes at the next grid change, and only the first one.
    ASSERT_TRUE(page_->ShowChannelInPane(channels_[5], page_->PaneAt(0)));
    EXPECT_EQ((std::vector<Entry>{{"sixteen", 9, true}, {"other", 9, true}}), Entries());
    // A second change leaves the entries as they are: the icon has already gone, and both
    // favourites already offer Save.
    ASSERT_TRUE(page_->ShowChannelInPane(channels_[6], page_->PaneAt(1)));
    EXPECT_EQ((std::vector<Entry>{{"sixteen", 9, true}, {"other", 9, true}}), Entries());

    // It moves with the favourite shown.
    doubleClick("sixteen");
    EXPECT_EQ((std::vector<Entry>{{"sixteen", 13, false}, {"other", 9, true}}), Entries());
    doubleClick("other");
    EXPECT_EQ(6, page_->Grid().Count());
    EXPECT_EQ(std::vector<int>(6, 0), Shown());
    EXPECT_EQ((std::vector<Entry>{{"sixteen", 9, true}, {"other", 13, false}}), Entries());

    // The root and a server are no favourites: nothing loads.
    doubleClick(nullptr);
    doubleClickAt(TreeItem(int(LiveNodeKind::Server), serverA_));
    EXPECT_EQ(6, page_->Grid().Count());
    // "other" stays current, so neither double click loaded anything or cleared the current
    // favourite.
    EXPECT_EQ(other, page_->Favorites().CurrentId());
}

TEST_F(LivePaging, TheNameDialog)
{
    const struct {
        // Mode 4 lies past the known ones. It gets the title of mode 0, but Mode() still returns
        // the 4 it was given.
        int mode;
        const char *title;
    } modes[] = {{0, "New Group"}, {1, "New Favorites"}, {2, "Rename Favorites"}, {3, "Save Favorites As"},
                 {4, "New Group"}};
    for (const auto &m : modes) {
        clientui::CGroupName dialog(nullptr, m.mode);
        EXPECT_EQ(QString(m.title), dialog.windowTitle());
        EXPECT_EQ(m.mode, dialog.Mode());
    }
    clientui::CGroupName dialog(nullptr, clientui::GROUP_NAME_NEW_FAVORITES);
    dialog.show();
    clientui::CEditName *field = dialog.Field();
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    QTest::keyClicks(field, "Gate");
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_FALSE(dialog.OkButton()->isEnabled()) << "at once, on the change";
    // The field drops the apostrophe and keeps the letters around it, with message 900059. This
    // rule belongs to typing in the dialog; the favourites themselves store "it's" when it comes
    // from the name asker.
    QTest::keyClicks(field, "it's");
    EXPECT_EQ(QString("its"), field->text());
    EXPECT_TRUE(boxes_.Saw("900059"));

    // At most 64 characters and 255 bytes, whole characters only.
    const QString emoji = QString::fromUtf8("📹");
    const struct {
        // Two limits apply, and the tighter one decides. 64 CJK characters take 3 bytes each, 192
        // in all, and fit. 64 emoji take 4 each, 256 in all, so one goes and 63 with 252 bytes
        // stay. An emoji is two QChars, so 63 of them also show that characters are counted and
        // not QChars.
        const char *what;
        QString typed, kept;
    } limits[] = {
        {"70 letters", QString(70, 'a'), QString(64, 'a')},
        {"64 CJK characters", QString(64, QChar(0x76e3)), QString(64, QChar(0x76e3))},
        {"64 emoji are 256 bytes", emoji.repeated(64), emoji.repeated(63)},
        {"254 bytes and an emoji", QString(50, 'a') + emoji + QString::fromUtf8("é"),
         QString(50, 'a') + emoji + QString::fromUtf8("é")},
    };
    for (const auto &l : limits) {
        SCOPED_TRACE(l.what);
        field->clear();
        // The whole text arrives in one insertion, as a paste would, not key by key. The field
        // must cut it to the same result that LimitGroupName gives directly.
        field->insert(l.typed);
        EXPECT_EQ(l.kept, field->text());
        EXPECT_EQ(l.kept, clientui::LimitGroupName(l.typed));
    }
    field->setText(QString::fromUtf8("Hall \"B\" \\ 監視 📹"));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(QDialog::Accepted, dialog.result());
    EXPECT_EQ(QString::fromUtf8("Hall \"B\" \\ 監視 📹"), dialog.Name());
}

// Two hundred rounds of grid changes on the UI thread, with a worker reading and posting
// alongside. What each round leaves depends on timing, so only rules that must hold for any
// outcome are checked.
TEST_F(LivePaging, DropsCarouselAndRemovalsRacingLayoutChanges)
{
    // The workers' side: the snapshot read and pane effects posted while the
    // UI thread changes the grid.
    std::atomic<bool> run{true};
    std::atomic<int> reads{0};
    // The worker touches the page through the snapshot and the two Post calls only; it does not
    // reach into the grid or its panes. It goes round cameras 1 to 10, so it often posts for one
    // that is hidden or just removed.
    std::thread worker([&] {
        size_t i = 0;
        while (run) {
            const LivePanesSnapshot s = page_->Snapshot();
            reads += int(s.shownChannels.size() > 0);
            const int channel = channels_[i++ % 10];
            page_->PostStartVideo(channel);
            page_->PostStopForReconnect(channel);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const int counts[] = {4, 16, 9, 1, 6, 4};
    Views(10, 4);
    page_->Paging().RunCarousel();
    for (int round = 0; round < 200; round++) {
        SCOPED_TRACE(round);
        switch (round % 7) {
        // Every seventh round takes the next count: round 0 gives 4, round 7 gives 16, round 14
        // gives 9, and after six layouts it starts again.
        case 0: Layout(counts[(round / 7) % 6]); break;
        case 1: Step(5000); break;
        case 2: page_->Paging().NextPage(); break;
        case 3: page_->Paging().OnDrop({clientui::LIVE_ITEM_SERVER, serverA_, false}, Centre(0)); break;
        case 4:
            // A camera removed, then the tree built again as notifications 1 and 8 do.
            page_->RemoveChannelFromPanes(channels_[size_t(round % 10)]);
            page_->ReloadTree();
            break;
        case 5: page_->Paging().PrevPage(); break;
        default:
            if (!Running())
                page_->Paging().RunCarousel();
            page_->Paging().OnDrop({clientui::LIVE_ITEM_GROUP, 0, false}, Centre(0));
            break;
        }
        // What the worker posted is handled here, on the UI thread, between this round's change
        // and the checks. The checks therefore see the grid after both sides have acted on it.
        QApplication::processEvents();
        // No channel twice among the shown panes, none shown outside the views.
        std::vector<int> seen;
        for (ILiveGridPane *pane : page_->Grid().Shown()) {
            // Empty panes share the id 0 and would look like duplicates.
            if (pane->channelId <= 0)
                continue;
            ASSERT_EQ(seen.end(), std::find(seen.begin(), seen.end(), pane->channelId)) << pane->channelId;
            seen.push_back(pane->channelId);
            ASSERT_NE(nullptr, page_->Grid().FindView(pane->channelId));
        }
        ASSERT_LE(page_->Grid().Shown().size(), size_t(page_->Grid().Count()));
    }
    // The worker uses page_, so it has to finish before the fixture destroys the page. The flag
    // ends its loop, and join waits for the round it is in.
    run = false;
    worker.join();
    // Shows that the worker did see cameras on the grid. With no such snapshot the rounds would
    // have passed without a real race.
    EXPECT_GT(reads.load(), 0);
}

// The Live page against the deskhub program, on the client's own database: the
// client logs in and brings its channels in line with the server's four
// RTSP cameras (the test camera), the cameras go into panes from the tree by
// double click and by drop, a pane dragged onto another swaps the two places
// in the channel rows. With the page's connection check in place the panes
// show the server's re-streams, and a new page puts each camera back into its
// pane. Leaving the page stops decoding in every pane and returning restarts
// the stopped ones (only the maximised one while one is); the page closed
// while its worker waits in an open of a silent camera goes within 2 s. Two
// hundred rounds of layouts, swaps and removals while a camera flaps leave
// every camera in one pane at most, each showing its pictures; then each
// layout command's count lays out that many panes, none over another.
#include <random>
#include <thread>

#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "CLiveDlg.h"
#include "CLiveViewDlg.h"
#include "CVideoTile.h"
#include "CLiveEvents.h"
#include "CLiveWorkers.h"
#include "LiveCameraLayer.h"
#include "LiveHubTest.h"
#include "LivePanes.h"
#include "SilentListener.h"
#include "UiTestSupport.h"

using namespace clientcore;
using namespace std::chrono_literals;
using clientui::CLiveDlg;
using clientui::CLiveViewDlg;

namespace {

// Worker turns of 2 ms in place of 50 ms: a connection pass every 0.2 s.
class FastTurns : public ILiveTurnClock {
public:
    void Turn(const std::atomic<int> &) override { std::this_thread::sleep_for(2ms); }
};

// The program's workers over the live camera manager, on fast turns.
class FastLiveWorkers : public ILiveWorkers {
public:
    FastLiveWorkers(CMainFrame &frame, ILivePanes &panes)
        : cameras_(LiveCameraLayerOf(LiveCameraManager())), workers_(frame, panes, *cameras_, Options())
    {
    }
    void Start() override { workers_.Start(); }
    void Stop() override { workers_.Stop(); }
    void RequestLoadViews() override { workers_.RequestLoadViews(); }
    int GetRetryNum(int channelId) override { return workers_.GetRetryNum(channelId); }

private:
    LiveWorkersOptions Options()
    {
        LiveWorkersOptions o;
        o.viewClock = &turns_;
        o.watchdog = false;
        o.storagePass = [] {};
        return o;
    }
    FastTurns turns_;
    std::unique_ptr<ILiveCameraLayer> cameras_;
    CLiveWorkers workers_;
};

const char kUser[] = "liveadmin";
const char kPassword[] = "livePass1";

class LivePageE2E : public LiveHubTest {
protected:
    void SetUp() override { StartHub(kUser, kPassword); }
    void TearDown() override
    {
        page_.reset();
        LiveHubTest::TearDown();
    }
    std::unique_ptr<CLiveDlg> MakePage(std::function<int()> count = [] { return 4; },
                                       LiveWorkersFactory workers = nullptr)
    {
        auto page = std::make_unique<CLiveDlg>(*frame_, count, nullptr, workers);
        page->resize(210 + 800, 600);
        page->show();
        page->PositionControls();
        return page;
    }
    QTreeWidgetItem *Item(const QString &name)
    {
        for (QTreeWidgetItemIterator it(static_cast<QTreeWidget *>(page_->Tree())); *it; ++it)
            if ((*it)->text(0) == name && (*it)->childCount() == 0)
                return *it;
        return nullptr;
    }
    int Channel(int ipcId)
    {
        return std::stoi(Scalar("SELECT MNvrChannelID FROM orvclient.qmnvrchannel WHERE MNvrIpcID = " +
                                std::to_string(ipcId) + " AND MNvrID = " + std::to_string(serverId_)));
    }
    int ViewIndex(int channelId)
    {
        return std::stoi(Scalar("SELECT MViewIndex FROM orvclient.qmnvrchannel WHERE MNvrChannelID = " +
                                std::to_string(channelId)));
    }
    bool ShowsPictures(CLiveViewDlg *pane, int ms = 30000)
    {
        const uint64_t before = pane->Tile()->Ctrl().FramesShown();
        return uitest::PumpUntil([&] { return pane->Tile()->Ctrl().FramesShown() > before + 2; }, ms);
    }

    // No pane of panes gets a picture for ms.
    bool StandStill(const std::vector<CLiveViewDlg *> &panes, int ms)
    {
        std::vector<uint64_t> before;
        for (CLiveViewDlg *p : panes)
            before.push_back(p->Tile()->Ctrl().FramesShown());
        uitest::Pump(ms);
        for (size_t i = 0; i < panes.size(); i++)
            if (panes[i]->Tile()->Ctrl().FramesShown() != before[i])
                return false;
        return true;
    }

    std::unique_ptr<CLiveDlg> page_;
};

} // namespace

TEST_F(LivePageE2E, CamerasIntoPanesSwappedAndBackAfterANewPage)
{
    page_ = MakePage();
    for (const char *name : {"cam1", "cam2", "cam3", "cam4"})
        ASSERT_NE(nullptr, Item(name)) << name;
    const int ch1 = Channel(1), ch2 = Channel(2);
    page_->OnTreeDblClk(Item("cam1"));
    ASSERT_EQ(ch1, page_->PaneAt(0)->channelId);
    EXPECT_EQ(QString("cam1"), page_->PaneAt(0)->Title());
    page_->OnTreeDrop(Item("cam2"), page_->PaneAt(3)->mapToGlobal(QPoint(100, 100)));
    ASSERT_EQ(ch2, page_->PaneAt(3)->channelId);
    EXPECT_EQ(1, ViewIndex(ch1));
    EXPECT_EQ(4, ViewIndex(ch2));

    // Pane 0 dragged onto pane 3.
    qint64 now = 1000;
    CLiveViewDlg *a = page_->PaneAt(0), *b = page_->PaneAt(3);
    a->SetClock([&] { return now; });
    const QPoint target = a->mapFromGlobal(b->mapToGlobal(b->rect().center()));
    QTest::mousePress(a, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    now += 200;
    QTest::mouseMove(a, target);
    QTest::mouseRelease(a, Qt::LeftButton, Qt::NoModifier, target);
    EXPECT_EQ(4, ViewIndex(ch1));
    EXPECT_EQ(1, ViewIndex(ch2));

    EXPECT_TRUE(ShowsPictures(page_->PaneAt(0))) << "cam2 through the server";
    EXPECT_TRUE(ShowsPictures(page_->PaneAt(3))) << "cam1 through the server";
    page_.reset();
    page_ = MakePage();
    ASSERT_TRUE(uitest::PumpUntil(
        [&] { return page_->PaneAt(0)->channelId == ch2 && page_->PaneAt(3)->channelId == ch1; }, 20000));
    EXPECT_TRUE(ShowsPictures(page_->PaneAt(0)));
    EXPECT_TRUE(ShowsPictures(page_->PaneAt(3)));
}

TEST_F(LivePageE2E, LeavingStopsDecodingReturningRestartsTheStoppedPanesAndACloseDuringAnOpenIsQuick)
{
    page_ = MakePage();
    std::vector<CLiveViewDlg *> panes;
    for (int i = 0; i < 4; i++) {
        const QString name = QString("cam%1").arg(i + 1);
        ASSERT_NE(nullptr, Item(name));
        page_->OnTreeDrop(Item(name), page_->PaneAt(i)->mapToGlobal(QPoint(100, 100)));
        ASSERT_EQ(Channel(i + 1), page_->PaneAt(i)->channelId);
        panes.push_back(page_->PaneAt(i));
    }
    for (CLiveViewDlg *p : panes)
        ASSERT_TRUE(ShowsPictures(p)) << p->Title().toStdString();

    page_->OnKillActive();
    for (CLiveViewDlg *p : panes)
        EXPECT_TRUE(p->stopped);
    EXPECT_TRUE(StandStill(panes, 1500));

    page_->OnSetActive();
    for (CLiveViewDlg *p : panes) {
        EXPECT_FALSE(p->stopped);
        EXPECT_TRUE(ShowsPictures(p)) << p->Title().toStdString();
    }

    // One pane maximised: only it comes back.
    page_->SelectPane(panes[2]);
    page_->ToggleMaximize(panes[2]);
    page_->OnKillActive();
    page_->OnSetActive();
    EXPECT_TRUE(ShowsPictures(panes[2]));
    EXPECT_TRUE(StandStill({panes[0], panes[1], panes[3]}, 1500));
    page_->ToggleMaximize(panes[2]);

    // The streams reopened on a port that never answers (as after a change
    // of the local settings): the page's close stops the opens waiting there
    // and joins its workers well before the opens' time-out.
    testsupport::SilentListener silent;
    ASSERT_EQ(0, db_->Sql("UPDATE orvclient.qmnvr SET MRtspPort = " + std::to_string(silent.port()) +
                          " WHERE MNvrID = " + std::to_string(serverId_)));
    context_->bLocalSettingsChanged = 1;
    ASSERT_TRUE(uitest::PumpUntil([&] { return silent.accepted() > 0; }, 20000)) << "an open waits on it";
    uitest::Pump(300);
    const auto start = std::chrono::steady_clock::now();
    page_.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(LivePageE2E, TwoHundredRoundsOfLayoutsSwapsAndRemovalsWhileACameraFlaps)
{
    int count = 16;
    page_ = MakePage([&] { return count; }, [](CMainFrame &frame, ILivePanes &panes) {
        return std::unique_ptr<ILiveWorkers>(new FastLiveWorkers(frame, panes));
    });
    std::vector<int> channels;
    for (int i = 0; i < 4; i++) {
        page_->OnTreeDrop(Item(QString("cam%1").arg(i + 1)), page_->PaneAt(i)->mapToGlobal(QPoint(50, 50)));
        channels.push_back(Channel(i + 1));
        ASSERT_EQ(channels.back(), page_->PaneAt(i)->channelId);
    }
    ASSERT_TRUE(ShowsPictures(page_->PaneAt(0)));
    const std::string flapping = std::to_string(channels[3]);
    int closed = 0;
    QObject::connect(&frame_->LiveEvents(), &CLiveEvents::liveChannelState, page_.get(),
                     [&](int state, int id) { closed += state == 2 && id == channels[3]; });
    const int counts[] = {1, 4, 6, 9, 13, 16, 25, 8, 4, 16};
    std::mt19937 pick(25);
    auto Any = [&](size_t n) { return (int)(pick() % n); };
    auto Centre = [](CLiveViewDlg *p) { return p->mapToGlobal(p->rect().center()); };
    for (int round = 0; round < 200; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        count = counts[round % (sizeof counts / sizeof counts[0])];
        page_->PositionControls();
        const size_t shown = page_->Grid().Shown().size();
        ASSERT_GT(shown, 0u);
        page_->SwapPanesAt(Centre(page_->PaneAt(Any(shown))), Centre(page_->PaneAt(Any(shown))));
        if (round % 3 == 0) {
            // A camera out of its pane and into another shown one.
            CLiveViewDlg *from = page_->PaneAt(Any(shown)), *to = page_->PaneAt(Any(shown));
            const int ch = from->channelId;
            if (ch > 0 && to->channelId <= 0) {
                from->RemoveCamera();
                page_->ShowChannelInPane(ch, to);
            }
        }
        if (round % 10 == 0)
            db_->Sql("UPDATE orvclient.qmnvrchannel SET MStatus = " + std::string(round % 20 ? "1" : "0") +
                     " WHERE MNvrChannelID = " + flapping);
        uitest::Pump(20);
    }
    db_->Sql("UPDATE orvclient.qmnvrchannel SET MStatus = 1 WHERE MNvrChannelID = " + flapping);
    EXPECT_GE(closed, 5) << "the flapping camera was closed in its off turns";
    count = 16;
    page_->PositionControls();
    for (int ch : channels) {
        int panes = 0;
        for (int i = 0; i < 16; i++)
            panes += page_->PaneAt(i)->channelId == ch;
        EXPECT_LE(panes, 1) << "channel " << ch;
        // Under load an open that fails moves the channel's back-off on (1, 2,
        // 5, 10, then 20 s apart): each is due again within a minute.
        if (CLiveViewDlg *pane = page_->PaneOfChannel(ch))
            EXPECT_TRUE(ShowsPictures(pane, 60000)) << "channel " << ch;
    }

    for (int n : kLivePaneCounts) {
        SCOPED_TRACE("count " + std::to_string(n));
        count = n;
        page_->ClearMaximizedPane();
        page_->PositionControls();
        ASSERT_EQ(size_t(n), page_->Grid().Shown().size());
        std::vector<QRect> places;
        for (int i = 0; i < n; i++) {
            CLiveViewDlg *pane = page_->PaneAt(i);
            ASSERT_NE(nullptr, pane);
            EXPECT_TRUE(pane->isVisible());
            const QRect place = pane->geometry();
            EXPECT_TRUE(page_->rect().contains(place)) << i;
            for (size_t j = 0; j < places.size(); j++)
                EXPECT_FALSE(places[j].intersects(place)) << "panes " << j << " and " << i;
            places.push_back(place);
        }
    }
    page_.reset();
}

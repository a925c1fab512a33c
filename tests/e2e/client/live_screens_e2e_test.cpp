// Live screens on the other monitors against the deskhub program and its
// re-streams of the test camera's moving box, on three offscreen monitors
// (monitor 1 left of the primary): a stored screen comes back with its
// cameras, layouts hide and return cameras, drops from the live page swap,
// the wheel zoom stops at its limit, a screen whose server is down at start
// fills in when it is back, and the cameras-to-live-screen dialog.
#include <stdlib.h>

#include <QApplication>
#include <QLabel>
#include <QTreeWidget>

#include "CCamOfLiveScreen.h"
#include "CClientContext.h"
#include "CLiveDlg.h"
#include "CLiveForMultiScreen.h"
#include "CLivePaging.h"
#include "CLiveViewDlg.h"
#include "CLanguage.h"
#include "CReportCtrl.h"
#include "CVideoTile.h"
#include "CameraManagers.h"
#include "IpCameraManager.h"
#include "LiveHubTest.h"
#include "LiveGrid.h"
#include "TileTestSupport.h"
#include "UiTestSupport.h"
#include "screens.h"

using namespace clientcore;
using clientui::CCamOfLiveScreen;
using clientui::CLiveDlg;
using clientui::CLiveForMultiScreen;
using clientui::CLiveScreens;
using clientui::CLiveViewDlg;

namespace {

const char kUser[] = "screenadmin";
const char kPassword[] = "screenPass1";
const int kLeftMonitor = 1;   // left of the primary, at negative x
const int kCameras = 5;

class LiveScreensE2E : public LiveHubTest {
protected:
    void SetUp() override
    {
        StartHub(kUser, kPassword, kCameras, "motion", "motion");
        if (HasFatalFailure())
            return;
        Empty({"orvclient.qmmonitor", "orvclient.qmmonitorviewinfo"});
        for (int i = 1; i <= kCameras; i++)
            ch_[i] = std::stoi(Scalar("SELECT MNvrChannelID FROM orvclient.qmnvrchannel WHERE MNvrID = " +
                                      std::to_string(serverId_) + " AND MNvrIpcID = " + std::to_string(i)));
    }
    void TearDown() override
    {
        CloseScreen();
        screens_.reset();
        page_.reset();
        LiveHubTest::TearDown();
    }
    void MakePage()
    {
        page_ = std::make_unique<CLiveDlg>(*frame_, [] { return 4; });
        page_->resize(210 + 800, 600);
        page_->show();
        page_->PositionControls();
        screens_ = std::make_unique<CLiveScreens>(*page_);
        page_->Paging().SetExtraScreens(screens_.get());
    }
    // As the relayout makes and places a live screen.
    CLiveForMultiScreen *OpenScreen(int monitor)
    {
        auto *w = static_cast<CLiveForMultiScreen *>(screens_->Make(monitor));
        EXPECT_TRUE(ShowWindowByFullScreen(w, true, monitor));
        w->Placed(true);
        w->show();
        QApplication::processEvents();
        return w;
    }
    void CloseScreen()
    {
        if (CLiveForMultiScreen *s = screens_ ? screens_->Screen(0) : nullptr) {
            s->close();
            uitest::PumpUntil([&] { return screens_->Screen(0) == nullptr; }, 2000);
        }
    }
    // The screen's positions by camera number (0: empty, -1: no pane).
    std::vector<int> Cameras(CLiveForMultiScreen *s)
    {
        std::vector<int> out;
        for (int i = 0; i < s->ViewCount(); i++) {
            CLiveViewDlg *pane = s->GetViewByIndex(i);
            int camera = pane ? 0 : -1;
            for (int c = 1; pane && c <= kCameras; c++)
                if (pane->channelId == ch_[c])
                    camera = c;
            out.push_back(camera);
        }
        return out;
    }
    std::string Rows()
    {
        return Scalar("SELECT IFNULL(GROUP_CONCAT(CONCAT(MMonitorViewIndex, ':', MNvrChannelID) ORDER BY "
                      "MMonitorViewIndex SEPARATOR ' '), '') FROM orvclient.qmmonitorviewinfo WHERE "
                      "MMonitorIndex = " + std::to_string(kLeftMonitor));
    }
    std::string Row(int position, int camera) { return std::to_string(position) + ":" + std::to_string(ch_[camera]); }
    static QPoint Centre(QWidget *w) { return w->mapToGlobal(w->rect().center()); }
    static bool MovingBox(CLiveViewDlg *pane)
    {
        clientui::CVideoTile *tile = pane->Tile();
        if (!uitest::PumpUntil([&] { return tile->Ctrl().FramesShown() > 2; }, 30000))
            return false;
        const QRect all(0, 0, tile->width(), tile->height());
        const QRect a = tiletest::WhiteBox(tile->GrabPicture(), all);
        uitest::Pump(700);
        const QRect b = tiletest::WhiteBox(tile->GrabPicture(), all);
        return !a.isNull() && !b.isNull() && a.center() != b.center();
    }
    void StoreScreen(int count, const std::vector<std::pair<int, int>> &views)
    {
        MonitorRow row = {0, kLeftMonitor, "B-left", LIVE_SCREEN_MONITOR_TYPE, count, 0};
        ASSERT_EQ(0, local_.DBAddMonitor(&row));
        for (const auto &v : views) {
            MonitorViewRow view = {0, kLeftMonitor, v.first, v.second};
            ASSERT_EQ(0, local_.DBAddMonitorViewInfo(&view));
        }
    }

    int ch_[kCameras + 1] = {};
    std::unique_ptr<CLiveDlg> page_;
    std::unique_ptr<CLiveScreens> screens_;
};

} // namespace

TEST_F(LiveScreensE2E, AStoredScreenItsLayoutsDropsZoomRestartAndAServerBackLater)
{
    // Stored at 9 with cameras 1 and 2 at 0 and 4; 1000 unknown at 5, 3 past the count.
    StoreScreen(9, {{0, ch_[1]}, {4, ch_[2]}, {5, 1000}, {9, ch_[3]}});
    MakePage();
    CLiveForMultiScreen *s = OpenScreen(kLeftMonitor);
    QRect monitor;
    ASSERT_TRUE(GetWindowRectByIndex(nullptr, &monitor, kLeftMonitor));
    EXPECT_EQ(monitor, s->geometry());
    EXPECT_LT(s->geometry().x(), 0);
    EXPECT_EQ(9, s->ViewCount());
    EXPECT_EQ((std::vector<int>{1, 0, 0, 0, 2, 0, 0, 0, 0}), Cameras(s));
    EXPECT_TRUE(MovingBox(s->GetViewByIndex(0)));
    EXPECT_TRUE(MovingBox(s->GetViewByIndex(4)));
    EXPECT_FALSE(s->GetViewByIndex(1)->HasCamera());

    // A camera on the main page and on the screen: one camera of the manager, one decoder.
    ASSERT_TRUE(page_->ShowChannelInPane(ch_[1], page_->PaneAt(0)));
    EXPECT_EQ(page_->CameraOf(ch_[1]), s->GetViewByIndex(0)->Tile()->Ctrl().Camera());
    EXPECT_TRUE(MovingBox(page_->PaneAt(0)));
    EXPECT_NE(nullptr, LiveCameraManager()->GetIpCamera(ch_[1]));

    // Cameras dropped from the page's tree onto the screen.
    page_->Paging().OnDrop({clientui::LIVE_ITEM_CAMERA, ch_[3], false}, Centre(s->GetViewByIndex(1)));
    page_->Paging().OnDrop({clientui::LIVE_ITEM_CAMERA, ch_[4], false}, Centre(s->GetViewByIndex(2)));
    page_->Paging().OnDrop({clientui::LIVE_ITEM_CAMERA, ch_[5], false}, Centre(s->GetViewByIndex(7)));
    EXPECT_EQ((std::vector<int>{1, 3, 4, 0, 2, 0, 0, 5, 0}), Cameras(s));
    EXPECT_EQ(Row(0, 1) + " " + Row(1, 3) + " " + Row(2, 4) + " " + Row(4, 2) + " " + Row(7, 5), Rows());

    // 9 to 4 hides the camera at 7; back to 9 it is there again.
    s->SetViewCount(4);
    EXPECT_EQ((std::vector<int>{1, 3, 4, 2}), Cameras(s));
    EXPECT_EQ(nullptr, s->GetViewByChannel(ch_[5]));
    ASSERT_NE(nullptr, s->GetCamViewByChannel(ch_[5]));
    EXPECT_FALSE(s->GetCamViewByChannel(ch_[5])->isVisible());
    EXPECT_EQ("4", Scalar("SELECT MMonitorViewNum FROM orvclient.qmmonitor WHERE MMonitorIndex = 1"));
    s->SetViewCount(9);
    EXPECT_EQ((std::vector<int>{1, 3, 4, 0, 2, 0, 0, 5, 0}), Cameras(s));
    EXPECT_TRUE(MovingBox(s->GetViewByIndex(7)));

    // A camera already shown dropped on another pane: the two swap, and are saved so.
    page_->Paging().OnDrop({clientui::LIVE_ITEM_CAMERA, ch_[1], false}, Centre(s->GetViewByIndex(4)));
    EXPECT_EQ((std::vector<int>{2, 3, 4, 0, 1, 0, 0, 5, 0}), Cameras(s));
    EXPECT_EQ(Row(0, 2) + " " + Row(1, 3) + " " + Row(2, 4) + " " + Row(4, 1) + " " + Row(7, 5), Rows());

    // Twenty wheel steps reach the limit at the cursor, left of the primary; the 21st changes nothing.
    CLiveViewDlg *zoomed = s->GetViewByIndex(4);
    s->SelectPane(zoomed);
    zoomed->SetDigitalZoom(true);
    const QPoint at = Centre(zoomed->Tile());
    EXPECT_LT(at.x(), 0);
    context_->dZoomFactor = 1.0;
    for (int step = 1; step <= 20; step++)
        ASSERT_TRUE(s->ZoomByWheel(at, true)) << step;
    EXPECT_DOUBLE_EQ(LiveMaxZoom(), context_->dZoomFactor.load());
    s->ZoomByWheel(at, true);
    EXPECT_DOUBLE_EQ(LiveMaxZoom(), context_->dZoomFactor.load());
    s->ZoomByWheel(at, false);
    EXPECT_NEAR(LiveMaxZoom() / 1.2, context_->dZoomFactor.load(), 1e-9);

    // The program again: the screen comes back as it was.
    CloseScreen();
    s = OpenScreen(kLeftMonitor);
    EXPECT_EQ((std::vector<int>{2, 3, 4, 0, 1, 0, 0, 5, 0}), Cameras(s));
    EXPECT_TRUE(MovingBox(s->GetViewByIndex(7)));

    // deskhub down when the program starts: the positions wait and a save keeps them.
    CloseScreen();
    screens_.reset();
    page_.reset();
    frame_->Close();
    frame_.reset();
    const std::string rows = Rows();
    const int rtsp = hub_.rtspPort();
    hub_.Stop();
    // The link's liveness sees the server come back.
    options_.link.timerThread = true;
    options_.link.settings.deathChecksLocal = 3;
    CMainFrame &frame = MakeFrame();
    frame.Start(true);
    frame.Registry().Load(frame.LocalDB());
    ASSERT_TRUE(uitest::PumpUntil(
        [&] {
            return Scalar("SELECT MStatus FROM orvclient.qmnvr WHERE MNvrID = " + std::to_string(serverId_)) != "1";
        },
        30000))
        << "the server is seen off line";
    MakePage();
    s = OpenScreen(kLeftMonitor);
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0}), Cameras(s));
    EXPECT_EQ(5u, s->WaitingViews().size());
    s->SaveViews();
    EXPECT_EQ(rows, Rows());

    // Back up: the positions fill in and a save writes them as they were.
    ASSERT_TRUE(hub_.Start({{"DESKHUB_DRIVE_C", storage_.path()}, {"DESKHUB_RTSP_PORT", std::to_string(rtsp)}}))
        << hub_.Log();
    ASSERT_TRUE(uitest::PumpUntil([&] { return s->WaitingViews().empty(); }, 90000)) << "the server comes back";
    EXPECT_EQ((std::vector<int>{2, 3, 4, 0, 1, 0, 0, 5, 0}), Cameras(s));
    EXPECT_TRUE(MovingBox(s->GetViewByIndex(0)));
    s->SaveViews();
    EXPECT_EQ(rows, Rows());
}

TEST_F(LiveScreensE2E, TheCamerasToLiveScreenDialog)
{
    // A screen of 4 showing cameras 1 and 2; camera 5's channel is inactive.
    StoreScreen(4, {{0, ch_[1]}, {2, ch_[2]}});
    ASSERT_EQ(0, db_->Sql("UPDATE orvclient.qmnvrchannel SET MStatus = 2 WHERE MNvrChannelID = " +
                          std::to_string(ch_[5])));
    MakePage();
    CLiveForMultiScreen *s = OpenScreen(kLeftMonitor);
    ASSERT_EQ((std::vector<int>{1, 0, 2, 0}), Cameras(s));
    const std::string before = Rows();
    const int emptyGroup = Group("empty", "");

    struct Step {
        const char *what;
        std::function<void(CCamOfLiveScreen &)> act;
        std::vector<int> listed;   // camera numbers in the list's order
    };
    auto cam = [&](CCamOfLiveScreen &d, int c) { d.Tree()->setCurrentItem(d.CameraItem(ch_[c])); };
    auto remove = [&](CCamOfLiveScreen &d, int c) {
        d.List()->clearSelection();
        for (int r = 0; r < d.List()->GetItemCount(); r++)
            if ((int)d.List()->GetItemData(r) == ch_[c])
                d.List()->topLevelItem(r)->setSelected(true);
        d.OnRemove();
    };
    const std::vector<Step> steps = {
        {"opened with the screen's cameras", [](CCamOfLiveScreen &) {}, {1, 2}},
        {"an inactive camera is not added", [&](CCamOfLiveScreen &d) { cam(d, 5); d.OnAdd(); }, {1, 2}},
        {"an empty group adds nothing",
         [&](CCamOfLiveScreen &d) { d.Tree()->setCurrentItem(d.GroupItem(emptyGroup)); d.OnAdd(); }, {1, 2}},
        {"the server adds its active cameras up to the limit",
         [&](CCamOfLiveScreen &d) { d.Tree()->setCurrentItem(d.ServerItem(serverId_)); d.OnAdd(); }, {1, 2, 3, 4}},
        {"full: a removed camera's place takes another",
         [&](CCamOfLiveScreen &d) { remove(d, 3); cam(d, 3); d.OnAdd(); }, {1, 2, 4, 3}},
        {"removed and added again before OK: kept",
         [&](CCamOfLiveScreen &d) { remove(d, 1); cam(d, 1); d.OnAdd(); }, {1, 2, 4, 3}},
        {"chosen here and removed again: no trace", [&](CCamOfLiveScreen &d) { remove(d, 4); }, {1, 2, 3}},
        {"Remove All", [&](CCamOfLiveScreen &d) { d.OnRemoveAll(); }, {}},
    };
    {
        CCamOfLiveScreen dialog(*s, s);
        EXPECT_EQ(QString("Added cameras can  not be more than current view num 4"), dialog.Note()->text());
        EXPECT_EQ(QString("cam1 ( Added )"), dialog.CameraItem(ch_[1])->text(0));
        for (const Step &step : steps) {
            step.act(dialog);
            std::vector<int> listed;
            for (const clientcore::LiveScreenCamInfo &r : dialog.Choice().Listed())
                for (int c = 1; c <= kCameras; c++)
                    if (r.channelId == ch_[c])
                        listed.push_back(c);
            EXPECT_EQ(step.listed, listed) << step.what;
            EXPECT_EQ((int)step.listed.size(), dialog.List()->GetItemCount()) << step.what;
        }
        EXPECT_EQ(QString("cam4"), dialog.CameraItem(ch_[4])->text(0));
        EXPECT_TRUE(dialog.Choice().ToAdd().empty());
        EXPECT_EQ((std::vector<int>{ch_[1], ch_[2]}), dialog.Choice().ToRemove());
        // Cancel: nothing changes.
        dialog.reject();
    }
    EXPECT_EQ((std::vector<int>{1, 0, 2, 0}), Cameras(s));
    EXPECT_EQ(before, Rows());

    // OK: camera 2 leaves; 3 takes the selected pane it left empty, 4 the
    // first empty one; 1 stays untouched.
    CLiveViewDlg *first = s->GetViewByIndex(0);
    {
        CCamOfLiveScreen dialog(*s, s);
        remove(dialog, 2);
        cam(dialog, 3);
        dialog.OnAdd();
        cam(dialog, 4);
        dialog.OnAdd();
        dialog.accept();
    }
    EXPECT_EQ((std::vector<int>{1, 4, 3, 0}), Cameras(s));
    EXPECT_EQ(first, s->GetViewByIndex(0));
    EXPECT_EQ(Row(0, 1) + " " + Row(1, 4) + " " + Row(2, 3), Rows());
    EXPECT_TRUE(MovingBox(s->GetViewByIndex(1)));
}

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen:configfile=" LIVE_SCREENS_OFFSCREEN_CONFIG, 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    CLanguage::SetFirstCommandId(101);
    return RUN_ALL_TESTS();
}

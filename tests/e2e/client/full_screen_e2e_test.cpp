// The full-screen camera window against the deskhub program and the test
// camera, laid out by the relayout on three fake monitors (console, full
// screen, live screen): a pane's double click shows its camera there, again
// changes nothing, another pane's lets the first camera go (its pane rechecks
// its stream); full work area spreads the camera over the virtual screen and
// hides the other windows, and off shows again only those it hid; a camera
// named "a/../b" records and snapshots inside the mapped folder; a channel
// removed while shown is let go first.
#include <filesystem>

#include <QMenu>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "CFullScreenDlg.h"
#include "CLiveDlg.h"
#include "CLiveViewDlg.h"
#include "CVideoTile.h"
#include "DriveMap.h"
#include "FakeScreenSource.h"
#include "LiveHubTest.h"
#include "MonitorRelayout.h"
#include "UiTestSupport.h"
#include "screens.h"

using namespace clientcore;
using clientui::CFullScreenDlg;
using clientui::CLiveDlg;
using clientui::CLiveViewDlg;

namespace {

const char kUser[] = "fulladmin";
const char kPassword[] = "fullPass1";
const QRect kA(0, 0, 1280, 720), kB(1280, 0, 1280, 720), kC(2560, 0, 1280, 720);

class StandInLive : public clientui::CExtraScreenWindow {
public:
    void Placed(bool) override {}
};

class FullScreenE2E : public LiveHubTest {
protected:
    void SetUp() override
    {
        StartHub(kUser, kPassword);
        if (HasFatalFailure())
            return;
        ASSERT_EQ(0, db_->Truncate({"orvclient.qmmonitor", "orvclient.qmmonitorviewinfo"}));
        DriveMapClear();
        ASSERT_EQ(0, DriveMapSet('C', root_.path()));
        context_->currentRecordDrive.Set("C:");
        ASSERT_TRUE(SetScreenSource(&fake_));
        fake_.Plug("A", kA, true);
        fake_.Plug("B", kB);
        fake_.Plug("C", kC);
        db_->Sql("INSERT INTO orvclient.qmmonitor (MMonitorIndex, MMonitorName, MMonitorType) VALUES "
                 "(2, 'B', 2), (3, 'C', 1)");
    }
    void TearDown() override
    {
        relayout_.reset();
        page_.reset();
        SetScreenSource(nullptr);
        DriveMapClear();
        LiveHubTest::TearDown();
    }
    int Channel(int ipcId)
    {
        return std::stoi(Scalar("SELECT MNvrChannelID FROM orvclient.qmnvrchannel WHERE MNvrIpcID = " +
                                std::to_string(ipcId) + " AND MNvrID = " + std::to_string(serverId_)));
    }
    QTreeWidgetItem *Item(const QString &name)
    {
        for (QTreeWidgetItemIterator it(static_cast<QTreeWidget *>(page_->Tree())); *it; ++it)
            if ((*it)->text(0) == name && (*it)->childCount() == 0)
                return *it;
        return nullptr;
    }
    bool ShowsPictures(clientui::CVideoTile *tile)
    {
        const uint64_t before = tile->Ctrl().FramesShown();
        return uitest::PumpUntil([&] { return tile->Ctrl().FramesShown() > before + 2; }, 30000);
    }
    // Every file under the mapped folder, relative to it.
    std::vector<std::string> Files()
    {
        std::vector<std::string> out;
        for (const auto &e : std::filesystem::recursive_directory_iterator(root_.path()))
            if (e.is_regular_file())
                out.push_back(std::filesystem::relative(e.path(), root_.path()).string());
        return out;
    }
    void DoubleClick(int pane)
    {
        QTest::mouseDClick(page_->PaneAt(pane), Qt::LeftButton, {}, QPoint(60, 60));
    }

    screens::FakeScreenSource fake_;
    testsupport::TempDir root_{"fullscreen"};
    std::unique_ptr<CLiveDlg> page_;
    std::unique_ptr<clientui::CMonitorRelayout> relayout_;
    std::vector<std::pair<int, ITileCamera *>> released_;
};

TEST_F(FullScreenE2E, PanesCamerasShownReleasedSpreadRecordedAndSnapped)
{
    page_ = std::make_unique<CLiveDlg>(*frame_, [] { return 4; });
    page_->resize(210 + 800, 600);
    page_->show();
    page_->PositionControls();
    const int ch1 = Channel(1), ch2 = Channel(2);
    ASSERT_EQ(0, db_->Sql("UPDATE orvserver.qmipc SET MIPCName = 'a/../b' WHERE MIPCID = 2"));

    clientui::ExtraScreenMakers makers;
    makers.fullScreen = [this]() -> clientui::CExtraScreenWindow * {
        CFullScreenDlg::Hooks hooks;
        hooks.cameraOf = [this](int channelId) { return page_->CameraOf(channelId); };
        hooks.released = [this](int channelId, ITileCamera *camera) {
            released_.push_back({channelId, camera});
            if (CLiveViewDlg *pane = page_->PaneOfChannel(channelId))
                pane->Tile()->Ctrl().RecheckStream(camera);
        };
        hooks.others = [this] { return relayout_->ShownOtherWindows(); };
        return new CFullScreenDlg(*frame_, clientui::TILE_RASTER, std::move(hooks));
    };
    makers.liveScreen = [](int) { return new StandInLive; };
    relayout_ = std::make_unique<clientui::CMonitorRelayout>(context_->DB(), page_.get(), makers);
    ASSERT_EQ(0, relayout_->OnMonitorRelayout());
    CFullScreenDlg *full = CFullScreenDlg::Current();
    ASSERT_NE(nullptr, full);
    ASSERT_EQ(full, relayout_->FullScreen());
    EXPECT_EQ(kB, full->geometry());
    EXPECT_EQ(QRect(0, 50, kB.width(), kB.height() - 50), full->Tile()->geometry());
    QWidget *live = relayout_->LiveScreen(0);
    ASSERT_NE(nullptr, live);

    page_->OnTreeDblClk(Item("cam1"));
    page_->OnTreeDblClk(Item("cam2"));
    ASSERT_EQ(ch1, page_->PaneAt(0)->channelId);
    ASSERT_EQ(ch2, page_->PaneAt(1)->channelId);
    ASSERT_TRUE(ShowsPictures(page_->PaneAt(0)->Tile())) << "the live page opens the streams";

    // A pane's double click shows its camera; again changes nothing.
    DoubleClick(0);
    EXPECT_EQ(ch1, full->ChannelId());
    EXPECT_EQ(QString("cam1"), full->Title());
    EXPECT_TRUE(ShowsPictures(full->Tile()));
    DoubleClick(0);
    EXPECT_EQ(ch1, full->ChannelId());
    EXPECT_TRUE(released_.empty());
    EXPECT_TRUE(ShowsPictures(page_->PaneAt(0)->Tile())) << "the pane keeps its own pictures";

    // Another pane's camera lets the first go.
    DoubleClick(1);
    EXPECT_EQ(ch2, full->ChannelId());
    ASSERT_EQ(1u, released_.size());
    EXPECT_EQ(ch1, released_[0].first);
    EXPECT_EQ(page_->CameraOf(ch1), released_[0].second);
    ASSERT_TRUE(ShowsPictures(full->Tile()));

    // Full work area through the menu: over the virtual screen, the others hidden.
    std::vector<bool> enabled;
    CFullScreenDlg::SetMenuChooser([&](QMenu &menu) {
        for (QAction *a : menu.actions())
            enabled.push_back(a->isEnabled());
        return ID_FULL_SCREEN_WORK_AREA;
    });
    full->ShowPopupMenu(QPoint(10, 10));
    EXPECT_EQ((std::vector<bool>{true, true, true}), enabled);
    EXPECT_TRUE(full->FullWorkArea());
    const QRect virtualScreen(0, 0, 3840, 720);
    EXPECT_EQ(virtualScreen, full->geometry());
    EXPECT_EQ(full->rect(), full->Tile()->geometry());
    EXPECT_FALSE(page_->isVisible());
    EXPECT_FALSE(live->isVisible());
    full->ShowPopupMenu(QPoint(10, 10));
    EXPECT_FALSE(full->FullWorkArea());
    EXPECT_TRUE(page_->isVisible());
    EXPECT_TRUE(live->isVisible());
    EXPECT_EQ(kB, full->geometry());
    EXPECT_EQ(QRect(0, 50, kB.width(), kB.height() - 50), full->Tile()->geometry());
    // A window hidden before stays hidden.
    live->hide();
    full->ToggleFullWorkArea();
    full->ToggleFullWorkArea();
    EXPECT_TRUE(page_->isVisible());
    EXPECT_FALSE(live->isVisible());
    live->show();
    CFullScreenDlg::SetMenuChooser(nullptr);

    // "a/../b" records and snapshots inside the mapped folder.
    ASSERT_EQ(0, full->StartRecord());
    const std::string opened = context_->folderToOpen.Take().toStdString();
    EXPECT_EQ(0u, opened.find(root_.path())) << opened;
    EXPECT_EQ(std::string::npos, opened.find("..")) << opened;
    EXPECT_TRUE(uitest::PumpUntil([&] { return !Files().empty(); }, 10000));
    full->StopRecord();
    ASSERT_EQ(0, full->Snapshot());
    const std::string snaps = context_->folderToOpen.Take().toStdString();
    EXPECT_NE(std::string::npos, snaps.find("IMAGE-MANUAL")) << snaps;
    EXPECT_EQ(std::string::npos, snaps.find("..")) << snaps;
    EXPECT_TRUE(uitest::PumpUntil([&] { return Files().size() >= 2; }, 10000));
    for (const std::string &f : Files())
        EXPECT_EQ(std::string::npos, f.find("..")) << f;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(root_.path()).parent_path() / "b"));

    // A channel removed while shown: the window lets it go first.
    page_->RemoveChannelFromPanes(ch2);
    EXPECT_EQ(0, full->ChannelId());
    EXPECT_EQ(2u, released_.size());
    uitest::Pump(200);
}

} // namespace

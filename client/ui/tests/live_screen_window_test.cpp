// A live screen's window over a main frame on the private MariaDB, with fake
// cameras: the bar's buttons and menu set and store the pane count, the cells
// sit under the bar, maximising needs two panes, and a pane on the screen
// offers "Add camera to view" and leaves the page's stored places alone.
#include <functional>

#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "CLiveDlg.h"
#include "CLiveForMultiScreen.h"
#include "CLivePaging.h"
#include "CLiveSideBar.h"
#include "CLiveViewDlg.h"
#include "FrameTest.h"
#include "LiveGrid.h"
#include "LivePageFakes.h"
#include "LivePaneRules.h"
#include "LiveScreens.h"
#include "UiTestSupport.h"

using namespace clientcore;
using clientui::CLiveForMultiScreen;
using clientui::CLiveScreens;
using clientui::CLiveViewDlg;

namespace {

const int kMonitor = 2;

class LiveScreenWindow : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        if (HasFatalFailure())
            return;
        uitest::LivePageContext(*context_);
        Empty({"orvclient.qmmonitor", "orvclient.qmmonitorviewinfo"});
        server_ = Server("hub", testsupport::FreePort());
        const int server = server_;
        for (int i = 1; i <= 3; i++) {
            Camera(i);
            channels_.push_back(Channel(server, i, 1));
        }
        MonitorRow row = {0, kMonitor, "", LIVE_SCREEN_MONITOR_TYPE, 1000, 0};
        ASSERT_EQ(0, local_.DBAddMonitor(&row));
        CMainFrame &frame = MakeFrame();
        frame.Start(false);
        ASSERT_EQ(1, frame.InitDBInfo(server));
        page_ = uitest::MakeLivePage(frame, [] { return 4; }, fakes_);
        screens_ = std::make_unique<CLiveScreens>(*page_);
        screen_ = static_cast<CLiveForMultiScreen *>(screens_->Make(kMonitor));
        screen_->resize(1280, 1024);
        screen_->Placed(true);
        screen_->show();
    }
    void TearDown() override
    {
        clientui::CMultiLiveViewBar::SetMenuChooser(nullptr);
        delete screen_.data();
        page_.reset();
        fakes_.Clear();
        FrameTest::TearDown();
    }
    std::string StoredCount()
    {
        return Scalar("SELECT MMonitorViewNum FROM orvclient.qmmonitor WHERE MMonitorIndex = " +
                      std::to_string(kMonitor));
    }

    int server_ = 0;
    std::vector<int> channels_;
    uitest::FakeCameras fakes_;
    std::unique_ptr<clientui::CLiveDlg> page_;
    std::unique_ptr<CLiveScreens> screens_;
    QPointer<CLiveForMultiScreen> screen_;
};

} // namespace

TEST_F(LiveScreenWindow, TheBarsButtonsAndMenuSetAndStoreTheCount)
{
    EXPECT_EQ(1, screen_->ViewCount()) << "a stored 1000 reads as 1";
    EXPECT_EQ("1", StoredCount());
    // Buttons from width - 320 every 45 pixels, 30 x 30 at y 10.
    const struct {
        int id, count;
    } buttons[] = {{1104, 1}, {1108, 4}, {1109, 6}, {1110, 9}, {1111, 13}, {1112, 16}};
    int x = 1280 - 320;
    for (const auto &b : buttons) {
        QPushButton *button = screen_->Bar()->Button(b.id);
        ASSERT_NE(nullptr, button) << b.id;
        EXPECT_EQ(QRect(x, 10, 30, 30), button->geometry()) << b.id;
        x += 45;
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(b.count, screen_->ViewCount()) << b.id;
        EXPECT_EQ(b.count, screen_->Grid().Count()) << b.id;
        EXPECT_EQ(std::to_string(b.count), StoredCount()) << b.id;
    }
    for (int id : {1107, 1113, 1115, 1184, 1185})
        EXPECT_FALSE(screen_->Bar()->Button(id)->isVisible()) << id;

    // Menu 465 from button 1114: the counts beyond the buttons, the current one checked.
    std::vector<int> checked;
    clientui::CMultiLiveViewBar::SetMenuChooser([&](QMenu &menu) {
        for (QAction *a : menu.actions())
            if (a->isChecked())
                checked.push_back(a->data().toInt());
        return menu.actions().size() == 8 ? 32896 : 0;
    });
    QTest::mouseClick(screen_->Bar()->Button(1114), Qt::LeftButton);
    EXPECT_TRUE(checked.empty()) << "16 is not in the menu";
    EXPECT_EQ(64, screen_->ViewCount());
    QTest::mouseClick(screen_->Bar()->Button(1114), Qt::LeftButton);
    EXPECT_EQ(std::vector<int>{64}, checked);

    // Drawn: the title in blue on the bar; the screen's own colour where no
    // cell reaches (9 cells of 1280 / 3 leave two columns at the right).
    screen_->SetViewCount(9);
    const QImage shown = screen_->grab().toImage();
    int blue = 0;
    for (int y = 3; y < LIVE_SCREEN_BAR_HEIGHT; y++)
        for (int x = 10; x < 400; x++) {
            const QColor c = shown.pixelColor(x, y);
            blue += c.blue() > 200 && c.red() < 60 && c.green() < 60;
        }
    EXPECT_GT(blue, 50) << "the blue title";
    EXPECT_EQ(QColor(27, 28, 32), shown.pixelColor(1279, LIVE_SCREEN_BAR_HEIGHT + 100));
}

TEST_F(LiveScreenWindow, CellsUnderTheBarMaximiseAndAScreensPane)
{
    screen_->SetViewCount(6);
    const int W = 1280, H = 1024 - LIVE_SCREEN_BAR_HEIGHT;
    for (int i = 0; i < 6; i++) {
        CLiveViewDlg *pane = screen_->GetViewByIndex(i);
        ASSERT_NE(nullptr, pane) << i;
        const GridRect r = LivePanePlace(6, i, W, H, 0);
        EXPECT_EQ(QRect(r.x, r.y + LIVE_SCREEN_BAR_HEIGHT, r.w, r.h),
                  QRect(pane->mapTo(screen_.data(), QPoint(0, 0)), pane->size()))
            << i;
    }

    // Placed from the dialog's list into the first free pane, saved.
    screen_->AddCameraFromList(channels_[0]);
    CLiveViewDlg *pane = screen_->GetViewByChannel(channels_[0]);
    ASSERT_NE(nullptr, pane);
    EXPECT_EQ(0, pane->paneIndex);
    EXPECT_EQ("0:" + std::to_string(channels_[0]),
              Scalar("SELECT GROUP_CONCAT(CONCAT(MMonitorViewIndex, ':', MNvrChannelID)) FROM "
                     "orvclient.qmmonitorviewinfo WHERE MMonitorIndex = 2"));

    // Its menu offers "Add camera to view" first; its full screen is the screen's maximised pane.
    QMenu menu;
    pane->BuildMenu(menu);
    ASSERT_FALSE(menu.actions().isEmpty());
    EXPECT_EQ(MENU_ADD_CAMERA, menu.actions()[0]->data().toInt());
    pane->RunMenuCommand(MENU_FULL_SCREEN);
    EXPECT_TRUE(screen_->IsMaximised());
    EXPECT_EQ(QRect(0, 0, W, H), pane->geometry());
    EXPECT_FALSE(screen_->GetViewByIndex(1)->isVisible());
    EXPECT_FALSE(page_->IsFullScreen());
    pane->RunMenuCommand(MENU_EXIT_FULL_SCREEN);
    EXPECT_FALSE(screen_->IsMaximised());
    EXPECT_TRUE(screen_->GetViewByIndex(1)->isVisible());

    // Removed on the screen: the page's stored place of the channel stays.
    ASSERT_EQ(0, db_->Sql("UPDATE orvclient.qmnvrchannel SET MViewIndex = 3 WHERE MNvrChannelID = " +
                          std::to_string(channels_[0])));
    pane->RunMenuCommand(MENU_REMOVE);
    EXPECT_EQ("3", Scalar("SELECT MViewIndex FROM orvclient.qmnvrchannel WHERE MNvrChannelID = " +
                          std::to_string(channels_[0])));
    EXPECT_EQ(nullptr, screen_->GetViewByChannel(channels_[0]));

    // A channel gone for good leaves the screen before its camera goes.
    screen_->AddCameraFromList(channels_[1]);
    ASSERT_NE(nullptr, screen_->GetViewByChannel(channels_[1]));
    page_->RemoveChannelFromPanes(channels_[1]);
    EXPECT_EQ(nullptr, screen_->GetViewByChannel(channels_[1]));
    EXPECT_EQ(nullptr, screen_->GetCamViewByChannel(channels_[1]));
    EXPECT_EQ("0", Scalar("SELECT COUNT(*) FROM orvclient.qmmonitorviewinfo WHERE MNvrChannelID = " +
                          std::to_string(channels_[1])));

    // One pane: maximising does nothing.
    screen_->SetViewCount(1);
    screen_->ToggleMaximize(screen_->GetViewByIndex(0));
    EXPECT_FALSE(screen_->IsMaximised());
}

TEST_F(LiveScreenWindow, AnAlarmMarksTheScreensPaneOfItsCameraAndTheServerGoingOfflineClearsIt)
{
    page_->Paging().SetExtraScreens(screens_.get());
    Group("G", std::to_string(server_));
    frame_->Registry().Load(frame_->LocalDB());
    screen_->SetViewCount(4);
    screen_->AddCameraFromList(channels_[0]);
    screen_->AddCameraFromList(channels_[1]);
    CLiveViewDlg *alarmed = screen_->GetViewByChannel(channels_[0]), *other = screen_->GetViewByChannel(channels_[1]);
    ASSERT_NE(nullptr, alarmed);
    ASSERT_NE(nullptr, other);
    struct Step {
        const char *what;
        std::function<void()> run;
        bool marked;
    } steps[] = {
        {"alarm on", [&] { page_->SideBar()->OnCameraAlarm(channels_[0], 1); }, true},
        {"alarm off", [&] { page_->SideBar()->OnCameraAlarm(channels_[0], 0); }, false},
        {"on again", [&] { page_->SideBar()->OnCameraAlarm(channels_[0], 1); }, true},
        {"its server off line", [&] { page_->SideBar()->NotifyDeviceChange(5, server_); }, false},
    };
    for (const Step &s : steps) {
        s.run();
        EXPECT_EQ(alarmed->Alarm(), s.marked) << s.what;
        EXPECT_FALSE(other->Alarm()) << s.what;
    }
}

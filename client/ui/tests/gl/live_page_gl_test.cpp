// The Live page on OpenGL tiles, on an Xvfb of this suite's own, read back
// from the screen (xwd): each pane's grey frame (blue when selected), its
// title band with the name's light pixels right of the toolbar, its camera's
// colour; a pane dragged onto another swaps the two colours and both
// channels' places.
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>

#include "CMapIconCamera.h"
#include "CLiveDlg.h"
#include "CLiveSideBar.h"
#include "CLiveViewDlg.h"
#include "CVideoTile.h"
#include "FrameTest.h"
#include "IdleLiveWorkers.h"
#include "LocalParams.h"
#include "TileTestSupport.h"
#include "GlSuite.h"
#include "XwdDump.h"

using namespace clientcore;
using clientui::CLiveDlg;
using clientui::CLiveViewDlg;

namespace {

// Set by RunGlSuite before the tests; the fixture's SetUp turns it into a skip.
std::string g_Skip;
testsupport::XvfbDisplay *g_Xvfb = nullptr;

// Colour i belongs to channels_[i], not to pane i, and that is how the swap below can be seen.
const QColor kColours[4] = {QColor(200, 30, 30), QColor(30, 200, 30), QColor(30, 30, 200), QColor(200, 200, 30)};

// Builds a page of four GL panes over a real main frame, with fake cameras whose frames the tests
// supply. Results are read from the X screen, or from the database for a channel's place.
class LivePageGl : public FrameTest {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the body from running, but TearDown still runs, with page_ still
        // null.
        if (!g_Skip.empty())
            GTEST_SKIP() << g_Skip;
        FrameTest::SetUp();
        // A failed ASSERT leaves only the base SetUp, so this function has to stop by itself.
        if (HasFatalFailure())
            return;
        context_->bLoginSuccess = 1;
        context_->bDirect3D = 1;
        const int server = Server("hub", testsupport::FreePort());
        for (int i = 1; i <= 4; i++) {
            Camera(i);
            channels_.push_back(Channel(server, i, 1));
        }
        Group("G1", std::to_string(server));
        CMainFrame &frame = MakeFrame();
        // The server, camera, channel and group rows have to be in the database before the frame
        // loads them here.
        frame.Start(false);
        ASSERT_EQ(1, frame.InitDBInfo(server));
        page_ = std::make_unique<CLiveDlg>(frame, [] { return 4; }, nullptr, uitest::IdleWorkers());
        // Setting the flag merely asks for GL. A page that fell back to raster tiles would make
        // the tests below pass or fail for the wrong surface.
        ASSERT_EQ(clientui::TILE_GL, page_->RenderMode());
        // operator[] makes the fake camera the first time a channel is asked for. The entries of a
        // std::map do not move, so the address given out stays good until clear().
        page_->SetCameraSource([this](int channelId) -> ITileCamera * { return &cameras_[channelId]; });
        // 210 pixels go to the side bar, and 800 x 600 remain for the panes, so each of the four
        // is 400 x 300.
        page_->setGeometry(0, 0, 210 + 800, 600);
        page_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
        page_->PositionControls();
    }
    void TearDown() override
    {
        // The page goes first: it works with the addresses of the cameras and refers to the frame,
        // which the two steps after it take away.
        page_.reset();
        cameras_.clear();
        FrameTest::TearDown();
    }
    testsupport::XwdDump Screen() { return g_Xvfb->Root(); }
    // The stored place counts from 1, so pane 0 is 1.
    int ViewIndex(int channelId)
    {
        return std::stoi(Scalar("SELECT MViewIndex FROM orvclient.qmnvrchannel WHERE MNvrChannelID = " +
                                std::to_string(channelId)));
    }
    // The colour of each pane's picture (centre of its tile), from the screen.
    std::vector<QColor> PaneColours(const testsupport::XwdDump &screen)
    {
        std::vector<QColor> out;
        for (int i = 0; i < 4; i++) {
            clientui::CVideoTile *tile = page_->PaneAt(i)->Tile();
            out.push_back(screen.At(tile->mapToGlobal(tile->rect().center())));
        }
        return out;
    }

    std::vector<int> channels_;
    std::map<int, tiletest::FakeTileCamera> cameras_;
    std::unique_ptr<CLiveDlg> page_;
};

} // namespace

TEST_F(LivePageGl, FramesBandsColoursAndADragThatSwaps)
{
    for (int i = 0; i < 4; i++) {
        ASSERT_TRUE(page_->ShowChannelInPane(channels_[size_t(i)], page_->PaneAt(i)));
        CLiveViewDlg *pane = page_->PaneAt(i);
        pane->Tile()->Ctrl().SetHideStatusText(1);
        const auto frame = tiletest::MakeFrame(clientui::TILE_GL, 64, 48, [i](int, int) { return kColours[i]; });
        ASSERT_TRUE(tiletest::ShowFrame(*pane->Tile(), cameras_[channels_[size_t(i)]], frame, 64, 48)) << i;
    }
    page_->SelectPane(page_->PaneAt(2));
    // The screen is read just once below, so the drawing and the new selection need time to get
    // there first.
    tiletest::PumpFor(300);
    const testsupport::XwdDump screen = Screen();
    ASSERT_TRUE(screen.valid());
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE("pane " + std::to_string(i));
        CLiveViewDlg *pane = page_->PaneAt(i);
        const QPoint origin = pane->mapToGlobal(QPoint(0, 0));
        const int w = pane->width(), h = pane->height();
        const QColor frameColour = i == 2 ? QColor(0, 0, 255) : QColor(80, 80, 80);
        // The middles of the left, right, bottom and top edges, on the outermost pixel.
        for (const QPoint &edge : {QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, h - 1), QPoint(w / 2, 0)})
            EXPECT_TRUE(tiletest::Near(screen.At(origin + edge), frameColour, 2))
                << "edge " << edge.x() << "," << edge.y() << " " << tiletest::Text(screen.At(origin + edge));
        // The band: its colour, and light pixels of the title right of x 180.
        int light = 0, band = 0;
        for (int y = 2; y < 15; y++)
            for (int x = 181; x < w - 2; x++) {
                const QColor c = screen.At(origin + QPoint(x, y));
                // Each comparison adds 0 or 1, so the two sums are pixel counts.
                light += c.red() > 150 && c.green() > 150 && c.blue() > 150;
                band += tiletest::Near(c, QColor(42, 44, 46), 2);
            }
        EXPECT_GT(light, 10) << "the name " << pane->Title().toStdString();
        // The loops visit 13 rows (2 to 14) and w - 183 columns, and more than half must have the
        // band's colour; the rest is left to the title. With w = 400 that is 217 x 13 = 2821
        // pixels and a limit of 1410.
        EXPECT_GT(band, (w - 183) * 13 / 2);
        EXPECT_TRUE(tiletest::Near(PaneColours(screen)[size_t(i)], kColours[i], 24))
            << tiletest::Text(PaneColours(screen)[size_t(i)]);
    }

    // Pane 0 dragged onto pane 1: the two pictures trade places.
    qint64 now = 1000;
    // The pointers are taken before the drag because PaneAt gives the other pane for the same
    // number afterwards.
    CLiveViewDlg *a = page_->PaneAt(0), *b = page_->PaneAt(1);
    a->SetClock([&] { return now; });
    // The events go to the pane that was pressed, so the target is given in its coordinates
    // although it lies outside it.
    const QPoint target = a->mapFromGlobal(b->mapToGlobal(b->rect().center()));
    QTest::mousePress(a, Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
    // Held for 200 ms by the test's clock, longer than the 120 ms at which a press becomes a drag,
    // without really waiting.
    now += 200;
    QTest::mouseMove(a, target);
    QTest::mouseRelease(a, Qt::LeftButton, Qt::NoModifier, target);
    // The database has to follow the swap too: the first channel is now in place 2 and the second
    // in place 1.
    EXPECT_EQ(2, ViewIndex(channels_[0]));
    EXPECT_EQ(1, ViewIndex(channels_[1]));
    for (int i = 0; i < 2; i++) {
        // Each pane object keeps its channel and gets that channel's colour again; only the
        // positions have changed.
        const auto frame = tiletest::MakeFrame(clientui::TILE_GL, 64, 48, [i](int, int) { return kColours[i]; });
        ASSERT_TRUE(tiletest::ShowFrame(*(i == 0 ? a : b)->Tile(), cameras_[channels_[size_t(i)]], frame, 64, 48));
    }
    tiletest::PumpFor(300);
    const std::vector<QColor> swapped = PaneColours(Screen());
    // PaneColours asks by position, so position 0 now has to show the second channel's colour.
    EXPECT_TRUE(tiletest::Near(swapped[0], kColours[1], 24)) << tiletest::Text(swapped[0]);
    EXPECT_TRUE(tiletest::Near(swapped[1], kColours[0], 24)) << tiletest::Text(swapped[1]);
    EXPECT_TRUE(tiletest::Near(swapped[2], kColours[2], 24)) << tiletest::Text(swapped[2]);
}

// A camera not shown that alarms pops up in a window of its own, whose GL
// tile shows the camera's pictures on the screen. Moved clear of the page
// first: this display has no window manager to keep it on top.
TEST_F(LivePageGl, AnAlarmPopUpShowsItsCameraOnTheScreen)
{
    ASSERT_EQ(0, WriteParamInt(frame_->LocalDB(), "MAlarmPopOut", 1));
    // No pane was filled in this test, so the channel is not on show and the alarm has to open a
    // window.
    ASSERT_EQ(1, page_->OnCameraAlarm(channels_[1], 1));
    ASSERT_EQ(1u, page_->SideBar()->Popups().size());
    clientui::CMapIconCamera *popup = page_->SideBar()->Popups()[0];
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    EXPECT_EQ(QSize(320, 180), popup->size());
    page_->move(0, 0);
    page_->resize(900, 500);
    // The page now ends at (900,500). The pop-up of 320 x 180 reaches from (940,520) to
    // (1260,700), clear of the page and still on the 1280 x 720 screen.
    popup->move(940, 520);
    popup->Tile()->Ctrl().SetHideStatusText(1);
    const auto frame = tiletest::MakeFrame(clientui::TILE_GL, 64, 48, [](int, int) { return kColours[2]; });
    ASSERT_TRUE(tiletest::ShowFrame(*popup->Tile(), cameras_[channels_[1]], frame, 64, 48));
    tiletest::PumpFor(300);
    const testsupport::XwdDump screen = Screen();
    ASSERT_TRUE(screen.valid());
    // The centre and two points towards opposite corners, so a picture drawn too small or out of
    // place is noticed.
    for (const QPoint &at : {popup->rect().center(), QPoint(40, 30), QPoint(280, 150)}) {
        const QColor c = screen.At(popup->mapToGlobal(at));
        EXPECT_TRUE(tiletest::Near(c, kColours[2], 24)) << at.x() << "," << at.y() << " " << tiletest::Text(c);
    }
}

int main(int argc, char **argv)
{
    // No callbacks here: the frames come from fake cameras, so no test camera has to be started.
    return tiletest::RunGlSuite(argc, argv, &g_Xvfb, &g_Skip);
}

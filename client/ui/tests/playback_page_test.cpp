// The Playback page under the offscreen platform: segments drawn where the
// scale says in their type's colour under the axis's ticks, a click in a
// segment asking for play at the computed time, the tree's own ticks, the
// day panel's month requests and marks, activation's toolbar, the language
// switch, and a close that never waits on a busy month search.
#include <chrono>
#include <thread>

#include <QCalendarWidget>
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>

#include "CCVButton.h"
#include "CPlayDlg.h"
#include "CPlaySearchOneDay.h"
#include "CQmMonthCalCtrl.h"
#include "CTimerListCtrl.h"
#include "CTimerShaftControl.h"
#include "CToolbarDlg.h"
#include "PlaybackFakeSource.h"
#include "PlaybackPictureChecks.h"
#include "TimeBarScale.h"
#include "UiTestSupport.h"

using namespace clientcore;
using namespace clientui;

namespace {

// Runs the page over a fake source of servers, cameras and recordings, and checks what it draws,
// asks for and shows after clicks, wheel turns and direct calls. The fixture builds one page per
// test; a test ticks tree nodes, searches the day, then compares the time bars with the axis,
// which share one window given by a level and a right edge in minutes. The month search reads on
// its own thread and hands its marks to the window thread, so tests pump events before looking.
// The last two tests build their own page and time its closing.
const char kDay[] = "2024-03-05";

class PlaybackPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        src.AddServer(1, "S1");
        src.AddCamera(1, 1, "A");
        src.AddCamera(1, 2, "B");
        src.AddGroup(1, "G1", {1});
        src.AddImport(7, 9001, "Copy", "/b");
        // The last number in a file name is the length in seconds, so 5 March holds 06:00 to
        // 07:00, 09:00 to 09:20, 07:15 to 07:45 and, imported, 10:00 to 11:00. The row of 17 March
        // gives the month search a second day to mark.
        src.AddRecord(1, 1, "2024-03-05 06:00:00", "A+1_20240305-060000_4_3600.avi", 4);
        src.AddRecord(1, 1, "2024-03-05 09:00:00", "A+1_20240305-090000_4_1200.avi", 4);
        src.AddRecord(1, 2, "2024-03-05 07:15:00", "B+2_20240305-071500_2_1800.avi", 2);
        src.AddRecord(1, 2, "2024-03-17 07:15:00", "B+2_20240317-071500_2_1800.avi", 2);
        src.AddRecord(0, 9001, "2024-03-05 10:00:00", "A+1_20240305-100000_1_3600.avi", 1);
        page = std::make_unique<CPlayDlg>(src, nullptr, nullptr, dir.path());
        page->resize(1298, 700);
        page->show();
        uitest::Pump(20);
    }
    void TearDown() override { page.reset(); }

    PlayTreeNode *Camera(int ipc) { return page->Core().Tree().Find(PlayTreeNode::Camera, 100 + ipc)[0]; }
    // Root 0 is the local files' root, so the imported copy is searched as well and takes row 0,
    // which puts camera 1 in row 1 and camera 2 in row 2. The ticks come first because the search
    // works from them.
    void TickAllAndSearch()
    {
        page->Core().Tree().SetCheck(Camera(1), true);
        page->Core().Tree().SetCheck(Camera(2), true);
        page->Core().Tree().SetCheck(page->Core().Tree().Roots()[0].get(), true);
        page->Core().SearchRecordFiles(0, kDay, 0);
        uitest::Pump(20);
    }
    // Writes the axis model directly, past the mouse handling, so the list has to be brought to
    // the same window by hand.
    void SetAxis(int level, int edge)
    {
        page->TimeAxis()->Model().Set(level, edge);
        page->SyncListToAxis();
    }
    CTimerListCtrl *List() { return page->TimeBars(); }
    QImage ListImage() { return List()->viewport()->grab().toImage(); }
    // The colour the list shows at column-1 x of a row's middle line.
    QColor At(const QImage &image, int row, int x)
    {
        QRect cell = List()->BarCell(row);
        return image.pixelColor(cell.left() + x, cell.center().y());
    }

    testsupport::TempDir dir{"playback"};
    // The page goes on reading from this source, as the later change to its failing set shows, so
    // the source must outlive the page. Members are destroyed in reverse order, which keeps that
    // true even without TearDown.
    PlaybackFakeSource src;
    std::unique_ptr<CPlayDlg> page;
};

} // namespace

TEST_F(PlaybackPageTest, SegmentsLineUpWithTheAxisAtEachLevel)
{
    TickAllAndSearch();
    ASSERT_EQ(page->Core().PaneCount(), 4);
    const int u = page->TimeAxis()->Model().MinorSpacing();
    // 1298 less 210 and 88 leaves 1000 pixels, and 1000 / 72 is 13 in whole pixels, so the bar is
    // 72 * 13 = 936 wide and not the full 1000.
    ASSERT_EQ(u, (1298 - 210 - 88) / 72);
    EXPECT_EQ(List()->BarCell(0).left(), 68);
    EXPECT_EQ(List()->BarCell(0).width(), 72 * u);

    // The right edge counts minutes from midnight. Level 4 at 1440 is the whole day and level 2 at
    // 720 is 06:00 to 12:00, both with all four recordings; level 0 at 480 is 07:00 to 08:00,
    // where only the one of 07:15 falls.
    struct Level {
        int level, edge, drawn;
    } levels[] = {{4, 1440, 4}, {2, 720, 4}, {0, 480, 1}};
    for (const Level &l : levels) {
        SetAxis(l.level, l.edge);
        const playbacktest::PixelAt at = playbacktest::GrabbedPixels();
        EXPECT_EQ(playbacktest::CheckRows(List(), 3, at), l.drawn) << l.level;
        playbacktest::CheckAxisTicks(page->TimeAxis(), u, at);
    }
    // At level 2 (06:00 to 12:00) the recording of 09:00 begins at its tick.
    SetAxis(2, 720);
    QImage image = ListImage();
    // Six major intervals of six minor ones, 13 pixels each, make 468. At this level a minor
    // interval is 5 minutes, so 36 of them after 06:00 is 09:00.
    const int tick = 6 * u * 6;
    EXPECT_EQ(At(image, 1, tick), QColor(0, 0, 255));
    // Two pixels earlier camera 1 has nothing recorded, since its 06:00 file ended at 07:00, so
    // the empty cell's colour must show.
    EXPECT_EQ(At(image, 1, tick - 2), QColor(TIMEBAR_CELL_RGB));

    // A drag by two major intervals to the right shows ten minutes earlier.
    SetAxis(0, 480);
    QTest::mousePress(page->TimeAxis(), Qt::LeftButton, {}, QPoint(300, 15));
    // Twelve minor intervals are two major ones of 5 minutes at level 0, so the right edge goes
    // from 480 to 470. The release alone carries the distance, and the list must follow without
    // SyncListToAxis being called here.
    QTest::mouseRelease(page->TimeAxis(), Qt::LeftButton, {}, QPoint(300 + 12 * u, 15));
    EXPECT_EQ(page->TimeAxis()->Model().RightEdge(), 470);
    EXPECT_EQ(List()->Window().rightEdge, 470);
    // 06:50 to 07:50: the end of the 06:00 recording comes in from the left.
    EXPECT_EQ(playbacktest::CheckRows(List(), 3, playbacktest::GrabbedPixels()), 2);
}

TEST_F(PlaybackPageTest, AClickInASegmentAsksForPlayAtItsTime)
{
    TickAllAndSearch();
    SetAxis(2, 720);
    // Empties the call log, so that the comparison below finds the click's own request and nothing
    // from the search.
    page->Core().ClearCalls();
    const QRect cell = List()->BarCell(2);
    const TimeBarRow *row = List()->RowData(2);
    ASSERT_EQ(row->segments.size(), 1u);
    int x0, x1;
    // In a bar of 936 pixels for six hours, 07:15 to 07:45 lies at about 195 to 273, so the click
    // lands near 234, which is 07:30.
    ASSERT_TRUE(SegmentRange(List()->Window(), row->segments[0].start, row->segments[0].duration, cell.width(), &x0,
                             &x1));
    const QPoint mid(cell.left() + (x0 + x1) / 2, cell.center().y());
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, mid);
    // The expected time comes from the clicked pixel and not from the recording's middle, because
    // one pixel stands for about 23 seconds here.
    const std::string time = ClockText(SecondAtX(List()->Window(), mid.x(), cell.left(), cell.width()));
    EXPECT_EQ(page->Core().Calls(), std::vector<std::string>{"RequestPlay 2 " + time});
    EXPECT_EQ(List()->TimeTipAt(mid).toStdString(), time);
    // Six pixels beyond either end: nothing.
    page->Core().ClearCalls();
    // x1 is taken as one past the segment's last pixel, hence the - 1 before the six are added; x0
    // is the first pixel itself.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + x1 - 1 + 6, mid.y()));
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + x0 - 6, mid.y()));
    EXPECT_TRUE(page->Core().Calls().empty());
    // The label column shows no time.
    EXPECT_TRUE(List()->TimeTipAt(QPoint(20, mid.y())).isEmpty());
}

TEST_F(PlaybackPageTest, TheListsWheelZoomsAxisAndList)
{
    const int u = page->TimeAxis()->Model().MinorSpacing();
    // An angle of 120 is one wheel notch. The pointer is at x = 68 + 936 = 1004, the bar's right
    // end, so the right edge stays at 1440 while the level drops by one.
    QWheelEvent in(QPointF(68 + 72 * u, 10), List()->viewport()->mapToGlobal(QPointF(68 + 72 * u, 10)), QPoint(),
                   QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(List()->viewport(), &in);
    EXPECT_EQ(page->TimeAxis()->Model().Level(), 3);
    EXPECT_EQ(List()->Window().step, 60);
    EXPECT_EQ(List()->Window().rightEdge, 1440);
}

TEST_F(PlaybackPageTest, TreeTicksByLabelAndBox)
{
    QTreeWidget *tree = page->Tree();
    PlayTreeNode *cam = Camera(1);
    QRect rect = tree->visualItemRect(page->ItemOf(cam));
    // Sixty pixels in is on the label, well clear of the box, which the later click at four pixels
    // hits.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 60, rect.center().y()));
    cam = Camera(1);
    EXPECT_TRUE(cam->checked);
    // One ticked camera is enough to tick its server and group, though camera 2 stays clear.
    // Clearing it below must clear the server again.
    EXPECT_TRUE(cam->parent->checked && cam->parent->parent->checked);
    EXPECT_EQ(page->ItemOf(cam)->checkState(0), Qt::Checked);
    EXPECT_EQ(page->ItemOf(cam->parent)->checkState(0), Qt::Checked);
    // The box itself (the item's left edge) does the same.
    rect = tree->visualItemRect(page->ItemOf(cam));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 4, rect.center().y()));
    cam = Camera(1);
    EXPECT_FALSE(cam->checked);
    EXPECT_FALSE(cam->parent->checked);
    // The server ticks both cameras; left of the item (the branch) nothing.
    QTreeWidgetItem *server = page->ItemOf(cam->parent);
    rect = tree->visualItemRect(server);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(rect.left() - 5, rect.center().y()));
    EXPECT_EQ(page->Core().Tree().GetCheckedCount(), 0);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 40, rect.center().y()));
    // The count is of cameras: the server's own tick does not add to the 2.
    EXPECT_EQ(page->Core().Tree().GetCheckedCount(), 2);
    // Icons keyed by the item's index: an off-line server's cameras show 2.
    page->UpdateTreeCtrl(DEV_NOTIFY_SERVER_OFFLINE, 1);
    EXPECT_EQ(page->ItemOf(Camera(1))->data(0, Qt::UserRole + 2).toInt(), PLAY_ICON_CAMERA_LOST);
    EXPECT_EQ(page->ItemOf(Camera(1)->parent)->data(0, Qt::UserRole + 2).toInt(), PLAY_ICON_SERVER_OFFLINE);
}

TEST_F(PlaybackPageTest, LanguageActivationAndPanel)
{
    // Spoils every label first, so that the texts checked below can only have come from
    // ApplyLanguage. The pane number is padded to two places, which gives "Pane 1" but "Pane16".
    for (int i = 0; i < 16; i++)
        List()->SetItemText(i, 0, "x");
    page->Core().Tree().SetLocalRootText("x");
    page->ApplyLanguage();
    EXPECT_EQ(List()->GetItemText(0, 0), "Pane 1");
    EXPECT_EQ(List()->GetItemText(15, 0), "Pane16");
    EXPECT_EQ(page->Tree()->topLevelItem(0)->text(0), "Local File");

    CToolbarDlg toolbar;
    page->OnSetActive(&toolbar);
    EXPECT_TRUE(toolbar.Button(IDC_TB_SYNC)->isEnabled());
    EXPECT_FALSE(toolbar.Button(IDC_TB_SAVE_VIEW)->isEnabled());
    EXPECT_TRUE(toolbar.Button(IDC_TB_9)->isEnabled());
    EXPECT_FALSE(toolbar.Button(IDC_TB_36)->isEnabled());
    EXPECT_FALSE(toolbar.Button(IDC_TB_MORE)->isEnabled());
    page->OnKillActive(&toolbar);
    EXPECT_FALSE(toolbar.Button(IDC_TB_SYNC)->isEnabled());
    EXPECT_TRUE(toolbar.Button(IDC_TB_36)->isEnabled());
    // The mode is changed between two activations, so the second one has to turn it into disabled
    // layout buttons, including those the first had enabled.
    page->Core().SetSyncMode(true);
    page->OnSetActive(&toolbar);
    EXPECT_FALSE(toolbar.Button(IDC_TB_9)->isEnabled());
    EXPECT_FALSE(toolbar.Button(IDC_TB_1)->isEnabled());

    // The panel hands the type index and the day on.
    CPlaySearchOneDay *panel = page->SearchPanel();
    std::vector<std::pair<int, QString>> searches;
    // Connected without a receiver object, the lambda runs inside the emit, so the result can be
    // read as soon as OnSearch returns.
    QObject::connect(panel, &CPlaySearchOneDay::Search, [&](int t, QString d) { searches.push_back({t, d}); });
    panel->TypeBox()->setCurrentIndex(2);
    panel->SetChosenDay(QDate(2024, 3, 5));
    panel->OnSearch();
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].first, 2);
    EXPECT_EQ(searches[0].second, "2024-03-05");
}

TEST_F(PlaybackPageTest, MonthMarks)
{
    CPlaySearchOneDay *panel = page->SearchPanel();
    std::vector<int> asked;
    QObject::connect(panel, &CPlaySearchOneDay::MonthSearch,
                     [&](int, int, int, int days) { asked.push_back(days); });
    // February of 1900, 2000 and 2024.
    for (int year : {1900, 2000, 2024}) {
        panel->SetChosenDay(QDate(year, 2, 10));
        panel->OnDayButton();
    }
    // 1900 divides by 100 but not by 400 and is no leap year; 2000 divides by 400 and 2024 by 4,
    // so both have 29 days.
    EXPECT_EQ(asked, (std::vector<int>{28, 29, 29}));

    // No ticked camera: the marks are cleared at once, nothing asked.
    asked.clear();
    panel->SetChosenDay(QDate(2024, 3, 5));
    panel->OnDayButton();
    EXPECT_EQ(page->Core().MonthQueries(), 0);
    ASSERT_NE(nullptr, panel->Calendar());
    EXPECT_FALSE(panel->Calendar()->IsDayBold(QDate(2024, 3, 5)));

    // Ticked: the days with rows are bold, and only those.
    page->Core().Tree().SetCheck(Camera(2), true);
    page->Core().Tree().SetCheck(Camera(1), true);
    panel->OnDayButton();
    // Camera 2 has rows on both days and camera 1 on the 5th. The marks arrive through the window
    // thread, so events must be handled while waiting.
    ASSERT_TRUE(uitest::PumpUntil([&] { return panel->Calendar()->IsDayBold(QDate(2024, 3, 17)); }, 5000));
    for (int d = 1; d <= 31; d++)
        EXPECT_EQ(panel->Calendar()->IsDayBold(QDate(2024, 3, d)), d == 5 || d == 17) << d;
    EXPECT_EQ(page->Core().MonthQueries(), 1);
    // Another day of the same month asks nothing.
    panel->Calendar()->Calendar()->setSelectedDate(QDate(2024, 3, 20));
    // Nothing is expected to happen, so the test gives a mistaken second query 400 ms to show
    // itself.
    uitest::Pump(400);
    EXPECT_EQ(page->Core().MonthQueries(), 1);
    EXPECT_EQ(panel->ChosenDay(), QDate(2024, 3, 20));
    // A month without rows clears them.
    panel->Calendar()->Calendar()->setSelectedDate(QDate(2024, 4, 2));
    ASSERT_TRUE(uitest::PumpUntil([&] { return page->Core().MonthQueries() == 2; }, 5000));
    // The query count can reach 2 before the old marks are gone, so this waits for the 17th to
    // lose its mark. A timeout here is not checked.
    uitest::PumpUntil([&] { return !panel->Calendar()->IsDayBold(QDate(2024, 3, 17)); }, 2000);
    for (int d = 1; d <= 30; d++)
        EXPECT_FALSE(panel->Calendar()->IsDayBold(QDate(2024, 4, d))) << d;

    // Reads that fail say so, once per month search.
    uitest::Boxes boxes;
    src.failing.insert(1);
    page->Core().RequestMonthSearch(0, 2024, 3, 31);
    ASSERT_TRUE(uitest::PumpUntil([&] { return boxes.Saw("610091"); }, 5000));
    // Both cameras are still ticked and the month has 31 days, so many reads can fail; the extra
    // time lets a second box appear if there were one per read.
    uitest::Pump(400);
    EXPECT_EQ(boxes.shown.size(), 1u);
}

namespace {

// Reads that take their time, as a stalled database would.
class SlowSource : public PlaybackFakeSource {
public:
    DBReadStatus RecordsOfDay(int server, int ipc, const std::string &day, int type,
                              std::vector<RecordFileDBInfo> *out) override
    {
        // Set before the sleep, so the test can act while the read is still under way.
        started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        return PlaybackFakeSource::RecordsOfDay(server, ipc, day, type, out);
    }
    // Atomic because the month search's thread sets it while the test's thread polls it.
    std::atomic<bool> started{false};
};

} // namespace

TEST(PlaybackPageClose, ClosingWhileTheMonthSearchReadsEndsAfterTheReadInHand)
{
    SlowSource src;
    src.AddServer(1, "S1");
    src.AddCamera(1, 1, "A");
    src.AddGroup(1, "G1", {1});
    testsupport::TempDir dir("playback");
    auto page = std::make_unique<CPlayDlg>(src, nullptr, nullptr, dir.path());
    page->Core().Tree().SetCheck(page->Core().Tree().Find(PlayTreeNode::Camera, 101)[0], true);
    page->Core().RequestMonthSearch(0, 2024, 3, 31);
    ASSERT_TRUE(uitest::PumpUntil([&] { return src.started.load(); }, 3000));
    auto t0 = std::chrono::steady_clock::now();
    page->Core().Close();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    // Close has to end the thread before it returns. All 31 days would take over 46 seconds, and
    // even one more read after the current one would bring the wait to about 3 seconds.
    EXPECT_FALSE(page->Core().ThreadsRunning());
    // The read in hand (1.5 s) and a tick; not the other 30 days.
    EXPECT_LT(ms, 3000);
    page.reset();
}

TEST(PlaybackPageClose, ClosingWhileTheMarksWaitForTheWindowThreadDoesNotWait)
{
    PlaybackFakeSource src;
    src.AddServer(1, "S1");
    src.AddCamera(1, 1, "A");
    src.AddGroup(1, "G1", {1});
    testsupport::TempDir dir("playback");
    auto page = std::make_unique<CPlayDlg>(src, nullptr, nullptr, dir.path());
    page->Core().Tree().SetCheck(page->Core().Tree().Find(PlayTreeNode::Camera, 101)[0], true);
    page->Core().RequestMonthSearch(0, 2024, 3, 31);
    // No events are handled here: the month thread has its marks and waits.
    ASSERT_TRUE(testsupport::WaitFor([&] { return src.recordReads >= 31; }, std::chrono::seconds(5)));
    // Gives the thread time to get from its last read to waiting for the window thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto t0 = std::chrono::steady_clock::now();
    // Destroys the page with no Close before it. The window thread is busy right here, so a close
    // that waited for the marks to be taken would never end.
    page.reset();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(ms, 1000);
}

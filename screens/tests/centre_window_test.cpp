// Centring a window on a monitor, its work area, the primary monitor or the
// virtual screen, on monitors with panels that shrink their work areas.
#include <gtest/gtest.h>

#include "ScreensTestSupport.h"

namespace screens {
namespace {

// Two monitors whose union is 3200x1080 from x -1280. The left one is plugged in second but is
// number 1, because numbers follow the left edge.
class Centring : public FakeScreensTest {
protected:
    void SetUp() override
    {
        FakeScreensTest::SetUp();
        // 1: left of the primary and lower; 2: the primary with a top panel.
        fake.Plug("DP-1", {0, 0, 1920, 1080}, true, 0, {0, 40, 1920, 1040});
        fake.Plug("DP-2", {-1280, 56, 1280, 1024}, false, 0, {-1280, 56, 1280, 1000});
        // Indexes refer to the list last read by GetMonitorCount, so the count has to come after
        // both monitors are plugged in.
        ASSERT_EQ(GetMonitorCount(), 2);
    }
};

TEST_F(Centring, OnAMonitorItsWorkAreaOrTheVirtualScreen)
{
    // A position is the area's origin plus half the free space: on the primary (1920 - 400) / 2 =
    // 760 and (1080 - 300) / 2 = 390, in its work area 40 + (1040 - 300) / 2 = 410. From the work
    // area, the virtual screen's offsets 1400 and 390 are added to 0,40. A width of 3301 leaves
    // -101, halved to -50, so x is -1280 - 50 = -1330.
    struct {
        const char *what;
        QRect window;
        int index;
        bool workArea;
        int result;
        QPoint expected;
    } const cases[] = {
        {"primary", {100, 100, 400, 300}, 2, false, 1, {760, 390}},
        {"primary's work area", {100, 100, 400, 300}, 2, true, 1, {760, 410}},
        {"left monitor", {100, 100, 400, 300}, 1, false, 1, {-840, 418}},
        {"left monitor's work area", {100, 100, 400, 300}, 1, true, 1, {-840, 406}},
        {"own monitor (mostly on the left one)", {-300, 200, 400, 300}, 0, false, 1, {-840, 418}},
        {"own monitor, off every monitor: the nearest", {100, 2000, 400, 300}, 0, false, 1, {760, 390}},
        {"virtual screen", {100, 100, 400, 300}, -1, false, 1, {120, 390}},
        // Offsets measured from the primary's work area, not clamped.
        {"virtual screen from the work area", {100, 100, 400, 300}, -1, true, 1, {1400, 430}},
        {"any index below 0 is the virtual screen", {100, 100, 400, 300}, -5, false, 1, {120, 390}},
        {"wider than the virtual screen: not clamped", {100, 100, 3301, 300}, -1, false, 1, {-1330, 390}},
        {"bigger than the monitor: its top-left corner", {100, 100, 2000, 1200}, 2, false, 1, {0, 0}},
        {"odd width rounds toward the left", {100, 100, 401, 301}, 2, false, 1, {759, 389}},
        {"no such monitor: not moved", {100, 100, 400, 300}, 3, false, 0, {100, 100}},
    };
    for (const auto &c : cases) {
        auto w = ShownWindow(c.window);
        EXPECT_EQ(CenterWindow(w.get(), c.index, c.workArea), c.result) << c.what;
        EXPECT_EQ(w->pos(), c.expected) << c.what;
        EXPECT_EQ(w->size(), c.window.size()) << c.what;
    }
    EXPECT_EQ(CenterWindow(nullptr, 1, false), 0);
}

TEST_F(Centring, OnThePrimaryKeepsTheTopOffsetWhileTheWindowFits)
{
    // Mode 0 keeps y only while y + height is less than the monitor's 1080: 779 + 300 = 1079
    // stays, 780 + 300 = 1080 goes to the top.
    struct {
        const char *what;
        QRect window;
        int mode;
        QPoint expected;
    } const cases[] = {
        {"mode 0 keeps 100 px below the top", {30, 100, 400, 300}, 0, {760, 100}},
        {"mode 0 with no room below: the top", {30, 780, 400, 300}, 0, {760, 0}},
        {"mode 0 just fits", {30, 779, 400, 300}, 0, {760, 779}},
        {"mode 1 centres", {30, 100, 400, 300}, 1, {760, 390}},
        {"mode 2 is mode 0", {30, 100, 400, 300}, 2, {760, 100}},
        {"the full rectangle, not the work area", {30, 0, 400, 300}, 0, {760, 0}},
    };
    for (const auto &c : cases) {
        auto w = ShownWindow(c.window);
        EXPECT_EQ(ShowWindowByCenterPrimaryScreen(w.get(), c.mode), 1) << c.what;
        EXPECT_EQ(w->pos(), c.expected) << c.what;
    }

    // The fake's ids start at 100, so 0 matches no monitor and clears every primary flag. Index -1
    // then fails as well, since the virtual screen is taken from the primary.
    fake.MakePrimary(0);
    auto w = ShownWindow({30, 100, 400, 300});
    EXPECT_EQ(ShowWindowByCenterPrimaryScreen(w.get(), 0), 0) << "no primary monitor";
    EXPECT_EQ(w->pos(), QPoint(30, 100));
    EXPECT_EQ(CenterWindow(w.get(), -1, false), 0);
}

TEST_F(Centring, AChildIsCentredInScreenCoordinates)
{
    auto parent = ShownWindow({100, 50, 1000, 800});
    QWidget child(parent.get());
    child.setGeometry(10, 10, 200, 100);
    child.show();
    EXPECT_EQ(CenterWindow(&child, 2, false), 1);
    // On the screen (1920 - 200) / 2 = 860 and (1080 - 100) / 2 = 490; less the parent's origin
    // 100,50 that is 760,440 for pos().
    EXPECT_EQ(child.mapToGlobal(QPoint(0, 0)), QPoint(860, 490));
    EXPECT_EQ(child.pos(), QPoint(760, 440));
}

} // namespace
} // namespace screens

// Full screen on Qt's three offscreen screens: where a window goes, what it
// gets back, which siblings a child hides and shows again, and that no state
// outlives its widget.
#include <gtest/gtest.h>

#include "CDisplayManager.h"
#include "ScreensTestSupport.h"

namespace screens {
namespace {

// Lies wholly on A-main, so index 0 has to pick that monitor and each restored window has to
// report it as its screen.
const QRect kStart(100, 100, 300, 200);

// The count in SetUp reads the monitor list the indexes refer to. TearDown runs after the test's
// local widgets are destroyed, so a state still saved then has outlived its widget;
// g_DisplayManager is shared by all these tests, and a leftover would upset the counts of the next
// one.
class FullScreen : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(GetMonitorCount(), 3); }
    void TearDown() override { EXPECT_EQ(g_DisplayManager.SavedStateCount(), 0u); }
};

TEST_F(FullScreen, TwiceThenLeftOnceGivesBackGeometryFlagsAndScreen)
{
    struct {
        int index;
        QRect covered;
        const char *screen;
    } const cases[] = {
        {1, {-1280, 56, 1280, 1024}, "B-left"},
        {2, {0, 0, 1920, 1080}, "A-main"},
        {3, {1920, 0, 1600, 900}, "C-right"},
        {0, {0, 0, 1920, 1080}, "A-main"},   // its own monitor
        {-1, {-1280, 0, 4800, 1080}, nullptr},
    };
    // Each round enters full screen, enters again with another index, leaves once and leaves once
    // more. One leave must be enough, so the second entry must neither move the window nor save
    // the covering geometry as the one to restore.
    for (const auto &c : cases) {
        auto w = ShownWindow(kStart);
        const Qt::WindowFlags flags = w->windowFlags();
        // The frameless flag must be absent at the start, or finding it after entering would prove
        // nothing.
        ASSERT_FALSE(flags & Qt::FramelessWindowHint);

        EXPECT_TRUE(ShowWindowByFullScreen(w.get(), true, c.index)) << c.index;
        EXPECT_EQ(w->geometry(), c.covered) << c.index;
        EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint) << c.index;
        // In Qt setWindowFlags hides the widget it is called on, so a change of frame has to be
        // followed by a new show; the same holds after leaving.
        EXPECT_TRUE(w->isVisible()) << c.index;
        // The row for index -1 has no screen name because the window then spans all three
        // monitors.
        if (c.screen)
            EXPECT_EQ(w->screen()->name(), c.screen) << c.index;

        // Again, on another monitor: nothing more happens.
        EXPECT_TRUE(ShowWindowByFullScreen(w.get(), true, c.index == 3 ? 1 : 3)) << c.index;
        EXPECT_EQ(w->geometry(), c.covered) << c.index;

        EXPECT_TRUE(ShowWindowByFullScreen(w.get(), false, c.index)) << c.index;
        EXPECT_EQ(w->geometry(), kStart) << c.index;
        EXPECT_EQ(w->windowFlags(), flags) << c.index;
        EXPECT_TRUE(w->isVisible()) << c.index;
        EXPECT_EQ(w->screen()->name(), "A-main") << c.index;
        EXPECT_EQ(g_DisplayManager.SavedStateCount(), 0u) << c.index;

        // Left again: it was not in full screen, nothing changes.
        EXPECT_TRUE(ShowWindowByFullScreen(w.get(), false, c.index)) << c.index;
        EXPECT_EQ(w->geometry(), kStart) << c.index;
    }
}

TEST_F(FullScreen, AWindowOrIndexThatIsNoneChangesNothing)
{
    EXPECT_FALSE(ShowWindowByFullScreen(nullptr, true, 1));
    EXPECT_FALSE(ShowWindowByFullScreen(nullptr, false, 1));
    auto w = ShownWindow(kStart);
    const Qt::WindowFlags flags = w->windowFlags();
    // 4 is one past the last monitor. -2 and -100 fail here, whereas CenterWindow takes any index
    // below 0 as the virtual screen; only -1 has that meaning for full screen.
    for (int index : {4, -2, 99, -100}) {
        EXPECT_FALSE(ShowWindowByFullScreen(w.get(), true, index)) << index;
        EXPECT_EQ(w->geometry(), kStart) << index;
        EXPECT_EQ(w->windowFlags(), flags) << index;
        EXPECT_EQ(g_DisplayManager.SavedStateCount(), 0u) << index;
    }
    // Leaving needs no monitor.
    EXPECT_TRUE(ShowWindowByFullScreen(w.get(), false, 99));
    EXPECT_EQ(w->geometry(), kStart);
}

TEST_F(FullScreen, AChildHidesOnlyVisibleSiblingsAndShowsOnlyThoseAgain)
{
    auto parent = ShownWindow({200, 150, 800, 600});
    const Qt::WindowFlags parentFlags = parent->windowFlags();
    // These children live on the stack and are declared after parent, so they are destroyed first
    // and detach themselves. In the other order the parent would delete objects it does not own on
    // the heap.
    QWidget target(parent.get()), shown(parent.get()), hiddenBefore(parent.get()), alsoShown(parent.get());
    target.setGeometry(10, 10, 100, 100);
    auto *gone = new QWidget(parent.get());   // a sibling that dies while hidden
    for (QWidget *w : {&target, &shown, &alsoShown, gone})
        w->show();
    hiddenBefore.hide();
    QWidget *dialog = new QWidget(parent.get(), Qt::Window);   // a window of its own, not a sibling
    dialog->show();
    QApplication::processEvents();

    // Full screen for a child works on two widgets: its window takes the monitor's rectangle and
    // loses the frame, and the child then fills that window. Monitor 3 starts at 1920,0, as the
    // window now does, so the child's origin is 0,0.
    ASSERT_TRUE(ShowWindowByFullScreen(&target, true, 3));
    EXPECT_EQ(parent->geometry(), QRect(1920, 0, 1600, 900));
    EXPECT_TRUE(parent->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(target.geometry(), QRect(0, 0, 1600, 900)) << "the monitor in the parent's coordinates";
    EXPECT_TRUE(target.isVisible());
    EXPECT_TRUE(shown.isHidden());
    EXPECT_TRUE(alsoShown.isHidden());
    EXPECT_TRUE(hiddenBefore.isHidden());
    EXPECT_TRUE(dialog->isVisible());
    // Leaving has to show the hidden siblings again, and this one no longer exists by then, so the
    // remembered list must cope with an entry that has died.
    delete gone;

    ASSERT_TRUE(ShowWindowByFullScreen(&target, false, 3));
    EXPECT_EQ(parent->geometry(), QRect(200, 150, 800, 600));
    EXPECT_EQ(parent->windowFlags(), parentFlags);
    EXPECT_EQ(target.geometry(), QRect(10, 10, 100, 100));
    EXPECT_TRUE(target.isVisible());
    EXPECT_TRUE(shown.isVisible());
    EXPECT_TRUE(alsoShown.isVisible());
    EXPECT_TRUE(hiddenBefore.isHidden()) << "hidden before, hidden after";
}

TEST_F(FullScreen, ADeletedWidgetLeavesNoState)
{
    auto *w = new QWidget;
    w->setGeometry(kStart);
    w->show();
    ASSERT_TRUE(ShowWindowByFullScreen(w, true, 1));
    // A top-level window in full screen accounts for one saved state; a child, further down,
    // accounts for two, its own and its window's.
    EXPECT_EQ(g_DisplayManager.SavedStateCount(), 1u);
    delete w;
    EXPECT_EQ(g_DisplayManager.SavedStateCount(), 0u);

    // A child deleted in full screen takes its state; its window keeps its own
    // until it leaves full screen.
    auto parent = ShownWindow({200, 150, 800, 600});
    auto *child = new QWidget(parent.get());
    child->setGeometry(10, 10, 100, 100);
    ASSERT_TRUE(ShowWindowByFullScreen(child, true, 2));
    EXPECT_EQ(g_DisplayManager.SavedStateCount(), 2u);
    delete child;
    EXPECT_EQ(g_DisplayManager.SavedStateCount(), 1u);
    // This sibling never entered full screen and has no state of its own, so leaving through it
    // must restore the window and keep its own geometry at 20,20.
    QWidget other(parent.get());
    other.setGeometry(20, 20, 50, 50);
    ASSERT_TRUE(ShowWindowByFullScreen(&other, false, 2)) << "leaving through a sibling restores the window";
    EXPECT_EQ(parent->geometry(), QRect(200, 150, 800, 600));
    EXPECT_EQ(other.geometry(), QRect(20, 20, 50, 50));

    // Windows made after others were deleted in full screen start clean.
    for (int i = 0; i < 4; i++) {
        // Memory of a deleted widget may be handed to the next one, so a state left under an old
        // address could be taken for the new widget's. The x of 50 + i differs in each round,
        // which makes a geometry restored from an earlier round show up.
        auto fresh = ShownWindow({50 + i, 60, 300, 200});
        ASSERT_TRUE(ShowWindowByFullScreen(fresh.get(), true, 3));
        ASSERT_TRUE(ShowWindowByFullScreen(fresh.get(), false, 3));
        EXPECT_EQ(fresh->geometry(), QRect(50 + i, 60, 300, 200)) << i;
        auto *leaked = new QWidget;
        leaked->setGeometry(70, 80, 90, 100);
        ASSERT_TRUE(ShowWindowByFullScreen(leaked, true, 1));
        delete leaked;   // deleted in full screen
    }
}

TEST_F(FullScreen, APairOfChildrenSpreadsTheirWindowOverTheVirtualScreen)
{
    auto parent = ShownWindow({200, 150, 800, 600});
    QWidget first(parent.get()), second(parent.get());
    first.setGeometry(0, 0, 400, 600);
    second.setGeometry(400, 0, 400, 600);

    ASSERT_TRUE(ShowWindowByFullScreenEx(&first, &second));
    // The window covers -1280,0 to 3520,1080, and a child's position is its monitor's origin less
    // the window's: monitor 1 gives -1280 + 1280 = 0 and 56, monitor 2 gives 0 + 1280 = 1280 and
    // 0.
    EXPECT_EQ(parent->geometry(), QRect(-1280, 0, 4800, 1080));
    EXPECT_EQ(first.geometry(), QRect(0, 56, 1280, 1024)) << "monitor 1 in the window's coordinates";
    EXPECT_EQ(second.geometry(), QRect(1280, 0, 1920, 1080));
    EXPECT_TRUE(first.isVisible());
    EXPECT_TRUE(second.isVisible());
    // A missing partner is refused, and the pair already in full screen must still be able to
    // leave in the steps below.
    EXPECT_FALSE(ShowWindowByFullScreenEx(&first, nullptr));

    // Both children leave, each by its own call, before the geometries are compared; the window
    // and the two halves must then be back as they were.
    ASSERT_TRUE(ShowWindowByFullScreen(&first, false, 1));
    ASSERT_TRUE(ShowWindowByFullScreen(&second, false, 2));
    EXPECT_EQ(parent->geometry(), QRect(200, 150, 800, 600));
    EXPECT_EQ(first.geometry(), QRect(0, 0, 400, 600));
    EXPECT_EQ(second.geometry(), QRect(400, 0, 400, 600));
}

} // namespace
} // namespace screens

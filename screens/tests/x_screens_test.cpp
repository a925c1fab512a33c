// Two separate X screens on an Xvfb of the test's own: Qt sees two screens
// named "screen", each its own desktop at 0,0. A window sent to the second
// one must show there (read back with xwd), and come back when it leaves.
#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "ScreensTestSupport.h"
#include "TestSupport.h"
#include "XvfbDisplay.h"

using testsupport::XwdDump;

namespace {

const QColor kColour(200, 30, 60);

class XScreens : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        xvfb_ = new testsupport::XvfbDisplay;
        skip_ = xvfb_->Start({"1920x1080x24", "1280x1024x24"});
        if (!skip_.empty())
            return;
        setenv("DISPLAY", xvfb_->display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        static int argc = 1;
        static char name[] = "screens_xvfb_tests";
        static char *argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }

    static void TearDownTestSuite()
    {
        delete app_;
        app_ = nullptr;
        delete xvfb_;
        xvfb_ = nullptr;
    }

    void SetUp() override
    {
        if (!skip_.empty())
            GTEST_SKIP() << skip_;
    }

    // The root window of X screen n, as Xvfb shows it now.
    static testsupport::XwdDump Root(int n) { return xvfb_->Root(n); }

    // Pumps Qt's events until X screen n shows the colour (or not) at each point.
    static bool Shows(int n, std::initializer_list<QPoint> points, bool coloured)
    {
        return testsupport::WaitFor(
            [&] {
                QApplication::processEvents();
                const testsupport::XwdDump root = Root(n);
                if (!root.valid())
                    return false;
                for (const QPoint &p : points)
                    if ((root.At(p) == kColour) != coloured)
                        return false;
                return true;
            },
            std::chrono::seconds(5));
    }

    static std::unique_ptr<QWidget> ColouredWindow(const QRect &geometry, Qt::WindowFlags flags)
    {
        auto w = std::make_unique<QWidget>(nullptr, flags);
        w->setAutoFillBackground(true);
        QPalette p = w->palette();
        p.setColor(QPalette::Window, kColour);
        w->setPalette(p);
        w->setGeometry(geometry);
        w->show();
        return w;
    }

    static std::string skip_;
    static testsupport::XvfbDisplay *xvfb_;
    static QApplication *app_;
};

std::string XScreens::skip_;
testsupport::XvfbDisplay *XScreens::xvfb_ = nullptr;
QApplication *XScreens::app_ = nullptr;

TEST_F(XScreens, EachXScreenIsAMonitorOfItsOwn)
{
    ASSERT_EQ(GetMonitorCount(), 2);
    EXPECT_EQ(GetPrimaryMonitorIndex(), 1);
    screens::ExpectMonitors({
        {1, "screen", {0, 0, 1920, 1080}},
        {2, "screen#2", {0, 0, 1280, 1024}},
        {-1, nullptr, {0, 0, 1920, 1080}},   // the primary's desktop alone
    });
}

TEST_F(XScreens, AWindowSentToTheSecondXScreenShowsThereAndComesBack)
{
    ASSERT_EQ(GetMonitorCount(), 2);
    QScreen *first = QGuiApplication::screens().at(0);
    // A framed window is hidden anyway when it loses its frame; a frameless
    // one (the client's extra screens) is not.
    for (Qt::WindowFlags flags : {Qt::WindowFlags(Qt::Window), Qt::Window | Qt::FramelessWindowHint}) {
        SCOPED_TRACE(flags & Qt::FramelessWindowHint ? "frameless" : "framed");
        auto w = ColouredWindow({100, 100, 300, 200}, flags);
        const Qt::WindowFlags before = w->windowFlags();
        ASSERT_TRUE(Shows(0, {{250, 200}}, true)) << "shown on the first X screen";

        ASSERT_TRUE(ShowWindowByFullScreen(w.get(), true, 2));
        EXPECT_TRUE(Shows(1, {{0, 0}, {640, 512}, {1279, 1023}}, true)) << "covers the second X screen";
        EXPECT_TRUE(Shows(0, {{250, 200}}, false)) << "gone from the first";
        EXPECT_TRUE(w->isVisible());

        ASSERT_TRUE(ShowWindowByFullScreen(w.get(), false, 2));
        EXPECT_TRUE(Shows(0, {{101, 101}, {250, 200}, {398, 298}}, true)) << "back where it was";
        EXPECT_TRUE(Shows(0, {{99, 99}, {401, 301}}, false));
        EXPECT_TRUE(Shows(1, {{640, 512}}, false));
        EXPECT_EQ(w->screen(), first);
        EXPECT_EQ(w->geometry(), QRect(100, 100, 300, 200));
        EXPECT_EQ(w->windowFlags(), before);
    }

    // Centred on the second X screen: it moves there too.
    auto w = ColouredWindow({100, 100, 300, 200}, Qt::Window);
    ASSERT_TRUE(Shows(0, {{250, 200}}, true));
    ASSERT_EQ(CenterWindow(w.get(), 2, false), 1);
    EXPECT_TRUE(Shows(1, {{500, 420}, {780, 600}}, true));
    EXPECT_TRUE(Shows(1, {{480, 400}, {800, 620}}, false));
    EXPECT_TRUE(Shows(0, {{250, 200}}, false));
    EXPECT_EQ(w->pos(), QPoint(490, 412));
    EXPECT_TRUE(w->isVisible());
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The schedule editor's day rows and its ruler as an X server shows them: the
// widgets on an Xvfb of the suite's own, read back from xwd dumps of the
// screen. Slices given in seconds, and one drawn by a mouse drag, fill red
// (alarm) or blue (recording) from x = seconds x width / 86400 on, grey
// elsewhere; the ruler's ticks and labels stand every 20 minutes and every two
// hours from x = 22 on, as many as the width takes.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "CTimeSliceDraw.h"
#include "CTimerShaftControl2.h"
#include "UiTestSupport.h"
#include "XvfbDisplay.h"
#include "XvfbSuiteMain.h"
#include "XwdDump.h"

using clientcore::DataSliceInfo;
using clientcore::SECONDS_PER_DAY;
using clientui::CTimeSliceDraw;
using clientui::CTimerShaftControl2;

namespace {

std::string g_NoDisplay;
testsupport::XvfbDisplay *g_Xvfb = nullptr;

class ScheduleDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!g_NoDisplay.empty())
            GTEST_SKIP() << g_NoDisplay;
    }
    // The screen once shown() holds on a fresh dump (the X server paints
    // after Qt flushes), within 10 s.
    bool Grab(const std::function<bool()> &shown)
    {
        return uitest::PumpUntil(
            [&] {
                root_ = std::make_unique<testsupport::XwdDump>(g_Xvfb->Root());
                return root_->valid() && shown();
            },
            10000);
    }
    QColor At(QWidget *w, int x, int y) const { return root_->At(w->mapToGlobal(QPoint(x, y))); }
    void Show(QWidget &w, int x, int y, int width, int height)
    {
        w.setWindowFlags(Qt::FramelessWindowHint);
        w.setGeometry(x, y, width, height);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    }

    std::unique_ptr<testsupport::XwdDump> root_;
};

const QColor kGrey(136, 136, 136);

// Pixel x of a second of the day at a row width.
int PixelOf(int seconds, int width)
{
    return (int)((long long)seconds * width / SECONDS_PER_DAY);
}

TEST_F(ScheduleDrawing, SlicesFillTheirSecondsOnTheScreenAtEveryWidth)
{
    // Odd seconds, one ending at 24:00:00 and one a single second long.
    const std::vector<DataSliceInfo> seconds = {{8 * 3600, 13 * 3600 + 17 * 60 + 59, SECONDS_PER_DAY},
                                                {20 * 3600 + 1, 21 * 3600 + 30 * 60, SECONDS_PER_DAY},
                                                {23 * 3600 + 59 * 60 + 59, SECONDS_PER_DAY, SECONDS_PER_DAY}};
    struct Row {
        int type;
        int width;
        QColor fill;
    };
    const Row rows[] = {{0, 546, QColor(255, 0, 0)}, {1, 546, QColor(0, 0, 255)}, {1, 380, QColor(0, 0, 255)},
                        {0, 733, QColor(255, 0, 0)}};
    std::vector<std::unique_ptr<CTimeSliceDraw>> shown;
    int y = 10;
    for (const Row &r : rows) {
        shown.push_back(std::make_unique<CTimeSliceDraw>());
        CTimeSliceDraw &row = *shown.back();
        row.SetType(r.type);
        row.SetSlices(seconds);
        ASSERT_NO_FATAL_FAILURE(Show(row, 10, y, r.width, 22));
        y += 40;
    }
    // A drag on the last row, pressed at 02:00:00 and released at 05:00:00.
    CTimeSliceDraw &drawn = *shown.back();
    const int w = rows[3].width;
    const int from = PixelOf(2 * 3600, w), to = PixelOf(5 * 3600, w);
    QTest::mousePress(&drawn, Qt::LeftButton, Qt::NoModifier, QPoint(from, 11));
    QTest::mouseMove(&drawn, QPoint((from + to) / 2, 11));
    QTest::mouseRelease(&drawn, Qt::LeftButton, Qt::NoModifier, QPoint(to, 11));
    ASSERT_EQ(4u, drawn.Slices().size());
    EXPECT_EQ(from * SECONDS_PER_DAY / w, drawn.Slices().back().start);

    ASSERT_TRUE(Grab([&] { return At(&drawn, (from + to) / 2, 11) == rows[3].fill; })) << "the drawn slice";
    for (size_t i = 0; i < shown.size(); ++i) {
        const Row &r = rows[i];
        SCOPED_TRACE("type " + std::to_string(r.type) + " width " + std::to_string(r.width));
        std::vector<DataSliceInfo> expected = seconds;
        if (i == 3)
            expected.push_back(drawn.Slices().back());
        int wrong = 0;
        for (int x = 0; x < r.width && wrong < 5; ++x) {
            bool inside = false, border = false;
            for (const DataSliceInfo &s : expected) {
                const int a = PixelOf(s.start, r.width), b = PixelOf(s.end, r.width);
                // Within one pixel of either end the dotted outline may lie.
                border = border || (x >= a - 1 && x <= a + 1) || (x >= b - 1 && x <= b + 1);
                inside = inside || (x > a && x < b);
            }
            if (border)
                continue;
            const QColor got = At(shown[i].get(), x, 11);
            if (got != (inside ? r.fill : kGrey)) {
                ADD_FAILURE() << "x = " << x << ": " << got.name().toStdString();
                wrong++;
            }
        }
    }
}

TEST_F(ScheduleDrawing, TheRulersTicksAndLabelsStandWhereTheirMinutesFall)
{
    const QColor back(42, 44, 46);
    struct Case {
        int width;
        int unit;     // pixels per 20 minutes
        int labels;   // as many as fit from x = 22
    };
    const Case cases[] = {{546, 7, 13}, {380, 5, 12}};
    std::vector<std::unique_ptr<CTimerShaftControl2>> rulers;
    int y = 300;
    for (const Case &c : cases) {
        rulers.push_back(std::make_unique<CTimerShaftControl2>());
        ASSERT_NO_FATAL_FAILURE(Show(*rulers.back(), 10, y, c.width, 30));
        rulers.back()->InitScale();
        rulers.back()->update();
        y += 50;
    }
    ASSERT_TRUE(Grab([&] { return At(rulers[0].get(), 22, 15) != back && At(rulers[1].get(), 22, 15) != back; }));
    for (size_t i = 0; i < rulers.size(); ++i) {
        const Case &c = cases[i];
        CTimerShaftControl2 *ruler = rulers[i].get();
        SCOPED_TRACE("width " + std::to_string(c.width));
        auto ink = [&](int x, int y) { return At(ruler, x, y) != back; };
        // Lines: a label's from y = 13, a minor tick's from y = 20, both to 28.
        for (int x = 0; x < c.width; ++x) {
            const bool tick = x >= 22 + c.unit && (x - 22) % c.unit == 0 && x <= 22 + 72 * c.unit;
            const bool label = x >= 22 && (x - 22) % (6 * c.unit) == 0 && (x - 22) / (6 * c.unit) < c.labels;
            EXPECT_EQ(tick || label, ink(x, 24)) << "x = " << x;
            EXPECT_EQ(label, ink(x, 14)) << "x = " << x;
            EXPECT_FALSE(ink(x, 29)) << "x = " << x;
        }
        // Every label's text lies in its box, right-aligned on x + 18.
        for (int k = 0; k < c.labels; ++k) {
            const int x = 22 + k * 6 * c.unit;
            SCOPED_TRACE("label " + std::to_string(k));
            int right = -1;
            for (int px = x - 17; px <= x + 18 && px < c.width; ++px)
                for (int py = 1; py <= 12; ++py)
                    if (ink(px, py))
                        right = px;
            EXPECT_GE(right, std::min(x + 10, c.width - 1));
        }
        // Nothing is written right of the last label's box.
        const int last = 22 + (c.labels - 1) * 6 * c.unit;
        for (int px = last + 19; px < c.width; ++px)
            for (int py = 1; py <= 12; ++py)
                EXPECT_FALSE(ink(px, py)) << px << "," << py;
    }
}

} // namespace

int main(int argc, char **argv)
{
    return RunSuiteOnXvfb(argc, argv, g_Xvfb, g_NoDisplay, {"1024x600x24"});
}

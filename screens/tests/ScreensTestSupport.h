// Pieces the offscreen tests share: a shown window at a given place, and a
// fake screen source set for one test and taken away after it.
#ifndef SCREENS_TEST_SUPPORT_H
#define SCREENS_TEST_SUPPORT_H

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

#include "FakeScreenSource.h"
#include "ScreenSource.h"
#include "screens.h"

// Rectangles and points read as such in a failure.
inline void PrintTo(const QRect &r, std::ostream *os)
{
    *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << "x" << r.height() << ")";
}
inline void PrintTo(const QPoint &p, std::ostream *os)
{
    *os << "QPoint(" << p.x() << ", " << p.y() << ")";
}

namespace screens {

// A top-level window with its usual frame flags, shown at geometry.
inline std::unique_ptr<QWidget> ShownWindow(const QRect &geometry)
{
    auto w = std::make_unique<QWidget>();
    w->setGeometry(geometry);
    w->show();
    QApplication::processEvents();
    return w;
}

// One monitor as the exports should report it; no name for -1.
struct ExpectedMonitor {
    int index;
    const char *name;
    QRect rect;
};

inline void ExpectMonitors(const std::vector<ExpectedMonitor> &monitors)
{
    for (const ExpectedMonitor &m : monitors) {
        QRect r;
        EXPECT_EQ(GetWindowRectByIndex(nullptr, &r, m.index), 1) << m.index;
        EXPECT_EQ(r, m.rect) << m.index;
        if (m.name) {
            char name[SCREENS_NAME_SIZE] = "";
            GetMonitorName(name, m.index);
            EXPECT_STREQ(name, m.name);
        }
    }
}

class FakeScreensTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SetScreenSource(&fake)); }
    void TearDown() override { SetScreenSource(nullptr); }
    FakeScreenSource fake;
};

} // namespace screens

#endif

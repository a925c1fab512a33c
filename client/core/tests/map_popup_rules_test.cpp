// The camera pop-up's countdown, pin, title and sizes on a stepped clock.
#include <gtest/gtest.h>

#include <chrono>

#include "MapPopupRules.h"

using namespace clientcore;

namespace {

class MapPopupRules : public ::testing::Test {
protected:
    CMapPopupCountdown Make()
    {
        return CMapPopupCountdown([this] { return std::chrono::steady_clock::time_point(std::chrono::seconds(now_)); });
    }
    // Steps one second at a time until the window is to close: the seconds taken.
    int SecondsToClose(CMapPopupCountdown &c, int limit = 100)
    {
        for (int s = 1; s <= limit; s++) {
            now_++;
            if (c.Poll())
                return s;
        }
        return -1;
    }
    int64_t now_ = 1000;
};

TEST_F(MapPopupRules, ClosesAfterTheLargerOfTheSecondsAndFive)
{
    struct Case {
        int seconds;
        int closesAfter;
    };
    const Case cases[] = {{-3, 5}, {0, 5}, {3, 5}, {5, 5}, {6, 6}, {30, 30}};
    for (const Case &k : cases) {
        CMapPopupCountdown c = Make();
        c.SetAutoCloseTime(k.seconds);
        EXPECT_EQ(k.closesAfter, c.Countdown()) << k.seconds;
        EXPECT_EQ(k.closesAfter, SecondsToClose(c)) << k.seconds;
        EXPECT_FALSE(c.Counting()) << k.seconds;
        // Closed once: no second close.
        now_ += 60;
        EXPECT_FALSE(c.Poll()) << k.seconds;
    }
}

TEST_F(MapPopupRules, TheTitleCountsDownFromItsPrefix)
{
    CMapPopupCountdown c = Make();
    EXPECT_TRUE(c.SetTitle(QStringLiteral("yard")));
    c.SetAutoCloseTime(30);
    EXPECT_EQ(QStringLiteral("yard"), c.WindowText());
    for (int left = 29; left >= 1; left--) {
        now_++;
        ASSERT_FALSE(c.Poll());
        EXPECT_EQ(QStringLiteral("yard : %1").arg(left), c.WindowText());
    }
    now_++;
    EXPECT_TRUE(c.Poll());
    // A late poll counts once and still closes on time.
    CMapPopupCountdown late = Make();
    late.SetTitle(QStringLiteral("gate"));
    late.SetAutoCloseTime(10);
    now_ += 3;
    EXPECT_FALSE(late.Poll());
    EXPECT_EQ(9, late.Countdown());
    now_ += 7;
    EXPECT_TRUE(late.Poll());
}

TEST_F(MapPopupRules, EmptyAndLongTitles)
{
    struct Case {
        const char *what;
        QString text;
        bool taken;
        QString prefix;
    };
    const QString pair = QString::fromUcs4(U"\U0001F4F7");   // two UTF-16 units
    const QString a252(252, QLatin1Char('a'));
    const QString a254(254, QLatin1Char('a'));
    const Case cases[] = {
        {"empty", QString(), false, QString()},
        {"short", QStringLiteral("door"), true, QStringLiteral("door : ")},
        {"fits", a252, true, a252 + QStringLiteral(" : ")},
        {"cut", a254 + QStringLiteral("bc"), true, a254 + QStringLiteral("b")},
        {"cut before a pair", a254 + pair, true, a254},
        {"pair kept", QString(253, QLatin1Char('a')) + pair, true, QString(253, QLatin1Char('a')) + pair},
    };
    for (const Case &k : cases) {
        CMapPopupCountdown c = Make();
        c.SetTitle(QStringLiteral("before"));
        EXPECT_EQ(k.taken, c.SetTitle(k.text)) << k.what;
        EXPECT_EQ(k.taken ? k.text : QStringLiteral("before"), c.WindowText()) << k.what;
        EXPECT_EQ(k.taken ? k.prefix : QStringLiteral("before : "), c.TitlePrefix()) << k.what;
        EXPECT_LE(c.TitlePrefix().size(), MAP_POPUP_TITLE_MAX) << k.what;
    }
}

TEST_F(MapPopupRules, ThePinHoldsTheCountdown)
{
    CMapPopupCountdown c = Make();
    c.SetTitle(QStringLiteral("yard"));
    c.SetAutoCloseTime(30);
    for (int i = 0; i < 18; i++) {
        now_++;
        ASSERT_FALSE(c.Poll());
    }
    ASSERT_EQ(12, c.Countdown());
    c.SetPinned(true);
    EXPECT_TRUE(c.Pinned());
    EXPECT_FALSE(c.Counting());
    now_ += 600;
    EXPECT_FALSE(c.Poll());
    EXPECT_EQ(12, c.Countdown());
    EXPECT_EQ(QStringLiteral("yard : 12"), c.WindowText());
    c.SetPinned(false);
    EXPECT_EQ(12, SecondsToClose(c));

    // Without a countdown (a pop-up from a map) the pin starts nothing.
    CMapPopupCountdown map = Make();
    map.SetPinned(true);
    map.SetPinned(false);
    EXPECT_FALSE(map.Counting());
    now_ += 600;
    EXPECT_FALSE(map.Poll());
}

} // namespace

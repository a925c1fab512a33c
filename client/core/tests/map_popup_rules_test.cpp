// The camera pop-up's countdown, pin and title on a stepped clock, and the
// program's alarm sounds it plays.
#include <gtest/gtest.h>

#include <chrono>

#include "AlarmTones.h"
#include "MapPopupRules.h"

using namespace clientcore;

namespace {

// Runs the countdowns on a clock made of now_ alone, so no test waits for real time.
class MapPopupRules : public ::testing::Test {
protected:
    CMapPopupCountdown Make()
    {
        // The lambda reads now_ through this at each call, so raising now_ moves every countdown
        // made here, and none may outlive the fixture.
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
        // The window didn't close within the limit; -1 can't be mistaken for a number of seconds.
        // now_ stays advanced in either case.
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
    // Anything below five, negative values included, is raised to 5; 5 and 6 check both sides of
    // that bound.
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
    // The number is added with the first counted second, so right after the start the title stands
    // alone.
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
    // Three seconds pass with one poll, which takes off one: 10 becomes 9. Seven more make ten
    // since the start, so the next poll closes although the count stood at 9. The elapsed time
    // decides the close, not the count.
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
    // The prefix is the title plus " : ", three more units, cut at 255. So 252 + 3 just fits,
    // while 254 + 2 + 3 = 259 is cut to the 254 letters and "b". If the cut would split a
    // surrogate pair, the whole pair goes and 254 units remain; after 253 letters the pair ends
    // exactly at 255 and is kept.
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
        // An earlier title shows that a refused empty one changes neither the text nor the prefix.
        c.SetTitle(QStringLiteral("before"));
        EXPECT_EQ(k.taken, c.SetTitle(k.text)) << k.what;
        // Before any countdown the window shows the title uncut; the limit applies to the prefix
        // only.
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
    // Eighteen counted seconds leave 30 - 18 = 12.
    for (int i = 0; i < 18; i++) {
        now_++;
        ASSERT_FALSE(c.Poll());
    }
    ASSERT_EQ(12, c.Countdown());
    c.SetPinned(true);
    EXPECT_TRUE(c.Pinned());
    EXPECT_FALSE(c.Counting());
    // Far longer than the 12 seconds left, so a pin that only hid the countdown would close the
    // window here.
    now_ += 600;
    EXPECT_FALSE(c.Poll());
    EXPECT_EQ(12, c.Countdown());
    EXPECT_EQ(QStringLiteral("yard : 12"), c.WindowText());
    c.SetPinned(false);
    // The remaining 12 seconds start again at the moment of unpinning, so the 600 pinned seconds
    // must not count as elapsed.
    EXPECT_EQ(12, SecondsToClose(c));

    // Without a countdown (a pop-up from a map) the pin starts nothing.
    CMapPopupCountdown map = Make();
    map.SetPinned(true);
    map.SetPinned(false);
    EXPECT_FALSE(map.Counting());
    now_ += 600;
    EXPECT_FALSE(map.Poll());
}

// Each tone's pitch by its upward zero crossings, a quarter second at a time.
TEST(AlarmTones, WavesOfTheirPitch)
{
    struct Case {
        int which;
        std::vector<int> hz;   // per quarter second; none: no file
    };
    // Only 1 and 2 name a tone; the numbers on either side, 0 and 3, must give an empty result
    // rather than a file.
    const Case cases[] = {{1, {1000, 1000, 1000, 1000}}, {2, {880, 660, 880, 660}}, {0, {}}, {3, {}}};
    for (const Case &c : cases) {
        const std::vector<uint8_t> wav = AlarmToneWav(c.which);
        if (c.hz.empty()) {
            EXPECT_TRUE(wav.empty()) << c.which;
            continue;
        }
        // A 44 byte header and one second of 16 bit mono samples, two bytes each.
        ASSERT_EQ(44u + ALARM_TONE_RATE * 2, wav.size()) << c.which;
        EXPECT_EQ("RIFF", std::string(wav.begin(), wav.begin() + 4));
        EXPECT_EQ("WAVEfmt ", std::string(wav.begin() + 8, wav.begin() + 16));
        EXPECT_EQ("data", std::string(wav.begin() + 36, wav.begin() + 40));
        // WAV numbers are little-endian. Offset 24 holds the sample rate and offset 40 the length
        // of the data in bytes.
        auto u32 = [&](size_t at) { return uint32_t(wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16 | wav[at + 3] << 24); };
        EXPECT_EQ(uint32_t(ALARM_TONE_RATE), u32(24));
        EXPECT_EQ(uint32_t(ALARM_TONE_RATE * 2), u32(40));
        auto sample = [&](int i) { return int16_t(wav[44 + 2 * i] | wav[45 + 2 * i] << 8); };
        const int quarter = ALARM_TONE_RATE / 4;
        for (size_t q = 0; q < c.hz.size(); q++) {
            int crossings = 0;
            // Starting one past the quarter's first sample keeps sample(i - 1) inside the quarter,
            // so the neighbouring tone isn't compared.
            for (int i = int(q) * quarter + 1; i < int(q + 1) * quarter; i++)
                if (sample(i - 1) < 0 && sample(i) >= 0)
                    crossings++;
            // A tone crosses upward once per period: 1000 Hz gives 250 crossings in a quarter
            // second, 880 gives 220 and 660 gives 165. The margin of 2 covers a crossing lost at
            // the border.
            EXPECT_NEAR(c.hz[q] / 4, crossings, 2) << c.which << " quarter " << q;
        }
    }
}

} // namespace

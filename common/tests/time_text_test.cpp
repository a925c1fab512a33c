#include <string>

#include <gtest/gtest.h>

#include "PlaybackTime.h"

namespace {

struct ParseCase {
    const char *text;
    bool ok;
    const char *normalised;
};

TEST(TimeText, ParsesLooseAndWritesFixedForm)
{
    const ParseCase cases[] = {
        {"2026-12-21 10:00:00", true, "2026-12-21 10:00:00"},
        {"2026-1-2 3:4:5", true, "2026-01-02 03:04:05"},          // as the index may store it
        {"2024-02-29 23:59:59", true, "2024-02-29 23:59:59"},
        {"2000-02-29 00:00:00", true, "2000-02-29 00:00:00"},
        {"2026-12-21 10:00:00 ", true, "2026-12-21 10:00:00"},
        {"1900-02-29 00:00:00", false, ""},                        // not a leap year
        {"2023-02-29 00:00:00", false, ""},
        {"2026-04-31 00:00:00", false, ""},
        {"2026-13-01 00:00:00", false, ""},
        {"2026-12-21 24:00:00", false, ""},
        {"2026-12-21 10:60:00", false, ""},
        {"2026-12-21 10:00:60", false, ""},
        {"2026-12-21", false, ""},
        {"", false, ""},
        {"2026-12-21 10:00:00x", false, ""},
        {"10000-01-01 00:00:00", false, ""},
        {"' OR 1=1 --", false, ""},
    };
    for (const ParseCase &c : cases) {
        char out[256] = "unchanged";
        EXPECT_EQ(c.ok, NormaliseTimeText(c.text, out, sizeof(out))) << c.text;
        if (c.ok)
            EXPECT_STREQ(c.normalised, out) << c.text;
    }
    PlaybackDateTime t;
    EXPECT_FALSE(ParseTimeText(nullptr, &t));
}

struct DiffCase {
    const char *a;
    const char *b;
    int seconds;
};

TEST(TimeText, DifferenceIsCalendarArithmetic)
{
    const DiffCase cases[] = {
        {"2026-12-21 09:55:00", "2026-12-21 10:00:00", 300},
        {"2026-12-21 10:00:00", "2026-12-21 09:55:00", -300},
        {"2024-02-28 23:50:00", "2024-02-29 00:10:00", 1200},
        {"2023-12-31 23:59:59", "2024-01-01 00:00:00", 1},
        {"2024-01-01 00:00:00", "2025-01-01 00:00:00", 366 * 86400},
        // Daylight-saving change nights of Europe and the US: still 3600 s an hour.
        {"2026-03-29 01:30:00", "2026-03-29 03:30:00", 7200},
        {"2026-10-25 01:30:00", "2026-10-25 03:30:00", 7200},
        {"2026-03-08 01:00:00", "2026-03-08 04:00:00", 10800},
        {"bad", "2026-12-21 10:00:00", 0},
    };
    for (const DiffCase &c : cases)
        EXPECT_EQ(c.seconds, GetTimeTextDiffSeconds(c.a, c.b)) << c.a << " -> " << c.b;
}

struct AddCase {
    const char *text;
    int seconds;
    const char *result;
};

TEST(TimeText, IncreaseCrossesDaysMonthsAndYears)
{
    const AddCase cases[] = {
        {"2026-12-21 10:00:00", 1, "2026-12-21 10:00:01"},
        {"2026-12-31 23:59:59", 1, "2027-01-01 00:00:00"},
        {"2024-02-28 23:50:00", 1200, "2024-02-29 00:10:00"},
        {"2023-02-28 23:50:00", 1200, "2023-03-01 00:10:00"},
        {"2026-3-1 0:0:0", -1, "2026-02-28 23:59:59"},
        {"2026-03-29 01:59:59", 1, "2026-03-29 02:00:00"},   // no hour vanishes
        {"2026-10-25 02:59:59", 1, "2026-10-25 03:00:00"},   // no hour repeats
        {"2026-12-21 10:00:00", 30 * 60, "2026-12-21 10:30:00"},
        {"1970-01-01 00:00:00", -1, "1969-12-31 23:59:59"},
    };
    for (const AddCase &c : cases) {
        char out[256];
        ASSERT_EQ(0, DateTimeIncrease(c.text, c.seconds, out)) << c.text;
        EXPECT_STREQ(c.result, out) << c.text << " + " << c.seconds;
    }
    char out[256] = "x";
    EXPECT_EQ(-1, DateTimeIncrease("nonsense", 5, out));
    EXPECT_STREQ("", out);
    EXPECT_EQ(-1, DateTimeIncrease("9999-12-31 23:59:59", 1, out));
}

TEST(TimeText, IncreaseInPlaceAndRoundTripOverYears)
{
    char text[256] = "2026-12-21 10:00:00";
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(0, DateTimeIncrease(text, 1, text));
    EXPECT_STREQ("2026-12-21 10:00:03", text);

    // Every day of four years: seconds back to the same text.
    PlaybackDateTime t{2023, 1, 1, 12, 34, 56};
    int64_t s = TimeToSeconds(t);
    for (int day = 0; day < 4 * 366; day++) {
        PlaybackDateTime r = SecondsToTime(s + int64_t(day) * 86400);
        EXPECT_EQ(s + int64_t(day) * 86400, TimeToSeconds(r));
        EXPECT_EQ(12, r.hour);
        EXPECT_EQ(56, r.second);
    }
}

} // namespace

// Preset numbers for the camera's tokens.
#include <gtest/gtest.h>

#include "PresetNumbers.h"
#include "PtzMessages.h"

using namespace onvifcore;

// Checks how preset tokens get their numbers, and how tour durations are read and written. Decimal
// tokens claim their own numbers before the others fill the gaps, so in the first list Hall gets 3
// although it comes before 2 and 4. A number stays with its token across later calls until it is
// forgotten.
TEST(PresetNumbering, DecimalTokensAreTheirNumbersOthersGetFreeOnesInOrder)
{
    PresetNumbering n;
    n.Learn({"Hall", "2", "Door", "001", "4"});
    EXPECT_EQ(2, n.NumberOf("2"));
    EXPECT_EQ(1, n.NumberOf("001"));   // read as decimal
    EXPECT_EQ(4, n.NumberOf("4"));
    EXPECT_EQ(3, n.NumberOf("Hall"));  // first free number, in the order first seen
    EXPECT_EQ(5, n.NumberOf("Door"));
    EXPECT_EQ("001", n.TokenOf(1));
    EXPECT_EQ("Hall", n.TokenOf(3));
    EXPECT_EQ("", n.TokenOf(9));
    EXPECT_EQ(-1, n.NumberOf("Unseen"));

    // Seen again later, in another order: the numbers stay.
    n.Learn({"Door", "Hall", "Yard"});
    EXPECT_EQ(5, n.NumberOf("Door"));
    EXPECT_EQ(3, n.NumberOf("Hall"));
    EXPECT_EQ(6, n.NumberOf("Yard"));
}

TEST(PresetNumbering, BindAndForget)
{
    PresetNumbering n;
    n.Learn({"A"});
    n.Bind(7, "NewOne");
    EXPECT_EQ(7, n.NumberOf("NewOne"));
    EXPECT_EQ("NewOne", n.TokenOf(7));
    n.Forget(1);
    EXPECT_EQ(-1, n.NumberOf("A"));
    n.Learn({"B"});
    EXPECT_EQ(1, n.NumberOf("B"));     // the freed number is handed out again
}

TEST(PresetNumbering, DecimalTokenRange)
{
    // Numbers start at 1, so "0" is refused, as are signs, spaces, trailing letters and values too
    // large for an int.
    struct {
        const char *token;
        int value;
    } cases[] = {{"1", 1}, {"255", 255}, {"0", -1}, {"-1", -1}, {"1a", -1}, {"", -1}, {"99999999999", -1}, {" 1", -1}};
    for (const auto &c : cases)
        EXPECT_EQ(c.value, PresetNumbering::DecimalToken(c.token)) << c.token;
}

TEST(TourSpot, Durations)
{
    // Units add up, so PT1M30S is 60 + 30 = 90, and fractions are rounded: 1.6 gives 2. One day is
    // accepted, two are not.
    struct {
        const char *text;
        bool ok;
        int seconds;
    } cases[] = {{"PT10S", true, 10},      {"PT1M30S", true, 90}, {"PT1H", true, 3600}, {"P0Y0M0DT0H0M5S", true, 5},
                 {"PT1.6S", true, 2},      {"P1D", true, 86400},  {"PT", false, 0},     {"10", false, 0},
                 {"PT5X", false, 0},       {"P2D", false, 0},     {"", false, 0},       {"PTT5S", false, 0}};
    for (const auto &c : cases) {
        int s = -1;
        EXPECT_EQ(c.ok, ParseDurationSeconds(c.text, &s)) << c.text;
        if (c.ok)
            EXPECT_EQ(c.seconds, s) << c.text;
    }
    EXPECT_EQ("PT15S", FormatDuration(15));
}

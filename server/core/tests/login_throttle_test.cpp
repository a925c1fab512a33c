// The slow-down of addresses that keep failing their logins, by the clock
// given to it.
#include <gtest/gtest.h>

#include "../src/LoginThrottle.h"

namespace {

// One event in a made-up timeline. Rows with 'F' leave out the last field, which is then false and
// not looked at.
struct Step {
    char what;        // 'F' a failed login, 'A' a login asking to be answered
    int64_t ms;
    bool answered;    // for 'A'
};

TEST(LoginThrottle, FiveFailuresWithinAMinuteAllowOneAnswerASecondForAMinute)
{
    // Times are in milliseconds. In the second case the fifth failure at 40 puts the next answer
    // at 1040, and that answer puts the following one at 2040. In the fourth, the last failure at
    // 4 ends the slow-down at 60004. In the fifth, the failure at 30000 moves the end to 90000, so
    // 90001 and 90002 are both answered.
    struct Case {
        const char *name;
        std::vector<Step> steps;
    } cases[] = {
        {"four failures slow nothing",
         {{'F', 0}, {'F', 10}, {'F', 20}, {'F', 30}, {'A', 40, true}, {'A', 41, true}}},
        {"the fifth failure slows: one answer a second",
         {{'F', 0}, {'F', 10}, {'F', 20}, {'F', 30}, {'F', 40}, {'A', 50, false}, {'A', 900, false},
          {'A', 1040, true}, {'A', 1100, false}, {'A', 2040, true}}},
        {"failures spread over more than a minute slow nothing",
         {{'F', 0}, {'F', 20000}, {'F', 40000}, {'F', 60000}, {'F', 61000}, {'A', 61100, true}, {'A', 61200, true}}},
        {"the slow-down ends a minute after the last failure",
         {{'F', 0}, {'F', 1}, {'F', 2}, {'F', 3}, {'F', 4}, {'A', 59000, true}, {'A', 59500, false},
          {'A', 60004, true}, {'A', 60005, true}}},
        {"further failures keep it going",
         {{'F', 0}, {'F', 1}, {'F', 2}, {'F', 3}, {'F', 4}, {'A', 30000, true}, {'F', 30000}, {'A', 80000, true},
          {'A', 80100, false}, {'A', 90001, true}, {'A', 90002, true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoginThrottle throttle;
        for (const Step &s : c.steps) {
            if (s.what == 'F') {
                throttle.Failed("10.0.0.9", s.ms);
                continue;
            }
            // Asked before Admit, because an admitted login uses up the answer for that second and
            // would change the result.
            bool slowed = throttle.Slowed("10.0.0.9", s.ms);
            EXPECT_EQ(s.answered, throttle.Admit("10.0.0.9", s.ms)) << "at " << s.ms;
            EXPECT_EQ(slowed, !s.answered) << "the filter agrees at " << s.ms;
            EXPECT_TRUE(throttle.Admit("10.0.0.10", s.ms)) << "another address is never slowed";
        }
    }
}

TEST(LoginThrottle, TheTableOfAddressesStaysBoundedAndKeepsTheSlowedOnes)
{
    LoginThrottle::Limits limits;
    limits.addresses = 8;
    LoginThrottle throttle(limits);
    // Five failures in 5 ms slow this address before the table fills up.
    for (int i = 0; i < 5; i++)
        throttle.Failed("10.0.0.1", i);
    // A flood of one-off failures from as many addresses.
    for (int i = 0; i < 1000; i++) {
        throttle.Failed("10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250), 100 + i / 10);
        ASSERT_LE(throttle.Addresses(), 8u);
    }
    EXPECT_FALSE(throttle.Admit("10.0.0.1", 200)) << "the slowed address was kept";
    // Exactly one second after the fifth failure at 4, so its record came through the flood with
    // its time unchanged.
    EXPECT_TRUE(throttle.Admit("10.0.0.1", 1004));
}

} // namespace

// When the mail thread tries the server and each queued row again.
#include <gtest/gtest.h>

#include <vector>

#include "MailQueuePolicy.h"

namespace {

const int64_t kSecond = 1000;

TEST(MailQueuePolicy, AFailingServerBacksOffUntilItsSettingsChange)
{
    MailQueuePolicy p;
    EXPECT_TRUE(p.ServerReady(0, "a"));
    std::vector<int64_t> pauses;
    int64_t now = 0;
    for (int i = 0; i < 10; i++) {
        p.ServerFailed(now, "a");
        pauses.push_back(p.ServerPauseMs());
        EXPECT_FALSE(p.ServerReady(now + p.ServerPauseMs() - 1, "a"));
        now += p.ServerPauseMs();
        EXPECT_TRUE(p.ServerReady(now, "a"));
    }
    EXPECT_EQ(pauses, (std::vector<int64_t>{2 * kSecond, 4 * kSecond, 8 * kSecond, 16 * kSecond, 32 * kSecond,
                                            64 * kSecond, 128 * kSecond, 256 * kSecond, 300 * kSecond,
                                            300 * kSecond}));
    // Fixed settings are tried at once, and a failure with them starts short.
    p.ServerFailed(now, "a");
    EXPECT_FALSE(p.ServerReady(now + 1, "a"));
    EXPECT_TRUE(p.ServerReady(now + 1, "b"));
    p.ServerFailed(now + 1, "b");
    EXPECT_EQ(p.ServerPauseMs(), 2 * kSecond);
    p.ServerAnswered();
    EXPECT_TRUE(p.ServerReady(now + 2, "b"));
}

TEST(MailQueuePolicy, ARefusedRowWaitsAloneAndGoesAfterADayOfRefusals)
{
    MailQueuePolicy p;
    int64_t now = 0;
    EXPECT_FALSE(p.RowRefused(7, now));
    EXPECT_FALSE(p.RowReady(7, now + 59 * kSecond));
    EXPECT_TRUE(p.RowReady(7, now + 60 * kSecond));
    EXPECT_TRUE(p.RowReady(8, now));            // the rows behind it go on

    // Refused at every retry: the pauses grow to 3 hours, and the row is
    // dropped at the first refusal that is both the eighth or later and a day
    // after the first.
    std::vector<int64_t> pauses;
    int64_t last = now;
    int refusals = 1;
    for (;;) {
        int64_t next = now;
        while (!p.RowReady(7, next))
            next += kSecond;
        pauses.push_back(next - last);
        last = next;
        refusals++;
        if (p.RowRefused(7, next)) {
            now = next;
            break;
        }
        ASSERT_LT(refusals, 100);
    }
    EXPECT_EQ(std::vector<int64_t>(pauses.begin(), pauses.begin() + 8),
              (std::vector<int64_t>{60 * kSecond, 120 * kSecond, 240 * kSecond, 480 * kSecond, 960 * kSecond,
                                    1920 * kSecond, 3840 * kSecond, 7680 * kSecond}));
    EXPECT_EQ(pauses.back(), 3 * 3600 * kSecond);
    EXPECT_GE(refusals, MailQueuePolicy::kMaxRefusals);
    EXPECT_GE(now, MailQueuePolicy::kDropAfterMs);
    EXPECT_LT(now, MailQueuePolicy::kDropAfterMs + 3 * 3600 * kSecond);
    EXPECT_EQ(p.Refusals(7), 0);

    // Eight quick refusals within a day do not drop a row.
    MailQueuePolicy q;
    for (int i = 0; i < 20; i++)
        EXPECT_FALSE(q.RowRefused(1, i * kSecond));
    EXPECT_EQ(q.Refusals(1), 20);
}

TEST(MailQueuePolicy, SentAndVanishedRowsAreForgotten)
{
    MailQueuePolicy p;
    p.RowRefused(1, 0);
    p.RowRefused(2, 0);
    p.RowRefused(3, 0);
    p.RowDone(1);
    EXPECT_TRUE(p.RowReady(1, 1));
    p.KeepOnly({3});
    EXPECT_EQ(p.Refusals(2), 0);
    EXPECT_EQ(p.Refusals(3), 1);
}

} // namespace

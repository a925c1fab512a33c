#include <time.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include <gtest/gtest.h>

#include "PacingTimer.h"

namespace {

int64_t NowUs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

struct Recorder {
    std::atomic<int> ticks{0};
    std::vector<int64_t> times;     // written by the timer thread only
    int stallAt = -1;               // tick index that sleeps
    int stallUs = 0;
};

void Record(void *user)
{
    auto *r = static_cast<Recorder *>(user);
    int n = r->ticks++;
    if (r->times.size() < 4000)
        r->times.push_back(NowUs());
    if (n == r->stallAt)
        usleep(useconds_t(r->stallUs));
}

TEST(PacingTimer, TwoMillisecondTicksKeepTheirRate)
{
    Recorder r;
    PacingTimer timer;
    ASSERT_EQ(0, timer.Start(2000, Record, &r));
    EXPECT_EQ(-1, timer.Start(2000, Record, &r));
    int64_t start = NowUs();
    usleep(1000000);
    timer.Stop();
    int64_t elapsed = NowUs() - start;
    int ticks = r.ticks.load();
    // Absolute deadlines do not drift: about elapsed / 2 ms, never more, and
    // fewer only when a loaded machine wakes the thread late.
    EXPECT_LE(ticks, elapsed / 2000 + 1);
    EXPECT_GE(ticks, elapsed / 2000 / 2);
    EXPECT_EQ(ticks, timer.TickCount());
    int after = r.ticks.load();
    usleep(10000);
    EXPECT_EQ(after, r.ticks.load()) << "no tick after Stop";
}

TEST(PacingTimer, LateTicksAreSkippedNotBurst)
{
    Recorder r;
    r.stallAt = 50;
    r.stallUs = 21000;   // about ten periods
    PacingTimer timer;
    ASSERT_EQ(0, timer.Start(2000, Record, &r));
    usleep(400000);
    timer.Stop();
    ASSERT_GT(r.times.size(), size_t(60));
    EXPECT_GE(timer.SkippedCount(), 9);
    // After the stall the ticks keep their spacing: in the next 10 ms come
    // about five, where catching up would have run ten more at once.
    int64_t resumed = r.times[51];
    int within = 0;
    for (size_t i = 51; i < r.times.size(); i++)
        if (r.times[i] < resumed + 10000)
            within++;
    EXPECT_LE(within, 7);
    EXPECT_GE(r.times[51] - r.times[50], 21000);
}

TEST(PacingTimer, RefusesBadArguments)
{
    PacingTimer timer;
    EXPECT_EQ(-1, timer.Start(0, Record, nullptr));
    EXPECT_EQ(-1, timer.Start(2000, nullptr, nullptr));
    timer.Stop();   // harmless when not running
    EXPECT_FALSE(timer.IsRunning());
}

} // namespace

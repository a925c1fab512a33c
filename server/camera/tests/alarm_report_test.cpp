// The status report over time: starts, repeats, stop and recording state.
#include <gtest/gtest.h>

#include <vector>

#include "AlarmReport.h"

using namespace camera;

namespace {

// Runs the report at the cycle's 2 s and 4 s points (alternating gaps of 2
// and 3 s) from t0 for the given seconds, with hits at the listed seconds.
struct ReportRun {
    std::vector<int64_t> starts, stops;
};

ReportRun Simulate(const std::vector<int64_t> &hitTimes, int64_t until)
{
    ReportRun run;
    AlarmState s;
    size_t next = 0;
    for (int64_t cycle = 0; cycle * 5 < until; ++cycle) {
        for (int64_t offset : {2, 4}) {
            int64_t now = cycle * 5 + offset;
            while (next < hitTimes.size() && hitTimes[next] <= now) {
                ++s.alarmCount;
                ++next;
            }
            AlarmStep r = StepAlarmReport(s, now);
            s.alarmCount -= r.consumedHits;
            s.lastAlarm = r.newLastAlarm;
            if (r.sendStart)
                run.starts.push_back(now);
            if (r.sendStop)
                run.stops.push_back(now);
        }
    }
    return run;
}

}  // namespace

TEST(AlarmReport, SingleHitGivesOneStartAndOneStop)
{
    ReportRun r = Simulate({3}, 30);
    EXPECT_EQ(r.starts, (std::vector<int64_t>{4}));
    EXPECT_EQ(r.stops, (std::vector<int64_t>{9}));
}

TEST(AlarmReport, ContinuousHitsRepeatEveryFiveSeconds)
{
    std::vector<int64_t> hits;
    for (int64_t t = 1; t <= 20; ++t)
        hits.push_back(t);
    ReportRun r = Simulate(hits, 40);
    EXPECT_EQ(r.starts, (std::vector<int64_t>{2, 7, 12, 17, 22}));
    EXPECT_EQ(r.stops, (std::vector<int64_t>{27}));
}

TEST(AlarmReport, SourceAndRecordState)
{
    AlarmState s;
    s.alarmCount = 2;
    s.frontEndAlarm = 1;
    AlarmStep r = StepAlarmReport(s, 100);
    EXPECT_TRUE(r.sendStart);
    EXPECT_EQ(r.logSource, 1);
    EXPECT_TRUE(r.clearFrontEnd);
    EXPECT_EQ(r.consumedHits, 2);
    s.frontEndAlarm = 0;
    EXPECT_EQ(StepAlarmReport(s, 100).logSource, 0);

    struct Case {
        int64_t start;
        int type;
        bool send;
        int state;
    } cases[] = {{0, 4, true, -1}, {10, 2, true, 2}, {10, 6, true, 2}, {10, 4, true, 4}, {10, 1, false, 0}};
    for (const Case &c : cases) {
        AlarmState st;
        st.saveStart = c.start;
        st.saveType = c.type;
        AlarmStep step = StepAlarmReport(st, 100);
        EXPECT_EQ(step.sendRecordState, c.send) << c.type;
        if (c.send)
            EXPECT_EQ(step.recordState, c.state) << c.type;
    }
}

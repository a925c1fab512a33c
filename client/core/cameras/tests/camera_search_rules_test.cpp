// The camera search's rules: what the bar shows tick by tick and when a run
// ends, how the add's wait spends its polls and when it reads results, and
// the camera row an accepted check becomes.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "CameraSearchRules.h"

using namespace clientcore;

namespace {

// Drives the two counters behind a search and an add by hand, with plain calls in place of a timer
// and a server. A CameraSearchRun goes from Start through Tick until an answer, Stop or the tick
// limit ends it, and Shown gives the bar's value on the way. A CameraAddWait is told at each Poll
// how many requests are still unchecked and returns whether to read results now. The last two
// tests check how a found device becomes a request and an answered request a camera row.
TEST(CameraSearchRun, TheBarClimbsFastThenSlowlyAndStopsShortOfTheEnd)
{
    CameraSearchRun run;
    run.Start();
    std::vector<int> shown;
    for (int i = 0; i < 30; i++) {
        ASSERT_EQ(CameraSearchRun::TickResult::Running, run.Tick()) << i;
        shown.push_back(run.Shown());
    }
    std::vector<int> expected;
    // The first tick shows 0, and steps of 5 reach 90 at tick 19. Steps of 1 then reach 98 at tick
    // 27, so the last three of the 30 ticks stay at 98. The value 100 is kept for a run that has
    // ended.
    for (int v = 0; v <= 90; v += 5)
        expected.push_back(v);
    for (int v = 91; v <= 98; v++)
        expected.push_back(v);
    while (expected.size() < shown.size())
        expected.push_back(98);
    EXPECT_EQ(expected, shown);
}

TEST(CameraSearchRun, ARunEndsAtTheServersAnswerAtStopOrAfterSeventyTicks)
{
    struct Case {
        const char *what;
        int ticksBefore;     // ticks before the event
        char event;          // 'a' the server's answer, 's' Stop, '-' none
        int finishedAtTick;  // the tick (counted from the start) that ends the run, 0: none needed
    } cases[] = {
        {"answer at once", 0, 'a', 1},
        {"answer after three ticks", 3, 'a', 4},
        {"no answer: about a minute", 0, '-', 70},
        {"stopped", 5, 's', 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CameraSearchRun run;
        run.Start();
        int tick = 0;
        for (; tick < c.ticksBefore; tick++)
            ASSERT_EQ(CameraSearchRun::TickResult::Running, run.Tick());
        if (c.event == 'a')
            run.ServerAnswered();
        // Stop ends the run by itself, without a further tick, so this case skips the loop below.
        if (c.event == 's') {
            run.Stop();
            EXPECT_FALSE(run.Running());
            EXPECT_EQ(100, run.Shown());
            continue;
        }
        // ServerAnswered only notes the answer; the next Tick acts on it. An answer after three
        // ticks therefore ends the run at tick 4, and until then the run still counts as running.
        EXPECT_TRUE(run.Running());
        CameraSearchRun::TickResult r = CameraSearchRun::TickResult::Running;
        // The bound of 100 lies above the limit of 70, so a run that never ends fails the
        // comparison below instead of hanging the test.
        while (r == CameraSearchRun::TickResult::Running && tick < 100) {
            r = run.Tick();
            tick++;
        }
        EXPECT_EQ(c.finishedAtTick, tick);
        EXPECT_FALSE(run.Running());
        EXPECT_EQ(100, run.Shown());
    }
}

TEST(CameraSearchRun, StopIsOfferedFromTwentyAndARescanStartsAgain)
{
    CameraSearchRun run;
    run.Start();
    // By the sequence in the first test the bar shows 10 after three ticks and 15 after four. The
    // limit of twenty goes by the progress, which is one step ahead of the bar.
    for (int i = 0; i < 3; i++)
        run.Tick();
    EXPECT_FALSE(run.StopEnabled()) << "15 after three ticks";
    run.Tick();
    EXPECT_TRUE(run.StopEnabled());
    run.Stop();
    // The same object is started again, so Start has to reset both counters. Ticks kept from the
    // first run would bring the limit of 70 nearer for the second.
    run.Start();
    EXPECT_TRUE(run.Running());
    EXPECT_EQ(0, run.Progress());
    EXPECT_EQ(0, run.Ticks());
}

// A poll sequence of unchecked counts: which polls read results, and after
// which the wait is over.
TEST(CameraAddWait, PollsReadResultsAsTheyComeAndSpendTheirBudget)
{
    struct Case {
        const char *what;
        int requests;
        // Each count is compared with the one before it, the first with the number of requests.
        // For two requests, 2, 2, 1, 1, 0 drops at the third and fifth polls, and those two read
        // results. A count of -1 is read and ends the wait just as 0 does.
        std::vector<int> unchecked;   // what each poll sees
        std::string reads;            // per poll: 'r' results read, '.' not
        int finishedAfter;            // polls until Finished (-1: not yet after the sequence)
    } cases[] = {
        {"one by one", 2, {2, 2, 1, 1, 0}, "..r.r", 5},
        {"every answer at once is read", 2, {2, 0}, ".r", 2},
        {"the last of three at once after a batch", 3, {3, 1, 0}, ".rr", 3},
        {"none of them left", 2, {-1}, "r", 1},
        {"unchanged", 1, {1, 1, 1}, "...", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CameraAddWait wait(c.requests);
        EXPECT_EQ(c.requests * 240, wait.Budget());
        std::string reads;
        int finished = -1;
        for (size_t i = 0; i < c.unchecked.size(); i++) {
            reads += wait.Poll(c.unchecked[i]) ? 'r' : '.';
            // Keeps the first poll that finished, since the loop goes on through the whole
            // sequence.
            if (finished < 0 && wait.Finished())
                finished = int(i) + 1;
        }
        EXPECT_EQ(c.reads, reads);
        EXPECT_EQ(c.finishedAfter, finished);
    }
}

TEST(CameraAddWait, TheBudgetIs240PollsPerRequestThen160PerUncheckedOne)
{
    CameraAddWait none(0);
    EXPECT_TRUE(none.Finished()) << "nothing inserted: no wait";

    CameraAddWait silent(2);
    int polls = 0;
    // Nothing is ever answered, so the first budget is used up: 2 * 240 = 480 polls. The bound of
    // 1000 only keeps a wait without end from hanging the test.
    while (!silent.Finished() && polls < 1000) {
        silent.Poll(2);
        polls++;
    }
    EXPECT_EQ(480, polls) << "a server that never checks: 240 polls of 50 ms per request";

    CameraAddWait batch(3);
    // The first poll sees all three requests unchecked and changes nothing but the poll count. The
    // second sees 2, which is a drop: the total becomes 2, the budget 2 * 160 = 320, and the count
    // of polls starts over.
    batch.Poll(3);
    EXPECT_TRUE(batch.Poll(2));
    EXPECT_EQ(2, batch.Total());
    EXPECT_EQ(320, batch.Budget());
    EXPECT_EQ(1, batch.PollNumber());
    polls = 0;
    while (!batch.Finished() && polls < 1000) {
        batch.Poll(2);
        polls++;
    }
    // The poll that saw the drop already counts as number 1 of the new budget, so 320 - 1 = 319
    // are left.
    EXPECT_EQ(319, polls);
}

TEST(SearchedCamera, AnAcceptedCheckBecomesAnOnvifCameraNamedByItsAddress)
{
    OnvifCheckInfo check;
    memset(&check, 0, sizeof check);
    check.MCheckID = 7;
    strcpy(check.MOnvifIP, "10.1.2.3");
    check.MOnvifPort = 8899;
    strcpy(check.MUsername, "root");
    // Holds characters with a meaning in URLs and in SQL. The row must carry them unchanged, as
    // escaping belongs to whoever builds a URL or a statement from it.
    strcpy(check.MPassword, "p@ss:'/#");
    strcpy(check.MModel, "RE-Z61A-ONVIF");
    check.MCheckStatus = 1;
    check.MCheckResult = 1;
    IpcDevInfo row = MakeSearchedCameraRow(check);
    EXPECT_STREQ("10.1.2.3", row.MIPCName);
    EXPECT_EQ(1, row.MIPCType);
    EXPECT_STREQ("", row.MRTSPURL1);
    EXPECT_STREQ("", row.MRTSPURL2);
    EXPECT_STREQ("10.1.2.3", row.MIPCIP);
    // The check was given 8899 as its only port, so the 80 is a fixed value of the row and not
    // taken from the answer.
    EXPECT_EQ(80, row.MHttpPort);
    EXPECT_STREQ("10.1.2.3", row.MOnvifIP);
    EXPECT_EQ(8899, row.MOnvifPort);
    EXPECT_STREQ("root", row.MUserName);
    EXPECT_STREQ("p@ss:'/#", row.MPassword);
    EXPECT_EQ(0, row.MAlarmOn);
    EXPECT_EQ(1, row.MAlarmFromIPC);
    EXPECT_EQ(0, row.MRecordOn);
    EXPECT_STREQ("", row.MRecordPath);
    // An RTSP row starts with index 0 instead, so the two kinds of row must not share this
    // default.
    EXPECT_EQ(-1, row.MIndex);
    EXPECT_EQ(1, row.MEnable);
    EXPECT_EQ(2, row.MStreamType);
    EXPECT_EQ(0, row.MProtocol);
    EXPECT_STREQ("", row.MCompany);
    EXPECT_STREQ("RE-Z61A-ONVIF", row.MModel);
    EXPECT_STREQ("", row.MNetMask);
    EXPECT_STREQ("", row.MRemarks);
    EXPECT_EQ(0, row.MIsConnected);
}

TEST(SearchedCamera, TheRequestCarriesTheRowAndTheTypedCredentials)
{
    OnvifSearchInfo found;
    memset(&found, 0, sizeof found);
    found.MOnvifID = 3;
    strcpy(found.MOnvifIP, "10.1.2.4");
    found.MOnvifPort = 80;
    strcpy(found.MModel, "ACME-2");
    strcpy(found.MMac, "AA:BB:CC:DD:EE:FF");
    OnvifCheckInfo request = MakeSearchCheckRequest("10.1.2.1", found, "admin", "it's");
    EXPECT_STREQ("10.1.2.1", request.MClientIP);
    EXPECT_STREQ("10.1.2.4", request.MOnvifIP);
    EXPECT_EQ(80, request.MOnvifPort);
    EXPECT_STREQ("admin", request.MUsername);
    EXPECT_STREQ("it's", request.MPassword);
    EXPECT_STREQ("ACME-2", request.MModel);
    // Both zeros mark a request that is still waiting. A value left over in either would look like
    // an answer before the camera was asked.
    EXPECT_EQ(0, request.MCheckStatus);
    EXPECT_EQ(0, request.MCheckResult);
}

} // namespace

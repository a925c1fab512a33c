// The live page's connection check over a fake camera layer, the private
// MariaDB and a fake page: which channels open and when, what the panes and
// the tree hear, the back-off, the closes, the opener threads.
#include <string.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CRetryList.h"
#include "FakeOnvifCamera.h"
#include "LiveWorkerTest.h"
#include "SilentListener.h"

using namespace clientcore;
using Strings = std::vector<std::string>;

namespace {

// Drives the connection check pass by pass and compares what the fakes recorded. A test adds
// channels, shows some of them in panes, connects, runs passes and then looks at each camera's
// open and close counts, the panes' effects and the tree's states. Effects and states are texts
// such as "start 3", built here for the expected side. Reading them also empties the record, so a
// test reads once without comparing to drop what earlier passes left, while the camera counts keep
// adding up until the cameras are reset. Between passes the tests change database rows or the
// fakes' flags to make a stream end, fail or lose its right to run.
std::string S(const char *what, int ch)
{
    return std::string(what) + " " + std::to_string(ch);
}

} // namespace

TEST_F(LiveWorkerTest, ShownChannelsOpenFirstAndTheForcedPassOpensTheRest)
{
    // The first argument is the camera's number, which comes back in its URLs as main3 and sub3;
    // the second is its place on the page, where 0 means no pane.
    int shown = AddChannel(3, 1);
    int hidden = AddChannel(4, 0);
    AddChannel(5, 0, 0, 0, false);   // no camera object: skipped
    Show({shown});
    Connect(2);
    // Without force, a pass opens just the channels that panes show. The forced pass below then
    // reaches the hidden one too, and must leave the healthy stream as it is.
    Pass(0);
    EXPECT_EQ(1, Cam(shown).mainOpens);
    EXPECT_EQ(0, Cam(hidden).mainOpens) << "force 0 leaves channels without a pane alone";
    EXPECT_EQ((Strings{"rtsp://admin:pw@127.0.0.1:43606/main3", "rtsp://admin:pw@127.0.0.1:43606/sub3"}),
              Cam(shown).Urls());
    EXPECT_EQ((Strings{S("start", shown)}), panes_.Effects()) << "type 0: the panes start after the main opens";
    EXPECT_EQ((Strings{S("state 1", shown)}), States());
    Pass(1);
    EXPECT_EQ(1, Cam(hidden).mainOpens);
    EXPECT_EQ(1, Cam(shown).mainOpens) << "a healthy stream is not opened again";
    EXPECT_EQ(1, Cam(shown).subOpens) << "nor its own sub stream";
    EXPECT_EQ(0, frame_->Retries().Count());
}

TEST_F(LiveWorkerTest, AFailingOpenBacksOffWithOneAlarmRowPerAttempt)
{
    int ch = AddChannel(3, 1);
    Show({ch}, ch);
    Connect();
    // From here each main open fails until the result is set back to 0, so the growth of mainOpens
    // shows in which passes an attempt was made.
    Cam(ch).mainResult = -1;
    std::vector<int> attempts;
    for (int pass = 1; pass <= 11; pass++) {
        int before = Cam(ch).mainOpens;
        Pass(1);
        if (Cam(ch).mainOpens > before)
            attempts.push_back(pass);
    }
    // The gaps between attempts are 1, 1, 3 and 5 passes: the first two retries follow at once,
    // then 2 and 4 passes are sat out.
    EXPECT_EQ((std::vector<int>{1, 2, 3, 6, 11}), attempts);
    // Five attempts in eleven passes leave five log rows, so the passes that are sat out write
    // none. The panes likewise hear five stops.
    EXPECT_EQ("5", Scalar("SELECT COUNT(*) FROM orvclient.qmlog WHERE MLogType = 1 AND MFun = 3 AND "
                          "MObject = 1 AND MDetail = 'cam3'"));
    Strings effects = panes_.Effects();
    EXPECT_EQ(5u, effects.size());
    for (const std::string &e : effects)
        EXPECT_EQ(S("stop", ch), e);
    // The channel was given to Show as the selected one too, so its failing opens raise this flag
    // and the successful open below lowers it.
    EXPECT_EQ(1, connect_->selectedReconnecting.load());
    // A success ends the back-off: the next failure starts from the first attempt.
    Cam(ch).mainResult = 0;
    // Runs until the sixth open and at most ten passes, so the test does not depend on the exact
    // length of the next gap.
    for (int pass = 12; pass <= 21 && Cam(ch).mainOpens == 5; pass++)
        Pass(1);
    EXPECT_EQ(6, Cam(ch).mainOpens);
    EXPECT_EQ(0, connect_->selectedReconnecting.load());
    EXPECT_EQ(0, frame_->Retries().Count());
    // The running stream ends and its reopening fails. The seventh open comes in the very next
    // pass and the retry number is 1, not 6, which shows that the success had cleared the count.
    Cam(ch).mainFinish = true;
    Cam(ch).mainResult = -1;
    Pass(1);
    EXPECT_EQ(7, Cam(ch).mainOpens);
    EXPECT_EQ(1, frame_->Retries().GetRetryNum(ch));
}

TEST_F(LiveWorkerTest, AServerSayingTheCameraIsDownStopsAnEndedStreamAndFreezesTheCount)
{
    int ch = AddChannel(3, 1);
    Show({ch});
    Connect();
    Pass(1);
    // These two reads drop what the first, successful pass left, so that the checks below see the
    // three passes after the camera went down.
    panes_.Effects();
    States();
    db_->Sql("UPDATE orvserver.qmipc SET MIsConnected = 0");
    Cam(ch).mainFinish = true;
    // Three passes rather than one: a count that went up without a URL would have left 0 by the
    // end, and the camera would later return to a long wait.
    for (int pass = 0; pass < 3; pass++)
        Pass(1);
    EXPECT_EQ(1, Cam(ch).mainOpens) << "no URL, no open";
    EXPECT_EQ(0, frame_->Retries().GetRetryNum(ch)) << "the count waits for a URL";
    Strings effects = panes_.Effects();
    ASSERT_FALSE(effects.empty());
    EXPECT_EQ(S("stop", ch), effects.front()) << "the panes leave the last picture";
    Strings states = States();
    ASSERT_FALSE(states.empty());
    for (const std::string &s : states)
        EXPECT_EQ(S("state 2", ch), s);
}

// The cameras' own URLs: an ONVIF camera whose media service never answers
// has no URL, so nothing opens, the tree shows the channel failed and its
// count waits.
TEST_F(LiveWorkerTest, ACameraOwnUrlFromASilentMediaServiceOpensNothingAndShowsState2)
{
    testsupport::SilentListener silent;
    onvifcam::FakeOnvifCamera onvif;
    onvifcam::Options o;
    o.user = "admin";
    o.password = "pw";
    // The fake camera answers on its own port but names the silent listener as the address of its
    // media service, so the lookup gets as far as that service and receives no reply.
    o.extra = {"--media-xaddr", "http://127.0.0.1:" + std::to_string(silent.port()) + "/onvif/media_service"};
    ASSERT_TRUE(onvif.Start(o)) << onvif.error();
    int ch = AddChannel(3, 1);
    // The camera's ONVIF address and login and the MDirectConnectIPC parameter are in place before
    // Connect and the pass, so the URL is sought at the camera and not built from the server's
    // address.
    db_->Sql("UPDATE orvserver.qmipc SET MIPCType = 1, MOnvifIP = '127.0.0.1', MOnvifPort = " +
             std::to_string(onvif.port()) + ", MUserName = 'admin', MPassword = 'pw' WHERE MIPCID = 3");
    db_->Sql("INSERT INTO orvclient.qmparam (MName, MValue) VALUES ('MDirectConnectIPC', '1')");
    Show({ch});
    Connect();
    Pass(0);
    EXPECT_EQ(0, Cam(ch).mainOpens);
    EXPECT_EQ((Strings{S("state 2", ch)}), States());
    EXPECT_EQ(0, frame_->Retries().GetRetryNum(ch));
}

TEST_F(LiveWorkerTest, DisabledAndOfflineChannelsCloseAndStopTheirPanes)
{
    struct Case {
        const char *what;
        const char *sql;   // makes the channel stop running
    } cases[] = {
        {"channel disabled", "UPDATE orvclient.qmnvrchannel SET MStatus = 0"},
        {"server offline", "UPDATE orvclient.qmnvr SET MStatus = 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The case before left its channel and possibly the server switched off. New rows, reset
        // cameras and MStatus 1 let each case start with a stream that opens, and keep its counts
        // at 1.
        Empty({"orvclient.qmnvrchannel", "orvserver.qmipc"});
        cameras_.Reset();
        db_->Sql("UPDATE orvclient.qmnvr SET MStatus = 1");
        int ch = AddChannel(3, 1);
        Show({ch});
        Connect();
        Pass(1);
        // A planted retry entry: the stream is healthy and would have none, so the count of 0
        // afterwards proves that closing a channel also forgets its back-off.
        frame_->Retries().AddRetryInfo(ch, 4);
        panes_.Effects();
        States();
        db_->Sql(c.sql);
        Pass(1);
        EXPECT_EQ(1, Cam(ch).closes);
        EXPECT_FALSE(Cam(ch).mainOpen);
        EXPECT_EQ(0, frame_->Retries().Count());
        EXPECT_EQ((Strings{S("stop", ch)}), panes_.Effects());
        EXPECT_EQ((Strings{S("state 2", ch)}), States());
        // The channel is still off in this pass. Closing must happen on the change and not again
        // in each later pass, or the panes would be stopped over and over.
        Pass(1);
        EXPECT_EQ(1, Cam(ch).mainOpens) << "nothing reopens";
        EXPECT_EQ(Strings{}, panes_.Effects()) << "a closed channel is not stopped twice";
    }
}

TEST_F(LiveWorkerTest, ReconnectAllClosesEveryChannelOnceAndTheSamePassReopens)
{
    int a = AddChannel(3, 1), b = AddChannel(4, 2);
    Show({a, b});
    Connect();
    Pass(1);
    // Channel b gets a back-off it did not earn. It must be cleared along with the close, since a
    // kept one could hold b back from reopening in the same pass.
    frame_->Retries().AddRetryInfo(b, 7);
    // The request is a flag that the pass takes back to 0 itself. Each channel then shows one
    // close and two opens, the first pass's and the reopening.
    context_->bLocalSettingsChanged = 1;
    Pass(1);
    EXPECT_EQ(0, context_->bLocalSettingsChanged.load());
    for (int ch : {a, b}) {
        EXPECT_EQ(1, Cam(ch).closes) << ch;
        EXPECT_EQ(2, Cam(ch).mainOpens) << ch;
        EXPECT_TRUE(Cam(ch).mainOpen) << ch;
    }
    EXPECT_EQ(0, frame_->Retries().Count());
}

TEST_F(LiveWorkerTest, AQueuedRemovalEndsThePassAndTheNextStartsAtTheFirstChannel)
{
    int a = AddChannel(3, 1), b = AddChannel(4, 2), c = AddChannel(5, 3);
    Show({a, b, c});
    Connect();
    // The hook runs when the pass asks for a camera, so the removal is queued in the middle of the
    // pass, at the first channel. The pass has to notice it before it goes on to b and c.
    cameras_.onGet = [&](int ch) {
        if (ch == a)
            frame_->Removals().Queue(999, DEV_DEL_GROUP);
    };
    Pass(1);
    EXPECT_EQ(0, Cam(b).mainOpens);
    EXPECT_EQ(0, Cam(c).mainOpens);
    // The hook has to go first, or the next pass would queue a removal again and end early too.
    // Serve then works off the queued one, so nothing stops the second pass from reaching b and c.
    cameras_.onGet = nullptr;
    frame_->Removals().Serve();
    Pass(1);
    for (int ch : {a, b, c})
        EXPECT_EQ(1, Cam(ch).mainOpens) << ch;
}

TEST_F(LiveWorkerTest, PanesRestartAfterTheStreamTheirCameraTypeShows)
{
    // What the panes hear, pass by pass, for a channel listening (MAudio 1).
    struct Case {
        // Type 0 panes show the main stream, so the end of the sub stream tells them nothing,
        // though it is reopened. For types 1 and 2 a reopened sub stream starts them again,
        // without a stop before it. When the main stream ends, the panes of each type are stopped
        // first and then started.
        int streamType;
        Strings opened;        // first pass: main and sub open
        Strings healthy;       // nothing to open
        Strings subEnded;      // the sub stream ended
        Strings mainEnded;     // the main stream ended
    } cases[] = {
        {0, {"start", "listen"}, {}, {}, {"stop", "start", "listen"}},
        {1, {"start", "listen"}, {"listen"}, {"start", "listen"}, {"stop", "start", "listen"}},
        {2, {"start", "listen"}, {"listen"}, {"start", "listen"}, {"stop", "start", "listen"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("stream type " + std::to_string(c.streamType));
        Empty({"orvclient.qmnvrchannel", "orvserver.qmipc"});
        cameras_.Reset();
        int ch = AddChannel(3, 1, c.streamType, 1);
        Show({ch});
        Connect();
        // Cuts the channel number off, so "start 12" becomes "start" and the table can be written
        // without ids, which are known only at run time. One channel exists here, so nothing is
        // lost by it.
        auto effects = [&] {
            Strings out;
            for (const std::string &e : panes_.Effects())
                out.push_back(e.substr(0, e.find(' ')));
            return out;
        };
        // Set before the first pass, in which the panes begin to listen; the check after that pass
        // finds it cleared.
        context_->bMuteAll = 1;
        Pass(1);
        EXPECT_EQ(c.opened, effects());
        EXPECT_EQ(0, context_->bMuteAll.load()) << "listening clears mute-all";
        Pass(1);
        EXPECT_EQ(c.healthy, effects());
        Cam(ch).subFinish = true;
        Pass(1);
        EXPECT_EQ(c.subEnded, effects());
        EXPECT_EQ(2, Cam(ch).subOpens);
        Cam(ch).mainFinish = true;
        Pass(1);
        EXPECT_EQ(c.mainEnded, effects());
        EXPECT_EQ(2, Cam(ch).mainOpens);
    }
}

TEST_F(LiveWorkerTest, AnOverLongUrlIsRefusedAndNoPasswordReachesTheLog)
{
    int ch = AddChannel(3, 1);
    Show({ch});
    Connect();
    const std::string secret = "Secr3t-Pw";
    db_->Sql("UPDATE orvclient.qmnvr SET MNvrPassword = '" + secret + "'");
    frame_->InitDBInfo(server_);
    Pass(1);
    ASSERT_EQ(1, Cam(ch).mainOpens);
    EXPECT_EQ("rtsp://admin:" + secret + "@127.0.0.1:43606/main3", Cam(ch).Urls().front());
    // Drops the state of the successful open, so that the two states expected below come from the
    // refused pass alone.
    States();
    // 230 bytes of user name: the URL passes 255 bytes.
    db_->Sql("UPDATE orvclient.qmnvr SET MNvrUser = '" + std::string(230, 'u') + "'");
    // The stream must have ended, or the pass would have no reason to build a URL. With the long
    // user name that is 7 + 230 + 1 + 9 + 22 = 269 bytes: scheme, user, colon, password, and the
    // rest from the '@' on.
    Cam(ch).mainFinish = true;
    Pass(1);
    EXPECT_EQ(1, Cam(ch).mainOpens) << "refused, not cut";
    EXPECT_EQ((Strings{S("state 2", ch), S("state 2", ch)}), States());
    std::string logs;
    for (const std::string &f : testsupport::FilesBelow(logs_.path(), ""))
        logs += testsupport::ReadFile(f);
    EXPECT_NE(std::string::npos, logs.find("Open Url Start: rtsp://127.0.0.1:43606/main3"));
    EXPECT_NE(std::string::npos, logs.find("refused"));
    EXPECT_EQ(std::string::npos, logs.find(secret));
}

TEST_F(LiveWorkerTest, OpenerThreadsRunSlowOpensSideBySideOnePerCamera)
{
    for (int openers : {1, 8}) {
        SCOPED_TRACE(std::to_string(openers) + " openers");
        Empty({"orvclient.qmnvrchannel", "orvserver.qmipc"});
        cameras_.Reset();
        std::vector<int> channels;
        for (int i = 1; i <= 8; i++)
            channels.push_back(AddChannel(i, i));
        // The delay keeps an open running long enough for others to overlap with it, and for the
        // second check below to come while the first opens are still under way.
        for (int ch : channels)
            Cam(ch).openDelayMs = 100;
        Show(channels);
        Connect(openers);
        // The record of simultaneous opens is shared by the fake cameras and outlives a case, so
        // the peak is set back under its lock. The block ends before the check starts, which frees
        // the lock for the opens.
        auto &busy = FakeLiveCamera::Busy();
        {
            std::lock_guard<std::mutex> hold(busy.lock);
            busy.peak = 0;
        }
        connect_->CheckConnect(1);
        // Must not hand out a camera whose open is still waiting or running: each one ends at a
        // single main open even though two passes asked for it.
        connect_->CheckConnect(1);   // while the opens of the first pass run
        // The opens run on other threads, so the counts are settled only after this wait.
        connect_->WaitOpeners();
        for (int ch : channels) {
            EXPECT_EQ(1, Cam(ch).mainOpens) << ch;
            EXPECT_TRUE(Cam(ch).mainOpen) << ch;
        }
        std::lock_guard<std::mutex> hold(busy.lock);
        // One opener can never overlap with itself, so the peak is exactly 1. With eight, more
        // than 1 is asked for and not 8, as the scheduling of the threads decides how many really
        // meet.
        if (openers == 1)
            EXPECT_EQ(1, busy.peak);
        else
            EXPECT_GT(busy.peak, 1) << "the opens ran side by side";
    }
}

TEST_F(LiveWorkerTest, LoadViewsMakesTheRunningChannelsCamerasAndGivesBadPlacesTheFirstFreeOne)
{
    // No camera objects are made here, because LoadViews is to make them. Places count from 1 and
    // panes from 0, so a keeps place 3 as pane 2.
    int a = AddChannel(3, 3, 1, 0, false);
    int b = AddChannel(4, 3, 0, 0, false);    // place taken
    int c = AddChannel(5, 70, 0, 0, false);   // out of range
    int d = AddChannel(6, 0, 0, 0, false);    // no pane
    int e = AddChannel(7, 5, 0, 0, false);    // disabled
    int f = AddChannel(8, -2, 0, 0, false);   // out of range
    db_->Sql("UPDATE orvclient.qmnvrchannel SET MStatus = 0 WHERE MNvrChannelID = " + std::to_string(e));
    db_->Sql("UPDATE orvserver.qmipc SET MIPCName = 'Hof \xc3\xa4' WHERE MIPCID = 3");
    std::atomic<int> run{1};
    EXPECT_EQ(0, Connect().LoadViews(run));
    for (int ch : {a, b, c, d, f})
        EXPECT_NE(nullptr, cameras_.Camera(ch)) << ch;
    EXPECT_EQ(nullptr, cameras_.Camera(e));
    std::vector<LivePaneSetup> panes = panes_.Prepared();
    // Five channels run but four have panes: d, with place 0, gets a camera and no pane, and the
    // disabled e gets neither.
    ASSERT_EQ(4u, panes.size());
    struct Want {
        int channel, pane;
    } want[] = {{a, 2}, {b, 0}, {c, 1}, {f, 3}};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(want[i].channel, panes[i].channelId);
        EXPECT_EQ(want[i].pane, panes[i].paneIndex);
        // The place given is also written back to the channel's row, as pane + 1: b's 3 becomes 1,
        // c's 70 becomes 2 and f's -2 becomes 4.
        EXPECT_EQ(std::to_string(want[i].pane + 1),
                  Scalar("SELECT MViewIndex FROM orvclient.qmnvrchannel WHERE MNvrChannelID = " +
                         std::to_string(want[i].channel)));
    }
    // The two UTF-8 bytes c3 a4 stored in the row must arrive as the one wide character U+00E4.
    EXPECT_EQ(L"Hof \u00e4", panes[0].cameraName);
    EXPECT_EQ(1, panes[0].streamType);
    EXPECT_EQ("127.0.0.1", panes[0].cameraIp);
    EXPECT_EQ("5", Scalar("SELECT MViewIndex FROM orvclient.qmnvrchannel WHERE MNvrChannelID = " +
                          std::to_string(e)))
        << "a channel not loaded keeps its row";
}

// The live page's two workers on stepped turns (the ready flag, the views'
// loading, the removals served first, the periodic check, the storage pass)
// and their close while an open of a silent camera is in progress.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "IpCameraManager.h"
#include "LiveCameraLayer.h"
#include "LiveWorkerTest.h"
#include "SilentListener.h"

using namespace clientcore;
using Strings = std::vector<std::string>;

class LiveWorkersLoop : public LiveWorkerTest {
protected:
    void TearDown() override
    {
        if (workers_) {
            view_.Release();
            task_.Release();
            workers_->Stop();
        }
        workers_.reset();
        LiveWorkerTest::TearDown();
    }
    CLiveWorkers &Workers()
    {
        LiveWorkersOptions o;
        o.openers = 2;
        o.viewClock = &view_;
        o.taskClock = &task_;
        o.watchdog = false;
        o.storageStart = [this] { storageStarts_++; };
        o.storagePass = [this] { storagePasses_++; };
        workers_.reset(new CLiveWorkers(*frame_, panes_, cameras_, o));
        return *workers_;
    }
    // n turns of the view worker, and the opens they handed out.
    void ViewTurns(int n)
    {
        view_.Step(n);
        workers_->Connect().WaitOpeners();
    }

    SteppedTurns view_, task_;
    std::atomic<int> storagePasses_{0};
    std::atomic<int> storageStarts_{0};
    std::unique_ptr<CLiveWorkers> workers_;
};

TEST_F(LiveWorkersLoop, TheViewWorkerLoadsOnceThenChecksEvery100TurnsAndServesRemovalsFirst)
{
    context_->bLoginSuccess = 0;
    int shown = AddChannel(3, 1, 0, 0, false);
    int hidden = AddChannel(4, 0, 0, 0, false);
    Show({shown});
    CLiveWorkers &w = Workers();
    w.Start();
    w.RequestLoadViews();
    ViewTurns(150);
    EXPECT_EQ(0, panes_.PrepareCalls()) << "idle until the user is logged in";
    context_->bLoginSuccess = 1;
    ViewTurns(1);
    EXPECT_EQ(1, panes_.PrepareCalls());
    ASSERT_NE(nullptr, cameras_.Camera(hidden));
    EXPECT_EQ(1, Cam(shown).mainOpens) << "the load opens the shown channels";
    EXPECT_EQ(0, Cam(hidden).mainOpens);
    ViewTurns(98);
    EXPECT_EQ(0, Cam(hidden).mainOpens);
    ViewTurns(1);
    EXPECT_EQ(1, Cam(hidden).mainOpens) << "the periodic pass at turn 100 opens every channel";
    EXPECT_EQ(1, panes_.PrepareCalls()) << "the views load once";

    // A channel removed: its panes empty on the UI thread, then its camera goes.
    panes_.Effects();
    frame_->Removals().Queue(hidden, DEV_DEL_CHANNEL);
    ViewTurns(1);
    EXPECT_EQ((Strings{"removeChannel " + std::to_string(hidden)}), panes_.Effects());
    EXPECT_EQ((std::vector<int>{hidden}), cameras_.Deleted());
    // The page refusing (it is going): the camera stays for the exit to delete.
    panes_.refuseUi = true;
    frame_->Removals().Queue(shown, DEV_DEL_CHANNEL);
    ViewTurns(1);
    EXPECT_NE(nullptr, cameras_.Camera(shown));
    EXPECT_EQ((std::vector<int>{hidden}), cameras_.Deleted());
    view_.Release();
    task_.Release();
    w.Stop();
    w.Stop();
}

TEST_F(LiveWorkersLoop, TheTaskWorkerRunsTheStoragePassEvery100TurnsOnceLoggedIn)
{
    context_->bLoginSuccess = 0;
    CLiveWorkers &w = Workers();
    w.Start();
    task_.Step(150);
    EXPECT_EQ(0, storagePasses_.load());
    context_->bLoginSuccess = 1;
    task_.Step(99);
    EXPECT_EQ(0, storagePasses_.load());
    task_.Step(1);
    EXPECT_EQ(1, storagePasses_.load());
    task_.Step(100);
    EXPECT_EQ(2, storagePasses_.load());
    EXPECT_EQ(1, storageStarts_.load()) << "the record root is chosen once, as the worker starts";
}

// A real camera of the library opening a listener that never answers: the
// close stops the open and joins every worker well before its 10 s limit.
TEST_F(LiveWorkerTest, TheCloseStopsAnOpenOfASilentCameraWithin2Seconds)
{
    testsupport::SilentListener silent;
    db_->Sql("UPDATE orvclient.qmnvr SET MRtspPort = " + std::to_string(silent.port()));
    camlink::CIpCameraManager manager;
    std::unique_ptr<ILiveCameraLayer> layer = LiveCameraLayerOf(&manager);
    Camera(3, 1, 0);
    db_->Sql("UPDATE orvserver.qmipc SET MIsConnected = 1, MIndex = 3");
    int ch = Channel(server_, 3, 1);
    ASSERT_EQ(0, layer->AddCamera(ch, "silent", "127.0.0.1"));
    LiveConnectParts parts = Parts();
    LiveConnectParts real{parts.context, parts.localDb, parts.databases, parts.retries, parts.removals,
                          parts.log,     parts.events,  *layer,          parts.panes};
    auto connect = std::make_unique<CLiveConnect>(real, 2);
    connect->CheckConnect(1);
    ASSERT_TRUE(testsupport::WaitFor([&] { return connect->stage.load() == 12; }, std::chrono::seconds(5)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));   // inside the blocking open
    auto start = std::chrono::steady_clock::now();
    connect->Stop();
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_EQ(13, connect->stage.load()) << "the open returned";
    connect.reset();
    EXPECT_EQ(0, layer->DelCamera(ch));
}

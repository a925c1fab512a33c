// A main frame with one server whose database is the test's own MariaDB, and
// the live page's fakes: channels are made with their server camera rows and
// fake camera objects, and the tree states the check sends are written down.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CLiveConnect.h"
#include "CLiveWorkers.h"
#include "FrameTest.h"
#include "LiveFakes.h"

class LiveWorkerTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        server_ = Server("s1", testsupport::FreePort());
        db_->Sql("UPDATE orvclient.qmnvr SET MRtspPort = 43606 WHERE MNvrID = " + std::to_string(server_));
        clientcore::CMainFrame &frame = MakeFrame();
        ASSERT_EQ(1, frame.InitDBInfo(server_));
        context_->bLoginSuccess = 1;
        QObject::connect(&frame.LiveEvents(), &clientcore::CLiveEvents::liveChannelState, [this](int state, int ch) {
            std::lock_guard<std::mutex> hold(stateLock_);
            states_.push_back("state " + std::to_string(state) + " " + std::to_string(ch));
        });
    }
    void TearDown() override
    {
        connect_.reset();
        FrameTest::TearDown();
    }

    // A server camera (MIndex = ipcId) and its channel with a fake camera object.
    int AddChannel(int ipcId, int viewIndex, int streamType = 0, int audio = 0, bool object = true)
    {
        Camera(ipcId, 1, streamType);
        db_->Sql("UPDATE orvserver.qmipc SET MIsConnected = 1, MIndex = " + std::to_string(ipcId) +
                 " WHERE MIPCID = " + std::to_string(ipcId));
        int ch = Channel(server_, ipcId, 1);
        db_->Sql("UPDATE orvclient.qmnvrchannel SET MViewIndex = " + std::to_string(viewIndex) +
                 ", MAudio = " + std::to_string(audio) + ", MNvrIpcName = 'cam" + std::to_string(ipcId) +
                 "' WHERE MNvrChannelID = " + std::to_string(ch));
        if (object)
            cameras_.AddCamera(ch, "cam", "127.0.0.1");
        return ch;
    }
    clientcore::LiveConnectParts Parts()
    {
        clientcore::CMainFrame &f = *frame_;
        return clientcore::LiveConnectParts{f.Context(),  f.LocalDB(),          f.Databases(),
                                            f.Retries(),  f.Removals(),         f.Context().QmLog(),
                                            f.LiveEvents(), cameras_,          panes_};
    }
    clientcore::CLiveConnect &Connect(int openers = 1)
    {
        connect_.reset(new clientcore::CLiveConnect(Parts(), openers));
        return *connect_;
    }
    // One pass and the opens it handed out.
    void Pass(int force)
    {
        connect_->CheckConnect(force);
        connect_->WaitOpeners();
    }
    // The page shows these channels (in pane order), the page active.
    void Show(std::vector<int> channels, int selected = 0)
    {
        clientcore::LivePanesSnapshot s;
        s.shownChannels = channels;
        s.selectedChannel = selected;
        s.pageActive = true;
        panes_.Publish(s);
    }
    std::vector<std::string> States()
    {
        std::lock_guard<std::mutex> hold(stateLock_);
        std::vector<std::string> out;
        out.swap(states_);
        return out;
    }
    FakeLiveCamera &Cam(int ch) { return *cameras_.Camera(ch); }

    int server_ = 0;
    FakeLiveCameraLayer cameras_;
    FakeLivePanes panes_;
    std::unique_ptr<clientcore::CLiveConnect> connect_;

private:
    std::mutex stateLock_;   // guards states_: the openers write
    std::vector<std::string> states_;
};

// Worker turns the test hands out one by one: Step(n) lets n turns pass and
// returns when the worker waits for the next one.
class SteppedTurns : public clientcore::ILiveTurnClock {
public:
    void Turn(const std::atomic<int> &run) override
    {
        std::unique_lock<std::mutex> hold(lock_);
        waiting_ = true;
        changed_.notify_all();
        // The run flag is cleared without a notice: look at it every 10 ms.
        while (!(tokens_ > 0 || !run.load() || stopped_))
            changed_.wait_for(hold, std::chrono::milliseconds(10));
        waiting_ = false;
        if (tokens_ > 0)
            tokens_--;
        changed_.notify_all();
    }
    void Step(int n)
    {
        std::unique_lock<std::mutex> hold(lock_);
        // The worker is in its turn's wait before the first step.
        changed_.wait(hold, [&] { return waiting_ || stopped_; });
        tokens_ += n;
        changed_.notify_all();
        changed_.wait(hold, [&] { return (tokens_ == 0 && waiting_) || stopped_; });
    }
    // Lets a worker whose run flag is cleared leave its wait.
    void Release()
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopped_ = true;
        changed_.notify_all();
    }

private:
    std::mutex lock_;   // guards everything below
    std::condition_variable changed_;
    int tokens_ = 0;
    bool waiting_ = false;
    bool stopped_ = false;
};

// A main frame logged in to the suite's deskhub, on a MariaDB of its own,
// whose ONVIF cameras are fake ONVIF cameras streaming the test camera; the
// Live page over it with fake tiles. The suite starts the server once
// (StartHubDatabase, StartFake and AddOnvifCamera, StartHub in its
// SetUpTestSuite); each case logs in anew (LogIn).
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CLiveDlg.h"
#include "CLiveViewDlg.h"
#include "DeskhubProcess.h"
#include "FakeOnvifCamera.h"
#include "FakeTileCamera.h"
#include "IdleLiveWorkers.h"
#include "LiveHubTest.h"
#include "TestCamera.h"
#include "UiTestSupport.h"

class OnvifHubTest : public FrameTest {
protected:
    // The test camera and the hub's database with the account the client
    // logs in with; false with error_ set.
    static bool StartHubDatabase(const char *user, const char *password)
    {
        camera_ = testcam::SuiteCamera(&error_);
        if (!error_.empty())
            return false;
        hubDb_ = new testsupport::TestDatabase;
        if (!hubDb_->Start()) {
            error_ = "the server database does not start";
            return false;
        }
        testsupport::AddUser(*hubDb_, user, password, 0);
        e2e::FreshServerPort(*hubDb_);
        return true;
    }
    // A fake camera (account admin/pw) with its further options; NULL with error_ set.
    static onvifcam::FakeOnvifCamera *StartFake(const std::vector<std::string> &extra)
    {
        ownedFakes_.push_back(std::make_unique<onvifcam::FakeOnvifCamera>());
        onvifcam::Options o;
        o.user = "admin";
        o.password = "pw";
        o.rtspBase = "rtsp://127.0.0.1:" + std::to_string(camera_->port());
        o.extra = extra;
        if (!ownedFakes_.back()->Start(o)) {
            error_ = "a fake ONVIF camera does not start: " + ownedFakes_.back()->error();
            return nullptr;
        }
        return ownedFakes_.back().get();
    }
    // An ONVIF camera of the hub at the fake.
    static void AddOnvifCamera(int id, const std::string &name, const onvifcam::FakeOnvifCamera &fake)
    {
        hubDb_->Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCType, MIPCIP, MOnvifIP, MOnvifPort, "
                    "MUserName, MPassword, MEnable, MProtocol, MIndex) VALUES (" +
                    std::to_string(id) + ", " + testsupport::Quote(name) + ", 1, '127.0.0.1', '127.0.0.1', " +
                    std::to_string(fake.port()) + ", 'admin', 'pw', 1, 1, -1)");
    }
    static bool StartHub()
    {
        storage_ = new testsupport::TempDir("onvifhub");
        hub_ = new e2e::DeskhubProcess(*hubDb_);
        if (!hub_->Start({{"DESKHUB_DRIVE_C", storage_->path()}})) {
            error_ = "deskhub does not start: " + hub_->Log();
            return false;
        }
        return true;
    }
    static void TearDownTestSuite()
    {
        delete hub_;
        hub_ = nullptr;
        ownedFakes_.clear();
        delete storage_;
        delete hubDb_;
        storage_ = nullptr;
        hubDb_ = nullptr;
    }

    // The hub as the one server of a group, the frame started over it until
    // its cameras are channels.
    void LogIn(const char *user, const char *password, int cameras)
    {
        if (!error_.empty())
            GTEST_FAIL() << error_;
        FrameTest::SetUp();
        if (HasFatalFailure())
            return;
        serverId_ = AddHubServer(local_, "hub", *hub_, *hubDb_, user, password);
        ASSERT_GT(serverId_, 0);
        Group("G", std::to_string(serverId_));
        context_->bLoginSuccess = 1;
        context_->bDirect3D = 0;
        clientcore::CMainFrame &frame = MakeFrame();
        frame.Start(true);
        ASSERT_TRUE(testsupport::WaitFor(
            [&] { return Scalar("SELECT COUNT(*) FROM orvclient.qmnvrchannel") == std::to_string(cameras); },
            std::chrono::seconds(20)))
            << "the start-up brings the server's cameras in as channels";
        frame.Registry().Load(frame.LocalDB());
    }
    void TearDown() override
    {
        page_.reset();
        tiles_.clear();
        FrameTest::TearDown();
    }
    // The Live page of paneCount panes with the hub's cameras 1 to cameras in
    // the first panes.
    void OpenLivePage(int paneCount, int cameras)
    {
        page_ = std::make_unique<clientui::CLiveDlg>(*frame_, [paneCount] { return paneCount; }, nullptr,
                                                     uitest::IdleWorkers());
        page_->SetCameraSource([this](int channelId) {
            auto &f = tiles_[channelId];
            if (!f)
                f = std::make_unique<tiletest::FakeTileCamera>();
            return f.get();
        });
        page_->resize(210 + 900, 700);
        page_->show();
        page_->PositionControls();
        for (int i = 1; i <= cameras; i++)
            ASSERT_TRUE(page_->ShowChannelInPane(Channel(i), page_->PaneAt(i - 1)));
    }
    int Channel(int ipcId)
    {
        return std::stoi(Scalar("SELECT MNvrChannelID FROM orvclient.qmnvrchannel WHERE MNvrIpcID = " +
                                std::to_string(ipcId)));
    }
    clientui::CLiveViewDlg *Pane(int ipcId) { return page_->PaneOfChannel(Channel(ipcId)); }
    // The requests deskhub has handled for the client's cameras (its log rows).
    static int ServerRows() { return std::stoi(hubDb_->Scalar("SELECT COUNT(*) FROM orvserver.qmlog WHERE MFun = 12")); }

    static testcam::TestCamera *camera_;
    static std::string error_;
    static testsupport::TestDatabase *hubDb_;
    static e2e::DeskhubProcess *hub_;
    static std::vector<std::unique_ptr<onvifcam::FakeOnvifCamera>> ownedFakes_;
    static testsupport::TempDir *storage_;
    int serverId_ = 0;
    std::unique_ptr<clientui::CLiveDlg> page_;
    std::map<int, std::unique_ptr<tiletest::FakeTileCamera>> tiles_;
};

inline testcam::TestCamera *OnvifHubTest::camera_ = nullptr;
inline std::string OnvifHubTest::error_;
inline testsupport::TestDatabase *OnvifHubTest::hubDb_ = nullptr;
inline e2e::DeskhubProcess *OnvifHubTest::hub_ = nullptr;
inline std::vector<std::unique_ptr<onvifcam::FakeOnvifCamera>> OnvifHubTest::ownedFakes_;
inline testsupport::TempDir *OnvifHubTest::storage_ = nullptr;

// Two deskhub processes for a suite ("north" and "south"), each on a MariaDB
// of its own holding the client's server account, fed by the test camera;
// and for each case their rows in the client's database, one group each,
// with the main frame started over them. Suite is the deriving fixture: each
// suite keeps servers of its own.
#pragma once

#include <functional>
#include <string>

#include "CameraManagers.h"
#include "DeskhubProcess.h"
#include "FrameTest.h"
#include "TestCamera.h"

template <class Suite>
class TwoHubTest : public FrameTest {
protected:
    // fill gives each database its cameras (and more) before its deskhub starts.
    static void StartHubs(const char *user, const char *password, const std::function<void()> &fill)
    {
        camera_ = testcam::SuiteCamera(&error_);
        if (!error_.empty())
            return;
        if (clientcore::StartCameraManagers() != 0) {
            error_ = "the camera managers do not start";
            return;
        }
        for (int i = 0; i < 2; i++) {
            dbs_[i] = new testsupport::TestDatabase;
            if (!dbs_[i]->Start()) {
                error_ = "a server database does not start";
                return;
            }
            testsupport::AddUser(*dbs_[i], user, password, 0);
            e2e::FreshServerPort(*dbs_[i]);
        }
        fill();
        for (int i = 0; i < 2; i++) {
            storage_[i] = new testsupport::TempDir("twohubs");
            hubs_[i] = new e2e::DeskhubProcess(*dbs_[i]);
            if (!hubs_[i]->Start({{"DESKHUB_DRIVE_C", storage_[i]->path()}, {"DESKHUB_DRIVE_E", storage_[i]->path()}})) {
                error_ = "deskhub does not start: " + hubs_[i]->Log();
                return;
            }
        }
    }
    static void StopHubs()
    {
        for (int i = 0; i < 2; i++) {
            delete hubs_[i];
            delete storage_[i];
            delete dbs_[i];
            hubs_[i] = nullptr;
            storage_[i] = nullptr;
            dbs_[i] = nullptr;
        }
        clientcore::StopCameraManagers();
    }
    // A camera of a server's database on a mount of the test camera.
    static void AddCamera(int hub, int id, const std::string &name, const std::string &mount = "h264sub")
    {
        dbs_[hub]->Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCType, MRTSPURL1, MRTSPURL2, MIPCIP, "
                       "MEnable, MProtocol, MIndex, MStreamType) VALUES (" +
                       std::to_string(id) + ", '" + name + "', 0, " + testsupport::Quote(camera_->Url(mount)) + ", " +
                       testsupport::Quote(camera_->Url("h264sub")) + ", '127.0.0.1', 1, 1, -1, 2)");
    }

    // The case's start: the tables named emptied, both servers' rows and
    // groups "G1" and "G2" in the client's database, then the frame, once the
    // start-up has brought every camera of both servers in as a channel.
    void StartFrame(const char *user, const char *password, std::initializer_list<const char *> empty)
    {
        if (!error_.empty())
            GTEST_FAIL() << error_;
        FrameTest::SetUp();
        if (this->HasFatalFailure())
            return;
        Empty(empty);
        for (int i = 0; i < 2; i++) {
            NvrRow row = {};
            snprintf(row.MNvrIP, sizeof row.MNvrIP, "127.0.0.1");
            snprintf(row.MNvrName, sizeof row.MNvrName, "%s", i == 0 ? "north" : "south");
            snprintf(row.MNvrUser, sizeof row.MNvrUser, "%s", user);
            snprintf(row.MNvrPassword, sizeof row.MNvrPassword, "%s", password);
            row.MNvrPort = hubs_[i]->port();
            row.MSqlPort = dbs_[i]->port();
            row.MRtspPort = hubs_[i]->rtspPort();
            row.MStatus = 1;
            servers_[i] = local_.DBAddNvrInfo(&row);
            ASSERT_GT(servers_[i], 0);
        }
        groups_[0] = Group("G1", std::to_string(servers_[0]));
        groups_[1] = Group("G2", std::to_string(servers_[1]));
        context_->bLoginSuccess = 1;
        context_->bDirect3D = 0;
        // The link's liveness keeps the servers sending to it.
        options_.link.timerThread = true;
        clientcore::CMainFrame &frame = MakeFrame();
        frame.Start(true);
        const std::string cameras = std::to_string(std::stoi(dbs_[0]->Scalar("SELECT COUNT(*) FROM orvserver.qmipc")) +
                                                   std::stoi(dbs_[1]->Scalar("SELECT COUNT(*) FROM orvserver.qmipc")));
        ASSERT_TRUE(testsupport::WaitFor(
            [&] { return Scalar("SELECT COUNT(*) FROM orvclient.qmnvrchannel") == cameras; }, std::chrono::seconds(20)))
            << "the start-up brings both servers' cameras in as channels";
        frame.Registry().Load(frame.LocalDB());
    }
    // The channel of a server's camera.
    int Channel(int hub, int ipcId)
    {
        return std::stoi(Scalar("SELECT MNvrChannelID FROM orvclient.qmnvrchannel WHERE MNvrIpcID = " +
                                std::to_string(ipcId) + " AND MNvrID = " + std::to_string(servers_[hub])));
    }

    static inline testcam::TestCamera *camera_ = nullptr;
    static inline std::string error_;
    static inline testsupport::TestDatabase *dbs_[2] = {nullptr, nullptr};
    static inline e2e::DeskhubProcess *hubs_[2] = {nullptr, nullptr};
    static inline testsupport::TempDir *storage_[2] = {nullptr, nullptr};
    int servers_[2] = {0, 0};
    int groups_[2] = {0, 0};
};

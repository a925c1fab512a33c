// A main frame logged in to one deskhub whose four RTSP cameras are the test
// camera's streams, on the client's own database: the start-up has brought
// the cameras in as channels and the device registry holds them. The camera
// managers run for the suite, as at the program's start.
#pragma once

#include "CameraManagers.h"
#include "DeskhubProcess.h"
#include "FrameTest.h"
#include "TestCamera.h"

// A camera row of the hub's database: its main stream on a mount of the test
// camera, its sub stream on "h264sub", numbered by the server (-1), over TCP.
inline int AddHubCamera(const testsupport::TestDatabase &db, const testcam::TestCamera &camera, int id,
                        const std::string &name, const std::string &mount, int streamType,
                        const std::string &subMount = "h264sub")
{
    return db.Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCType, MRTSPURL1, MRTSPURL2, MIPCIP, MEnable, "
                  "MProtocol, MIndex, MStreamType) VALUES (" +
                  std::to_string(id) + ", " + testsupport::Quote(name) + ", 0, " +
                  testsupport::Quote(camera.Url(mount)) + ", " + testsupport::Quote(camera.Url(subMount)) +
                  ", '127.0.0.1', 1, 1, -1, " + std::to_string(streamType) + ")");
}

// The hub as an enabled server of the client's database, with the account
// the client logs in with; its new MNvrID.
inline int AddHubServer(clientcore::CMySQLConfig &local, const char *name, const e2e::DeskhubProcess &hub,
                        const testsupport::TestDatabase &hubDb, const char *user, const char *password)
{
    NvrRow row = {};
    snprintf(row.MNvrIP, sizeof row.MNvrIP, "127.0.0.1");
    snprintf(row.MNvrName, sizeof row.MNvrName, "%s", name);
    snprintf(row.MNvrUser, sizeof row.MNvrUser, "%s", user);
    snprintf(row.MNvrPassword, sizeof row.MNvrPassword, "%s", password);
    row.MNvrPort = hub.port();
    row.MSqlPort = hubDb.port();
    row.MRtspPort = hub.rtspPort();
    row.MStatus = 1;
    return local.DBAddNvrInfo(&row);
}

class LiveHubTest : public FrameTest {
protected:
    static void SetUpTestSuite()
    {
        camera_ = testcam::SuiteCamera(&error_);
        if (error_.empty() && clientcore::StartCameraManagers() != 0)
            error_ = "the camera managers do not start";
    }
    static void TearDownTestSuite() { clientcore::StopCameraManagers(); }
    // user and password: the server account the client logs in with;
    // cameras of the test camera's mount (its sub stream from subMount).
    void StartHub(const char *user, const char *password, int cameras = 4, const char *mount = "h264main",
                  const char *subMount = "h264sub")
    {
        if (!error_.empty())
            GTEST_FAIL() << error_;
        FrameTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(0, testsupport::ClearCamerasAndRecordings(*db_));
        for (int i = 1; i <= cameras; i++)
            ASSERT_EQ(0, AddHubCamera(*db_, *camera_, i, "cam" + std::to_string(i), mount, 2, subMount));
        testsupport::AddUser(*db_, user, password, 0);
        e2e::FreshServerPort(*db_);
        ASSERT_TRUE(hub_.Start({{"DESKHUB_DRIVE_C", storage_.path()}})) << hub_.Log();

        serverId_ = AddHubServer(local_, "hub", hub_, *db_, user, password);
        ASSERT_GT(serverId_, 0);
        Group("G", std::to_string(serverId_));
        context_->bLoginSuccess = 1;
        context_->bDirect3D = 0;
        clientcore::CMainFrame &frame = MakeFrame();
        frame.Start(true);
        ASSERT_TRUE(testsupport::WaitFor(
            [&] {
                return Scalar("SELECT COUNT(*) FROM orvclient.qmnvrchannel WHERE MNvrID = " +
                              std::to_string(serverId_)) == std::to_string(cameras);
            },
            std::chrono::seconds(20)))
            << "the start-up brings the server's cameras in as channels";
        frame.Registry().Load(frame.LocalDB());
    }
    void TearDown() override
    {
        FrameTest::TearDown();
        hub_.Stop();
    }

    static testcam::TestCamera *camera_;
    static std::string error_;
    testsupport::TempDir storage_{"livehub"};
    e2e::DeskhubProcess hub_;
    int serverId_ = 0;
};

inline testcam::TestCamera *LiveHubTest::camera_ = nullptr;
inline std::string LiveHubTest::error_;

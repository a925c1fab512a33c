// The camera module inside a real deskhub: a camera of qmipc is relayed and
// published on the server's RTSP server for the server's users, its recording
// state reaches the logged-in clients, and a camera added later is started by
// the change notice.
#include <gtest/gtest.h>

#include "DeskhubProcess.h"
#include "TestCamera.h"

using namespace e2e;

namespace {

// Steers a real deskhub through rows in the shared database and messages from a logged-in client,
// then checks the outcome from outside with RTSP requests. A camera row starts without an index;
// the server fills one in, and the tests poll for it and build the stream names "main<index>" and
// "sub<index>" from it. One test adds the camera before the server starts, the other afterwards
// with a change notice. The camera tables are emptied before and after each test, because the
// database outlives the server.
const char *kHost = "127.0.0.1";

void ResetCameraTables()
{
    Db().Sql("TRUNCATE orvserver.qmipc; TRUNCATE orvserver.qmrecordfile; TRUNCATE orvserver.qmschedule; "
             "TRUNCATE orvserver.qmtimeslice; TRUNCATE orvserver.qmipcschedule; TRUNCATE orvserver.qmipcinfo;");
}

// The row starts with MIndex -1, which the server later replaces. An empty url2 describes a camera
// without a second stream.
void AddCamera(int id, const std::string &url1, const std::string &url2)
{
    Db().Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCType, MRTSPURL1, MRTSPURL2, MIPCIP, MEnable, "
             "MProtocol, MIndex) VALUES (" + std::to_string(id) + ", 'cam" + std::to_string(id) + "', 0, " +
             Quote(url1) + ", " + Quote(url2) + ", '127.0.0.1', 1, 1, -1)");
}

// A recording schedule over the whole week.
void RecordAlways(int camera)
{
    // The schedule id is always 1, so this can be used once between two resets of the tables.
    Db().Sql("INSERT INTO orvserver.qmschedule (MScheduleID, MScheduleName, MRangeStart, MRangeStop, MEnable, "
             "MAlarmOrRcd, MEventID) VALUES (1, 'always', '2000-01-01', '2099-12-31', 1, 1, 0)");
    // One slice for each weekday number from 0 to 6, each from 00:00 to 23:59.
    for (int d = 0; d < 7; ++d)
        Db().Sql("INSERT INTO orvserver.qmtimeslice (MScheduleID, MWeek, MStartHour, MStartMinute, MStopHour, "
                 "MStopMinute) VALUES (1, " + std::to_string(d) + ", 0, 0, 23, 59)");
    Db().Sql("INSERT INTO orvserver.qmipcschedule (MScheduleID, MIPCID) VALUES (1, " + std::to_string(camera) + ")");
}

// The camera's RTSP index once the server has given it one; 0 before.
int CameraIndex(int id)
{
    // Callers wait for a value above 0, which also passes over the -1 that AddCamera stores.
    return atoi(Db().Scalar("SELECT MIndex FROM orvserver.qmipc WHERE MIPCID=" + std::to_string(id)).c_str());
}

// The server is declared last and so destroyed first, while the camera and the storage folder it
// uses still exist.
class RtspCameraE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(camera.Start()) << camera.error();
        ResetCameraTables();
        // The port, the user and the parameters go in before the start. SetUp does not start the
        // server itself, since the tests differ in what they put into the database first.
        FreshServerPort();
        AddUser("cam_admin", "c4mPass", 0);
        Db().Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MSaveDir', 'C:'), ('MDirFreeSpace', '20'), "
                 "('MRecordLength', '1')");
    }
    void TearDown() override
    {
        // The server is stopped before the tables are emptied, so it cannot write new rows into
        // them afterwards.
        server.Stop();
        ResetCameraTables();
    }
    bool StartServer()
    {
        // Maps drive C to the test's own folder; MSaveDir is 'C:', so recordings end up there and
        // go away with it.
        return server.Start({{"DESKHUB_DRIVE_C", storage.path()}});
    }
    testcam::TestCamera camera;
    testsupport::TempDir storage{"camstore"};
    DeskhubProcess server;
};

TEST_F(RtspCameraE2E, CameraIsPublishedForServerUsersAndReportsItsRecordingState)
{
    AddCamera(1, camera.Url("h264main"), camera.Url("h264sub"));
    RecordAlways(1);
    ASSERT_TRUE(StartServer()) << server.Log();
    int rtsp = server.rtspPort();
    TestClient client;
    ASSERT_EQ(client.Login(kHost, server.port(), "cam_admin", "c4mPass"), SRV_LOGIN_SUCCESS);

    // Two waits are needed: the index gives the stream its name, and the stream itself may be
    // published only some time later.
    ASSERT_TRUE(testsupport::WaitFor([&] { return CameraIndex(1) > 0; }, std::chrono::seconds(20))) << server.Log();
    std::string main = "main" + std::to_string(CameraIndex(1));
    std::string sub = "sub" + std::to_string(CameraIndex(1));
    ASSERT_TRUE(testsupport::WaitFor([&] { return RtspStatus("DESCRIBE", rtsp, main, "cam_admin", "c4mPass") == 200; },
                                     std::chrono::seconds(30)))
        << server.Log();
    EXPECT_EQ(RtspStatus("DESCRIBE", rtsp, sub, "cam_admin", "c4mPass"), 200);
    EXPECT_EQ(RtspStatus("DESCRIBE", rtsp, main, "cam_admin", "wrong"), 401);

    // The status report tells every client that the camera records by schedule (4).
    bool timed = false;
    // Early reports may still carry another state, so up to six are looked at, each with a budget
    // of 5000.
    for (int i = 0; i < 6 && !timed; i++) {
        Datagram d = client.Expect({SRV_IPC_RECORD_STATE}, 5000);
        timed = !d.empty() && GetInt(d.data(), (int)d.size(), off::RS_IPCID) == 1 &&
                GetInt(d.data(), (int)d.size(), off::RS_STATE) == 4;
        // This client runs no KeepAlive thread, so it reports in by hand to avoid being dropped
        // for silence between the waits.
        client.Send(kHost, server.port(), EncodeCodeOnly(CLT_LIVENESS));
    }
    EXPECT_TRUE(timed) << server.Log();
}

TEST_F(RtspCameraE2E, CameraAddedLaterIsStartedByTheChangeNotice)
{
    ASSERT_TRUE(StartServer()) << server.Log();
    int rtsp = server.rtspPort();
    TestClient client;
    ASSERT_EQ(client.Login(kHost, server.port(), "cam_admin", "c4mPass"), SRV_LOGIN_SUCCESS);
    // The row is added behind the running server's back; the message that follows is what tells it
    // to look.
    AddCamera(2, camera.Url("h264sub"), "");
    client.Send(kHost, server.port(), EncodeCodeOnly(CLT_IPC_CHANGED));
    ASSERT_TRUE(testsupport::WaitFor([&] { return CameraIndex(2) > 0; }, std::chrono::seconds(20))) << server.Log();
    std::string main = "main" + std::to_string(CameraIndex(2));
    EXPECT_TRUE(testsupport::WaitFor([&] { return RtspStatus("DESCRIBE", rtsp, main, "cam_admin", "c4mPass") == 200; },
                                     std::chrono::seconds(30)))
        << server.Log();
    EXPECT_EQ(Db().Scalar("SELECT MValue FROM orvserver.qmparam WHERE MName='MIPCReload'"), "1");
}

} // namespace

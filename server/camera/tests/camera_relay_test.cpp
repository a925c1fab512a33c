// The module on the real relay, RTSP server and test camera: cameras relayed
// and published by index, the 36-camera limit, recording by schedule with its
// rows, camera changes, and the reconnect after the source went away.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wchar.h>

#include <atomic>
#include <thread>

#include "CIPCControlModule.h"
#include "LiveTransmit.h"
#include "SilentListener.h"
#include "Streamrelay.h"
#include "StreamrelayManager.h"
#include "StreamrelayNames.h"
#include "TestCamera.h"
#include "camera_test_support.h"

using namespace std::chrono_literals;

namespace {

class CameraRelay : public CameraDbTest {
protected:
    void SetUp() override
    {
        CameraDbTest::SetUp();
        rtspPort_ = testsupport::FreePort();
        ASSERT_EQ(0, live_.Init(rtspPort_));
        live_.AddRTSPUser("admin", "secret");
        module_.SetLiveTransmit(&live_);
        module_.SetFreeSpaceFunction([](const std::string &) { return 1e6; });
        CameraModuleHooks hooks;
        hooks.notify = [this](int code, int id, int state) {
            std::lock_guard<std::mutex> lock(noticeLock_);
            notices_.push_back({code, id, state});
        };
        module_.SetHooks(hooks);
    }
    void TearDown() override
    {
        module_.Uninit();
        live_.Free();
        CameraDbTest::TearDown();
    }
    void AddCamera(int id, const std::string &name, const std::string &url1, const std::string &url2, int enable = 1)
    {
        ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCType, MRTSPURL1, MRTSPURL2, "
                              "MIPCIP, MUserName, MPassword, MEnable, MProtocol, MIndex) VALUES (" +
                              std::to_string(id) + ", '" + name + "', 0, '" + url1 + "', '" + url2 +
                              "', '127.0.0.1', '', '', " + std::to_string(enable) + ", 1, -1)"));
    }
    std::string Rtsp(const std::string &session)
    {
        return "rtsp://admin:secret@127.0.0.1:" + std::to_string(rtspPort_) + "/" + session;
    }
    // ffprobe's codec types of a published stream, "" when it does not play.
    std::string Probe(const std::string &session)
    {
        std::string out;
        int rc = testsupport::RunCommand({"ffprobe", "-v", "error", "-rtsp_transport", "tcp", "-show_entries",
                                          "stream=codec_type", "-of", "csv=p=0", Rtsp(session)},
                                         &out, 20s);
        return rc == 0 ? out : "";
    }
    bool Connected(int id)
    {
        return Scalar("SELECT MIsConnected FROM orvserver.qmipc WHERE MIPCID = " + std::to_string(id)) == "1";
    }
    CStreamrelay *Relay(int id) { return module_.GetRelayManager()->GetIpCamera(id); }

    struct Notice {
        int code, id, state;
    };
    int rtspPort_ = 0;
    CLiveTransmit live_;
    CIPCControlModule module_{nullptr};
    std::mutex noticeLock_;
    std::vector<Notice> notices_;
};

}  // namespace

TEST_F(CameraRelay, InitTwiceAndUninitWithoutInit)
{
    CIPCControlModule other(nullptr);
    EXPECT_EQ(-1, other.Uninit());
    ASSERT_EQ(0, module_.Init());
    EXPECT_EQ(-1, module_.Init());
    EXPECT_EQ(0, module_.Uninit());
    EXPECT_EQ(-1, module_.Uninit());
}

TEST_F(CameraRelay, AtMost36CamerasGetAnIndex)
{
    // Cameras without URLs open nothing, so the start is quick.
    for (int id = 1; id <= 37; ++id)
        AddCamera(id, "c" + std::to_string(id), "", "");
    ASSERT_EQ(0, module_.Init());
    ASSERT_TRUE(testsupport::WaitFor([&] { return module_.GetRelayedCount() == 36; }, 20s));
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(module_.GetRelayedCount(), 36);
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(MIndex ORDER BY MIPCID) FROM orvserver.qmipc WHERE MIPCID IN (1, 2, 36)"),
              "1,2,36");
    EXPECT_EQ(Scalar("SELECT MIndex FROM orvserver.qmipc WHERE MIPCID = 37"), "-1");
    EXPECT_EQ(module_.FindAvailablePort(), -1);
    EXPECT_EQ(Relay(37), nullptr);
    // Nothing opened: nothing connected.
    EXPECT_FALSE(Connected(1));
}

TEST_F(CameraRelay, TwoCamerasRelayedPublishedAndRecorded)
{
    testcam::TestCamera cam;
    ASSERT_TRUE(cam.Start()) << cam.error();
    AddCamera(1, "Gate", cam.Url("h264main"), cam.Url("h264sub"));
    AddCamera(2, "Yard + 2", cam.Url("noaudio"), "");
    // A recording schedule over the whole week.
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmschedule (MScheduleID, MScheduleName, MRangeStart, MRangeStop, "
                          "MEnable, MAlarmOrRcd, MEventID) VALUES (1, 'all', '2000-01-01', '2099-12-31', 1, 1, 0)"));
    for (int d = 0; d < 7; ++d)
        ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmtimeslice (MScheduleID, MWeek, MStartHour, MStartMinute, "
                              "MStartSecond, MStopHour, MStopMinute, MStopSecond) VALUES (1, " +
                              std::to_string(d) + ", 0, 0, 0, 23, 59, 0)"));
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmipcschedule (MScheduleID, MIPCID) VALUES (1, 1)"));

    ASSERT_EQ(0, module_.Init());
    ASSERT_TRUE(testsupport::WaitFor([&] { return Connected(1) && Connected(2); }, 30s));
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(MIndex ORDER BY MIPCID) FROM orvserver.qmipc"), "1,2");
    EXPECT_NE(Probe("main1").find("video"), std::string::npos);
    EXPECT_NE(Probe("sub1").find("video"), std::string::npos);
    EXPECT_NE(Probe("main2").find("video"), std::string::npos);
    EXPECT_NE(Probe("sub2").find("video"), std::string::npos);   // relayed from the main stream

    // Recording by the schedule; shorten the first segment.
    CStreamrelay *relay = Relay(1);
    ASSERT_NE(relay, nullptr);
    relay->IpcLock();
    relay->m_nSaveAviMaxDuration = 5;
    relay->IpcUnLock();
    ASSERT_TRUE(testsupport::WaitFor([&] { return Count("MIPCID = 1 AND MType = 4") >= 1; }, 40s));
    EXPECT_EQ(Count("MIPCID = 2"), 0);   // no schedule, no recording
    std::string row = Scalar("SELECT CONCAT_WS('|', MFileName, MDuration, TIMESTAMPDIFF(SECOND, MStartDate, "
                             "MStopDate)) FROM orvserver.qmrecordfile WHERE MIPCID = 1 ORDER BY MFileID LIMIT 1");
    EXPECT_NE(row.find("Gate+1_"), std::string::npos) << row;
    std::string path = Scalar("SELECT REPLACE(SUBSTRING(MFilePath, 3), CHAR(92), '/') FROM orvserver.qmrecordfile "
                              "WHERE MIPCID = 1 ORDER BY MFileID LIMIT 1");
    std::string local = e_ + path;
    EXPECT_TRUE(Exists(local)) << local;
    std::string out;
    ASSERT_EQ(0, testsupport::RunCommand({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                          "csv=p=0", local},
                                         &out));
    int duration = atoi(Scalar("SELECT MDuration FROM orvserver.qmrecordfile WHERE MIPCID = 1 ORDER BY MFileID "
                               "LIMIT 1").c_str());
    EXPECT_NEAR(atof(out.c_str()), duration, 2.0) << row;

    // The record state goes to the clients: 4 while the schedule records.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            std::lock_guard<std::mutex> lock(noticeLock_);
            for (const Notice &n : notices_)
                if (n.code == 0 && n.id == 1 && n.state == 4)
                    return true;
            return false;
        },
        15s));
}

TEST_F(CameraRelay, ChangedCamerasRestartOthersRunOn)
{
    testcam::TestCamera cam;
    ASSERT_TRUE(cam.Start()) << cam.error();
    AddCamera(1, "A", cam.Url("noaudio"), "");
    AddCamera(2, "B", cam.Url("h264sub"), "");
    ASSERT_EQ(0, module_.Init());
    ASSERT_TRUE(testsupport::WaitFor([&] { return Connected(1) && Connected(2); }, 30s));
    CStreamrelay *first = Relay(1);

    // Renamed: stopped and started again; camera 1 is not touched.
    ASSERT_EQ(0, db_->Sql("UPDATE orvserver.qmipc SET MIPCName = 'B2' WHERE MIPCID = 2"));
    ASSERT_EQ(0, module_.GetNewIPCFromDataBase("admin", "127.0.0.1"));
    // Known by the new name: a restarted relay may sit at the old one's address.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            CStreamrelay *relay = Relay(2);
            return relay && wcscmp(relay->m_wszName, L"B2") == 0 && Connected(2);
        },
        30s));
    EXPECT_EQ(Relay(1), first);
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(MFun ORDER BY MLogID) FROM orvserver.qmlog WHERE MLogType = 0"), "10,9");
    EXPECT_EQ(Scalar("SELECT MUsername FROM orvserver.qmlog LIMIT 1"), "admin(IP: 127.0.0.1 )");
    EXPECT_NE(Probe("main2").find("video"), std::string::npos);

    // Disabled: only stopped; enabled again: only started.
    ASSERT_EQ(0, db_->Sql("UPDATE orvserver.qmipc SET MEnable = 0 WHERE MIPCID = 2"));
    ASSERT_EQ(0, module_.GetNewIPCFromDataBase("admin", "127.0.0.1"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return Relay(2) == nullptr; }, 10s));
    EXPECT_EQ(Probe("main2"), "");
    ASSERT_EQ(0, db_->Sql("UPDATE orvserver.qmipc SET MEnable = 1 WHERE MIPCID = 2"));
    ASSERT_EQ(0, module_.GetNewIPCFromDataBase("admin", "127.0.0.1"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return Relay(2) != nullptr && Connected(2); }, 30s));

    // A new URL is a change too.
    ASSERT_EQ(0, db_->Sql("UPDATE orvserver.qmipc SET MRTSPURL1 = '" + cam.Url("h264main") + "' WHERE MIPCID = 2"));
    ASSERT_EQ(0, module_.GetNewIPCFromDataBase("admin", "127.0.0.1"));
    // Seen from outside (the relay's URL is written by the module's threads):
    // main2 now carries the 640-wide stream.
    std::string width;
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            width.clear();
            return Connected(2) &&
                   testsupport::RunCommand({"ffprobe", "-v", "error", "-rtsp_transport", "tcp", "-select_streams", "v:0",
                                            "-show_entries", "stream=width", "-of", "csv=p=0", Rtsp("main2")},
                                           &width, 20s) == 0 &&
                   atoi(width.c_str()) == 640;
        },
        60s))
        << width;

    // Deleted: stopped.
    ASSERT_EQ(0, db_->Sql("DELETE FROM orvserver.qmipc WHERE MIPCID = 2"));
    ASSERT_EQ(0, module_.GetNewIPCFromDataBase("admin", "127.0.0.1"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return Relay(2) == nullptr; }, 10s));
    EXPECT_EQ(Relay(1), first);
    EXPECT_NE(Probe("main1").find("video"), std::string::npos);
}

TEST_F(CameraRelay, EditMadeWhileAChangeWaitsIsNotOverwrittenByTheStart)
{
    AddCamera(1, "A", "", "");
    ASSERT_EQ(0, module_.Init());
    ASSERT_TRUE(testsupport::WaitFor([&] { return module_.GetRelayedCount() == 1; }, 10s));
    // The row as the change saw it; then the client renames the camera
    // before the restart is carried out.
    IpcDevInfo row{};
    ASSERT_EQ(0, g_DBConfig.DBGetIpcByID(1, &row));
    ASSERT_EQ(0, db_->Sql("UPDATE orvserver.qmipc SET MIPCName = 'A2', MPassword = 'new' WHERE MIPCID = 1"));
    module_.StopStreamrelay(&row);
    ASSERT_EQ(0, module_.StartStreamrelayAfterChange(&row));
    EXPECT_GT(row.MIndex, 0);
    EXPECT_EQ(Scalar("SELECT CONCAT(MIPCName, ' ', MPassword, ' ', MIndex) FROM orvserver.qmipc WHERE MIPCID = 1"),
              "A2 new " + std::to_string(row.MIndex));
}

TEST_F(CameraRelay, UnchangedReloadQueuesNothing)
{
    AddCamera(1, "A", "", "");
    ASSERT_EQ(0, module_.Init());
    ASSERT_TRUE(testsupport::WaitFor([&] { return module_.GetRelayedCount() == 1; }, 10s));
    CStreamrelay *before = Relay(1);
    // Columns the server writes itself do not count.
    ASSERT_EQ(0, db_->Sql("UPDATE orvserver.qmipc SET MHttpPort = 81, MNetMask = '255.0.0.0' WHERE MIPCID = 1"));
    ASSERT_EQ(0, module_.GetNewIPCFromDataBase("admin", "127.0.0.1"));
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(Relay(1), before);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM orvserver.qmlog"), "0");
}

TEST_F(CameraRelay, FailedCameraTableReadLeavesCamerasAsTheyAre)
{
    AddCamera(1, "A", "", "");
    AddCamera(2, "B", "", "");
    ASSERT_EQ(0, module_.Init());
    ASSERT_TRUE(testsupport::WaitFor([&] { return module_.GetRelayedCount() == 2; }, 10s));
    CStreamrelay *first = Relay(1), *second = Relay(2);
    // The table is out of reach for the read (and for the count that tells an
    // empty table from a failed read): nothing may be stopped.
    ASSERT_EQ(0, db_->Sql("RENAME TABLE orvserver.qmipc TO orvserver.qmipc_away"));
    int rc = module_.GetNewIPCFromDataBase("admin", "127.0.0.1");
    ASSERT_EQ(0, db_->Sql("RENAME TABLE orvserver.qmipc_away TO orvserver.qmipc"));
    EXPECT_EQ(-1, rc);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(Relay(1), first);
    EXPECT_EQ(Relay(2), second);
    EXPECT_EQ(module_.GetRelayedCount(), 2);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM orvserver.qmlog"), "0");

    // Readable again: the next reload compares as usual, and an emptied table
    // does stop every camera.
    ASSERT_EQ(0, module_.GetNewIPCFromDataBase("admin", "127.0.0.1"));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(Relay(1), first);
    ASSERT_EQ(0, db_->Sql("DELETE FROM orvserver.qmipc"));
    ASSERT_EQ(0, module_.GetNewIPCFromDataBase("admin", "127.0.0.1"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return module_.GetRelayedCount() == 0; }, 10s));
}

TEST_F(CameraRelay, SourceBackAfterFiveSecondsReconnects)
{
    // The camera on a port of our choosing, so it can come back on it.
    int port = testsupport::FreePort();
    auto startCamera = [&](testsupport::ChildProcess &p) {
        return p.Start({"/usr/bin/python3", testcam::TestCamera::Script(), "--port", std::to_string(port)});
    };
    testsupport::ChildProcess source;
    ASSERT_TRUE(startCamera(source));
    std::string url = "rtsp://127.0.0.1:" + std::to_string(port) + "/noaudio";
    AddCamera(1, "A", url, "");
    AddCamera(2, "B", "rtsp://127.0.0.1:1/none", "");   // never comes up
    // Wait for the camera to serve before the module starts.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            return testsupport::RunCommand({"ffprobe", "-v", "error", "-rtsp_transport", "tcp", url}, nullptr, 5s) ==
                   0;
        },
        30s));
    ASSERT_EQ(0, module_.Init());
    ASSERT_TRUE(testsupport::WaitFor([&] { return Connected(1); }, 30s));

    source.Stop(SIGKILL);
    ASSERT_TRUE(testsupport::WaitFor([&] { return Relay(1)->IsMainVideoFinish() || !Relay(1)->IsMainVideoOpenSuc(); },
                                     20s));
    std::this_thread::sleep_for(5s);
    testsupport::ChildProcess back;
    ASSERT_TRUE(startCamera(back));
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return Relay(1)->IsMainVideoOpenSuc() && !Relay(1)->IsMainVideoFinish() && Connected(1); }, 60s));
    auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - t0).count();
    // Down for about 5-10 s: the counter is at most at 3, so the retry at 5 comes within 3 passes.
    EXPECT_LE(took, 20);
    EXPECT_NE(Probe("main1").find("video"), std::string::npos);
    EXPECT_FALSE(Connected(2));
}

namespace {

using testsupport::SilentListener;

}  // namespace

TEST_F(CameraRelay, DeadCameraDoesNotStallTheOthers)
{
    testcam::TestCamera cam;
    ASSERT_TRUE(cam.Start()) << cam.error();
    SilentListener dead;
    AddCamera(1, "Live", cam.Url("noaudio"), "");
    AddCamera(2, "Dead", "rtsp://127.0.0.1:" + std::to_string(dead.port()) + "/x", "");
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmschedule (MScheduleID, MScheduleName, MRangeStart, MRangeStop, "
                          "MEnable, MAlarmOrRcd, MEventID) VALUES (1, 'all', '2000-01-01', '2099-12-31', 1, 1, 0)"));
    for (int d = 0; d < 7; ++d)
        ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmtimeslice (MScheduleID, MWeek, MStartHour, MStartMinute, "
                              "MStopHour, MStopMinute) VALUES (1, " + std::to_string(d) + ", 0, 0, 23, 59)"));
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmipcschedule (MScheduleID, MIPCID) VALUES (1, 1)"));
    ASSERT_EQ(0, module_.Init());
    // Both started (the dead one after its 10-s open time-out).
    ASSERT_TRUE(testsupport::WaitFor([&] { return module_.GetRelayedCount() == 2 && Connected(1); }, 40s));
    // Over the next 25 s the reconnect pass spends most of its time in the dead
    // camera's opens; the live camera's reports keep their 2-3 s pace.
    size_t from;
    {
        std::lock_guard<std::mutex> lock(noticeLock_);
        from = notices_.size();
    }
    std::this_thread::sleep_for(25s);
    int reports = 0;
    {
        std::lock_guard<std::mutex> lock(noticeLock_);
        for (size_t i = from; i < notices_.size(); ++i)
            reports += notices_[i].code == 0 && notices_[i].id == 1;
    }
    EXPECT_GE(reports, 9);   // two reports every 5 s
    EXPECT_FALSE(Connected(2));
    // Removing the dead camera waits out an open in progress, then frees it.
    ASSERT_EQ(0, db_->Sql("DELETE FROM orvserver.qmipc WHERE MIPCID = 2"));
    ASSERT_EQ(0, module_.GetNewIPCFromDataBase("admin", "127.0.0.1"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return Relay(2) == nullptr; }, 30s));
    EXPECT_NE(Probe("main1").find("video"), std::string::npos);
}

// The camera module in deskhub with a logged-in client: a motion schedule on
// the test camera whose box moves and then stands still sends ALARM START and
// then ALARM STOP; cameras edited by the client and announced with
// CLT_IPC_CHANGED change, while the other camera records on without a gap;
// pre-recording switched off by the client leaves no old footage at the head
// of a later recording.
#include <gtest/gtest.h>

#include <thread>

#include "DeskhubProcess.h"
#include "QmLogRow.h"
#include "RecordingFiles.h"
#include "TestCamera.h"

using namespace e2e;
using namespace std::chrono_literals;

namespace {

const char *kHost = "127.0.0.1";

void Reset()
{
    Db().Sql("TRUNCATE orvserver.qmipc; TRUNCATE orvserver.qmrecordfile; TRUNCATE orvserver.qmschedule; "
             "TRUNCATE orvserver.qmtimeslice; TRUNCATE orvserver.qmipcschedule; TRUNCATE orvserver.qmlog; "
             "TRUNCATE orvserver.qmevent; TRUNCATE orvserver.qmaction; TRUNCATE orvserver.qmmotion; "
             "TRUNCATE orvserver.qmmailtosend;");
    Db().Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MSaveDir', 'E:'), ('MDirFreeSpace', '20'), "
             "('MRecordLength', '1'), ('MAutoDeleteFile', '0')");
    AddUser("cam_admin", "c4mPass", 0);
}

void AddCamera(int id, const std::string &name, const std::string &url)
{
    Db().Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCType, MRTSPURL1, MIPCIP, MEnable, MProtocol, "
             "MIndex) VALUES (" + std::to_string(id) + ", " + Quote(name) + ", 0, " + Quote(url) +
             ", '127.0.0.1', 1, 1, -1)");
}

void Schedule(int id, int alarmOrRecord, int event)
{
    testsupport::AddWeekSchedule(Db(), id, alarmOrRecord, event);
}

void Link(int schedule, int camera)
{
    Db().Sql("INSERT INTO orvserver.qmipcschedule (MScheduleID, MIPCID) VALUES (" + std::to_string(schedule) + ", " +
             std::to_string(camera) + ")");
}

int Index(int id)
{
    return atoi(Db().Scalar("SELECT MIndex FROM orvserver.qmipc WHERE MIPCID=" + std::to_string(id)).c_str());
}

}  // namespace

TEST(CameraClients, MotionAlarmStartThenStopToALoggedInClient)
{
    testcam::TestCamera cam;
    testcam::Options options;
    options.stillAfter = 25;   // key frames are compared from the tenth on
    ASSERT_TRUE(cam.Start(options)) << cam.error();
    Reset();
    FreshServerPort();
    AddCamera(1, "Door", cam.Url("still"));
    Db().Sql("INSERT INTO orvserver.qmevent (MEventID, MTriggerValue, MActionValue) VALUES (1, 2, 3)");
    Db().Sql("INSERT INTO orvserver.qmaction (MEventID, MImageNum, MFileDuration, MFilePreSave) VALUES (1, 2, 5, 3)");
    Db().Sql("INSERT INTO orvserver.qmmotion (MIPCID, MBlock, MMotionGap, MLevel) VALUES (1, REPEAT('1', 768), 1, 5)");
    Schedule(1, 0, 1);
    Link(1, 1);
    testsupport::TempDir unit("unit");
    DeskhubProcess server;
    ASSERT_TRUE(server.Start({{"DESKHUB_DRIVE_E", unit.path()}})) << server.Log();
    TestClient client;
    ASSERT_EQ(client.Login(kHost, server.port(), "cam_admin", "c4mPass"), SRV_LOGIN_SUCCESS);
    auto t0 = std::chrono::steady_clock::now();
    std::vector<std::pair<int, double>> alarms;
    while (std::chrono::steady_clock::now() - t0 < 75s) {
        Datagram d = client.Expect({SRV_IPC_ALARM_START, SRV_IPC_ALARM_STOP}, 1000);
        client.Send(kHost, server.port(), EncodeCodeOnly(CLT_LIVENESS));
        if (d.empty())
            continue;
        double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        alarms.push_back({GetInt(d.data(), (int)d.size(), 0), at});
        if (alarms.back().first == SRV_IPC_ALARM_STOP)
            break;
    }
    server.Stop();
    ASSERT_GE(alarms.size(), 2u) << server.Log();
    EXPECT_EQ(alarms.front().first, SRV_IPC_ALARM_START);
    EXPECT_EQ(alarms.back().first, SRV_IPC_ALARM_STOP);
    for (size_t i = 1; i < alarms.size(); ++i)
        EXPECT_GE(alarms[i].second - alarms[i - 1].second, 4.0);   // starts 5 s apart, the stop 5 s after
    EXPECT_GE(atoi(Db().Scalar("SELECT COUNT(*) FROM orvserver.qmlog WHERE MLogType = 1 AND MDetail = 'Door'").c_str()),
              1);
    EXPECT_GE(atoi(Db().Scalar("SELECT COUNT(*) FROM orvserver.qmrecordfile WHERE MType = 2").c_str()), 1);
}

TEST(CameraClients, EditedCameraChangesOthersRecordOn)
{
    testcam::TestCamera cam;
    ASSERT_TRUE(cam.Start()) << cam.error();
    Reset();
    FreshServerPort();
    AddCamera(1, "Steady", cam.Url("noaudio"));
    AddCamera(2, "Edited", cam.Url("h264sub"));
    Schedule(1, 1, 0);
    Link(1, 1);
    testsupport::TempDir unit("unit");
    DeskhubProcess server;
    ASSERT_TRUE(server.Start({{"DESKHUB_DRIVE_E", unit.path()}})) << server.Log();
    int rtsp = server.rtspPort();
    // What the server logged and did, for a failed wait.
    auto trace = [&] {
        std::string logs;
        Db().Sql("SELECT MLogType, MFun, MDetail, MLogTime FROM orvserver.qmlog", &logs);
        return "qmlog:\n" + logs + "\n" + server.Log();
    };
    TestClient client;
    ASSERT_EQ(client.Login(kHost, server.port(), "cam_admin", "c4mPass"), SRV_LOGIN_SUCCESS);
    auto published = [&](int id) {
        int index = Index(id);
        return index > 0 && RtspStatus("DESCRIBE", rtsp, "main" + std::to_string(index), "cam_admin", "c4mPass") == 200;
    };
    ASSERT_TRUE(testsupport::WaitFor([&] { return published(1) && published(2); }, 40s)) << server.Log();
    // The waits between two edits outlast the server's silence limit: the
    // client keeps itself alive as a real one does.
    client.KeepAlive(kHost, server.port());
    auto announce = [&] { client.Send(kHost, server.port(), EncodeCodeOnly(CLT_IPC_CHANGED)); };
    auto connected = [&](int id) {
        return Db().Scalar("SELECT MIsConnected FROM orvserver.qmipc WHERE MIPCID=" + std::to_string(id)) == "1";
    };
    // New URL.
    Db().Sql("UPDATE orvserver.qmipc SET MRTSPURL1 = " + Quote(cam.Url("h264main")) + " WHERE MIPCID = 2");
    announce();
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return atoi(Db().Scalar("SELECT COUNT(*) FROM orvserver.qmlog WHERE MFun = 9").c_str()) >= 1; }, 20s))
        << trace();
    ASSERT_TRUE(testsupport::WaitFor([&] { return connected(2) && published(2); }, 40s)) << server.Log();
    // New name.
    Db().Sql("UPDATE orvserver.qmipc SET MIPCName = 'Renamed' WHERE MIPCID = 2");
    announce();
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return atoi(Db().Scalar("SELECT COUNT(*) FROM orvserver.qmlog WHERE MFun = 9").c_str()) >= 2; }, 20s))
        << trace();
    ASSERT_TRUE(testsupport::WaitFor([&] { return connected(2) && published(2); }, 40s));
    EXPECT_EQ(Db().Scalar("SELECT MIPCName FROM orvserver.qmipc WHERE MIPCID = 2"), "Renamed") << "the edit is kept";
    // Disabled, then enabled again.
    int index = Index(2);
    Db().Sql("UPDATE orvserver.qmipc SET MEnable = 0 WHERE MIPCID = 2");
    announce();
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return RtspStatus("DESCRIBE", rtsp, "main" + std::to_string(index), "cam_admin", "c4mPass") == 404; },
        20s));
    Db().Sql("UPDATE orvserver.qmipc SET MEnable = 1 WHERE MIPCID = 2");
    announce();
    ASSERT_TRUE(testsupport::WaitFor([&] { return connected(2) && published(2); }, 40s));
    // Deleted.
    index = Index(2);
    Db().Sql("DELETE FROM orvserver.qmipc WHERE MIPCID = 2");
    announce();
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return RtspStatus("DESCRIBE", rtsp, "main" + std::to_string(index), "cam_admin", "c4mPass") == 404; },
        20s));
    EXPECT_TRUE(published(1));
    std::this_thread::sleep_for(3s);
    server.Stop();

    // Camera 1's files follow each other without a gap (a second of rounding
    // and one GOP at each roll).
    std::string out;
    Db().Sql("SELECT UNIX_TIMESTAMP(MStartDate), UNIX_TIMESTAMP(MStopDate) FROM orvserver.qmrecordfile WHERE "
             "MIPCID = 1 ORDER BY MStartDate",
             &out);
    std::vector<std::pair<long, long>> rows;
    size_t at = 0;
    while (at < out.size()) {
        long a, b;
        if (sscanf(out.c_str() + at, "%ld\t%ld", &a, &b) == 2)
            rows.push_back({a, b});
        size_t nl = out.find('\n', at);
        if (nl == std::string::npos)
            break;
        at = nl + 1;
    }
    ASSERT_GE(rows.size(), 1u);
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_LE(rows[i].first - rows[i - 1].second, 2) << "gap before file " << i;
}

namespace {

// The first picture whose successor follows it by a frame's time (a picture
// decoded without its reference shows no time); times.size() when none does.
size_t FirstPicture(const std::vector<int64_t> &times)
{
    for (size_t i = 0; i + 1 < times.size(); ++i) {
        int64_t step = testcam::ClockDifference(times[i + 1], times[i]);
        if (step > 0 && step <= 200)
            return i;
    }
    return times.size();
}

}  // namespace

// The alarm schedule holds a 3 s pre-record buffer (its trigger, the camera's
// alarm input, never fires here). A schedule recording started then begins
// about 3 s before its name's time. The client then sets the pre-record
// seconds to 0; a recording started 10 s later (three times the old buffer's
// span: older footage would show as such) begins at its name's second and
// carries the pictures' own rate at offset 132.
TEST(CameraClients, PreRecordSwitchedOffLeavesNoOldFootageInALaterRecording)
{
    testcam::TestCamera cam;
    ASSERT_TRUE(cam.Start()) << cam.error();
    Reset();
    FreshServerPort();
    AddCamera(1, "Clock", cam.Url("clock"));
    Db().Sql("INSERT INTO orvserver.qmevent (MEventID, MTriggerValue, MActionValue) VALUES (1, 1, 2)");
    Db().Sql("INSERT INTO orvserver.qmaction (MEventID, MImageNum, MFileDuration, MFilePreSave) VALUES (1, 0, 5, 3)");
    Schedule(1, 0, 1);
    Link(1, 1);
    Schedule(2, 1, 0);   // the recording, linked while it is wanted
    testsupport::TempDir unit("unit");
    testsupport::TempDir scratch("clock");
    DeskhubProcess server;
    ASSERT_TRUE(server.Start({{"DESKHUB_DRIVE_E", unit.path()}})) << server.Log();
    TestClient client;
    ASSERT_EQ(client.Login(kHost, server.port(), "cam_admin", "c4mPass"), SRV_LOGIN_SUCCESS);
    client.KeepAlive(kHost, server.port());
    auto announced = [&](int code, int object) {
        std::string count = "SELECT COUNT(*) FROM orvserver.qmlog WHERE MFun = " + std::to_string(LOG_FUN_MODIFY) +
                            " AND MObject = " + std::to_string(object);
        int before = atoi(Db().Scalar(count).c_str());
        client.Send(kHost, server.port(), EncodeCodeOnly(code));
        return testsupport::WaitFor([&] { return atoi(Db().Scalar(count).c_str()) > before; }, 10s);
    };
    auto rows = [] {
        return atoi(Db().Scalar("SELECT COUNT(*) FROM orvserver.qmrecordfile WHERE MFileType = 1 AND MIPCID = 1 AND "
                                "MType = 4")
                        .c_str());
    };
    // A schedule recording of about `seconds`; the local path of its file.
    auto record = [&](std::chrono::seconds seconds) -> std::string {
        int before = rows();
        Link(2, 1);
        if (!announced(CLT_SCHEDULE_CHANGED, LOG_OBJ_SCHEDULE))
            return "";
        std::this_thread::sleep_for(seconds);
        Db().Sql("DELETE FROM orvserver.qmipcschedule WHERE MScheduleID = 2");
        if (!announced(CLT_SCHEDULE_CHANGED, LOG_OBJ_SCHEDULE) ||
            !testsupport::WaitFor([&] { return rows() > before; }, 20s))
            return "";
        std::string stored = Db().Scalar("SELECT REPLACE(MFilePath, CHAR(92), '/') FROM orvserver.qmrecordfile WHERE "
                                         "MFileType = 1 AND MIPCID = 1 AND MType = 4 ORDER BY MStartDate DESC LIMIT 1");
        return stored.size() > 2 ? unit.path() + stored.substr(2) : "";
    };
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return Db().Scalar("SELECT MIsConnected FROM orvserver.qmipc WHERE MIPCID = 1") == "1"; }, 40s))
        << server.Log();
    // The alarm slot is applied 3 s after the open; then the buffer fills.
    std::this_thread::sleep_for(7s);

    std::string first = record(4s);
    ASSERT_FALSE(first.empty()) << server.Log();
    int64_t firstStart = testsupport::RecordingStartMs(first);
    std::vector<int64_t> firstTimes = testcam::ClockPictureTimes(first, scratch.path());
    size_t firstAt = FirstPicture(firstTimes);
    ASSERT_GT(firstStart, 0) << first;
    ASSERT_LT(firstAt, firstTimes.size()) << first;
    double ahead = testcam::ClockDifference(firstStart % ((int64_t)1 << 40), firstTimes[firstAt]) / 1000.0;
    EXPECT_GE(ahead, 1.5) << first << ": the pre-recorded seconds head the file";
    EXPECT_LE(ahead, 4.5) << first;

    // The buffer fills again, and is switched off.
    std::this_thread::sleep_for(4s);
    Db().Sql("UPDATE orvserver.qmaction SET MFilePreSave = 0 WHERE MEventID = 1");
    ASSERT_TRUE(announced(CLT_ALARM_CHANGED, LOG_OBJ_MOTION_ALARM));
    std::this_thread::sleep_for(10s);

    std::string later = record(8s);
    ASSERT_FALSE(later.empty()) << server.Log();
    server.Stop();
    int64_t start = testsupport::RecordingStartMs(later);
    std::vector<int64_t> times = testcam::ClockPictureTimes(later, scratch.path());
    size_t at = FirstPicture(times);
    ASSERT_GT(start, 0) << later;
    ASSERT_LT(at, times.size()) << later;
    // The name has whole seconds: the first picture lies in its second, give
    // or take a second.
    double late = testcam::ClockDifference(times[at], start % ((int64_t)1 << 40)) / 1000.0;
    EXPECT_GE(late, -1.0) << later << ": footage from before the recording started";
    EXPECT_LE(late, 2.0) << later;
    // The source's rate, from the times its pictures show.
    ASSERT_GT(times.size(), at + 100);
    double shown = testcam::ClockDifference(times.back(), times[at]) / 1000.0;
    double source = (times.size() - 1 - at) / shown;
    EXPECT_NEAR(testsupport::AviHeaderRate(later), source, source * 0.02) << later;
    RecordProperty("source_fps", std::to_string(source));
    RecordProperty("first_picture_after_name_s", std::to_string(late));
}

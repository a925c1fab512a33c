// A recording made by the deskhub program itself: a camera of type 0 on the
// test camera with a schedule covering now; the segment is closed and indexed
// when the server stops. A second run, the camera off, plays it to a client:
// the stream begins with the segment's first key picture, bit-exact.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "DeskhubProcess.h"
#include "DriveMap.h"
#include "PlaybackTime.h"
#include "TestCamera.h"
#include "playback_fixture.h"

using e2e::Db;
using e2e::DeskhubProcess;
using e2e::TestClient;

namespace {

// Two DeskhubProcess runs share the database and the directory behind drive E, so all the second
// one knows of the recording is what the first left in them. The test reads the indexed row
// itself, finds the file on disk and compares its picture hashes with what the client's stream
// delivers.
TEST(PlaybackDeskhubRecordedE2E, ServersOwnRecordingPlaysFromItsFirstKeyPictureBitExact)
{
    testcam::TestCamera cam;
    ASSERT_TRUE(cam.Start()) << cam.error();
    testsupport::TempDir store("pbdeskrec");
    std::string e = store / "E";
    mkdir(e.c_str(), 0755);
    ASSERT_EQ(0, testsupport::ClearCamerasAndRecordings(Db()));
    ASSERT_EQ(0, testsupport::SetRecordingParams(Db(), "E:", 30));
    ASSERT_EQ(0, Db().Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCType, MRTSPURL1, MRTSPURL2, MIPCIP, "
                          "MUserName, MPassword, MEnable, MProtocol, MIndex) VALUES (1, 'Gate', 0, '" +
                          cam.Url("h264main") + "', '', '127.0.0.1', '', '', 1, 1, -1)"));
    ASSERT_EQ(0, Db().Sql("INSERT INTO orvserver.qmschedule (MScheduleID, MScheduleName, MRangeStart, MRangeStop, "
                          "MEnable, MAlarmOrRcd, MEventID) VALUES (1, 'all', '2000-01-01', '2099-12-31', 1, 1, 0)"));
    // Seven rows, MWeek 0 to 6, each from 00:00:00 to 23:59:59, keep the schedule active whatever
    // day the test runs on.
    for (int d = 0; d < 7; ++d)
        ASSERT_EQ(0, Db().Sql("INSERT INTO orvserver.qmtimeslice (MScheduleID, MWeek, MStartHour, MStartMinute, "
                              "MStartSecond, MStopHour, MStopMinute, MStopSecond) VALUES (1, " +
                              std::to_string(d) + ", 0, 0, 0, 23, 59, 59)"));
    ASSERT_EQ(0, Db().Sql("INSERT INTO orvserver.qmipcschedule (MScheduleID, MIPCID) VALUES (1, 1)"));
    e2e::FreshServerPort();
    e2e::AddUser(pbtest::kUser, pbtest::kPassword, 0);
    // Both runs get the same environment, otherwise the second would not find the files the first
    // wrote under E.
    const std::map<std::string, std::string> env = {{"DESKHUB_DRIVE_E", e}};

    // First run: the server relays and records the camera for some seconds.
    {
        DeskhubProcess recorder;
        ASSERT_TRUE(recorder.Start(env)) << recorder.Log();
        // The ten seconds of recording below count from the moment the camera is connected, so a
        // slow connection does not shorten the segment.
        ASSERT_TRUE(testsupport::WaitFor(
            [&] { return Db().Scalar("SELECT MIsConnected FROM orvserver.qmipc WHERE MIPCID = 1") == "1"; },
            std::chrono::seconds(30)))
            << recorder.Log();
        sleep(10);
        EXPECT_EQ(0, recorder.Stop());
    }
    auto rows = [] {
        return atoi(Db().Scalar("SELECT COUNT(*) FROM orvserver.qmrecordfile WHERE MIPCID = 1 AND MFileType = 1")
                        .c_str());
    };
    ASSERT_GE(rows(), 1) << "the stop closes and indexes the segment; rows: "
                         << Db().Scalar("SELECT GROUP_CONCAT(CONCAT_WS(' ', MFilePath, MStartDate, MDuration)) "
                                        "FROM orvserver.qmrecordfile");
    // This query and the next use the same filter and order, so path and start time describe the
    // same row, the oldest recording. The recorder has stopped, so no new row can come between
    // them.
    std::string drive = Db().Scalar("SELECT MFilePath FROM orvserver.qmrecordfile WHERE MIPCID = 1 AND "
                                    "MFileType = 1 ORDER BY MStartDate LIMIT 1");
    std::string start = Db().Scalar("SELECT MStartDate FROM orvserver.qmrecordfile WHERE MIPCID = 1 AND "
                                    "MFileType = 1 ORDER BY MStartDate LIMIT 1");
    // The environment above reaches only the server process. This process needs its own mapping
    // before DriveToLocalPath can turn the row's E: path into one under the temporary directory.
    ASSERT_EQ(0, DriveMapSet('E', e));
    std::string local = DriveToLocalPath(drive);
    std::vector<std::string> md5 = pbtest::FileMd5s(local);
    ASSERT_GE(md5.size(), 50u) << local;
    // These are indexes into md5: a value of 3 means that the fourth picture is a key picture.
    std::vector<int> keys = pbtest::KeyFrames(local);
    ASSERT_FALSE(keys.empty());

    // Second run, the camera off: the recording plays to a client.
    ASSERT_EQ(0, Db().Sql("UPDATE orvserver.qmipc SET MEnable = 0"));
    e2e::FreshServerPort();
    DeskhubProcess server;
    ASSERT_TRUE(server.Start(env)) << server.Log();
    TestClient client;
    ASSERT_EQ(SRV_LOGIN_SUCCESS, client.Login("127.0.0.1", server.port(), pbtest::kUser, pbtest::kPassword));
    char when[256];
    // A start of 10:00:00 gives a request for 10:00:02, inside the segment but not at its edge.
    ASSERT_EQ(0, DateTimeIncrease(start.c_str(), 2, when));
    client.Send("127.0.0.1", server.port(), EncodeOpenPlayback(when, 1, 0));
    Datagram d = client.Expect({SRV_PLAYBACK_OPENED}, 5000);
    ASSERT_EQ(size_t(SIZE_PLAYBACK_OPENED), d.size()) << server.Log();
    // The slot is part of the stream's name: slot 0 is read at "single0".
    int slot = GetInt(d.data(), int(d.size()), off::PO_SLOT);
    pbtest::StreamReader reader;
    ASSERT_TRUE(reader.Start(pbtest::RtspUrl(server.rtspPort(), "single" + std::to_string(slot))));
    ASSERT_TRUE(testsupport::WaitFor([&] { return reader.Count() >= 5; }, std::chrono::seconds(20)));
    // 2 s in, within the first 5 s: from the segment's first key picture.
    auto frames = reader.Frames();
    // With a first key picture at index 3, md5[3] to md5[7] must equal frames 0 to 4. The wait
    // above guarantees five frames, and the second condition keeps the index inside md5.
    for (size_t i = 0; i < 5 && size_t(keys[0]) + i < md5.size(); i++)
        EXPECT_EQ(md5[size_t(keys[0]) + i], frames[i].md5) << "frame " << i << " after key " << keys[0];
    reader.Stop();
    Db().Sql("TRUNCATE TABLE orvserver.qmipc; TRUNCATE TABLE orvserver.qmrecordfile");
}

} // namespace

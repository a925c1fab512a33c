// A recording made by the server itself: the server's camera module relays the
// test camera and records it by schedule in a short segment; a client opens it
// over the protocol and the stream gives the segment's pictures from its
// first one, bit-exact.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "CIPCControlModule.h"
#include "CMySQLConfig.h"
#include "DriveMap.h"
#include "PlaybackServer.h"
#include "PlaybackTime.h"
#include "Streamrelay.h"
#include "StreamrelayManager.h"
#include "StreamrelayNames.h"
#include "TestCamera.h"
#include "TestDatabase.h"

using namespace pbe2e;
using pbtest::IndexOf;
using pbtest::StreamReader;

namespace {

// Index 0 is the oldest recording of camera 1, since the rows are ordered by start time and LIMIT
// takes one row at that offset. The drive must already be mapped in this process, or the path
// cannot be resolved to the temporary directory.
std::string LocalPathOfRow(testsupport::TestDatabase &db, int index)
{
    std::string drive = db.Scalar("SELECT MFilePath FROM orvserver.qmrecordfile WHERE MIPCID = 1 AND MFileType = 1 "
                                  "ORDER BY MStartDate LIMIT " +
                                  std::to_string(index) + ", 1");
    return DriveToLocalPath(drive);
}

// The server lives in this process, which lets the test reach the camera's relay object and
// shorten its segments. Recording is not stopped before playback, so the client opens a finished
// segment while the camera module is still running.
TEST(PlaybackRecordedE2E, ServerRecordingPlaysFromItsFirstPictureBitExact)
{
    testcam::TestCamera cam;
    ASSERT_TRUE(cam.Start()) << cam.error();
    testsupport::TestDatabase &db = testsupport::TestDatabase::Shared();
    ASSERT_EQ(0, testsupport::ClearCamerasAndRecordings(db));
    testsupport::TempDir store("pbrec");
    std::string e = store / "E";
    mkdir(e.c_str(), 0755);
    ASSERT_EQ(0, DriveMapSet('E', e));
    // The parameters, the camera and its schedule are all written before the server is
    // constructed, because its camera module takes them as it starts. REPLACE also copes with a
    // parameter row that is already there.
    for (const char *sql :
         {"REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MSaveDir', 'E:')",
          "REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MDirFreeSpace', '100')",
          "REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MAutoDeleteFile', '0')",
          "REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MRecordLength', '30')"})
        ASSERT_EQ(0, db.Sql(sql));
    ASSERT_EQ(0, db.Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCType, MRTSPURL1, MRTSPURL2, MIPCIP, "
                        "MUserName, MPassword, MEnable, MProtocol, MIndex) VALUES (1, 'Gate', 0, '" +
                        cam.Url("h264main") + "', '', '127.0.0.1', '', '', 1, 1, -1)"));
    ASSERT_EQ(0, db.Sql("INSERT INTO orvserver.qmschedule (MScheduleID, MScheduleName, MRangeStart, MRangeStop, "
                        "MEnable, MAlarmOrRcd, MEventID) VALUES (1, 'all', '2000-01-01', '2099-12-31', 1, 1, 0)"));
    // One full-day slice for each MWeek value from 0 to 6, so the schedule applies at any time the
    // test is run.
    for (int d = 0; d < 7; ++d)
        ASSERT_EQ(0, db.Sql("INSERT INTO orvserver.qmtimeslice (MScheduleID, MWeek, MStartHour, MStartMinute, "
                            "MStartSecond, MStopHour, MStopMinute, MStopSecond) VALUES (1, " +
                            std::to_string(d) + ", 0, 0, 0, 23, 59, 59)"));
    ASSERT_EQ(0, db.Sql("INSERT INTO orvserver.qmipcschedule (MScheduleID, MIPCID) VALUES (1, 1)"));

    // The server's own camera module takes the camera and its schedule as it starts.
    PlaybackServer server;
    ASSERT_TRUE(server.ok());
    CIPCControlModule &cameras = server.cameras();
    // The relay is fetched and changed only after the database shows the camera as connected.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return db.Scalar("SELECT MIsConnected FROM orvserver.qmipc WHERE MIPCID = 1") == "1"; },
        std::chrono::seconds(30)));
    CStreamrelay *relay = cameras.GetRelayManager()->GetIpCamera(1);
    ASSERT_NE(nullptr, relay);
    // The relay is already running here, so its duration limit is changed under its own lock.
    relay->IpcLock();
    relay->m_nSaveAviMaxDuration = 6;   // short segments
    relay->IpcUnLock();
    // Counts the rows of file type 1 for the camera. The number can go on growing while the test
    // runs, so the later queries pick the row with the earliest start instead of relying on the
    // count.
    auto rows = [&] {
        return atoi(db.Scalar("SELECT COUNT(*) FROM orvserver.qmrecordfile WHERE MIPCID = 1 AND MFileType = 1")
                        .c_str());
    };
    ASSERT_TRUE(testsupport::WaitFor([&] { return rows() >= 1; }, std::chrono::seconds(60)))
        << "the camera module recorded a segment; rows: "
        << db.Scalar("SELECT GROUP_CONCAT(CONCAT_WS(' ', MFileType, MType, MStartDate, MDuration)) FROM "
                     "orvserver.qmrecordfile");
    std::string first = LocalPathOfRow(db, 0);
    std::vector<std::string> md5First = pbtest::FileMd5s(first);
    ASSERT_GE(md5First.size(), 10u) << first;
    // Same filter and order as LocalPathOfRow with index 0, so this start time belongs to the file
    // hashed above. Later segments start later and do not change which row comes first.
    std::string start = db.Scalar("SELECT MStartDate FROM orvserver.qmrecordfile WHERE MIPCID = 1 AND "
                                  "MFileType = 1 ORDER BY MStartDate LIMIT 1");
    char when[256];
    // For a segment that starts at 10:00:00 the client asks for 10:00:02.
    ASSERT_EQ(0, DateTimeIncrease(start.c_str(), 2, when));

    Client client;
    ASSERT_TRUE(client.Login(server.udpPort()));
    client.Send(server.udpPort(), EncodeOpenPlayback(when, 1, 0));
    Datagram d = client.Expect({SRV_PLAYBACK_OPENED});
    // The size is checked before the slot is read, so a missing or different answer ends the test
    // here instead of giving a meaningless slot.
    ASSERT_EQ(size_t(SIZE_PLAYBACK_OPENED), d.size());
    int slot = GetInt(d.data(), int(d.size()), off::PO_SLOT);
    StreamReader reader;
    ASSERT_TRUE(reader.Start(server.Url("single" + std::to_string(slot))));
    ASSERT_TRUE(testsupport::WaitFor([&] { return reader.Count() >= 5; }, std::chrono::seconds(20)));
    // 2 s into a segment under 10 s: the seek lands on the segment's start,
    // and the stream begins with its first key picture.
    std::vector<int> keys = pbtest::KeyFrames(first);
    // keys[0] is used as an index below and must exist.
    ASSERT_FALSE(keys.empty());
    auto frames = reader.Frames();
    // Frame 0 of the stream is matched with the hash at keys[0], frame 1 with the one after it,
    // and so on. If the file has fewer than five pictures from there on, the loop ends at the last
    // hash.
    for (size_t i = 0; i < 5 && size_t(keys[0]) + i < md5First.size(); i++)
        EXPECT_EQ(md5First[size_t(keys[0]) + i], frames[i].md5) << "frame " << i << " after key " << keys[0];
    // The reader ends its stream while the server is still up; the server is destroyed only when
    // the test returns.
    reader.Stop();
}

} // namespace

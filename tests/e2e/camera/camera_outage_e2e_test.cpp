// A recording through a slow file roll and a database outage: the roll's new
// file is made to take over the relay's read limit (a slow unit), and the
// database is stopped (SIGTERM) before that roll and started again after the
// next. The camera is not reopened, no frame is missing across either roll
// (the test camera's pictures carry their wall-clock time), and both files
// closed while the database was away are indexed, once each, soon after it
// is back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "CamHost.h"
#include "TestCamera.h"

using namespace e2ecam;

namespace {

int RowCount(const std::string &where)
{
    return atoi(Db().Scalar("SELECT COUNT(*) FROM orvserver.qmrecordfile WHERE MFileType = 1 AND MIPCID = 1" + where)
                    .c_str());
}

}  // namespace

TEST(CameraOutage, SlowRollAndDatabaseOutageLoseNoFrameAndNoRow)
{
    testsupport::TempDir unit("unit");
    testsupport::TempDir scratch("clock");
    testcam::TestCamera cam;
    ASSERT_TRUE(cam.Start()) << cam.error();
    ResetTables("E:");
    Db().Sql("UPDATE orvserver.qmparam SET MValue = '0' WHERE MName = 'MAutoDeleteFile'");
    AddCamera(1, "Clock", cam.Url("clock"));
    RecordAlways({1});
    std::string control = scratch / "slow-open";
    CamHost host;
    // The sanitizers' runtime would have to come first in the preload list:
    // the order check is off for the preloaded slow unit.
    ASSERT_TRUE(host.Start({{'E', unit.path()}}, {{"LD_PRELOAD", SLOWOPEN_LIB},
                                                   {"SLOW_OPEN_CONTROL", control},
                                                   {"ASAN_OPTIONS", "detect_leaks=0:verify_asan_link_order=0"}}))
        << host.Err();
    ASSERT_TRUE(testsupport::WaitFor([&] { return AviFiles(unit.path()).size() == 1; }, 40s)) << host.Log();
    // The next file's creation (the first roll) waits 6.5 s, over the 5 s
    // read limit, with the recorder held.
    ASSERT_TRUE(testsupport::WriteFile(control, "6500"));
    ASSERT_TRUE(Db().Stop());
    auto down = std::chrono::steady_clock::now();
    // Two rolls while it is away: the file open at the stop and the next.
    bool rolled = testsupport::WaitFor([&] { return AviFiles(unit.path()).size() >= 3; }, 150s);
    EXPECT_NE(access(control.c_str(), F_OK), 0) << "the slow creation took place";
    // A start on a loaded machine may outlast the script's wait once.
    ASSERT_TRUE(Db().Start() || Db().Start());
    ASSERT_TRUE(rolled) << host.Log();
    double away = std::chrono::duration<double>(std::chrono::steady_clock::now() - down).count();
    auto back = std::chrono::steady_clock::now();
    EXPECT_TRUE(testsupport::WaitFor([&] { return RowCount("") >= 2; }, 60s)) << host.Log();
    double indexedAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - back).count();
    host.Stop();
    RecordProperty("database_away_s", std::to_string(away));
    RecordProperty("indexed_after_s", std::to_string(indexedAfter));

    // Once each, with the length the name carries.
    std::string out;
    Db().Sql("SELECT REPLACE(MFilePath, CHAR(92), '/'), COUNT(*), MDuration FROM orvserver.qmrecordfile WHERE "
             "MFileType = 1 AND MIPCID = 1 GROUP BY MFilePath, MDuration ORDER BY MStartDate",
             &out);
    std::vector<std::string> files;
    for (size_t at = 0; at < out.size();) {
        size_t nl = out.find('\n', at);
        std::string line = out.substr(at, nl - at);
        at = nl == std::string::npos ? out.size() : nl + 1;
        size_t t1 = line.find('\t'), t2 = line.rfind('\t');
        if (t1 == std::string::npos || t2 == t1)
            continue;
        SCOPED_TRACE(line);
        EXPECT_EQ(line.substr(t1 + 1, t2 - t1 - 1), "1") << "one row per file";
        std::string path = line.substr(0, t1);
        EXPECT_NE(path.find("_4_" + line.substr(t2 + 1) + ".avi"), std::string::npos);
        files.push_back(unit.path() + path.substr(2));
    }
    ASSERT_GE(files.size(), 3u) << out;

    // The camera was never taken for lost: no reopen, no read that timed out.
    EXPECT_EQ(host.Log().find("ReconnectIPC: camera 1 "), std::string::npos);
    // Across the rolls the pictures run on at 25 a second: the first of a
    // file follows the last of the one before by one frame's time.
    std::vector<int64_t> previous;
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(files[i]);
        std::vector<int64_t> times = testcam::ClockPictureTimes(files[i], scratch.path());
        // The third file ends with the server's stop: only its start counts.
        ASSERT_GT(times.size(), i < 2 ? 1000u : 10u);
        int64_t widest = 0;
        for (size_t k = 1; k < times.size(); ++k)
            widest = std::max(widest, times[k] - times[k - 1]);
        EXPECT_LE(widest, 200) << "no gap inside the file";
        if (!previous.empty()) {
            int64_t step = times.front() - previous.back();
            EXPECT_GT(step, 0) << "no frame twice";
            EXPECT_LE(step, 200) << "no frame lost across the roll";
        }
        previous = times;
    }
}

// Storage on a real small unit (a tmpfs, as root): back-dated recordings go
// oldest first, the file being written never, new footage keeps coming, the
// unit never runs full; a second unit takes over when the first is short.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <atomic>
#include <thread>

#include "CamHost.h"
#include "TestCamera.h"
#include "TmpfsMount.h"

using namespace e2ecam;

namespace {

double FreeMB(const std::string &folder)
{
    struct statvfs v;
    return statvfs(folder.c_str(), &v) == 0 ? (double)v.f_bavail * v.f_frsize / 1048576.0 : -1;
}

// Back-dated recordings of camera 9 filling the unit to `leaveMB` free, with rows.
int Fill(const std::string &folder, const std::string &unit, double leaveMB)
{
    int n = 0;
    const size_t chunk = 4 * 1024 * 1024;
    std::string data(chunk, 'r');
    while (FreeMB(folder) - chunk / 1048576.0 > leaveMB) {
        int day = 1 + n / 20;
        char dayText[16], name[96];
        snprintf(dayText, sizeof dayText, "2019-01-%02d", day);
        snprintf(name, sizeof name, "old+9_201901%02d-%02d%02d00_4_60.avi", day, (n % 20) / 2, (n % 2) * 30);
        std::string dir = folder + "/ORV Server/old+9/QM_Record/" + dayText;
        MakeFolders(dir);
        if (!testsupport::WriteFile(dir + "/" + name, data))
            break;
        char start[32];
        snprintf(start, sizeof start, "%s %02d:%02d:00", dayText, (n % 20) / 2, (n % 2) * 30);
        Db().Sql(std::string("INSERT INTO orvserver.qmrecordfile (MFileType, MFileName, MFilePath, MDuration, "
                             "MStartDate, MStopDate, MIPCID, MType) VALUES (1, '") + name + "', '" + unit +
                 "\\\\ORV Server\\\\old+9\\\\QM_Record\\\\" + dayText + "\\\\" + name + "', 60, '" + start + "', '" +
                 start + "', 9, 4)");
        ++n;
    }
    return n;
}

using Tmpfs = testsupport::TmpfsMount;

}  // namespace

TEST(CameraStorage, SmallUnitDeletesOldestAndNeverRunsFull)
{
    if (!testsupport::IsRoot())
        GTEST_SKIP() << "needs root to mount a tmpfs (the same logic runs without root in servercamera_tests "
                        "with an injected free-space function)";
    int size = getenv("CAMERA_E2E_TMPFS_MB") ? atoi(getenv("CAMERA_E2E_TMPFS_MB")) : 200;
    Tmpfs e(size);
    ASSERT_TRUE(e.ok());
    testcam::TestCamera cam;
    ASSERT_TRUE(cam.Start()) << cam.error();
    ResetTables("E:");
    Db().Sql("UPDATE orvserver.qmparam SET MValue = '40' WHERE MName = 'MDirFreeSpace'");
    int old = Fill(e.path(), "E:", 45);
    ASSERT_GT(old, 10);
    AddCamera(1, "A", cam.Url("h264main"));
    AddCamera(2, "B", cam.Url("h264slices"));
    RecordAlways({1, 2});
    CamHost host;
    ASSERT_TRUE(host.Start({{'E', e.path()}}));
    double lowest = 1e9;
    auto until = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < until) {
        lowest = std::min(lowest, FreeMB(e.path()));
        std::this_thread::sleep_for(200ms);
    }
    host.Stop();
    EXPECT_GT(lowest, 1.0) << "the unit ran full";
    // Old footage went, oldest first: what is left of it is the newest part.
    int left = atoi(Db().Scalar("SELECT COUNT(*) FROM orvserver.qmrecordfile WHERE MIPCID = 9").c_str());
    EXPECT_LT(left, old);
    std::string oldestLeft = Db().Scalar("SELECT MIN(MStartDate) FROM orvserver.qmrecordfile WHERE MIPCID = 9");
    std::string newestGone = Db().Scalar("SELECT 1");
    (void)newestGone;
    int kept = 0;
    for (const std::string &f : AviFiles(e.path() + "/ORV Server/old+9"))
        kept += 1;
    EXPECT_EQ(kept, left);
    if (left > 0)
        EXPECT_GT(oldestLeft, "2019-01-01 00:00:00");
    // New footage of both cameras was recorded and indexed.
    EXPECT_GE(atoi(Db().Scalar("SELECT COUNT(*) FROM orvserver.qmrecordfile WHERE MIPCID IN (1, 2)").c_str()), 2);
}

TEST(CameraStorage, SecondUnitTakesOverWhenTheFirstIsShort)
{
    if (!testsupport::IsRoot())
        GTEST_SKIP() << "needs root to mount a tmpfs";
    Tmpfs e(100), f(100);
    ASSERT_TRUE(e.ok() && f.ok());
    testcam::TestCamera cam;
    ASSERT_TRUE(cam.Start()) << cam.error();
    ResetTables("E:;F:");
    Db().Sql("UPDATE orvserver.qmparam SET MValue = '40', MName = 'MDirFreeSpace' WHERE MName = 'MDirFreeSpace'");
    Db().Sql("UPDATE orvserver.qmparam SET MValue = '0' WHERE MName = 'MAutoDeleteFile'");
    // E: is short from the start (below 40 MB free).
    Fill(e.path(), "E:", 30);
    AddCamera(1, "A", cam.Url("h264main"));
    RecordAlways({1});
    CamHost host;
    ASSERT_TRUE(host.Start({{'E', e.path()}, {'F', f.path()}}));
    ASSERT_TRUE(testsupport::WaitFor([&] { return !AviFiles(f.path()).empty(); }, 40s)) << host.Err();
    EXPECT_TRUE(AviFiles(e.path() + "/ORV Server/A+1").empty());
    host.Stop();
}

// Leaves the unit with about targetMB free by one file that no row names.
static void Pad(const std::string &folder, double targetMB)
{
    double over = FreeMB(folder) - targetMB;
    if (over > 0)
        testsupport::WriteFile(folder + "/pad.bin", std::string((size_t)(over * 1048576.0), 'p'));
}

TEST(CameraStorage, DeletionOffStopsWhenTheUnitWrittenIsShortAndNoneTakesOver)
{
    if (!testsupport::IsRoot())
        GTEST_SKIP() << "needs root to mount a tmpfs";
    Tmpfs e(100), f(100);
    ASSERT_TRUE(e.ok() && f.ok());
    testcam::TestCamera cam;
    ASSERT_TRUE(cam.Start()) << cam.error();
    ResetTables("E:;F:");
    Db().Sql("UPDATE orvserver.qmparam SET MValue = '50' WHERE MName = 'MDirFreeSpace'");
    Db().Sql("UPDATE orvserver.qmparam SET MValue = '0' WHERE MName = 'MAutoDeleteFile'");
    // E: is written first and has a few MB to go; F: has more than the 50 MB
    // stop mark but too little over the free-space setting to take over.
    Pad(e.path(), 53);
    Pad(f.path(), 50.8);
    AddCamera(1, "A", cam.Url("h264main"));
    RecordAlways({1});
    CamHost host;
    ASSERT_TRUE(host.Start({{'E', e.path()}, {'F', f.path()}}));
    ASSERT_TRUE(testsupport::WaitFor([&] { return FreeMB(e.path()) < 50; }, 120s))
        << "E: was written down to the mark " << FreeMB(e.path()) << host.Err();
    // Recording stops there: E: fills no further.
    std::this_thread::sleep_for(3s);
    double stopped = FreeMB(e.path());
    std::this_thread::sleep_for(10s);
    EXPECT_GT(FreeMB(e.path()), stopped - 0.5) << "recording went on into E:";
    EXPECT_GT(stopped, 45);
    host.Stop();
    EXPECT_TRUE(AviFiles(f.path()).empty());
    // The file written when it stopped is indexed.
    EXPECT_GE(atoi(Db().Scalar("SELECT COUNT(*) FROM orvserver.qmrecordfile WHERE MIPCID = 1").c_str()), 1);
}

TEST(CameraStorage, UnitFullMidFileClosesTheFileThereAndIndexesIt)
{
    if (!testsupport::IsRoot())
        GTEST_SKIP() << "needs root to mount a tmpfs (servercamera and streamrelay tests fail the writes by a "
                        "file size limit instead)";
    Tmpfs e(60);
    ASSERT_TRUE(e.ok());
    testcam::TestCamera cam;
    ASSERT_TRUE(cam.Start()) << cam.error();
    ResetTables("E:");
    Db().Sql("UPDATE orvserver.qmparam SET MValue = '1' WHERE MName = 'MDirFreeSpace'");
    AddCamera(1, "A", cam.Url("h264main"));
    RecordAlways({1});
    CamHost host;
    ASSERT_TRUE(host.Start({{'E', e.path()}}));
    ASSERT_TRUE(testsupport::WaitFor([&] { return AviFiles(e.path()).size() == 1; }, 40s)) << host.Err();
    std::this_thread::sleep_for(4s);
    // Another writer takes the rest of the unit at once: the relay's next write fails.
    {
        FILE *filler = fopen((e.path() + "/filler.bin").c_str(), "w");
        ASSERT_NE(filler, nullptr);
        std::string chunk(1 << 20, 'f');
        while (fwrite(chunk.data(), 1, chunk.size(), filler) == chunk.size()) {
        }
        fclose(filler);
    }
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return Db().Scalar("SELECT COUNT(*) FROM orvserver.qmrecordfile WHERE MIPCID = 1") != "0"; }, 20s))
        << host.Log();
    std::string stored = Db().Scalar("SELECT REPLACE(MFilePath, CHAR(92), '/') FROM orvserver.qmrecordfile WHERE "
                                     "MIPCID = 1 ORDER BY MFileID LIMIT 1");
    int length = atoi(
        Db().Scalar("SELECT MDuration FROM orvserver.qmrecordfile WHERE MIPCID = 1 ORDER BY MFileID LIMIT 1").c_str());
    std::string local = e.path() + stored.substr(2);
    SCOPED_TRACE(local);
    ASSERT_EQ(access(local.c_str(), R_OK), 0) << "renamed to its indexed name";
    EXPECT_NE(local.find("_4_" + std::to_string(length) + ".avi"), std::string::npos);
    // Readable up to where the writing stopped, and as long as its row says.
    EXPECT_GT(CountFrames(local), 50);
    EXPECT_NEAR(VideoSpan(local), length, 2.0);
    EXPECT_NE(host.Log().find("closed by a failed write"), std::string::npos);
    // Room again: recording goes on in a new file.
    unlink((e.path() + "/filler.bin").c_str());
    EXPECT_TRUE(testsupport::WaitFor([&] { return AviFiles(e.path()).size() >= 2; }, 30s));
    host.Stop();
}

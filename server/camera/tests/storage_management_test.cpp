// Deleting the oldest recordings, timed deletion and the unit choice, on real
// files and rows, with an injected free-space function.
#include <time.h>

#include <map>
#include <mutex>

#include "CIPCControlModule.h"
#include "camera_test_support.h"

namespace {

class Storage : public CameraDbTest {
protected:
    void SetUp() override
    {
        CameraDbTest::SetUp();
        module_.SetFreeSpaceFunction([this](const std::string &u) {
            std::lock_guard<std::mutex> lock(spaceLock_);
            auto it = space_.find(u);
            return it == space_.end() ? -1.0 : it->second;
        });
        space_["E:"] = 1e6;
        space_["F:"] = 1e6;
        // Running, as the deletion work only runs in a running module.
        ASSERT_EQ(0, module_.Init());
        testsupport::WaitFor([] { return false; }, std::chrono::milliseconds(300));
    }
    void TearDown() override
    {
        module_.Uninit();
        CameraDbTest::TearDown();
    }

    // A recording of `bytes` bytes on unit (folder) dated day (YYYY-MM-DD)
    // with its row; returns the local path.
    std::string Add(const std::string &unitFolder, const std::string &unit, const std::string &day, int hour,
                    size_t bytes, int camera = 1)
    {
        std::string cam = "cam+" + std::to_string(camera);
        std::string folder = unitFolder + "/ORV Server/" + cam + "/QM_Record/" + day;
        MakeFolders(folder);
        char name[128];
        snprintf(name, sizeof name, "cam+%d_%s%s%s-%02d0000_4_60.avi", camera, day.substr(0, 4).c_str(),
                 day.substr(5, 2).c_str(), day.substr(8, 2).c_str(), hour);
        std::string local = folder + "/" + name;
        testsupport::WriteFile(local, std::string(bytes, 'x'));
        std::string stored = unit + "\\\\ORV Server\\\\" + cam + "\\\\QM_Record\\\\" + day + "\\\\" + name;
        char start[64];
        snprintf(start, sizeof start, "%s %02d:00:00", day.c_str(), hour);
        EXPECT_EQ(0, db_->Sql(std::string("INSERT INTO orvserver.qmrecordfile (MFileType, MFileName, MFilePath, "
                                          "MDuration, MStartDate, MStopDate, MIPCID, MType) VALUES (1, '") +
                              name + "', '" + stored + "', 60, '" + start + "', '" + start + "', " +
                              std::to_string(camera) + ", 4)"));
        return local;
    }

    static std::string Today(int daysBack = 0)
    {
        time_t t = time(nullptr) - (time_t)daysBack * 86400;
        struct tm lt;
        localtime_r(&t, &lt);
        char text[16];
        strftime(text, sizeof text, "%Y-%m-%d", &lt);
        return text;
    }

    CIPCControlModule module_{nullptr};
    void Space(const std::string &unit, double mb)
    {
        std::lock_guard<std::mutex> lock(spaceLock_);
        if (mb < 0)
            space_.erase(unit);
        else
            space_[unit] = mb;
    }
    // Settings the module reads only at Init.
    void Restart()
    {
        module_.Uninit();
        ASSERT_EQ(0, module_.Init());
    }

    std::mutex spaceLock_;
    std::map<std::string, double> space_;
};

}  // namespace

TEST_F(Storage, OldestGoFirstAndRunEndsPast200MiB)
{
    Param("MAutoDeleteFile", "1");
    // Sparse-free: 3 files of 90 MiB (truncate keeps it quick).
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i) {
        std::string p = Add(e_, "E:", "2019-01-0" + std::to_string(i + 1), 10, 1);
        truncate(p.c_str(), 90LL * 1024 * 1024);
        files.push_back(p);
    }
    ASSERT_EQ(0, module_.AutoDelFile());
    // 3 x 90 MiB is the first sum past 200 MiB.
    EXPECT_FALSE(Exists(files[0]));
    EXPECT_FALSE(Exists(files[1]));
    EXPECT_FALSE(Exists(files[2]));
    EXPECT_TRUE(Exists(files[3]));
    EXPECT_EQ(Count("1"), 1);
    // Emptied day folders and camera folders go with them.
    EXPECT_FALSE(Exists(e_ + "/ORV Server/cam+1/QM_Record/2019-01-01"));
}

TEST_F(Storage, UnreachableUnitKeepsItsRowsAndTheWalkGoesOn)
{
    Param("MAutoDeleteFile", "1");
    // G: is a NAS mount point with nothing mounted: its rows are older.
    testsupport::TempDir nas("nas");
    ASSERT_EQ(0, DriveMapSet('G', nas.path(), true));
    std::string g1 = Add(nas.path(), "G:", "2018-05-01", 1, 10);
    std::string g2 = Add(nas.path(), "G:", "2018-05-02", 1, 10);
    std::string e1 = Add(e_, "E:", "2019-01-01", 1, 10);
    ASSERT_EQ(0, module_.AutoDelFile());
    EXPECT_EQ(Count("MFilePath LIKE 'G:%'"), 2);     // kept
    EXPECT_TRUE(Exists(g1) && Exists(g2));
    EXPECT_EQ(Count("MFilePath LIKE 'E:%'"), 0);     // the walk went past them
    EXPECT_FALSE(Exists(e1));
}

TEST_F(Storage, MissingFileLosesItsRowUndeletableFileKeepsIt)
{
    Param("MAutoDeleteFile", "1");
    std::string gone = Add(e_, "E:", "2019-01-01", 1, 10);
    unlink(gone.c_str());
    // A row whose path points outside the recording layout is never acted on.
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmrecordfile (MFileType, MFileName, MFilePath, MStartDate, MIPCID) "
                          "VALUES (1, 'x', 'E:\\\\..\\\\..\\\\etc\\\\passwd', '2018-01-01 00:00:00', 1)"));
    std::string victim = e_ + "/../outside.txt";
    testsupport::WriteFile(victim, "keep");
    ASSERT_EQ(0, module_.AutoDelFile());
    EXPECT_EQ(Count("MFileName = 'x'"), 1);
    EXPECT_EQ(Count("MFileName <> 'x'"), 0);
    EXPECT_TRUE(Exists(victim));
    unlink(victim.c_str());
}

TEST_F(Storage, ModeTwoRemovesTheWholeDayButNeverToday)
{
    Param("MAutoDeleteFile", "2");
    std::string a = Add(e_, "E:", "2019-01-01", 1, 10);
    std::string b = Add(e_, "E:", "2019-01-01", 2, 10);
    std::string stray = e_ + "/ORV Server/cam+1/QM_Record/2019-01-01/unindexed.avi";
    testsupport::WriteFile(stray, "x");
    std::string c = Add(e_, "E:", "2019-01-02", 1, 10);
    ASSERT_EQ(0, module_.AutoDelFile());
    EXPECT_FALSE(Exists(e_ + "/ORV Server/cam+1/QM_Record/2019-01-01"));
    EXPECT_EQ(Count("MStartDate < '2019-01-02'"), 0);   // stale rows of the day went
    EXPECT_TRUE(Exists(c));                             // the run ended with that day

    // Today's folder stays even when its files are the oldest rows.
    Empty({"qmrecordfile"});
    std::string t1 = Add(e_, "E:", Today(), 0, 10);
    std::string t2 = Add(e_, "E:", Today(), 1, 10);
    ASSERT_EQ(0, module_.AutoDelFile());
    EXPECT_TRUE(Exists(e_ + "/ORV Server/cam+1/QM_Record/" + Today()));
    (void)t1;
    (void)t2;

    // A past day still written into (a recording begun before midnight) keeps that recording.
    Empty({"qmrecordfile"});
    std::string closed = Add(e_, "E:", "2019-02-01", 1, 10);
    std::string open = e_ + "/ORV Server/cam+1/QM_Record/2019-02-01/cam+1_20190201-235900_4.avi";
    testsupport::WriteFile(open, "x");
    ASSERT_EQ(0, module_.AutoDelFile());
    EXPECT_FALSE(Exists(closed));
    EXPECT_TRUE(Exists(open));
}

TEST_F(Storage, TimedDeletionRemovesExactlyRowsAtOrBeforeTheBound)
{
    Param("MKeepRecordDays", "10");
    Param("MEnableTimedDeletion", "1");
    Restart();
    // Rows at the bound, a second younger, and older ones, with files.
    std::vector<std::string> old;
    for (int i = 0; i < 450; ++i)   // more than one batch
        old.push_back(Add(e_, "E:", Today(12 + i % 3), i % 24, 1, 100 + i / 24));
    std::string young = Add(e_, "E:", Today(2), 1, 1);
    time_t bound = time(nullptr) - 10 * 86400;
    char at[32], younger[32];
    struct tm lt;
    localtime_r(&bound, &lt);
    strftime(at, sizeof at, "%Y-%m-%d %H:%M:%S", &lt);
    time_t plus = bound + 5;
    localtime_r(&plus, &lt);
    strftime(younger, sizeof younger, "%Y-%m-%d %H:%M:%S", &lt);
    ASSERT_EQ(0, db_->Sql(std::string("INSERT INTO orvserver.qmrecordfile (MFileType, MFileName, MFilePath, MStartDate, "
                                      "MIPCID) VALUES (1, 'edge', 'E:\\\\ORV Server\\\\e+9\\\\QM_Record\\\\2000-01-01\\\\edge.avi', '") +
                          at + "', 9), (1, 'young', 'E:\\\\ORV Server\\\\e+9\\\\QM_Record\\\\2000-01-01\\\\y.avi', '" +
                          younger + "', 9)"));
    ASSERT_EQ(0, module_.CheckTimedDeletion());
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(MFileName ORDER BY MFileName) FROM orvserver.qmrecordfile WHERE MIPCID = 9"),
              "young");
    EXPECT_EQ(Count("MIPCID <> 9"), 1);   // the young recording
    EXPECT_TRUE(Exists(young));
    for (const std::string &p : old)
        ASSERT_FALSE(Exists(p)) << p;
}

TEST_F(Storage, DiskCheckSwitchesUnitsAndStopsWithDeletionOff)
{
    Param("MSaveDir", "E:;F:");
    Param("MDirFreeSpace", "100");
    Space("E:", 50);
    Space("F:", 99);
    ASSERT_EQ(0, module_.SetSaveDir());
    EXPECT_EQ(module_.GetCurrentSaveDir(), "E:");   // none has room: the first
    Space("F:", 101);    // 1 MB over: not taken over
    ASSERT_EQ(0, module_.CheckDiskSpace());
    EXPECT_EQ(module_.GetCurrentSaveDir(), "E:");
    Space("F:", 102);
    ASSERT_EQ(0, module_.CheckDiskSpace());
    EXPECT_EQ(module_.GetCurrentSaveDir(), "F:");
    // A unit that cannot be measured is never chosen.
    Space("F:", -1);
    Space("E:", 500);
    ASSERT_EQ(0, module_.CheckDiskSpace());
    EXPECT_EQ(module_.GetCurrentSaveDir(), "E:");
}

TEST_F(Storage, EmptySaveDirTakesTheProgramUnit)
{
    Param("MSaveDir", "");
    ASSERT_EQ(0, module_.SetSaveDir());
    EXPECT_EQ(module_.GetCurrentSaveDir(), "C:");
    EXPECT_EQ(Scalar("SELECT MValue FROM orvserver.qmparam WHERE MName = 'MSaveDir'"), "C:");
}

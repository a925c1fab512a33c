// A recording left open by a killed server is finished, renamed with its
// length and indexed at the next start; rows of files gone from a reachable
// unit are dropped, rows of an unreachable unit stay.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "CIPCControlModule.h"
#include "camera_test_support.h"

using namespace std::chrono_literals;

namespace {

class InterruptedRecording : public CameraDbTest {
protected:
    void TearDown() override
    {
        module_.Uninit();
        CameraDbTest::TearDown();
    }
    // An AVI cut off like one whose writer was killed: no index, sizes wrong.
    std::string Interrupted(const std::string &folder, const std::string &name, double keep)
    {
        MakeFolders(folder);
        std::string full = dir_ / "full.avi";
        EXPECT_EQ(0, testsupport::RunCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                              "testsrc=size=320x240:rate=25", "-t", "6", "-c:v", "mpeg4", "-g", "25",
                                              "-f", "avi", full}));
        std::string data = testsupport::ReadFile(full);
        std::string path = folder + "/" + name;
        testsupport::WriteFile(path, data.substr(0, (size_t)(data.size() * keep)));
        return path;
    }
    CIPCControlModule module_{nullptr};
};

}  // namespace

TEST_F(InterruptedRecording, FinishedRenamedAndIndexed)
{
    std::string folder = e_ + "/ORV Server/Gate 5+5/QM_Record/2019-10-18";
    std::string open = Interrupted(folder, "Gate 5+5_20191018-140509_4.avi", 0.6);
    // One with its row already is left alone.
    std::string indexed = folder + "/Gate 5+5_20191018-150000_4.avi";
    testsupport::WriteFile(indexed, "x");
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmrecordfile (MFileType, MFileName, MFilePath, MStartDate, MIPCID) "
                          "VALUES (1, 'r', 'E:\\\\ORV Server\\\\Gate 5+5\\\\QM_Record\\\\2019-10-18\\\\"
                          "Gate 5+5_20191018-150000_4.avi', '2019-10-18 15:00:00', 5)"));
    ASSERT_EQ(0, module_.Init());

    EXPECT_FALSE(Exists(open));
    std::string row = Scalar("SELECT CONCAT_WS('|', MFileName, MDuration, MStartDate, MIPCID, MType) FROM "
                             "orvserver.qmrecordfile WHERE MFileName LIKE '%140509%'");
    ASSERT_NE(row, "");
    int length = atoi(Scalar("SELECT MDuration FROM orvserver.qmrecordfile WHERE MFileName LIKE '%140509%'").c_str());
    EXPECT_GE(length, 2);
    EXPECT_LE(length, 4);
    EXPECT_EQ(row, "Gate 5+5_20191018-140509_4_" + std::to_string(length) + ".avi|" + std::to_string(length) +
                       "|2019-10-18 14:05:09|5|4");
    std::string finished = folder + "/Gate 5+5_20191018-140509_4_" + std::to_string(length) + ".avi";
    ASSERT_TRUE(Exists(finished));
    std::string errors;
    EXPECT_EQ(0, testsupport::RunCommand({"ffmpeg", "-v", "error", "-i", finished, "-f", "null", "-"}, &errors));
    EXPECT_EQ(errors, "");
    std::string out;
    ASSERT_EQ(0, testsupport::RunCommand({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                          "csv=p=0", finished},
                                         &out));
    EXPECT_NEAR(atof(out.c_str()), length, 1.0);
    EXPECT_TRUE(Exists(indexed));
    EXPECT_EQ(Count("MFileName = 'r'"), 1);
}

TEST_F(InterruptedRecording, RowsOfMissingFilesGoOnlyFromReachableUnits)
{
    testsupport::TempDir nas("nas");
    ASSERT_EQ(0, DriveMapSet('G', nas.path(), true));   // a mount point with nothing mounted
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmrecordfile (MFileType, MFileName, MFilePath, MStartDate, MIPCID) "
                          "VALUES (1, 'gone', 'E:\\\\ORV Server\\\\c+1\\\\QM_Record\\\\2019-10-18\\\\gone.avi', "
                          "'2019-10-18 15:00:00', 1), "
                          "(1, 'nas', 'G:\\\\ORV Server\\\\c+1\\\\QM_Record\\\\2019-10-18\\\\nas.avi', "
                          "'2019-10-18 15:00:00', 1)"));
    ASSERT_EQ(0, module_.Init());
    ASSERT_TRUE(testsupport::WaitFor([&] { return Count("MFileName = 'gone'") == 0; }, 10s));
    EXPECT_EQ(Count("MFileName = 'nas'"), 1);
}

TEST_F(InterruptedRecording, FinishedFilesWithoutARowAreIndexedOnceAtTheStart)
{
    // Rows a stop could not write (the database away): the files carry their
    // length in their names.
    std::string folder = e_ + "/ORV Server/Gate+7/QM_Record/2019-10-18";
    MakeFolders(folder);
    auto file = [&](const std::string &name, time_t mtime) {
        std::string path = folder + "/" + name;
        testsupport::WriteFile(path, "avi");
        struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    };
    time_t past = time(nullptr) - 3600;
    file("Gate+7_20191018-100000_4_1800.avi", past);
    file("Gate+7_20191018-103000_2_20.avi", past);
    file("Gate+7_20191018-110000_4_1800.avi", past);   // has its row
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmrecordfile (MFileType, MFileName, MFilePath, MStartDate, MIPCID) "
                          "VALUES (1, 'kept', 'E:\\\\ORV Server\\\\Gate+7\\\\QM_Record\\\\2019-10-18\\\\"
                          "Gate+7_20191018-110000_4_1800.avi', '2019-10-18 11:00:00', 7)"));
    ASSERT_EQ(0, module_.Init());
    ASSERT_TRUE(testsupport::WaitFor([&] { return Count("MIPCID = 7") == 3; }, 10s));
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', MDuration, MStartDate, MStopDate, MType) FROM orvserver.qmrecordfile "
                     "WHERE MFileName = 'Gate+7_20191018-100000_4_1800.avi'"),
              "1800|2019-10-18 10:00:00|2019-10-18 10:30:00|4");
    EXPECT_EQ(Count("MFileName = 'Gate+7_20191018-103000_2_20.avi' AND MType = 2"), 1);
    // Files of this run wait for the run's own rows; nothing is indexed twice.
    file("Gate+7_20191018-120000_4_1800.avi", time(nullptr));
    EXPECT_EQ(0, module_.IndexRecordingsWithoutRow(time(nullptr) - 60));
    EXPECT_EQ(Count("MIPCID = 7"), 3);
    EXPECT_EQ(1, module_.IndexRecordingsWithoutRow(time(nullptr) + 60));
    EXPECT_EQ(Count("MIPCID = 7"), 4);
}

// A recording left open by a killed server is finished, renamed with its
// length and indexed at the next start; rows of files gone from a reachable
// unit are dropped, rows of an unreachable unit stay.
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

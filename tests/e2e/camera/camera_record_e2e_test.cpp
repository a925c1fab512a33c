// Two cameras given by their RTSP URLs: both relayed and published for the
// server's users, shown connected; a schedule that covers now writes AVI files
// with the right names into the right folders, rolls them by MRecordLength
// and indexes each closed file with times that agree with the file; no frame
// is lost or repeated across a roll.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <thread>

#include "CamHost.h"
#include "TestCamera.h"

using namespace e2ecam;

namespace {

std::vector<std::vector<std::string>> Query(const std::string &sql)
{
    std::string out;
    Db().Sql(sql, &out);
    std::vector<std::vector<std::string>> rows;
    size_t at = 0;
    while (at < out.size()) {
        size_t nl = out.find('\n', at);
        std::string line = out.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        std::vector<std::string> cols;
        size_t c = 0;
        while (true) {
            size_t tab = line.find('\t', c);
            cols.push_back(line.substr(c, tab == std::string::npos ? std::string::npos : tab - c));
            if (tab == std::string::npos)
                break;
            c = tab + 1;
        }
        if (!line.empty())
            rows.push_back(cols);
        if (nl == std::string::npos)
            break;
        at = nl + 1;
    }
    return rows;
}

}  // namespace

TEST(CameraRecord, TwoCamerasPublishedRecordedRolledAndIndexed)
{
    testsupport::TempDir unit("unit");
    testcam::TestCamera cam;
    ASSERT_TRUE(cam.Start()) << cam.error();
    ResetTables("E:");
    AddCamera(1, "Front Gate", cam.Url("h264main"), cam.Url("h264sub"));
    AddCamera(2, "Yard", cam.Url("noaudio"));
    RecordAlways({1, 2});
    CamHost host;
    ASSERT_TRUE(host.Start({{'E', unit.path()}}));
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return Db().Scalar("SELECT SUM(MIsConnected) FROM orvserver.qmipc") == "2"; }, 30s))
        << host.Err();
    for (const char *session : {"main1", "sub1", "main2", "sub2"}) {
        std::string out;
        EXPECT_EQ(0, testsupport::RunCommand({"ffprobe", "-v", "error", "-rtsp_transport", "tcp", "-show_entries",
                                              "stream=codec_type", "-of", "csv=p=0", host.Rtsp(session)},
                                             &out, 20s))
            << session;
        EXPECT_NE(out.find("video"), std::string::npos) << session;
    }
    // A wrong password is refused.
    std::string bad = "rtsp://admin:wrong@127.0.0.1:" + std::to_string(host.rtspPort()) + "/main1";
    EXPECT_NE(0, testsupport::RunCommand({"ffprobe", "-v", "error", "-rtsp_transport", "tcp", bad}, nullptr, 20s));

    // MRecordLength is 1 minute: two closed files of each camera.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            return atoi(Db().Scalar("SELECT COUNT(*) FROM orvserver.qmrecordfile WHERE MIPCID = 1").c_str()) >= 2 &&
                   atoi(Db().Scalar("SELECT COUNT(*) FROM orvserver.qmrecordfile WHERE MIPCID = 2").c_str()) >= 2;
        },
        200s));
    host.Stop();
    auto rows = Query("SELECT MIPCID, MFileName, REPLACE(MFilePath, CHAR(92), '/'), MDuration, "
                      "UNIX_TIMESTAMP(MStartDate), UNIX_TIMESTAMP(MStopDate), MType FROM orvserver.qmrecordfile "
                      "WHERE MFileType = 1 ORDER BY MIPCID, MStartDate");
    ASSERT_GE(rows.size(), 4u);
    std::map<int, std::vector<std::vector<std::string>>> byCamera;
    for (const auto &r : rows) {
        ASSERT_EQ(r.size(), 7u);
        SCOPED_TRACE(r[2]);
        int id = atoi(r[0].c_str());
        std::string name = id == 1 ? "Front Gate" : "Yard";
        std::string folder = "E:/ORV Server/" + name + "+" + r[0] + "/QM_Record/";
        EXPECT_EQ(r[2].substr(0, folder.size()), folder);
        EXPECT_EQ(r[2].substr(r[2].rfind('/') + 1), r[1]);
        EXPECT_EQ(r[1].substr(0, name.size() + r[0].size() + 2), name + "+" + r[0] + "_");
        EXPECT_EQ(r[6], "4");
        int duration = atoi(r[3].c_str());
        EXPECT_EQ(atol(r[5].c_str()) - atol(r[4].c_str()), duration);
        std::string local = unit.path() + r[2].substr(2);
        ASSERT_EQ(access(local.c_str(), R_OK), 0);
        EXPECT_NEAR(ProbeDuration(local), duration, 2.0);
        byCamera[id].push_back(r);
    }
    // Rolled by the record length: every file but the last is a minute long,
    // give or take the second the roll is checked in and one GOP (2 s on h264main).
    for (auto &entry : byCamera) {
        auto &files = entry.second;
        for (size_t i = 0; i + 1 < files.size(); ++i) {
            EXPECT_GE(atoi(files[i][3].c_str()), 58) << files[i][1];
            EXPECT_LE(atoi(files[i][3].c_str()), 64) << files[i][1];
        }
    }
    // No frame missing or doubled across a roll (camera 1 sends 25 frames a
    // second, a key frame every 2 s): each file holds its span of frames
    // without a hole, and the next file starts where this one's frames end,
    // to within the second the start times are kept in (truncated on both
    // sides, plus delivery jitter). A lost or repeated key-frame interval
    // would be 2 s off.
    const double fps = 25.0;
    auto &front = byCamera[1];
    for (size_t i = 0; i < front.size(); ++i) {
        std::string local = unit.path() + front[i][2].substr(2);
        SCOPED_TRACE(local);
        long frames = CountFrames(local);
        double span = VideoSpan(local);
        ASSERT_GT(frames, 0);
        EXPECT_NEAR(frames, span * fps + 1, 3);
        if (i + 1 < front.size()) {
            double gap = atol(front[i + 1][4].c_str()) - atol(front[i][4].c_str());
            EXPECT_LE(fabs(gap - frames / fps), 1.5) << "frames " << frames << ", next file " << gap << " s later";
        }
    }
}

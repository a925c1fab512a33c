// The camera process killed with SIGKILL while four cameras record: the open
// files decode to within 2 s of the kill, and at the next start they are
// renamed with their length and indexed; index and files agree.
#include <gtest/gtest.h>
#include <time.h>

#include <set>
#include <thread>

#include "CamHost.h"
#include "TestCamera.h"

using namespace e2ecam;

namespace {

bool Closed(const std::string &path)
{
    // "..._<type>_<length>.avi": two underscores after the time stamp's dash.
    std::string name = path.substr(path.rfind('/') + 1);
    size_t dash = name.rfind('-');
    return dash != std::string::npos && std::count(name.begin() + dash, name.end(), '_') == 2;
}

time_t StartOf(const std::string &path)
{
    std::string name = path.substr(path.rfind('/') + 1);
    size_t dash = name.rfind('-');
    struct tm t{};
    sscanf(name.c_str() + dash - 8, "%4d%2d%2d-%2d%2d%2d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
           &t.tm_sec);
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    t.tm_isdst = -1;
    return mktime(&t);
}

}  // namespace

TEST(CameraKill, InterruptedFilesDecodeAndAreIndexedAtTheNextStart)
{
    testsupport::TempDir unit("unit");
    testcam::TestCamera cam;
    ASSERT_TRUE(cam.Start()) << cam.error();
    ResetTables("E:");
    AddCamera(1, "One", cam.Url("h264main"));
    AddCamera(2, "Two", cam.Url("noaudio"));
    AddCamera(3, "Three", cam.Url("h264sub"));
    AddCamera(4, "Four", cam.Url("h264slices"));
    RecordAlways({1, 2, 3, 4});

    auto open = [&] {
        std::vector<std::string> files;
        for (const std::string &f : AviFiles(unit.path()))
            if (!Closed(f))
                files.push_back(f);
        return files;
    };
    time_t killed = 0;
    std::vector<std::string> interrupted;
    {
        CamHost host;
        ASSERT_TRUE(host.Start({{'E', unit.path()}}));
        ASSERT_TRUE(testsupport::WaitFor([&] { return open().size() == 4; }, 60s)) << host.Err();
        std::this_thread::sleep_for(8s);
        interrupted = open();
        ASSERT_EQ(interrupted.size(), 4u);
        killed = time(nullptr);
        host.Stop(SIGKILL);
    }
    for (const std::string &f : interrupted) {
        SCOPED_TRACE(f);
        EXPECT_EQ(0, testsupport::RunCommand({"ffmpeg", "-v", "error", "-i", f, "-f", "null", "-"}));
        // The name holds the second the file was opened; its first frame is
        // the next key frame (h264main has a 2-s GOP, the others 1 s).
        double gop = f.find("/One+1_") != std::string::npos ? 2.0 : 1.0;
        double want = (double)(killed - StartOf(f)) - 1.0 - gop;
        EXPECT_GE(VideoSpan(f), want - 2.0);
    }

    CamHost again;
    ASSERT_TRUE(again.Start({{'E', unit.path()}}));
    for (const std::string &f : interrupted)
        EXPECT_FALSE(testsupport::WaitFor([&] { return access(f.c_str(), F_OK) == 0; }, 1ms)) << f;
    std::string rows = Db().Scalar("SELECT COUNT(*) FROM orvserver.qmrecordfile WHERE MType = 4 AND MDuration >= 6");
    EXPECT_EQ(rows, "4");
    std::this_thread::sleep_for(3s);
    again.Stop();

    // Every closed file has its row and every row its file.
    std::set<std::string> files, indexed;
    for (const std::string &f : AviFiles(unit.path())) {
        EXPECT_TRUE(Closed(f)) << f;
        files.insert(f.substr(f.rfind('/') + 1));
    }
    std::string names;
    Db().Sql("SELECT MFileName FROM orvserver.qmrecordfile WHERE MFileType = 1", &names);
    size_t at = 0;
    while (at < names.size()) {
        size_t nl = names.find('\n', at);
        std::string name = names.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        if (!name.empty() && name != "MFileName")
            indexed.insert(name);
        if (nl == std::string::npos)
            break;
        at = nl + 1;
    }
    EXPECT_EQ(files, indexed);
}

// A camera in the client program's form on the test camera: the network rate
// of the session that decodes (0 right after the open, the 2 Mbit/s mount's
// rate 3 s later, -1 when closed), the codec index of each codec, the camera
// folder of each mode, ResetSaveAvi(1) closing the file with its length, and
// the log file's lines with no password from a URL.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>

#include "AppPaths.h"
#include "IpCameraManager.h"
#include "RecordPlayer.h"
#include "WideText.h"
#include "camera_fixture.h"
#include "camera_support.h"

namespace camlink {

using namespace cameratest;

namespace {

// ---- folders, without a stream ---------------------------------------------------

TEST(CameraLaterFolders, SetSaveDirBuildsTheFolderOfEachMode)
{
    testsupport::TempDir dir("laterdir");
    ASSERT_TRUE(testsupport::WriteFile(dir / "plain", "x"));
    struct Case {
        const char *name;
        std::string base;
        int mode;
        int result;
        std::string folder;   // below dir; "" when the folder stays as it was
    } cases[] = {
        {"mode 1 with the id", dir.path(), 1, 0, "/ORV Client/Hall+7"},
        {"mode 0 without it", dir.path() + "/", 0, 0, "/ORV Client/Hall"},
        {"below a plain file", dir / "plain", 1, -1, ""},
        {"not a folder path", "relative", 1, -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CIpCameraManager manager;
        CIpCamera *camera = manager.AddIpCamera(7, L"Hall", "127.0.0.1");
        ASSERT_NE(camera, nullptr);
        wchar_t before[256];
        camera->GetSaveDir(before);
        EXPECT_EQ(camera->SetSaveDir(Utf8ToWide(c.base).c_str(), c.mode), c.result);
        wchar_t now[256];
        camera->GetSaveDir(now);
        if (c.folder.empty()) {
            EXPECT_EQ(std::wstring(now), std::wstring(before));
            continue;
        }
        EXPECT_EQ(WideToUtf8(now), dir.path() + c.folder);
        struct stat st;
        EXPECT_TRUE(stat((dir.path() + c.folder).c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    }
}

// ---- on the test camera -------------------------------------------------------------

class CameraLaterStream : public SharedCameraTest {
protected:
    CIpCamera *Add(const wchar_t *name)
    {
        CIpCamera *camera = manager.AddIpCamera(-1, name, "127.0.0.1");
        EXPECT_NE(camera, nullptr);
        return camera;
    }
    std::string Url(const std::string &mount) const { return camera_->Url(mount) + "?tcp"; }

    CIpCameraManager manager;
};

// Both cameras run at once so the 3 s measurement is waited for once.
TEST_F(CameraLaterStream, NetRateOfTheDecodingSession)
{
    CIpCamera *rated = Add(L"Rated");
    CIpCamera *split = Add(L"Split");
    EXPECT_EQ(rated->getNetRate(), -1.0f) << "not open";
    ASSERT_EQ(rated->OpenMainStreamVideo(Url("h264cbr").c_str(), 1), 0);
    const auto opened = std::chrono::steady_clock::now();
    EXPECT_EQ(rated->getNetRate(), 0.0f) << "right after the open";
    ASSERT_EQ(rated->SetDecodeEnable(true, true), 0);
    ASSERT_EQ(split->OpenMainStreamVideo(Url("motion").c_str(), 1), 0); // about 90 kbit/s
    ASSERT_EQ(split->OpenSubStreamVideo(Url("h264cbr").c_str(), 1), 0);
    ASSERT_FALSE(split->IsSingleStream());
    ASSERT_EQ(split->SetDecodeEnable(false, true), 0) << "the sub stream decodes";

    // The first real value comes 3 s after the first packet.
    ASSERT_TRUE(testsupport::WaitFor([&] { return rated->getNetRate() > 0 && split->getNetRate() > 0; }, 7s));
    const auto waited = std::chrono::steady_clock::now() - opened;
    EXPECT_GE(waited, 2900ms) << "a rate before the first 3 s were measured";
    EXPECT_NEAR(rated->getNetRate(), 2000.0f, 200.0f);
    EXPECT_NEAR(split->getNetRate(), 2000.0f, 200.0f) << "the sub stream's rate while it decodes";

    ASSERT_EQ(split->SetDecodeEnable(true, true), 0);
    const float mainRate = split->getNetRate();
    EXPECT_GT(mainRate, 0.0f);
    EXPECT_LT(mainRate, 500.0f) << "the main stream's rate once it decodes";

    rated->CloseMainStreamVideo();
    EXPECT_EQ(rated->getNetRate(), -1.0f) << "closed";
}

TEST_F(CameraLaterStream, MainVideoCodecIndexOfEachCodec)
{
    const struct {
        const char *mount;
        int index;
    } cases[] = {{"h264main", 0}, {"mpeg4", 1}, {"mjpeg", 2}, {"h265", 3}};
    std::vector<CIpCamera *> cameras;
    for (const auto &c : cases) {
        cameras.push_back(Add(Utf8ToWide(c.mount).c_str()));
        EXPECT_EQ(cameras.back()->GetMainVideoCodec(), -1) << "not open";
    }
    // The opens run side by side: each takes up to a second.
    std::vector<std::thread> opens;
    std::vector<int> results(cameras.size(), -2);
    for (size_t i = 0; i < cameras.size(); i++)
        opens.emplace_back([&, i] { results[i] = cameras[i]->OpenMainStreamVideo(Url(cases[i].mount).c_str(), 1); });
    for (std::thread &t : opens)
        t.join();
    for (size_t i = 0; i < cameras.size(); i++) {
        SCOPED_TRACE(cases[i].mount);
        ASSERT_EQ(results[i], 0);
        EXPECT_EQ(cameras[i]->GetMainVideoCodec(), cases[i].index);
    }
}

// The later form leaves the indicator to the client; ResetSaveAvi(1) gives the
// open file its length at once (the next timer step would close it without).
TEST_F(CameraLaterStream, ResetSaveAviClosesTheFileWithItsLength)
{
    testsupport::TempDir dir("laterrec");
    CIpCamera *camera = Add(L"Yard");
    EXPECT_EQ(camera->GetRecordState(), -1);
    ASSERT_EQ(camera->SetSaveDir(Utf8ToWide(dir.path()).c_str(), 1), 0);
    ASSERT_EQ(camera->OpenMainStreamVideo(Url("noaudio").c_str(), 1), 0);
    ASSERT_EQ(camera->StartSaveAvi(SAVE_TYPE_MANUAL), 0);
    std::this_thread::sleep_for(2200ms);
    EXPECT_EQ(camera->ResetSaveAvi(1), 1);
    std::vector<RecordName> names = Recordings(dir.path());
    ASSERT_EQ(names.size(), 1u) << "one file, closed at once";
    EXPECT_TRUE(names[0].hasLength) << "closed with its length";
    EXPECT_GE(names[0].length, 1);
    EXPECT_TRUE(ProbesClean(FilesBelow(dir.path(), ".avi").at(0)));
    EXPECT_EQ(camera->StartSaveAvi(SAVE_TYPE_MANUAL), -1) << "recording is blocked";
    EXPECT_EQ(camera->ResetSaveAvi(0), 1);
    EXPECT_EQ(camera->GetRecordState(), -1) << "the indicator stays the client's";
}

// Camera, engine and player lines of the later form in the log file, each
// "<local time>[debug]=====<message>=====", with the camera's name in UTF-8 and
// no password from a URL.
TEST_F(CameraLaterStream, LogFileHoldsTheLinesWithoutAPassword)
{
    const std::string secret = "Pw4Log77x";
    CIpCamera *camera = Add(L"Caf\u00e9 4");
    const int id = camera->GetCameraId();
    Received &got = *new Received; // leaked: the decoder may still call it while the camera closes
    camera->SetVideoBufCallBack(Received::Video, &got);
    const std::string url = camera_->Url("noaudio", "admin", secret) + "?tcp";
    ASSERT_EQ(camera->OpenMainStreamVideo(url.c_str(), 1), 0);
    ASSERT_EQ(camera->SetDecodeEnable(true, true), 0);
    ASSERT_TRUE(got.WaitFrames(3, 8s));
    manager.DelIpCamera(id);

    testsupport::TempDir clips("laterlog");
    const std::string clip = clips / "clip.avi";
    ASSERT_EQ(testsupport::RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                       "testsrc2=size=160x120:rate=25", "-t", "6", "-c:v", "mjpeg", clip}),
              0);
    {
        CRecordPlayer player(InterfaceForm::Later);
        ASSERT_EQ(player.PlayFile(clip.c_str(), nullptr, 0, 0, 1), 0);
        ASSERT_EQ(player.Pause(), 0);
        ASSERT_EQ(player.NextStep(1, 1), 0);
        std::this_thread::sleep_for(200ms);
        player.Stop();
    }

    const std::string log = testsupport::ReadFile(ProgramFolder() / "ORV_new.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.find(secret), std::string::npos) << "a password in the log file";
    const std::string prefix = "Camera(id:" + std::to_string(id) + "  name:Caf\xc3\xa9 4)";
    for (const std::string &line : {prefix + "  sIpAddr:127.0.0.1 SetInfo start ... ", prefix + "  SetInfo end ... ",
                                    prefix + " OpenMainStreamVideo start url:rtsp://127.0.0.1:"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    for (const char *engine : {"FFMpegContextCreate context:0x", " , url:rtsp://127.0.0.1:", "ThreadAVPktDecode end",
                               "FFMpegContextDestroy 6666666666666666", "Next Step aaaaaaaaaaaaaaaaaaaaaaaaaaaa:",
                               ", url:" /* the player's file */})
        EXPECT_NE(log.find(engine), std::string::npos) << engine;
    EXPECT_NE(log.find("url:" + clip + " , bRun = 1"), std::string::npos) << "the player's session";
    const std::regex form(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\[debug\]=====[^\n]*=====$)");
    std::istringstream lines(log);
    std::string line;
    int n = 0;
    while (std::getline(lines, line)) {
        n++;
        EXPECT_TRUE(std::regex_match(line, form)) << line;
    }
    EXPECT_GT(n, 10);
}

} // namespace

} // namespace camlink

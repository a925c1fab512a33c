// Recording of a camera on the test camera's stream: a manual recording named
// with its length, a table of timer steps on the camera clock (segments, the
// motion tail, the schedule, a clock set back, the reasons one stop ends, the
// blocked state), a camera name in another script, and a writer that fails in
// mid-file on a full disk.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <thread>

#include "CameraClock.h"
#include "IpCameraManager.h"
#include "WideText.h"
#include "camera_fixture.h"
#include "camera_support.h"

namespace camlink {

using namespace cameratest;

namespace {

std::atomic<time_t> g_Now{0};
time_t TestClock()
{
    return g_Now.load();
}

class CameraRecording : public SharedCameraTest {
protected:
    void SetUp() override
    {
        SharedCameraTest::SetUp();
        if (IsSkipped())
            return;
        camera = manager.AddIpCamera(-1, "Gate", "127.0.0.1", 0);
        ASSERT_NE(camera, nullptr);
    }
    void TearDown() override { SetCameraClock(nullptr); }
    std::string Url(const std::string &mount) const { return camera_->Url(mount) + "?tcp"; }
    // The open file, read back from its name; type 0 when none is open.
    RecordName Open()
    {
        wchar_t path[256];
        camera->GetSaveAviPath(path);
        RecordName r;
        if (!path[0] || !ParseRecordName(BaseName(WideToUtf8(path)), &r))
            r = RecordName();
        return r;
    }
    // Closed recordings (named with their length) by reason.
    std::map<int, int> Closed()
    {
        std::map<int, int> out;
        for (const RecordName &r : Recordings(dir.path())) {
            if (r.hasLength)
                out[r.type]++;
        }
        return out;
    }

    testsupport::TempDir dir{"camrec"};
    CIpCameraManager manager;
    CIpCamera *camera = nullptr;
};

TEST_F(CameraRecording, ManualRecordingClosesWithItsLength)
{
    ASSERT_EQ(camera->SetSaveDir(dir.path().c_str()), 0);
    ASSERT_EQ(camera->OpenMainStreamVideo(Url("h264sub").c_str(), 1), 0);
    ASSERT_EQ(camera->StartSaveAvi(SAVE_TYPE_MANUAL, nullptr), 0);
    EXPECT_EQ(camera->m_nSaveAviType.load(), SAVE_TYPE_MANUAL);
    std::this_thread::sleep_for(10s);
    EXPECT_EQ(camera->StopSaveAvi(SAVE_TYPE_MANUAL), 0);
    std::vector<std::string> files = FilesBelow(dir.path(), ".avi");
    ASSERT_EQ(files.size(), 1u);
    RecordName name;
    ASSERT_TRUE(ParseRecordName(BaseName(files[0]), &name)) << files[0];
    EXPECT_EQ(name.type, 1);
    EXPECT_TRUE(name.hasLength);
    EXPECT_TRUE(name.length == 10 || name.length == 11) << files[0];
    EXPECT_EQ(name.camera, "Gate");
    EXPECT_TRUE(ProbesClean(files[0]));
    EXPECT_EQ(camera->m_nSaveAviType.load(), 0);
}

// A camera named in another script, below a folder long enough that its
// UTF-8 path passes 255 bytes (while its 255 characters hold it): it records.
TEST_F(CameraRecording, ANonAsciiNameRecords)
{
    CIpCamera *named = manager.AddIpCamera(-1, "\xe5\x89\x8d\xe9\x97\xa8\xe6\x91\x84\xe5\x83\x8f\xe6\x9c\xba"
                                               "\xe5\x89\x8d\xe9\x97\xa8\xe6\x91\x84\xe5\x83\x8f\xe6\x9c\xba",
                                           "127.0.0.1", 0);
    ASSERT_NE(named, nullptr);
    std::string deep = dir.path();
    while (deep.size() < 150)
        deep += "/folder";
    ASSERT_EQ(named->SetSaveDir(deep.c_str()), 0);
    ASSERT_EQ(named->OpenMainStreamVideo(Url("h264sub").c_str(), 1), 0);
    ASSERT_EQ(named->StartSaveAvi(SAVE_TYPE_MANUAL, nullptr), 0);
    wchar_t path[256];
    named->GetSaveAviPath(path);
    EXPECT_GT(WideToUtf8(path).size(), 255u) << "the case is the one it claims";
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(named->StopSaveAvi(SAVE_TYPE_MANUAL), 0);
    std::vector<std::string> files = FilesBelow(dir.path(), ".avi");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(ProbesClean(files[0]));
}

// One step of the table: what is done, then the reasons, the indicator, the
// open file's reason and the closed files by reason the camera must come to.
struct TimerStep {
    const char *what;
    std::function<void(CIpCamera *)> act;
    int type;
    int indicator;
    int openType;
    std::map<int, int> closed;
};

TEST_F(CameraRecording, TimerStepsOnTheCameraClock)
{
    g_Now = time(nullptr);
    SetCameraClock(TestClock);
    ASSERT_EQ(camera->SetSaveDir(dir.path().c_str()), 0);
    ASSERT_EQ(camera->OpenMainStreamVideo(Url("h264sub").c_str(), 1), 0);
    _record_time_t allWeek = {{1, 1, 1, 1, 1, 1, 1}, 0, 0, 23, 59};
    auto later = [](int s) { g_Now += s; };
    const TimerStep steps[] = {
        {"manual start", [&](CIpCamera *c) { c->StartSaveAvi(1, nullptr); }, 1, 0, 1, {}},
        {"a new segment after 1800 s", [&](CIpCamera *) { later(1801); }, 1, 0, 1, {{1, 1}}},
        {"a clock set back starts a new segment", [&](CIpCamera *) { later(-3600); }, 1, 0, 1, {{1, 2}}},
        {"manual stop", [&](CIpCamera *c) { c->StopSaveAvi(1); }, 0, 0, 0, {{1, 3}}},
        {"motion start",
         [&](CIpCamera *c) {
             later(3);
             c->SetMotionSaveType(1, 1, 5);
             c->StartSaveAvi(2, nullptr);
         },
         2, 2, 2, {{1, 3}}},
        {"the motion tail is not over after 5 s", [&](CIpCamera *) { later(5); }, 2, 2, 2, {{1, 3}}},
        {"the motion tail ends after more than 5 s", [&](CIpCamera *) { later(1); }, 0, 0, 0, {{1, 3}, {2, 1}}},
        {"schedule on", [&](CIpCamera *c) { later(3), c->AddAutoSaveTime(&allWeek); }, 4, 4, 4, {{1, 3}, {2, 1}}},
        {"motion during the schedule", [&](CIpCamera *c) { c->StartSaveAvi(2, nullptr); }, 6, 6, 2,
         {{1, 3}, {2, 1}, {4, 1}}},
        {"StopSaveAvi(4) ends both", [&](CIpCamera *c) { c->StopSaveAvi(4); }, 0, 0, 0, {{1, 3}, {2, 2}, {4, 1}}},
        // Only edges are told: the empty list must be seen (once a second) before a slot comes back.
        {"schedule off",
         [&](CIpCamera *c) {
             c->ResetAutoSaveTime();
             std::this_thread::sleep_for(1100ms);
         },
         0, 0, 0, {{1, 3}, {2, 2}, {4, 1}}},
        {"schedule on again", [&](CIpCamera *c) { later(3), c->AddAutoSaveTime(&allWeek); }, 4, 4, 4,
         {{1, 3}, {2, 2}, {4, 1}}},
        {"a schedule segment after 1800 s", [&](CIpCamera *) { later(1801); }, 4, 4, 4, {{1, 3}, {2, 2}, {4, 2}}},
        {"schedule off ends its file", [&](CIpCamera *c) { c->ResetAutoSaveTime(); }, 0, 0, 0,
         {{1, 3}, {2, 2}, {4, 3}}},
        {"manual again", [&](CIpCamera *c) { later(3), c->StartSaveAvi(1, nullptr); }, 1, 0, 1,
         {{1, 3}, {2, 2}, {4, 3}}},
        // The file is closed and named with its length before recording is blocked.
        {"blocked", [&](CIpCamera *c) { EXPECT_EQ(c->ResetSaveAvi(1), 1); }, 1, 0, 0, {{1, 4}, {2, 2}, {4, 3}}},
        {"unblocked: the timer starts the manual file again", [&](CIpCamera *c) { later(3), c->ResetSaveAvi(0); }, 1,
         0, 1, {{1, 4}, {2, 2}, {4, 3}}},
        {"everything stops", [&](CIpCamera *c) { c->StopSaveAvi(7); }, 0, 0, 0, {{1, 5}, {2, 2}, {4, 3}}},
    };
    for (const TimerStep &step : steps) {
        SCOPED_TRACE(step.what);
        step.act(camera);
        auto reached = [&] {
            return camera->m_nSaveAviType.load() == step.type && camera->m_nIndicator.load() == step.indicator &&
                   Open().type == step.openType && Closed() == step.closed;
        };
        // The schedule is evaluated once a second, the first time 4 s after the open.
        EXPECT_TRUE(testsupport::WaitFor(reached, 8s))
            << "type " << camera->m_nSaveAviType.load() << " indicator " << camera->m_nIndicator.load()
            << " open " << Open().type;
        std::this_thread::sleep_for(150ms);
        EXPECT_TRUE(reached()) << "and stays";
        if (step.openType) {
            // The open file is named after the camera clock's time of its start.
            struct tm local;
            CameraLocalTime(time_t(camera->m_nSaveAviStartTime.load()), &local);
            RecordName open = Open();
            EXPECT_EQ(open.hour * 3600 + open.minute * 60 + open.second,
                      local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
        }
    }
}

// A disk that fills in mid-file: the writer fails, the timer step closes the
// file and names it with the length written, the state goes, StopSaveAvi says
// -1, and the starts retried every 50 ms log once per 10 s.
TEST_F(CameraRecording, WriterFailingInMidFile)
{
    if (!testsupport::IsRoot())
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    std::string small = dir / "small";
    ASSERT_EQ(mkdir(small.c_str(), 0755), 0);
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=128k") != 0)
        GTEST_SKIP() << "tmpfs mount refused here: " << strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{small};
    ASSERT_EQ(camera->SetSaveDir(small.c_str()), 0);
    ASSERT_EQ(camera->OpenMainStreamVideo(Url("h264main").c_str(), 1), 0);
    LogCapture log;
    ASSERT_EQ(camera->StartSaveAvi(SAVE_TYPE_MANUAL, nullptr), 0);
    ASSERT_TRUE(testsupport::WaitFor([&] { return camera->m_nSaveAviStartTime.load() == 0; }, 20s))
        << "the failed write is noticed";
    EXPECT_EQ(Open().type, 0) << "no file is open";
    std::vector<RecordName> recs = Recordings(small);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_TRUE(recs[0].hasLength) << "renamed with the length written";
    EXPECT_GE(recs[0].length, 1);
    EXPECT_LE(recs[0].length, 10);
    EXPECT_EQ(camera->m_nSaveAviType.load(), SAVE_TYPE_MANUAL) << "the manual reason stays and is retried";
    std::this_thread::sleep_for(10500ms);
    int lines = log.Count("StartSaveAvi error File:");
    EXPECT_GE(lines, 1);
    EXPECT_LE(lines, 2) << "one line per 10 s while retrying";
    EXPECT_EQ(camera->StopSaveAvi(SAVE_TYPE_MANUAL), -1) << "the writer failed";
    EXPECT_EQ(camera->StopSaveAvi(SAVE_TYPE_MANUAL), 0) << "told once";
    EXPECT_EQ(Recordings(small).size(), 1u) << "the retries left no file behind";
}

} // namespace

} // namespace camlink

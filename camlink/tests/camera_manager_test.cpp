// The camera manager's ids, instance and deletion, and what a camera does
// without a stream: its folders (a folder that cannot be made is refused, a
// path that would be too long is refused whole), the frame pipeline of a
// picture handed to it (gate, callback, motion state, snapshots with their
// follow-ups on the camera clock), and the callback slots.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <thread>

#include "CallbackSlot.h"
#include "CameraClock.h"
#include "IpCameraManager.h"
#include "WideText.h"
#include "camera_support.h"

namespace camlink {

using namespace cameratest;

namespace {

TEST(CameraManager, AutomaticIdsCountOnEvenWhenTaken)
{
    CIpCameraManager manager;
    CIpCamera *a = manager.AddIpCamera(-1, "a", "10.0.0.1", 0);
    CIpCamera *b = manager.AddIpCamera(-1, "b", "10.0.0.2", 0);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->m_nId, a->m_nId + 1);
    EXPECT_STREQ(b->m_szIpAddr, "10.0.0.2");
    // The next automatic id, chosen by hand first: NULL, and the count moves on.
    ASSERT_NE(manager.AddIpCamera(b->m_nId + 1, "c", "", 0), nullptr);
    EXPECT_EQ(manager.AddIpCamera(-1, "d", "", 0), nullptr);
    CIpCamera *e = manager.AddIpCamera(-1, "e", "", 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_nId, b->m_nId + 2);
    // The first-load count is a separate one: it does not move with the other.
    CIpCameraManager other;
    CIpCamera *f = other.FirstLoadAddIpCamera(-1, "f", "", 0, 0);
    CIpCamera *g = other.FirstLoadAddIpCamera(-1, "g", "", 0, 0);
    ASSERT_TRUE(f && g);
    EXPECT_EQ(g->m_nId, f->m_nId + 1);
    EXPECT_NE(manager.AddIpCamera(-1, "h", "", 0)->m_nId, g->m_nId + 1);
    const int idA = a->m_nId, idB = b->m_nId;   // the cameras are gone after their deletion
    EXPECT_EQ(manager.GetIpCamera(idB), b);
    EXPECT_EQ(manager.DelIpCamera(idB), 0);
    EXPECT_EQ(manager.GetIpCamera(idB), nullptr);
    EXPECT_EQ(manager.DelIpCamera(idB), -1);
    EXPECT_EQ(manager.DelAllCamera(), 0);
    EXPECT_EQ(manager.GetIpCamera(idA), nullptr);
}

TEST(CameraManager, SharedInstanceIsTheLastOneMade)
{
    CIpCameraManager::DeleteInstance();
    CIpCameraManager *shared = CIpCameraManager::GetInstance();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(CIpCameraManager::GetInstance(), shared);
    {
        CIpCameraManager own;
        EXPECT_EQ(CIpCameraManager::GetInstance(), &own);
    }
    EXPECT_EQ(CIpCameraManager::pInstance.load(), nullptr) << "a destroyed manager clears the record";
    CIpCameraManager::DeleteInstance();   // nothing to delete: no crash
    delete shared;
}

// A camera of its own manager, and a folder to record into.
class LoneCamera : public ::testing::Test {
protected:
    void SetUp() override
    {
        camera = manager.AddIpCamera(-1, "Porch", "127.0.0.1", 0);
        ASSERT_NE(camera, nullptr);
    }
    void TearDown() override { SetCameraClock(nullptr); }
    std::string Folder() const { return dir / ("ORV/Porch+" + std::to_string(camera->m_nId)); }

    testsupport::TempDir dir{"camera"};
    CIpCameraManager manager;
    CIpCamera *camera = nullptr;
};

TEST_F(LoneCamera, SaveDirIsMadeOrRefused)
{
    wchar_t got[256];
    camera->GetSaveDir(got);
    EXPECT_STREQ(got, L"C:") << "before SetSaveDir";
    wchar_t path[256];
    EXPECT_EQ(camera->GetAviPath(path, 1), -1) << "no folder on disk for C:";
    EXPECT_EQ(camera->SaveImage(1, 1), -1);

    ASSERT_EQ(camera->SetSaveDir((dir.path() + "/").c_str()), 0);
    camera->GetSaveDir(got);
    EXPECT_EQ(WideToUtf8(got), Folder());
    struct stat st;
    EXPECT_EQ(stat(Folder().c_str(), &st), 0);

    // Below a plain file no folder can be made: -1, and the folder stays.
    ASSERT_TRUE(testsupport::WriteFile(dir / "plain", "x"));
    EXPECT_EQ(camera->SetSaveDir((dir / "plain/rec").c_str()), -1);
    EXPECT_EQ(camera->SetSaveDir("relative/rec"), -1);
    EXPECT_EQ(camera->SetSaveDir(nullptr), -1);
    EXPECT_EQ(camera->SetSaveDir(("/" + std::string(300, 'x')).c_str()), -1) << "too long";
    camera->GetSaveDir(got);
    EXPECT_EQ(WideToUtf8(got), Folder());

    ASSERT_EQ(camera->GetAviPath(path, 4), 0);
    std::string avi = WideToUtf8(path);
    RecordName name;
    ASSERT_TRUE(ParseRecordName(BaseName(avi), &name)) << avi;
    EXPECT_EQ(name.type, 4);
    EXPECT_FALSE(name.hasLength);
    EXPECT_EQ(avi.find(Folder() + "/QM_Record/"), 0u) << avi;
}

// A folder deep enough that the recording's name would pass 255 characters:
// refused whole, nothing made, nothing started.
TEST_F(LoneCamera, TooLongPathsAreRefusedNotCut)
{
    std::string deep = dir.path();
    while (deep.size() < 210)
        deep += "/deeper";
    ASSERT_EQ(camera->SetSaveDir(deep.c_str()), 0);
    wchar_t path[256];
    EXPECT_EQ(camera->GetAviPath(path, 1), -1);
    EXPECT_EQ(path[0], 0);
    EXPECT_EQ(camera->StartSaveAvi(SAVE_TYPE_MANUAL, nullptr), -1);
    EXPECT_EQ(camera->StartSaveAvi(SAVE_TYPE_MANUAL, (deep + "/" + std::string(100, 'n') + ".avi").c_str()), -1);
    EXPECT_EQ(camera->GetImagePath(path, 2), -1);
    struct stat st;
    const std::string cameraFolder = deep + "/ORV/Porch+" + std::to_string(camera->m_nId);
    EXPECT_NE(stat((cameraFolder + "/QM_Record").c_str(), &st), 0) << "no recording folder was made";
    EXPECT_NE(stat((cameraFolder + "/IMAGE").c_str(), &st), 0) << "no snapshot folder was made";
    EXPECT_TRUE(FilesBelow(deep, "").empty());
}

std::atomic<time_t> g_Now{0};
time_t TestClock()
{
    return g_Now.load();
}

// The pipeline of a picture handed to the camera as its decoder thread would:
// the gate, the callback, the motion state, the pending snapshot.
TEST_F(LoneCamera, PicturePipeline)
{
    ASSERT_EQ(camera->SetSaveDir(dir.path().c_str()), 0);
    const int w = 64, h = 48;
    std::vector<unsigned char> frame(size_t(w * h * 3 / 2), 128);
    Received got;
    camera->SetMotionState(3);
    camera->DoVideoBuffer(nullptr, frame.data(), w, h);
    EXPECT_EQ(camera->GetMotionState(), 0) << "no callback, no forced decoding: the state drops to 0";
    camera->SetVideoBufCallBack(Received::Video, &got);
    camera->SetMotionState(3);
    camera->DoVideoBuffer(nullptr, frame.data(), w, h);
    EXPECT_EQ(got.frames.load(), 1);
    EXPECT_EQ(camera->GetMotionState(), 2) << "one step down per frame handed to the callback";
    camera->m_nFrameGate = 0;
    camera->DoVideoBuffer(nullptr, frame.data(), w, h);
    EXPECT_EQ(got.frames.load(), 1) << "a closed gate lets nothing through";
    camera->m_nFrameGate = 1;

    // A manual snapshot: one JPEG of the next picture in IMAGE-MANUAL.
    ASSERT_EQ(camera->SaveImage(1, 1), 0);
    camera->DoVideoBuffer(nullptr, frame.data(), w, h);
    std::vector<std::string> manual = FilesBelow(Folder() + "/IMAGE-MANUAL", ".jpg");
    ASSERT_EQ(manual.size(), 1u);
    EXPECT_NE(BaseName(manual[0]).find("_1_"), std::string::npos) << manual[0];
    EXPECT_EQ(got.frames.load(), 2) << "the snapshot's picture still reaches the callback";
}

// SaveImage(2, 3): one snapshot now, two more one a second apart, by the
// timer step on the camera clock.
TEST_F(LoneCamera, SnapshotFollowUpsComeOneASecond)
{
    ASSERT_EQ(camera->SetSaveDir(dir.path().c_str()), 0);
    g_Now = time(nullptr);
    SetCameraClock(TestClock);
    const int w = 32, h = 24;
    std::vector<unsigned char> frame(size_t(w * h * 3 / 2), 90);
    auto pictures = [&](int n) {
        for (int i = 0; i < n; i++) {
            camera->DoVideoBuffer(nullptr, frame.data(), w, h);
            std::this_thread::sleep_for(60ms);   // a timer pass between pictures
        }
    };
    const std::string images = Folder() + "/IMAGE";
    ASSERT_EQ(camera->SaveImage(2, 3), 0);
    pictures(3);
    EXPECT_EQ(FilesBelow(images, ".jpg").size(), 1u) << "the follow-ups wait a second";
    g_Now += 1;
    pictures(3);
    EXPECT_EQ(FilesBelow(images, ".jpg").size(), 2u);
    g_Now += 1;
    pictures(3);
    g_Now += 1;
    pictures(3);
    std::vector<std::string> shots = FilesBelow(images, ".jpg");
    ASSERT_EQ(shots.size(), 3u) << "three in all";
    // Their names: consecutive seconds, counters going up.
    for (size_t i = 1; i < shots.size(); i++)
        EXPECT_LT(BaseName(shots[i - 1]), BaseName(shots[i]));
}

// Once Set has returned, the old callback is called no more, even when a call
// was in progress on another thread; a callback may set its own slot.
TEST(CallbackSlotTest, SetWaitsForACallInProgress)
{
    struct State {
        std::atomic<int> calls{0};
        std::atomic<bool> inside{false};
        CallbackSlot<VideoBufCallBack> *slot = nullptr;
    } state;
    CallbackSlot<VideoBufCallBack> slot;
    state.slot = &slot;
    auto slow = [](void *, void *user, unsigned char *, int, int) -> int {
        auto *s = static_cast<State *>(user);
        s->inside = true;
        std::this_thread::sleep_for(200ms);
        s->calls++;
        s->inside = false;
        return 0;
    };
    slot.Set(slow, &state);
    std::atomic<bool> stop{false};
    std::thread decoder([&] {
        while (!stop)
            slot.Call(nullptr, static_cast<unsigned char *>(nullptr), 0, 0);
    });
    ASSERT_TRUE(testsupport::WaitFor([&] { return state.inside.load(); }, 2s));
    slot.Set(nullptr, nullptr);
    int after = state.calls.load();
    EXPECT_FALSE(state.inside.load()) << "Set returned while the old callback ran";
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(state.calls.load(), after);
    stop = true;
    decoder.join();

    auto selfRemoving = [](void *, void *user, unsigned char *, int, int) -> int {
        static_cast<State *>(user)->slot->Set(nullptr, nullptr);
        return 0;
    };
    slot.Set(selfRemoving, &state);
    EXPECT_TRUE(slot.Call(nullptr, static_cast<unsigned char *>(nullptr), 0, 0));
    EXPECT_FALSE(slot.IsSet());
}

} // namespace

} // namespace camlink

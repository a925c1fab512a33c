// Motion of the test camera's moving box: with an all-week motion slot,
// decoding on and SetMotionSaveType(3, 3, 5), a motion recording and
// snapshots one a second come within about 15 s (the schedule's first
// evaluation at 4 s, the detector's warm-up); a box that stands still raises
// nothing new.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "IpCameraManager.h"
#include "TestCamera.h"
#include "camera_support.h"

namespace camlink {

using namespace cameratest;

namespace {

const _record_time_t kAllWeek = {{1, 1, 1, 1, 1, 1, 1}, 0, 0, 23, 59};

// Seconds of the day in a snapshot's name (name_YYYYMMDD-HHMMSS_type_n.jpg).
int SnapshotSecond(const std::string &path)
{
    std::string name = BaseName(path);
    size_t dash = name.find('-');
    if (dash == std::string::npos || name.size() < dash + 7)
        return -1;
    int hms = atoi(name.substr(dash + 1, 6).c_str());
    return hms / 10000 * 3600 + hms / 100 % 100 * 60 + hms % 100;
}

class CameraMotion : public ::testing::Test {
protected:
    void SetUp() override
    {
        testcam::Options options;
        options.stillAfter = 9.0;   // the box moves while detection starts, then stands
        if (!cam.Start(options))
            GTEST_SKIP() << "test camera not running: " << cam.error();
        camera = manager.AddIpCamera(-1, "Yard", "127.0.0.1", 0);
        ASSERT_NE(camera, nullptr);
        ASSERT_EQ(camera->SetSaveDir(dir.path().c_str()), 0);
        ASSERT_EQ(camera->AddMotionSaveTime(const_cast<_record_time_t *>(&kAllWeek)), 0);
        ASSERT_EQ(camera->SetMotionSaveType(3, 3, 5), 0);
    }
    void Open(const std::string &mount)
    {
        ASSERT_EQ(camera->OpenMainStreamVideo((cam.Url(mount) + "?tcp").c_str(), 1), 0);
        ASSERT_EQ(camera->SetDecodeEnable(true, true), 0);
    }
    std::vector<std::string> Snapshots() { return FilesBelow(dir.path(), ".jpg"); }

    testcam::TestCamera cam;
    testsupport::TempDir dir{"motion"};
    CIpCameraManager manager;
    CIpCamera *camera = nullptr;
};

TEST_F(CameraMotion, AMovingBoxRecordsAndSnapsOneASecond)
{
    ASSERT_NO_FATAL_FAILURE(Open("motion"));
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            for (const RecordName &r : Recordings(dir.path()))
                if (r.type == SAVE_TYPE_MOTION)
                    return Snapshots().size() >= 3;
            return false;
        },
        20s))
        << "recordings " << Recordings(dir.path()).size() << ", snapshots " << Snapshots().size();
    EXPECT_NE(camera->m_nIndicator.load() & SAVE_TYPE_MOTION, 0) << "a motion recording runs";
    // Three snapshots in consecutive seconds.
    std::set<int> seconds;
    for (const std::string &s : Snapshots()) {
        EXPECT_NE(BaseName(s).find("_2_"), std::string::npos) << s;
        seconds.insert(SnapshotSecond(s));
    }
    bool run = false;
    for (int s : seconds)
        run = run || (seconds.count(s + 1) && seconds.count(s + 2));
    EXPECT_TRUE(run) << "no three snapshots a second apart";
    EXPECT_GT(camera->GetMotionState(), -1);
}

TEST_F(CameraMotion, AStillBoxRaisesNothingNew)
{
    ASSERT_NO_FATAL_FAILURE(Open("still"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return !Snapshots().empty(); }, 15s)) << "motion while the box moves";
    // The box stands from 9 s on; the follow-ups and the 5 s tail end by about 16 s.
    std::this_thread::sleep_for(8s);
    const size_t snapshots = Snapshots().size();
    const size_t recordings = Recordings(dir.path()).size();
    std::this_thread::sleep_for(5s);
    EXPECT_EQ(Snapshots().size(), snapshots);
    EXPECT_EQ(Recordings(dir.path()).size(), recordings);
    EXPECT_EQ(camera->m_nSaveAviType.load() & SAVE_TYPE_MOTION, 0) << "the motion recording has ended";
}

} // namespace

} // namespace camlink

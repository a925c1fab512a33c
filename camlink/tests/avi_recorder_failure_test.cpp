// A full disk: the recorder reports it (-1) instead of success, closes the
// file, leaves the recording state, and the process goes on.
#include "avi_recorder_clips.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

namespace camlink {

using namespace clips;

TEST(AviRecorderFailure, FullDeviceRefusesTheStart)
{
    testsupport::TempDir dir("camrec");
    std::string clip = MakeClip(dir.path(), "full", {"libx264", "aac", 1});
    ClipReader reader(clip);
    ASSERT_TRUE(reader.ok());
    std::string link = dir / "full.avi";
    // Linux answers every write to /dev/full with ENOSPC. The link gives the device an .avi name,
    // so the start fails on writing and not on the extension.
    ASSERT_EQ(0, symlink("/dev/full", link.c_str()));
    CAviRecorder recorder;
    EXPECT_EQ(-1, recorder.Start(reader.source(), link.c_str()));
    EXPECT_FALSE(recorder.IsRecording());
    EXPECT_EQ(-1, recorder.Stop());
}

// A small tmpfs fills while the file is written.
class AviRecorderSmallDisk : public ::testing::Test {
protected:
    // A skip or fatal failure here keeps the test body from running, but gtest still calls
    // TearDown. That is why mounted_ is set only after mount() has succeeded.
    void SetUp() override
    {
        if (!testsupport::IsRoot())
            GTEST_SKIP() << "mounting a small tmpfs needs root";
        mountPoint_ = dir_ / "small";
        ASSERT_EQ(0, mkdir(mountPoint_.c_str(), 0755));
        if (mount("tmpfs", mountPoint_.c_str(), "tmpfs", 0, "size=96k") != 0)
            GTEST_SKIP() << "tmpfs mount refused here: " << strerror(errno);
        mounted_ = true;
    }
    void TearDown() override
    {
        // MNT_DETACH takes the mount out of the tree even while a file on it is open. This runs
        // before dir_ is destroyed, so the folder is no longer a mount point by then.
        if (mounted_)
            umount2(mountPoint_.c_str(), MNT_DETACH);
    }
    testsupport::TempDir dir_{"camrec"};
    std::string mountPoint_;
    bool mounted_ = false;
};

TEST_F(AviRecorderSmallDisk, WriteFailureClosesTheFileAndStopReportsIt)
{
    // The clip lies in dir_, outside the small mount, so only the recording uses up the 96 KiB.
    // The header still fits and Start succeeds; the space runs out while packets are written.
    std::string clip = MakeClip(dir_.path(), "big", {"libx264", "aac", 4, false, "640x480"});
    ClipReader reader(clip);
    ASSERT_TRUE(reader.ok());
    CAviRecorder recorder;
    std::string out = mountPoint_ + "/rec.avi";
    ASSERT_EQ(0, recorder.Start(reader.source(), out.c_str()));
    reader.Run(&recorder, false);
    reader.Join();
    EXPECT_FALSE(recorder.IsRecording()) << "a failed write leaves the recording state";
    EXPECT_EQ(-1, recorder.Stop());
    EXPECT_EQ(-1, recorder.Stop()) << "reported once";
    // The recorder works again once there is room.
    unlink(out.c_str());
    std::string clip2 = MakeClip(dir_.path(), "small", {"libx264", "", 1, false, "160x120"});
    ClipReader reader2(clip2);
    ASSERT_TRUE(reader2.ok());
    ASSERT_EQ(0, recorder.Start(reader2.source(), (mountPoint_ + "/again.avi").c_str()));
    reader2.Run(&recorder, false);
    reader2.Join();
    EXPECT_EQ(0, recorder.Stop());
}

} // namespace camlink

// The local settings without their window: the drive scan over mapped
// folders, which drives a stored path checks, the edits' bounds, the rows read
// with their defaults and written with their effects, and the autostart entry.
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ClientDBTest.h"
#include "DriveMap.h"
#include "LocalParams.h"
#include "LocalSettings.h"
#include "ProgramServices.h"

using namespace clientcore;

namespace {

// Checks the local settings at three levels: the text rules for paths and edit fields, the scan of
// mapped folders, and the rows in a test database. The path rules need only drive names, so the
// list built here leaves the sizes at their defaults, while the scan tests use real folders or a
// tmpfs of known size. The row tests read the values, change a copy and hand both to
// WriteLocalSettings, because some rows and effects depend on what changed.
std::vector<DriveSpace> Drives(std::initializer_list<const char *> names)
{
    std::vector<DriveSpace> drives;
    for (const char *n : names) {
        DriveSpace d;
        d.drive = n;
        drives.push_back(d);
    }
    return drives;
}

TEST(LocalSettingsRules, StrStrNoCase)
{
    const char *text = "c:;E:";
    EXPECT_EQ(text, StrStrNoCase(text, ""));
    EXPECT_EQ(nullptr, StrStrNoCase("", "C:"));
    EXPECT_EQ(nullptr, StrStrNoCase(nullptr, "C:"));
    EXPECT_EQ(text, StrStrNoCase(text, "C:"));
    // Pointers are compared here, not texts: the result must point into the searched string, and
    // "E:" starts at offset 3 of "c:;E:".
    EXPECT_EQ(text + 3, StrStrNoCase(text, "e:"));
    EXPECT_EQ(nullptr, StrStrNoCase(text, "D:"));
}

TEST(LocalSettingsRules, AStoredPathChecksItsPresentDrives)
{
    // The flags stand for C:, D: and E: in that order. Z: is not present and is ignored. An empty
    // path falls back to C:, but ";" is not empty and names no drive, so nothing is checked.
    struct Case {
        const char *stored;
        std::vector<bool> checked;
    } cases[] = {
        {"c:;E:", {true, false, true}},
        {"", {true, false, false}},
        {"Z:;D:", {false, true, false}},
        {";", {false, false, false}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.checked, CheckedDrives(c.stored, Drives({"C:", "D:", "E:"}))) << c.stored;
    EXPECT_EQ("C:;D:", JoinDrives({"C:", "D:"}));
}

TEST(LocalSettingsRules, TheEditsKeepTheirBounds)
{
    // A low number must survive while it is being typed, or 501 could not be entered digit by
    // digit; it is raised to 500 on leaving the field. "0100" is the exception and is replaced at
    // once.
    struct Case {
        const char *typed;
        const char *whileTyping;
        const char *onLeave;
    } freeSpace[] = {
        {"0", "0", "500"},      {"010", "010", "500"}, {"0100", "500", "500"},
        {"499", "499", "500"},  {"500", "500", "500"}, {"501", "501", "501"},
        {"", "", "500"},        {"2000", "2000", "2000"},
    };
    for (const Case &c : freeSpace) {
        EXPECT_EQ(QString(c.whileTyping), FreeSpaceWhileTyping(c.typed)) << c.typed;
        EXPECT_EQ(QString(c.onLeave), FreeSpaceOnLeave(c.typed)) << c.typed;
    }
    EXPECT_EQ(QString("5"), CarouselOnLeave("3"));
    EXPECT_EQ(QString("5"), CarouselOnLeave("0"));
    EXPECT_EQ(QString("12"), CarouselOnLeave("12"));
    EXPECT_EQ(QString(""), CarouselOnLeave("")) << "an empty interval is stored as 0";
}

TEST(PartitionScan, ListsTheMappedFoldersThatArePresentWithTheirSizes)
{
    testsupport::TempDir dir("drives");
    mkdir((dir.path() + "/c").c_str(), 0700);
    mkdir((dir.path() + "/e").c_str(), 0700);
    DriveMapClear();
    // E: is mapped before C:, yet the scan must list C: first. Of the four mappings D: drops out
    // because its folder does not exist, and F: because it is marked as a mount point without a
    // mount.
    ASSERT_EQ(0, DriveMapSet('E', dir.path() + "/e"));
    ASSERT_EQ(0, DriveMapSet('C', dir.path() + "/c"));
    ASSERT_EQ(0, DriveMapSet('D', dir.path() + "/gone"));
    ASSERT_EQ(0, DriveMapSet('F', dir.path() + "/e", true)) << "a mount point with nothing mounted";
    std::vector<DriveSpace> drives = PartitionScan();
    ASSERT_EQ(2u, drives.size());
    EXPECT_EQ("C:", drives[0].drive);
    EXPECT_EQ("E:", drives[1].drive);
    struct statvfs vfs;
    // Measured on the parent folder, which lies on the same file system as the mapped one, so the
    // totals must agree.
    ASSERT_EQ(0, statvfs(dir.path().c_str(), &vfs));
    double total = (double)vfs.f_blocks * vfs.f_frsize / (1024.0 * 1024 * 1024);
    EXPECT_NEAR(total, drives[0].capacityGB, 0.01);
    EXPECT_GT(drives[0].freeGB, 0);
    EXPECT_EQ(QString("0.00"), GigabyteText(0));
    EXPECT_EQ(QString("12.35"), GigabyteText(12.345678));
    DriveMapClear();
}

TEST(PartitionScan, ATmpfsOfKnownSizeShowsItsSize)
{
    if (!testsupport::IsRoot())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    testsupport::TempDir dir("tmpfs");
    ASSERT_EQ(0, mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=256m")) << strerror(errno);
    DriveMapClear();
    ASSERT_EQ(0, DriveMapSet('G', dir.path()));
    std::vector<DriveSpace> drives = PartitionScan();
    // Unmounted before the checks, since a failed ASSERT returns at once and would leave the mount
    // behind. The sizes were already read.
    umount(dir.path().c_str());
    DriveMapClear();
    ASSERT_EQ(1u, drives.size());
    EXPECT_EQ("G:", drives[0].drive);
    // 256 MB are 256 / 1024 = 0.25 GB, and an empty tmpfs has all of it free.
    EXPECT_EQ(QString("0.25"), GigabyteText(drives[0].capacityGB));
    EXPECT_EQ(QString("0.25"), GigabyteText(drives[0].freeGB));
}

class LocalSettingsRows : public ClientDBTest {
protected:
    void SetUp() override
    {
        ClientDBTest::SetUp();
        Empty({"orvclient.qmparam"});
        // The autostart entry is written below this folder, so the tests leave the real user's
        // configuration alone.
        setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
    }
    // Reads the table directly, past the defaults that ReadLocalSettings fills in. A missing row
    // gives an empty string, which the tests use to show that nothing was written.
    std::string Row(const char *name)
    {
        return Scalar(std::string("SELECT MValue FROM orvclient.qmparam WHERE MName = '") + name + "'");
    }
    testsupport::TempDir config_{"xdg"};
};

TEST_F(LocalSettingsRows, MissingRowsKeepTheirDefaultsAndASmallFreeSpaceIsRaisedAtOnce)
{
    LocalSettingsValues v = ReadLocalSettings(local_);
    EXPECT_EQ("C:", v.defaultPath);
    EXPECT_EQ(500, v.dirFreeSpace);
    EXPECT_EQ(1, v.showStreamInfo);
    EXPECT_FALSE(v.autostart);
    // Stores 100 as it is; the raise to 500 happens in the read that follows.
    WriteParamInt(local_, "MDirFreeSpace", 100);
    v = ReadLocalSettings(local_);
    EXPECT_EQ(500, v.dirFreeSpace);
    EXPECT_EQ("500", Row("MDirFreeSpace")) << "written back when read, before any OK";
}

TEST_F(LocalSettingsRows, SavingWritesTheRowsAndReportsWhatOthersMustHear)
{
    LocalSettingsValues before = ReadLocalSettings(local_);
    LocalSettingsValues after = before;
    after.defaultPath = "C:;D:";
    after.alarmAudio = 3;
    // The apostrophe would end an SQL string early if it were pasted in unescaped, so the row must
    // come back unchanged.
    after.alarmAudioPath = "/home/op/alarm's.wav";
    after.autostart = true;
    LocalSettingsEffects effects;
    ASSERT_TRUE(WriteLocalSettings(local_, before, after, "/opt/desk view/deskview", &effects));
    EXPECT_EQ("C:;D:", Row("MDefaultPath"));
    // The record drive is the first one of the stored path: "C:;D:" gives "C:".
    EXPECT_EQ("C:", effects.recordDrive);
    EXPECT_FALSE(effects.reconnectAll);
    EXPECT_FALSE(effects.smoothModeChanged);
    EXPECT_EQ("", Row("MDirectConnectIPC")) << "written only when changed";
    EXPECT_EQ("/home/op/alarm's.wav", Row("MAlarmAudioPath"));
    std::string entry = testsupport::ReadFile(AutostartEntryPath("deskview"));
    EXPECT_NE(std::string::npos, entry.find("Exec=\"/opt/desk view/deskview\"")) << entry;
    EXPECT_EQ(config_.path() + "/autostart/deskview.desktop", AutostartEntryPath("deskview"));

    LocalSettingsValues later = ReadLocalSettings(local_);
    EXPECT_TRUE(later.autostart);
    // Starts from the values just read, so the two sets differ only in the fields assigned below.
    // With alarmAudio no longer 3, the new sound path must not replace the stored one.
    LocalSettingsValues next = later;
    next.alarmAudio = 1;
    next.alarmAudioPath = "/elsewhere.wav";
    next.directConnectIPC = 1;
    next.smoothMode = 2;
    next.autostart = false;
    ASSERT_TRUE(WriteLocalSettings(local_, later, next, "/opt/deskview", &effects));
    EXPECT_TRUE(effects.reconnectAll);
    EXPECT_TRUE(effects.smoothModeChanged);
    EXPECT_EQ("/home/op/alarm's.wav", Row("MAlarmAudioPath")) << "kept for when the custom sound comes back";
    EXPECT_EQ("1", Row("MDirectConnectIPC"));
    EXPECT_FALSE(AutostartEntryExists("deskview"));
}

TEST_F(LocalSettingsRows, AnOverLongPathOrNoDriveIsRefusedWithNothingWritten)
{
    LocalSettingsValues before = ReadLocalSettings(local_);
    LocalSettingsValues after = before;
    after.alarmAudio = 3;
    // The slash makes this 256 characters. The second save uses 255 and clears the drives instead,
    // so each call tries its own reason for refusal.
    after.alarmAudioPath = "/" + std::string(255, 'a');
    EXPECT_FALSE(WriteLocalSettings(local_, before, after, "/x", nullptr));
    after.alarmAudioPath = std::string(255, 'a');
    after.defaultPath = "";
    EXPECT_FALSE(WriteLocalSettings(local_, before, after, "/x", nullptr));
    EXPECT_EQ("", Row("MDefaultPath"));
    EXPECT_EQ("", Row("MAlarmAudioPath"));
}

} // namespace

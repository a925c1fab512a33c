// Drive letters to folders and back.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "CRegistryHelper.h"
#include "DriveMap.h"
#include "TestSupport.h"

namespace {

// Exercises the drive map through its public functions, with the registry store placed in a
// temporary folder. The map is global to the process, so it is emptied before and after each test;
// otherwise letters would leak from one test to the next. Tests set letters directly or through
// DriveMapLoad, then check folders, paths and writability. Most folders named here are plain text
// to the map and need not exist, while the mount tests rely on the real /proc.
class DriveMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);   // a registry store of our own
        DriveMapClear();
    }
    void TearDown() override { DriveMapClear(); }
    testsupport::TempDir dir{"drives"};
};

TEST_F(DriveMapTest, DefaultCIsUnderTheDataFolderAndEnvironmentAddsLetters)
{
    setenv("DESKHUB_DRIVE_E", "/srv/rec/", 1);
    setenv("DESKHUB_DRIVE_Z", "mount:/mnt/nas-not-mounted", 1);
    // Counts C, E and Z. The variables are removed right after the load, since the map keeps its
    // own copy and later tests in this process would read them again.
    EXPECT_EQ(DriveMapLoad("/var/lib/deskhub"), 3);
    unsetenv("DESKHUB_DRIVE_E");
    unsetenv("DESKHUB_DRIVE_Z");
    EXPECT_EQ(DriveFolder('C'), "/var/lib/deskhub/C");
    EXPECT_EQ(DriveFolder('e'), "/srv/rec");
    EXPECT_EQ(DriveFolder('D'), "");
    // For a plain folder being mapped is enough; whether it exists on disk is not asked.
    EXPECT_EQ(DriveIsWritable('C'), 1);
    EXPECT_EQ(DriveIsWritable('Z'), 0);     // mount point with nothing mounted
    EXPECT_EQ(DriveIsWritable('D'), 0);
}

TEST_F(DriveMapTest, MountedMountPointIsWritable)
{
    ASSERT_EQ(DriveMapSet('P', "/proc", true), 0);   // /proc is always a mount point
    EXPECT_EQ(DriveIsWritable('P'), 1);
}

TEST_F(DriveMapTest, MountTableNamesPointTypeAndSource)
{
    bool proc = false;
    for (const MountEntry &e : ReadMountTable())
        proc = proc || (e.point == "/proc" && e.type == "proc");
    EXPECT_TRUE(proc);
    // The trailing slash is trimmed before comparing. The second path lies inside the mount but is
    // not itself a mount point.
    EXPECT_EQ(IsMountedFolder("/proc/"), 1);
    EXPECT_EQ(IsMountedFolder("/proc/self"), 0);
}

TEST_F(DriveMapTest, PathsBothWays)
{
    // The folders overlap on purpose: anything below E's folder also lies below C's and the root,
    // so the reverse direction has to choose.
    ASSERT_EQ(DriveMapSet('C', "/data/C"), 0);
    ASSERT_EQ(DriveMapSet('E', "/data/C/nested"), 0);
    ASSERT_EQ(DriveMapSet('R', "/"), 0);
    struct Case { const char *drive, *local; };
    // "C:" and "C:\" differ in the result: the closing separator is carried over as a slash.
    const Case toLocal[] = {
        {"C:\\ORV Server\\cam+1\\a.avi", "/data/C/ORV Server/cam+1/a.avi"},
        {"c:/x", "/data/C/x"},
        {"C:", "/data/C"},
        {"C:\\", "/data/C/"},
        {"R:\\etc", "/etc"},
        {"D:\\x", ""},                 // unmapped
        {"C:\\..\\etc\\passwd", ""},   // climbing out refused
        {"C:\\a\\..", ""},
        {"C:x", ""},
        {"C:\\a\nb", ""},
        {"CC:\\x", ""},
    };
    for (const Case &c : toLocal)
        EXPECT_EQ(DriveToLocalPath(c.drive), c.local) << c.drive;

    // For the x.jpg path the matching lengths are 14 for E, 7 for C and 0 for R. In nestedfoo the
    // 14 characters of E's folder match too, but an f follows instead of a slash, so C takes it.
    const Case toDrive[] = {
        {"C:\\a\\b.avi", "/data/C/a/b.avi"},
        {"E:\\x.jpg", "/data/C/nested/x.jpg"},     // the longest prefix wins
        {"C:\\nestedfoo", "/data/C/nestedfoo"},    // only at a folder boundary
        {"C:", "/data/C"},
        {"R:\\tmp\\y", "/tmp/y"},
    };
    for (const Case &c : toDrive)
        EXPECT_EQ(LocalToDrivePath(c.local), c.drive) << c.local;
}

TEST_F(DriveMapTest, RefusesRelativeAndClimbingFolders)
{
    EXPECT_EQ(DriveMapSet('C', "relative"), -1);
    EXPECT_EQ(DriveMapSet('C', "/a/../b"), -1);
    EXPECT_EQ(DriveMapSet('1', "/a"), -1);
    // The refused calls above stored nothing, so the map is still empty and no folder can match.
    EXPECT_EQ(LocalToDrivePath("/nothing/mapped"), "");
}

TEST_F(DriveMapTest, LogicalDriveStringsEndWithTwoZeros)
{
    DriveMapSet('C', "/c");
    DriveMapSet('E', "/e");
    std::u16string s = DriveLogicalStrings();
    // The length is given because the literal holds zeros, at which a plain pointer constructor
    // would stop: 4 + 4 + 1 = 9.
    EXPECT_EQ(s, std::u16string(u"C:\\\0E:\\\0\0", 9));
    DriveMapClear();
    EXPECT_EQ(DriveLogicalStrings(), std::u16string(1, u'\0'));
}

TEST_F(DriveMapTest, RegistrySettingNamesALetter)
{
    const char v[] = "/srv/regdrive";
    // Success is 1 here, unlike the 0 of the drive functions. sizeof v includes the closing zero
    // in the stored string.
    ASSERT_EQ(CRegistryHelper::SetValue(HKEY_LOCAL_MACHINE, DRIVEMAP_REGISTRY_KEY, "F:", v, sizeof v, REG_SZ), 1);
    DriveMapLoad("/d");
    EXPECT_EQ(DriveFolder('F'), "/srv/regdrive");
    EXPECT_EQ(DriveFolder('C'), "/d/C");
}

TEST_F(DriveMapTest, NasUnitsAreKeptInTheSettingsAndNeverReplaceOtherLetters)
{
    setenv("DESKHUB_DRIVE_M", "mount:/mnt/from-env", 1);
    DriveMapLoad("/d");
    // M remains marked as set by the environment, because the mark was stored at load time.
    unsetenv("DESKHUB_DRIVE_M");
    EXPECT_EQ(DriveMapSetNasUnit('N', "/d/nas/N"), 0);
    EXPECT_EQ(DriveMapSetNasUnit('N', "/d/nas/N"), 0);     // again: the same unit
    EXPECT_EQ(DriveIsMountPoint('N'), 1);
    EXPECT_EQ(DriveIsWritable('N'), 0);                    // nothing mounted there
    EXPECT_EQ(DriveMapSetNasUnit('C', "/d/nas/C"), -1);    // a folder of the program
    EXPECT_EQ(DriveMapSetNasUnit('M', "/d/nas/M"), -1);    // named by the environment
    EXPECT_EQ(DriveMapSetNasUnit('P', "relative"), -1);
    EXPECT_EQ(DriveFolder('C'), "/d/C");
    // Neither is a removable unit: C is a plain folder and M, though a mount point, belongs to the
    // environment.
    EXPECT_EQ(DriveMapRemoveNasUnit('C'), -1);
    EXPECT_EQ(DriveMapRemoveNasUnit('M'), -1);

    // The next start maps it again; after its removal it is gone for good.
    DriveMapLoad("/d");
    // The load empties the map first, so N can only have come back from the registry.
    EXPECT_EQ(DriveFolder('N'), "/d/nas/N");
    EXPECT_EQ(DriveIsMountPoint('N'), 1);
    EXPECT_EQ(DriveMapRemoveNasUnit('N'), 0);
    EXPECT_EQ(DriveFolder('N'), "");
    DriveMapLoad("/d");
    EXPECT_EQ(DriveFolder('N'), "");
    // N is no longer mapped, so a second removal has nothing to remove and is refused.
    EXPECT_EQ(DriveMapRemoveNasUnit('N'), -1);
}

} // namespace

// Choosing the recording unit, the disk check, row keeping and safe deletion.
#include <gtest/gtest.h>

#include <map>

#include "StorageDecisions.h"

using namespace camera;

namespace {

// Stands in for measuring the disks, in MB. A unit not in the map gives -1, which means it cannot
// be measured. The map is captured by value, so the function stays usable after the argument is
// gone.
FreeSpaceFn Space(std::map<std::string, double> m)
{
    return [m](const std::string &u) {
        auto it = m.find(u);
        return it == m.end() ? -1.0 : it->second;
    };
}

}  // namespace

TEST(StorageDecisions, SplitSaveDirs)
{
    EXPECT_EQ(SplitSaveDirs("E:;F:"), (std::vector<std::string>{"E:", "F:"}));
    // Blanks around a unit and a trailing backslash are removed, and entries that are empty after
    // that are dropped.
    EXPECT_EQ(SplitSaveDirs(" E: ; ;F:\\;"), (std::vector<std::string>{"E:", "F:"}));
    EXPECT_TRUE(SplitSaveDirs("").empty());
}

TEST(StorageDecisions, ChooseSaveDir)
{
    std::vector<std::string> units{"E:", "F:", "G:"};
    // The first unit with enough room wins, not the one with the most: F: with 200 is taken before
    // G: with 900.
    EXPECT_EQ(ChooseSaveDir(units, 100, Space({{"E:", 50}, {"F:", 200}, {"G:", 900}})), "F:");
    EXPECT_EQ(ChooseSaveDir(units, 100, Space({{"E:", 500}})), "E:");
    // G: has exactly the minimum of 100 and is still passed over, so a unit is chosen only with
    // more than the minimum.
    EXPECT_EQ(ChooseSaveDir(units, 100, Space({{"E:", 5}, {"F:", 5}, {"G:", 100}})), "E:");   // none: first
    EXPECT_EQ(ChooseSaveDir(units, 100, Space({})), "E:");                                     // unmeasurable
    EXPECT_EQ(ChooseSaveDir({}, 100, Space({})), "");
}

TEST(StorageDecisions, DiskCheck)
{
    // The minimum is 100 and the units are E: and F: in each case. The current unit is kept from
    // 100 upwards, but another one must have 102 to take over, which prevents switching back and
    // forth at the limit. If none takes over, deletion settings 1 and 2 lead to AutoDelete. With
    // 0, everything stops when the current unit is below 50 or cannot be measured; at 80 nothing
    // happens.
    struct Case {
        const char *name;
        std::string current;
        std::map<std::string, double> space;
        int autoDelete;
        DiskAction action;
        const char *unit;
    } cases[] = {
        {"room on the current unit", "E:", {{"E:", 100}}, 1, DiskAction::Keep, ""},
        {"exactly the minimum is room", "E:", {{"E:", 100}}, 0, DiskAction::Keep, ""},
        {"switch with 2 MB over", "E:", {{"E:", 10}, {"F:", 102}}, 1, DiskAction::Switch, "F:"},
        {"no switch with 1 MB over", "E:", {{"E:", 10}, {"F:", 101}}, 1, DiskAction::AutoDelete, ""},
        {"unmeasurable current unit", "E:", {{"F:", 500}}, 1, DiskAction::Switch, "F:"},
        // Deletion off and no unit takes over: the unit being written decides.
        {"deletion off, current under 50, last above", "E:", {{"E:", 10}, {"F:", 60}}, 0, DiskAction::StopAll, ""},
        {"deletion off, current under 50, last under", "E:", {{"E:", 10}, {"F:", 49}}, 0, DiskAction::StopAll, ""},
        {"deletion off, current at 0", "E:", {{"E:", 0}, {"F:", 80}}, 0, DiskAction::StopAll, ""},
        {"deletion off, current unmeasurable", "E:", {{"F:", 80}}, 0, DiskAction::StopAll, ""},
        {"deletion off, current above 50, last under", "E:", {{"E:", 80}, {"F:", 10}}, 0, DiskAction::Nothing, ""},
        {"deletion off, second unit current", "F:", {{"E:", 80}, {"F:", 40}}, 0, DiskAction::StopAll, ""},
        {"deletion on, nothing fits", "E:", {{"E:", 10}, {"F:", 20}}, 2, DiskAction::AutoDelete, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DiskDecision d = DecideDiskCheck(c.current, {"E:", "F:"}, 100, c.autoDelete, Space(c.space));
        // Cast to int so that a failure prints a plain number for the scoped enum.
        EXPECT_EQ((int)d.action, (int)c.action);
        EXPECT_EQ(d.unit, c.unit);
    }
    // Empty list: the current unit's measurement decides the stop.
    EXPECT_EQ((int)DecideDiskCheck("E:", {}, 100, 0, Space({{"E:", 40}})).action, (int)DiskAction::StopAll);
    EXPECT_EQ((int)DecideDiskCheck("E:", {}, 100, 0, Space({{"E:", 60}})).action, (int)DiskAction::Nothing);
}

TEST(StorageDecisions, RowsStayUnlessTheFileIsGone)
{
    // The first flag says whether the unit can be reached, the second whether the file is there. A
    // missing file counts as gone only on a reachable unit; otherwise an unmounted share would
    // cost all its rows.
    EXPECT_EQ((int)DecideRow({false, false}), (int)RowAction::Keep);   // share not reachable
    EXPECT_EQ((int)DecideRow({false, true}), (int)RowAction::Keep);
    EXPECT_EQ((int)DecideRow({true, false}), (int)RowAction::DeleteRow);
    EXPECT_EQ((int)DecideRow({true, true}), (int)RowAction::DeleteFileRow);
}

TEST(StorageDecisions, OnlyTheRecordingLayoutIsDeletable)
{
    std::vector<std::string> units{"E:", "F:"};
    // A path may be deleted only if each of its parts fits the recording layout. The unit must be
    // a configured one, compared without regard to case, so f: matches F:. Dot-dot parts and
    // slashes inside a part are refused, since they could lead out of the recording folders.
    struct Case {
        const char *path;
        bool ok;
    } cases[] = {
        {"E:\\ORV Server\\Gate+7\\QM_Record\\2019-10-18\\Gate+7_20191018-140509_4_1800.avi", true},
        {"f:\\ORV Server\\Gate+7\\IMAGE\\2019-10-18\\Gate_20191018-140509_2_0.jpg", true},
        {"G:\\ORV Server\\Gate+7\\QM_Record\\2019-10-18\\x.avi", false},        // not a configured unit
        {"E:\\ORV Server\\..\\QM_Record\\2019-10-18\\x.avi", false},
        {"E:\\ORV Server\\Gate+7\\QM_Record\\2019-10-18\\..", false},
        {"E:\\ORV Server\\a/b\\QM_Record\\2019-10-18\\x.avi", false},
        {"E:\\Windows\\Gate+7\\QM_Record\\2019-10-18\\x.avi", false},
        {"E:\\ORV Server\\Gate+7\\Other\\2019-10-18\\x.avi", false},
        {"E:\\ORV Server\\Gate+7\\QM_Record\\2019-1-18\\x.avi", false},          // not the fixed day form
        {"E:\\ORV Server\\Gate+7\\QM_Record\\x.avi", false},
        {"E:\\x\\ORV Server\\Gate+7\\QM_Record\\2019-10-18\\x.avi", false},      // drive part odd
        {"/etc\\ORV Server\\Gate+7\\QM_Record\\2019-10-18\\x.avi", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsDeletableStoredPath(c.path, units, nullptr), c.ok) << c.path;
}

TEST(StorageDecisions, TodaysDayFolderStays)
{
    StoredPath p;
    ASSERT_TRUE(SplitStoredPath("E:\\ORV Server\\c+1\\QM_Record\\2019-10-18\\x.avi", &p));
    struct tm today{};
    // struct tm counts years from 1900 and months from 0, so 119, 9 and 18 are 2019-10-18, the day
    // of the folder.
    today.tm_year = 119;
    today.tm_mon = 9;
    today.tm_mday = 18;
    EXPECT_FALSE(IsRemovableDayFolder(p, today));
    // One day later the same folder is no longer today's and may go.
    today.tm_mday = 19;
    EXPECT_TRUE(IsRemovableDayFolder(p, today));
}

TEST(StorageDecisions, TimedDeletionBound)
{
    struct tm t{};
    t.tm_year = 120;
    t.tm_mon = 5;
    t.tm_mday = 15;
    t.tm_hour = 12;
    // With -1 mktime works out itself whether daylight saving time applies on that date, so noon
    // stays noon in any time zone.
    t.tm_isdst = -1;
    time_t now = mktime(&t);
    // A day is 86400 s of calendar time; at noon a DST change does not move the date.
    EXPECT_EQ(TimedDeletionBound(now, 10).substr(0, 10), "2020-06-05");
    // Zero days to keep puts the bound at the present moment, hence the same date.
    EXPECT_EQ(TimedDeletionBound(now, 0).substr(0, 10), "2020-06-15");
}

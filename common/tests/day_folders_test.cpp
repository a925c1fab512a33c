// Day folder names and the removal both programs' storage work uses: exact
// dates only, a day holding a recording being written kept, links removed
// and never followed.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "AppPaths.h"
#include "DayFolders.h"
#include "TestSupport.h"

TEST(DayFolders, OnlyExactDatesAreDayFolders)
{
    // Shape and calendar both count: 2020 is a leap year and has a 29 February, 2019 has none. A
    // lenient number parser would accept "+020" and " 020" as years, so every place must hold a
    // digit.
    const struct {
        const char *name;
        bool day;
    } cases[] = {
        {"2020-03-05", true}, {"2020-02-29", true},  {"2019-02-29", false}, {"2020-3-05", false},
        {"2020-03-5", false}, {"+020-03-05", false}, {"2020-03-05x", false}, {"backup", false},
        {"0000-00-00", false}, {" 020-03-05", false},
    };
    for (const auto &c : cases) {
        int y = 0, m = 0, d = 0;
        EXPECT_EQ(c.day, IsDayFolderName(c.name, &y, &m, &d)) << c.name;
    }
}

TEST(DayFolders, RemovalKeepsADayBeingWrittenAndNeverFollowsALink)
{
    testsupport::TempDir root("days"), outside("outside");
    ASSERT_TRUE(testsupport::WriteFile(outside / "keep.avi", "x"));
    const std::string closed = root / "2020-01-01", open = root / "2020-01-02", link = root / "2020-01-03";
    ASSERT_TRUE(MakeFolderPath(closed + "/sub", 0755));
    ASSERT_TRUE(testsupport::WriteFile(closed + "/cam+1_20200101-100000_1_60.avi", "x"));
    // This link lies inside the folder to be removed, so the recursive removal meets it; the other
    // link takes the place of a day folder itself.
    ASSERT_EQ(0, symlink(outside.path().c_str(), (closed + "/sub/into").c_str()));
    ASSERT_TRUE(MakeFolderPath(open, 0755));
    // This name stops after "_1" where the one in the closed day goes on with "_60", and the day
    // that holds it is the one refused below.
    ASSERT_TRUE(testsupport::WriteFile(open + "/cam+1_20200102-235900_1.avi", "x"));
    ASSERT_EQ(0, symlink(outside.path().c_str(), link.c_str()));

    EXPECT_EQ(0, RemoveDayFolder(closed));
    EXPECT_EQ(0, RemoveDayFolder(link));
    EXPECT_TRUE(HoldsRecordingBeingWritten(open));
    EXPECT_EQ(-1, RemoveDayFolder(open));
    struct stat st;
    // lstat looks at the name itself. With stat, a dangling link left behind would pass as
    // removed.
    EXPECT_NE(0, lstat(closed.c_str(), &st));
    EXPECT_NE(0, lstat(link.c_str(), &st));
    EXPECT_EQ(0, stat((open + "/cam+1_20200102-235900_1.avi").c_str(), &st));
    EXPECT_EQ(0, stat((outside / "keep.avi").c_str(), &st)) << "the links' target stays whole";
}

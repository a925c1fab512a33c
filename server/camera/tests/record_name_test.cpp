// Recording names read from the right, and stored paths split in six parts.
#include <gtest/gtest.h>

#include "RecordName.h"

using namespace camera;

namespace {

// For a name that must be refused, only ok is checked; the other fields are fillers.
struct NameCase {
    const char *file;
    bool ok;
    const char *camera;
    int id, type, length;
    bool hasLength;
    const char *start;
};

// The accepted form is camera+id_YYYYMMDD-HHMMSS_type.avi with an optional _length before the
// extension, whose case does not matter. The length may be absent but not empty, and hasLength
// tells an absent length from a length of 0. Date and time must exist in the calendar, so 29
// February passes in 2024 while 30 February fails.
const NameCase kNames[] = {
    {"Gate+7_20191018-140509_4_1800.avi", true, "Gate", 7, 4, 1800, true, "2019-10-18 14:05:09"},
    {"Gate+7_20191018-140509_4.avi", true, "Gate", 7, 4, 0, false, "2019-10-18 14:05:09"},
    {"Front door+12_20240229-235959_2_61.avi", true, "Front door", 12, 2, 61, true, "2024-02-29 23:59:59"},
    {"a+b_c-d+3_20200101-000000_1_5.avi", true, "a+b_c-d", 3, 1, 5, true, "2020-01-01 00:00:00"},
    // A stamp inside the name does not confuse the reading.
    {"x_20190101-010101_9+4_20200202-020202_4_30.avi", true, "x_20190101-010101_9", 4, 4, 30, true,
     "2020-02-02 02:02:02"},
    {"Cam+1_20191018-140509_4_1800.AVI", true, "Cam", 1, 4, 1800, true, "2019-10-18 14:05:09"},
    {"Gate_20191018-140509_4_1800.avi", false, "", 0, 0, 0, false, ""},      // no id
    {"Gate+_20191018-140509_4_1800.avi", false, "", 0, 0, 0, false, ""},     // empty id
    {"+7_20191018-140509_4_1800.avi", false, "", 0, 0, 0, false, ""},        // empty name
    {"Gate+7_20191018-140509_4_1800.jpg", false, "", 0, 0, 0, false, ""},
    {"Gate+7_2019101-140509_4_1800.avi", false, "", 0, 0, 0, false, ""},     // 7 date digits
    {"Gate+7_20191018-140509_.avi", false, "", 0, 0, 0, false, ""},          // no type
    {"Gate+7_20191018-140509_4_.avi", false, "", 0, 0, 0, false, ""},        // empty length
    {"Gate+7_20191018-140509_4_18x0.avi", false, "", 0, 0, 0, false, ""},
    {"Gate+7_20191018-140509_4_1_2.avi", false, "", 0, 0, 0, false, ""},
    {"Gate+7_20191318-140509_4_1800.avi", false, "", 0, 0, 0, false, ""},    // month 13
    {"Gate+7_20190230-140509_4_1800.avi", false, "", 0, 0, 0, false, ""},    // 30 February
    {"Gate+7_20191018-246009_4_1800.avi", false, "", 0, 0, 0, false, ""},    // hour 24
    {"Gate+7_20191018-140560_4_1800.avi", false, "", 0, 0, 0, false, ""},    // second 60
    {".avi", false, "", 0, 0, 0, false, ""},
    {"", false, "", 0, 0, 0, false, ""},
};

}  // namespace

// Reading from the right lets the camera name contain anything. In
// x_20190101-010101_9+4_20200202-020202_4_30.avi the length 30, type 4 and the second stamp come
// off first, then id 4 after the last plus, and the rest is the name, with its own stamp
// untouched.
TEST(RecordName, ParsesFromTheRight)
{
    for (const NameCase &c : kNames) {
        SCOPED_TRACE(c.file);
        RecordName r;
        // An assertion, because the fields below mean nothing if the verdict is already wrong; it
        // ends the whole table at the first mismatch.
        ASSERT_EQ(ParseRecordName(c.file, &r), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(r.camera, c.camera);
        EXPECT_EQ(r.id, c.id);
        EXPECT_EQ(r.type, c.type);
        EXPECT_EQ(r.length, c.length);
        EXPECT_EQ(r.hasLength, c.hasLength);
        EXPECT_EQ(StartDateText(r), c.start);
    }
}

TEST(RecordName, ClosedNameCarriesTheLength)
{
    // The length goes between the type and the extension, so _4.avi becomes _4_1800.avi.
    EXPECT_EQ(NameWithLength("Gate+7_20191018-140509_4.avi", 1800), "Gate+7_20191018-140509_4_1800.avi");
    RecordName r;
    // The round trip ties the two functions together: what one appends, the other has to read back
    // as the length.
    ASSERT_TRUE(ParseRecordName(NameWithLength("A b+2_20191018-140509_2.avi", 17), &r));
    EXPECT_TRUE(r.hasLength);
    EXPECT_EQ(r.length, 17);
}

TEST(StoredPath, SplitsSixPartsFromTheRight)
{
    // The parts from the right are file, day, record folder, camera folder and program folder, and
    // whatever remains is the drive. That is how a share such as \\nas\share fits although it
    // contains backslashes itself. A path is refused when the drive is missing or when the day or
    // file part is empty.
    struct Case {
        const char *path;
        bool ok;
        const char *drive, *camera, *record, *day, *file;
    } cases[] = {
        {"E:\\ORV Server\\Gate+7\\QM_Record\\2019-10-18\\Gate+7_20191018-140509_4_1800.avi", true, "E:", "Gate+7",
         "QM_Record", "2019-10-18", "Gate+7_20191018-140509_4_1800.avi"},
        // A long path is never cut.
        {"E:\\ORV Server\\A very long camera name with spaces and more+7\\QM_Record\\2019-10-18\\x.avi", true, "E:",
         "A very long camera name with spaces and more+7", "QM_Record", "2019-10-18", "x.avi"},
        // The drive is what is left on the left.
        {"\\\\nas\\share\\ORV Server\\c+1\\IMAGE\\2020-01-02\\c_20200102-010203_2_0.jpg", true, "\\\\nas\\share",
         "c+1", "IMAGE", "2020-01-02", "c_20200102-010203_2_0.jpg"},
        {"ORV Server\\c+1\\QM_Record\\2019-10-18\\x.avi", false, "", "", "", "", ""},
        {"E:\\ORV Server\\c+1\\QM_Record\\\\x.avi", false, "", "", "", "", ""},
        {"E:\\ORV Server\\c+1\\QM_Record\\2019-10-18\\", false, "", "", "", "", ""},
        {"", false, "", "", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        StoredPath p;
        ASSERT_EQ(SplitStoredPath(c.path, &p), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(p.drive, c.drive);
        EXPECT_EQ(p.program, "ORV Server");
        EXPECT_EQ(p.cameraFolder, c.camera);
        EXPECT_EQ(p.recordFolder, c.record);
        EXPECT_EQ(p.dayFolder, c.day);
        EXPECT_EQ(p.fileName, c.file);
        // Joining the parts must give the exact input back, so the split may not trim or normalise
        // anything.
        EXPECT_EQ(p.Joined(), c.path);
        // The day folder path is everything before the file name, without a trailing backslash.
        EXPECT_EQ(p.DayFolderPath() + "\\" + p.fileName, c.path);
    }
}

TEST(StoredPath, DayFolderDates)
{
    int y, m, d;
    EXPECT_TRUE(ParseDayFolder("2019-10-18", &y, &m, &d));
    // One number checks all three parts at once: 2019 * 10000 + 10 * 100 + 18 is 20191018, and a
    // swapped month and day would change it.
    EXPECT_EQ(y * 10000 + m * 100 + d, 20191018);
    EXPECT_FALSE(ParseDayFolder("2019-13-18", &y, &m, &d));
    EXPECT_FALSE(ParseDayFolder("2019-10", &y, &m, &d));
    // Text after a complete date is refused too, so a folder whose name only begins like a day
    // does not count as one.
    EXPECT_FALSE(ParseDayFolder("2019-10-18x", &y, &m, &d));
    EXPECT_FALSE(ParseDayFolder("IMAGE", &y, &m, &d));
}

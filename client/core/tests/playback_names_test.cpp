// Recording names as the day search reads them, the file types a search
// selects and the month lengths of the calendar.
#include <string>

#include <gtest/gtest.h>

#include "PlaybackNames.h"

using namespace clientcore;

TEST(PlaybackNames, StartTypeAndLengthComeFromTheRightOfTheName)
{
    struct Case {
        const char *name;
        const char *start;
        int type;
        int duration;
    } cases[] = {
        {"Cam+3_20240305-071500_2_1800.avi", "071500", 2, 1800},
        // Camera names in the server's own form may hold every separator.
        {"a+b+7_20240305-235959_4_60.avi", "235959", 4, 60},
        {"x-y_z+2_20240305-000000_2_61.avi", "000000", 2, 61},
        {"cam 1+12_20240305-120030_4_59.avi", "120030", 4, 59},
        {"\xe5\x89\x8d\xe9\x97\xa8\xe6\x91\x84\xe5\x83\x8f+5_20240305-080910_1_300.avi", "080910", 1, 300},
        // No "+<id>": the same suffix, also when the stamp begins the name.
        {"Cam_20240305-071500_2_1800.avi", "071500", 2, 1800},
        {"20240305-071500_2_1800.AVI", "071500", 2, 1800},
        // Never closed: no length yet.
        {"Cam+3_20240305-071500_2.avi", "071500", 2, 0},
        // Off the form: empty and zero, the segment still listed by the caller.
        {"Cam+3_20240305-071500_222222222222222222222222_1800.avi", "", 0, 0},
        {"Cam+3_20240305-071500_2_1800.mp4", "", 0, 0},
        {"Cam+3_20240305-0715_2_1800.avi", "", 0, 0},
        {"Cam+3_20240305-256000_2_1800.avi", "", 0, 0},
        {"", "", 0, 0},
    };
    for (const Case &c : cases) {
        std::string start = "x";
        int type = -1, duration = -1;
        ReadRecordFileName(c.name, &start, &type, &duration);
        EXPECT_EQ(start, c.start) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(duration, c.duration) << c.name;
    }
}

TEST(PlaybackNames, FileTypesSelectStoredTypes)
{
    const int cases[][2] = {{0, 0}, {1, 2}, {2, 4}, {3, 3}, {4, 4}, {7, 7}};
    for (const auto &c : cases)
        EXPECT_EQ(RecordTypeOfFileType(c[0]), c[1]) << c[0];
}

TEST(PlaybackNames, DaysOfMonth)
{
    const int cases[][3] = {{1900, 2, 28}, {2000, 2, 29}, {2024, 2, 29}, {2023, 2, 28}, {2024, 1, 31},
                            {2024, 4, 30}, {2024, 12, 31}, {2024, 9, 30}, {2024, 13, 0}, {2024, 0, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(DaysOfMonth(c[0], c[1]), c[2]) << c[0] << "-" << c[1];
}

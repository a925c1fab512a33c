// The detector's picture test and the camera's alarm answer.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "AlarmAnswer.h"
#include "MotionGrid.h"

namespace {

struct Picture {
    int width, height;
    std::vector<unsigned char> bytes;
    Picture(int w, int h, unsigned char value = 0) : width(w), height(h), bytes((size_t)w * h * 3, value) {}
    void Fill(int x0, int y0, int w, int h, unsigned char value)
    {
        for (int y = y0; y < y0 + h; y++)
            for (int x = x0; x < x0 + w; x++)
                for (int b = 0; b < 3; b++)
                    bytes[((size_t)y * width + x) * 3 + b] = value;
    }
};

TEST(MotionGridTest, LevelMapping)
{
    struct Case {
        int level, area, threshold;
    } cases[] = {{1, 68, 47}, {5, 40, 35}, {10, 5, 20}};
    for (const Case& c : cases) {
        MotionThresholds t = MotionThresholdsForLevel(c.level);
        EXPECT_EQ(c.area, t.nAreaPercent);
        EXPECT_EQ(c.threshold, t.nPixelThreshold);
    }
}

TEST(MotionGridTest, ChangedCellFiresAndReportsItsPlace)
{
    Picture reference(640, 480), frame(640, 480);
    unsigned char map[MOTION_GRID_CELLS];
    memset(map, 1, sizeof(map));
    MotionThresholds t{50, 35};
    EXPECT_FALSE(MotionGridDetect(frame.bytes.data(), reference.bytes.data(), 640, 480, map, t, nullptr, nullptr));
    // A white block over the cell in column 5, row 7 (cells are 20 x 20).
    frame.Fill(100, 140, 20, 20, 255);
    int x = -1, y = -1;
    EXPECT_TRUE(MotionGridDetect(frame.bytes.data(), reference.bytes.data(), 640, 480, map, t, &x, &y));
    EXPECT_EQ(5, x);
    EXPECT_EQ(7, y);
    // The map switches that cell off: '0' and a zero byte both mean off.
    map[24 * 5 + 7] = '0';
    EXPECT_FALSE(MotionGridDetect(frame.bytes.data(), reference.bytes.data(), 640, 480, map, t, nullptr, nullptr));
    map[24 * 5 + 7] = 0;
    EXPECT_FALSE(MotionGridDetect(frame.bytes.data(), reference.bytes.data(), 640, 480, map, t, nullptr, nullptr));
}

TEST(MotionGridTest, SmallPicturesNeedThirteenSamples)
{
    // 320 x 240: cells of 10 x 10, 5 x 5 samples; area 50 % of 100 = 50, so
    // 4 x n >= 50 needs 13 differing samples.
    Picture reference(320, 240);
    MotionThresholds t{50, 35};
    struct Case {
        int samples;
        bool fires;
    } cases[] = {{12, false}, {13, true}, {25, true}};
    for (const Case& c : cases) {
        Picture frame(320, 240);
        for (int i = 0; i < c.samples; i++)
            frame.Fill((i % 5) * 2, (i / 5), 1, 1, 255);
        EXPECT_EQ(c.fires, AlgMotionWinDetect(frame.bytes.data(), reference.bytes.data(), 320, 240, 0, t))
            << c.samples;
    }
    Picture frame(320, 240);
    frame.Fill(0, 0, 10, 10, 20);   // below the pixel threshold
    EXPECT_FALSE(AlgMotionWinDetect(frame.bytes.data(), reference.bytes.data(), 320, 240, 0, t));
}

struct AnswerCase {
    const char* text;
    bool cameraMotionMode;
    bool parsed, alarm, motion;
};

TEST(AlarmAnswerTest, ValueBitsByMode)
{
    const AnswerCase cases[] = {
        {"alarmstatus=4\n", false, true, true, false},
        {"alarmstatus=4\n", true, true, false, false},
        {"alarmstatus=1", true, true, false, true},
        {"alarmstatus=3\r\nrest", true, true, true, true},
        {"alarmstatus= 10", false, true, true, false},
        {"alarmstatus=20", false, true, false, false},
        {"alarmstatus=0", false, true, false, false},
        {"no value here", false, false, false, false},
        {"x=zz", false, true, false, false},   // no hex digits: value 0
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.text);
        AlarmFlags flags;
        EXPECT_EQ(c.parsed, ParseAlarmAnswer(c.text, c.cameraMotionMode, &flags));
        EXPECT_EQ(c.alarm, flags.bAlarmInput);
        EXPECT_EQ(c.motion, flags.bCameraMotion);
    }
}

} // namespace

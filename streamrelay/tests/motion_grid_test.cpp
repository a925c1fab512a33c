// The detector's picture test and the camera's alarm answer.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "AlarmAnswer.h"
#include "MotionDetector.h"
#include "MotionGrid.h"

namespace streamrelay {

namespace {

struct Picture {
    int width, height;
    std::vector<unsigned char> bytes;
    Picture(int w, int h, unsigned char value = 0) : width(w), height(h), bytes((size_t)w * h * 3, value) {}
    // Rows in buffer order (the bottom row of the picture first).
    void Fill(int x0, int row0, int w, int h, unsigned char value)
    {
        for (int y = row0; y < row0 + h; y++)
            for (int x = x0; x < x0 + w; x++)
                for (int b = 0; b < 3; b++)
                    bytes[((size_t)y * width + x) * 3 + b] = value;
    }
    // y counted from the top of the picture, as the map is drawn.
    void Block(int x0, int y0, int w, int h, unsigned char value) { Fill(x0, height - y0 - h, w, h, value); }
};

TEST(MotionGridTest, LevelMapping)
{
    struct Case {
        int level, area, threshold;
    } cases[] = {{1, 68, 47}, {5, 40, 35}, {10, 5, 20}, {11, 5, 20}, {99, 5, 20}, {0, 68, 47}};
    for (const Case& c : cases) {
        MotionThresholds t = MotionThresholdsForLevel(c.level);
        EXPECT_EQ(c.area, t.areaPercent);
        EXPECT_EQ(c.threshold, t.pixelThreshold);
    }
}

TEST(MotionGridTest, ChangedCellFiresAndReportsItsPlace)
{
    Picture reference(640, 480), frame(640, 480);
    unsigned char map[MOTION_GRID_CELLS];
    memset(map, 1, sizeof(map));
    MotionThresholds t{50, 35};
    EXPECT_FALSE(MotionGridDetect(frame.bytes.data(), reference.bytes.data(), 640, 480, map, t, nullptr, nullptr));
    // A white block over the cell in column 5, row 7 from the top (cells are 20 x 20).
    frame.Block(100, 140, 20, 20, 255);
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

// The relay's pictures are stored bottom row first; the map is drawn from the
// top. A block in the top-left corner is cell (0, 0), not the bottom band.
TEST(MotionGridTest, RowZeroIsTheTopOfABottomUpPicture)
{
    Picture reference(1280, 720, 100), frame(1280, 720, 100);
    frame.Block(0, 0, 40, 30, 250);   // cells of 40 x 30
    unsigned char map[MOTION_GRID_CELLS];
    memset(map, '1', sizeof(map));
    int x = -1, y = -1;
    ASSERT_TRUE(MotionGridDetect(frame.bytes.data(), reference.bytes.data(), 1280, 720, map,
                                 MotionThresholdsForLevel(5), &x, &y));
    EXPECT_EQ(0, x);
    EXPECT_EQ(0, y);

    // Through the detector: with only the top-left cell watched it fires, with
    // only the bottom-left one it does not.
    struct Case {
        int watchedRow;
        bool fires;
    } cases[] = {{0, true}, {23, false}};
    for (const Case& c : cases) {
        CMotionDetector detector;
        ASSERT_EQ(0, detector.Init(nullptr, 1280, 720, nullptr));
        memset(map, '0', sizeof(map));
        map[c.watchedRow] = '1';   // column 0
        detector.SetDetectMap(map);
        detector.SetDetectLevel(5);
        detector.ALgMotionDetect(reference.bytes.data(), 1280, 720);   // becomes the reference
        EXPECT_EQ(c.fires, detector.ALgMotionDetect(frame.bytes.data(), 1280, 720)) << c.watchedRow;
        detector.Free();
    }
}

// The level comes from a client-written setting: above 10 it behaves as 10 (an
// unclamped 11 makes the area negative and every cell of a picture wider than
// 640 fire on an unchanged picture).
TEST(MotionGridTest, LevelsAboveTenBehaveAsTen)
{
    struct Case {
        int level;
        int change;   // how far the top-left cell's bytes move
        bool fires;
    } cases[] = {
        {9, 21, false}, {10, 21, true}, {11, 21, true}, {99, 21, true}, {11, 0, false}, {99, 0, false},
    };
    for (const Case& c : cases) {
        Picture reference(1280, 720, 100), frame(1280, 720, 100);
        frame.Block(0, 0, 40, 30, (unsigned char)(100 + c.change));
        CMotionDetector detector;
        ASSERT_EQ(0, detector.Init(nullptr, 1280, 720, nullptr));
        detector.SetDetectLevel(c.level);
        detector.ALgMotionDetect(reference.bytes.data(), 1280, 720);
        EXPECT_EQ(c.fires, detector.ALgMotionDetect(frame.bytes.data(), 1280, 720))
            << "level " << c.level << ", change " << c.change;
        detector.Free();
    }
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

} // namespace streamrelay

// The tile's frame slot: frames kept as the painter needs them, the newest
// taken, replaced frames counted as dropped, a clear that empties the slot.
#include <stdint.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FrameSlot.h"

namespace {

using namespace clientcore;

TEST(FrameSlot, ConvertsBottomUpBgrOnceToTopDownRgb)
{
    // 2 x 2, bottom row first: bottom (blue, green), top (red, white).
    const uint8_t bgr[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    FrameSlot slot;
    ASSERT_TRUE(slot.Write(bgr, 2, 2, FRAME_BGR24));
    const SlotFrame &f = slot.Take();
    ASSERT_EQ(2, f.width);
    const uint32_t want[] = {0xffff0000, 0xffffffff, 0xff0000ff, 0xff00ff00};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(want[i], f.Rgb()[i]) << i;
}

TEST(FrameSlot, ReducesBgrToThePictureSizeByTheNearestPixel)
{
    // 4 x 2, top-down pixel (r, c) has blue r * 4 + c + 1; stored bottom row first.
    std::vector<uint8_t> bgr(4 * 2 * 3, 0);
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 4; c++)
            bgr[size_t(((1 - r) * 4 + c) * 3)] = uint8_t(r * 4 + c + 1);
    struct Case {
        int w, h;                       // the picture size set
        int rw, rh;                     // kept
        std::vector<uint32_t> blues;    // top row first
    } cases[] = {
        {2, 1, 2, 1, {6, 8}},                        // the pixel at each output pixel's centre
        {4, 1, 4, 1, {5, 6, 7, 8}},
        {0, 0, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8}},      // unset: whole
        {8, 2, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8}},      // never enlarged
    };
    for (const Case &c : cases) {
        FrameSlot slot;
        slot.SetPictureSize(c.w, c.h);
        ASSERT_TRUE(slot.Write(bgr.data(), 4, 2, FRAME_BGR24));
        const SlotFrame &f = slot.Take();
        EXPECT_EQ(4, f.width) << "the frame's own size stays";
        EXPECT_EQ(2, f.height);
        ASSERT_EQ(c.rw, f.keptWidth) << c.w << "x" << c.h;
        ASSERT_EQ(c.rh, f.keptHeight) << c.w << "x" << c.h;
        for (size_t i = 0; i < c.blues.size(); i++)
            EXPECT_EQ(0xff000000u | c.blues[i], f.Rgb()[i]) << c.w << "x" << c.h << " pixel " << i;
    }
}

TEST(FrameSlot, ReducesI420PlanesToThePictureSizeByTheNearestSample)
{
    // A frame of fw x fh: Y (r, c) is r * fw + c + 1, U (r, c) of (fw / 2) x (fh / 2)
    // is 100 + r * (fw / 2) + c, V the same + 100.
    auto makeFrame = [](int fw, int fh) {
        std::vector<uint8_t> frame(FrameBytes(FRAME_I420, fw, fh));
        const int cw = fw / 2, ch = fh / 2;
        for (int i = 0; i < fw * fh; i++)
            frame[size_t(i)] = uint8_t(i + 1);
        for (int i = 0; i < cw * ch; i++) {
            frame[size_t(fw * fh + i)] = uint8_t(100 + i);
            frame[size_t(fw * fh + cw * ch + i)] = uint8_t(200 + i);
        }
        return frame;
    };
    struct Case {
        int fw, fh;                  // the frame
        int w, h;                    // the picture size set
        int kw, kh;                  // kept
        std::vector<uint8_t> y, u, v;
    } cases[] = {
        // The sample at each output sample's centre, chroma halved as the library packs it.
        {8, 4, 4, 2, 4, 2, {10, 12, 14, 16, 26, 28, 30, 32}, {105, 107}, {205, 207}},
        {8, 4, 5, 3, 5, 3, {1, 3, 5, 6, 8, 17, 19, 21, 22, 24, 25, 27, 29, 30, 32}, {105, 107}, {205, 207}},
        {8, 4, 1, 1, 1, 1, {21}, {}, {}},                          // no chroma left to keep
        {8, 4, 0, 0, 8, 4, {}, {}, {}},                            // unset: whole
        {8, 4, 16, 8, 8, 4, {}, {}, {}},                           // never enlarged
        // An odd frame: its chroma rows are 4 samples, not 4.5 or 5.
        {9, 5, 5, 3, 5, 3, {1, 3, 5, 7, 9, 19, 21, 23, 25, 27, 37, 39, 41, 43, 45}, {105, 107}, {205, 207}},
        {9, 5, 3, 3, 3, 3, {2, 5, 8, 20, 23, 26, 38, 41, 44}, {106}, {206}},
    };
    for (const Case &c : cases) {
        const std::vector<uint8_t> frame = makeFrame(c.fw, c.fh);
        const std::string name = std::to_string(c.fw) + "x" + std::to_string(c.fh) + " to " + std::to_string(c.w) +
                                 "x" + std::to_string(c.h);
        FrameSlot slot;
        slot.SetPictureSize(c.w, c.h);
        ASSERT_TRUE(slot.Write(frame.data(), c.fw, c.fh, FRAME_I420)) << name;
        const SlotFrame &f = slot.Take();
        EXPECT_EQ(c.fw, f.width) << "the frame's own size stays";
        EXPECT_EQ(c.fh, f.height);
        ASSERT_EQ(c.kw, f.keptWidth) << name;
        ASSERT_EQ(c.kh, f.keptHeight) << name;
        ASSERT_EQ(FrameBytes(FRAME_I420, c.kw, c.kh), f.data.size()) << name;
        if (c.kw == c.fw) {
            EXPECT_EQ(frame, f.data) << name;
            continue;
        }
        EXPECT_EQ(c.y, std::vector<uint8_t>(f.Y(), f.Y() + c.y.size())) << name;
        EXPECT_EQ(c.u, std::vector<uint8_t>(f.U(), f.U() + c.u.size())) << name;
        EXPECT_EQ(c.v, std::vector<uint8_t>(f.V(), f.V() + c.v.size())) << name;
    }
}

TEST(FrameSlot, KeepsI420PlanesAsTheLibraryPacksThem)
{
    struct Case {
        int w, h;
        size_t bytes;
    } cases[] = {{4, 2, 8 + 2 * 2}, {5, 3, 15 + 2 * 2}, {1, 1, 1}};
    for (const Case &c : cases) {
        EXPECT_EQ(c.bytes, FrameBytes(FRAME_I420, c.w, c.h));
        std::vector<uint8_t> frame(c.bytes);
        for (size_t i = 0; i < frame.size(); i++)
            frame[i] = uint8_t(i);
        FrameSlot slot;
        ASSERT_TRUE(slot.Write(frame.data(), c.w, c.h, FRAME_I420));
        const SlotFrame &f = slot.Take();
        EXPECT_EQ(frame, f.data) << c.w << "x" << c.h;
        EXPECT_EQ(f.Y() + c.w * c.h, f.U());
        EXPECT_EQ(f.U() + (c.w / 2) * (c.h / 2), f.V());
    }
    FrameSlot slot;
    uint8_t one = 0;
    EXPECT_FALSE(slot.Write(&one, 0, 4, FRAME_I420));
    EXPECT_FALSE(slot.Write(nullptr, 4, 4, FRAME_I420));
}

TEST(FrameSlot, TheNewestIsTakenAndReplacedFramesAreDropped)
{
    FrameSlot slot;
    EXPECT_TRUE(slot.Take().Empty());
    std::vector<uint8_t> frame(FrameBytes(FRAME_I420, 4, 4));
    for (uint8_t v : {1, 2, 3}) {
        frame[0] = v;
        slot.Write(frame.data(), 4, 4, FRAME_I420);
    }
    EXPECT_TRUE(slot.HasNew());
    const SlotFrame &f = slot.Take();
    EXPECT_EQ(3, f.data[0]);
    EXPECT_EQ(3u, f.sequence);
    EXPECT_EQ(2u, slot.Dropped());
    EXPECT_FALSE(slot.HasNew());
    EXPECT_EQ(3u, slot.Take().sequence) << "nothing new: the same frame again";
    frame[0] = 4;
    slot.Write(frame.data(), 4, 4, FRAME_I420);
    EXPECT_EQ(4, slot.Take().data[0]);
    EXPECT_EQ(2u, slot.Dropped()) << "a frame taken in time is not dropped";

    slot.Clear();
    EXPECT_TRUE(slot.Take().Empty());
    slot.Write(frame.data(), 4, 4, FRAME_I420);
    EXPECT_EQ(5u, slot.Take().sequence);
}

} // namespace

// The Playback page's arithmetic: areas, the layout a search chooses, the
// slot table of a pane and the free playback id.
#include <vector>

#include <gtest/gtest.h>

#include "PlaybackLayout.h"

using namespace clientcore;

TEST(PlaybackLayout, PageAreas)
{
    PageAreas a = PlaybackPageAreas(1000, 700, false, false);
    EXPECT_EQ(a.tree.h, 470);
    EXPECT_EQ(a.searchPanel.y, 470);
    EXPECT_EQ(a.timeAxis.y, 570);
    EXPECT_EQ(a.timeAxis.w, 790);
    EXPECT_EQ(a.timeBars.y, 600);
    EXPECT_EQ(a.timeBars.h, 100);
    EXPECT_EQ(a.panes.x, 210);
    EXPECT_EQ(a.panes.h, 570);
    EXPECT_FALSE(a.controlBarShown);
    PageAreas s = PlaybackPageAreas(1000, 700, true, false);
    EXPECT_EQ(s.panes.h, 530);
    EXPECT_EQ(s.controlBar.y, 530);
    PageAreas f = PlaybackPageAreas(1000, 700, true, true);
    EXPECT_FALSE(f.fixedShown);
    EXPECT_EQ(f.panes.w, 1000);
    EXPECT_EQ(f.panes.h, 660);
    EXPECT_EQ(f.controlBar.y, 660);
}

TEST(PlaybackLayout, LayoutChoiceAndRows)
{
    const int choice[][2] = {{0, 4}, {1, 4}, {2, 2}, {3, 4}, {4, 4}, {5, 6}, {7, 9},
                             {10, 13}, {13, 13}, {14, 16}, {17, 16}, {40, 16}};
    for (const auto &c : choice)
        EXPECT_EQ(ChooseLayout(c[0], 4), c[1]) << c[0];
    EXPECT_EQ(ChooseLayout(1, 9), 9);
    const int rows[][2] = {{6, 5}, {13, 10}, {25, 5}, {3, 1}, {2, 0}, {1, 1}, {4, 2}, {9, 3}, {16, 4},
                           {8, 9}, {20, 11}, {32, 14}};
    for (const auto &c : rows)
        EXPECT_EQ(GetLayoutIndex(c[0]), c[1]) << c[0];
}

TEST(PlaybackLayout, SlotTable)
{
    PaneSlots s;
    EXPECT_EQ(s.GetLayoutSlot(4), -1);
    EXPECT_EQ(s.CurrentSlot(), -1);
    s.SetLayoutSlotAll(3, true);
    EXPECT_EQ(s.CurrentSlot(), 3);
    for (int count : {1, 2, 4, 6, 9, 13, 16})
        EXPECT_EQ(s.GetLayoutSlot(count), 3) << count;
    s.SetLayoutSlot(4, 3, false);
    s.SetLayoutSlot(4, 1, true);
    EXPECT_EQ(s.GetLayoutSlot(4), 1);
    EXPECT_EQ(s.GetLayoutSlot(9), 3);
    // Rows 11 and above are not kept.
    s.SetLayoutSlot(20, 5, true);
    EXPECT_EQ(s.GetLayoutSlot(20), -1);
}

TEST(PlaybackLayout, AddPlayViewMovesConflictingSlots)
{
    std::vector<PlayPane *> list;
    PlayPane a, b, c;
    a.m_nViewIndex = 0;
    AddPlayView(list, &a, 4);
    for (int count : {1, 2, 4, 9, 16})
        EXPECT_EQ(a.layoutSlots.GetLayoutSlot(count), 0) << count;
    // b at 0 in a layout of 4 after a relayout that moved a: b takes 0 in 4,
    // and the lowest free slot in every other row where a sits at 0.
    b.m_nViewIndex = 0;
    a.m_nViewIndex = 1;
    a.layoutSlots.SetLayoutSlot(4, 0, false);
    a.layoutSlots.SetLayoutSlot(4, 1, true);
    AddPlayView(list, &b, 4);
    EXPECT_EQ(b.layoutSlots.GetLayoutSlot(4), 0);
    EXPECT_EQ(b.layoutSlots.GetLayoutSlot(9), 1);
    EXPECT_EQ(b.layoutSlots.GetLayoutSlot(16), 1);
    EXPECT_EQ(b.layoutSlots.GetLayoutSlot(2), 1);
    // A row with no free slot below the count: unmarked there.
    EXPECT_EQ(b.layoutSlots.GetLayoutSlot(1), 1);   // the count 4 bounds the search, not the row
    c.m_nViewIndex = 1;
    std::vector<PlayPane *> two = {&a, &b};
    AddPlayView(two, &c, 2);
    EXPECT_EQ(c.layoutSlots.GetLayoutSlot(2), 1);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(two.size(), 3u);
}

TEST(PlaybackLayout, FreePlayIdCountsPanesOutsideTheLayout)
{
    PlayPane shown, hidden, idle;
    shown.m_nPlayID = 0;
    hidden.m_nPlayID = 1;   // kept with its camera by a smaller layout
    std::vector<PlayPane *> views = {&shown, &idle};
    std::vector<PlayPane *> playing = {&shown, &hidden};
    EXPECT_EQ(GetFreePlayIndex(views, playing, 4), 2);
    EXPECT_EQ(GetFreePlayIndex(views, {}, 4), 1);
    EXPECT_EQ(GetFreePlayIndex(views, playing, 2), -1);
}

TEST(PlaybackLayout, PaneGeometryOfEachLayoutNormalAndFullScreen)
{
    // A width that 3 and 4 do not divide shows where full screen divides the product.
    const PageRect area{210, 0, 1001, 600};
    struct Case {
        int n, index;
        bool full;
        PageRect r;
    } cases[] = {
        {1, 0, false, {210, 0, 1001, 600}},     {2, 0, false, {210, 0, 1001, 300}},
        {2, 1, false, {210, 300, 1001, 300}},   {4, 3, false, {710, 300, 500, 300}},
        {6, 0, false, {210, 0, 666, 400}},      {6, 2, false, {876, 200, 333, 200}},
        {6, 5, false, {876, 400, 333, 200}},    {6, 5, true, {877, 400, 333, 200}},
        {6, 4, true, {543, 400, 333, 200}},     {9, 8, false, {876, 400, 333, 200}},
        {13, 3, false, {960, 0, 250, 150}},     {13, 3, true, {960, 0, 250, 150}},
        {13, 4, false, {210, 150, 250, 150}},   {13, 5, false, {460, 150, 500, 300}},
        {13, 6, false, {960, 150, 250, 150}},   {13, 7, false, {210, 300, 250, 150}},
        {13, 8, false, {960, 300, 250, 150}},   {13, 12, false, {210, 450, 250, 150}},
        {13, 11, true, {960, 450, 250, 150}},  {13, 10, true, {710, 450, 250, 150}},   {13, 1, true, {460, 0, 250, 150}},
        {16, 15, false, {960, 450, 250, 150}},  {16, 16, false, {0, 0, 0, 0}},
        {4, -1, false, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        PageRect r = PaneGeometry(c.n, c.index, area, c.full);
        EXPECT_EQ((std::vector<int>{r.x, r.y, r.w, r.h}), (std::vector<int>{c.r.x, c.r.y, c.r.w, c.r.h}))
            << c.n << " " << c.index << " " << c.full;
    }
    // Every layout's panes lie inside the area and do not overlap.
    for (int n : {1, 2, 4, 6, 9, 13, 16})
        for (int i = 0; i < n; i++) {
            PageRect a = PaneGeometry(n, i, area);
            EXPECT_GE(a.x, area.x);
            EXPECT_LE(a.x + a.w, area.x + area.w);
            EXPECT_LE(a.y + a.h, area.y + area.h);
            for (int j = i + 1; j < n; j++) {
                PageRect b = PaneGeometry(n, j, area);
                const bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
                EXPECT_TRUE(apart) << n << ": " << i << " and " << j;
            }
        }
}

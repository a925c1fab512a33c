// The live grid's rules on plain pane records: every count's places, the
// remembered places across count changes, filling, swaps, maximise, selection
// and the wheel's zoom.
#include <math.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LiveGrid.h"
#include "LivePaneRules.h"

using namespace clientcore;

namespace {

// Each override only records the call, so a test can read back where the grid put the pane and
// whether it was started, stopped or hidden. Hiding leaves rect as it was, so visible has to be
// asked before rect means anything.
class FakePane : public ILiveGridPane {
public:
    void StopVideo() override { stopped = true; stops++; }
    void StartVideo() override { stopped = false; starts++; }
    void Place(const GridRect &r) override { rect = r; visible = true; }
    void HidePane() override { visible = false; }
    void ZoomOff() override { zoomOffs++; }
    // The saved index counts from 1 and 0 is for a pane without a camera: a camera at place 1
    // records 2. The field starts at -1, which means the grid has not asked yet.
    void SaveViewIndex() override { savedIndex = channelId > 0 ? paneIndex + 1 : 0; }
    void SetSelected(bool) override {}
    void HangUp() override { hangUps++; }
    GridRect rect;
    bool visible = false;
    int starts = 0, stops = 0, zoomOffs = 0, hangUps = 0, savedIndex = -1;
};

const int W = 800, H = 600, S = LIVE_SIDE_BAR_WIDTH;

// Panes are created into panes_ and stay there until the fixture ends; the second hook only notes
// which pane the grid gives up. A pane pointer held by a test therefore stays valid across layout
// changes.
class LiveGridTest : public ::testing::Test {
protected:
    LiveGridTest()
        : grid_(CLiveGrid::Hooks{[this] {
                                     panes_.push_back(std::make_unique<FakePane>());
                                     return panes_.back().get();
                                 },
                                 [this](ILiveGridPane *p) { destroyed_.push_back(p); },
                                 nullptr, [this] { zoomResets_++; }})
    {
    }
    void Layout(int count) { grid_.PositionControls(count, W, H, S, true); }
    // Fills the shown pane at index with a channel, as the page does.
    FakePane *Fill(int index, int channel)
    {
        FakePane *p = static_cast<FakePane *>(grid_.ByIndex(index));
        p->channelId = channel;
        grid_.AddCamView(p);
        return p;
    }
    // The channel of each place of the grid shown now (0 empty).
    std::vector<int> Channels()
    {
        // Begins at -1, so a place that no shown pane claims differs from an empty one, which
        // reads 0. Each paneIndex must be below Count(), as it is the subscript.
        std::vector<int> out(size_t(grid_.Count()), -1);
        for (ILiveGridPane *p : grid_.Shown())
            out[size_t(p->paneIndex)] = p->channelId;
        return out;
    }

    std::vector<std::unique_ptr<FakePane>> panes_;
    std::vector<ILiveGridPane *> destroyed_;
    int zoomResets_ = 0;
    // Declared last: members are built in order and destroyed in reverse, so the lists and the
    // counter that the hooks write to exist for the grid's whole life, its constructor and
    // destructor included.
    CLiveGrid grid_;
};

} // namespace

TEST(LiveGridPlaces, EveryCountTilesItsGridWithoutOverlap)
{
    // 5040 is divisible by every row and column count, so the cells cover it exactly.
    const int side = 210, G = 5040, Hh = 5040;
    for (int N : kLivePaneCounts) {
        // Tiling follows only from the checks together: the cells lie inside the grid, no two
        // overlap, and their areas add up to 5040 x 5040 = 25401600, which leaves no room for a
        // gap.
        long long area = 0;
        for (int i = 0; i < N; i++) {
            const GridRect a = LivePanePlace(N, i, side + G, Hh, side);
            ASSERT_GT(a.w, 0) << N << " pane " << i;
            ASSERT_GT(a.h, 0) << N << " pane " << i;
            EXPECT_GE(a.x, side) << N << " pane " << i;
            EXPECT_LE(a.x + a.w, side + G) << N << " pane " << i;
            EXPECT_GE(a.y, 0);
            EXPECT_LE(a.y + a.h, Hh) << N << " pane " << i;
            area += (long long)a.w * a.h;
            for (int j = 0; j < i; j++) {
                const GridRect b = LivePanePlace(N, j, side + G, Hh, side);
                // A rectangle ends just before x + w and y + h, so neighbours that share an edge
                // count as apart. As j stays below i, each pair is compared once.
                const bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
                EXPECT_TRUE(apart) << N << ": panes " << j << " and " << i << " overlap";
            }
        }
        EXPECT_EQ((long long)G * Hh, area) << N;
        EXPECT_TRUE(LivePanePlace(N, N, side + G, Hh, side) == GridRect{}) << N;
    }
}

// The 13 layout has 4 x 4 cells of 100, with pane 5 over the middle four: 12 single cells + 4 =
// 16. The numbering leaves reading order in the bottom row, where pane 9 begins at x 310 and the
// last pane, 12, takes the left corner at 210. A tiling check alone would accept any numbering.
TEST(LiveGridPlaces, TwoAndThirteenExactly)
{
    struct Case {
        int count, index;
        GridRect want;
    };
    // A grid of 400 x 400 right of the side bar.
    const Case cases[] = {
        {2, 0, {210, 0, 400, 200}},   {2, 1, {210, 200, 400, 200}},
        {13, 0, {210, 0, 100, 100}},  {13, 3, {510, 0, 100, 100}},  {13, 4, {210, 100, 100, 100}},
        {13, 5, {310, 100, 200, 200}}, {13, 6, {510, 100, 100, 100}}, {13, 7, {210, 200, 100, 100}},
        {13, 8, {510, 200, 100, 100}}, {13, 9, {310, 300, 100, 100}}, {13, 12, {210, 300, 100, 100}},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(LivePanePlace(c.count, c.index, 610, 400, 210) == c.want) << c.count << " pane " << c.index;
    // Full screen: no side bar.
    EXPECT_TRUE(LivePanePlace(2, 1, 400, 400, 0) == (GridRect{0, 200, 400, 200}));
}

TEST(LiveGridPlaces, OneRowPerCountAndTheDefaultForOthers)
{
    std::map<int, int> rows;
    for (int N : kLivePaneCounts) {
        ASSERT_GE(LiveLayoutRow(N), 0) << N;
        EXPECT_TRUE(rows.emplace(LiveLayoutRow(N), N).second) << N << " shares row " << LiveLayoutRow(N);
        EXPECT_EQ(N, LivePaneCountOrDefault(N));
    }
    for (int bad : {0, -1, 3, 5, 7, 10, 65, 100})
        EXPECT_EQ(LIVE_DEFAULT_PANE_COUNT, LivePaneCountOrDefault(bad)) << bad;
}

TEST(LiveGridZoom, StaysBetweenOneAndTwentySteps)
{
    double f = 1.0;
    // Thirty turns are ten more than the range has steps, so the last ones press against the limit
    // of 1.2^20, about 38.34. The way down does the same at 1.
    for (int i = 0; i < 30; i++) {
        f = LiveWheelZoom(f, true);
        EXPECT_LE(f, pow(1.2, 20));
    }
    EXPECT_DOUBLE_EQ(pow(1.2, 20), f);
    for (int i = 0; i < 30; i++) {
        f = LiveWheelZoom(f, false);
        EXPECT_GE(f, 1.0);
    }
    EXPECT_EQ(1.0, f);
    EXPECT_DOUBLE_EQ(1.2 * 1.2, LiveWheelZoom(LiveWheelZoom(1.0, true), true));
}

TEST_F(LiveGridTest, SixteenToFourAndBackBringsTheHiddenCamerasBack)
{
    Layout(16);
    for (int i = 0; i < 16; i++)
        Fill(i, 100 + i);
    Layout(4);
    EXPECT_EQ((std::vector<int>{100, 101, 102, 103}), Channels());
    EXPECT_EQ(16u, grid_.CameraViews().size()) << "the others stay camera views";
    int hidden = 0;
    // Hidden panes are found through CameraViews(), since Shown() holds the current count's panes
    // only: 16 - 4 = 12.
    for (ILiveGridPane *v : grid_.CameraViews())
        hidden += static_cast<FakePane *>(v)->visible ? 0 : 1;
    EXPECT_EQ(12, hidden);
    Layout(16);
    std::vector<int> want;
    for (int i = 0; i < 16; i++)
        want.push_back(100 + i);
    EXPECT_EQ(want, Channels());
    EXPECT_TRUE(destroyed_.empty()) << "no pane with a camera is destroyed";
    // A camera stopped when it was hidden and not started again would still read stopped here, as
    // only StartVideo clears the flag in the fake.
    for (ILiveGridPane *p : grid_.Shown())
        EXPECT_FALSE(p->stopped) << "a placed camera restarts";
}

TEST_F(LiveGridTest, SixAndTwentyFiveKeepTheirOwnArrangements)
{
    Layout(6);
    for (int i = 0; i < 6; i++)
        Fill(i, 10 + i);
    Layout(25);
    // Places 0 to 5 already hold channels 10 to 15 from count 6, so only 6 to 24 are filled, with
    // channels 16 to 34.
    for (int i = 6; i < 25; i++)
        Fill(i, 10 + i);
    // A swap at 25 changes 25's arrangement only.
    ASSERT_TRUE(grid_.SwapPanes(grid_.ByIndex(0), grid_.ByIndex(20), W, H, S));
    std::vector<int> at25 = Channels();
    EXPECT_EQ(30, at25[0]);
    EXPECT_EQ(10, at25[20]);
    Layout(6);
    // Channel 10 sits at 20 in the 25 layout, yet it is back at 0 here: each count goes by its own
    // remembered place, not by the last one used.
    EXPECT_EQ((std::vector<int>{10, 11, 12, 13, 14, 15}), Channels());
    ASSERT_TRUE(grid_.SwapPanes(grid_.ByIndex(1), grid_.ByIndex(2), W, H, S));
    EXPECT_EQ((std::vector<int>{10, 12, 11, 13, 14, 15}), Channels());
    Layout(25);
    EXPECT_EQ(at25, Channels());
    Layout(6);
    EXPECT_EQ((std::vector<int>{10, 12, 11, 13, 14, 15}), Channels());
}

TEST_F(LiveGridTest, AFilledPlaceHeldElsewhereTakesTheFirstFreeOne)
{
    Layout(4);
    Fill(1, 1);   // A
    Fill(3, 3);   // C
    // Swapped at 4 only: A keeps 1 and C 3 in the other counts.
    ASSERT_TRUE(grid_.SwapPanes(grid_.ByIndex(1), grid_.ByIndex(3), W, H, S));
    Layout(16);
    EXPECT_EQ(1, Channels()[1]);
    EXPECT_EQ(3, Channels()[3]);
    // C moves from 3 to 7, and B fills 3, which A holds at 4 and C at 9.
    ASSERT_TRUE(grid_.SwapPanes(grid_.ByIndex(3), grid_.ByIndex(7), W, H, S));
    // After the swap at 4, C holds 1 and A holds 3; at 9, A holds 1 and C holds 3. Place 3 is
    // taken in both, so B gets 0, the lowest free one. At 16 C has moved to 7 and left an empty
    // pane at 3, so B keeps the place where it was filled.
    FakePane *b = Fill(3, 2);
    EXPECT_EQ(0, b->positions.Get(4));
    EXPECT_EQ(0, b->positions.Get(9));
    EXPECT_EQ(3, b->positions.Get(16));
    Layout(4);
    // Read place by place: B at 0, C at 1, nothing at 2, A at 3.
    EXPECT_EQ((std::vector<int>{2, 3, 0, 1}), Channels());
}

TEST_F(LiveGridTest, SwapMaximiseAndSelection)
{
    Layout(4);
    FakePane *a = Fill(0, 5);
    FakePane *b = Fill(1, 6);
    // Same channel: nothing.
    FakePane *twin = static_cast<FakePane *>(grid_.ByIndex(2));
    twin->channelId = 5;
    EXPECT_FALSE(grid_.SwapPanes(a, twin, W, H, S));
    twin->channelId = 0;
    ASSERT_TRUE(grid_.SwapPanes(a, b, W, H, S));
    // a now stands at place 1 and b at place 0, and the saved index is the place + 1, so both
    // panes were saved again after the swap.
    EXPECT_EQ(2, a->savedIndex);
    EXPECT_EQ(1, b->savedIndex);
    EXPECT_TRUE(a->rect == LivePanePlace(4, 1, W, H, S));

    // Maximised: the others stop and hide; restored: all restart.
    for (ILiveGridPane *p : grid_.Shown())
        if (p->channelId > 0)
            p->StartVideo();
    // Both cameras were started just above, so a->stopped can only come from this call. The same
    // call on the same pane undoes it.
    grid_.ToggleMaximize(b, W, H, S);
    EXPECT_TRUE(grid_.Maximised());
    EXPECT_TRUE(b->rect == LiveGridArea(W, H, S));
    EXPECT_TRUE(a->stopped);
    EXPECT_FALSE(a->visible);
    grid_.ToggleMaximize(b, W, H, S);
    EXPECT_FALSE(grid_.Maximised());
    EXPECT_FALSE(a->stopped);
    EXPECT_TRUE(a->visible);

    // Selecting a pane of another channel: the zoom goes, the talk ends.
    grid_.SelectPane(a);
    // Read after a is selected, so that only what selecting b adds is counted. The single hang-up
    // of a is the total for the whole test: nothing earlier ended a talk.
    const int resets = zoomResets_;
    grid_.SelectPane(b);
    EXPECT_GT(zoomResets_, resets);
    EXPECT_EQ(1, a->hangUps);
    EXPECT_FALSE(a->selected);
    EXPECT_TRUE(b->selected);

    Layout(1);
    ILiveGridPane *only = grid_.Shown()[0];
    grid_.ToggleMaximize(only, W, H, S);
    EXPECT_FALSE(grid_.Maximised()) << "one pane is never maximised";
}

TEST(LivePaneTables, ToolbarPicturesByState)
{
    LiveToolbarState none;
    EXPECT_EQ(163, LiveToolbarBitmap(LiveToolbarStateNumber(none)));
    LiveToolbarState all;
    all.recording = all.listening = all.zoom = all.talk = all.relay = true;
    // Five flags with one bit each: all of them set give 1 + 2 + 4 + 8 + 16 = 31, so the states
    // run from 0 to 31.
    EXPECT_EQ(31, LiveToolbarStateNumber(all));
    EXPECT_EQ(563, LiveToolbarBitmap(31));
    LiveToolbarState rec;
    rec.recording = true;
    EXPECT_EQ(287, LiveToolbarBitmap(LiveToolbarStateNumber(rec)));
    std::map<int, int> seen;
    for (int s = 0; s < 32; s++) {
        // The way back from picture to state needs distinct pictures: if two states shared one,
        // only one of them could be returned for it.
        EXPECT_TRUE(seen.emplace(LiveToolbarBitmap(s), s).second) << "state " << s;
        EXPECT_EQ(s, LiveToolbarStateOfBitmap(LiveToolbarBitmap(s)));
    }
    EXPECT_EQ(-1, LiveToolbarBitmap(32));
    EXPECT_EQ(L"832873", LiveToolbarTip(TB_RECORD, true).key);
    EXPECT_EQ(L"Start Recording", LiveToolbarTip(TB_RECORD, false).def);
    EXPECT_EQ(L"832926", LiveToolbarTip(TB_TALK, false).key);
}

TEST(LivePaneTables, FoldersStayInsideTheRootAndTooLongOnesAreRefused)
{
    struct tm day = {};
    day.tm_year = 2026 - 1900;
    day.tm_mon = 2;
    day.tm_mday = 5;
    EXPECT_EQ(L"/rec/ORV Client/Gate+3/QM_Record/2026-03-05", LiveRecordFolder(L"/rec", L"Gate", 3, day));
    EXPECT_EQ(L"/rec/ORV Client/Gate+3/IMAGE-MANUAL", LiveSnapshotFolder(L"/rec", L"Gate", 3));
    for (const std::wstring &folder :
         {LiveRecordFolder(L"/rec", L"../a/b", 4, day), LiveSnapshotFolder(L"/rec", L"../a/b", 4)}) {
        // A find result of 0 means that the path begins with the root folder, so the "../" in the
        // name has not climbed out of it.
        EXPECT_EQ(0u, folder.find(L"/rec/ORV Client/")) << std::string(folder.begin(), folder.end());
        EXPECT_EQ(std::wstring::npos, folder.find(L"..")) << std::string(folder.begin(), folder.end());
        EXPECT_EQ(std::wstring::npos, folder.find(L"/a/")) << std::string(folder.begin(), folder.end());
    }
    // With this name the recording path would have 279 characters and the snapshot path 271. Both
    // come back empty instead of with a shortened name, so a caller has to test for the empty
    // result before using the folder.
    const std::wstring longName(240, L'x');
    EXPECT_EQ(L"", LiveRecordFolder(L"/rec", longName, 1, day));
    EXPECT_EQ(L"", LiveSnapshotFolder(L"/rec", longName, 1));
}

TEST(LivePaneTables, MenuStates)
{
    struct Case {
        const char *what;
        LivePaneMenuInput in;
        std::map<int, bool> enabled;
    };
    // The states build on one another: a fresh input is the empty pane, and each later one copies
    // an earlier state and changes one field.
    LivePaneMenuInput empty;
    LivePaneMenuInput stopped;
    stopped.empty = false;
    LivePaneMenuInput running = stopped;
    running.stopped = false;
    LivePaneMenuInput ended = running;
    ended.streamEnded = true;
    LivePaneMenuInput full = running;
    full.fullScreen = true;
    const Case cases[] = {
        {"empty", empty,
         {{MENU_PLAY, false}, {MENU_STOP, false}, {MENU_REMOVE, false}, {MENU_REMOVE_ALL, true}, {MENU_16_9, false},
          {MENU_MUTE, false}, {MENU_MUTE_ALL, false}, {MENU_ORIGINAL_ALL, true}, {MENU_FULL_SCREEN, true},
          {MENU_EXIT_FULL_SCREEN, false}}},
        {"stopped", stopped, {{MENU_PLAY, true}, {MENU_STOP, false}, {MENU_REMOVE, true}, {MENU_16_9, true}}},
        {"running", running, {{MENU_PLAY, false}, {MENU_STOP, true}, {MENU_MUTE_OTHER, true}}},
        {"stream ended", ended, {{MENU_PLAY, false}, {MENU_STOP, false}}},
        {"full screen", full, {{MENU_FULL_SCREEN, false}, {MENU_EXIT_FULL_SCREEN, true}}},
    };
    for (const Case &c : cases) {
        std::map<int, bool> got;
        for (const LivePaneMenuItem &item : LivePaneMenu(c.in)) {
            got[item.id] = item.enabled;
            EXPECT_NE(MENU_ADD_CAMERA, item.id) << c.what << ": only on extra screens";
        }
        // Each case lists only the items that matter to its state, and the others go unchecked. An
        // expected id that is missing from the menu makes at() throw, which fails the test.
        for (const auto &want : c.enabled)
            EXPECT_EQ(want.second, got.at(want.first)) << c.what << ", item " << want.first;
    }
    LivePaneMenuInput mode = running;
    mode.aspectMode = -1;
    for (const LivePaneMenuItem &item : LivePaneMenu(mode))
        if (item.radio)
            EXPECT_EQ(item.id == MENU_ORIGINAL, item.checked) << item.id;
}

// Settings 1 and 2 pick a file under the given folder and ignore the custom path; 3 takes the
// custom path as it stands. Setting 0 and the unknown 7 give an empty path even though a custom
// file is named.
TEST(LivePaneTables, AlarmSoundBySetting)
{
    EXPECT_EQ("", LiveAlarmSoundPath(0, "/opt/orv", "/x.wav"));
    EXPECT_EQ("/opt/orv/AlarmAudio1.wav", LiveAlarmSoundPath(1, "/opt/orv", "/x.wav"));
    EXPECT_EQ("/opt/orv/AlarmAudio2.wav", LiveAlarmSoundPath(2, "/opt/orv", ""));
    EXPECT_EQ("/x.wav", LiveAlarmSoundPath(3, "/opt/orv", "/x.wav"));
    EXPECT_EQ("", LiveAlarmSoundPath(3, "/opt/orv", ""));
    EXPECT_EQ("", LiveAlarmSoundPath(7, "/opt/orv", "/x.wav"));
}

TEST(LivePaneTables, OneTalkingPane)
{
    // Take returns the pane that talked before, or null, so that the caller can reset it. Panes
    // are told apart by address alone, which is why two plain ints are enough here.
    CLiveTalkLine line;
    int a = 0, b = 0;
    EXPECT_EQ(nullptr, line.Take(&a));
    EXPECT_EQ(&a, line.Take(&b)) << "the first pane's button is reset";
    // a lost the line when b took it, so its late release must not end b's talk.
    EXPECT_FALSE(line.Release(&a));
    EXPECT_EQ(&b, line.Talker());
    EXPECT_TRUE(line.Release(&b));
    EXPECT_EQ(nullptr, line.Talker());
}

// The preset and patrol pages' rules without a widget: which answer is the
// newest request's, the rows a preset or tour answer gives, the editor's
// points, and the texts they send.
#include <gtest/gtest.h>

#include <string.h>

#include "PtzLists.h"

using namespace clientcore;

namespace {

using TimePoint = CPtzRequestTrack::TimePoint;
// An hour past the default-constructed time point, so that At(0) can't be mistaken for a
// TimePoint() that was never set.
const TimePoint t0 = TimePoint() + std::chrono::hours(1);

TimePoint At(int ms)
{
    return t0 + std::chrono::milliseconds(ms);
}

// Plays each case's steps into a fresh track. With two requests to server 1 outstanding, the
// answer at 1500 belongs to the older one and is not shown; the one at 1600 is. In the last case
// the request of time 0 is 20 seconds old when the next is sent, so it no longer counts and the
// first answer to arrive is shown.
TEST(PtzRequestTrack, OnlyTheAnswerToTheNewestRequestOfThePageServerIsShown)
{
    // Each step: 's' sent to server, 'a' an answer completing a request from
    // server (shown or not), at a time.
    struct Step {
        char what;
        int server, ms;
        bool shown;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
    } cases[] = {
        {"one request, one answer", {{'s', 1, 0, false}, {'a', 1, 10, true}}},
        {"a second selection while the first answer is on its way",
         {{'s', 1, 0, false}, {'s', 1, 100, false}, {'a', 1, 1500, false}, {'a', 1, 1600, true}}},
        {"an answer nobody asked for", {{'a', 1, 0, false}}},
        {"another server's answer", {{'s', 1, 0, false}, {'a', 2, 10, false}, {'a', 1, 20, true}}},
        {"the page moved to another server", {{'s', 1, 0, false}, {'s', 2, 10, false}, {'a', 1, 20, false},
                                              {'a', 2, 30, true}}},
        {"a lost answer stops counting once it is old",
         {{'s', 1, 0, false}, {'s', 1, 20000, false}, {'a', 1, 20100, true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CPtzRequestTrack track;
        for (const Step &s : c.steps) {
            if (s.what == 's') {
                track.Sent(s.server, At(s.ms));
                continue;
            }
            // IsNewest() has to be asked before Completed(), which takes the request off the
            // track. Only Sent() is given a time; the time of an answer serves the failure text
            // alone.
            EXPECT_EQ(s.shown, track.IsNewest(s.server)) << "answer at " << s.ms;
            track.Completed(s.server);
        }
    }
}

TEST(PtzRequestTrack, APendingMarkBlocksForThreeSecondsAtMost)
{
    CPtzRequestTrack track;
    EXPECT_FALSE(track.Blocks(At(0)));
    track.Sent(1, At(0));
    // The limit is exclusive: 2999 ms after sending the page still waits, at 3000 ms it may send
    // again.
    EXPECT_TRUE(track.Blocks(At(2999)));
    EXPECT_FALSE(track.Blocks(At(3000))) << "a lost answer blocks the page for good otherwise";
    track.ClearPending();
    // Ten milliseconds after sending is well inside the three seconds, so only the cleared mark
    // can explain that the page is free. The same time is used after Forget() below.
    EXPECT_FALSE(track.Blocks(At(10)));
    track.Sent(1, At(0));
    track.Forget();
    EXPECT_FALSE(track.Blocks(At(10)));
    EXPECT_FALSE(track.IsNewest(1)) << "a forgotten request's answer is not shown";
}

// One datagram of a preset answer; part 0 is the first and part 2 the last. nCount takes the full
// number of entries even if the array holds fewer, while the copy stops at PRESETS_PER_DATAGRAM.
PresetListAnswer Answer(int result, int part, int total, std::vector<std::pair<int, const char *>> entries)
{
    PresetListAnswer a;
    memset(&a, 0, sizeof a);
    a.nResult = result;
    a.nPart = part;
    a.nTotal = total;
    a.nCount = (int)entries.size();
    for (size_t i = 0; i < entries.size() && i < PRESETS_PER_DATAGRAM; i++) {
        a.entries[i].nToken = entries[i].first;
        snprintf(a.entries[i].szName, sizeof a.entries[i].szName, "%s", entries[i].second);
    }
    return a;
}

// Gives the row count and then only the rows that are set, so "3: 2=Two" means three rows with
// preset 2 named by the answer. Default rows show up in the count alone.
std::string Describe(const CPresetListModel &m)
{
    std::string out = std::to_string(m.Rows().size()) + ":";
    for (const PtzPresetRow &r : m.Rows())
        if (r.bSet)
            out += " " + std::to_string(r.nPreset) + "=" + r.name;
    return out;
}

TEST(PresetListModel, RowsFollowOneCompleteAnswer)
{
    PtzPresetTexts texts;
    // The index is zero-based: 32 is preset 33, which becomes "Home" even though the camera sent
    // "cam". The empty string for the other indexes makes presets 34 to 52 fall back to "Preset".
    texts.ownModelName = [](int index) { return index == 32 ? std::string("Home") : std::string(); };
    std::vector<std::pair<int, const char *>> first, second;
    // Every number is present in the two datagrams but only 3 and 255 have a name, so the expected
    // "3=Door 255=Gate" also shows that an entry with an empty name doesn't set its row.
    for (int n = 1; n <= 128; n++)
        first.push_back({n, n == 3 ? "Door" : ""});
    for (int n = 129; n <= 255; n++)
        second.push_back({n, n == 255 ? "Gate" : ""});

    struct Case {
        const char *name;
        bool ownModel;
        std::vector<PresetListAnswer> datagrams;   // fed after a reset
        std::vector<bool> rebuilt;
        std::string rows;                          // after the last
    } cases[] = {
        {"255 presets in two datagrams", false,
         {Answer(0, 0, 255, first), Answer(0, 2, 255, second)}, {false, true}, "255: 3=Door 255=Gate"},
        {"a first datagram alone changes no row", false, {Answer(0, 0, 255, first)}, {false}, "255:"},
        {"an error answer gives the default list", false, {Answer(-1, 2, 0, {})}, {true}, "255:"},
        {"a last datagram without its first keeps no earlier name", false,
         {Answer(0, 0, 255, first), Answer(0, 2, 3, {{2, "Yard"}}), Answer(0, 2, 3, {{1, "Hall"}})},
         {false, true, true}, "3: 1=Hall"},
        {"numbers outside 1..total are ignored", false,
         {Answer(0, 2, 3, {{0, "zero"}, {-7, "neg"}, {4, "past"}, {100000, "far"}, {2, "Two"}})}, {true},
         "3: 2=Two"},
        {"a total above 255 is cut to 255", false, {Answer(0, 2, 100000, {{255, "Last"}, {256, "Over"}})},
         {true}, "255: 255=Last"},
        {"a negative total gives no rows", false, {Answer(0, 2, -5, {{1, "One"}})}, {true}, "0:"},
        {"own models name presets 33 to 52", true, {Answer(0, 2, 60, {{33, "cam"}, {53, "Kept"}})}, {true},
         "60: 33=Home 34=Preset 35=Preset 36=Preset 37=Preset 38=Preset 39=Preset 40=Preset 41=Preset "
         "42=Preset 43=Preset 44=Preset 45=Preset 46=Preset 47=Preset 48=Preset 49=Preset 50=Preset "
         "51=Preset 52=Preset 53=Kept"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CPresetListModel m;
        // SetDefault() gives the 255 unset rows that stay visible until an answer is complete.
        // Reset() then drops collected names but not the rows, which is why a first datagram alone
        // still leaves "255:".
        m.SetDefault(texts);
        m.Reset();
        // Feed() returns true when it rebuilt the rows, which happens on a last datagram or an
        // error. Names are used up by that: in the case ending "3: 1=Hall", neither "Door" nor
        // "Yard" survives into the third answer, though both numbers lie within its total of 3.
        for (size_t i = 0; i < c.datagrams.size(); i++)
            EXPECT_EQ(c.rebuilt[i], m.Feed(c.datagrams[i], c.ownModel, texts)) << "datagram " << i;
        EXPECT_EQ(c.rows, Describe(m));
    }
}

TEST(PresetListModel, ANewRequestForgetsThePreviousCameraNames)
{
    PtzPresetTexts texts;
    CPresetListModel m;
    // The previous camera's first datagram came, its last never did.
    m.Feed(Answer(0, 0, 255, {{1, "Old"}, {2, "Old2"}}), false, texts);
    // Without this reset "Old" and "Old2" would still be waiting for a last datagram and would be
    // mixed into the next camera's list.
    m.Reset();
    EXPECT_TRUE(m.Feed(Answer(0, 2, 255, {{3, "New"}}), false, texts));
    EXPECT_EQ("255: 3=New", Describe(m));
    // An unset row still carries a default text for display; Describe() leaves it out because bSet
    // is false.
    EXPECT_EQ("Preset 1", m.Rows()[0].name);
}

// The count is passed apart from the entries so that a case can make the two disagree. Unfilled
// entries stay zero, with number 0 and no name, and so match no row.
TourListAnswer Tours(int result, int count, std::vector<TourEntry> entries)
{
    TourListAnswer a;
    memset(&a, 0, sizeof a);
    a.nResult = result;
    a.nCount = count;
    for (size_t i = 0; i < entries.size() && i < MAX_TOURS; i++)
        a.entries[i] = entries[i];
    return a;
}

// The first flag says whether the tour is usable, the second whether it is running. They are
// passed as numbers because a value other than 1 matters: the case with 2 as usable expects no
// tour.
TourEntry Tour(const char *name, int number, int usable, int running)
{
    TourEntry e;
    memset(&e, 0, sizeof e);
    snprintf(e.szName, sizeof e.szName, "%s", name);
    e.nToken = number;
    e.flags[0] = (uint8_t)usable;
    e.flags[1] = (uint8_t)running;
    return e;
}

std::string Describe(const std::vector<PtzPatrolRow> &rows)
{
    std::string out;
    for (const PtzPatrolRow &r : rows)
        out += r.bExists ? (r.bRunning ? "R" : "E") : (r.bRunning ? "r" : "-");
    return out;
}

// A tour goes to the row of its number, not to its place in the answer: tours 3 and 2, sent in
// that order, give "-ER-----". The counts tried go up to 100000, where no more than the entries of
// the array may be read.
TEST(PatrolRows, EightRowsFromATourAnswer)
{
    struct Case {
        const char *name;
        TourListAnswer answer;
        const char *rows;    // E exists, R exists and runs, r runs without existing, - neither
    } cases[] = {
        {"tours 3 and 2 only", Tours(0, 2, {Tour("Tour_3", 3, 1, 1), Tour("Tour_2", 2, 1, 0)}), "-ER-----"},
        {"an unnamed or unusable tour does not exist",
         Tours(0, 3, {Tour("", 1, 1, 0), Tour("Tour_2", 2, 0, 0), Tour("Tour_4", 4, 2, 0)}), "--------"},
        {"the first entry of a number wins", Tours(0, 2, {Tour("A", 5, 1, 0), Tour("B", 5, 1, 1)}), "----E---"},
        {"entries past the count are not read", Tours(0, 1, {Tour("A", 1, 1, 0), Tour("B", 2, 1, 0)}),
         "E-------"},
        {"numbers outside 1..8 match no row", Tours(0, 2, {Tour("A", 0, 1, 0), Tour("B", 9, 1, 0)}), "--------"},
        {"an over-counted answer reads eight entries", Tours(0, 100000, {Tour("A", 8, 1, 0)}), "-------E"},
        {"an error answer", Tours(-1, 1, {Tour("A", 1, 1, 0)}), "--------"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.rows, Describe(PatrolRowsOf(c.answer)));
    }
    EXPECT_EQ("--------", Describe(DefaultPatrolRows()));
}

// Fills the unused places with -1 in all three fields, which marks a place without a point. With
// nCount at MAX_TOUR_POINTS and two points given, the list must still come out with two.
TourPointsAnswer PointsAnswer(int result, int count, std::vector<TourPoint> points)
{
    TourPointsAnswer a;
    memset(&a, 0, sizeof a);
    a.nResult = result;
    a.nCount = count;
    for (int i = 0; i < MAX_TOUR_POINTS; i++)
        a.points[i] = i < (int)points.size() ? points[(size_t)i] : TourPoint{-1, -1, -1};
    return a;
}

// One "preset/speed/time" group for each point, in row order.
std::string Describe(const CPatrolPoints &p)
{
    std::string out;
    for (const TourPoint &t : p.Points())
        out += (out.empty() ? "" : " ") + std::to_string(t.nPreset) + "/" + std::to_string(t.nSpeed) + "/" +
               std::to_string(t.nTime);
    return out;
}

TEST(PatrolPoints, AnswerFillsTheListOnce)
{
    CPatrolPoints p;
    TourPointsAnswer a = PointsAnswer(0, MAX_TOUR_POINTS, {{1, 30, 15}, {4, 40, 20}});
    EXPECT_TRUE(p.Fill(a));
    // Fill() replaces the list instead of adding to it; otherwise a repeated answer would show
    // four points here.
    EXPECT_TRUE(p.Fill(a)) << "the server's answer repeated";
    EXPECT_EQ("1/30/15 4/40/20", Describe(p));
    EXPECT_FALSE(p.Fill(PointsAnswer(-1, 1, {{9, 9, 9}})));
    EXPECT_EQ("1/30/15 4/40/20", Describe(p)) << "a failed answer changes nothing";
    EXPECT_TRUE(p.Fill(PointsAnswer(0, 100000, {{2, 1, 1}})));
    EXPECT_EQ("2/1/1", Describe(p));
}

TEST(PatrolPoints, EditingKeepsRowOrderAndTheLimit)
{
    CPatrolPoints p;
    for (int i = 0; i < PATROL_POINTS_MAX; i++)
        ASSERT_TRUE(p.Add());
    EXPECT_FALSE(p.Add()) << "a 49th point";
    EXPECT_EQ(PATROL_POINTS_MAX, p.Count());
    EXPECT_EQ(PATROL_PRESET_DEFAULT, p.At(0).nPreset);
    EXPECT_EQ(PATROL_SPEED_DEFAULT, p.At(0).nSpeed);
    EXPECT_EQ(PATROL_TIME_DEFAULT, p.At(0).nTime);
    std::vector<int> all;
    for (int i = 3; i < PATROL_POINTS_MAX; i++)
        all.push_back(i);
    // The indexes are those from before the removal, 3 up to the last, and go in one call. Three
    // points remain, and the Add() that follows makes four and shows that the limit counts present
    // points, not past additions.
    p.Remove(all);
    EXPECT_TRUE(p.Add());
    for (int i = 0; i < p.Count(); i++)
        p.SetPreset(i, i + 1);
    // The moves return the row where the point now is, so the selection can follow it. Presets 1 2
    // 3 4 become 2 1 3 4 after MoveUp(1) and 2 1 4 3 after MoveDown(2). At either end the row
    // stays put, and an invalid row gives -1.
    EXPECT_EQ(0, p.MoveUp(1));
    EXPECT_EQ(0, p.MoveUp(0));
    EXPECT_EQ(3, p.MoveDown(2));
    EXPECT_EQ(3, p.MoveDown(3));
    EXPECT_EQ(-1, p.MoveDown(-1));
    // Speed and time are set after the moves, so they apply to the rows as now ordered: presets 2
    // and 3.
    p.SetSpeed(0, 20);
    p.SetTime(3, 20);
    EXPECT_EQ("2/20/15 1/30/15 4/30/15 3/30/20", Describe(p));

    Datagram d = p.Request(true, 7, 3);
    ASSERT_EQ((size_t)SIZE_PRESET_TOUR, d.size());
    EXPECT_EQ(CLT_MODIFY_PRESET_TOUR, GetInt(d.data(), (int)d.size(), 0));
    EXPECT_EQ(4, GetInt(d.data(), (int)d.size(), off::PT_COUNT));
    EXPECT_EQ(7, GetInt(d.data(), (int)d.size(), off::PT_IPCID));
    EXPECT_EQ(3, GetInt(d.data(), (int)d.size(), off::PT_TOUR));
    // Each point is three 4-byte words: preset, speed, time. The four points take 12 words; the
    // last three check that the fifth place is filled with -1, not zero.
    int expect[] = {2, 20, 15, 1, 30, 15, 4, 30, 15, 3, 30, 20, -1, -1, -1};
    for (int i = 0; i < 15; i++)
        EXPECT_EQ(expect[i], GetInt(d.data(), (int)d.size(), off::PT_POINTS + 4 * i)) << "word " << i;
    // The temporary datagram lives until the end of the full expression, long enough for GetInt()
    // to read it. Only the command differs between adding and modifying.
    EXPECT_EQ(CLT_ADD_PRESET_TOUR, GetInt(p.Request(false, 7, 3).data(), SIZE_PRESET_TOUR, 0));
}

TEST(PatrolTexts, TimesAndPresetNames)
{
    struct {
        const char *text;
        int seconds;
    } times[] = {{"20s", 20}, {"20", 20}, {" 7 s", 7}, {"", 0}, {"s", 0}, {"-5", 0}, {"abc", 0}, {"12x3", 12},
                 {"99999999999", 999999999}, {"\xd9\xa3", 0}};
    // Leading digits count once blanks are skipped, and whatever follows them is ignored: "12x3"
    // gives 12. A sign or a letter in front gives 0. Eleven nines are held at 999999999, which
    // fits an int, and the last text is a non-ASCII digit, which is not taken as a number.
    for (const auto &t : times)
        EXPECT_EQ(t.seconds, PatrolTimeOf(QString::fromUtf8(t.text))) << t.text;

    EXPECT_EQ(QString("Gate"), TrimPresetName("  Gate \t"));
    EXPECT_TRUE(TrimPresetName("   ").isEmpty());
    // 85 three-byte characters fill 255 bytes; one more does not fit.
    QString cjk(85, QChar(0x9580));
    EXPECT_TRUE(PresetNameFits(cjk));
    EXPECT_FALSE(PresetNameFits(cjk + "a"));
    // The limit is in UTF-8 bytes, not characters: 255 ASCII letters fit, while the 86 characters
    // just above, at 256 bytes, do not.
    EXPECT_TRUE(PresetNameFits(QString(255, 'a')));
    EXPECT_FALSE(PresetNameFits(QString(256, 'a')));
}

} // namespace

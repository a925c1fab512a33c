// The controls' rules as tables: how the report list compares and cuts
// cells, what the input edits take, tab captions, the calendar's day states,
// the drag tree, the button's automatic width, the slider's jump, and the
// toolbar's load readings from /proc.
#include <gtest/gtest.h>

#include "ControlRules.h"
#include "ToolbarLoad.h"
#include "TestSupport.h"

using namespace clientcore;

namespace {

// A null text is passed on as a null cell pointer, not as an empty string, so the tables can hold
// a missing cell beside an empty one.
int Compare(const char *a, const char *b, ReportSortKind kind, bool ascending = true)
{
    // fromUtf8 accepts a null pointer and gives a null QString, so both strings can be built
    // before the pointers are looked at.
    QString x = QString::fromUtf8(a), y = QString::fromUtf8(b);
    return CompareReportCells(a ? &x : nullptr, b ? &y : nullptr, kind, ascending);
}

TEST(ReportCells, CompareByKind)
{
    struct Case {
        const char *a;
        const char *b;
        ReportSortKind kind;
        bool ascending;
        int expected;
    } cases[] = {
        {"10.0.0.9", "10.0.0.10", ReportSortKind::Address, true, -1},
        {"10.0.0.9", "10.0.0.10", ReportSortKind::Address, false, 1},
        {"192.168.1.1", "10.0.0.1", ReportSortKind::Address, true, 1},
        {" 10.0.0.1 ", "10.0.0.1", ReportSortKind::Address, true, 0},
        {"9", "10", ReportSortKind::Number, true, -1},
        {"2.5", "2.50", ReportSortKind::Number, true, 0},
        {"-3", "1", ReportSortKind::Number, false, 1},
        {"10", "9", ReportSortKind::Text, true, -1},
        {"Camera", " camera ", ReportSortKind::Text, true, 0},
        {"b", "a", ReportSortKind::Text, false, -1},
        {nullptr, "", ReportSortKind::Text, true, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, Compare(c.a, c.b, c.kind, c.ascending))
            << (c.a ? c.a : "NULL") << " vs " << c.b << (c.ascending ? " up" : " down");
}

// A cell that can't be read as its kind sorts after the readable ones in both directions, so
// ascending must not flip that result. Two unreadable cells also keep ascending text order either
// way.
TEST(ReportCells, UnreadableCellsSortLastInTextOrder)
{
    for (bool ascending : {true, false}) {
        EXPECT_EQ(-1, Compare("10.0.0.1", "unknown", ReportSortKind::Address, ascending));
        EXPECT_EQ(1, Compare("", "10.0.0.1", ReportSortKind::Address, ascending));
        EXPECT_EQ(-1, Compare("7", "n/a", ReportSortKind::Number, ascending));
        EXPECT_EQ(1, Compare("n/a", "-7", ReportSortKind::Number, ascending));
        EXPECT_EQ(-1, Compare("a", "b", ReportSortKind::Number, ascending)) << "text order among them";
    }
    // An order: sorting the same cells in either direction gives the same
    // unreadable tail.
    std::vector<QString> cells = {"b", "10.0.0.2", "a", "10.0.0.1", "10.0.0.10"};
    // stable_sort needs a strict "comes before", so the three-way result is tested for below zero;
    // accepting 0 would call equal cells ordered both ways. Descending here gives .10, .2, .1 and
    // then a, b.
    std::stable_sort(cells.begin(), cells.end(), [](const QString &x, const QString &y) {
        return CompareReportCells(&x, &y, ReportSortKind::Address, false) < 0;
    });
    EXPECT_EQ((std::vector<QString>{"10.0.0.10", "10.0.0.2", "10.0.0.1", "a", "b"}), cells);
}

TEST(ReportCells, ShortStringCutsAtTheExactWidth)
{
    auto width = [](const QString &t) { return (int)t.size() * 10; };
    struct Case {
        const char *text;
        int width;
        const char *shown;
    } cases[] = {
        {"abcdef", 61, "abcdef"},   // one pixel wider than the text: kept
        {"abcdef", 60, "ab..."},    // exactly as wide: cut until it and "..." are narrower
        {"abcdef", 20, "a..."},     // not even the first character fits: it stays
        {"", 0, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QString(c.shown), MakeShortString(c.text, c.width, width)) << c.text << " in " << c.width;
}

TEST(InputEdits, CharactersAndTexts)
{
    // Control codes 8 and 22 pass the digit filter although they are no digits. With flags 0 even
    // 0xe9 is accepted, which the printable filter refuses.
    struct Char {
        int flags;
        char16_t ch;
        bool accepted;
    } chars[] = {
        {VEDIT_DIGITS, '5', true},     {VEDIT_DIGITS, 'a', false},     {VEDIT_DIGITS, 8, true},
        {VEDIT_DIGITS, 22, true},      {VEDIT_DIAL_CHARS, '#', true},  {VEDIT_DIAL_CHARS, 'x', false},
        {VEDIT_PRINTABLE, '~', true},  {VEDIT_PRINTABLE, 0xe9, false}, {VEDIT_DIGITS_MAX, '-', false},
        {0, 0xe9, true},
    };
    for (const Char &c : chars)
        EXPECT_EQ(c.accepted, VEditAcceptsChar(c.flags, c.ch)) << c.flags << " " << (int)c.ch;
    // A text with one bad character is refused whole, not filtered: "12a" becomes empty, not "12".
    // The edit with a maximum falls back to "00" instead.
    struct Text {
        int flags;
        const char *text;
        const char *result;
    } texts[] = {
        {VEDIT_DIGITS, "123", "123"},   {VEDIT_DIGITS, "12a", ""},          {VEDIT_DIAL_CHARS, "*12#", "*12#"},
        {VEDIT_DIAL_CHARS, "1 2", ""},  {VEDIT_PRINTABLE, "a b~", "a b~"},  {VEDIT_DIGITS_MAX, "4x", "00"},
        {VEDIT_DIGITS_MAX, "75", "59"}, {VEDIT_DIGITS_MAX, "59", "59"},     {0, "any'thing", "any'thing"},
    };
    // The maximum 59 is passed for each row but binds only VEDIT_DIGITS_MAX: there "75" becomes
    // "59", while "123" under VEDIT_DIGITS stays.
    for (const Text &t : texts)
        EXPECT_EQ(QString(t.result), VEditCheckText(t.flags, 59, QString::fromUtf8(t.text))) << t.text;
    // Names refuse the apostrophe, which an edit with flags 0 lets through.
    EXPECT_FALSE(NameAccepts("o'brien"));
    EXPECT_TRUE(NameAccepts("obrien"));
}

// The new caption replaces what stands before the first bracket, and the rest, such as a count, is
// carried over. Without a bracket the new caption stands alone.
TEST(Tabs, PageTitleKeepsTheBracketedPart)
{
    EXPECT_EQ(QString("Vue(3)"), PageTitle("Live View(3)", "Vue"));
    EXPECT_EQ(QString("Vue(3)"), PageTitle("Live View (3)", "Vue")) << "from the bracket on";
    EXPECT_EQ(QString("Carte"), PageTitle("Map", "Carte"));
    // The first of two brackets marks the split, so "(a(b)" is kept whole.
    EXPECT_EQ(QString("Live(a(b)"), PageTitle("x(a(b)", "Live"));
    // The title as a whole is capped at 511 characters, here from 603.
    EXPECT_EQ(511, PageTitle(QString(600, 'a') + "(1)", QString(600, 'b')).size());
}

TEST(Calendar, DayStatesMarkTheShownMonth)
{
    // Character i of the text becomes bit i of the mask, so the marks at 1 and 30 give bits 1 and
    // 30.
    std::string text(31, '0');
    text[1] = '1';
    text[30] = '1';
    // With the last argument false the marks go into the second of the three masks; with true, as
    // below, they go into the first. The other masks stay 0.
    std::vector<uint32_t> masks = DayStateMasks(text.c_str(), 31, 3, false);
    EXPECT_EQ((std::vector<uint32_t>{0, (1u << 1) | (1u << 30), 0}), masks);
    EXPECT_EQ((std::vector<uint32_t>{(1u << 1) | (1u << 30), 0}), DayStateMasks(text.c_str(), 31, 2, true));
    EXPECT_EQ((std::vector<uint32_t>{0, 0}), DayStateMasks(text.c_str(), 0, 2, true)) << "length 0 clears";
    // Only the first two characters are read, so the mark at index 30 drops out.
    EXPECT_EQ((std::vector<uint32_t>{1u << 1, 0}), DayStateMasks(text.c_str(), 2, 2, true));
}

// A difference of 59 between press and now is too short and 60 is enough. With childrenOnly set,
// an item without a parent can't be dragged however long the pause.
TEST(DragTree, StartsOnlyAfterAPauseAndFromAllowedItems)
{
    struct Case {
        int64_t press, now;
        bool childrenOnly, hasParent;
        bool starts;
    } cases[] = {
        {1000, 1059, false, true, false}, {1000, 1060, false, true, true}, {1000, 1500, true, false, false},
        {1000, 1500, true, true, true},   {1000, 1500, false, false, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.starts, DragMayStart(c.press, c.now, c.childrenOnly, c.hasParent));
}

TEST(Button, AutomaticWidth)
{
    // margin 5, icon 32, maximum 100: available = width - 42, needed = text + 42.
    struct Case {
        // The 42 is the icon's 32 plus the margin on both sides. For width 60 and text 50, 92 is
        // needed and 18 is available, so the button grows to 92; text 80 would need 122 and is
        // held at 100. A result of -1 means no change.
        int width, text;
        int result;
    } cases[] = {
        {100, 58, -1},   // fits exactly: kept, no notice
        {100, 20, 62},   // narrower: shrinks to what it needs
        {60, 50, 92},    // wider but within the maximum: grows
        {60, 80, 100},   // needs more than the maximum: the maximum
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.result, ButtonAutoWidth(c.width, c.text, 32, 5, 100)) << c.width << "/" << c.text;
    EXPECT_EQ(12 + 10, ButtonAutoWidth(40, 12, 0, 5, 100)) << "no icon counts 0";
}

// The click's share of the channel is scaled to the range: (110 - 10) * 100 / 200 = 50. A channel
// of length 0 has no such share, so the current position 7 comes back.
TEST(Slider, JumpsToTheClick)
{
    EXPECT_EQ(50, SliderJump(0, 100, 10, 200, 110, 7));
    EXPECT_EQ(0, SliderJump(0, 100, 10, 200, 10, 7));
    EXPECT_EQ(7, SliderJump(0, 100, 10, 0, 110, 7)) << "no channel, no jump";
}

TEST(ToolbarLoad, ProcReadingsAndBars)
{
    // The first five numbers of the "cpu" line add up to 1000, and the fourth and fifth, 800 + 50,
    // are the idle part. The "cpu0" line adds up to 500, so reading it by mistake would show.
    const char *stat1 = "cpu  100 0 50 800 50 0 0 0 0 0\ncpu0 50 0 25 400 25 0 0 0 0 0\nintr 1\n";
    const char *stat2 = "cpu  160 0 80 880 80 0 0 0 0 0\ncpu0 80 0 40 440 40 0 0 0 0 0\n";
    CpuTimes a, b;
    ASSERT_TRUE(ParseProcStat(stat1, &a));
    ASSERT_TRUE(ParseProcStat(stat2, &b));
    EXPECT_EQ(1000u, a.total);
    EXPECT_EQ(850u, a.idle);
    // Total grows from 1000 to 1200 and idle from 850 to 960, so 90 of 200 were busy. Two equal
    // samples, as below, have no difference to divide by and give 0.
    EXPECT_EQ(45, CpuLoadPercent(a, b)) << "90 busy of 200";
    EXPECT_EQ(0, CpuLoadPercent(b, b));
    EXPECT_FALSE(ParseProcStat("intr 1\n", &a));
    const char *meminfo = "MemTotal:       16000000 kB\nMemFree:  100 kB\nMemAvailable:   4000000 kB\n";
    // Load is what is not available: (16000000 - 4000000) / 16000000 = 75 %. MemFree is present
    // but must not be used, and without MemAvailable the result is -1.
    EXPECT_EQ(75, ParseMemInfoLoad(meminfo));
    EXPECT_EQ(-1, ParseMemInfoLoad("MemTotal: 100 kB\n"));
    // The two bars treat the edges differently. The CPU bar holds its value within 1 to 100, so 0
    // and -1 show 1; the memory bar shows 100 for 0 and for -1.
    struct Bar {
        int load, cpu, memory;
    } bars[] = {{0, 1, 100}, {1, 1, 1}, {50, 50, 50}, {100, 100, 100}, {101, 100, 100}, {-1, 1, 100}};
    for (const Bar &b : bars) {
        EXPECT_EQ(b.cpu, CpuBarValue(b.load)) << b.load;
        EXPECT_EQ(b.memory, MemoryBarValue(b.load)) << b.load;
    }
    EXPECT_FALSE(ToolbarIsWide(1099));
    EXPECT_TRUE(ToolbarIsWide(1100));
    testsupport::TempDir dir("proc");
    testsupport::WriteFile(dir / "stat", stat1);
    // The constructor takes the first sample, so stat1 must be on disk before it and stat2 may
    // replace it only afterwards. GetCpuUsage then measures between the two.
    CCpuUsage usage(dir / "stat");
    testsupport::WriteFile(dir / "stat", stat2);
    EXPECT_EQ(45, usage.GetCpuUsage());
    testsupport::WriteFile(dir / "meminfo", meminfo);
    EXPECT_EQ(75, GetMemoryLoad(dir / "meminfo"));
}

} // namespace

// The debug log file: its line format and cuts, one rotation per process that
// keeps the previous run, whole lines from many threads, and the size limit.
#include "DebugLogFormat.h"
#include "ServiceHelper.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Checks the log in two ways: the text of a line by calling FormatDebugLogLine directly with a
// fixed time, and the files by running the helper program. Format and At serve the first. For the
// second, the DebugLogFile fixture puts earlier logs in place, Log starts one fresh process per
// run, which matters because rotation happens once per process, and CheckLines proves that the
// lines are whole and each unit's numbers go up by one.
std::string Format(const struct tm &tm, int ms, const char *format, ...)
{
    char line[kDebugLogLineSize];
    va_list ap;
    va_start(ap, format);
    size_t n = FormatDebugLogLine(line, tm, ms, format, ap);
    va_end(ap);
    // The returned length is that of the stored text after any cut, without the terminator.
    EXPECT_EQ(n, strlen(line));
    return std::string(line, n);
}

// Takes calendar numbers and shifts them to what struct tm holds, years since 1900 and months from
// 0: March 2024 is stored as 124 and 2.
struct tm At(int year, int mon, int day, int h, int m, int s)
{
    struct tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = mon - 1;
    tm.tm_mday = day;
    tm.tm_hour = h;
    tm.tm_min = m;
    tm.tm_sec = s;
    return tm;
}

TEST(DebugLogLine, FormatAndCuts)
{
    const struct tm t = At(2024, 3, 5, 9, 7, 3);
    // The stamp's 23 characters and the 12 of the opening mark make 35; the closing signs and the
    // line break take 6. So 1023 - 41 = 982 message characters fit, and the 983rd costs one
    // closing sign.
    const std::string stamp = "2024-03-05 09:07:03:045";
    struct Case {
        const char *what;
        std::string message;
        std::string expected;
    } cases[] = {
        {"plain", "hello", stamp + "[debug]=====hello=====\n"},
        {"own line break", "hello\n", stamp + "[debug]=====hello\n=====\n"},
        {"empty", "", stamp + "[debug]==========\n"},
        {"fits exactly (1023)", std::string(982, 'x'), stamp + "[debug]=====" + std::string(982, 'x') + "=====\n"},
        // Cut lines keep 1023 characters, the last of them the line break.
        {"one over", std::string(983, 'x'), stamp + "[debug]=====" + std::string(983, 'x') + "====\n"},
        {"2000 characters", std::string(2000, 'x'), stamp + "[debug]=====" + std::string(987, 'x') + "\n"},
    };
    for (const Case &c : cases) {
        std::string line = Format(t, 45, "%s", c.message.c_str());
        EXPECT_EQ(line, c.expected) << c.what;
        EXPECT_LE(line.size(), 1023u) << c.what;
    }
    EXPECT_EQ(Format(t, 45, "%s", std::string(2000, 'x').c_str()).size(), 1023u);
}

TEST(DebugLogLine, TimeFields)
{
    EXPECT_EQ(Format(At(2024, 12, 31, 23, 59, 59), 999, "a%db", 7), "2024-12-31 23:59:59:999[debug]=====a7b=====\n");
    EXPECT_EQ(Format(At(999, 1, 2, 0, 0, 0), 0, "y"), "999-01-02 00:00:00:000[debug]=====y=====\n")
        << "the year is not padded";
}

// A last line without a line break is returned too, so a torn end of the file reaches the pattern
// check.
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l))
        out.push_back(l);
    return out;
}

// Groups 1 and 2 are the unit and the line number. The third is a letter that must stand exactly
// 100 times in a row, so text from another thread in the middle breaks the match.
const std::regex kLine(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\[debug\]=====unit (\d+) line (\d+) ([a-z])\3{99}=====)");

// Every line whole, and for each unit its lines in order; returns the count.
size_t CheckLines(const std::string &text, std::map<int, int> *next = nullptr)
{
    // With next given, the expected numbers carry over to the following call, so two files can be
    // checked as one sequence.
    std::map<int, int> own;
    std::map<int, int> &expect = next ? *next : own;
    size_t n = 0;
    for (const std::string &l : Lines(text)) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(l, m, kLine)) << l;
        // The failure is already recorded; going on would make stoi throw on an empty group.
        if (m.empty())
            continue;
        int unit = std::stoi(m[1]), line = std::stoi(m[2]);
        if (expect.count(unit))
            EXPECT_EQ(line, expect[unit]) << l;
        expect[unit] = line + 1;
        n++;
    }
    return n;
}

class DebugLogFile : public ::testing::Test {
protected:
    std::string NewLog() const { return dir_ / "ORV_new.log"; }
    std::string OldLog() const { return dir_ / "ORV_old.log"; }
    HelperRun Log(int threads, int lines, std::map<std::string, std::string> env = {},
                  std::vector<std::string> extra = {})
    {
        env["ORV_PROGRAM_DIR"] = dir_.path();
        std::vector<std::string> args{"log", std::to_string(threads), std::to_string(lines)};
        args.insert(args.end(), extra.begin(), extra.end());
        HelperRun r = RunHelper(args, env, dir_.path());
        EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status << r.stderrText;
        return r;
    }
    static bool Exists(const std::string &p)
    {
        struct stat st;
        return stat(p.c_str(), &st) == 0;
    }
    TempDir dir_{"log"};
};

TEST_F(DebugLogFile, TwoUnitsOfOneProcessKeepThePreviousRun)
{
    ASSERT_TRUE(WriteFile(NewLog(), "previous run\n"));
    ASSERT_TRUE(WriteFile(OldLog(), "two runs ago\n"));
    Log(2, 3);   // two callers write their first lines at the same moment
    // A second rotation in the same process would have replaced this text with the first lines of
    // the new run.
    EXPECT_EQ(ReadFile(OldLog()), "previous run\n");
    EXPECT_EQ(CheckLines(ReadFile(NewLog())), 6u);
}

TEST_F(DebugLogFile, EachRunRotatesOnce)
{
    Log(1, 2);
    std::string first = ReadFile(NewLog());
    EXPECT_EQ(CheckLines(first), 2u);
    // The first run found no new log to move, so there is no old one.
    EXPECT_FALSE(Exists(OldLog()));
    Log(3, 2);
    EXPECT_EQ(ReadFile(OldLog()), first);
    EXPECT_EQ(CheckLines(ReadFile(NewLog())), 6u);
}

TEST_F(DebugLogFile, OldLogWithoutNewLogIsDeleted)
{
    ASSERT_TRUE(WriteFile(OldLog(), "two runs ago\n"));
    Log(1, 1);
    // With nothing to take its place, the old log must go, or it would pass for the previous run.
    EXPECT_FALSE(Exists(OldLog()));
    EXPECT_EQ(CheckLines(ReadFile(NewLog())), 1u);
}

TEST_F(DebugLogFile, ThreadsNeverMixWithinALine)
{
    Log(8, 200);
    EXPECT_EQ(CheckLines(ReadFile(NewLog())), 1600u);
}

TEST_F(DebugLogFile, LinesAlsoGoToTheDebugOutput)
{
    HelperRun r = Log(1, 2, {{"ORV_DEBUG", "1"}});
    // Equal to the byte, time stamps included, so both outputs get the same formatted line.
    EXPECT_EQ(r.stderrText, ReadFile(NewLog()));
    HelperRun quiet = Log(1, 1, {{"ORV_DEBUG", "0"}});
    EXPECT_EQ(quiet.stderrText, "");
}

TEST_F(DebugLogFile, SizeLimitMovesTheFileAsideAndKeepsThePreviousRun)
{
    struct Case {
        const char *what;
        std::map<std::string, std::string> env;
        std::vector<std::string> extra;
    } cases[] = {{"set by the program", {}, {"4096"}}, {"set by the environment", {{"ORV_LOG_MAX_BYTES", "4096"}}, {}}};
    for (const Case &c : cases) {
        ASSERT_TRUE(WriteFile(NewLog(), "previous run\n"));
        // Removes the part moved aside by the case before, so that the one read below comes from
        // this run.
        unlink((NewLog() + ".1").c_str());
        Log(1, 100, c.env, c.extra);   // about 15 KB of lines
        EXPECT_EQ(ReadFile(OldLog()), "previous run\n") << c.what;
        std::string moved = ReadFile(NewLog() + ".1"), current = ReadFile(NewLog());
        // A line here takes about 156 bytes, so some 26 fit into 4096; more than 3000 shows that
        // the file was nearly full when it was moved.
        EXPECT_GT(moved.size(), 3000u) << c.what;
        EXPECT_LE(moved.size(), 4096u) << c.what;
        EXPECT_LE(current.size(), 4096u) << c.what;
        std::map<int, int> next;
        // The moved part holds the older lines, so it must be checked first.
        size_t n = CheckLines(moved, &next);
        n += CheckLines(current, &next);   // the current file goes on where the moved one stopped
        EXPECT_EQ(next[0], 100) << c.what;
        EXPECT_LT(n, 100u) << c.what << ": older parts are not kept";
    }
}

} // namespace

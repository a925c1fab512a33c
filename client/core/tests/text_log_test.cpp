// The text log: a new file at the entry limit, two files made in one second
// both kept, the month clean-up, level 0 silent, entries of many threads whole,
// texts written as they are.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CTextLog.h"
#include "ClientDebugPrint.h"
#include "TestSupport.h"

using clientcore::CTextLog;
using clientcore::ClientDebugPrint;
using clientcore::ClientDebugPrintW;
using clientcore::SetClientTextLog;

namespace {

// Lists a folder through ls, one name to a line. Names that start with a dot are not listed.
std::vector<std::string> Files(const std::string &folder)
{
    std::vector<std::string> names;
    std::string out;
    testsupport::RunCommand({"ls", "-1", folder}, &out);
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            names.push_back(line);
    // The expected lists are compared in order, and ls sorts by locale. In byte order '.' comes
    // before '_', so "08-09.txt" stands before "08-09_1.txt".
    std::sort(names.begin(), names.end());
    return names;
}

// A clock stopped at a local time.
CTextLog::Clock At(int year, int month, int day, int hour = 12, int minute = 0, int second = 0)
{
    struct tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Lets mktime decide whether daylight saving applies, so the hour asked for is the hour the
    // log shows in any time zone.
    tm.tm_isdst = -1;
    // The 42 milliseconds come back as ":042" at the end of each stamp.
    auto t = std::chrono::system_clock::from_time_t(mktime(&tm)) + std::chrono::milliseconds(42);
    // The lambda keeps its own copy of the time point, so every call gives the same moment and
    // files made one after another want the same name.
    return [t] { return t; };
}

// Counts two line breaks to an entry: one ends the stamp line, one ends the text. This holds for
// texts that begin and end with a line break, as the test below writes them.
int Entries(const std::string &path)
{
    std::string text = testsupport::ReadFile(path);
    return (int)std::count(text.begin(), text.end(), '\n') / 2;
}

TEST(TextLog, ANewFileAtTheEntryLimitAndTwoInOneSecondBothKept)
{
    testsupport::TempDir dir("log");
    // Neither prog nor Logs is made here, so the log has to make both levels itself.
    std::string folder = dir.path() + "/prog/Logs";
    // With a limit of 3, entries 1 and 2 go to the first file and entry 3 opens the second. The
    // entry that opens a file does not count towards its limit, so the second file takes 3, 4 and
    // 5, and entry 6 opens the third.
    CTextLog log(folder, 3, At(2025, 5, 6, 7, 8, 9));
    ASSERT_TRUE(log.IsOpen());
    EXPECT_EQ(folder + "/qmlog2025-05-06 07-08-09.txt", log.CurrentPath());
    for (int i = 1; i <= 6; ++i)
        log.WriteLine(("\nentry " + std::to_string(i) + "\n").c_str());
    std::vector<std::string> want = {"qmlog2025-05-06 07-08-09.txt", "qmlog2025-05-06 07-08-09_1.txt",
                                     "qmlog2025-05-06 07-08-09_2.txt"};
    ASSERT_EQ(want, Files(folder));
    // The count reaching the limit starts the next file with that entry.
    EXPECT_EQ(2, Entries(folder + "/" + want[0]));
    EXPECT_EQ(3, Entries(folder + "/" + want[1]));
    EXPECT_EQ(1, Entries(folder + "/" + want[2]));
    // The stamp is followed by a space, and the text's own leading line break ends the stamp line.
    EXPECT_EQ("2025-05-06 07:08:09:042 \nentry 1\n2025-05-06 07:08:09:042 \nentry 2\n",
              testsupport::ReadFile(folder + "/" + want[0]));
}

TEST(TextLog, TheMonthCleanUpRule)
{
    // The date in the name decides, against May 2025. The last second of April goes and the first
    // of May stays; later months stay too. December 2024 goes although 12 is more than 5, so the
    // year is compared before the month.
    struct {
        const char *name;
        bool removed;
    } cases[] = {
        {"qmlog2025-04-30 23-59-59.txt", true},
        {"qmlog2024-12-01 00-00-00.txt", true},
        {"qmlog2025-05-01 00-00-00.txt", false},
        {"qmlog2025-05-31 10-00-00_3.txt", false},
        {"qmlog2025-06-01 00-00-00.txt", false},
        {"qmlog2026-01-01 00-00-00.txt", false},
        {"notes.txt", false},                    // no date to go by
        {"qmlog.txt.bak", false},
        {"core.1234", true},                     // not a log: any other file goes
        {"qmlog2025-04-01 00-00-00.log", true},
    };
    for (auto &c : cases)
        EXPECT_EQ(c.removed, CTextLog::IsRemovedByCleanUp(c.name, 2025, 5)) << c.name;
}

TEST(TextLog, TheCleanUpRemovesOnlyRegularFilesAndNeverFollowsALink)
{
    testsupport::TempDir dir("log");
    std::string folder = dir.path() + "/Logs";
    std::string outside = dir.path() + "/outside";
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    ASSERT_EQ(0, mkdir(outside.c_str(), 0755));
    for (const char *name : {"qmlog2025-04-30 23-59-59.txt", "qmlog2025-05-01 00-00-00.txt", "core.1234"})
        ASSERT_TRUE(testsupport::WriteFile(folder + "/" + name, "x"));
    ASSERT_TRUE(testsupport::WriteFile(outside + "/qmlog2020-01-01 00-00-00.txt", "keep"));
    // The link's own name is old enough to be removed, so it is kept for being a link and not for
    // its date. The same goes for the directory made below.
    ASSERT_EQ(0, symlink((outside + "/qmlog2020-01-01 00-00-00.txt").c_str(),
                         (folder + "/qmlog2020-01-01 00-00-00.txt").c_str()));
    ASSERT_EQ(0, mkdir((folder + "/qmlog2020-01-01 sub").c_str(), 0755));
    // Making the log is enough to run the clean-up; no entry is written before the folder is
    // listed. The new file gets 12-00-00 from the default hour of At.
    CTextLog log(folder, 10, At(2025, 5, 20));
    std::vector<std::string> want = {"qmlog2020-01-01 00-00-00.txt", "qmlog2020-01-01 sub",
                                     "qmlog2025-05-01 00-00-00.txt", "qmlog2025-05-20 12-00-00.txt"};
    EXPECT_EQ(want, Files(folder));
    EXPECT_EQ("keep", testsupport::ReadFile(outside + "/qmlog2020-01-01 00-00-00.txt"));

    // A Logs folder that is itself a link is not cleaned through.
    std::string linked = dir.path() + "/Linked";
    ASSERT_EQ(0, symlink(outside.c_str(), linked.c_str()));
    // In a real folder this name would be removed, as core.1234 was above, so its survival shows
    // that the linked folder was left alone.
    ASSERT_TRUE(testsupport::WriteFile(outside + "/core.5", "keep"));
    CTextLog other(linked, 10, At(2025, 5, 20));
    EXPECT_EQ("keep", testsupport::ReadFile(outside + "/core.5"));
}

TEST(TextLog, AFolderThatCannotBeMadeLeavesTheLogClosed)
{
    testsupport::TempDir dir("log");
    ASSERT_TRUE(testsupport::WriteFile(dir.path() + "/file", ""));
    // The parent of Logs is a regular file, so making the folder fails whatever rights the test
    // runs with.
    CTextLog log(dir.path() + "/file/Logs");
    EXPECT_FALSE(log.IsOpen());
    log.WriteLine("nothing");   // and writes nothing anywhere
    EXPECT_EQ("", testsupport::ReadFile(dir.path() + "/file"));
}

TEST(DebugPrint, OnlyLevelOneIsWrittenAndTextsAreWrittenAsTheyAre)
{
    testsupport::TempDir dir("log");
    CTextLog log(dir.path());
    SetClientTextLog(&log);
    // Level 2 is as silent as level 0: the level is a switch that must equal 1, not a threshold.
    ClientDebugPrint(0, "quiet %d", 1);
    ClientDebugPrintW(0, L"quiet %d", 2);
    ClientDebugPrint(2, "quiet %d", 3);
    EXPECT_EQ("", testsupport::ReadFile(log.CurrentPath()));
    ClientDebugPrint(1, "server %s at %d", "O'Brien", 7);
    ClientDebugPrintW(1, L"camera %ls \\ 'x'", L"d\u00f6r");
    std::string long2k(3000, 'y');
    ClientDebugPrint(1, "%s", long2k.c_str());
    // The debug print keeps a pointer to a local log, so it is taken back before the log is
    // destroyed. A print after that goes nowhere.
    SetClientTextLog(nullptr);
    ClientDebugPrint(1, "after");
    std::string text = testsupport::ReadFile(log.CurrentPath());
    // The prefix starts a line of its own, straight after the space and line break that end the
    // stamp.
    EXPECT_NE(std::string::npos, text.find(" \n[ORV Client]server O'Brien at 7\n"));
    EXPECT_NE(std::string::npos, text.find(" \n[ORV Client]camera d\xc3\xb6r \\ 'x'\n")) << text.substr(0, 200);
    EXPECT_EQ(std::string::npos, text.find("after"));
    // An entry is at most 1,023 characters and keeps its last line break.
    std::istringstream in(text);
    std::string line, last;
    while (std::getline(in, line))
        last = line;
    // The long entry was written last, so its cut text is the file's last line. Ending in 'y' with
    // a line break after it shows that the cut fell in the text and spared the break.
    EXPECT_EQ('y', last.back());
    EXPECT_EQ('\n', text.back());
    EXPECT_LT(last.size(), 1023u);
}

TEST(DebugPrint, EightThreadsAtOnceLeaveEveryEntryWhole)
{
    testsupport::TempDir dir("log");
    // The default entry limit applies here. All 3,200 entries have to fit in one file, since only
    // the current one is read back.
    CTextLog log(dir.path());
    SetClientTextLog(&log);
    const int kThreads = 8, kLines = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            // Each thread has its own letter and length, from 100 times 'a' for thread 0 to 359
            // times 'h' for thread 7, so a piece of another thread's entry cannot go unnoticed.
            std::string pad(100 + t * 37, (char)('a' + t));
            for (int i = 0; i < kLines; ++i)
                ClientDebugPrint(1, "T%d-%d %s", t, i, pad.c_str());
        });
    for (auto &th : threads)
        th.join();
    // Done after the joins, so no thread can still be printing through the pointer.
    SetClientTextLog(nullptr);
    std::istringstream in(testsupport::ReadFile(log.CurrentPath()));
    std::set<std::string> seen;
    std::string body;
    int entries = 0;
    // Each entry: "<stamp> ", then "[ORV Client]<text>".
    for (std::string line; std::getline(in, line);) {
        // 10 for the date, a space, 8 for the time, 4 for ":mmm" and the closing space make 24.
        ASSERT_EQ(24u, line.size()) << "a time stamp line: " << line.substr(0, 60);
        ASSERT_TRUE(std::getline(in, body));
        ASSERT_EQ(0u, body.find("[ORV Client]T")) << body.substr(0, 60);
        int t = -1, i = -1;
        ASSERT_EQ(2, sscanf(body.c_str(), "[ORV Client]T%d-%d", &t, &i));
        std::string text = body.substr(strlen("[ORV Client]"));
        // Rebuilt from the thread number just read, so the number and the padding must come from
        // the same entry.
        std::string pad(100 + t * 37, (char)('a' + t));
        EXPECT_EQ(text.substr(text.find(' ') + 1), pad);
        seen.insert(text.substr(0, text.find(' ')));
        ++entries;
    }
    EXPECT_EQ(kThreads * kLines, entries);
    // The count alone would accept one entry written twice and another lost; the set of
    // "T<thread>-<line>" marks rules that out.
    EXPECT_EQ((size_t)(kThreads * kLines), seen.size());
}

} // namespace

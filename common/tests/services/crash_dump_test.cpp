// A process that dies by a fatal signal leaves a text dump under Crash/ beside
// the program and still dies by that signal; a failed allocation never retries
// without end; the error box ends the program with the error number.
#include "ServiceHelper.h"

#include <dirent.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>

#include <gtest/gtest.h>

#include <regex>

using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

// Runs the helper program in its crash, allocation and error modes and judges it from outside, by
// its wait status, its error output and the files left under Crash. Entries lists that folder and
// comes back empty when it does not exist, so a missing dump shows up as a failed count. NameTime
// turns a dump's name back into a time, which must lie between the clock readings taken before and
// after the run. Each run gets a temporary folder of its own, apart from the error cases, which
// share one.
std::vector<std::string> Entries(const std::string &dir)
{
    std::vector<std::string> out;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                out.push_back(e->d_name);
        closedir(d);
    }
    return out;
}

// Local time of a dump name "YYYYMMDD-HHMMSS_Unhandled.dmp".
time_t NameTime(const std::string &name)
{
    struct tm tm = {};
    // strptime reads only the leading stamp and stops at the underscore. A name that does not fit
    // gives 0, which then fails the lower time bound.
    if (!strptime(name.c_str(), "%Y%m%d-%H%M%S", &tm))
        return 0;
    // With -1 mktime works out itself whether daylight saving applies; the 0 from the initialiser
    // would claim that it does not and put a summer stamp an hour off.
    tm.tm_isdst = -1;
    return mktime(&tm);
}

// AddressSanitizer gives each thread an alternate signal stack of its own; the
// crash cases run without those, so only the handler's own stacks serve.
std::string OwnStacksOnly()
{
    const char *outer = getenv("ASAN_OPTIONS");
    // Outer options are kept and the extra one goes last: a=1 outside gives a=1:use_sigaltstack=0.
    return std::string(outer && *outer ? std::string(outer) + ":" : "") + "use_sigaltstack=0";
}

// The kind is both the helper's argument and the name of the test instance, so it must be unique
// and hold only letters, digits and underscores.
struct CrashCase {
    const char *kind;
    int signal;
    const char *name;
};

class CrashDump : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashDump, LeavesADumpAndDiesByTheSignal)
{
    const CrashCase &c = GetParam();
    TempDir dir("crash");
    time_t before = time(nullptr);
    HelperRun run = RunHelper({"crash", c.kind},
                              {{"ORV_PROGRAM_DIR", dir.path()}, {"ORV_DEBUG", "1"}, {"ASAN_OPTIONS", OwnStacksOnly()}},
                              dir.path());
    time_t after = time(nullptr);

    // A handler that ended the process with an exit code would fail here; WTERMSIG means something
    // only once WIFSIGNALED holds.
    ASSERT_TRUE(WIFSIGNALED(run.status)) << c.kind << " status " << run.status << "\n" << run.stderrText;
    EXPECT_EQ(WTERMSIG(run.status), c.signal) << c.kind;

    std::vector<std::string> dumps = Entries(dir / "Crash");
    // Asserted, because dumps[0] is read from here on.
    ASSERT_EQ(dumps.size(), 1u) << c.kind;
    EXPECT_TRUE(std::regex_match(dumps[0], std::regex(R"(\d{8}-\d{6}_Unhandled\.dmp)"))) << dumps[0];
    time_t named = NameTime(dumps[0]);
    // File names hold whole seconds, so each bound gets one second of slack.
    EXPECT_GE(named, before - 1) << dumps[0];
    EXPECT_LE(named, after + 1) << dumps[0];

    std::string dump = ReadFile(dir / "Crash" + "/" + dumps[0]);
    EXPECT_NE(dump.find("signal: " + std::to_string(c.signal) + " (" + c.name + ")\n"), std::string::npos) << dump;
    size_t bt = dump.find("\nbacktrace:\n"), maps = dump.find("\nmaps:\n");
    ASSERT_NE(bt, std::string::npos);
    ASSERT_NE(maps, std::string::npos);
    // Only the part between the two headings is searched: the maps list loaded files by path, so a
    // match there would say nothing about the backtrace.
    std::string backtrace = dump.substr(bt, maps - bt);
    EXPECT_NE(backtrace.find("cvcommon"), std::string::npos) << backtrace;
    EXPECT_NE(dump.find("[stack]", maps), std::string::npos) << "maps copied";

    char code[16];
    // The printed code is the signal number in hexadecimal, so SIGSEGV, 11, appears as b.
    snprintf(code, sizeof code, "%x", c.signal);
    std::string line = std::string("[Server print]: UnhandledCrashHandler Error Code\xEF\xBC\x9A") + code +
                       ", Error Address\xEF\xBC\x9A";
    EXPECT_NE(run.stderrText.find(line), std::string::npos) << run.stderrText;
}

// Four of the kinds die by SIGSEGV, so the instances are named by kind and not by signal.
INSTANTIATE_TEST_SUITE_P(Signals, CrashDump,
                         ::testing::Values(CrashCase{"segv", SIGSEGV, "SIGSEGV"}, CrashCase{"bus", SIGBUS, "SIGBUS"},
                                           CrashCase{"ill", SIGILL, "SIGILL"}, CrashCase{"fpe", SIGFPE, "SIGFPE"},
                                           CrashCase{"abort", SIGABRT, "SIGABRT"},
                                           CrashCase{"overflow", SIGSEGV, "SIGSEGV"},
                                           CrashCase{"thread", SIGSEGV, "SIGSEGV"},
                                           CrashCase{"cvoverflow", SIGSEGV, "SIGSEGV"}),
                         [](const ::testing::TestParamInfo<CrashCase> &i) { return std::string(i.param.kind); });

TEST(CrashHandler, FaultAddressIsInTheDump)
{
    TempDir dir("crash");
    HelperRun run = RunHelper({"crash", "segv"}, {{"ORV_PROGRAM_DIR", dir.path()}}, dir.path());
    ASSERT_TRUE(WIFSIGNALED(run.status));
    std::vector<std::string> dumps = Entries(dir / "Crash");
    ASSERT_EQ(dumps.size(), 1u);
    std::string dump = ReadFile(dir / "Crash" + "/" + dumps[0]);
    // The match points into dump and copies nothing, so dump must be a named string that outlives
    // it.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(dump, m, std::regex("fault address: 0x([0-9a-f]+)\n")));
    EXPECT_NE(m[1].str(), "0");
    EXPECT_NE(dump.find("code: 2\n"), std::string::npos) << "SEGV_ACCERR: a page without access";
    EXPECT_EQ(run.stderrText.find("UnhandledCrashHandler"), std::string::npos) << "debug output is off";
}

TEST(CrashHandler, DumpIsNamedByLocalTime)
{
    // Five and a half hours east of UTC, whatever zone the machine is in.
    TempDir dir("crash");
    time_t before = time(nullptr);
    // POSIX zone strings count westward offsets as positive, hence the minus sign for a zone east
    // of UTC.
    HelperRun run = RunHelper({"crash", "abort"}, {{"ORV_PROGRAM_DIR", dir.path()}, {"TZ", "XST-5:30"}}, dir.path());
    time_t after = time(nullptr);
    ASSERT_TRUE(WIFSIGNALED(run.status));
    std::vector<std::string> dumps = Entries(dir / "Crash");
    ASSERT_EQ(dumps.size(), 1u);
    struct tm tm = {};
    ASSERT_NE(strptime(dumps[0].c_str(), "%Y%m%d-%H%M%S", &tm), nullptr);
    // timegm takes the local stamp as if it were UTC, which is 19800 s too late; subtracting that
    // gives the real time without using this machine's zone. A dump made at 00:00 UTC is named
    // 05:30.
    time_t named = timegm(&tm) - (5 * 3600 + 30 * 60);
    EXPECT_GE(named, before - 1) << dumps[0];
    EXPECT_LE(named, after + 1) << dumps[0];
}

TEST(CrashHandler, ClientTagAndNoCrashFolderPossible)
{
    // The program folder does not exist: no dump, but the line and the death stay.
    TempDir dir("crash");
    std::string missing = dir / "no/such/folder";
    HelperRun run = RunHelper({"crash", "segv", "[client print]"}, {{"ORV_PROGRAM_DIR", missing}, {"ORV_DEBUG", "1"}},
                              dir.path());
    ASSERT_TRUE(WIFSIGNALED(run.status));
    EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);
    // The literal is split before b because a hexadecimal escape takes in every hex digit that
    // follows, and b would become part of it.
    EXPECT_NE(run.stderrText.find("[client print]: UnhandledCrashHandler Error Code\xEF\xBC\x9A" "b, "),
              std::string::npos)
        << run.stderrText;
    struct stat st;
    // The handler must not create the missing program folder on its way.
    EXPECT_NE(stat(missing.c_str(), &st), 0);
}

TEST(CrashHandler, NewHandlerThrowsBadAlloc)
{
    TempDir dir("crash");
    HelperRun run = RunHelper({"newhandler"}, {{"ORV_PROGRAM_DIR", dir.path()}}, dir.path());
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    // The helper does the checking itself and reports only through its exit status, so the message
    // lists what the other values mean.
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << "4: no new-handler, 5: it returned";
}

TEST(ErrorBox, EndsWithTheErrorNumberAndItsText)
{
    // Error 0 must still end in exit status 1, since a status of 0 would tell the caller that all
    // went well.
    struct Case {
        const char *errnoText;
        int exitCode;
        const char *line;
    } cases[] = {{"2", 2, "CreateFile failed with error 2: No such file or directory\n"},
                 {"13", 13, "CreateFile failed with error 13: Permission denied\n"},
                 {"0", 1, "CreateFile failed with error 0: Success\n"}};
    TempDir dir("err");
    for (const Case &c : cases) {
        HelperRun run = RunHelper({"error", c.errnoText, "CreateFile"}, {}, dir.path());
        ASSERT_TRUE(WIFEXITED(run.status)) << c.errnoText;
        EXPECT_EQ(WEXITSTATUS(run.status), c.exitCode) << c.errnoText;
        EXPECT_EQ(run.stderrText, c.line);
    }
}

} // namespace

// The program deskview as a process: under the offscreen platform and under
// an Xvfb of the test's own. It logs in by a hand-over file, its wait window
// closes after 4 to 6 s, the main window appears; a second start exits at
// once (also when the first is stopped); "/shutdown" ends it at once; no
// database and no network address give their message and exit 1; with a
// deskhub in a group it logs in there and logs out on SIGTERM; killed, its
// watchdog starts it again logged in, and a normal close leaves neither the
// watchdog nor a hand-over file. Under Xvfb the
// window's picture is checked by pixels. Its SIP client for talk answers a
// request outside any call on its port. One MariaDB serves the client and
// the one deskhub of the suite.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>

#include "DeskhubProcess.h"
#include "NetNamespace.h"
#include "SipPeer.h"
#include "SkinPicture.h"
#include "XvfbDisplay.h"

using namespace e2e;
using namespace std::chrono_literals;
using testsupport::TempDir;

namespace {

const char *kPassword = "desk-view-1";

int ExitCode(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// A file of /proc/<pid> with its NULs as spaces ("" once the process is gone).
std::string ProcText(pid_t pid, const char *file)
{
    std::string text = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/" + file);
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

// Running (not ended, not a zombie waiting for init).
bool Runs(pid_t pid)
{
    std::string status = ProcText(pid, "status");
    return !status.empty() && status.find("State:\tZ") == std::string::npos;
}

// The pids of the programs running from the folder of deskview whose
// environment names data as the client's data folder.
std::vector<pid_t> ClientProcesses(const std::string &data)
{
    std::vector<pid_t> out;
    const std::string folder = std::string(DESKVIEW_EXE).substr(0, std::string(DESKVIEW_EXE).rfind('/') + 1);
    const std::string mark = " DESKVIEW_DATA_DIR=" + data + " ";
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = (pid_t)std::stol(name);
        std::error_code error;
        const std::string exe = std::filesystem::read_symlink(entry.path() / "exe", error).string();
        if (!error && exe.rfind(folder, 0) == 0 && (" " + ProcText(pid, "environ")).find(mark) != std::string::npos &&
            Runs(pid))
            out.push_back(pid);
    }
    return out;
}

bool Near(const QColor &a, const QColor &b, int tolerance = 3)
{
    return abs(a.red() - b.red()) <= tolerance && abs(a.green() - b.green()) <= tolerance &&
           abs(a.blue() - b.blue()) <= tolerance;
}

std::string Text(const QColor &c)
{
    return "RGB(" + std::to_string(c.red()) + "," + std::to_string(c.green()) + "," + std::to_string(c.blue()) + ")";
}

// One deskview process with folders of its own (its data folder holds the
// single-instance lock unless it shares another's).
class Deskview {
public:
    explicit Deskview(const std::string &dataDir = "") : data_(dataDir.empty() ? dir_ / "data" : dataDir)
    {
        mkdir((dir_ / "program").c_str(), 0700);
        // The skin picture lives beside the program.
        testsupport::WriteFile(dir_ / "program/delete.png", testsupport::ReadFile(DESKVIEW_SKIN));
    }
    ~Deskview() { child_.Stop(SIGKILL, 2s); }

    std::map<std::string, std::string> Env(const std::map<std::string, std::string> &extra) const
    {
        const testsupport::TestDatabase &db = Db();
        std::map<std::string, std::string> env = {
            {"DESKVIEW_DB_HOST", "127.0.0.1"},
            {"DESKVIEW_DB_PORT", std::to_string(db.port())},
            {"DESKVIEW_DB_PASSWORD", db.password()},
            {"DESKVIEW_SERVER_DB_PASSWORD", db.password()},
            {"DESKVIEW_DB_SCRIPT", "/bin/true"},
            {"DESKVIEW_UDP_PORT", std::to_string(testsupport::FreePort())},
            {"DESKVIEW_DISCOVERY_PORT", std::to_string(testsupport::FreePort())},
            {"DESKVIEW_SIP_PORT", std::to_string(testsupport::FreePort())},
            {"DESKVIEW_DATA_DIR", data_},
            {"DESKVIEW_NETWORK_WAIT_TRIES", "20"},
            {"DESKVIEW_ALLOW_LOOPBACK", "1"},
            {"DESKVIEW_PASSWORD_HASH_ROUNDS", "1000"},
            {"XDG_CONFIG_HOME", Home() / "config"},
            {"HOME", Home().path()},
            {"ORV_PROGRAM_DIR", dir_ / "program"},
            {"ORV_DEBUG", "1"},
            {"QT_QPA_PLATFORM", "offscreen"},
            {"ASAN_OPTIONS", "detect_leaks=0"},
            // The end by force (SIGKILL) must not bring the client back.
            {"DESKVIEW_WATCHDOG", "0"},
        };
        for (const auto &e : extra)
            env[e.first] = e.second;
        for (auto it = env.begin(); it != env.end();)
            it = it->second.empty() ? env.erase(it) : std::next(it);
        return env;
    }
    bool Start(const std::vector<std::string> &args, const std::map<std::string, std::string> &extra = {},
               const std::vector<std::string> &prefix = {})
    {
        std::vector<std::string> argv = prefix;
        argv.push_back(DESKVIEW_EXE);
        argv.insert(argv.end(), args.begin(), args.end());
        started_ = std::chrono::steady_clock::now();
        return child_.Start(argv, Env(extra), dir_ / "stdout.log", dir_ / "stderr.log");
    }
    // Starts with the automatic login of the watchdog: the password in a 0600 file.
    bool StartLoggedIn(const std::map<std::string, std::string> &extra = {})
    {
        handOver_ = dir_ / "handover";
        testsupport::WriteFile(handOver_, kPassword);
        chmod(handOver_.c_str(), 0600);
        return Start({"-admin", "-" + handOver_}, extra);
    }
    std::string Output() const
    {
        return testsupport::ReadFile(dir_ / "stderr.log") + testsupport::ReadFile(dir_ / "program/ORV_new.log");
    }
    bool Has(const std::string &text) const { return Output().find(text) != std::string::npos; }
    bool WaitFor(const std::string &text, std::chrono::milliseconds limit = 40s) const
    {
        return testsupport::WaitFor([&] { return Has(text); }, limit);
    }
    // The wait window's time once the main window is shown; -1 before.
    long WaitWindowMs() const
    {
        std::smatch m;
        std::string out = Output();
        if (!std::regex_search(out, m, std::regex("main window shown \\(wait window open for (\\d+) ms\\)")))
            return -1;
        return std::stol(m[1]);
    }
    // The exit code once it ended within the limit; -1 while it runs.
    int Wait(std::chrono::milliseconds limit)
    {
        int status = child_.Wait(limit);
        return status == -1 && child_.pid() > 0 ? -1 : ExitCode(child_.status());
    }
    int Stop(int sig = SIGTERM) { return ExitCode(child_.Stop(sig, 20s)); }
    long MsSinceStart() const
    {
        return (long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                           started_).count();
    }
    pid_t pid() const { return child_.pid(); }
    const std::string &handOver() const { return handOver_; }
    const std::string &data() const { return data_; }

    static TempDir &Home()
    {
        static TempDir home("deskviewhome");
        return home;
    }

private:
    TempDir dir_{"deskview"};
    std::string data_;
    std::string handOver_;
    testsupport::ChildProcess child_;
    std::chrono::steady_clock::time_point started_;
};

class DeskviewProcess : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(Db().Running());
        ASSERT_EQ(0, Db().Truncate({"qmuser", "qmparam", "qmnvr", "qmgroup", "qmnvrchannel", "qmlog", "qmmonitor"},
                                   "orvclient"));
        // A password in clear is taken once and stored hashed.
        Db().Sql("INSERT INTO orvclient.qmuser (MCmsName, MCmsPassword, MAuthority, MViewNum, MNvrIDList) VALUES "
                 "('admin', " + Quote(kPassword) + ", 0, 4, '')");
        Db().Sql("INSERT INTO orvclient.qmparam (MName, MValue) VALUES ('MFirstRun', '1')");
    }
    static void TearDownTestSuite() { hub_.reset(); }

    static int LogRows(const char *schema, int function)
    {
        return std::stoi(Db().Scalar(std::string("SELECT COUNT(*) FROM ") + schema + ".qmlog WHERE MLogType = 0 AND "
                                     "MFun = " + std::to_string(function)));
    }
    // Shows the main window logged in; false (with the output) otherwise.
    static ::testing::AssertionResult ShowsTheMainWindow(Deskview &view)
    {
        if (!view.WaitFor("main window shown", 60s))
            return ::testing::AssertionFailure() << view.Output();
        long ms = view.WaitWindowMs();
        if (ms < 3900 || ms > 6000)
            return ::testing::AssertionFailure() << "the wait window was open for " << ms << " ms";
        if (access(view.handOver().c_str(), F_OK) == 0)
            return ::testing::AssertionFailure() << "the hand-over file is still there";
        return ::testing::AssertionSuccess();
    }

    static std::unique_ptr<DeskhubProcess> hub_;
};

std::unique_ptr<DeskhubProcess> DeskviewProcess::hub_;

TEST_F(DeskviewProcess, LogsInByHandOverAndKeepsOneClientPerDesktop)
{
    int logins = LogRows("orvclient", 2);
    Deskview first;
    ASSERT_TRUE(first.StartLoggedIn());
    ASSERT_TRUE(ShowsTheMainWindow(first));
    EXPECT_EQ(logins + 1, LogRows("orvclient", 2)) << "the watchdog's login row";
    EXPECT_NE("", Db().Scalar("SELECT MCmsPassword FROM orvclient.qmuser WHERE MCmsName = 'admin' AND "
                              "MCmsPassword <> " + Quote(kPassword)))
        << "the clear password was rewritten as a hash";

    // The intercom's SIP client is made at start and answers on its port.
    std::smatch m;
    const std::string out = first.Output();
    ASSERT_TRUE(std::regex_search(out, m, std::regex("the SIP client listens on port (\\d+)"))) << out;
    siptest::Sipp probe;
    ASSERT_TRUE(probe.Start("uac_out_of_dialog.xml", 1, {}, "127.0.0.1:" + m[1].str(), {"-s", "intercom"}));
    EXPECT_EQ(0, probe.Wait(10s)) << probe.Messages() << probe.Errors();

    // A second start asks the first to come forward and ends; also when the
    // first cannot answer.
    for (bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "first stopped" : "first running");
        if (stopped)
            ASSERT_EQ(0, kill(first.pid(), SIGSTOP));
        Deskview second(first.data());
        ASSERT_TRUE(second.Start({}));
        EXPECT_EQ(0, second.Wait(5s));
        EXPECT_LT(second.MsSinceStart(), 1000) << second.Output();
        EXPECT_TRUE(second.Has("ORV Client has exist.")) << second.Output();
        if (stopped)
            ASSERT_EQ(0, kill(first.pid(), SIGCONT));
        else
            EXPECT_TRUE(first.WaitFor("brought forward", 5s));
    }

    EXPECT_EQ(0, first.Stop(SIGTERM)) << first.Output();
    EXPECT_TRUE(first.Has("MainFrm ~constructor end!!!"));
    EXPECT_TRUE(first.Has("=====ExitInstance====="));
}

TEST_F(DeskviewProcess, ShutdownEndsAtOnceOnlyAlone)
{
    for (const char *arg : {"/SHUTDOWN", "/shutdown"}) {
        SCOPED_TRACE(arg);
        Deskview view;
        ASSERT_TRUE(view.Start({arg}));
        EXPECT_EQ(0, view.Wait(5s));
        EXPECT_LT(view.MsSinceStart(), 3000);
        EXPECT_NE(0, access((view.data() + "/deskview.lock").c_str(), F_OK)) << "no instance was started";
    }
    // Followed by anything else it is an ordinary start (here a failed
    // automatic login, so the login dialog waits), which each of the three
    // signals ends.
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        Deskview view;
        ASSERT_TRUE(view.Start({"/shutdown", "x"}));
        EXPECT_TRUE(view.WaitFor("ORV Client app login", 20s)) << view.Output();
        EXPECT_EQ(-1, view.Wait(sig == SIGTERM ? 1500ms : 100ms));
        EXPECT_EQ(0, view.Stop(sig)) << view.Output();
        EXPECT_TRUE(view.Has("end requested by a signal"));
    }
}

TEST_F(DeskviewProcess, NoDatabaseGivesItsMessageAndExit1)
{
    // The start script (one that starts nothing) is asked for the client's port.
    TempDir dir("noDb");
    std::string asked = dir / "asked", script = dir / "db-start.sh";
    ASSERT_TRUE(testsupport::WriteFile(script, "#!/bin/sh\necho \"$1 $DESKHUB_DB_PORT\" > '" + asked + "'\n"));
    chmod(script.c_str(), 0755);
    int port = testsupport::FreePort();
    Deskview view;
    ASSERT_TRUE(view.Start({}, {{"DESKVIEW_DB_PORT", std::to_string(port)}, {"DESKVIEW_DB_SCRIPT", script}}));
    EXPECT_EQ(1, view.Wait(30s)) << view.Output();
    EXPECT_TRUE(view.Has("Can not connect local database!")) << view.Output();
    EXPECT_EQ("start " + std::to_string(port) + "\n", testsupport::ReadFile(asked));
}

TEST_F(DeskviewProcess, NoNetworkAddressGivesItsMessageAndExit1)
{
    if (!testsupport::IsRoot())
        GTEST_SKIP() << "a network namespace needs root";
    NetNamespace ns;
    ASSERT_TRUE(ns.ok());
    Deskview view;
    ASSERT_TRUE(view.Start({}, {{"DESKVIEW_ALLOW_LOOPBACK", "0"}, {"DESKVIEW_NETWORK_WAIT_TRIES", "3"}}, ns.Exec()));
    EXPECT_EQ(1, view.Wait(30s)) << view.Output();
    EXPECT_TRUE(view.Has("Network initialization failed!")) << view.Output();
    EXPECT_FALSE(view.Has("Can not connect local database!"));
}

TEST_F(DeskviewProcess, LogsInToTheDeskhubOfItsGroupAndOutOnSigterm)
{
    FreshServerPort();
    AddUser("viewer", "v1ew-pass", 0);
    hub_.reset(new DeskhubProcess());
    ASSERT_TRUE(hub_->Start()) << hub_->Log();
    // The server in a group, stored as the client stores one (its password
    // sealed); the tool logs in and out once itself.
    int logins = LogRows("orvserver", 0), logouts = LogRows("orvserver", 1);
    std::string out;
    std::string in = Deskview::Home() / "stdin";
    testsupport::WriteFile(in, "v1ew-pass\n");
    Deskview setup;
    std::map<std::string, std::string> env = setup.Env({});
    ASSERT_EQ(0, testsupport::RunCommand({DESKVIEW_CLI_EXE, "add-server", "--group", "Hubs", "--address",
                                          "127.0.0.1", "--port", std::to_string(hub_->port()), "--sql-port",
                                          std::to_string(Db().port()), "--rtsp-port",
                                          std::to_string(hub_->rtspPort()), "--user", "viewer", "--name", "hub"},
                                         &out, 60s, env, in))
        << out;
    unlink(in.c_str());
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return LogRows("orvserver", 0) == logins + 1 && LogRows("orvserver", 1) == logouts + 1; }, 10s));

    Deskview view;
    ASSERT_TRUE(view.StartLoggedIn());
    ASSERT_TRUE(ShowsTheMainWindow(view));
    EXPECT_TRUE(testsupport::WaitFor([&] { return LogRows("orvserver", 0) == logins + 2; }, 10s));
    EXPECT_EQ("1", Db().Scalar("SELECT MStatus FROM orvclient.qmnvr")) << view.Output();
    EXPECT_EQ(logouts + 1, LogRows("orvserver", 1)) << "no logout before the end";
    EXPECT_EQ(0, view.Stop(SIGTERM)) << view.Output();
    EXPECT_TRUE(testsupport::WaitFor([&] { return LogRows("orvserver", 1) == logouts + 2; }, 10s))
        << "the server's logout row";
}

TEST_F(DeskviewProcess, KilledItComesBackLoggedInByItsWatchdogAndAClosedOneLeavesNone)
{
    Deskview view;
    ASSERT_TRUE(view.StartLoggedIn({{"DESKVIEW_WATCHDOG", "1"}}));
    ASSERT_TRUE(ShowsTheMainWindow(view));
    // The live page starts the watchdog some 10 s after the login.
    pid_t watchdog = 0;
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            for (pid_t pid : ClientProcesses(view.data()))
                if (pid != view.pid())
                    watchdog = pid;
            return watchdog > 0;
        },
        30s))
        << view.Output();
    for (const char *file : {"cmdline", "environ"})
        EXPECT_EQ(std::string::npos, ProcText(watchdog, file).find(kPassword)) << "deskwatch's " << file;

    // Ended by force: deskwatch becomes the client, logged in without the dialog.
    const size_t shown = view.Output().find("main window shown");
    ASSERT_EQ(0, kill(view.pid(), SIGKILL));
    EXPECT_EQ(1000 + SIGKILL, view.Wait(5s));
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return view.Output().find("main window shown", shown + 1) != std::string::npos; }, 60s))
        << view.Output();
    EXPECT_TRUE(Runs(watchdog));
    const std::string cmdline = ProcText(watchdog, "cmdline");
    EXPECT_NE(std::string::npos, cmdline.find(DESKVIEW_EXE)) << cmdline;
    EXPECT_NE(std::string::npos, cmdline.find("-admin")) << cmdline;
    for (const char *file : {"cmdline", "environ"})
        EXPECT_EQ(std::string::npos, ProcText(watchdog, file).find(kPassword)) << "the new client's " << file;

    // Its own watchdog, then a normal close: neither deskwatch nor a hand-over file stays.
    pid_t second = 0;
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            for (pid_t pid : ClientProcesses(view.data()))
                if (pid != watchdog)
                    second = pid;
            return second > 0;
        },
        30s));
    ASSERT_EQ(0, kill(watchdog, SIGTERM));
    EXPECT_TRUE(testsupport::WaitFor([&] { return ClientProcesses(view.data()).empty(); }, 20s))
        << view.Output();
    for (const auto &entry : std::filesystem::directory_iterator(view.data()))
        EXPECT_NE(0u, entry.path().filename().string().rfind("login-", 0)) << "hand-over file " << entry.path();
}

TEST_F(DeskviewProcess, UnderXvfbTheWindowShowsSkinMenuToolbarAndTabs)
{
    testsupport::XvfbDisplay xvfb;
    const std::string why = xvfb.Start();
    if (!why.empty())
        GTEST_SKIP() << why;
    const std::string display = xvfb.display();

    Deskview view;
    ASSERT_TRUE(view.StartLoggedIn({{"QT_QPA_PLATFORM", ""}, {"DISPLAY", display}}));
    ASSERT_TRUE(ShowsTheMainWindow(view));
    testsupport::XwdDump root("");
    // The toolbar band's top: the first row below the caption in the band's colour.
    const QColor band(200, 212, 224), menu(229, 237, 240);
    int top = -1;
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            root = xvfb.Root();
            top = -1;
            for (int y = 38; y < 120 && top < 0 && root.valid(); y++)
                if (root.At(QPoint(1000, y)) == band)
                    top = y;
            return top > 0;
        },
        10s))
        << view.Output();
    for (int y = 0; y < 38; y++)
        EXPECT_TRUE(Near(clientui::SkinCaptionColor(y), root.At(QPoint(640, y))))
            << "caption row " << y << ": " << Text(root.At(QPoint(640, y)));
    EXPECT_EQ(Text(menu), Text(root.At(QPoint(1000, 40)))) << "the menu bar";
    EXPECT_EQ(Text(menu), Text(root.At(QPoint(1000, top - 1)))) << "the menu bar down to the toolbar";
    EXPECT_EQ(Text(band), Text(root.At(QPoint(1000, top + 20))));
    // The visible buttons at their places in the band (the frame's border is 3 pixels).
    const int buttons[] = {2, 49, 96, 143, 190, 237, 284, 331, 378, 425, 472, 519, 566, 613, 660};
    for (int bx : buttons) {
        SCOPED_TRACE(bx);
        int drawn = 0;
        for (int y = top + 4; y < top + 34; y++)
            for (int dx = 4; dx < 38; dx++)
                drawn += root.At(QPoint(3 + bx + dx, y)) != band;
        EXPECT_GT(drawn, 20) << "an icon inside the button";
        int gap = 0;
        for (int y = top + 2; y < top + 38; y++)
            gap += root.At(QPoint(3 + bx + 44, y)) != band;
        EXPECT_EQ(0, gap) << "the band between two buttons";
    }
    // The selected tab (Live) below the band: the orange line along its top
    // over the selected tab's gradient.
    const QColor orange(227, 150, 88), selected(130, 160, 190);
    int lineY = -1, lineX = -1;
    for (int y = top + 40; y < top + 90 && lineY < 0; y++)
        for (int px = 3; px < 200 && lineY < 0; px++)
            if (root.At(QPoint(px, y)) == orange) {
                lineY = y;
                lineX = px;
            }
    ASSERT_GT(lineY, 0) << "no orange line under the toolbar";
    QColor upper = root.At(QPoint(lineX + 1, lineY + 1)), lower = root.At(QPoint(lineX + 1, lineY + 12));
    const QColor gradientTop(98, 128, 158);
    EXPECT_TRUE(Near(upper, gradientTop, 12)) << Text(upper);
    EXPECT_TRUE(Near(lower, selected, 24)) << Text(lower);
    EXPECT_GT(lower.blue(), upper.blue()) << "the gradient brightens downwards";
    EXPECT_EQ(0, view.Stop(SIGTERM)) << view.Output();
}

} // namespace

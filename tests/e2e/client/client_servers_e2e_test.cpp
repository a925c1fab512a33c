// The client's server link and event model end to end through deskview-cli:
// two deskhubs on 127.0.0.1, each on a MariaDB of its own and relaying two
// cameras of the test camera, the client's database on a third. The client's
// account on the first server is a viewer of one camera.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <thread>

#include "DeskhubProcess.h"
#include "TestCamera.h"

using namespace e2e;
using namespace std::chrono_literals;
using testsupport::TestDatabase;

namespace {

const char *kHost = "127.0.0.1";
// Every character that breaks a URL's user information, and a blank.
const char *kHardPassword = "p@:/#?%'\\ w";

struct Hub {
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<DeskhubProcess> process;
    testsupport::TempDir storage{"hubstore"};
    int serverId = 0;          // its qmnvr row in the client's database
};

void AddCamera(const TestDatabase &db, int id, const std::string &main, const std::string &sub, int enable = 1)
{
    db.Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCType, MRTSPURL1, MRTSPURL2, MIPCIP, MEnable, MProtocol, "
           "MIndex) VALUES (" + std::to_string(id) + ", 'cam" + std::to_string(id) + "', 0, " + Quote(main) + ", " +
           Quote(sub) + ", '127.0.0.1', " + std::to_string(enable) + ", 1, -1)");
}

class ClientServersE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        camera_ = new testcam::TestCamera();
        ASSERT_TRUE(camera_->Start()) << camera_->error();
        client_ = new TestDatabase();
        ASSERT_TRUE(client_->Start());
        home_ = new testsupport::TempDir("deskview");
        for (int i = 0; i < 2; i++) {
            Hub &h = hubs_[i];
            h.db.reset(new TestDatabase());
            ASSERT_TRUE(h.db->Start());
            h.db->Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MSaveDir', 'C:'), "
                      "('MDirFreeSpace', '20'), ('MRecordLength', '1')");
            AddCamera(*h.db, 1, camera_->Url("h264main"), camera_->Url("h264sub"));
            AddCamera(*h.db, 2, camera_->Url("h264main"), camera_->Url("h264sub"));
            // A disabled camera makes no channel.
            AddCamera(*h.db, 3, camera_->Url("h264main"), "", 0);
        }
        // The viewer's list names a camera that is gone (9): it is dropped.
        AddUser(*hubs_[0].db, "viewer", "v1ew", 2, "1;9");
        AddUser(*hubs_[1].db, "admin2", kHardPassword, 0);
        for (Hub &h : hubs_) {
            FreshServerPort(*h.db);
            h.process.reset(new DeskhubProcess(*h.db));
            ASSERT_TRUE(h.process->Start({{"DESKHUB_DRIVE_C", h.storage.path()}})) << h.process->Log();
        }
    }
    static void TearDownTestSuite()
    {
        for (Hub &h : hubs_) {
            h.process.reset();
            h.db.reset();
        }
        delete client_;
        delete camera_;
        delete home_;
    }

    static std::map<std::string, std::string> Env(std::map<std::string, std::string> extra = {})
    {
        std::map<std::string, std::string> env = {
            {"DESKVIEW_DB_HOST", kHost},
            {"DESKVIEW_DB_PORT", std::to_string(client_->port())},
            {"DESKVIEW_DB_PASSWORD", client_->password()},
            {"DESKVIEW_SERVER_DB_PASSWORD", hubs_[0].db->password()},
            {"DESKVIEW_UDP_PORT", std::to_string(testsupport::FreePort())},
            {"DESKVIEW_DISCOVERY_PORT", std::to_string(testsupport::FreePort())},
            {"XDG_CONFIG_HOME", home_->path()},
            {"HOME", home_->path()},
        };
        for (auto &kv : extra)
            env[kv.first] = kv.second;
        return env;
    }

    // Runs the tool to its end; its exit code, the output in *out.
    static int Cli(const std::vector<std::string> &args, std::string *out, const std::string &input = "",
                   std::chrono::seconds limit = 90s)
    {
        std::vector<std::string> argv = {DESKVIEW_CLI_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string in;
        if (!input.empty()) {
            in = (*home_) / "stdin";
            testsupport::WriteFile(in, input + "\n");
            chmod(in.c_str(), 0600);
        }
        int rc = testsupport::RunCommand(argv, out, limit, Env(), in);
        if (!in.empty())
            unlink(in.c_str());
        return rc;
    }

    // Both servers in the client's database, added as the client adds one.
    static void AddServers()
    {
        if (hubs_[0].serverId > 0)
            return;
        const char *users[2] = {"viewer", "admin2"};
        const char *passwords[2] = {"v1ew", kHardPassword};
        for (int i = 0; i < 2; i++) {
            Hub &h = hubs_[i];
            std::string out;
            int rc = Cli({"add-server", "--group", "Test group", "--address", kHost, "--port",
                          std::to_string(h.process->port()), "--sql-port", std::to_string(h.db->port()),
                          "--rtsp-port", std::to_string(h.process->rtspPort()), "--user", users[i], "--name",
                          "hub" + std::to_string(i)},
                         &out, passwords[i]);
            ASSERT_EQ(0, rc) << out;
            std::smatch m;
            ASSERT_TRUE(std::regex_search(out, m, std::regex("added server=(\\d+)"))) << out;
            h.serverId = std::stoi(m[1]);
            // No password in the output, and none stored in the clear.
            EXPECT_EQ(std::string::npos, out.find(passwords[i])) << out;
        }
        EXPECT_EQ("0", client_->Scalar("SELECT COUNT(*) FROM orvclient.qmnvr WHERE MNvrPassword IN ('v1ew', " +
                                       Quote(kHardPassword) + ")"));
    }

    // The server's count of logout rows in its operation log.
    static std::string Logouts(const TestDatabase &db)
    {
        return db.Scalar("SELECT COUNT(*) FROM orvserver.qmlog WHERE MLogType=0 AND MFun=1");
    }
    // deskview-cli run in the background, its output in a file of its own.
    struct Running {
        testsupport::TempDir dir{"cli"};
        testsupport::ChildProcess child;
        std::string Output() const { return testsupport::ReadFile(dir / "out"); }
        bool Has(const std::string &text) const { return Output().find(text) != std::string::npos; }
        int Count(const std::string &text) const
        {
            std::string out = Output();
            int n = 0;
            for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1))
                n++;
            return n;
        }
    };
    static bool StartRun(Running &run, std::map<std::string, std::string> extra = {})
    {
        return run.child.Start({DESKVIEW_CLI_EXE, "run", "--seconds", "90"}, Env(extra), run.dir / "out") &&
               testsupport::WaitFor([&] { return run.Has("ready servers="); }, 40s);
    }

    // The server renumbers its streams at start: true once both have.
    static bool StreamsNumbered()
    {
        for (Hub &h : hubs_)
            if (!testsupport::WaitFor(
                    [&] {
                        std::string least = h.db->Scalar("SELECT MIN(MIndex) FROM orvserver.qmipc WHERE MEnable=1");
                        return !least.empty() && atoi(least.c_str()) >= 0;
                    },
                    20s))
                return false;
        return true;
    }
    static std::string ClientScalar(const std::string &sql) { return client_->Scalar(sql); }
    static int Channels(int serverId, const std::string &where = "1")
    {
        return std::stoi(ClientScalar("SELECT COUNT(*) FROM orvclient.qmnvrchannel WHERE MNvrID=" +
                                      std::to_string(serverId) + " AND " + where));
    }

    // The channel ids of a server, in id order.
    static std::vector<std::string> ChannelsOf(const Hub &h, const std::string &where = "1")
    {
        std::vector<std::string> out;
        std::string list = ClientScalar("SELECT GROUP_CONCAT(MNvrChannelID ORDER BY MNvrChannelID) FROM "
                                        "orvclient.qmnvrchannel WHERE MNvrID=" + std::to_string(h.serverId) +
                                        " AND " + where);
        for (size_t at = 0; !list.empty() && at <= list.size();) {
            size_t comma = list.find(',', at);
            out.push_back(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
            if (comma == std::string::npos)
                break;
            at = comma + 1;
        }
        return out;
    }
    // The client's RTSP connections to a server (over TCP: one per stream).
    static int RtspConnections(const Hub &h)
    {
        std::string out;
        testsupport::RunCommand({"ss", "-Htn", "state", "established",
                                 "( dport = :" + std::to_string(h.process->rtspPort()) + " )"},
                                &out, 10s);
        return (int)std::count(out.begin(), out.end(), '\n');
    }
    // deskview-cli live, its servers' deaths seen after 3 checks.
    // The connections of a run of deskview-cli to a port on this computer.
    static int ConnectionsOf(const Running &run, int port)
    {
        std::string out;
        testsupport::RunCommand({"ss", "-Htnp", "state", "established", "( dport = :" + std::to_string(port) + " )"},
                                &out, 10s);
        const std::string mark = "pid=" + std::to_string(run.child.pid()) + ",";
        int n = 0;
        for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1))
            n++;
        return n;
    }
    // removed: the server SIGUSR1 removes (0: none); a server counts as dead
    // after deathChecks checks without a sign of life.
    static bool StartLive(Running &run, int removed = 0, int deathChecks = 3)
    {
        std::vector<std::string> argv = {DESKVIEW_CLI_EXE, "live", "--seconds", "150"};
        if (removed > 0)
            argv.insert(argv.end(), {"--remove-server", std::to_string(removed)});
        return run.child.Start(argv, Env({{"DESKVIEW_DEATH_CHECKS_LOCAL", std::to_string(deathChecks)}}),
                               run.dir / "out");
    }
    // The live manager's camera objects as last printed; -1 before.
    static int Cameras(const Running &run)
    {
        std::string out = run.Output();
        size_t at = out.rfind("cameras count=");
        return at == std::string::npos ? -1 : atoi(out.c_str() + at + 14);
    }
    // The frames a channel's pane has counted since its latest start that
    // the output shows from offset from on; -1 before any.
    static long FramesSinceStart(const Running &run, const std::string &ch, size_t from = 0)
    {
        std::string out = run.Output();
        size_t start = out.rfind("pane start channel=" + ch + "\n");
        if (start == std::string::npos || start < from)
            return -1;
        long frames = -1;
        std::smatch m;
        std::string rest = out.substr(start);
        std::regex count("frames channel=" + ch + " count=([0-9]+)");
        for (auto it = std::sregex_iterator(rest.begin(), rest.end(), count); it != std::sregex_iterator(); ++it)
            frames = std::stol((*it)[1]);
        return frames;
    }
    // The pane was started at least starts times and has pictures since the
    // latest start, within limit.
    static bool Pictures(const Running &run, const std::string &ch, int starts,
                         std::chrono::milliseconds limit = 40s)
    {
        return testsupport::WaitFor(
            [&] { return run.Count("pane start channel=" + ch + "\n") >= starts && FramesSinceStart(run, ch) > 0; },
            limit);
    }
    // The pane started again after offset from and has pictures since, within limit.
    static bool BackSince(const Running &run, const std::string &ch, size_t from, std::chrono::milliseconds limit)
    {
        return testsupport::WaitFor(
            [&] {
                return CountFrom(run, "pane start channel=" + ch + "\n", from) > 0 && FramesSinceStart(run, ch, from) > 0;
            },
            limit);
    }
    // The count of text in the output from offset from on.
    static int CountFrom(const Running &run, const std::string &text, size_t from)
    {
        std::string out = run.Output();
        int n = 0;
        for (size_t at = out.find(text, from); at != std::string::npos; at = out.find(text, at + 1))
            n++;
        return n;
    }

    static testcam::TestCamera *camera_;
    static TestDatabase *client_;
    static testsupport::TempDir *home_;
    static Hub hubs_[2];
};

testcam::TestCamera *ClientServersE2E::camera_ = nullptr;
TestDatabase *ClientServersE2E::client_ = nullptr;
testsupport::TempDir *ClientServersE2E::home_ = nullptr;
Hub ClientServersE2E::hubs_[2];

TEST_F(ClientServersE2E, RunLogsInToBothServersAndMakesThePermittedChannels)
{
    AddServers();
    std::string logouts[2];
    for (int i = 0; i < 2; i++)
        logouts[i] = Logouts(*hubs_[i].db);
    std::string out;
    ASSERT_EQ(0, Cli({"run", "--seconds", "4"}, &out)) << out;
    EXPECT_NE(std::string::npos, out.find("ready servers=2")) << out;
    EXPECT_NE(std::string::npos, out.find("closed")) << out;
    for (Hub &h : hubs_)
        EXPECT_EQ("1", ClientScalar("SELECT MStatus FROM orvclient.qmnvr WHERE MNvrID=" + std::to_string(h.serverId)));
    // The viewer sees its one camera, the administrator both enabled ones.
    EXPECT_EQ(1, Channels(hubs_[0].serverId));
    EXPECT_EQ(1, Channels(hubs_[0].serverId, "MNvrIpcID=1"));
    EXPECT_EQ(2, Channels(hubs_[1].serverId));
    EXPECT_EQ(0, Channels(hubs_[1].serverId, "MNvrIpcID=3"));
    // The camera that is gone has left the viewer's list on its server.
    EXPECT_EQ("1", hubs_[0].db->Scalar("SELECT MIPCIDList FROM orvserver.qmuser WHERE MUsername='viewer'"));
    // Each server heard the client's logout at the close.
    for (int i = 0; i < 2; i++)
        EXPECT_TRUE(testsupport::WaitFor([&] { return Logouts(*hubs_[i].db) != logouts[i]; }, 5s))
            << hubs_[i].process->Log();
}

TEST_F(ClientServersE2E, StreamsDecodeEveryMainAndSubUrl)
{
    AddServers();
    std::string out;
    ASSERT_TRUE(StreamsNumbered());
    int rc = Cli({"streams", "--seconds", "6"}, &out);
    EXPECT_EQ(0, rc) << out;
    EXPECT_NE(std::string::npos, out.find("streams decoded=6 of 6")) << out;
    // Log forms carry no user information.
    EXPECT_EQ(std::string::npos, out.find("@")) << out;
}

TEST_F(ClientServersE2E, SearchHearsTheServerThatAnswersItsProbe)
{
    // Unicast to one server's discovery port; the group needs namespaces and root.
    std::vector<std::string> argv = {DESKVIEW_CLI_EXE, "search", "--seconds", "3"};
    std::string out;
    std::string discovery = std::to_string(hubs_[0].process->discoveryPort());
    int rc = testsupport::RunCommand(
        argv, &out, 30s, Env({{"DESKVIEW_DISCOVERY_GROUP", kHost}, {"DESKVIEW_DISCOVERY_PORT", discovery}}));
    EXPECT_EQ(0, rc) << out;
    std::string port = std::to_string(hubs_[0].process->port());
    EXPECT_TRUE(std::regex_search(out, std::regex("event probeAnswer from=127\\.0\\.0\\.1 .* port=" + port + "\\b")))
        << out;
}

TEST_F(ClientServersE2E, ACameraAddedAndAnnouncedGivesOneReloadAndOneChannel)
{
    AddServers();
    Hub &h = hubs_[1];
    Running run;
    ASSERT_TRUE(StartRun(run)) << run.Output();
    int before = Channels(h.serverId);
    AddCamera(*h.db, 4, camera_->Url("h264main"), camera_->Url("h264sub"));
    TestClient editor;
    ASSERT_EQ(SRV_LOGIN_SUCCESS, editor.Login(kHost, h.process->port(), "admin2", kHardPassword));
    editor.Send(kHost, h.process->port(), EncodeCodeOnly(CLT_IPC_CHANGED));
    std::string id = std::to_string(h.serverId);
    std::string added = "event channelAdded server=" + id + " ";
    EXPECT_TRUE(testsupport::WaitFor([&] { return run.Has(added); }, 20s)) << run.Output();
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(1, run.Count(added)) << run.Output();
    EXPECT_EQ(1, run.Count("event reloadNotice server=" + id + " ")) << run.Output();
    EXPECT_EQ(before + 1, Channels(h.serverId));
    EXPECT_EQ(1, Channels(h.serverId, "MNvrIpcID=4"));
    run.child.Stop(SIGTERM, 20s);
}

TEST_F(ClientServersE2E, AStoppedServerAloneIsDeadAndComesBackWithItsReload)
{
    AddServers();
    Hub &stopped = hubs_[0];
    std::string id = std::to_string(stopped.serverId);
    auto DeadRows = [&] {
        return ClientScalar("SELECT COUNT(*) FROM orvclient.qmlog WHERE MLogType=1 AND MFun=3 AND MObject=2 AND "
                            "MDetail=(SELECT MNvrName FROM orvclient.qmnvr WHERE MNvrID=" + id + ")");
    };
    std::string rowsBefore = DeadRows();
    Running run;
    ASSERT_TRUE(StartRun(run, {{"DESKVIEW_DEATH_CHECKS_LOCAL", "3"}})) << run.Output();

    std::string dead = "event serverState server=" + id + " state=-1";
    std::string back = "event serverState server=" + id + " state=1";
    std::string other = "event serverState server=" + std::to_string(hubs_[1].serverId) + " state=-1";
    ASSERT_EQ(0, kill(stopped.process->process().pid(), SIGSTOP));
    EXPECT_TRUE(testsupport::WaitFor([&] { return run.Has(dead); }, 15s)) << run.Output();
    EXPECT_EQ("-1", ClientScalar("SELECT MStatus FROM orvclient.qmnvr WHERE MNvrID=" + id));
    // Reported once, however long it stays away; the other server lives on.
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(1, run.Count(dead)) << run.Output();
    EXPECT_EQ(std::to_string(atoi(rowsBefore.c_str()) + 1), DeadRows());
    EXPECT_FALSE(run.Has(other)) << run.Output();

    ASSERT_EQ(0, kill(stopped.process->process().pid(), SIGCONT));
    EXPECT_TRUE(testsupport::WaitFor([&] { return run.Has(back); }, 20s)) << run.Output();
    EXPECT_TRUE(testsupport::WaitFor([&] { return run.Has("event serverCamerasReloaded server=" + id); }, 10s))
        << run.Output();
    EXPECT_EQ("1", ClientScalar("SELECT MStatus FROM orvclient.qmnvr WHERE MNvrID=" + id));
    EXPECT_EQ(1, Channels(stopped.serverId));
    run.child.Stop(SIGTERM, 20s);
    EXPECT_TRUE(run.Has("closed")) << run.Output();
}

// The live page's workers over panes without widgets: every channel's pane
// starts and gets pictures; a camera deleted at its server leaves its pane and
// drops its streams; a server killed stops only its own panes, which are back
// once it returns on the same ports; the server removed empties its panes,
// its camera objects go and with them its streams.
TEST_F(ClientServersE2E, LivePanesFollowADeletedCameraAndAKilledServerWhileTheOthersRunOn)
{
    AddServers();
    ASSERT_TRUE(StreamsNumbered());
    client_->Sql("UPDATE orvclient.qmnvrchannel SET MViewIndex = MNvrChannelID");
    std::vector<std::string> kept = ChannelsOf(hubs_[0]), killed = ChannelsOf(hubs_[1]);
    ASSERT_EQ(1u, kept.size());
    ASSERT_EQ(2u, killed.size());
    Hub &h = hubs_[1];
    std::string deleted =
        ClientScalar("SELECT MNvrChannelID FROM orvclient.qmnvrchannel WHERE MNvrIpcID=2 AND MNvrID=" +
                     std::to_string(h.serverId));
    killed.erase(std::find(killed.begin(), killed.end(), deleted));
    auto Connections = [&] { return RtspConnections(h); };
    Running run;
    ASSERT_TRUE(StartLive(run, h.serverId));
    for (const std::string &ch : kept)
        EXPECT_TRUE(Pictures(run, ch, 1)) << run.Output();
    for (const std::string &ch : killed)
        EXPECT_TRUE(Pictures(run, ch, 1)) << run.Output();
    EXPECT_TRUE(Pictures(run, deleted, 1)) << run.Output();

    // A camera deleted at the server: its pane empties, its camera object
    // goes, and with it the client's two connections of its streams.
    EXPECT_TRUE(testsupport::WaitFor([&] { return Connections() == 4; }, 10s)) << Connections();
    const int cameras = Cameras(run);
    EXPECT_EQ(3, cameras) << run.Output();
    h.db->Sql("DELETE FROM orvserver.qmipc WHERE MIPCID = 2");
    TestClient editor;
    ASSERT_EQ(SRV_LOGIN_SUCCESS, editor.Login(kHost, h.process->port(), "admin2", kHardPassword));
    editor.Send(kHost, h.process->port(), EncodeCodeOnly(CLT_IPC_CHANGED));
    EXPECT_TRUE(testsupport::WaitFor([&] { return run.Has("pane removed channel=" + deleted + "\n"); }, 20s))
        << run.Output();
    EXPECT_TRUE(testsupport::WaitFor([&] { return Connections() == 2; }, 10s)) << Connections();
    EXPECT_TRUE(testsupport::WaitFor([&] { return Cameras(run) == cameras - 1; }, 5s)) << run.Output();

    int rtsp = h.process->rtspPort(), discovery = h.process->discoveryPort();
    h.process->process().Stop(SIGKILL, 5s);
    for (const std::string &ch : killed)
        EXPECT_TRUE(testsupport::WaitFor([&] { return run.Has("pane stop channel=" + ch + "\n"); }, 20s))
            << run.Output();
    std::string id = std::to_string(h.serverId);
    h.process.reset(new DeskhubProcess(*h.db));
    ASSERT_TRUE(h.process->Start({{"DESKHUB_DRIVE_C", h.storage.path()},
                                  {"DESKHUB_RTSP_PORT", std::to_string(rtsp)},
                                  {"DESKHUB_DISCOVERY_PORT", std::to_string(discovery)}}))
        << h.process->Log();
    ASSERT_TRUE(testsupport::WaitFor([&] { return run.Has("event serverState server=" + id + " state=1"); }, 30s))
        << run.Output();
    // Back within 15 s of the server's return, pictures and all (the counts restart).
    for (const std::string &ch : killed)
        EXPECT_TRUE(Pictures(run, ch, 2, 15s + 5s)) << run.Output();

    // The server removed by the user: its panes empty, its camera objects go
    // and the client's connections to it drop by two per camera; its rows go.
    EXPECT_TRUE(testsupport::WaitFor([&] { return Connections() == 2; }, 10s)) << Connections();
    ASSERT_EQ(0, kill(run.child.pid(), SIGUSR1));
    for (const std::string &ch : killed)
        EXPECT_TRUE(testsupport::WaitFor([&] { return run.Has("pane removed channel=" + ch + "\n"); }, 15s))
            << run.Output();
    EXPECT_TRUE(testsupport::WaitFor([&] { return run.Has("tree removed server=" + id + "\n"); }, 5s))
        << run.Output();
    EXPECT_TRUE(testsupport::WaitFor([&] { return Connections() == 0; }, 10s)) << Connections();
    EXPECT_TRUE(testsupport::WaitFor([&] { return Cameras(run) == cameras - 2; }, 5s)) << run.Output();
    EXPECT_EQ(0, Channels(h.serverId));
    EXPECT_EQ("0", ClientScalar("SELECT COUNT(*) FROM orvclient.qmnvr WHERE MNvrID=" + id));
    for (const std::string &ch : kept)
        EXPECT_FALSE(run.Has("pane stop channel=" + ch + "\n")) << "the other server's panes never stop";
    for (const std::string &ch : kept)
        EXPECT_GT(FramesSinceStart(run, ch), 0) << "channel " << ch;
    run.child.Stop(SIGTERM, 20s);
    EXPECT_TRUE(run.Has("closed")) << run.Output();
}

// The live page's workers while a camera and a server go silent: a second
// test camera serves two of the second server's cameras; frozen for 10 s
// their panes stop within 15 s and the tree shows them failed while the
// others' pictures run on, and after it thaws each is back within 15 s of its
// server saying it is connected. The first server stopped for 20 s: its pane
// stops and is back within 15 s of the server's return; the second's never
// stop meanwhile.
TEST_F(ClientServersE2E, LivePanesOfAFrozenCameraAndAStoppedServerComeBackWhileTheOthersRunOn)
{
    testcam::TestCamera frozen;
    ASSERT_TRUE(frozen.Start()) << frozen.error();
    Hub &second = hubs_[1], &first = hubs_[0];
    for (int id : {5, 6})
        AddCamera(*second.db, id, frozen.Url("h264main"), frozen.Url("h264sub"));
    {
        TestClient editor;
        ASSERT_EQ(SRV_LOGIN_SUCCESS, editor.Login(kHost, second.process->port(), "admin2", kHardPassword));
        editor.Send(kHost, second.process->port(), EncodeCodeOnly(CLT_IPC_CHANGED));
    }
    ASSERT_TRUE(StreamsNumbered());
    AddServers();
    client_->Sql("UPDATE orvclient.qmnvrchannel SET MViewIndex = MNvrChannelID");
    const std::vector<std::string> silent = ChannelsOf(second, "MNvrIpcID IN (5, 6)");
    const std::vector<std::string> others = ChannelsOf(second, "MNvrIpcID NOT IN (5, 6)");
    const std::vector<std::string> firsts = ChannelsOf(first);
    ASSERT_EQ(2u, silent.size());
    ASSERT_EQ(2u, others.size());
    ASSERT_EQ(1u, firsts.size());
    auto Connected = [&](const char *ids) {
        return second.db->Scalar("SELECT COUNT(*) FROM orvserver.qmipc WHERE MIsConnected <> 0 AND MIPCID IN (" +
                                 std::string(ids) + ")");
    };

    // Six checks: a server busy under load is not taken for dead.
    Running run;
    ASSERT_TRUE(StartLive(run, 0, 6));
    for (const auto *list : {&silent, &others, &firsts})
        for (const std::string &ch : *list)
            ASSERT_TRUE(Pictures(run, ch, 1)) << run.Output();

    // The camera frozen: connections stay open, nothing comes.
    size_t mark = run.Output().size();
    std::map<std::string, long> before;
    for (const auto *list : {&others, &firsts})
        for (const std::string &ch : *list)
            before[ch] = FramesSinceStart(run, ch);
    const auto frozeAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(frozen.Freeze());
    for (const std::string &ch : silent) {
        EXPECT_TRUE(testsupport::WaitFor([&] { return CountFrom(run, "pane stop channel=" + ch + "\n", mark) > 0; },
                                         std::chrono::duration_cast<std::chrono::milliseconds>(
                                             15s - (std::chrono::steady_clock::now() - frozeAt))))
            << "channel " << ch << "\n" << run.Output();
        EXPECT_TRUE(testsupport::WaitFor(
            [&] { return CountFrom(run, "event liveChannelState channel=" + ch + " state=2\n", mark) > 0; }, 10s))
            << "the tree shows channel " << ch << " failed\n" << run.Output();
    }
    std::this_thread::sleep_for(10s - (std::chrono::steady_clock::now() - frozeAt));
    for (auto &b : before) {
        EXPECT_EQ(0, CountFrom(run, "pane stop channel=" + b.first + "\n", mark)) << run.Output();
        EXPECT_GT(FramesSinceStart(run, b.first), b.second + 100) << "channel " << b.first << " moves on";
    }
    ASSERT_TRUE(frozen.Thaw());
    ASSERT_TRUE(testsupport::WaitFor([&] { return Connected("5, 6") == "2"; }, 40s))
        << second.process->Log();
    for (const std::string &ch : silent)
        EXPECT_TRUE(BackSince(run, ch, mark, 15s))
            << "channel " << ch << " back\n" << run.Output();

    // The first server stopped for 20 s.
    mark = run.Output().size();
    const std::string id = std::to_string(first.serverId);
    const auto stoppedAt = std::chrono::steady_clock::now();
    ASSERT_EQ(0, kill(first.process->process().pid(), SIGSTOP));
    for (const std::string &ch : firsts)
        EXPECT_TRUE(testsupport::WaitFor([&] { return CountFrom(run, "pane stop channel=" + ch + "\n", mark) > 0; },
                                         20s))
            << run.Output();
    std::this_thread::sleep_for(20s - (std::chrono::steady_clock::now() - stoppedAt));
    ASSERT_EQ(0, kill(first.process->process().pid(), SIGCONT));
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return CountFrom(run, "event serverState server=" + id + " state=1", mark) > 0; }, 30s))
        << run.Output();
    for (const std::string &ch : firsts)
        EXPECT_TRUE(BackSince(run, ch, mark, 15s))
            << "channel " << ch << " back\n" << run.Output() << first.process->Log();
    for (const auto *list : {&silent, &others})
        for (const std::string &ch : *list)
            EXPECT_EQ(0, CountFrom(run, "pane stop channel=" + ch + "\n", mark)) << "the other server's panes run on";
    run.child.Stop(SIGTERM, 20s);
    EXPECT_TRUE(run.Has("closed")) << run.Output();
}

// The cameras' own URLs (MDirectConnectIPC 1) once the local settings say
// so: every channel reopens once, now on the test camera itself, and a server
// stopped for 20 s (not long enough to count as dead) stops no pane.
TEST_F(ClientServersE2E, DirectCameraUrlsReopenEachChannelOnceAndAStoppedServerStopsNoPane)
{
    AddServers();
    ASSERT_TRUE(StreamsNumbered());
    client_->Sql("UPDATE orvclient.qmnvrchannel SET MViewIndex = MNvrChannelID");
    std::vector<std::string> channels = ChannelsOf(hubs_[0]);
    for (const std::string &ch : ChannelsOf(hubs_[1]))
        channels.push_back(ch);
    ASSERT_EQ(3u, channels.size());
    auto ToServers = [&](const Running &run) {
        return ConnectionsOf(run, hubs_[0].process->rtspPort()) + ConnectionsOf(run, hubs_[1].process->rtspPort());
    };
    Running run;
    ASSERT_TRUE(StartLive(run, 0, 30));
    for (const std::string &ch : channels)
        ASSERT_TRUE(Pictures(run, ch, 1)) << run.Output();
    EXPECT_TRUE(testsupport::WaitFor([&] { return ToServers(run) == 6; }, 10s)) << ToServers(run);
    EXPECT_EQ(0, ConnectionsOf(run, camera_->port()));

    client_->Sql("DELETE FROM orvclient.qmparam WHERE MName = 'MDirectConnectIPC'");
    client_->Sql("INSERT INTO orvclient.qmparam (MName, MValue) VALUES ('MDirectConnectIPC', '1')");
    ASSERT_EQ(0, kill(run.child.pid(), SIGUSR2));
    for (const std::string &ch : channels)
        EXPECT_TRUE(Pictures(run, ch, 2, 20s)) << run.Output();
    EXPECT_TRUE(testsupport::WaitFor([&] { return ConnectionsOf(run, camera_->port()) == 6; }, 10s))
        << ConnectionsOf(run, camera_->port());
    EXPECT_EQ(0, ToServers(run));

    Hub &h = hubs_[1];
    const size_t mark = run.Output().size();
    std::map<std::string, long> before;
    for (const std::string &ch : channels)
        before[ch] = FramesSinceStart(run, ch);
    ASSERT_EQ(0, kill(h.process->process().pid(), SIGSTOP));
    std::this_thread::sleep_for(20s);
    ASSERT_EQ(0, kill(h.process->process().pid(), SIGCONT));
    for (const std::string &ch : channels) {
        EXPECT_EQ(0, CountFrom(run, "pane stop channel=" + ch + "\n", mark)) << run.Output();
        EXPECT_GT(FramesSinceStart(run, ch), before[ch] + 300) << "channel " << ch << " ran on";
        EXPECT_EQ(2, run.Count("pane start channel=" + ch + "\n")) << "reopened once";
    }
    run.child.Stop(SIGTERM, 20s);
    EXPECT_TRUE(run.Has("closed")) << run.Output();
}

// Last: it stops a server's database.
TEST_F(ClientServersE2E, AServerWhoseDatabaseIsDownKeepsItsChannelsUntilItReturns)
{
    AddServers();
    Hub &h = hubs_[0];
    std::string id = std::to_string(h.serverId);
    int channels = Channels(h.serverId);
    ASSERT_GT(channels, 0);
    std::string channel = ClientScalar("SELECT MIN(MNvrChannelID) FROM orvclient.qmnvrchannel WHERE MNvrID=" + id);
    client_->Sql("INSERT INTO orvclient.qmfavoritesitem (MChannelID, MFavoritesID, MViewIndex) VALUES (" + channel +
                 ", 1, 1)");
    auto Favourites = [&] {
        return ClientScalar("SELECT COUNT(*) FROM orvclient.qmfavoritesitem WHERE MChannelID=" + channel);
    };
    int others = Channels(hubs_[1].serverId);

    ASSERT_TRUE(h.db->Stop());
    std::string out;
    EXPECT_EQ(0, Cli({"run", "--seconds", "4"}, &out)) << out;
    EXPECT_EQ(channels, Channels(h.serverId)) << out;
    EXPECT_EQ("1", Favourites());
    EXPECT_EQ("-1", ClientScalar("SELECT MStatus FROM orvclient.qmnvr WHERE MNvrID=" + id));
    // The other server synchronises as ever.
    EXPECT_EQ("1", ClientScalar("SELECT MStatus FROM orvclient.qmnvr WHERE MNvrID=" +
                                std::to_string(hubs_[1].serverId)));
    EXPECT_EQ(others, Channels(hubs_[1].serverId));

    ASSERT_TRUE(h.db->Start());
    Running run;
    ASSERT_TRUE(StartRun(run)) << run.Output();
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return ClientScalar("SELECT MStatus FROM orvclient.qmnvr WHERE MNvrID=" + id) == "1"; }, 30s))
        << run.Output() << h.process->Log();
    EXPECT_EQ(channels, Channels(h.serverId));
    EXPECT_EQ("1", Favourites());
    run.child.Stop(SIGTERM, 20s);
}

// Last too: the second server ends on another port.
TEST_F(ClientServersE2E, APortChangeMovesTheServerAndTheLinkFollows)
{
    AddServers();
    Hub &h = hubs_[1];
    std::string id = std::to_string(h.serverId);
    Running run;
    // Three seconds without a sign of life from the new port would be death.
    ASSERT_TRUE(StartRun(run, {{"DESKVIEW_DEATH_CHECKS_LOCAL", "3"}})) << run.Output();
    int moved = testsupport::FreePort();
    TestClient admin;
    ASSERT_EQ(SRV_LOGIN_SUCCESS, admin.Login(kHost, h.process->port(), "admin2", kHardPassword));
    admin.Send(kHost, h.process->port(), EncodeSetServerPort(moved));
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            return ClientScalar("SELECT MNvrPort FROM orvclient.qmnvr WHERE MNvrID=" + id) == std::to_string(moved);
        },
        15s))
        << run.Output() << h.process->Log();
    std::this_thread::sleep_for(7s);
    EXPECT_FALSE(run.Has("event serverState server=" + id + " state=-1")) << run.Output();
    EXPECT_EQ("1", ClientScalar("SELECT MStatus FROM orvclient.qmnvr WHERE MNvrID=" + id));
    run.child.Stop(SIGTERM, 20s);
}

} // namespace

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
// once it returns on the same ports.
TEST_F(ClientServersE2E, LivePanesFollowADeletedCameraAndAKilledServerWhileTheOthersRunOn)
{
    AddServers();
    ASSERT_TRUE(StreamsNumbered());
    client_->Sql("UPDATE orvclient.qmnvrchannel SET MViewIndex = MNvrChannelID");
    auto ChannelsOf = [&](const Hub &h) {
        std::vector<std::string> out;
        std::string list = ClientScalar("SELECT GROUP_CONCAT(MNvrChannelID) FROM orvclient.qmnvrchannel WHERE MNvrID=" +
                                        std::to_string(h.serverId));
        for (size_t at = 0; at <= list.size();) {
            size_t comma = list.find(',', at);
            out.push_back(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
            if (comma == std::string::npos)
                break;
            at = comma + 1;
        }
        return out;
    };
    std::vector<std::string> kept = ChannelsOf(hubs_[0]), killed = ChannelsOf(hubs_[1]);
    ASSERT_EQ(1u, kept.size());
    ASSERT_EQ(2u, killed.size());
    Hub &h = hubs_[1];
    std::string deleted =
        ClientScalar("SELECT MNvrChannelID FROM orvclient.qmnvrchannel WHERE MNvrIpcID=2 AND MNvrID=" +
                     std::to_string(h.serverId));
    killed.erase(std::find(killed.begin(), killed.end(), deleted));
    // The client's RTSP connections to the server (over TCP: one per stream).
    auto Connections = [&] {
        std::string out;
        testsupport::RunCommand({"ss", "-Htn", "state", "established",
                                 "( dport = :" + std::to_string(h.process->rtspPort()) + " )"},
                                &out, 10s);
        return (int)std::count(out.begin(), out.end(), '\n');
    };
    Running run;
    ASSERT_TRUE(run.child.Start({DESKVIEW_CLI_EXE, "live", "--seconds", "150"},
                                Env({{"DESKVIEW_DEATH_CHECKS_LOCAL", "3"}}), run.dir / "out"));
    auto Pictures = [&](const std::string &ch, int starts) {
        return testsupport::WaitFor(
            [&] {
                std::smatch m;
                std::string out = run.Output();
                std::regex frames("frames channel=" + ch + " count=([1-9][0-9]*)");
                return run.Count("pane start channel=" + ch + "\n") >= starts &&
                       std::regex_search(out, m, frames);
            },
            40s);
    };
    for (const std::string &ch : kept)
        EXPECT_TRUE(Pictures(ch, 1)) << run.Output();
    for (const std::string &ch : killed)
        EXPECT_TRUE(Pictures(ch, 1)) << run.Output();
    EXPECT_TRUE(Pictures(deleted, 1)) << run.Output();

    // A camera deleted at the server: its pane empties, its camera object
    // goes, and with it the client's two connections of its streams.
    EXPECT_TRUE(testsupport::WaitFor([&] { return Connections() == 4; }, 10s)) << Connections();
    h.db->Sql("DELETE FROM orvserver.qmipc WHERE MIPCID = 2");
    TestClient editor;
    ASSERT_EQ(SRV_LOGIN_SUCCESS, editor.Login(kHost, h.process->port(), "admin2", kHardPassword));
    editor.Send(kHost, h.process->port(), EncodeCodeOnly(CLT_IPC_CHANGED));
    EXPECT_TRUE(testsupport::WaitFor([&] { return run.Has("pane removed channel=" + deleted + "\n"); }, 20s))
        << run.Output();
    EXPECT_TRUE(testsupport::WaitFor([&] { return Connections() == 2; }, 10s)) << Connections();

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
        EXPECT_TRUE(testsupport::WaitFor(
            [&] {
                std::string out = run.Output();
                size_t start = out.rfind("pane start channel=" + ch + "\n");
                return run.Count("pane start channel=" + ch + "\n") >= 2 &&
                       std::regex_search(out.substr(start), std::regex("frames channel=" + ch + " count=[1-9]"));
            },
            15s + 5s))
            << run.Output();
    for (const std::string &ch : kept)
        EXPECT_FALSE(run.Has("pane stop channel=" + ch + "\n")) << "the other server's panes never stop";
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

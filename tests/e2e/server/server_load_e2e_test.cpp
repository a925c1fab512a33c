// A busy deskhub on the private database, shared by the cases: five cameras
// that accept and never answer beside a live one, recordings on a mapped unit,
// logged-in clients. Requests are answered at once while the dead cameras are
// tried, a user deleted and added again reads the live stream at once, a flood
// of wrong logins slows only its own address, a pane whose seek names a file
// gone from disk is told that its playback stopped, and a database stalled for
// 30 s drops no logged-in client and no live stream, and once it is resumed
// every recording row is written once.
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "DeskhubProcess.h"
#include "QmLogRow.h"
#include "RecordingFiles.h"
#include "SilentListener.h"
#include "TestCamera.h"

using namespace e2e;
using namespace std::chrono_literals;

namespace {

const char *kHost = "127.0.0.1";
const char *kDay = "ORV Server/pb+9/QM_Record/2026-12-21";

double Since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void AddCamera(int id, const std::string &url)
{
    Db().Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCType, MRTSPURL1, MIPCIP, MEnable, MProtocol, "
             "MIndex) VALUES (" + std::to_string(id) + ", 'cam" + std::to_string(id) + "', 0, " + Quote(url) +
             ", '127.0.0.1', 1, 1, -1)");
}

struct Shared {
    testcam::TestCamera camera;
    testsupport::SilentListener dead;
    testsupport::TempDir storage{"loadstore"};
    DeskhubProcess server;
    std::string clipA, clipB;
};

class ServerUnderLoad : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_ = new Shared();
        ASSERT_TRUE(s_->camera.Start()) << s_->camera.error();
        Db().Sql("TRUNCATE orvserver.qmipc; TRUNCATE orvserver.qmrecordfile; TRUNCATE orvserver.qmschedule; "
                 "TRUNCATE orvserver.qmtimeslice; TRUNCATE orvserver.qmipcschedule; TRUNCATE orvserver.qmipcinfo;");
        Db().Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MSaveDir', 'C:'), "
                 "('MDirFreeSpace', '20'), ('MRecordLength', '1'), ('MAutoDeleteFile', '0')");
        AddUser("load_admin", "l0adPass", 0);
        AddUser("load_other", "0therPass", 0);
        AddUser("load_again", "againPw", 0);
        Db().Sql("DELETE FROM orvserver.qmuser WHERE MUsername='load_marker'");
        // The live camera is relayed as main1; the dead ones after it.
        AddCamera(1, s_->camera.Url("h264main"));
        // It records in files of a minute: the stall closes one.
        testsupport::AddWeekSchedule(Db(), 1, 1, 0, {1});
        for (int id = 2; id <= 6; id++)
            AddCamera(id, "rtsp://127.0.0.1:" + std::to_string(s_->dead.port()) + "/cam" + std::to_string(id));
        // Two recordings of camera 9, a minute apart.
        std::string folder = s_->storage / kDay;
        ASSERT_EQ(0, testsupport::RunCommand({"mkdir", "-p", folder}));
        const struct {
            const char *name, *start;
        } clips[] = {{"pb+9_20261221-100000_4_20.avi", "2026-12-21 10:00:00"},
                     {"pb+9_20261221-100100_4_20.avi", "2026-12-21 10:01:00"}};
        for (const auto &c : clips) {
            std::string out, path = folder + "/" + c.name;
            ASSERT_EQ(0, testsupport::RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                                  "testsrc2=size=320x240:rate=25", "-t", "20", "-c:v", "libx264",
                                                  "-preset", "ultrafast", "-g", "25", "-bf", "0", "-pix_fmt",
                                                  "yuv420p", path},
                                                 &out, 60s))
                << out;
            std::string stored = "C:\\ORV Server\\pb+9\\QM_Record\\2026-12-21\\" + std::string(c.name);
            Db().Sql("INSERT INTO orvserver.qmrecordfile (MFileType, MFileName, MFilePath, MDuration, MStartDate, "
                     "MStopDate, MIPCID, MType) VALUES (1, " + Quote(c.name) + ", " + Quote(stored) + ", 20, '" +
                     c.start + "', DATE_ADD('" + c.start + "', INTERVAL 20 SECOND), 9, 4)");
            (s_->clipA.empty() ? s_->clipA : s_->clipB) = path;
        }
        FreshServerPort();
        ASSERT_TRUE(s_->server.Start({{"DESKHUB_DRIVE_C", s_->storage.path()}})) << s_->server.Log();
    }
    static void TearDownTestSuite()
    {
        delete s_;
        s_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(s_, nullptr);
        ASSERT_GT(s_->server.port(), 0);
    }
    static int Port() { return s_->server.port(); }
    static int Rtsp(const std::string &user, const std::string &password)
    {
        return RtspStatus("DESCRIBE", s_->server.rtspPort(), "main1", user, password);
    }
    static Shared *s_;
};

Shared *ServerUnderLoad::s_ = nullptr;

// Runs first: the dead cameras' opens (10 s each) fill the server's first
// minute, at its start and then in the reconnect pass.
TEST_F(ServerUnderLoad, RequestsAreAnsweredAtOnceWhileDeadCamerasAreTried)
{
    TestClient a, b;
    ASSERT_EQ(a.Login(kHost, Port(), "load_admin", "l0adPass"), SRV_LOGIN_SUCCESS);
    ASSERT_EQ(b.Login(kHost, Port(), "load_other", "0therPass"), SRV_LOGIN_SUCCESS);
    a.KeepAlive(kHost, Port());
    b.KeepAlive(kHost, Port());
    double slowestOpen = 0, slowestEdit = 0;
    for (int round = 0; round < 6; round++) {
        SCOPED_TRACE(round);
        // Schedule and alarm reloads, then a playback open behind them.
        a.Send(kHost, Port(), EncodeCodeOnly(CLT_SCHEDULE_CHANGED));
        a.Send(kHost, Port(), EncodeCodeOnly(CLT_ALARM_CHANGED));
        auto t0 = std::chrono::steady_clock::now();
        a.Send(kHost, Port(), EncodeOpenPlayback("2026-12-21 10:00:05", 9, 0));
        EXPECT_FALSE(a.Expect({SRV_PLAYBACK_OPENED}, 1000).empty()) << "playback open not answered within 1 s";
        slowestOpen = std::max(slowestOpen, Since(t0));
        // A camera edit: the other client hears of it.
        Db().Sql("UPDATE orvserver.qmipc SET MIPCName='edited" + std::to_string(round) + "' WHERE MIPCID=6");
        t0 = std::chrono::steady_clock::now();
        a.Send(kHost, Port(), EncodeCodeOnly(CLT_IPC_CHANGED));
        EXPECT_FALSE(b.Expect({SRV_IPC_CHANGED}, 1000).empty()) << "camera edit not answered within 1 s";
        slowestEdit = std::max(slowestEdit, Since(t0));
        std::this_thread::sleep_for(1500ms);
    }
    a.Send(kHost, Port(), EncodePlaybackCtrl(0, 0, 2));   // stop the pane
    // The dead cameras were being opened meanwhile: the first one's open (10 s)
    // ends about now, the last one's only well after the rounds.
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return s_->server.Log().find("StartStreamrelay(id:2") != std::string::npos; }, 30s));
    EXPECT_EQ(s_->server.Log().find("StartStreamrelay(id:6"), std::string::npos) << "the rounds came after the opens";
    EXPECT_EQ(Db().Scalar("SELECT count(*) FROM orvserver.qmipc WHERE MIPCID > 1 AND MIsConnected = 1"), "0");
    RecordProperty("slowest_open_s", std::to_string(slowestOpen));
    RecordProperty("slowest_edit_s", std::to_string(slowestEdit));
}

TEST_F(ServerUnderLoad, UserDeletedAndAddedAgainReadsMain1AtOnce)
{
    ASSERT_TRUE(testsupport::WaitFor([&] { return Rtsp("load_again", "againPw") == 200; }, 40s))
        << "main1 is published";
    TestClient a;
    ASSERT_EQ(a.Login(kHost, Port(), "load_admin", "l0adPass"), SRV_LOGIN_SUCCESS);
    // A new row with the old name and password; the marker, added after it,
    // shows when the refresh is through.
    AddUser("load_again", "againPw", 0);
    AddUser("load_marker", "m4rker", 0);
    a.Send(kHost, Port(), EncodeCodeOnly(CLT_USER_CHANGED));
    ASSERT_TRUE(testsupport::WaitFor([&] { return Rtsp("load_marker", "m4rker") == 200; }, 5s));
    EXPECT_EQ(Rtsp("load_again", "againPw"), 200);
    std::string out;
    EXPECT_EQ(0, testsupport::RunCommand({"ffprobe", "-v", "error", "-rtsp_transport", "tcp", "-show_entries",
                                          "stream=codec_type", "-of", "csv=p=0",
                                          "rtsp://load_again:againPw@127.0.0.1:" +
                                              std::to_string(s_->server.rtspPort()) + "/main1"},
                                         &out, 20s))
        << out;
    EXPECT_NE(out.find("video"), std::string::npos) << out;
}

TEST_F(ServerUnderLoad, FloodOfWrongLoginsSlowsOnlyItsAddress)
{
    TestClient a;
    ASSERT_EQ(a.Login(kHost, Port(), "load_admin", "l0adPass"), SRV_LOGIN_SUCCESS);
    a.KeepAlive(kHost, Port());
    TestClient flooder;
    std::atomic<int> sent{0};
    std::atomic<bool> done{false};
    auto floodStart = std::chrono::steady_clock::now();
    std::thread flood([&] {
        Datagram wrong = EncodeLogin("load_admin", "guess");
        for (int i = 0; i < 10000; i++) {
            flooder.Send(kHost, Port(), wrong);
            sent++;
            if (i % 10 == 9)
                std::this_thread::sleep_for(10ms);
        }
        done = true;
    });
    // The logged-in client, on the same address, is answered at once
    // throughout, and the server's liveness keeps coming.
    double slowest = 0, longestQuiet = 0;
    int asked = 0, answered = 0;
    auto lastLiveness = std::chrono::steady_clock::now();
    while (!done) {
        auto t0 = std::chrono::steady_clock::now();
        a.Send(kHost, Port(), EncodeCodeOnly(CLT_GET_LOGICAL_DRIVES));
        asked++;
        for (;;) {
            Datagram d = a.Expect({SRV_LOGICAL_DRIVES, SRV_LIVENESS}, 1000);
            if (d.empty())
                break;
            if (DatagramCode(d.data(), (int)d.size()) == SRV_LIVENESS) {
                longestQuiet = std::max(longestQuiet, Since(lastLiveness));
                lastLiveness = std::chrono::steady_clock::now();
                continue;
            }
            answered++;
            slowest = std::max(slowest, Since(t0));
            break;
        }
        std::this_thread::sleep_for(200ms);
    }
    flood.join();
    double seconds = Since(floodStart);
    // The flooder's answers wait in its socket: about one a second after its fifth.
    std::vector<Datagram> answers = flooder.Collect(1500);
    EXPECT_EQ(sent.load(), 10000);
    EXPECT_EQ(answered, asked) << "every request answered within 1 s";
    EXPECT_LT(slowest, 1.0);
    EXPECT_LT(longestQuiet, 4.5) << "liveness every 3 s";
    EXPECT_LE((double)answers.size(), 5 + seconds + 2) << seconds << " s of flood";
    EXPECT_TRUE(a.IsServed(kHost, Port())) << "still listed";
    RecordProperty("flood_seconds", std::to_string(seconds));
    RecordProperty("flooder_answers", std::to_string(answers.size()));
    RecordProperty("slowest_request_s", std::to_string(slowest));
}

TEST_F(ServerUnderLoad, SeekIntoAFileGoneFromDiskStopsThePane)
{
    TestClient a;
    ASSERT_EQ(a.Login(kHost, Port(), "load_admin", "l0adPass"), SRV_LOGIN_SUCCESS);
    a.Send(kHost, Port(), EncodeOpenPlayback("2026-12-21 10:00:05", 9, 2));
    ASSERT_FALSE(a.Expect({SRV_PLAYBACK_OPENED}, 5000).empty());
    ASSERT_EQ(0, unlink(s_->clipB.c_str()));
    a.Send(kHost, Port(), EncodeOpenPlayback("2026-12-21 10:01:05", 9, 2));
    Datagram stop = a.Expect({SRV_PLAYBACK_STOP, SRV_PLAYBACK_OPENED}, 5000);
    ASSERT_FALSE(stop.empty()) << "the pane was left without a word";
    EXPECT_EQ(DatagramCode(stop.data(), (int)stop.size()), SRV_PLAYBACK_STOP);
    EXPECT_EQ(GetInt(stop.data(), (int)stop.size(), 4), 2) << "for that pane";
}

} // namespace

// Last: it stalls the database the others use.
TEST_F(ServerUnderLoad, StalledDatabaseDropsNoClientAndNoLiveStream)
{
    ASSERT_TRUE(testsupport::WaitFor([&] { return Rtsp("load_admin", "l0adPass") == 200; }, 40s));
    TestClient a, b;
    // The flood's address is still answered at most once a second.
    ASSERT_EQ(a.Login(kHost, Port(), "load_admin", "l0adPass"), SRV_LOGIN_SUCCESS);
    std::this_thread::sleep_for(1100ms);
    ASSERT_EQ(b.Login(kHost, Port(), "load_other", "0therPass"), SRV_LOGIN_SUCCESS);
    a.KeepAlive(kHost, Port());
    auto logouts = [] {
        return Db().Scalar("SELECT count(*) FROM orvserver.qmlog WHERE MFun = " + std::to_string(LOG_FUN_LOGOUT));
    };
    std::string before = logouts();
    // Camera 1's open file rolls inside the stall: the database stops when
    // that file is 38 to 48 s old (a roll comes at the first key frame after
    // 60 s).
    std::string recordings = s_->storage / "ORV Server/cam1+1";
    auto closedFiles = [&] {
        std::set<std::string> names;
        for (const std::string &f : testsupport::FilesBelow(recordings, ".avi"))
            if (testsupport::RecordingClosed(f))
                names.insert(f.substr(f.rfind('/') + 1));
        return names;
    };
    auto openFileAge = [&] {
        for (const std::string &f : testsupport::FilesBelow(recordings, ".avi"))
            if (!testsupport::RecordingClosed(f) && testsupport::RecordingStartMs(f) > 0)
                return (long)(time(nullptr) - testsupport::RecordingStartMs(f) / 1000);
        return -1L;
    };
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            long age = openFileAge();
            return age >= 38 && age <= 48;
        },
        75s))
        << "camera 1 records: " << openFileAge();
    std::set<std::string> closedBefore = closedFiles();
    pid_t db = Db().pid();
    ASSERT_GT(db, 0);
    ASSERT_EQ(0, kill(db, SIGSTOP));
    // A logout whose log row the stalled database takes but never answers.
    b.Send(kHost, Port(), EncodeLogout("load_other"));
    int served = 0, asked = 0;
    auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until) {
        asked++;
        served += Rtsp("load_admin", "l0adPass") == 200;
        std::this_thread::sleep_for(3s);
    }
    std::set<std::string> closed = closedFiles();
    ASSERT_EQ(0, kill(db, SIGCONT));
    EXPECT_EQ(served, asked) << "main1 served throughout";
    EXPECT_GT(closed.size(), closedBefore.size()) << "a recording closed while the database was stopped";
    // Each recording closed by the resume has its row, once.
    std::map<std::string, int> rows;
    auto readRows = [&] {
        std::string out;
        Db().Sql("SELECT MFileName, COUNT(*) FROM orvserver.qmrecordfile WHERE MIPCID = 1 AND MFileType = 1 "
                 "GROUP BY MFileName",
                 &out);
        rows.clear();
        for (const std::string &line : testsupport::LineSet(out)) {
            size_t tab = line.find('\t');
            if (tab != std::string::npos)
                rows[line.substr(0, tab)] = atoi(line.c_str() + tab + 1);
        }
        return std::all_of(closed.begin(), closed.end(), [&](const std::string &f) { return rows.count(f) > 0; });
    };
    EXPECT_TRUE(testsupport::WaitFor(readRows, 30s)) << "every closed recording indexed";
    for (const auto &row : rows)
        EXPECT_EQ(row.second, 1) << row.first << " indexed once";
    // Listed through its liveness, and served again once the database answers.
    EXPECT_TRUE(testsupport::WaitFor([&] { return a.IsServed(kHost, Port()); }, 15s));
    std::this_thread::sleep_for(2s);
    EXPECT_LE(atoi(logouts().c_str()), atoi(before.c_str()) + 1) << "the logout row written once at most";
    TestClient c;
    EXPECT_EQ(c.Login(kHost, Port(), "load_again", "againPw"), SRV_LOGIN_SUCCESS) << "the database is used again";
}

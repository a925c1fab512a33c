// A real deskhub on the private MariaDB, spoken to over UDP by a test client.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "DeskhubProcess.h"
#include "SrvCtrlMsg.h"

using namespace e2e;

namespace {

const char *kHost = "127.0.0.1";

class ServerE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreshServerPort();
        AddUser("e2e_admin", "s3cret", 0);
        AddUser("e2e_viewer", "look", 2);
        ASSERT_TRUE(server.Start()) << server.Log();
    }
    DeskhubProcess server;
};

TEST_F(ServerE2E, LoginsAreCheckedAndLogged)
{
    Db().Sql("DELETE FROM orvserver.qmlog");
    struct Case { const char *user, *password; int answer; };
    const Case cases[] = {
        {"e2e_admin", "s3cret", SRV_LOGIN_SUCCESS},
        {"e2e_admin", "wrong", SRV_LOGIN_FAIL},
        {"no_such_user", "s3cret", SRV_LOGIN_FAIL},
        {"' OR '1'='1", "' OR '1'='1", SRV_LOGIN_FAIL},
        {"e2e_admin' #", "x", SRV_LOGIN_FAIL},
    };
    for (const Case &c : cases) {
        TestClient client;
        EXPECT_EQ(client.Login(kHost, server.port(), c.user, c.password), c.answer) << c.user;
    }
    // One login row: type 0, function 0 (login), object -1, the user and address.
    EXPECT_EQ(Db().Scalar("SELECT concat(MLogType, '/', MFun, '/', MObject, '/', MDetail, '/', MUsername) "
                          "FROM orvserver.qmlog WHERE MFun=0"),
              "0/0/-1//e2e_admin(IP: 127.0.0.1 )");
    EXPECT_EQ(Db().Scalar("SELECT count(*) FROM orvserver.qmlog"), "1");
}

TEST_F(ServerE2E, StrangersAndViewersChangeNothing)
{
    Db().Sql("DELETE FROM orvserver.qmparam WHERE MName='MIPCReload'");
    Db().Sql("INSERT INTO orvserver.qmrecordfile (MFileType, MFileName, MFilePath) VALUES (1, 'keep', "
             "'C:\\\\ORV Server\\\\Gate+1\\\\QM_Record\\\\2019-10-18\\\\gone.avi')");
    std::string id = Db().Scalar("SELECT max(MFileID) FROM orvserver.qmrecordfile");
    auto rowThere = [&] {
        return Db().Scalar("SELECT count(*) FROM orvserver.qmrecordfile WHERE MFileID=" + id) == "1";
    };

    TestClient stranger;
    stranger.Send(kHost, server.port(), EncodeIntRequest(CLT_DELETE_RECORD_FILE, atoi(id.c_str())));
    stranger.Send(kHost, server.port(), EncodeCodeOnly(CLT_IPC_CHANGED));
    EXPECT_FALSE(stranger.IsServed(kHost, server.port()));

    TestClient viewer;
    ASSERT_EQ(viewer.Login(kHost, server.port(), "e2e_viewer", "look"), SRV_LOGIN_SUCCESS);
    viewer.Send(kHost, server.port(), EncodeIntRequest(CLT_DELETE_RECORD_FILE, atoi(id.c_str())));
    EXPECT_TRUE(viewer.IsServed(kHost, server.port()));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(rowThere());
    EXPECT_EQ(Db().Scalar("SELECT count(*) FROM orvserver.qmparam WHERE MName='MIPCReload'"), "0");

    // The same request from an administrator deletes the row (its file, of the
    // recording layout, is gone).
    TestClient admin;
    ASSERT_EQ(admin.Login(kHost, server.port(), "e2e_admin", "s3cret"), SRV_LOGIN_SUCCESS);
    admin.Send(kHost, server.port(), EncodeIntRequest(CLT_DELETE_RECORD_FILE, atoi(id.c_str())));
    EXPECT_TRUE(testsupport::WaitFor([&] { return !rowThere(); }, std::chrono::seconds(5)));
}

TEST_F(ServerE2E, LivenessKeepsAClientAndSilenceDropsItAfterElevenSeconds)
{
    TestClient alive, silent;
    ASSERT_EQ(alive.Login(kHost, server.port(), "e2e_admin", "s3cret"), SRV_LOGIN_SUCCESS);
    ASSERT_EQ(silent.Login(kHost, server.port(), "e2e_admin", "s3cret"), SRV_LOGIN_SUCCESS);
    auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    };
    // The server's own liveness arrives every 3 s.
    EXPECT_FALSE(alive.Expect({SRV_LIVENESS}, 4000).empty());
    long droppedAt = -1;
    while (elapsed() < 16000) {
        alive.Send(kHost, server.port(), EncodeCodeOnly(CLT_LIVENESS));
        if (droppedAt < 0 && elapsed() > 8000) {
            // IsServed takes up to 1.5 s when the client is gone.
            if (!silent.IsServed(kHost, server.port()))
                droppedAt = elapsed();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        }
    }
    ASSERT_GT(droppedAt, 0) << "the silent client was never dropped";
    EXPECT_GE(droppedAt, 9500);     // about 11 s after it was last heard
    EXPECT_LE(droppedAt, 14500);
    EXPECT_TRUE(alive.IsServed(kHost, server.port()));
}

TEST_F(ServerE2E, UserChangeReloadsUsersAndDropsDeletedAndDemoted)
{
    AddUser("e2e_gone", "g", 0);
    AddUser("e2e_demoted", "d", 0);
    // Users added after the start reach the server through the change notice.
    TestClient admin, gone, demoted;
    ASSERT_EQ(admin.Login(kHost, server.port(), "e2e_admin", "s3cret"), SRV_LOGIN_SUCCESS);
    admin.Send(kHost, server.port(), EncodeCodeOnly(CLT_USER_CHANGED));
    ASSERT_EQ(gone.Login(kHost, server.port(), "e2e_gone", "g"), SRV_LOGIN_SUCCESS);
    ASSERT_EQ(demoted.Login(kHost, server.port(), "e2e_demoted", "d"), SRV_LOGIN_SUCCESS);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Db().Sql("DELETE FROM orvserver.qmuser WHERE MUsername='e2e_gone'");
    Db().Sql("UPDATE orvserver.qmuser SET MAuthority=2 WHERE MUsername='e2e_demoted'");
    admin.Send(kHost, server.port(), EncodeCodeOnly(CLT_USER_CHANGED));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(gone.IsServed(kHost, server.port()));
    EXPECT_FALSE(demoted.IsServed(kHost, server.port()));
    EXPECT_TRUE(admin.IsServed(kHost, server.port()));
    EXPECT_EQ(gone.Login(kHost, server.port(), "e2e_gone", "g"), SRV_LOGIN_FAIL);
    EXPECT_EQ(Db().Scalar("SELECT count(*) FROM orvserver.qmlog WHERE MFun=10 AND MObject=0 AND MDetail='e2e_gone'"),
              "1");
    // The demoted user logs in again and is a viewer now: a delete is refused.
    ASSERT_EQ(demoted.Login(kHost, server.port(), "e2e_demoted", "d"), SRV_LOGIN_SUCCESS);
    demoted.Send(kHost, server.port(), EncodeIpcNetwork(1, "a", "b", "c"));
    Datagram a = demoted.Expect({SRV_SET_IPC_NETWORK_DONE});
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(GetInt(a.data(), (int)a.size(), 4), -1);
}

TEST_F(ServerE2E, OldLogRowsGoByTheRetentionSetting)
{
    Db().Sql("DELETE FROM orvserver.qmlog WHERE MDetail LIKE 'e2e-old%'");
    Db().Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MEventLogSaveDay', '1'), ('MAlarmLogSaveDay', '0')");
    const char *insert = "INSERT INTO orvserver.qmlog (MLogType, MFun, MObject, MDetail, MUsername, MLogDate, MLogTime) "
                         "VALUES (%d, 0, -1, '%s', '', DATE_FORMAT(NOW() - INTERVAL %d DAY, '%%Y-%%m-%%d'), "
                         "DATE_FORMAT(NOW(), '%%H:%%i:%%s'))";
    char sql[512];
    snprintf(sql, sizeof sql, insert, 0, "e2e-old-event", 5);
    Db().Sql(sql);
    snprintf(sql, sizeof sql, insert, 0, "e2e-old-recent", 1);
    Db().Sql(sql);
    snprintf(sql, sizeof sql, insert, 1, "e2e-old-alarm", 5);
    Db().Sql(sql);
    auto count = [](const char *detail) {
        return Db().Scalar(std::string("SELECT count(*) FROM orvserver.qmlog WHERE MDetail='") + detail + "'");
    };
    // The retention pass runs every 10 s.
    EXPECT_TRUE(testsupport::WaitFor([&] { return count("e2e-old-event") == "0"; }, std::chrono::seconds(15)));
    EXPECT_EQ(count("e2e-old-recent"), "1");
    EXPECT_EQ(count("e2e-old-alarm"), "1");
    Db().Sql("DELETE FROM orvserver.qmparam WHERE MName IN ('MEventLogSaveDay', 'MAlarmLogSaveDay')");
}

TEST_F(ServerE2E, UnicastProbeOnLoopback)
{
    Db().Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MServerName', 'E2E Hub')");
    TestClient prober;
    prober.SendBytes(kHost, server.discoveryPort(), "Probe", 5);
    Datagram a = prober.Expect({SRV_SERVER_INFO});
    ASSERT_EQ(a.size(), 772u);
    EXPECT_EQ(GetText(a.data(), 772, 4, 256), "E2E Hub");
    EXPECT_FALSE(GetText(a.data(), 772, 260, 256).empty());
    EXPECT_EQ(GetText(a.data(), 772, 516, 256), std::to_string(server.port()));
    std::cout << "[ NOTE     ] the multicast group is tested in the namespace test (root only)\n";
}

// Clients tell servers apart by the address replies come from: a server
// asked on any of the machine's addresses answers from that one, on the
// protocol port (a login, then a later answer) and the discovery port alike.
TEST_F(ServerE2E, RepliesComeFromTheAddressTheClientAsked)
{
    for (const char *host : {"127.0.0.2", "127.0.0.1"}) {
        SCOPED_TRACE(host);
        TestClient client;
        std::string from;
        client.Send(host, server.port(), EncodeLogin("e2e_admin", "s3cret"));
        Datagram login = client.Expect({SRV_LOGIN_SUCCESS, SRV_LOGIN_FAIL}, 3000, &from);
        ASSERT_FALSE(login.empty());
        EXPECT_EQ(DatagramCode(login.data(), (int)login.size()), SRV_LOGIN_SUCCESS);
        EXPECT_EQ(from, host);
        from.clear();
        client.Send(host, server.port(), EncodeCodeOnly(CLT_GET_LOGICAL_DRIVES));
        EXPECT_FALSE(client.Expect({SRV_LOGICAL_DRIVES}, 3000, &from).empty());
        EXPECT_EQ(from, host);

        TestClient prober;
        from.clear();
        prober.SendBytes(host, server.discoveryPort(), "Probe", 5);
        EXPECT_FALSE(prober.Expect({SRV_SERVER_INFO}, 3000, &from).empty());
        EXPECT_EQ(from, host);
    }
}

// Bound of the server's peak resident memory after the flood. The build runs
// under AddressSanitizer, whose shadow memory and quarantine dominate.
const long kFloodPeakKbBound = 256 * 1024;

TEST_F(ServerE2E, SurvivesAHundredThousandRandomDatagrams)
{
    TestClient admin, viewer;
    ASSERT_EQ(admin.Login(kHost, server.port(), "e2e_admin", "s3cret"), SRV_LOGIN_SUCCESS);
    ASSERT_EQ(viewer.Login(kHost, server.port(), "e2e_viewer", "look"), SRV_LOGIN_SUCCESS);
    std::vector<TestClient> strangers(4);
    std::mt19937 rng(20261221);
    const std::vector<RequestInfo> &requests = AllRequests();
    std::vector<uint8_t> buf(MAX_DATAGRAM);
    const int total = 100000;
    for (int i = 0; i < total; i++) {
        int size = (int)(rng() % (MAX_DATAGRAM + 1));
        if (rng() % 2)
            size = (int)(rng() % 1100);             // most requests are small
        for (int b = 0; b < size; b++)
            buf[b] = (uint8_t)rng();
        int code;
        switch (rng() % 4) {
        case 0: code = (int)rng(); break;                                     // anything
        case 1: code = (int)(rng() % 200) - 50; break;                        // near the range
        default: code = requests[rng() % requests.size()].code; break;        // real codes
        }
        // The administrator must keep its port and its entry.
        TestClient *from;
        switch (rng() % 3) {
        case 0: from = &admin; if (code == CLT_SET_SERVER_PORT || code == CLT_USER_LOGOUT) code = CLT_IPC_CONTROL; break;
        case 1: from = &viewer; break;
        default: from = &strangers[rng() % strangers.size()]; break;
        }
        if (size >= 4)
            memcpy(buf.data(), &code, 4);
        from->SendBytes(kHost, server.port(), buf.data(), size);
        if (i % 2000 == 0) {
            admin.Send(kHost, server.port(), EncodeCodeOnly(CLT_LIVENESS));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Still answering, to a client that logs in now.
    TestClient late;
    int answer = 0;
    testsupport::WaitFor(
        [&] {
            answer = late.Login(kHost, server.port(), "e2e_admin", "s3cret");
            return answer == SRV_LOGIN_SUCCESS;
        },
        std::chrono::seconds(30));
    EXPECT_EQ(answer, SRV_LOGIN_SUCCESS);
    long peak = ProcStatusKb(server.pid(), "VmHWM");
    std::cout << "[ NOTE     ] peak resident memory after the flood: " << peak << " kB (bound " << kFloodPeakKbBound
              << " kB)\n";
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, kFloodPeakKbBound);
    EXPECT_TRUE(server.process().Running());
}

TEST_F(ServerE2E, SecondInstanceSaysSoAndEnds)
{
    // The second instance shares the data folder (and so the lock).
    testsupport::ChildProcess second;
    testsupport::TempDir logs("second");
    std::map<std::string, std::string> env = Db().ScriptEnv();
    env.insert({{"DESKHUB_DB_HOST", "127.0.0.1"},
                {"DESKHUB_DATA_DIR", server.dir() / "data"},
                {"XDG_CONFIG_HOME", server.dir() / "config"},
                {"ORV_PROGRAM_DIR", logs.path()},
                {"QT_QPA_PLATFORM", "offscreen"},
                {"ASAN_OPTIONS", "detect_leaks=0"}});
    ASSERT_TRUE(second.Start({DESKHUB_EXE}, env, logs / "out.log", logs / "err.log"));
    int status = second.Wait(std::chrono::seconds(20));
    ASSERT_NE(status, -1) << "the second instance did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(testsupport::ReadFile(logs / "ORV_new.log").find("deskhub exists."), std::string::npos);
    TestClient client;
    EXPECT_EQ(client.Login(kHost, server.port(), "e2e_admin", "s3cret"), SRV_LOGIN_SUCCESS);
    EXPECT_TRUE(server.process().Running());
}

TEST(ServerStartup, ShutdownSwitchStartsTheDatabaseAndEnds)
{
    // A database port with nothing behind it: the start script must run.
    testsupport::TempDir dir("shutdown");
    std::string marker = dir / "script-ran";
    std::string script = dir / "db-start.sh";
    ASSERT_TRUE(testsupport::WriteFile(script, "#!/bin/sh\necho \"$1\" > '" + marker + "'\n"));
    chmod(script.c_str(), 0755);
    testsupport::ChildProcess p;
    ASSERT_TRUE(p.Start({DESKHUB_EXE, "/SHUTDOWN"},
                        {{"DESKHUB_DB_PORT", std::to_string(testsupport::FreePort())},
                         {"DESKHUB_DB_SCRIPT", script},
                         {"DESKHUB_DATA_DIR", dir / "data"},
                         {"XDG_CONFIG_HOME", dir / "config"},
                         {"ORV_PROGRAM_DIR", dir.path()},
                         {"QT_QPA_PLATFORM", "offscreen"},
                         {"ASAN_OPTIONS", "detect_leaks=0"}},
                        dir / "out.log", dir / "err.log"));
    int status = p.Wait(std::chrono::seconds(20));
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(testsupport::ReadFile(marker), "start\n");
}

TEST(ServerStartup, ADatabaseThatIsDownIsStartedInItsOwnFolderOnItsPort)
{
    // The server finds no database and runs the checkout's start script, as
    // it does for an operator: with the test's folder and port, never the
    // checkout's own folder. What it starts, the test database stops.
    testsupport::TestDatabase db;
    ASSERT_TRUE(db.Start());
    FreshServerPort(db);
    AddUser(db, "start_admin", "st4rt", 0);
    ASSERT_TRUE(db.Stop());
    DeskhubProcess server(db);
    ASSERT_TRUE(server.Start()) << server.Log();
    EXPECT_TRUE(db.Running()) << "the server of the test's own folder";
    TestClient client;
    EXPECT_EQ(client.Login(kHost, server.port(), "start_admin", "st4rt"), SRV_LOGIN_SUCCESS);
    std::string own = testsupport::ReadFile(testsupport::SourceDir() + "/var/db/my.cnf");
    EXPECT_EQ(own.find("port=" + std::to_string(db.port())), std::string::npos) << "the checkout's folder was started";
    EXPECT_EQ(server.Stop(), 0);
}

TEST(ServerStartup, FailedStartIsReportedAndEnds)
{
    // The database answers nothing and the script starts nothing.
    testsupport::TempDir dir("failstart");
    std::string script = dir / "db-start.sh";
    ASSERT_TRUE(testsupport::WriteFile(script, "#!/bin/sh\nexit 0\n"));
    chmod(script.c_str(), 0755);
    testsupport::ChildProcess p;
    ASSERT_TRUE(p.Start({DESKHUB_EXE},
                        {{"DESKHUB_DB_PORT", std::to_string(testsupport::FreePort())},
                         {"DESKHUB_DB_SCRIPT", script},
                         {"DESKHUB_ALLOW_LOOPBACK", "1"},
                         {"DESKHUB_DATA_DIR", dir / "data"},
                         {"XDG_CONFIG_HOME", dir / "config"},
                         {"ORV_PROGRAM_DIR", dir.path()},
                         {"QT_QPA_PLATFORM", "offscreen"},
                         {"ASAN_OPTIONS", "detect_leaks=0"}},
                        dir / "out.log", dir / "err.log"));
    int status = p.Wait(std::chrono::seconds(30));
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_NE(testsupport::ReadFile(dir / "ORV_new.log").find("Server Init Failed!"), std::string::npos);
}

} // namespace

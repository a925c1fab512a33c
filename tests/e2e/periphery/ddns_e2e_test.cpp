// Dynamic DNS: the real inadyn started by a real deskhub, in a network
// namespace with only loopback (inadyn looks names up in DNS), with a
// database and a fake provider of its own there; and a recording program
// in inadyn's place, for how deskhub starts and ends it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "NetNamespace.h"
#include "PeripheryE2E.h"

using namespace e2e;

namespace {

// Two tests of dynamic DNS. One runs the real client inside a network namespace against a fake
// provider and checks the update it sends, where the password may appear, and that unusable values
// end the client. The other puts a recording script in the client's place and reads its log, one
// line for each start or end, to follow restart, switching off, a killed client and server
// shutdown. Both write the settings to the database first; a running server is then told with the
// request CLT_DDNS_CHANGED.
const char kPassword[] = "s3cret pw";

// Quote() makes any password legal SQL, so a value with quotes or a line break reaches the server
// unchanged. This only changes rows: call it before the server starts, or send CLT_DDNS_CHANGED
// afterwards.
void SetDdns(const testsupport::TestDatabase &db, int on, const std::string &password)
{
    db.Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MDDNSOn', '" + std::to_string(on) +
           "'), ('MDDNSServer', 'dyndns.example'), ('MDDNSUsername', 'acct'), ('MDDNSPwd', " + Quote(password) +
           "), ('MHostName', 'cam.example.org'), ('MDDNSHash', '')");
}

// Deleting first lets this run on a database that already has the user.
void AddAdmin(const testsupport::TestDatabase &db)
{
    db.Sql("DELETE FROM orvserver.qmuser WHERE MUsername='ddns_admin'");
    db.Sql("INSERT INTO orvserver.qmuser (MUsername, MPassword, MAuthority, MIPCIDList) VALUES ('ddns_admin', 'd', 0, "
           "'')");
}

// Logs in and sends request 94 from inside the namespace.
int RestartDdns(NetNamespace &ns, int serverPort)
{
    // The outcome comes back as a number so that the caller's ASSERT_EQ tells which step failed: 2
    // for the login, 3 for a server that no longer serves the client after the request, 0 for
    // success.
    return ns.Run([serverPort] {
        TestClient client;
        if (client.Login("127.0.0.1", serverPort, "ddns_admin", "d") != SRV_LOGIN_SUCCESS)
            return 2;
        client.Send("127.0.0.1", serverPort, EncodeCodeOnly(CLT_DDNS_CHANGED));
        return client.IsServed("127.0.0.1", serverPort) ? 0 : 3;
    });
}

pid_t PidFromFile(const std::string &path)
{
    // atoi gives 0 for empty or non-numeric text, so a value of 0 or less means that no process is
    // known.
    return (pid_t)atoi(testsupport::ReadFile(path).c_str());
}

TEST(DdnsE2E, InadynUpdatesTheProviderAndAQuoteStartsNothing)
{
    if (!testsupport::IsRoot())
        GTEST_SKIP() << "needs root for a network namespace";
    NetNamespace ns;
    ASSERT_TRUE(ns.ok());
    // This prefix is put before the database, the provider and the server alike. All three must
    // share the namespace's loopback, or they could not reach each other on 127.0.0.1.
    std::vector<std::string> inside = {"ip", "netns", "exec", ns.name()};
    testsupport::TestDatabase db(inside);
    ASSERT_TRUE(db.Start());
    int serverPort = testsupport::FreePort();
    // The port has to be stored before the server starts, because RestartDdns logs in on this
    // number.
    db.Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MServerPort', '" + std::to_string(serverPort) + "')");
    AddAdmin(db);
    SetDdns(db, 1, kPassword);

    testsupport::TempDir peer("ddns");
    int providerPort = testsupport::FreePort();
    std::vector<std::string> argv = inside;
    argv.insert(argv.end(), {"/usr/bin/python3", PEERS_DIR "/ddns/fake_ddns.py", "--port", std::to_string(providerPort),
                             "--log", peer / "updates.log"});
    testsupport::ChildProcess provider;
    ASSERT_TRUE(provider.Start(argv, {}, peer / "out.log", peer / "out.log"));

    std::string at = "127.0.0.1:" + std::to_string(providerPort);
    DeskhubProcess server(db);
    // The address check and the update both go to the one fake provider, without TLS.
    ASSERT_TRUE(server.Start({{"DESKHUB_DDNS_UPDATE_SERVER", at},
                              {"DESKHUB_DDNS_CHECKIP_SERVER", at},
                              {"DESKHUB_DDNS_CHECKIP_PATH", "/ip"},
                              {"DESKHUB_DDNS_SSL", "0"},
                              {"DESKHUB_DDNS_VERIFY_ADDRESS", "0"}},
                             inside))
        << server.Log();

    // The update carries the host name, the checked address and the Basic credentials.
    std::string updates = peer / "updates.log";
    ASSERT_TRUE(testsupport::WaitFor([&] { return !testsupport::ReadFile(updates).empty(); }, std::chrono::seconds(30)))
        << server.Log() << testsupport::ReadFile(server.dir() / "data/ddns/inadyn.log");
    // The whole file is compared, so a second update or any extra text fails too.
    EXPECT_EQ(testsupport::ReadFile(updates),
              "/nic/update?hostname=cam.example.org&myip=198.51.100.23 acct:" + std::string(kPassword) + "\n");

    std::string config = server.dir() / "data/ddns/inadyn.conf";
    struct stat st;
    ASSERT_EQ(stat(config.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    pid_t inadyn = PidFromFile(server.dir() / "data/ddns/inadyn.pid");
    // Without a real pid the /proc path below would name no process, and the search for the
    // password would prove nothing.
    ASSERT_GT(inadyn, 0);
    // The arguments in cmdline are separated by NUL bytes; std::string::find searches past them,
    // so every argument is covered.
    std::string cmdline = testsupport::ReadFile("/proc/" + std::to_string(inadyn) + "/cmdline");
    EXPECT_NE(cmdline.find("inadyn"), std::string::npos);
    EXPECT_EQ(cmdline.find("s3cret"), std::string::npos) << cmdline;
    EXPECT_EQ(server.Log().find("s3cret"), std::string::npos);
    EXPECT_EQ(testsupport::ReadFile(server.dir() / "data/ddns/inadyn.log").find("s3cret"), std::string::npos);

    // A value that would close its quote: no file, nothing started, and the
    // running client is ended.
    for (const char *bad : {"pw\" }\ncustom x { checkip-command = \"/bin/touch /tmp/dh-ddns-owned", "line\nbreak"}) {
        // The first value closes the quote and adds a section with a command of its own, the
        // second holds only a line break. In the second round the client has already ended, so the
        // wait for its end returns at once.
        SetDdns(db, 1, bad);
        ASSERT_EQ(RestartDdns(ns, serverPort), 0);
        EXPECT_TRUE(testsupport::WaitFor([&] { return !Alive(inadyn); }, std::chrono::seconds(5))) << bad;
        // That nothing starts cannot be waited for, so a wrongly started client gets half a second
        // to show itself.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_FALSE(Exists(config)) << bad;
        pid_t again = PidFromFile(server.dir() / "data/ddns/inadyn.pid");
        // The pid file may be gone, still hold the old number or name an ended process. Only a new
        // pid that is alive is a failure.
        EXPECT_TRUE(again <= 0 || again == inadyn || !Alive(again)) << bad;
    }
    // This file would exist if the command inside the first bad value had been run.
    EXPECT_FALSE(Exists("/tmp/dh-ddns-owned"));
    EXPECT_NE(server.Log().find("dynamic DNS not started: the setting MDDNSPwd"), std::string::npos);
    // The server is stopped before the database it works on.
    EXPECT_EQ(server.Stop(), 0);
    db.Stop();
}

// For the lifecycle: a program in inadyn's place that writes down each start
// and end.
TEST(DdnsE2E, RestartsOnRequestEndsWhenTurnedOffAndWithTheServer)
{
    testsupport::TempDir dir("ddnsrec");
    std::string log = dir / "inadyn.log";
    FreshServerPort();
    AddUser("ddns_admin", "d", 0);
    SetDdns(Db(), 1, kPassword);
    DeskhubProcess server;
    ASSERT_TRUE(server.Start({{"DESKHUB_INADYN", PEERS_DIR "/ddns/recording_inadyn.sh"},
                              {"RECORDING_INADYN_LOG", log}}))
        << server.Log();
    // Reads the log afresh on each call, so the waits below see it grow.
    auto lines = [&] {
        std::vector<std::string> out;
        std::string text = testsupport::ReadFile(log);
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            out.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return out;
    };
    ASSERT_TRUE(testsupport::WaitFor([&] { return lines().size() == 1; }, std::chrono::seconds(10)));
    std::string first = lines()[0];
    // Skips the six characters of "start " and takes the text up to the next space: in "start 4711
    // -n" the space is at 10, and 10 - 6 gives the four characters "4711".
    std::string pid1 = first.substr(6, first.find(' ', 6) - 6);
    std::string config = server.dir() / "data/ddns/inadyn.conf";
    EXPECT_EQ(first, "start " + pid1 + " -n -f " + config + " --cache-dir " + server.dir() / "data/ddns/cache" +
                         " -P " + server.dir() / "data/ddns/inadyn.pid" + " -l notice");

    TestClient client;
    ASSERT_EQ(client.Login("127.0.0.1", server.port(), "ddns_admin", "d"), SRV_LOGIN_SUCCESS);
    client.Send("127.0.0.1", server.port(), EncodeCodeOnly(CLT_DDNS_CHANGED));
    // A restart adds two lines, the end of the old client and the start of the new one, so the
    // count goes from 1 to 3. The order of the lines shows that the old one ended first.
    ASSERT_TRUE(testsupport::WaitFor([&] { return lines().size() == 3; }, std::chrono::seconds(10)));
    EXPECT_EQ(lines()[1], "end " + pid1);
    std::string pid2 = lines()[2].substr(6, lines()[2].find(' ', 6) - 6);
    EXPECT_NE(pid2, pid1);

    SetDdns(Db(), 0, kPassword);
    client.Send("127.0.0.1", server.port(), EncodeCodeOnly(CLT_DDNS_CHANGED));
    // Switched off, the request adds an end and no start.
    ASSERT_TRUE(testsupport::WaitFor([&] { return lines().size() == 4; }, std::chrono::seconds(10)));
    EXPECT_EQ(lines()[3], "end " + pid2);

    SetDdns(Db(), 1, kPassword);
    client.Send("127.0.0.1", server.port(), EncodeCodeOnly(CLT_DDNS_CHANGED));
    ASSERT_TRUE(testsupport::WaitFor([&] { return lines().size() == 5; }, std::chrono::seconds(10)));
    std::string pid3 = lines()[4].substr(6, lines()[4].find(' ', 6) - 6);

    // A client that ends by itself is reaped (no zombie left) and said.
    kill(atoi(pid3.c_str()), SIGKILL);
    // A dead child keeps its /proc entry until its parent has waited for it, so the entry going
    // away proves the reaping.
    EXPECT_TRUE(testsupport::WaitFor([&] { return !Exists("/proc/" + pid3); }, std::chrono::seconds(8)));
    EXPECT_NE(server.Log().find("dynamic DNS client (pid " + pid3 + ") has ended"), std::string::npos);
    client.Send("127.0.0.1", server.port(), EncodeCodeOnly(CLT_DDNS_CHANGED));
    // SIGKILL cannot be caught, so the killed client wrote no end line. The request adds just a
    // start, from 5 to 6.
    ASSERT_TRUE(testsupport::WaitFor([&] { return lines().size() == 6; }, std::chrono::seconds(10)));
    std::string pid4 = lines()[5].substr(6, lines()[5].find(' ', 6) - 6);

    EXPECT_EQ(server.Stop(), 0);
    // Four starts and three ends, as the killed third client has none.
    ASSERT_EQ(lines().size(), 7u);
    EXPECT_EQ(lines()[6], "end " + pid4);
    // Leaves dynamic DNS off in the database for whatever uses it next.
    SetDdns(Db(), 0, kPassword);
}

} // namespace

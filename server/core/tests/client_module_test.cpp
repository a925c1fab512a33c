// The client module on loopback against the private database: logins,
// strangers, viewers, liveness, discovery answers and the port rules.
#include <string.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "CClientMutualModule.h"
#include "CoreTestFixture.h"

using namespace coretest;

namespace {

// Each test gets its own running module on a free port, with the database open and the shared
// control queue empty. The tests act as clients over real UDP on loopback, so the module handles
// their datagrams on its own threads: results are polled for with WaitFor and never read straight
// after a send.
class ClientModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        discoveryPort = testsupport::FreePort();
        // Must come before OpenDatabase, which reads the host, port and password from the
        // environment set here.
        SetServerEnvironment(discoveryPort);
        ASSERT_TRUE(OpenDatabase());
        serverPort = testsupport::FreePort();
        // Init takes its port from this parameter and fails without it, so it is stored before the
        // start.
        g_DBConfig.DBSetParamInt("MServerPort", serverPort);
        g_DBConfig.DBSetParam("MServerName", "Test Hub");
        g_DBConfig.DBSetParam("MServerIP", "10.1.2.3");
        AddUser("cm_admin", "Pass'word", 0);
        AddUser("cm_viewer", "viewpw", AUTHORITY_VIEWER);
        // The queue is global to the process; messages left from an earlier test would spoil the
        // counts.
        DrainCtrlQueue();
        ASSERT_EQ(module.Init(), 0);
        // Init moves on to a later port when the stored one has been taken meanwhile, so the tests
        // use the port really bound.
        serverPort = module.GetPort();
    }
    void TearDown() override
    {
        // The module stops first, so that it cannot queue a message after the drain or need the
        // database after the close.
        module.Uninit();
        DrainCtrlQueue();
        g_DBConfig.Close();
    }
    // Empties the whole queue, counts the messages of the given type and frees every one. Messages
    // of other types are lost too, so a test can ask about only one type for each batch.
    int QueuedOfType(int type)
    {
        int n = 0;
        std::vector<SrvCtrlMsg *> all;
        while (SrvCtrlMsg *m = (SrvCtrlMsg *)g_CtrlMsgContainer.PopCtrlMsg())
            all.push_back(m);
        for (SrvCtrlMsg *m : all) {
            if (m->nCommand == type)
                n++;
            FreeSrvCtrlMsg(m);
        }
        return n;
    }

    CClientMutualModule module;
    int serverPort = 0;
    int discoveryPort = 0;
};

TEST_F(ClientModuleTest, LoginAnswers)
{
    struct Case { const char *user, *password; int answer; };
    // Both the stored password and some of the names hold quotes: they have to be compared as
    // plain text and never become part of a query.
    const Case cases[] = {
        {"cm_admin", "Pass'word", SRV_LOGIN_SUCCESS},
        {"cm_admin", "pass'word", SRV_LOGIN_FAIL},          // password case counts
        {"CM_ADMIN", "Pass'word", SRV_LOGIN_FAIL},          // name case counts
        {"nobody", "x", SRV_LOGIN_FAIL},
        {"' OR '1'='1", "' OR '1'='1", SRV_LOGIN_FAIL},
        {"cm_admin' -- ", "", SRV_LOGIN_FAIL},
        {"cm_admin", "", SRV_LOGIN_FAIL},
    };
    int failures = 0;
    for (const Case &c : cases) {
        // After five failures this address is answered at most once a second.
        if (failures >= 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        // Counted before the login is sent. Rows two to six bring the count to 5, so only the
        // seventh row waits; without the pause its answer would be held back and the row would
        // fail.
        failures += c.answer == SRV_LOGIN_FAIL;
        TestClient client;
        client.Send(serverPort, EncodeLogin(c.user, c.password));
        EXPECT_EQ(client.ExpectCode({SRV_LOGIN_SUCCESS, SRV_LOGIN_FAIL}), c.answer) << c.user << "/" << c.password;
    }
    // Every row logs in from a socket of its own, and only the first row succeeds.
    EXPECT_EQ(module.GetClientCount(), 1);
}

TEST_F(ClientModuleTest, SecondLoginFromSameAddressAddsNoEntryAndLoginIsLogged)
{
    // The log table outlives a test, so it is emptied for the count below to cover just these two
    // logins.
    Db().Sql("DELETE FROM orvserver.qmlog");
    TestClient client;
    ASSERT_TRUE(client.Login(serverPort, "cm_admin", "Pass'word"));
    ASSERT_TRUE(client.Login(serverPort, "cm_admin", "Pass'word"));
    EXPECT_EQ(module.GetClientCount(), 1);
    // Both logins succeed, yet one row is expected: repeating a login from the same address and
    // port is not logged again.
    EXPECT_EQ(Db().Scalar("SELECT count(*) FROM orvserver.qmlog WHERE MLogType=0 AND MFun=0 AND MObject=-1 AND "
                          "MDetail='' AND MUsername='cm_admin(IP: 127.0.0.1 )'"),
              "1");
}

TEST_F(ClientModuleTest, StrangersAreDroppedBeforeTheQueue)
{
    TestClient stranger;
    long before = module.GetCounters().strangers;
    stranger.Send(serverPort, EncodeIpcControl(1, 2, 3, "x"));
    stranger.Send(serverPort, EncodeIntRequest(CLT_DELETE_RECORD_FILE, 5));
    stranger.Send(serverPort, EncodeCodeOnly(CLT_USER_CHANGED));
    // The empty queue proves something only after all three datagrams have been handled, so the
    // test first waits for the counter to rise by 3.
    ASSERT_TRUE(testsupport::WaitFor([&] { return module.GetCounters().strangers >= before + 3; },
                                     std::chrono::seconds(3)));
    EXPECT_EQ(g_CtrlMsgContainer.GetCtrlMsgCount(), 0);
}

TEST_F(ClientModuleTest, LoggedInRequestBecomesItsControlMessage)
{
    TestClient client;
    ASSERT_TRUE(client.Login(serverPort, "cm_admin", "Pass'word"));
    client.Send(serverPort, EncodeIpcControl(7, 2, 3, "left"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return g_CtrlMsgContainer.GetCtrlMsgCount() > 0; }, std::chrono::seconds(3)));
    SrvCtrlMsg *m = (SrvCtrlMsg *)g_CtrlMsgContainer.PopCtrlMsg();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->nCommand, 4);
    EXPECT_EQ(m->nIPCID, 7);
    // The client ID is not in the request; the module finds it from the address and port the
    // datagram came from.
    EXPECT_EQ(m->nClientID, module.GetClientIDByAddr("127.0.0.1", client.port()));
    EXPECT_STREQ(((IpcControlPayload *)m->pData)->szParam, "left");
    FreeSrvCtrlMsg(m);
}

TEST_F(ClientModuleTest, ShortAndUnknownDatagramsAreDroppedAndCounted)
{
    TestClient client;
    ASSERT_TRUE(client.Login(serverPort, "cm_admin", "Pass'word"));
    // Taken after the login, so only the four datagrams below make the difference.
    ClientModuleCounters before = module.GetCounters();
    Datagram d = EncodeIpcControl(7, 2, 3, "left");
    // A known code with its payload cut off: counted as short.
    client.SendBytes(serverPort, d.data(), 100);                  // short
    client.Send(serverPort, EncodeCodeOnly(72));                 // no request
    client.Send(serverPort, EncodeCodeOnly(500));                // out of range
    // Too small to hold the four-byte code. It is counted with the unknown codes, which makes
    // three of those (72, 500 and this one) beside the one short datagram.
    uint8_t two[2] = {1, 0};
    client.SendBytes(serverPort, two, 2);
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            ClientModuleCounters c = module.GetCounters();
            return c.shortDatagrams >= before.shortDatagrams + 1 && c.unknownCodes >= before.unknownCodes + 3;
        },
        std::chrono::seconds(3)));
    EXPECT_EQ(g_CtrlMsgContainer.GetCtrlMsgCount(), 0);
}

TEST_F(ClientModuleTest, ViewerRequestsThatChangeTheServerAreRefused)
{
    TestClient viewer;
    ASSERT_TRUE(viewer.Login(serverPort, "cm_viewer", "viewpw"));
    VideoEncoderRecord enc = {};
    // Each row pairs a request with the code of its answer and the result expected in it. A
    // refused change is still answered, with -1, so the viewer's program is not left waiting.
    struct Case { Datagram request; int answer; int result; };
    const Case cases[] = {
        {EncodeVideoEncoder(1, enc), SRV_SET_VIDEO_ENCODER_DONE, -1},
        {EncodeIpcNetwork(1, "a", "b", "c"), SRV_SET_IPC_NETWORK_DONE, -1},
        {EncodePresetTour(56, 1, 1, 0, nullptr), SRV_SET_TOUR_DONE, -1},
        {EncodePresetTour(57, 1, 1, 0, nullptr), SRV_SET_TOUR_DONE, -1},
        {EncodeSetServerPort(serverPort + 1), SRV_SERVER_PORT_CHANGED, -1},
        {EncodeSetAutoLogin(1, "u", "p"), SRV_SET_AUTOLOGIN_DONE, -1},
        {EncodeCodeOnly(CLT_GET_AUTOLOGIN), SRV_AUTOLOGIN_INFO, 0},   // log-on off
    };
    for (const Case &c : cases) {
        viewer.Send(serverPort, c.request);
        Datagram a = viewer.Expect({c.answer});
        ASSERT_FALSE(a.empty()) << DatagramCode(c.request.data(), 4);
        // The result is the integer right after the four-byte code, hence offset 4.
        EXPECT_EQ(GetInt(a.data(), (int)a.size(), 4), c.result);
    }
    NasMapPayload nas = {};
    nas.nOperation = 3;
    viewer.Send(serverPort, EncodeNasMap(nas));
    Datagram a = viewer.Expect({SRV_MAPPED_NAS_DONE});
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(GetInt(a.data(), (int)a.size(), 4), -1);

    // For these two requests the refusal is seen in the counter, not in an answer.
    long refused = module.GetCounters().refusedForViewer;
    viewer.Send(serverPort, EncodeIntRequest(CLT_DELETE_RECORD_FILE, 1));
    viewer.Send(serverPort, EncodeCodeOnly(CLT_DDNS_CHANGED));
    ASSERT_TRUE(testsupport::WaitFor([&] { return module.GetCounters().refusedForViewer >= refused + 2; },
                                     std::chrono::seconds(3)));
    // Covers every request so far: not one of the refused ones reached the queue.
    EXPECT_EQ(g_CtrlMsgContainer.GetCtrlMsgCount(), 0);

    // What a viewer may do still goes through.
    viewer.Send(serverPort, EncodeOpenPlayback("2026-01-01 00:00:00", 1, 0));
    ASSERT_TRUE(testsupport::WaitFor([&] { return g_CtrlMsgContainer.GetCtrlMsgCount() > 0; }, std::chrono::seconds(3)));
    // The playback request arrives as message type 13, exactly once; this also empties the queue.
    EXPECT_EQ(QueuedOfType(13), 1);
}

TEST_F(ClientModuleTest, SilentClientIsDroppedOnTheEleventhCheck)
{
    TestClient client;
    ASSERT_TRUE(client.Login(serverPort, "cm_admin", "Pass'word"));
    // Looked up while the client is still listed; the lookup by address gives -1 once it is gone.
    int id = module.GetClientIDByAddr("127.0.0.1", client.port());
    // The liveness thread runs its own checks too; count from a fresh liveness.
    for (int i = 0; i < 10; i++)
        module.CheckClientDeath();
    client.Send(serverPort, EncodeCodeOnly(CLT_LIVENESS));
    // CopyClientByID returns 0 only while the client is listed, so this waits until the liveness
    // datagram has been handled and the count of missed checks is back at 0.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            CltInfo c;
            return module.CopyClientByID(id, &c) == 0 && c.nMissed == 0;
        },
        std::chrono::seconds(3)));
    // Twelve is just an upper bound: the loop ends as soon as the client is removed, which also
    // allows for checks made by the liveness thread in between.
    for (int i = 0; i < 12 && module.GetClientCount() > 0; i++)
        module.CheckClientDeath();
    EXPECT_EQ(module.GetClientCount(), 0);
    // Dropping a silent client queues the same message, type 34, as a logout does.
    EXPECT_EQ(QueuedOfType(34), 1);
    // Gone: its requests are strangers' now.
    long before = module.GetCounters().strangers;
    client.Send(serverPort, EncodeCodeOnly(CLT_IPC_CHANGED));
    EXPECT_TRUE(testsupport::WaitFor([&] { return module.GetCounters().strangers > before; }, std::chrono::seconds(3)));
}

TEST_F(ClientModuleTest, LogoutQueuesClientLeftAndRemovesTheEntry)
{
    Db().Sql("DELETE FROM orvserver.qmlog");
    TestClient client;
    ASSERT_TRUE(client.Login(serverPort, "cm_admin", "Pass'word"));
    // The name in the logout is wrong on purpose. The entry is found by the sender's address and
    // port, and the log row below carries the name given at login.
    client.Send(serverPort, EncodeLogout("someone else"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return module.GetClientCount() == 0; }, std::chrono::seconds(3)));
    EXPECT_EQ(QueuedOfType(34), 1);
    EXPECT_EQ(Db().Scalar("SELECT MUsername FROM orvserver.qmlog WHERE MFun=1"), "cm_admin(IP: 127.0.0.1 )");
}

TEST_F(ClientModuleTest, ALoginRightAfterTheLogoutIsNotUndoneByIt)
{
    // A client reconnecting: requests, its logout and its login at once.
    TestClient client;
    ASSERT_TRUE(client.Login(serverPort, "cm_admin", "Pass'word"));
    // Enough requests to keep the module busy when the logout and the new login arrive behind
    // them.
    const int requests = 40;
    for (int i = 0; i < requests; i++)
        client.Send(serverPort, EncodeIpcControl(7, 2, 3, "x"));
    client.Send(serverPort, EncodeLogout("cm_admin"));
    // Sent from the same socket, so old and new entry share address and port. If the logout were
    // handled after this login, it would remove the new entry.
    ASSERT_TRUE(client.Login(serverPort, "cm_admin", "Pass'word"));
    // Every request and the client's leaving are handled before the login.
    ASSERT_TRUE(testsupport::WaitFor([&] { return g_CtrlMsgContainer.GetCtrlMsgCount() >= requests + 1; },
                                     std::chrono::seconds(5)));
    // Leaves time for a late removal to show before the clients are counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(module.GetClientCount(), 1) << "logged in after its logout";
    EXPECT_GE(module.GetClientIDByAddr("127.0.0.1", client.port()), 0);
}

TEST_F(ClientModuleTest, UnicastProbeIsAnsweredWithServerInfo)
{
    TestClient prober;
    // The probe word is matched without regard to case.
    for (const char *probe : {"Probe", "pRoBe"}) {
        prober.SendBytes(discoveryPort, probe, 5);
        Datagram a = prober.Expect({SRV_SERVER_INFO});
        // Four bytes of code and three texts of 256 bytes each: 4 + 3 * 256 = 772. The texts start
        // at 4, 260 and 516 and hold name, address and port, the port as decimal text.
        ASSERT_EQ(a.size(), 772u) << probe;
        EXPECT_EQ(GetText(a.data(), 772, 4, 256), "Test Hub");
        EXPECT_EQ(GetText(a.data(), 772, 260, 256), "10.1.2.3");
        EXPECT_EQ(GetText(a.data(), 772, 516, 256), std::to_string(serverPort));
    }
    // One byte more than the probe word, so the length has to match too. ExpectCode gives 0 when
    // no such answer comes within the 500 ms.
    prober.SendBytes(discoveryPort, "Probes", 6);
    EXPECT_EQ(prober.ExpectCode({SRV_SERVER_INFO}, 500), 0);
}

TEST_F(ClientModuleTest, ProbeAnswersAreRateLimited)
{
    // The fixture has already started the module, and Init refuses a second start, so it is
    // stopped and started again under the new limit.
    module.Uninit();
    setenv("DESKHUB_PROBE_PER_SECOND", "2", 1);
    ReloadServerSettings();
    ASSERT_EQ(module.Init(), 0);
    // The environment lasts beyond this test and SetUp does not reset this variable, so it is
    // removed as soon as Init is done.
    unsetenv("DESKHUB_PROBE_PER_SECOND");
    ReloadServerSettings();
    TestClient prober;
    long before = module.GetCounters().probesLimited;
    // Far more than 2 probes in a second. UDP may lose some of them; a single one over the limit
    // is enough for the counter to rise.
    for (int i = 0; i < 200; i++)
        prober.SendBytes(discoveryPort, "Probe", 5);
    EXPECT_TRUE(testsupport::WaitFor([&] { return module.GetCounters().probesLimited > before; },
                                     std::chrono::seconds(5)));
}

TEST_F(ClientModuleTest, DatagramsBeyondTheQueueLimitAreDroppedAndCounted)
{
    // Stopped and started again so that the module runs with a queue of only 2 datagrams; the
    // setting is withdrawn right afterwards for the sake of later tests.
    module.Uninit();
    setenv("DESKHUB_DATAGRAM_QUEUE_LIMIT", "2", 1);
    ReloadServerSettings();
    ASSERT_EQ(module.Init(), 0);
    unsetenv("DESKHUB_DATAGRAM_QUEUE_LIMIT");
    ReloadServerSettings();
    // A logged-in client's burst outruns the processing thread.
    TestClient busy;
    ASSERT_TRUE(busy.Login(module.GetPort(), "cm_admin", "Pass'word"));
    Datagram request = EncodeCodeOnly(CLT_USER_CHANGED);
    // The login came first because a stranger's requests are not accepted; this burst has to get
    // as far as the queue.
    for (int i = 0; i < 3000; i++)
        busy.Send(module.GetPort(), request);
    EXPECT_TRUE(testsupport::WaitFor([&] { return module.GetCounters().queueFull > 0; }, std::chrono::seconds(5)));
    // The burst is through once the queue is drained and no drop is added.
    long settled = -1;
    // Ends when two readings 300 ms apart show the same drop count and the queue is empty.
    // Starting from -1, the first round can never match. At most 30 rounds, about 9 s.
    for (int i = 0; i < 30; i++) {
        long now = module.GetCounters().queueFull;
        if (now == settled && module.GetQueuedDatagrams() == 0)
            break;
        settled = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_LE(module.GetQueuedDatagrams(), 2);
    // Logins wait in a share of their own, each a database read; a burst of
    // them overflows that share and never the queue above.
    long full = module.GetCounters().queueFull;
    TestClient burst;
    Datagram login = EncodeLogin("nobody", "x");
    for (int i = 0; i < 3000; i++)
        burst.Send(module.GetPort(), login);
    EXPECT_TRUE(testsupport::WaitFor([&] { return module.GetCounters().loginQueueFull > 0; },
                                     std::chrono::seconds(5)));
    EXPECT_EQ(module.GetCounters().queueFull, full);
    // And the module still serves a client afterwards.
    TestClient client;
    // Tried again for up to 20 s: the burst of wrong logins came from this same address, which is
    // now answered at most once a second, so the first tries may get nothing.
    EXPECT_TRUE(testsupport::WaitFor([&] { return client.Login(module.GetPort(), "cm_admin", "Pass'word"); },
                                     std::chrono::seconds(20)));
    DrainCtrlQueue();
}

TEST_F(ClientModuleTest, FailingAddressIsSlowedAndLoggedInClientsAreNot)
{
    TestClient client;
    ASSERT_TRUE(client.Login(serverPort, "cm_admin", "Pass'word"));
    // Five wrong passwords from this address within the minute...
    TestClient guesser;
    // Each answer is awaited, so all five failures have been registered before the flood begins.
    for (int i = 0; i < 5; i++)
        ASSERT_EQ(SRV_LOGIN_FAIL, guesser.ProtocolClient::Login("127.0.0.1", serverPort, "cm_admin", "guess"));
    // ...then its logins get at most one answer a second, a right one too.
    auto floodStart = std::chrono::steady_clock::now();
    // Atomic because the flood thread reads it while this thread clears it.
    std::atomic<bool> flooding{true};
    std::thread flood([&] {
        Datagram wrong = EncodeLogin("cm_admin", "guess");
        while (flooding) {
            guesser.Send(serverPort, wrong);
            // At most about 500 logins a second, where one answer a second is allowed.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // The logged-in client, on the same address, is served at once throughout.
    int served = 0;
    double slowest = 0;
    for (int i = 0; i < 10; i++) {
        auto start = std::chrono::steady_clock::now();
        client.Send(serverPort, EncodeCodeOnly(CLT_LIVENESS));
        client.Send(serverPort, EncodeIpcControl(7, 2, 3, "left"));
        // The queue is emptied at the end of each round, so a message found here belongs to this
        // round and the time taken is its own.
        if (testsupport::WaitFor([&] { return g_CtrlMsgContainer.GetCtrlMsgCount() > 0; }, std::chrono::seconds(1))) {
            served++;
            slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        DrainCtrlQueue();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // What the guesser got all along (held in its socket) and in 2 s more.
    std::vector<Datagram> answers = guesser.Collect(2000);
    flooding = false;
    flood.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - floodStart).count();
    EXPECT_EQ(10, served);
    EXPECT_LT(slowest, 0.5);
    // Ten rounds of at least 200 ms and the 2 s of collecting make about 4 s: at most 5 answers
    // and at least 2. The slack covers the partial seconds at both ends and slow scheduling.
    EXPECT_LE((double)answers.size(), seconds + 1) << "about one answer a second over " << seconds << " s";
    EXPECT_GE((double)answers.size(), seconds - 2);
    EXPECT_GT(module.GetCounters().loginsHeldBack, 100);
    // The failed logins added no entry; only the logged-in client is listed.
    EXPECT_EQ(module.GetClientCount(), 1);
}

TEST_F(ClientModuleTest, PortRules)
{
    EXPECT_EQ(module.Init(), -1);          // already started
    TestClient client;
    ASSERT_TRUE(client.Login(serverPort, "cm_admin", "Pass'word"));
    // The port in use cannot be test-bound: refused with the requested port.
    client.Send(serverPort, EncodeSetServerPort(serverPort));
    Datagram a = client.Expect({SRV_SERVER_PORT_CHANGED});
    // Code, result at offset 4 and port at offset 8, four bytes each.
    ASSERT_EQ(a.size(), 12u);
    EXPECT_EQ(GetInt(a.data(), 12, 4), -1);
    EXPECT_EQ(GetInt(a.data(), 12, 8), serverPort);

    // A second module finds the port taken and takes the next free one.
    CClientMutualModule second;
    // The first module is still running on the first discovery port, so the second one needs
    // another.
    setenv("DESKHUB_DISCOVERY_PORT", std::to_string(testsupport::FreePort()).c_str(), 1);
    ReloadServerSettings();
    g_DBConfig.DBSetParamInt("MServerPort", serverPort);
    ASSERT_EQ(second.Init(), 0);
    EXPECT_GT(second.GetPort(), serverPort);
    int stored = 0;
    // The port really taken is written back to the parameter, so that later readers find the
    // module where it listens.
    g_DBConfig.DBGetParamInt("MServerPort", &stored);
    EXPECT_EQ(stored, second.GetPort());
    second.Uninit();
    // Stopping a module that is not running returns -1 and does nothing else the test depends on.
    EXPECT_EQ(second.Uninit(), -1);

    // A setting that cannot be read, or is no port, stops the start.
    CClientMutualModule third;
    g_DBConfig.DBSetParam("MServerPort", "abc");
    EXPECT_EQ(third.Init(), -1);
    Db().Sql("DELETE FROM orvserver.qmparam WHERE MName='MServerPort'");
    EXPECT_EQ(third.Init(), -1);
    // A start that failed leaves the port at 0, not at the value it tried.
    EXPECT_EQ(third.GetPort(), 0);
    g_DBConfig.DBSetParamInt("MServerPort", serverPort);
}

TEST_F(ClientModuleTest, PortLostToAFailedChangeIsBoundAgainOnceFree)
{
    TestClient client;
    ASSERT_TRUE(client.Login(serverPort, "cm_admin", "Pass'word"));
    int previous = module.GetPort();
    CUdpSocket taken;
    int next = testsupport::FreePort();
    // Holds the requested port so that the change has to fail.
    ASSERT_EQ(taken.Bind(next), 0);
    EXPECT_EQ(module.ResetPort(next), -1);
    // Someone takes the previous port as soon as it is free: the module is stopped.
    CUdpSocket squatter;
    // This bind succeeds only because the failed change has already let go of the previous port.
    ASSERT_EQ(squatter.Bind(previous), 0);
    EXPECT_EQ(module.ResetPort(previous), -1);
    // Tries the port every 200 ms. The 600 ms below cover about three tries, all of which must
    // fail while the other socket holds it.
    module.RetryPortEvery(previous, 200);
    EXPECT_EQ(1, module.IsWaitingForPort());
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(1, module.IsWaitingForPort()) << "still taken";
    squatter.Close();
    ASSERT_TRUE(testsupport::WaitFor([&] { return module.IsWaitingForPort() == 0; }, std::chrono::seconds(3)));
    // Served again on its port, the client still logged in.
    client.Send(previous, EncodeIpcControl(7, 2, 3, "left"));
    EXPECT_TRUE(testsupport::WaitFor([&] { return g_CtrlMsgContainer.GetCtrlMsgCount() > 0; },
                                     std::chrono::seconds(3)));
    EXPECT_EQ(module.GetPort(), previous);
    DrainCtrlQueue();
}

TEST_F(ClientModuleTest, RemoveClientsByUserMatchesExactly)
{
    CltInfo a = {}, b = {};
    strcpy(a.szIP, "10.0.0.1");
    // Entries are told apart by address and port, so ports 1 and 2 make two clients of one
    // address. They are put in by hand and no datagram is sent to them.
    a.nPort = 1;
    a.nClientID = 1001;
    strcpy(a.szUser, "Bob");
    b = a;
    b.nPort = 2;
    b.nClientID = 1002;
    strcpy(b.szUser, "bob");
    ASSERT_EQ(module.AddClient(&a), 0);
    ASSERT_EQ(module.AddClient(&b), 0);
    EXPECT_EQ(module.AddClient(&a), -1);   // same address and port
    // Must remove "bob" and leave "Bob", as names differ by case in logins too.
    module.RemoveClientsByUser("bob");
    EXPECT_EQ(module.GetClientIDByAddr("10.0.0.1", 1), 1001);
    EXPECT_EQ(module.GetClientIDByAddr("10.0.0.1", 2), -1);
    EXPECT_EQ(module.RemoveClient("10.0.0.1", 1), 0);
    // The entry is already gone, so the second removal reports -1.
    EXPECT_EQ(module.RemoveClient("10.0.0.1", 1), -1);
}

// The camera module's threads send notices at any time; a stop or a port change
// meanwhile must not pull the socket out from under a send.
TEST_F(ClientModuleTest, SendsDuringStopAndPortChangeStaySafe)
{
    for (int round = 0; round < 10; round++) {
        // SetUp has started the module for round 0; each round ends with it stopped, so the later
        // ones start it themselves.
        if (round > 0)
            ASSERT_EQ(module.Init(), 0);
        CltInfo c = {};
        strcpy(c.szIP, "127.0.0.1");
        c.nPort = testsupport::FreePort();
        c.nClientID = 5000 + round;
        strcpy(c.szUser, "cm_admin");
        // Without an entry in the list the notices would have nobody to go to and the socket would
        // not be used.
        ASSERT_EQ(module.AddClient(&c), 0);
        std::atomic<bool> stop(false);
        std::atomic<long> sends(0);
        std::thread sender([&] {
            SrvCtrlMsg m = {};
            m.nIPCID = 1;
            while (!stop) {
                module.SendAlarmStartToAll(&m);
                module.SendPlaybackStop(c.nClientID, 0);
                sends++;
            }
        });
        // Makes sure the sender is in full swing before the module is disturbed; otherwise the
        // stop could be over before the first send.
        while (sends < 50)
            std::this_thread::yield();
        // Odd rounds change the port and then stop, even rounds stop at once, so both are met by
        // running sends.
        if (round % 2)
            module.ResetPort(testsupport::FreePort());
        module.Uninit();
        // Set only after Uninit has returned: the sends have to overlap the stop and go on after
        // it. The join then comes before the client entry, which the thread uses by reference,
        // goes out of scope.
        stop = true;
        sender.join();
    }
}

} // namespace

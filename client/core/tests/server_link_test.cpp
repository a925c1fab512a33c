// The server link on its own: the death schedule on stepped ticks, what it
// takes from whom (two servers on one host, strangers, late login answers,
// port changes), its bounds, and every request it sends read back through the
// server's own request decoder over a real loopback socket.
#include <string.h>

#include <chrono>
#include <functional>
#include <map>
#include <vector>

#include "CServerMutualModule.h"
#include "CUdpSocket.h"
#include "ClientCtrlMsg.h"
#include "ClientDBTest.h"
#include "SrvCtrlMsg.h"
#include "TestSupport.h"

using namespace clientcore;

namespace {

// A control-message queue the test empties: the messages taken, by type and server.
struct Taken {
    int type;
    int serverId;
    std::vector<uint8_t> record;
};

// Copies each record into a Taken before the message is freed, so the result stays valid on its
// own. The queue is left empty, so a later call sees just what came since this one.
std::vector<Taken> Drain(CClientCtrlMsgQueue &queue)
{
    std::vector<Taken> out;
    while (ClientCtrlMsg *m = (ClientCtrlMsg *)queue.PopCtrlMsg()) {
        Taken t{m->nType, m->nServerID, {}};
        // A message without a payload gives an empty record.
        if (m->pData)
            t.record.assign(m->pData, m->pData + m->nLen);
        out.push_back(std::move(t));
        FreeClientCtrlMsg(m);
    }
    return out;
}

int CountOf(const std::vector<Taken> &taken, int type, int serverId)
{
    int n = 0;
    for (const Taken &t : taken)
        n += t.type == type && t.serverId == serverId;
    return n;
}

// Drives a link by hand: TimerTick stands in for the timer thread, Feed for the receiving socket,
// and ProcessQueued turns the datagrams that were fed into control messages, which Drain then
// collects.
class ServerLink : public ClientDBTest {
protected:
    void SetUp() override
    {
        ClientDBTest::SetUp();
        Empty({"orvclient.qmnvr"});
        options_.settings.udpPort = testsupport::FreePort();
        options_.timerThread = false;
        // The lambda reads now_ through the fixture, so moving now_ forward also reaches a link
        // that has already been built.
        options_.clock = [this] { return now_; };
    }

    // A server row (MStatus 1) at address:port; its id.
    int Row(const char *address, int port, const char *user = "admin", const char *password = "pw")
    {
        NvrRow row = {};
        snprintf(row.MNvrIP, sizeof row.MNvrIP, "%s", address);
        // The port is part of the name, so two rows on one host still get different names.
        snprintf(row.MNvrName, sizeof row.MNvrName, "%s:%d", address, port);
        row.MNvrPort = port;
        snprintf(row.MNvrUser, sizeof row.MNvrUser, "%s", user);
        snprintf(row.MNvrPassword, sizeof row.MNvrPassword, "%s", password);
        row.MStatus = 1;
        return local_.DBAddNvrInfo(&row);
    }

    // An unknown server gives -100, which no expected count equals, so a lost entry cannot pass
    // for a count of 0 or 10.
    int Missed(CServerMutualModule &link, int serverId)
    {
        SrvInfo e;
        return link.GetSrvInfoByID(serverId, &e) ? e.nMissed : -100;
    }

    // Hands the datagram over as if it came from ip:port, without a socket. A sign of life counts
    // at once, while a message needs ProcessQueued afterwards.
    static void Feed(CServerMutualModule &link, const Datagram &d, const char *ip, int port)
    {
        link.OnDatagram(d.data(), (int)d.size(), ip, port);
    }

    CServerMutualModule::Options options_;
    std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::now();
};

// Ticks of 50 ms until the first death notice of the server (0: none within limit).
int TicksUntilDead(CServerMutualModule &link, CClientCtrlMsgQueue &queue, int serverId, int limit)
{
    // Ticks count from 1 and the loop stops on the tick that brought the notice, so a second call
    // goes on from exactly there. Draining on each tick also throws away the server's other
    // messages.
    for (int tick = 1; tick <= limit; tick++) {
        link.TimerTick();
        if (CountOf(Drain(queue), MSG_CTRL_SERVER_DEAD, serverId) > 0)
            return tick;
    }
    return 0;
}

TEST_F(ServerLink, DeathComesAtTheThresholdOfTheServersPlace)
{
    // A check comes every 20 ticks and compares the count before raising it; the threshold is 10
    // for a remote server and 30 for a local one. A new entry starts at 10, so a remote one dies
    // at check 1 (tick 20), while a local one reaches 30 at check 21 (tick 420). A sign of life
    // sets the count to 0, which moves these to check 11 (tick 220) and check 31 (tick 620).
    struct Case {
        const char *what;
        const char *address;        // 127.0.0.1 is this computer, 192.0.2.1 is not
        bool signOfLife;            // a liveness datagram right after the add
        int deadAtTick;
    } cases[] = {
        {"remote, never answered: the first check", "192.0.2.1", false, 20},
        {"local, never answered: 20 checks more", "127.0.0.1", false, 21 * 20},
        {"remote, alive once: the check finding 10 increments", "192.0.2.1", true, 11 * 20},
        {"local, alive once: the check finding 30 increments", "127.0.0.1", true, 31 * 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Empty({"orvclient.qmnvr"});
        // A fresh queue and link for each case start the tick count anew; ticks left over from the
        // case before would shift the expected numbers.
        CClientCtrlMsgQueue queue;
        CServerMutualModule link(local_, queue, options_);
        int port = testsupport::FreePort();
        int id = Row(c.address, port);
        ASSERT_EQ(1, link.AddServer(id, c.address, port));
        EXPECT_EQ(10, Missed(link, id));
        if (c.signOfLife)
            Feed(link, EncodeCodeOnly(SRV_LIVENESS), c.address, port);
        // The limit of 800 ticks lies beyond the latest expected death at 620, so a late notice
        // shows its real tick rather than 0.
        EXPECT_EQ(c.deadAtTick, TicksUntilDead(link, queue, id, 40 * 20));
        // Told again every second until a sign of life, which ends it.
        EXPECT_EQ(20, TicksUntilDead(link, queue, id, 20));
        Feed(link, EncodeCodeOnly(SRV_LOGIN_SUCCESS), c.address, port);
        // Read before ProcessQueued: the count is cleared when the datagram arrives, not when it
        // is processed.
        EXPECT_EQ(0, Missed(link, id));
        link.ProcessQueued();
        std::vector<Taken> after = Drain(queue);
        EXPECT_EQ(1, CountOf(after, MSG_CTRL_LOGIN_SUCCESS, id));
    }
}

TEST_F(ServerLink, TwoServersOnOneHostAreToldApartByPort)
{
    CClientCtrlMsgQueue queue;
    CServerMutualModule link(local_, queue, options_);
    int portA = testsupport::FreePort(), portB = testsupport::FreePort();
    int a = Row("192.0.2.1", portA), b = Row("192.0.2.1", portB);
    ASSERT_EQ(1, link.AddServer(a, "192.0.2.1", portA));
    ASSERT_EQ(1, link.AddServer(b, "192.0.2.1", portB));

    // Only the second answers: the first is the one that dies.
    for (int second = 0; second < 15; second++) {
        // Fed before the ticks, because b also starts at 10 and would be declared dead at the
        // first check. After that its count goes from 0 to 1 in each round and is cleared again,
        // far from the threshold of 10.
        Feed(link, EncodeCodeOnly(SRV_LIVENESS), "192.0.2.1", portB);
        for (int t = 0; t < 20; t++)
            link.TimerTick();
    }
    std::vector<Taken> taken = Drain(queue);
    EXPECT_GT(CountOf(taken, MSG_CTRL_SERVER_DEAD, a), 0);
    EXPECT_EQ(0, CountOf(taken, MSG_CTRL_SERVER_DEAD, b));

    // A notice is the sending server's, not the host's first.
    Feed(link, EncodeResult(SRV_IPC_ALARM_START, 7), "192.0.2.1", portB);
    // Start and stop are different message types, so one drain shows which server each was
    // credited to.
    Feed(link, EncodeResult(SRV_IPC_ALARM_STOP, 7), "192.0.2.1", portA);
    link.ProcessQueued();
    taken = Drain(queue);
    EXPECT_EQ(1, CountOf(taken, MSG_CTRL_IPC_ALARM_START, b));
    EXPECT_EQ(1, CountOf(taken, MSG_CTRL_IPC_ALARM_STOP, a));

    SrvInfo e;
    ASSERT_TRUE(link.GetSrvInfoByAddress("192.0.2.1", portB, &e));
    EXPECT_EQ(b, e.nServerID);
    // Removing one keeps the other's queued messages.
    Feed(link, EncodeResult(SRV_IPC_ALARM_START, 8), "192.0.2.1", portA);
    Feed(link, EncodeResult(SRV_IPC_ALARM_START, 9), "192.0.2.1", portB);
    // Both alarms are already in the control queue when a is removed, so the removal has to take
    // a's message out of that queue too.
    link.ProcessQueued();
    EXPECT_EQ(1, link.RemoveServer(a));
    taken = Drain(queue);
    EXPECT_EQ(0, CountOf(taken, MSG_CTRL_IPC_ALARM_START, a));
    EXPECT_EQ(1, CountOf(taken, MSG_CTRL_IPC_ALARM_START, b));
}

TEST_F(ServerLink, OnlyWhatAServerOfTheLinkMaySendIsTaken)
{
    CClientCtrlMsgQueue queue;
    CServerMutualModule link(local_, queue, options_);
    int port = testsupport::FreePort(), stranger = testsupport::FreePort();
    int id = Row("127.0.0.1", port);
    ASSERT_EQ(1, link.AddServer(id, "127.0.0.1", port));

    // The order of the rows matters at the end: the port change is reported for id, yet the last
    // row's datagram from the old port still counts as the server's. Taking the notice therefore
    // does not move the entry to the new port by itself.
    struct Case {
        const char *what;
        Datagram datagram;
        const char *ip;
        int port;
        int type;          // -1: dropped
        int serverId;
    } cases[] = {
        {"a notice from the server", EncodeResult(SRV_IPC_ALARM_START, 3), "127.0.0.1", port, MSG_CTRL_IPC_ALARM_START,
         id},
        {"the same notice from another port", EncodeResult(SRV_IPC_ALARM_START, 3), "127.0.0.1", stranger, -1, 0},
        {"the same notice from another host", EncodeResult(SRV_IPC_ALARM_START, 3), "10.9.9.9", port, -1, 0},
        {"a camera change from a stranger", EncodeCodeOnly(SRV_IPC_CHANGED), "127.0.0.1", stranger, -1, 0},
        {"a login acceptance nobody asked for", EncodeCodeOnly(SRV_LOGIN_SUCCESS), "127.0.0.1", stranger, -1, 0},
        {"a probe answer from anyone", EncodeServerInfo("hub", "10.1.2.3", "8001"), "10.1.2.3", stranger,
         MSG_CTRL_SERVER_INFO, 0},
        {"the server's port change from its new port", EncodeServerPortChanged(0, port), "127.0.0.1", stranger,
         MSG_CTRL_SERVER_PORT_CHANGED, id},
        {"a port change naming no server's port", EncodeServerPortChanged(0, stranger + 1), "127.0.0.1", stranger, -1,
         0},
        {"a liveness datagram: a sign of life, no message", EncodeCodeOnly(SRV_LIVENESS), "127.0.0.1", port, -1, 0},
    };
    long strangers = link.GetCounters().strangers;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Feed(link, c.datagram, c.ip, c.port);
        // Processed and drained for each row, so a message can only belong to the row just fed.
        link.ProcessQueued();
        std::vector<Taken> taken = Drain(queue);
        if (c.type < 0) {
            EXPECT_TRUE(taken.empty());
        } else {
            ASSERT_EQ(1u, taken.size());
            EXPECT_EQ(c.type, taken[0].type);
            EXPECT_EQ(c.serverId, taken[0].serverId);
        }
    }
    // The five are the notices from another port and another host, the camera change, the unasked
    // login acceptance and the port change that names no server. The probe answer and the valid
    // port change come from unknown senders too, but are taken and not counted.
    EXPECT_EQ(strangers + 5, link.GetCounters().strangers);
}

TEST_F(ServerLink, ALoginAnswerIsTakenForTenSecondsAfterTheLogin)
{
    CClientCtrlMsgQueue queue;
    CServerMutualModule link(local_, queue, options_);
    // The login below is really sent, so the link needs its socket open first.
    ASSERT_EQ(0, link.Init());
    int dialog = testsupport::FreePort();
    // A server dialog's login, without a table entry.
    ASSERT_EQ(0, link.SendLoginMessageToServer("admin", "pw", "127.0.0.1", dialog));
    // The threads stop; the answers are fed and processed by hand on a stepped clock.
    link.UnInit();
    // The answers arrive 9 and 11 seconds after the login, on either side of the limit. Both are
    // processed at 11 seconds, yet the first is taken, so the age is judged on arrival. The
    // pending login also outlasts UnInit.
    now_ += std::chrono::seconds(9);
    Feed(link, EncodeCodeOnly(SRV_LOGIN_FAIL), "127.0.0.1", dialog);
    now_ += std::chrono::seconds(2);
    Feed(link, EncodeCodeOnly(SRV_LOGIN_SUCCESS), "127.0.0.1", dialog);
    link.ProcessQueued();
    std::vector<Taken> taken = Drain(queue);
    // The dialog's address has no table entry, so its answer carries server id 0.
    EXPECT_EQ(1, CountOf(taken, MSG_CTRL_LOGIN_FAIL, 0));
    EXPECT_EQ(0, CountOf(taken, MSG_CTRL_LOGIN_SUCCESS, 0));
}

TEST_F(ServerLink, QueuesAreBoundedAndCountWhatTheyDrop)
{
    // Set before the link is built from these options. With 8 places for datagrams and 5 for
    // messages, both bounds are reached in one run.
    options_.queueLimit = 8;
    CClientCtrlMsgQueue queue(5);
    CServerMutualModule link(local_, queue, options_);
    int port = testsupport::FreePort();
    int id = Row("192.0.2.1", port);
    ASSERT_EQ(1, link.AddServer(id, "192.0.2.1", port));
    for (int i = 0; i < 20; i++)
        Feed(link, EncodeResult(SRV_IPC_ALARM_START, i), "192.0.2.1", port);
    // Of 20 datagrams 8 are kept and 12 dropped; processing those 8 fills the 5 message places and
    // drops 3.
    EXPECT_EQ(8, link.GetQueuedDatagrams());
    EXPECT_EQ(12, link.GetCounters().queueFull);
    EXPECT_EQ(8, link.ProcessQueued());
    EXPECT_EQ(5, queue.GetCtrlMsgCount());
    EXPECT_EQ(3, link.GetCounters().ctrlQueueFull);
    // The first ones are kept, in order.
    std::vector<Taken> taken = Drain(queue);
    ASSERT_EQ(5u, taken.size());
    // Offset 4 lies just behind the four-byte code and holds the number that was fed. Reading 0 to
    // 4 shows that a full queue refuses the newcomer instead of pushing out the oldest.
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(i, GetInt(taken[i].record.data(), (int)taken[i].record.size(), 4));

    // Too short for a code, or a code the client does not read.
    const uint8_t three[3] = {110, 0, 0};
    // Sent from the known server's own port, so neither this datagram nor the next is turned away
    // as a stranger's before its length or code is looked at.
    link.OnDatagram(three, 3, "192.0.2.1", port);
    Feed(link, EncodeCodeOnly(999), "192.0.2.1", port);
    link.ProcessQueued();
    EXPECT_TRUE(Drain(queue).empty());
    EXPECT_EQ(1, link.GetCounters().shortDatagrams);
    EXPECT_EQ(1, link.GetCounters().unknownCodes);
}

TEST_F(ServerLink, AServerWithoutAnAddressIsNeverSentTo)
{
    CClientCtrlMsgQueue queue;
    CServerMutualModule link(local_, queue, options_);
    // Started first, so the refusals below cannot be put down to a link that has no open socket.
    ASSERT_EQ(0, link.Init());
    // An empty address would broadcast the login, password and all.
    EXPECT_EQ(-1, link.AddServer(Row("", 9), "", 9));
    EXPECT_EQ(0, link.GetServerCount());
    const char probe[] = "x";
    EXPECT_EQ(-1, link.SendUdpMsgToServer("", 9, probe, 1));
    EXPECT_EQ(-1, link.SendLoginMessageToServer("admin", "pw", "", 9));
    // No entry has this id, so there is no address to send to.
    EXPECT_EQ(-1, link.SendIpcChangedMsgToServer(12345));
}

TEST_F(ServerLink, EveryRequestReachesTheServersDecoderAsSent)
{
    CUdpSocket server;
    int port = testsupport::FreePort();
    // Bound before the link starts, so the login that Init sends waits in this socket until it is
    // read.
    ASSERT_EQ(0, server.Bind(port));
    CClientCtrlMsgQueue queue;
    CServerMutualModule link(local_, queue, options_);
    // AddServer is given no user or password, so they have to come from this row. The quotes,
    // percent sign and backslash must pass through both the database and the datagram unchanged.
    int id = Row("127.0.0.1", port, "op'er", "p@ss:/#?%'\\ w");
    ASSERT_EQ(1, link.AddServer(id, "127.0.0.1", port));
    ASSERT_EQ(0, link.Init());

    uint8_t buf[65536];
    // Tries the receive up to 40 times, so a datagram may arrive a little late. It returns the
    // next one whatever it is, so the checks below rely on each request sending exactly one
    // datagram, in order.
    auto Next = [&](std::vector<uint8_t> *out) {
        for (int i = 0; i < 40; i++) {
            int n = server.RecvFrom(buf, sizeof buf, nullptr, nullptr);
            if (n > 0) {
                out->assign(buf, buf + n);
                return true;
            }
        }
        return false;
    };
    std::vector<uint8_t> got;
    ASSERT_TRUE(Next(&got)) << "Init logs in to the table's servers";
    LoginRequest login;
    ASSERT_EQ(DECODE_OK, DecodeLogin(got.data(), (int)got.size(), &login));
    EXPECT_STREQ("op'er", login.szUser);
    EXPECT_STREQ("p@ss:/#?%'\\ w", login.szPassword);

    // Each send runs inside the loop, not while the table is built. ipcId is the camera id the
    // decoder must find, 0 where the request names none; for camera control that is 9, the third
    // argument.
    struct Case {
        const char *what;
        std::function<int()> send;
        int code;
        int ctrlType;
        int ipcId;
    } cases[] = {
        {"cameras changed", [&] { return link.SendIpcChangedMsgToServer(id); }, CLT_IPC_CHANGED,
         SRV_CTRL_CAMERAS_CHANGED, 0},
        {"schedules", [&] { return link.SendScheduleChangedMsgToServer(id); }, CLT_SCHEDULE_CHANGED,
         SRV_CTRL_SCHEDULES_CHANGED, 0},
        {"camera info", [&] { return link.SendGetIpcInfoMsgToServer(id, 17); }, CLT_GET_IPC_INFO,
         SRV_CTRL_CAMERA_INFO, 17},
        {"tour points", [&] { return link.SendGetTourPointsMsgToServer(id, 5, 2); }, CLT_GET_TOUR_POINTS,
         SRV_CTRL_TOUR_POINTS, 5},
        {"camera control", [&] { return link.SendIpcControlMsgToServer(id, 3, 9, 4, "preset"); }, CLT_IPC_CONTROL,
         SRV_CTRL_CAMERA_CONTROL, 9},
        {"camera network", [&] { return link.SendIpcNetworkMsgToServer(id, 4, "10.0.0.9", "255.0.0.0", "10.0.0.1"); },
         CLT_SET_IPC_NETWORK, SRV_CTRL_SET_CAMERA_NETWORK, 4},
        {"server port", [&] { return link.SendServerPortMsgToServer(id, EncodeSetServerPort(34001)); },
         CLT_SET_SERVER_PORT, SRV_CTRL_SET_SERVER_PORT, 0},
        {"partition scan", [&] { return link.SendPartitionScanMsgToServer(id); }, CLT_PARTITION_SCAN,
         SRV_CTRL_PARTITION_SCAN, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(0, c.send());
        ASSERT_TRUE(Next(&got));
        EXPECT_EQ(c.code, DatagramCode(got.data(), (int)got.size()));
        const RequestInfo *info = FindRequest(c.code);
        ASSERT_NE(nullptr, info);
        // Each request has a fixed size in the request table, and the datagram must match it to
        // the byte.
        EXPECT_EQ(info->size, (int)got.size());
        SrvCtrlMsg *msg = nullptr;
        ASSERT_EQ(DECODE_OK, DecodeCtrlRequest(got.data(), (int)got.size(), 1, &msg));
        EXPECT_EQ(c.ctrlType, msg->nCommand);
        EXPECT_EQ(c.ipcId, msg->nIPCID);
        // The payload's type depends on the code, so it is cast only under the matching one.
        if (c.code == CLT_IPC_CONTROL)
            EXPECT_STREQ("preset", ((IpcControlPayload *)msg->pData)->szParam);
        if (c.code == CLT_SET_SERVER_PORT)
            EXPECT_EQ(34001, *(int *)msg->pData);
        // The decoder hands over a message of its own for each request, and the caller frees it
        // once the payload has been read.
        FreeSrvCtrlMsg(msg);
    }

    // The close logs out before the threads stop.
    link.UnInit();
    // Nothing was sent between the last request and the close, so the next datagram must be the
    // logout.
    ASSERT_TRUE(Next(&got));
    char user[256];
    ASSERT_EQ(DECODE_OK, DecodeLogout(got.data(), (int)got.size(), user));
    EXPECT_STREQ("op'er", user);
    // UnInit also empties the server table.
    EXPECT_EQ(0, link.GetServerCount());
}

} // namespace

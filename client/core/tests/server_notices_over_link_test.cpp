// A started frame with its link's threads on a real loopback socket, and
// ProtocolClients entered as its servers: their notices reach the event
// objects (a disabled channel's and a stranger's do not), a flood of
// oversized counts and random datagrams stays within the link's bounds, and
// the close logs out of each server and ends every thread in a bound.
#include <dirent.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "FrameTest.h"
#include "ProtocolClient.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocator interface (its header is not installed here).
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

using namespace clientcore;
using testsupport::ProtocolClient;

namespace {

const char *kHost = "127.0.0.1";

// The bytes the heap holds for the program now (a sanitizer's own count when
// it runs: its quarantine of freed blocks is no part of the program's memory).
size_t LiveHeapBytes()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

int ThreadCount()
{
    int n = 0;
    if (DIR *d = opendir("/proc/self/task")) {
        while (struct dirent *e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

class ServerNoticesOverLink : public FrameTest {
protected:
    // The events until count have come or ms have passed.
    std::vector<std::string> EventsWithin(size_t count, int ms)
    {
        std::vector<std::string> all;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (all.size() < count && std::chrono::steady_clock::now() < end) {
            for (std::string &e : Events())
                all.push_back(std::move(e));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return all;
    }
    void Send(ProtocolClient &from, const Datagram &d) { from.Send(kHost, frame_->Link().GetPort(), d); }
};

TEST_F(ServerNoticesOverLink, AlarmsAndRecordStateReachTheEventsOfEnabledChannelsOnly)
{
    ProtocolClient server, stranger;
    int id = Server("hub", server.port());
    int on = Channel(id, 7, 1);
    Channel(id, 8, 0);
    CMainFrame &frame = MakeFrame();
    ASSERT_EQ(1, frame.Link().AddServer(id, kHost, server.port()));
    frame.Start(false);
    // The link logs in to it at its start.
    EXPECT_EQ(CLT_USER_LOGIN, server.ExpectCode({CLT_USER_LOGIN}));

    // What must change nothing goes first: once the enabled channel's events
    // are in, these were handled before them.
    Send(stranger, EncodeResult(SRV_IPC_ALARM_START, 7));
    Send(stranger, EncodeRecordState(1, 7));
    Send(server, EncodeResult(SRV_IPC_ALARM_START, 8));
    Send(server, EncodeRecordState(1, 8));
    Send(server, EncodeResult(SRV_IPC_ALARM_STOP, 8));
    Send(server, EncodeResult(SRV_IPC_ALARM_START, 7));
    Send(server, EncodeRecordState(1, 7));
    Send(server, EncodeResult(SRV_IPC_ALARM_STOP, 7));
    Send(server, EncodeRecordState(0, 7));
    std::string ch = std::to_string(on);
    std::vector<std::string> expected = {"cameraAlarm(" + ch + ",1)", "recordState(" + ch + ",1)",
                                         "cameraAlarm(" + ch + ",0)", "recordState(" + ch + ",0)"};
    EXPECT_EQ(expected, EventsWithin(expected.size(), 10000));
    EXPECT_TRUE(frame.Devices().WaitIdle(10000));
    EXPECT_EQ(std::vector<std::string>{}, Events());
    EXPECT_GE(frame.Link().GetCounters().strangers, 2);
}

TEST_F(ServerNoticesOverLink, OversizedCountsAndAFloodOfRandomDatagramsStayBounded)
{
    ProtocolClient server;
    int id = Server("hub", server.port());
    int on = Channel(id, 7, 1);
    CMainFrame &frame = MakeFrame();
    ASSERT_EQ(1, frame.Link().AddServer(id, kHost, server.port()));
    frame.Start(false);
    QObject presetDialog;
    context_->dialogs.Register(DialogSlot::PresetDlg, &presetDialog, id);

    // A preset list claiming 100,000 entries in one datagram.
    PresetEntry presets[PRESETS_PER_DATAGRAM] = {};
    Datagram list = EncodePresetList(0, PRESETS_PER_DATAGRAM, PRESETS_ASKED, 0, presets);
    const int count = 100000;
    memcpy(&list[8], &count, 4);
    Send(server, list);
    EXPECT_EQ(std::vector<std::string>{"presetList(128,255,0)"}, EventsWithin(1, 10000));

    // 100,000 datagrams from the server itself, so none is refused as a
    // stranger's: most with a code the client reads, any length up to what it
    // reads, random bytes after the code.
    std::mt19937 random(21);
    std::vector<int> codes;
    for (const ServerAnswerInfo &a : AllServerAnswers())
        codes.push_back(a.code);
    const size_t before = LiveHeapBytes();
    std::atomic<bool> flooding{true};
    std::atomic<size_t> peak{before};
    std::atomic<int> peakDatagrams{0}, peakMessages{0};
    std::thread sampler([&] {
        while (flooding) {
            peak = std::max(peak.load(), LiveHeapBytes());
            peakDatagrams = std::max(peakDatagrams.load(), frame.Link().GetQueuedDatagrams());
            peakMessages = std::max(peakMessages.load(), context_->CtrlMsgs().GetCtrlMsgCount());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::vector<uint8_t> bytes(SIZE_PRESET_LIST);
    for (int i = 0; i < 100000; i++) {
        size_t len = random() % 50 == 0 ? 1 + random() % SIZE_PRESET_LIST : 1 + random() % 1024;
        for (size_t k = 0; k < len; k++)
            bytes[k] = (uint8_t)random();
        if (len >= 4 && random() % 4 != 0) {
            int code = codes[random() % codes.size()];
            memcpy(bytes.data(), &code, 4);
        }
        server.SendBytes(kHost, frame.Link().GetPort(), bytes.data(), (int)len);
        // A short pause now and then, so the link takes more than the
        // socket's buffer would hold.
        if (i % 200 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    flooding = false;
    sampler.join();

    // Both queues stay at their bounds, and the heap grows by what they hold:
    // 1,024 records each, few of them the 33,300-byte preset lists, a few MB.
    // Unbounded, the tens of thousands of messages taken would pass 32 MB.
    LinkCounters dropped = frame.Link().GetCounters();
    printf("flood: heap peak +%zu kB, queues peak %d datagrams and %d messages; dropped %ld datagrams and %ld "
           "messages at the bounds, %ld short, %ld unknown\n",
           (peak.load() - before) >> 10, peakDatagrams.load(), peakMessages.load(), dropped.queueFull,
           dropped.ctrlQueueFull, dropped.shortDatagrams, dropped.unknownCodes);
    const size_t bound = 32u << 20;
    EXPECT_LE(peakDatagrams.load(), options_.link.queueLimit);
    EXPECT_LE(peakMessages.load(), context_->CtrlMsgs().Limit());
    EXPECT_LT(peak.load() - before, bound) << "heap grew by " << ((peak.load() - before) >> 20) << " MB";

    // The server is still the link's, and its next notice still arrives.
    Events();
    context_->dialogs.Unregister(DialogSlot::PresetDlg, &presetDialog);
    ASSERT_TRUE(frame.Devices().WaitIdle(30000));
    for (int i = 0; i < 100 && context_->CtrlMsgs().GetCtrlMsgCount() > 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(frame.Devices().WaitIdle(30000));
    Events();
    SrvInfo entry;
    EXPECT_TRUE(frame.Link().GetSrvInfoByID(id, &entry));
    Send(server, EncodeResult(SRV_IPC_ALARM_START, 7));
    std::vector<std::string> after = EventsWithin(1, 10000);
    EXPECT_NE(after.end(), std::find(after.begin(), after.end(), "cameraAlarm(" + std::to_string(on) + ",1)"));
}

TEST_F(ServerNoticesOverLink, CloseLogsOutOfEachServerAndEndsEveryThreadInABound)
{
    options_.link.timerThread = true;
    ProtocolClient first, second;
    int a = Server("hub-a", first.port()), b = Server("hub-b", second.port());
    CMainFrame &frame = MakeFrame();
    const int threadsBefore = ThreadCount();
    ASSERT_EQ(1, frame.Link().AddServer(a, kHost, first.port()));
    ASSERT_EQ(1, frame.Link().AddServer(b, kHost, second.port()));
    frame.Start(false);
    EXPECT_EQ(CLT_USER_LOGIN, first.ExpectCode({CLT_USER_LOGIN}));
    EXPECT_EQ(CLT_USER_LOGIN, second.ExpectCode({CLT_USER_LOGIN}));
    // Both stay alive for the link while it runs.
    first.Send(kHost, frame.Link().GetPort(), EncodeCodeOnly(SRV_LIVENESS));
    second.Send(kHost, frame.Link().GetPort(), EncodeCodeOnly(SRV_LIVENESS));
    EXPECT_GT(ThreadCount(), threadsBefore);

    auto start = std::chrono::steady_clock::now();
    frame.Close();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The link's threads stop within a tick; the rest wait on nothing.
    EXPECT_LT(seconds, 3.0);
    EXPECT_EQ(threadsBefore, ThreadCount());
    EXPECT_FALSE(frame.Link().IsRunning());
    EXPECT_EQ(CLT_USER_LOGOUT, first.ExpectCode({CLT_USER_LOGOUT}));
    EXPECT_EQ(CLT_USER_LOGOUT, second.ExpectCode({CLT_USER_LOGOUT}));
}

} // namespace

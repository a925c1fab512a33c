// Publishing and deleting streams while clients play them: two independent
// clients share one stream, a delete ends both and stops every read of the
// owner's descriptor, and the name is free again at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "RtspE2E.h"
#include "TestSupport.h"

using namespace rtspe2e;
using testsupport::ChildProcess;
using testsupport::TempDir;

namespace {

// Exercises how a CLiveTransmit server handles stream names: publishing, playing, refusing,
// deleting and shutting down. Each test starts with its own server and a source opened on the
// shared camera's main stream. The first two tests publish that source, play it with outside
// programs and use its read counter to tell whether the server still pulls data. The last test
// needs no camera data: worker threads publish stub sessions while Free runs. The source is
// declared before the server, so the server is destroyed first, while the session it was given
// still exists.
class RtspPublish : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Camera().Running()) << Camera().error();
        ASSERT_TRUE(source.Open(Camera().Url("h264main"))) << source.error;
        server = StartServer();
        ASSERT_TRUE(server->IsInit());
    }
    RtspTestSource source;
    std::unique_ptr<CLiveTransmit> server;
};

// Gives -1 for a file that does not exist, so a poll that runs before gst-launch has created its
// output just compares as too small.
long FileSize(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

// One client plays over TCP and the other over UDP, so the delete has to end both kinds of
// transport.
TEST_F(RtspPublish, TwoClientsShareAStreamAndADeleteEndsBoth)
{
    ASSERT_EQ(0, server->AddServerMediaSession(&source.Transmit(), "main3"));
    TempDir dir("rtsppub");
    std::string out = dir / "gst.h264";
    ChildProcess gst;
    ASSERT_TRUE(gst.Start({"gst-launch-1.0", "-q", "rtspsrc", "location=" + Url(server->GetPort(), "main3", "", ""),
                           "user-id=" + std::string(kUser), "user-pw=" + std::string(kPassword), "protocols=tcp",
                           "latency=0", "!", "rtph264depay", "!", "h264parse", "!", "filesink",
                           "location=" + out},
                          {}, dir / "gst.out", dir / "gst.err"));
    // Written by the reader thread, so it may only be read after reader.join().
    rtspe2e::Run ffmpeg;
    auto started = std::chrono::steady_clock::now();
    std::thread reader([&] { ffmpeg = FfmpegDecode(Url(server->GetPort(), "main3"), "udp", 60); });

    // More than 20000 bytes on disk show that the TCP client is really receiving video before the
    // delete.
    ASSERT_TRUE(testsupport::WaitFor([&] { return FileSize(out) > 20000; }, std::chrono::seconds(20)))
        << testsupport::ReadFile(dir / "gst.err");
    // Nothing watches ffmpeg's progress, so this pause gives the UDP client time to start playing
    // too.
    std::this_thread::sleep_for(std::chrono::seconds(2));

    ASSERT_EQ(0, server->DeleteServerMediaSession("MAIN3"));   // names match without regard to case
    // Raised only after the delete has returned, as reads made while it was still running are
    // allowed. The counter is sampled here for the same reason.
    source.deleted = true;
    int callsAtDelete = source.calls;

    reader.join();
    // Measured from ffmpeg's start, so it includes the wait for the file and the pause. If the
    // file took 3 s, 5 s are gone at the delete and ffmpeg has 25 s left to end.
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(seconds, 30.0) << ffmpeg.output;
    EXPECT_GE(gst.Wait(std::chrono::seconds(15)), 0) << "rtspsrc still running after the delete";
    // Leaves half a second in which a leftover read would show up in either counter below.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(0, source.callsAfterDelete.load());
    EXPECT_EQ(callsAtDelete, source.calls.load());

    // The name is free again at once.
    source.deleted = false;
    // Publishes the same session object again. The flag is cleared first, because the reads that
    // now begin are legitimate.
    ASSERT_EQ(0, server->AddServerMediaSession(&source.Transmit(), "main3"));
    rtspe2e::Run probe = FfprobeCodecs(Url(server->GetPort(), "main3"), "tcp");
    EXPECT_EQ(0, probe.rc) << probe.output;
}

TEST_F(RtspPublish, SecondPublishOfANameIsRefusedAndTheFirstKeepsServing)
{
    ASSERT_EQ(0, server->AddServerMediaSession(&source.Transmit(), "main3"));
    RtspTestSource other;
    ASSERT_TRUE(other.Open(Camera().Url("h264sub"))) << other.error;
    EXPECT_EQ(-1, server->AddServerMediaSession(&other.Transmit(), "main3"));
    // Differs from the published name only in case, and still counts as the same name.
    EXPECT_EQ(-1, server->AddServerMediaSession(&other.Transmit(), "Main3"));
    rtspe2e::Run probe = FfprobeCodecs(Url(server->GetPort(), "main3"), "tcp");
    EXPECT_EQ(0, probe.rc) << probe.output;
    EXPECT_EQ(0, other.calls.load());   // the refused descriptor is never read
    // Deleting a name that was never published is an error, not a silent success.
    EXPECT_EQ(-1, server->DeleteServerMediaSession("main4"));
}

TEST_F(RtspPublish, CodecOutsideTheTableAndCallsBeforeInitAreRefused)
{
    CTransmitSession odd;
    // The session itself accepts the codec number 12345, so the refusal below comes from the
    // server when it is asked to publish it.
    ASSERT_EQ(0, odd.Init(nullptr, TRANSMIT_STREAM_MAIN, 12345, 0, nullptr, 0));
    EXPECT_EQ(-1, server->AddServerMediaSession(&odd, "main5"));
    // The refused publish must leave no entry behind, so there is nothing to delete.
    EXPECT_EQ(-1, server->DeleteServerMediaSession("main5"));

    // Never initialised, so each call on it has to return -1, Free included.
    CLiveTransmit idle;
    EXPECT_EQ(-1, idle.AddServerMediaSession(&source.Transmit(), "main1"));
    EXPECT_EQ(-1, idle.AddRTSPUser("a", "b"));
    EXPECT_EQ(-1, idle.Free());
    CLiveTransmit taken;
    EXPECT_EQ(-1, taken.Init(server->GetPort()));   // the port is in use
    EXPECT_EQ(-1, server->Init(server->GetPort()));  // already started
}

// One unauthenticated DESCRIBE on a fresh connection (answered with 401 by
// the digest check, or refused once the server is gone).
void KnockWithDescribe(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return;
    // Limits the wait for an answer to 200 ms, so a server that goes silent during shutdown cannot
    // keep the knocker thread from seeing stop.
    struct timeval tv = {0, 200 * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0) {
        std::string req = "DESCRIBE rtsp://127.0.0.1:" + std::to_string(port) + "/free0 RTSP/1.0\r\nCSeq: 1\r\n\r\n";
        // The server may close the connection at any moment. Without MSG_NOSIGNAL, writing to a
        // closed socket would raise SIGPIPE and end the whole test process.
        if (send(fd, req.data(), req.size(), MSG_NOSIGNAL) > 0) {
            char buf[512];
            (void)recv(fd, buf, sizeof(buf), 0);
        }
    }
    close(fd);
}

// A camera reconnect or a player's file switch may publish or delete while
// the server shuts down: Free ends in bounded time, and every call that comes
// after it returns -1 at once without touching what Free destroyed.
TEST_F(RtspPublish, PublishAndDeleteRacingFreeEndAndLaterCallsAreRefused)
{
    const int kThreads = 4;
    std::vector<std::unique_ptr<CTransmitSession>> sessions;
    for (int i = 0; i < kThreads; i++) {
        sessions.emplace_back(new CTransmitSession);
        ASSERT_EQ(0, sessions.back()->Init(nullptr, TRANSMIT_STREAM_MAIN, RELAY_CODEC_H264, 0, nullptr, 0));
        // The callback never delivers data, so these sessions can be published without a camera.
        sessions.back()->SetGetDataCallBack([](void *, int, _av_data *, int, uint32_t *) { return -1; });
    }
    std::atomic<bool> freed{false}, stop{false};
    std::atomic<int> published{0}, lateAccepted{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < kThreads; i++) {
        workers.emplace_back([&, i] {
            std::string name = "free" + std::to_string(i);
            while (!stop) {
                // Sampled before the three calls. A call that began before Free ended may still
                // succeed, so a 0 counts as late only if freed was already set when the round
                // started.
                bool after = freed;
                int a = server->AddServerMediaSession(sessions[i].get(), name.c_str());
                int d = server->DeleteServerMediaSession(name.c_str());
                int u = server->AddRTSPUser(name.c_str(), "pw");
                if (a == 0)
                    published++;
                if (after && (a == 0 || d == 0 || u == 0))
                    lateAccepted++;
            }
        });
    }
    int port = server->GetPort();
    std::thread knocker([&] {
        while (!stop)
            KnockWithDescribe(port);
    });
    // Waits for 20 successful publishes, so that Free meets workers that are already in full
    // swing.
    ASSERT_TRUE(testsupport::WaitFor([&] { return published >= 20; }, std::chrono::seconds(20)));
    // Free runs on its own thread so that the wait for it can be bounded.
    auto freeing = std::async(std::launch::async, [&] { return server->Free(); });
    bool ended = freeing.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // Returning from the test is no way out here: the destructor of a future from std::async
    // blocks until its task ends, so a stuck Free would hang the test run.
    if (!ended) {
        ADD_FAILURE() << "Free did not end within 20 s";
        std::abort();   // the workers are stuck on a loop that is gone
    }
    EXPECT_EQ(0, freeing.get());
    freed = true;
    // Calls after Free are refused at once.
    auto late = std::chrono::steady_clock::now();
    EXPECT_EQ(-1, server->AddServerMediaSession(sessions[0].get(), "free9"));
    EXPECT_EQ(-1, server->DeleteServerMediaSession("free9"));
    EXPECT_EQ(-1, server->DelRTSPUser("free9"));
    EXPECT_LT(std::chrono::steady_clock::now() - late, std::chrono::milliseconds(100));
    // Lets the workers go through more rounds with freed set; those are the rounds that can raise
    // lateAccepted.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop = true;
    for (auto &t : workers)
        t.join();
    knocker.join();
    EXPECT_EQ(0, lateAccepted.load());
    EXPECT_EQ(-1, server->Free());
    EXPECT_FALSE(server->IsInit());
}

} // namespace

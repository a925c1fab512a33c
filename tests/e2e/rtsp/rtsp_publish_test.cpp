// Publishing and deleting streams while clients play them: two independent
// clients share one stream, a delete ends both and stops every read of the
// owner's descriptor, and the name is free again at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "RtspE2E.h"
#include "TestSupport.h"

using namespace rtspe2e;
using testsupport::ChildProcess;
using testsupport::TempDir;

namespace {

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

long FileSize(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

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
    rtspe2e::Run ffmpeg;
    auto started = std::chrono::steady_clock::now();
    std::thread reader([&] { ffmpeg = FfmpegDecode(Url(server->GetPort(), "main3"), "udp", 60); });

    ASSERT_TRUE(testsupport::WaitFor([&] { return FileSize(out) > 20000; }, std::chrono::seconds(20)))
        << testsupport::ReadFile(dir / "gst.err");
    std::this_thread::sleep_for(std::chrono::seconds(2));

    ASSERT_EQ(0, server->DeleteServerMediaSession("MAIN3"));   // names match without regard to case
    source.deleted = true;
    int callsAtDelete = source.calls;

    reader.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(seconds, 30.0) << ffmpeg.output;
    EXPECT_GE(gst.Wait(std::chrono::seconds(15)), 0) << "rtspsrc still running after the delete";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(0, source.callsAfterDelete.load());
    EXPECT_EQ(callsAtDelete, source.calls.load());

    // The name is free again at once.
    source.deleted = false;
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
    EXPECT_EQ(-1, server->AddServerMediaSession(&other.Transmit(), "Main3"));
    rtspe2e::Run probe = FfprobeCodecs(Url(server->GetPort(), "main3"), "tcp");
    EXPECT_EQ(0, probe.rc) << probe.output;
    EXPECT_EQ(0, other.calls.load());   // the refused descriptor is never read
    EXPECT_EQ(-1, server->DeleteServerMediaSession("main4"));
}

TEST_F(RtspPublish, CodecOutsideTheTableAndCallsBeforeInitAreRefused)
{
    CTransmitSession odd;
    ASSERT_EQ(0, odd.Init(nullptr, TRANSMIT_STREAM_MAIN, 12345, 0, nullptr, 0));
    EXPECT_EQ(-1, server->AddServerMediaSession(&odd, "main5"));
    EXPECT_EQ(-1, server->DeleteServerMediaSession("main5"));

    CLiveTransmit idle;
    EXPECT_EQ(-1, idle.AddServerMediaSession(&source.Transmit(), "main1"));
    EXPECT_EQ(-1, idle.AddRTSPUser("a", "b"));
    EXPECT_EQ(-1, idle.Free());
    CLiveTransmit taken;
    EXPECT_EQ(-1, taken.Init(server->GetPort()));   // the port is in use
    EXPECT_EQ(-1, server->Init(server->GetPort()));  // already started
}

} // namespace

// Many readers of one live stream, and many short sessions: every reader
// holds a gap-free run of the camera's frames from its first key frame on,
// and connect/describe/play/teardown cycles leave threads, descriptors and
// memory where they were.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "RtspE2E.h"
#include "TestSupport.h"

using namespace rtspe2e;
using testsupport::TempDir;

namespace {

// Compares what readers decode with the frames of a known clip, using the md5 that ffmpeg's
// framemd5 output gives for each frame. Test cameras loop generated clips through the source and
// server to ffmpeg readers, and Md5Column turns both the clip and each reader's output into hash
// lists. The fan-out test walks the lists itself, while the stalled-reader test uses ShapeOf to
// count jumps and unknown frames. The last test decodes nothing: it repeats raw RTSP sessions and
// compares thread, descriptor and memory figures before and after.
std::vector<std::string> Md5Column(const std::string &framemd5)
{
    std::vector<std::string> out;
    std::istringstream in(framemd5);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 2, "0,") == 0)
            out.push_back(line.substr(line.rfind(',') + 1));
    return out;
}

using testsupport::CountEntries;

// Resident memory of this process, which also hosts the server, in kB. The 6 skips the length of
// "VmRSS:", and atol passes over the blanks before the number; -1 means the field was not found.
long RssKb()
{
    std::string status = testsupport::ReadFile("/proc/self/status");
    size_t p = status.find("VmRSS:");
    return p == std::string::npos ? -1 : atol(status.c_str() + p + 6);
}

TEST(RtspFanout, EveryReaderHoldsAGapFreeRunOfTheCamerasFrames)
{
    const int readers = FullSize() ? 50 : 10;
    const int seconds = 10;
    TempDir dir("rtspfan");
    // A clip whose every frame differs (a frame counter), served looped by the camera.
    std::string clip = dir / "count.mp4";
    ASSERT_EQ(0, testsupport::RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                          "testsrc=size=320x240:rate=25", "-t", "8", "-c:v", "libx264", "-preset",
                                          "ultrafast", "-g", "25", "-bf", "0", "-pix_fmt", "yuv420p", clip}));
    std::string direct;
    ASSERT_EQ(0, testsupport::RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", clip, "-f", "framemd5", "-"},
                                         &direct));
    std::vector<std::string> frames = Md5Column(direct);
    // 8 s at 25 fps. The exact count matters because the order check below wraps at the length of
    // this list.
    ASSERT_EQ(200u, frames.size());

    testcam::TestCamera cam;
    testcam::Options options;
    options.files.push_back("count=" + clip);
    ASSERT_TRUE(cam.Start(options)) << cam.error();
    RtspTestSource source;
    ASSERT_TRUE(source.Open(cam.Url("count"))) << source.error;
    auto server = StartServer();
    ASSERT_TRUE(server->IsInit());
    ASSERT_EQ(0, server->AddServerMediaSession(&source.Transmit(), "main1"));

    // Sized before the threads start: each one writes its own element, and the vector must not
    // reallocate meanwhile.
    std::vector<rtspe2e::Run> runs(static_cast<size_t>(readers));
    std::vector<std::thread> threads;
    for (int i = 0; i < readers; ++i)
        threads.emplace_back([&, i] {
            // Over TCP: a datagram lost on a loaded machine is not the server's gap.
            runs[size_t(i)] = FfmpegDecode(Url(server->GetPort(), "main1"), "tcp", seconds,
                                           {"-vsync", "passthrough", "-f", "framemd5"});
        });
    // The counter belongs to the source, so the difference taken after the joins is what the relay
    // received during the reads, whatever the number of readers.
    int packetsBefore = source.videoPackets;
    for (auto &t : threads)
        t.join();
    // A loaded machine slows the camera itself: a reader is measured against
    // what the camera sent while it read, not against the nominal rate.
    const int sent = source.videoPackets - packetsBefore;
    // A quarter of the nominal rate: 10 * 25 / 4 = 62 packets. Below that the run says too little
    // about gaps.
    ASSERT_GT(sent, seconds * 25 / 4) << "the camera hardly sent anything";
    printf("camera packets during the reads: %d; frames per reader:", sent);
    for (auto &r : runs)
        printf(" %zu", Md5Column(r.output).size());
    printf("\n");

    for (int i = 0; i < readers; ++i) {
        SCOPED_TRACE("reader " + std::to_string(i));
        std::vector<std::string> got = Md5Column(runs[size_t(i)].output);
        // Half of what was sent leaves room for connecting and for waiting until a key frame. It
        // also ensures that got[0] exists.
        ASSERT_GT(got.size(), size_t(sent / 2)) << runs[size_t(i)].output.substr(0, 2000);
        // A reader may join anywhere in the loop, so its first frame sets the offset from which
        // the rest is predicted.
        auto first = std::find(frames.begin(), frames.end(), got[0]);
        ASSERT_NE(frames.end(), first) << "the first frame is not one of the camera's";
        size_t at = size_t(first - frames.begin());
        size_t gaps = 0;
        // Frame k should be entry (at + k) modulo the clip length: with at = 190 and k = 15 that
        // is entry 5 of the next loop.
        for (size_t k = 1; k < got.size(); ++k)
            if (got[k] != frames[(at + k) % frames.size()]) {
                ++gaps;
                // Resynchronise so one gap is counted once.
                auto again = std::find(frames.begin(), frames.end(), got[k]);
                // Picks the offset so that (at + k) % size is the frame just found: for k = 15 and
                // entry 30, at = 30 + 200 - 15 = 215, and 230 % 200 = 30. If k is the larger, the
                // unsigned subtraction wraps and adding k undoes it. An unknown frame leaves the
                // offset alone.
                if (again != frames.end())
                    at = size_t(again - frames.begin()) + frames.size() - k;
            }
        EXPECT_EQ(0u, gaps) << got.size() << " frames";
    }
    EXPECT_EQ(0, server->DeleteServerMediaSession("main1"));
}

// The clip's frames as a reader decodes them, by framemd5.
std::vector<std::string> DecodedFrames(const std::string &clip)
{
    std::string md5;
    // The exit code is not looked at; a failed decode shows up in the caller's check of the frame
    // count.
    testsupport::RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", clip, "-f", "framemd5", "-"}, &md5);
    return Md5Column(md5);
}

// Where a reader's decoded frames leave the camera's order: the number of
// jumps, and whether every frame is one of the camera's (a reader that lost
// frames and went on without a key frame shows broken pictures).
struct RunShape {
    // Known frames that do not follow the last known one. Going from the clip's last frame to its
    // first is no jump.
    size_t jumps = 0;
    // Frames whose hash is nowhere in the clip, such as pictures decoded from damaged data.
    size_t foreign = 0;
};

// Follows the reader through the looped clip. The first known frame only sets the position and
// costs no jump. An empty camera list is harmless: nothing is ever placed, so the modulo is not
// reached and each frame counts as foreign.
RunShape ShapeOf(const std::vector<std::string> &camera, const std::vector<std::string> &got)
{
    RunShape shape;
    size_t at = 0;
    bool placed = false;
    for (size_t k = 0; k < got.size(); ++k) {
        if (placed && got[k] == camera[(at + 1) % camera.size()]) {
            at = (at + 1) % camera.size();
            continue;
        }
        auto it = std::find(camera.begin(), camera.end(), got[k]);
        // The position stays put on a foreign frame, so the loss is counted as well: for a camera
        // A B C and a reader A X C, X is foreign and C is a jump, since B was still expected.
        if (it == camera.end()) {
            ++shape.foreign;
            continue;
        }
        if (placed)
            ++shape.jumps;
        at = size_t(it - camera.begin());
        placed = true;
    }
    return shape;
}

TEST(RtspFanout, AReaderThatStopsReadingCostsTheOthersNothing)
{
    const int seconds = 12;
    TempDir dir("rtspstall");
    // Noisy frames at about 11 Mbit/s, so a stopped reader's socket fills in a few seconds.
    std::string clip = dir / "count.mp4";
    ASSERT_EQ(0, testsupport::RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                          "testsrc=size=480x270:rate=25,noise=alls=40:allf=t", "-t", "4", "-c:v",
                                          "libx264", "-preset", "ultrafast", "-qp", "20", "-g", "25", "-bf", "0",
                                          "-pix_fmt", "yuv420p", clip}));
    std::vector<std::string> frames = DecodedFrames(clip);
    // 4 s at 25 fps.
    ASSERT_EQ(100u, frames.size());

    testcam::TestCamera cam;
    testcam::Options options;
    options.files.push_back("count=" + clip);
    options.loops = 8;
    ASSERT_TRUE(cam.Start(options)) << cam.error();
    RtspTestSource source;
    ASSERT_TRUE(source.Open(cam.Url("count"))) << source.error;
    auto server = StartServer();
    ASSERT_TRUE(server->IsInit());
    ASSERT_EQ(0, server->AddServerMediaSession(&source.Transmit(), "main1"));
    const std::string url = Url(server->GetPort(), "main1");

    // A separate process, so that it can be stopped as a whole without touching the readers
    // started from this one.
    testsupport::PeerProcess stalled("stalled");
    ASSERT_TRUE(stalled.Start({"ffmpeg", "-nostdin", "-hide_banner", "-v", "error", "-rtsp_transport", "tcp",
                               "-timeout", "10000000", "-i", url, "-vsync", "passthrough", "-t",
                               std::to_string(seconds + 8), "-f", "framemd5", "-"}));
    std::vector<rtspe2e::Run> runs(3);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < runs.size(); ++i)
        threads.emplace_back([&, i] {
            runs[i] = FfmpegDecode(url, "tcp", seconds, {"-vsync", "passthrough", "-f", "framemd5"});
        });
    // Stopped while the others read, continued before they end.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(stalled.Freeze());
    // Frozen for 12 - 5 = 7 s after the 2 s above, so it resumes at about 9 s, while the others
    // still have some 3 s to read.
    std::this_thread::sleep_for(std::chrono::seconds(seconds - 5));
    ASSERT_TRUE(stalled.Thaw());
    for (auto &t : threads)
        t.join();
    printf("camera packets %d; frames per reader:", source.videoPackets.load());
    for (auto &r : runs)
        printf(" %zu (rc %d)", Md5Column(r.output).size(), r.rc);
    printf("\n");

    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE("reader " + std::to_string(i));
        std::vector<std::string> got = Md5Column(runs[i].output);
        // Half the nominal 12 * 25 = 300 frames. A server held up by the frozen reader could also
        // starve the others without a single jump, and this bound catches that.
        ASSERT_GT(got.size(), size_t(seconds * 25 / 2)) << runs[i].output.substr(0, 2000);
        RunShape shape = ShapeOf(frames, got);
        EXPECT_EQ(0u, shape.jumps) << got.size() << " frames";
        EXPECT_EQ(0u, shape.foreign);
    }
    // Continued, it is either cut off or goes on from a key frame: never a broken picture.
    ASSERT_TRUE(testsupport::WaitFor([&] { return !stalled.Running(); }, std::chrono::seconds(30)));
    // Read only after the process has ended, so the output is complete.
    std::vector<std::string> got = Md5Column(testsupport::ReadFile(stalled.File("stdout")));
    RunShape shape = ShapeOf(frames, got);
    // Jumps are printed but not asserted: a reader that was stopped for seconds may skip ahead.
    printf("stopped reader: %zu frames, %zu jumps\n", got.size(), shape.jumps);
    EXPECT_EQ(0u, shape.foreign) << got.size() << " frames";
    EXPECT_EQ(0, server->DeleteServerMediaSession("main1"));
}

TEST(RtspFanout, SessionCyclesLeaveThreadsDescriptorsAndMemoryAsTheyWere)
{
    const int cycles = FullSize() ? 2000 : 200;
    ASSERT_TRUE(Camera().Running()) << Camera().error();
    RtspTestSource source;
    ASSERT_TRUE(source.Open(Camera().Url("h264sub"))) << source.error;
    auto server = StartServer();
    ASSERT_TRUE(server->IsInit());
    ASSERT_EQ(0, server->AddServerMediaSession(&source.Transmit(), "main1"));
    const std::string uri = "rtsp://127.0.0.1:" + std::to_string(server->GetPort()) + "/main1";

    // One whole session on a connection of its own, which is closed when c goes out of scope on
    // each return path. The first DESCRIBE carries no credentials and its answer is ignored, so
    // the refused path is exercised in each cycle too.
    auto cycle = [&]() {
        RawRtsp c(server->GetPort());
        if (!c.ok())
            return false;
        c.Request("DESCRIBE", uri, "Accept: application/sdp\r\n");
        if (c.Request("DESCRIBE", uri, "Accept: application/sdp\r\n", kUser, kPassword).status != 200)
            return false;
        RawRtsp::Reply setup = c.Request("SETUP", uri + "/stream=0",
                                         "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n", kUser, kPassword);
        std::string session = setup.Header("Session");
        session = "Session: " + session.substr(0, session.find(';')) + "\r\n";
        // The status is tested first, so a PLAY with a session line built from a failed SETUP is
        // never sent.
        if (setup.status != 200 || c.Request("PLAY", uri, session, kUser, kPassword).status != 200)
            return false;
        return c.Request("TEARDOWN", uri, session, kUser, kPassword).status == 200;
    };
    // Polls because teardown may still be finishing after the last reply. Fewer threads or
    // descriptors than before also pass.
    auto settle = [&](int threads, int fds) {
        return testsupport::WaitFor(
            [&] { return CountEntries("/proc/self/task") <= threads && CountEntries("/proc/self/fd") <= fds; },
            std::chrono::seconds(15));
    };

    // Warm-up: whatever is created once on first use should be part of the baseline and not look
    // like a leak.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(cycle());
    // Gives the warm-up sessions time to wind down; counting them would raise the baseline and
    // hide a small leak.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const int threads = CountEntries("/proc/self/task");
    const int fds = CountEntries("/proc/self/fd");
    long rssHalf = 0;
    for (int i = 0; i < cycles; ++i) {
        ASSERT_TRUE(cycle()) << "cycle " << i;
        // Sampled halfway, when caches and the allocator have had time to fill, so that early
        // growth is not held against the server.
        if (i == cycles / 2)
            rssHalf = RssKb();
    }
    EXPECT_TRUE(settle(threads, fds)) << "threads " << CountEntries("/proc/self/task") << " (were " << threads
                                      << "), descriptors " << CountEntries("/proc/self/fd") << " (were " << fds << ")";
    long rssEnd = RssKb();
    // A plateau: the second half of the cycles adds no more than noise.
    EXPECT_LT(rssEnd - rssHalf, 20 * 1024) << "RSS " << rssHalf << " kB at half, " << rssEnd << " kB at the end";
    EXPECT_EQ(0, server->DeleteServerMediaSession("main1"));
}

} // namespace

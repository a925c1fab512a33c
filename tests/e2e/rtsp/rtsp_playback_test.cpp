// A recorded file played out as "single0" by the server-side record player,
// paced by a 2 ms ticker as the playback module's timer does: real time at
// normal speed, half the time at the double speed level, pause and resume,
// seeks to the key frame at the 5 s multiple, and the next file in the same
// session.
#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "RecordPlayerManager.h"
#include "RtspE2E.h"
#include "StreamrelayNames.h"
#include "TestSupport.h"

using namespace rtspe2e;
using testsupport::TempDir;

namespace {

// The playback module's 2 ms pacing, ticking every player of the manager.
class Ticker {
public:
    // The thread starts inside the initializer list, so ticking begins before the constructor
    // returns and the manager must already be built.
    explicit Ticker(CRecordPlayerManager &m) : manager_(m), thread_([this] { Run(); }) {}
    // The flag must be cleared before the join, or the loop would not end. The manager is no
    // longer ticked once this returns.
    ~Ticker()
    {
        run_ = false;
        thread_.join();
    }

private:
    void Run()
    {
        struct timespec next;
        clock_gettime(CLOCK_MONOTONIC, &next);
        while (run_) {
            manager_.SendSignal();
            // The deadline advances from the previous deadline and not from the current time, so
            // delays do not add up. After a late tick the absolute sleep returns at once until the
            // loop has caught up.
            next.tv_nsec += 2000000;
            // Carries into seconds, since clock_nanosleep rejects a tv_nsec of 1000000000 or more:
            // 999000000 + 2000000 becomes 1000000 in the next second.
            if (next.tv_nsec >= 1000000000) {
                next.tv_nsec -= 1000000000;
                next.tv_sec++;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
    }
    CRecordPlayerManager &manager_;
    std::atomic<bool> run_{true};
    // Must stay the last member: members are initialized in this order, and the thread reads run_
    // and manager_ as soon as it starts.
    std::thread thread_;
};

// Must stay above 8, the position the seek test asks for.
int ClipSeconds() { return FullSize() ? 60 : 12; }

// An AVI recording as the recorder writes it: H.264 with a key frame every
// second, 25 fps, G.711 audio. pattern picks the picture.
std::string MakeRecording(const TempDir &dir, const std::string &name, const std::string &pattern, int seconds)
{
    std::string path = dir / name;
    std::string out;
    int rc = testsupport::RunCommand(
        {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
         pattern + "=size=320x240:rate=25", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000", "-t",
         std::to_string(seconds), "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-bf", "0", "-pix_fmt",
         "yuv420p", "-c:a", "pcm_mulaw", "-ar", "8000", "-ac", "1", path},
        &out, std::chrono::seconds(120));
    // An empty path reports failure, which callers check before using the file.
    return rc == 0 ? path : std::string();
}

// The md5 column of ffmpeg's framemd5 output for stream 0.
std::vector<std::string> Md5s(const std::string &framemd5)
{
    std::vector<std::string> out;
    std::istringstream in(framemd5);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line.compare(0, 2, "0,") != 0)
            continue;
        // Keeps what follows the last comma, including any blank. Both sides of a comparison pass
        // through here, so the blank does no harm.
        out.push_back(line.substr(line.rfind(',') + 1));
    }
    return out;
}

// The reference for a reader's output: -an leaves the video as the one stream, as the bit-exact
// readers do with the same option.
std::vector<std::string> FileMd5s(const std::string &path)
{
    std::string out;
    testsupport::RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-an", "-f", "framemd5", "-"}, &out,
                            std::chrono::seconds(120));
    return Md5s(out);
}

// Gives each test a server, a recording, a player manager and a running ticker. A test publishes
// the recording with Publish, starts ffmpeg in a thread, and steers the player while the ticker
// drives it. Deleting the session ends the reader, so tests do that before joining the thread.
class RtspPlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = StartServer();
        ASSERT_TRUE(server->IsInit());
        clip = MakeRecording(dir, "cam1_clip.avi", "testsrc2", ClipSeconds());
        ASSERT_FALSE(clip.empty());
    }
    CRecordPlayer *Publish(const std::string &path)
    {
        CRecordPlayer *p = players.AddRecordPlayer(1, 3, 7, 0, "", "", 0);
        // The steps run in this order and stop at the first failure. The session is added last, so
        // that no client can reach a player whose file is not yet set up. On failure the player
        // stays with the manager until TearDown.
        if (p == nullptr || p->PlayFile(path.c_str()) != 0 || p->SetStreamInfomation() != 0 ||
            p->TransmitFile() != 0 || server->AddServerMediaSession(&p->m_Transmit, "single0") != 0)
            return nullptr;
        return p;
    }
    // Seconds from the first pull until the player reports the file finished.
    double PlayTime(CRecordPlayer *p, int limitSeconds)
    {
        testsupport::WaitFor([&] { return p->m_bStarted != 0; }, std::chrono::seconds(20));
        // The clock starts at the first pull, which keeps ffmpeg's start and connection time out
        // of the result. A wait that times out is not reported here; the caller's range check has
        // to catch it.
        auto start = std::chrono::steady_clock::now();
        testsupport::WaitFor([&] { return p->IsPlayFinish(); }, std::chrono::seconds(limitSeconds));
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    void TearDown() override
    {
        // The order matters: first the server lets go of the player's transmit session, then the
        // ticker stops using the manager, and only then are the players deleted. The check covers
        // a SetUp that got no server.
        if (server)
            server->DeleteServerMediaSession("single0");
        ticker.reset();
        players.DelAllPlayer();
    }

    TempDir dir{"rtspplay"};
    std::string clip;
    std::unique_ptr<CLiveTransmit> server;
    CRecordPlayerManager players;
    // Declared after players so that it is destroyed first. It already ticks during SetUp, while
    // the manager has no player yet.
    std::unique_ptr<Ticker> ticker{new Ticker(players)};
};

TEST_F(RtspPlayback, PlaysInRecordedTimeWithEveryFrameBitExact)
{
    CRecordPlayer *p = Publish(clip);
    ASSERT_NE(nullptr, p);
    rtspe2e::Run read;
    std::thread reader([&] {
        read = FfmpegDecode(Url(server->GetPort(), "single0"), "tcp", ClipSeconds() + 3, {"-an", "-f", "framemd5"});
    });
    double seconds = PlayTime(p, ClipSeconds() * 2 + 10);
    // For the 12 s clip this allows 12 * 0.15 + 1 = 2.8 s either way. A player that never finishes
    // returns about 34 s and fails.
    EXPECT_NEAR(ClipSeconds(), seconds, ClipSeconds() * 0.15 + 1.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));   // the last frames reach the client
    server->DeleteServerMediaSession("single0");   // ends the reader
    reader.join();
    std::vector<std::string> direct = FileMd5s(clip);
    std::vector<std::string> got = Md5s(read.output);
    ASSERT_FALSE(direct.empty());
    // Comparing whole lists catches lost, repeated, reordered and altered frames alike.
    EXPECT_EQ(direct, got) << "frames " << got.size() << " of " << direct.size();
}

TEST_F(RtspPlayback, DoubleSpeedLevelTakesHalfTheTime)
{
    CRecordPlayer *p = Publish(clip);
    ASSERT_NE(nullptr, p);
    // Set before the reader connects, so the whole clip is played at this level.
    ASSERT_EQ(0, p->SetSpeedLevel(101));
    rtspe2e::Run read;
    std::thread reader([&] { read = FfmpegDecode(Url(server->GetPort(), "single0"), "tcp", ClipSeconds() + 3); });
    double seconds = PlayTime(p, ClipSeconds() * 2 + 10);
    // For 12 s of recording, 6 s give or take 2.2 s; playing at normal speed would fall outside.
    EXPECT_NEAR(ClipSeconds() / 2.0, seconds, ClipSeconds() * 0.1 + 1.0);
    server->DeleteServerMediaSession("single0");
    reader.join();
    EXPECT_EQ("", read.output);
}

TEST_F(RtspPlayback, PauseStopsTheFlowAndResumeContinues)
{
    CRecordPlayer *p = Publish(clip);
    ASSERT_NE(nullptr, p);
    rtspe2e::Run read;
    std::thread reader([&] { read = FfmpegDecode(Url(server->GetPort(), "single0"), "tcp", ClipSeconds() + 5); });
    ASSERT_TRUE(testsupport::WaitFor([&] { return p->GetCurrTime() >= 2; }, std::chrono::seconds(20)));
    ASSERT_EQ(0, p->Pause());
    // While paused, the player reports -2 in place of its speed level.
    EXPECT_EQ(-2, p->GetSpeedLevel());
    // Lets a tick already under way finish, so the position is sampled after the flow has stopped.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int pausedAt = p->GetCurrTime();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(pausedAt, p->GetCurrTime());
    ASSERT_EQ(0, p->Resume());
    EXPECT_TRUE(testsupport::WaitFor([&] { return p->GetCurrTime() >= pausedAt + 2; }, std::chrono::seconds(5)));
    server->DeleteServerMediaSession("single0");
    reader.join();
}

TEST_F(RtspPlayback, SeekLandsOnTheKeyFrameAtTheFiveSecondMultipleBelow)
{
    CRecordPlayer *p = Publish(clip);
    ASSERT_NE(nullptr, p);
    rtspe2e::Run read;
    std::thread reader([&] { read = FfmpegDecode(Url(server->GetPort(), "single0"), "tcp", ClipSeconds() + 5); });
    ASSERT_TRUE(testsupport::WaitFor([&] { return p->GetCurrTime() >= 1; }, std::chrono::seconds(20)));
    ASSERT_EQ(0, p->SeekTime(8));
    // The member keeps the requested second, not the 5 s position where playing starts: 8 lies
    // between the multiples 5 and 10, and the lower one is used.
    EXPECT_EQ(8, p->m_nSeekSeconds);
    // The position drops back to 5 s (the key frame there) and goes on from it.
    EXPECT_TRUE(testsupport::WaitFor([&] { int t = p->GetCurrTime(); return t == 5; }, std::chrono::seconds(5)));
    EXPECT_TRUE(testsupport::WaitFor([&] { return p->GetCurrTime() >= 6; }, std::chrono::seconds(5)));
    server->DeleteServerMediaSession("single0");
    reader.join();
    // Silence from the decoder shows that the jump landed on a frame that can be decoded without
    // the ones skipped.
    EXPECT_EQ("", read.output);
}

TEST_F(RtspPlayback, NextFileWithTheSameStreamContinuesInTheSameSession)
{
    // Another picture but the same size, rate and codecs: the frames can be told apart while the
    // stream parameters still match.
    std::string next = MakeRecording(dir, "cam1_next.avi", "testsrc", 4);
    ASSERT_FALSE(next.empty());
    CRecordPlayer *p = Publish(clip);
    ASSERT_NE(nullptr, p);
    rtspe2e::Run read;
    std::thread reader([&] {
        read = FfmpegDecode(Url(server->GetPort(), "single0"), "tcp", ClipSeconds() + 8, {"-an", "-f", "framemd5"});
    });
    ASSERT_TRUE(testsupport::WaitFor([&] { return p->GetCurrTime() >= 2; }, std::chrono::seconds(20)));
    // Called about 2 s into the clip, so the switch happens in mid-file and the reader never gets
    // the rest of the first one.
    ASSERT_EQ(0, p->PlayNextFile(next.c_str()));
    EXPECT_EQ(0, p->CompareStreamInfo());   // same stream: the session goes on
    EXPECT_TRUE(testsupport::WaitFor([&] { return p->IsPlayFinish(); }, std::chrono::seconds(20)));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));   // the last frames reach the client
    server->DeleteServerMediaSession("single0");
    reader.join();
    std::vector<std::string> nextFrames = FileMd5s(next);
    std::vector<std::string> got = Md5s(read.output);
    // Guards the iterator arithmetic below, which would run before the start of a shorter list.
    ASSERT_GE(got.size(), nextFrames.size());
    // The reader first got frames of the other clip, so only the last 4 * 25 = 100 are compared
    // with the second file.
    std::vector<std::string> tail(got.end() - long(nextFrames.size()), got.end());
    EXPECT_EQ(nextFrames, tail);
}

} // namespace

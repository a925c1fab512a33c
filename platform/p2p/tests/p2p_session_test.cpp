// The P2P layer against the P2P test device on loopback: a UID learnt from the
// UID service, sessions, channel logins, IO controls, frames of every codec,
// and the ways a session ends (dropped, refused, silent, killed, closed while a
// channel start waits).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "CRegistryHelper.h"
#include "LoopbackCapture.h"
#include "P2PApi.h"
#include "P2PInternal.h"
#include "P2PTestDevice.h"
#include "P2PUidLookup.h"
#include "PeerClips.h"
#include "TestSupport.h"

namespace {

using namespace std::chrono_literals;
using peerclips::AudioKind;
using peerclips::VideoKind;
using Clock = std::chrono::steady_clock;

const char kUser[] = "admin";
const char kPassword[] = "Pw-7f3c-never-on-wire";
// Eight zero bytes, the payload of each start and stop control. Type 255 sends just the first two
// of them.
const char kStartIo[8] = {0};

// A camera whose UID is "DK" and the tag, padded to 20; its MAC ends in n.
p2ptest::CameraSetup Camera(const std::string &tag, int n, VideoKind video, AudioKind audio)
{
    return p2ptest::DeviceCamera("DK", tag, "00:1a:2b:3c:4d:", n, kUser, kPassword, video, audio);
}

// A registry store of the test's own, and the clips (made once for the build).
::testing::AssertionResult Prepare(testsupport::TempDir *config, peerclips::ClipSet *clips)
{
    // The environment belongs to the whole process, so the store stays in this directory until the
    // next call of Prepare points it elsewhere.
    setenv("XDG_CONFIG_HOME", config->path().c_str(), 1);
    std::string error;
    if (!peerclips::MakeClips(testsupport::BinaryDir() + "/test-clips", 3.0, clips, &error))
        return ::testing::AssertionFailure() << error;
    return ::testing::AssertionSuccess();
}

// Open fills this step by step: after a failed channel start, sid is a live session while ch holds
// the error code.
struct Stream {
    int sid = -1;
    int ch = -1;
};

// One frame or audio block copied out of the receive buffer. index counts from 1 and leads back to
// the piece of the clip it was made from.
struct Received {
    std::vector<uint8_t> data;
    FRAMEINFO_t info;
    uint32_t index;
};

// One device and one initialised client layer serve all tests of the suite. The device's counters
// therefore run on from test to test, and a test compares them with values it read at its own
// start.
class P2PSession : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        config_ = new testsupport::TempDir("p2pcfg");
        clips_ = new peerclips::ClipSet;
        auto made = Prepare(config_, clips_);
        // Stored before the assertion, because ASSERT only leaves this function. SetUp then reads
        // the flag and stops each test that would have no clips.
        clipsMade_ = bool(made);
        ASSERT_TRUE(made);
        // Tests pick a camera by its position here, so a new one belongs at the end. The last two
        // misbehave: 4 refuses IO control 511, and 5 stalls a channel start.
        cams_ = new std::vector<p2ptest::CameraSetup>{
            Camera("H264MULAW", 1, VideoKind::H264, AudioKind::Mulaw),
            Camera("H265AAC", 2, VideoKind::H265, AudioKind::Aac),
            Camera("MPEG4ALAW", 3, VideoKind::Mpeg4, AudioKind::Alaw),
            Camera("MJPEG", 4, VideoKind::Mjpeg, AudioKind::Mulaw),
            Camera("REFUSING", 5, VideoKind::H264, AudioKind::None),
            Camera("STALLING", 6, VideoKind::H264, AudioKind::None),
        };
        for (auto &c : *cams_) {
            c.videoPath = clips_->Path(c.video);
            c.audioPath = clips_->Path(c.audio);
        }
        (*cams_)[4].refuse = 511;
        (*cams_)[5].stall = true;
        device_ = new p2ptest::P2PTestDevice;
        ASSERT_TRUE(device_->Start(*cams_)) << device_->error();
        // Port 0 asks for no particular local port. The session layer is set up before the channel
        // layer, and avInitialize answers with the number of channels it was given.
        ASSERT_EQ(IOTC_Initialize2(0), 0);
        ASSERT_EQ(avInitialize(12), 12);
    }

    static void TearDownTestSuite()
    {
        // The client layer goes down first, while the device it talks to still exists.
        IOTC_DeInitialize();
        delete device_;
        delete cams_;
        delete clips_;
        delete config_;
        device_ = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(clipsMade_);
        ASSERT_TRUE(device_ && device_->udpPort() > 0);
        // Repeated before each test because BadCallsAndUnknownDevices leaves the server setting
        // pointing at a port where nobody answers.
        device_->UseAsServer();
    }

    static const p2ptest::CameraSetup &Cam(int i) { return (*cams_)[size_t(i)]; }

    // Connects, logs in on channel 0 and asks for the streams, as the media
    // library does when it opens a camera.
    static ::testing::AssertionResult Open(const p2ptest::CameraSetup &cam, Stream *s, const char *password = kPassword)
    {
        // An id is above 0, so 0 counts as a failure as well as the negative codes do.
        s->sid = IOTC_Connect_ByUID(cam.uid.c_str());
        if (s->sid <= 0)
            return ::testing::AssertionFailure() << "connect " << s->sid;
        s->ch = avClientStart2(s->sid, kUser, password, 20, 0);
        if (s->ch <= 0)
            return ::testing::AssertionFailure() << "channel start " << s->ch;
        // The order matters to StreamsStopAndStartAgainOnTheLiveChannel, which compares it with
        // what the device recorded.
        const uint32_t types[] = {255, 511, 768};
        for (uint32_t t : types) {
            int r = avSendIOCtrl(s->ch, t, kStartIo, t == 255 ? 2 : 8);
            if (r != 0)
                return ::testing::AssertionFailure() << "IO control " << t << ": " << r;
        }
        return ::testing::AssertionSuccess();
    }

    static void Close(Stream &s)
    {
        // The channel goes before the session that carries it. Resetting s keeps the old ids from
        // being used again and lets the caller pass it to Open once more.
        avClientStop(s.ch);
        IOTC_Session_Close(s.sid);
        s = Stream();
    }

    // Receives until n video frames (or n audio blocks) came or the limit passed.
    static std::vector<Received> Collect(int ch, bool video, size_t n, std::chrono::milliseconds limit = 10s)
    {
        // May hold fewer than n entries, after a time-out or an error, so callers that need them
        // check the size.
        std::vector<Received> got;
        std::vector<char> buf(P2P_MAX_FRAME);
        auto end = Clock::now() + limit;
        while (got.size() < n && Clock::now() < end) {
            // A new value each round: the frame of the round before has been moved away.
            Received r{};
            // Video is offered the whole buffer, audio only 1024 bytes of it.
            int len = video ? avRecvFrameData2(ch, buf.data(), int(buf.size()), &r.info, &r.index)
                            : avRecvAudioData(ch, buf.data(), 1024, &r.info, &r.index);
            // Not ready is a negative result too, so it has to be sorted out before the test for
            // real errors below.
            if (len == AV_ER_DATA_NOT_READY) {
                std::this_thread::sleep_for(5ms);
                continue;
            }
            if (len < 0)
                break;
            // Copies the bytes out, since the next receive overwrites buf.
            r.data.assign(buf.begin(), buf.begin() + len);
            got.push_back(std::move(r));
        }
        return got;
    }

    // Receives until the stream reports an end; that result (or 0 on time-out).
    static int WaitForEnd(int ch, std::chrono::milliseconds limit)
    {
        std::vector<char> buf(P2P_MAX_FRAME);
        auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            // Frames still waiting are read and thrown away without a pause, so a backlog does not
            // delay the end result. Null is passed for the info and the index, which are not
            // needed here.
            int r = avRecvFrameData2(ch, buf.data(), int(buf.size()), nullptr, nullptr);
            if (r == AV_ER_DATA_NOT_READY)
                std::this_thread::sleep_for(10ms);
            else if (r < 0)
                return r;
        }
        return 0;
    }

    static testsupport::TempDir *config_;
    static peerclips::ClipSet *clips_;
    static bool clipsMade_;
    static std::vector<p2ptest::CameraSetup> *cams_;
    static p2ptest::P2PTestDevice *device_;
};

testsupport::TempDir *P2PSession::config_ = nullptr;
peerclips::ClipSet *P2PSession::clips_ = nullptr;
bool P2PSession::clipsMade_ = false;
std::vector<p2ptest::CameraSetup> *P2PSession::cams_ = nullptr;
p2ptest::P2PTestDevice *P2PSession::device_ = nullptr;

// The frames of the file the device streams from, split in the same order, as the reference for
// what arrives.
std::vector<peerclips::VideoFrame> ClipFrames(const p2ptest::CameraSetup &cam)
{
    std::vector<uint8_t> bytes;
    peerclips::ReadWholeFile(cam.videoPath, &bytes);
    return peerclips::SplitVideo(cam.video, bytes);
}

std::vector<std::vector<uint8_t>> ClipBlocks(const p2ptest::CameraSetup &cam)
{
    std::vector<uint8_t> bytes;
    peerclips::ReadWholeFile(cam.audioPath, &bytes);
    return peerclips::SplitAudio(cam.audio, bytes);
}

TEST_F(P2PSession, ConnectsByTheUidLearntFromTheService)
{
    const auto &cam = Cam(0);
    char uid[32];
    ASSERT_EQ(get_p2p_uid(uid, sizeof uid, cam.mac.c_str()), 0);
    EXPECT_EQ(std::string(uid), cam.uid);
    // One request line and one header, each ended by CR LF, then one blank line.
    EXPECT_EQ(device_->LastLookup(), "GET /p2p/getuid.asp?MACID=" + cam.mac + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                         std::to_string(device_->httpPort()) + "\r\n\r\n");

    // Taken after the lookup and before the connect, so the difference of 1 belongs to the connect
    // alone.
    const int before = device_->Stats(cam.uid).connects;
    int sid = IOTC_Connect_ByUID(uid);
    ASSERT_GT(sid, 0);
    P2PSessionInfo info;
    ASSERT_EQ(IOTC_Session_Check(sid, &info), 0);
    EXPECT_EQ(info.mode, P2P_MODE_DIRECT);
    EXPECT_STREQ(info.uid, cam.uid.c_str());
    EXPECT_EQ(info.remote_port, device_->udpPort());
    EXPECT_EQ(device_->Stats(cam.uid).connects, before + 1);
    EXPECT_EQ(IOTC_Session_Close(sid), 0);
    // A closed id is unknown from then on. The info pointer may be null when only the state is
    // wanted.
    EXPECT_EQ(IOTC_Session_Check(sid, nullptr), P2P_ER_INVALID_SID);
    // The client's close returns without waiting for the device to drop its side, so the count is
    // polled.
    EXPECT_TRUE(testsupport::WaitFor([&] { return device_->Stats(cam.uid).sessions == 0; }, 2s))
        << "the device heard the close";
}

// Opens one camera per video codec and compares each received frame and block byte by byte with
// the clip it came from.
TEST_F(P2PSession, FramesOfEveryCodecArriveWhole)
{
    struct Case {
        int cam;
        uint16_t video, audio;
        uint32_t rate;
    } cases[] = {
        {0, P2P_CODEC_H264, P2P_CODEC_G711U, 8000},
        {1, P2P_CODEC_H265, P2P_CODEC_AAC, 16000},
        {2, P2P_CODEC_MPEG4, P2P_CODEC_G711A, 8000},
        {3, P2P_CODEC_MJPEG, P2P_CODEC_G711U, 8000},
    };
    for (const auto &c : cases) {
        const auto &cam = Cam(c.cam);
        SCOPED_TRACE(cam.uid);
        const auto frames = ClipFrames(cam);
        const auto blocks = ClipBlocks(cam);
        ASSERT_FALSE(frames.empty());
        ASSERT_FALSE(blocks.empty());
        Stream s;
        ASSERT_TRUE(Open(cam, &s));
        // Audio goes on arriving while the 30 video frames are read; the next line fetches it by
        // its own call.
        auto video = Collect(s.ch, true, 30);
        auto audio = Collect(s.ch, false, 10);
        ASSERT_EQ(video.size(), 30u);
        ASSERT_EQ(audio.size(), 10u);
        EXPECT_EQ(video[0].info.flags & P2P_FRAME_KEY, P2P_FRAME_KEY) << "the stream starts at a key frame";
        for (size_t i = 0; i < video.size(); i++) {
            const auto &v = video[i];
            EXPECT_EQ(v.info.codec_id, c.video);
            ASSERT_GE(v.index, 1u);
            // The device plays its clip in a loop and goes on numbering. With a clip of 75 frames,
            // number 75 is (75 - 1) % 75 = 74, the last one, and number 76 is 0, the first again.
            const auto &want = frames[(v.index - 1) % frames.size()];
            EXPECT_EQ(v.data, want.data) << "frame " << v.index;
            EXPECT_EQ((v.info.flags & P2P_FRAME_KEY) != 0, want.key) << "frame " << v.index;
            // Numbers and timestamps must rise, but a gap is allowed: a lost frame is no failure,
            // a damaged or repeated one is.
            if (i > 0) {
                EXPECT_GT(v.index, video[i - 1].index);
                EXPECT_GT(v.info.timestamp, video[i - 1].info.timestamp);
            }
        }
        for (const auto &a : audio) {
            EXPECT_EQ(a.info.codec_id, c.audio);
            EXPECT_EQ(a.info.sample_rate, c.rate);
            EXPECT_EQ(a.info.channels, 1);
            // Blocks loop and are numbered as the frames are, from 1.
            EXPECT_EQ(a.data, blocks[(a.index - 1) % blocks.size()]) << "block " << a.index;
        }
        // Nobody reads audio at this point, so the blocks pile up and the count of waiting ones
        // reaches 3.
        EXPECT_TRUE(testsupport::WaitFor([&] { return avCheckAudioBuf(s.ch) >= 3; }, 3s));
        Close(s);
    }
}

// Closing a context only stops the streams (769, 767); the next open finds the
// session alive and asks again on the same channel.
TEST_F(P2PSession, StreamsStopAndStartAgainOnTheLiveChannel)
{
    const auto &cam = Cam(0);
    const auto frames = ClipFrames(cam);
    // Earlier tests use this camera too, so only the growth of these counters says anything about
    // this one.
    const int connects = device_->Stats(cam.uid).connects, starts = device_->Stats(cam.uid).starts;
    Stream s;
    ASSERT_TRUE(Open(cam, &s));
    ASSERT_EQ(Collect(s.ch, true, 10).size(), 10u);
    ASSERT_EQ(avSendIOCtrl(s.ch, 769, kStartIo, 8), 0);
    ASSERT_EQ(avSendIOCtrl(s.ch, 767, kStartIo, 8), 0);
    std::this_thread::sleep_for(300ms);
    // No stream delivers 1000 frames in 200 ms, so this reads until the limit passes and leaves
    // the queue empty for the checks below.
    Collect(s.ch, true, 1000, 200ms);   // what was under way
    Collect(s.ch, false, 1000, 200ms);

    // Nothing comes now, and asking does not wait.
    std::vector<char> buf(P2P_MAX_FRAME);
    // 100 calls in under 100 ms is less than 1 ms each, which a call that waited for data could
    // not reach.
    auto t0 = Clock::now();
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(avRecvFrameData2(s.ch, buf.data(), int(buf.size()), nullptr, nullptr), AV_ER_DATA_NOT_READY);
    EXPECT_LT(Clock::now() - t0, 100ms);
    EXPECT_EQ(avCheckAudioBuf(s.ch), 0);

    P2PSessionInfo info;
    // The check a caller makes before it uses the session again instead of connecting anew.
    ASSERT_EQ(IOTC_Session_Check(s.sid, &info), 0);
    for (uint32_t t : {255u, 511u, 768u})
        ASSERT_EQ(avSendIOCtrl(s.ch, t, kStartIo, t == 255 ? 2 : 8), 0) << t;
    auto again = Collect(s.ch, true, 5);
    ASSERT_EQ(again.size(), 5u);
    // Equal to frame 0 of the clip, so the device began again rather than going on from where it
    // was stopped.
    EXPECT_EQ(again[0].data, frames[0].data) << "the stream starts over at its first key frame";
    EXPECT_EQ(Collect(s.ch, false, 3).size(), 3u);

    auto st = device_->Stats(cam.uid);
    // The one connect is that of Open above; the restart added none.
    EXPECT_EQ(st.connects, connects + 1) << "no new session";
    EXPECT_EQ(st.starts, starts + 1) << "no new channel";
    // The device's list also holds controls from earlier tests. The last 8 are this test's: 3 from
    // Open, 2 stops and 3 from the restart.
    std::vector<unsigned> tail(st.ioctrls.end() - 8, st.ioctrls.end());
    EXPECT_EQ(tail, (std::vector<unsigned>{255, 511, 768, 769, 767, 255, 511, 768}));
    Close(s);
}

// The device ends the session by itself. The client must learn of it quickly, report the same
// reason from each call, and be able to connect again.
TEST_F(P2PSession, DroppedSessionEndsTheStreamAndAFreshOneWorks)
{
    const auto &cam = Cam(1);
    Stream s;
    ASSERT_TRUE(Open(cam, &s));
    ASSERT_EQ(Collect(s.ch, true, 5).size(), 5u);
    ASSERT_TRUE(device_->Control(cam.uid, "drop"));
    auto t0 = Clock::now();
    EXPECT_EQ(WaitForEnd(s.ch, 3s), AV_ER_SESSION_CLOSE_BY_REMOTE);
    EXPECT_LT(Clock::now() - t0, 2s);
    // The session keeps its id and its reason until it is closed here: the result is not
    // P2P_ER_INVALID_SID.
    EXPECT_EQ(IOTC_Session_Check(s.sid, nullptr), AV_ER_SESSION_CLOSE_BY_REMOTE) << "the session isn't alive";
    EXPECT_EQ(avSendIOCtrl(s.ch, 767, kStartIo, 8), AV_ER_SESSION_CLOSE_BY_REMOTE);
    // Still needed after the remote end, since it is this call that releases the channel and the
    // session, as the two counts then show.
    Close(s);
    EXPECT_EQ(P2PSessionCount(), 0);
    EXPECT_EQ(P2PChannelCount(), 0);
    ASSERT_TRUE(Open(cam, &s));
    EXPECT_EQ(Collect(s.ch, true, 5).size(), 5u);
    Close(s);
}

// Open is not used, because it would stop at the refused control; the steps are made one by one.
TEST_F(P2PSession, RefusedIoControlFailsAndClosingLeavesNoSession)
{
    const auto &cam = Cam(4);
    Stream s;
    s.sid = IOTC_Connect_ByUID(cam.uid.c_str());
    ASSERT_GT(s.sid, 0);
    s.ch = avClientStart2(s.sid, kUser, kPassword, 20, 0);
    ASSERT_GT(s.ch, 0);
    // Accepted on the same channel, so the refusal that follows concerns the type 511 and not the
    // channel.
    EXPECT_EQ(avSendIOCtrl(s.ch, 255, kStartIo, 2), 0);
    EXPECT_EQ(avSendIOCtrl(s.ch, 511, kStartIo, 8), P2P_ER_IOCTRL_REFUSED);
    Close(s);
    EXPECT_EQ(P2PSessionCount(), 0);
    EXPECT_TRUE(testsupport::WaitFor([&] { return device_->Stats(cam.uid).sessions == 0; }, 2s));
}

TEST_F(P2PSession, WrongPasswordIsRefusedAndTheRightOneStillWorks)
{
    const auto &cam = Cam(0);
    const int failures = device_->Stats(cam.uid).authFailures;
    int sid = IOTC_Connect_ByUID(cam.uid.c_str());
    ASSERT_GT(sid, 0);
    auto t0 = Clock::now();
    EXPECT_EQ(avClientStart2(sid, kUser, "not-the-password", 20, 0), P2P_ER_WRONG_PASSWORD);
    // Far below the 20 s allowed for the start, so the result comes from the device's denial and
    // not from a time-out.
    EXPECT_LT(Clock::now() - t0, 2s);
    // An unknown user gets the same result as a wrong password, so the caller cannot tell the two
    // apart.
    EXPECT_EQ(avClientStart2(sid, "someone", kPassword, 20, 0), P2P_ER_WRONG_PASSWORD);
    EXPECT_EQ(device_->Stats(cam.uid).authFailures, failures + 2);
    EXPECT_EQ(P2PChannelCount(), 0);
    // A denied login leaves the session usable: the same sid now opens the channel.
    int ch = avClientStart2(sid, kUser, kPassword, 20, 0);
    EXPECT_GT(ch, 0);
    // Channel 0 of this session is taken until avClientStop, even for the right user and password.
    EXPECT_EQ(avClientStart2(sid, kUser, kPassword, 20, 0), P2P_ER_CHANNEL_IN_USE);
    avClientStop(ch);
    IOTC_Session_Close(sid);
}

TEST_F(P2PSession, CloseDuringAStalledChannelStartReturnsAtOnce)
{
    const auto &cam = Cam(5);
    int sid = IOTC_Connect_ByUID(cam.uid.c_str());
    ASSERT_GT(sid, 0);
    // Holds 1 until the start returns, which is how the main thread sees that it still waits. Both
    // values are atomic because the other thread writes them.
    std::atomic<int> result{1};
    std::atomic<long> tookMs{0};
    // Up to the join, only EXPECT is used: an ASSERT would leave the function with the thread
    // still running, and destroying a joinable std::thread ends the process.
    std::thread starter([&] {
        auto t0 = Clock::now();
        result = avClientStart2(sid, kUser, kPassword, 20, 0);
        tookMs = long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
    });
    // Long enough for the start to be waiting for the device, and well inside its 20 s.
    std::this_thread::sleep_for(800ms);
    EXPECT_EQ(result.load(), 1) << "still waiting for the device";
    // The clock covers the close and the join, so it bounds the time until the waiting thread is
    // back as well.
    auto t0 = Clock::now();
    EXPECT_EQ(IOTC_Session_Close(sid), 0);
    starter.join();
    // The media library's close bound is 3 s.
    EXPECT_LT(Clock::now() - t0, 3s);
    EXPECT_EQ(result.load(), P2P_ER_SESSION_CLOSED);
    // Includes the 800 ms the start was left waiting before the close.
    EXPECT_LT(tookMs.load(), 3000);
    EXPECT_EQ(P2PChannelCount(), 0);

    // Left alone, the start gives up at its own time-out.
    sid = IOTC_Connect_ByUID(cam.uid.c_str());
    ASSERT_GT(sid, 0);
    t0 = Clock::now();
    // The limit is in seconds: 2 here, hence the 1900 ms and 3 s bounds below.
    EXPECT_EQ(avClientStart2(sid, kUser, kPassword, 2, 0), P2P_ER_TIMEOUT);
    auto took = Clock::now() - t0;
    EXPECT_GE(took, 1900ms);   // the layer counts whole milliseconds
    EXPECT_LT(took, 3s);
    EXPECT_EQ(IOTC_Session_Check(sid, nullptr), 0) << "the session outlives a failed start";
    IOTC_Session_Close(sid);
}

TEST_F(P2PSession, BadCallsAndUnknownDevices)
{
    std::vector<char> buf(64);
    EXPECT_EQ(IOTC_Connect_ByUID("SHORT"), P2P_ER_INVALID_ARG);
    // Twenty letters and digits, so it passes the format check that stops "SHORT", and the answer
    // comes from the server.
    EXPECT_EQ(IOTC_Connect_ByUID("DKNOSUCHCAMERA000000"), P2P_ER_UNKNOWN_DEVICE);
    EXPECT_EQ(IOTC_Connect_ByUID(nullptr), P2P_ER_INVALID_ARG);
    EXPECT_EQ(IOTC_Session_Check(424242, nullptr), P2P_ER_INVALID_SID);
    EXPECT_EQ(IOTC_Session_Close(424242), P2P_ER_INVALID_SID);
    EXPECT_EQ(avClientStart2(424242, kUser, kPassword, 1, 0), P2P_ER_INVALID_SID);
    EXPECT_EQ(avSendIOCtrl(424242, 511, kStartIo, 8), P2P_ER_INVALID_CHANNEL);
    EXPECT_EQ(avRecvFrameData2(424242, buf.data(), 64, nullptr, nullptr), P2P_ER_INVALID_CHANNEL);
    EXPECT_EQ(avCheckAudioBuf(424242), P2P_ER_INVALID_CHANNEL);
    // Returns nothing to check; the test only needs an unknown channel to do no harm.
    avClientStop(424242);

    Stream s;
    ASSERT_TRUE(Open(Cam(0), &s));
    // One byte over the limit, the smallest size that must be rejected.
    std::vector<char> big(P2P_MAX_IOCTRL_DATA + 1);
    EXPECT_EQ(avSendIOCtrl(s.ch, 1, big.data(), int(big.size())), P2P_ER_INVALID_ARG);
    ASSERT_TRUE(testsupport::WaitFor([&] { return avCheckAudioBuf(s.ch) > 0; }, 3s));
    // Polled, because the result is not-ready until a frame has arrived. The 64 bytes of buf are
    // too few for a frame of the clip.
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return avRecvFrameData2(s.ch, buf.data(), 64, nullptr, nullptr) == P2P_ER_BUFFER_TOO_SMALL; }, 3s))
        << "a frame that does not fit is dropped, not cut";
    Close(s);

    // Without a P2P server nothing is asked.
    unsetenv("ORV_P2P_SERVER");
    EXPECT_EQ(IOTC_Connect_ByUID(Cam(0).uid.c_str()), P2P_ER_NO_SERVER);
    setenv("ORV_P2P_SERVER", "127.0.0.1:notaport", 1);
    // A port that is not a number counts as no server at all, so the call fails at once and does
    // not run into the time-out.
    EXPECT_EQ(IOTC_Connect_ByUID(Cam(0).uid.c_str()), P2P_ER_NO_SERVER);
    // A server that does not answer: the connect gives up at its bound.
    setenv("ORV_P2P_SERVER", ("127.0.0.1:" + std::to_string(testsupport::FreePort())).c_str(), 1);
    auto t0 = Clock::now();
    EXPECT_EQ(IOTC_Connect_ByUID(Cam(0).uid.c_str()), P2P_ER_TIMEOUT);
    // One second of slack over the layer's own limit, for a busy machine.
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(P2P_CONNECT_LIMIT_MS + 1000));
    // Covers the failed connects too: none of them may leave a session behind.
    EXPECT_EQ(P2PSessionCount(), 0);
}

// Captures every packet on the loopback interface while a camera is opened:
// the password is in none of them (the user name and the UID are).
TEST_F(P2PSession, PasswordNeverCrossesTheWire)
{
    if (!testsupport::IsRoot())
        GTEST_SKIP() << "capturing on the loopback interface needs root";
    // Started before the UID lookup, so that the lookup's packets are searched as well.
    testsupport::LoopbackCapture capture;
    ASSERT_TRUE(capture.ok()) << strerror(errno);
    const auto &cam = Cam(0);
    char uid[32];
    EXPECT_EQ(get_p2p_uid(uid, sizeof uid, cam.mac.c_str()), 0);
    Stream s;
    EXPECT_TRUE(Open(cam, &s, kPassword));
    // A second session to the same camera while the first is open, to send a login that fails: a
    // rejected password must stay off the wire too.
    int bad = IOTC_Connect_ByUID(cam.uid.c_str());
    EXPECT_EQ(avClientStart2(bad, kUser, "Wrong-pw-also-hidden", 20, 0), P2P_ER_WRONG_PASSWORD);
    IOTC_Session_Close(bad);
    Close(s);
    // Gives the last packets time to reach the capture before it stops.
    std::this_thread::sleep_for(200ms);
    capture.Stop();
    // Proves that the capture works. With no packets recorded, the two checks for the passwords
    // would pass without meaning anything.
    ASSERT_TRUE(capture.Holds(cam.uid)) << "the capture saw the session (" << capture.Count() << " packets)";
    EXPECT_TRUE(capture.Holds(kUser));
    EXPECT_FALSE(capture.Holds(kPassword));
    EXPECT_FALSE(capture.Holds("Wrong-pw-also-hidden"));
}

TEST_F(P2PSession, TakenPortFallsBackToAFreeOne)
{
    // Undoes the suite's start on port 0, so that the layer can be started again on a chosen port.
    IOTC_DeInitialize();
    int blocker = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    // The address has port 0, so the kernel picks a free one; getsockname then tells which. The
    // socket stays open to the end of the test and keeps that port taken.
    ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    socklen_t length = sizeof a;
    getsockname(blocker, reinterpret_cast<sockaddr *>(&a), &length);
    const uint16_t taken = ntohs(a.sin_port);

    // A taken port is not an error: the call succeeds and P2PLocalPort tells which port was used
    // instead.
    ASSERT_EQ(IOTC_Initialize2(taken), 0);
    EXPECT_NE(P2PLocalPort(), 0);
    EXPECT_NE(P2PLocalPort(), taken);
    // The channels have to be set up again after IOTC_DeInitialize. The layer then stays up for
    // the tests that follow.
    ASSERT_EQ(avInitialize(12), 12);
    Stream s;
    EXPECT_TRUE(Open(Cam(0), &s));
    Close(s);
    close(blocker);
}

// A device that goes silent (stopped, told to, or killed) ends the stream with
// the time-out result within 5 s.
TEST(P2PDeviceLoss, SilentOrKilledDeviceEndsTheStreamWithinTheBound)
{
    // Not part of the fixture, so it prepares its own store and clips and starts and stops the
    // client layer itself.
    testsupport::TempDir config("p2pcfg");
    peerclips::ClipSet clips;
    ASSERT_TRUE(Prepare(&config, &clips));
    auto cam = Camera("LOSS", 7, VideoKind::H264, AudioKind::Mulaw);
    cam.videoPath = clips.Path(cam.video);
    cam.audioPath = clips.Path(cam.audio);
    ASSERT_EQ(IOTC_Initialize2(0), 0);
    ASSERT_EQ(avInitialize(4), 4);
    for (const char *how : {"freeze", "silent", "kill"}) {
        SCOPED_TRACE(how);
        // A new device for each round, since the last one may have been killed. The client layer
        // stays the same throughout.
        p2ptest::P2PTestDevice dev;
        ASSERT_TRUE(dev.Start({cam})) << dev.error();
        dev.UseAsServer();
        int sid = IOTC_Connect_ByUID(cam.uid.c_str());
        ASSERT_GT(sid, 0);
        int ch = avClientStart2(sid, kUser, kPassword, 20, 0);
        ASSERT_GT(ch, 0);
        ASSERT_EQ(avSendIOCtrl(ch, 511, kStartIo, 8), 0);
        std::vector<char> buf(P2P_MAX_FRAME);
        // Waits for a first frame, so that the silence begins in a stream that was running.
        ASSERT_TRUE(testsupport::WaitFor(
            [&] { return avRecvFrameData2(ch, buf.data(), int(buf.size()), nullptr, nullptr) > 0; }, 5s));
        auto t0 = Clock::now();
        if (std::string(how) == "freeze")
            ASSERT_TRUE(dev.Freeze());
        else if (std::string(how) == "silent")
            ASSERT_TRUE(dev.Control(cam.uid, "silent"));
        else
            ASSERT_TRUE(dev.Kill());
        int end = 0;
        // Goes on past the 5 s bound, so an end that comes late is still seen and fails with its
        // real time instead of with no result.
        while (Clock::now() - t0 < 8s) {
            // Frames received before the silence may still come out here; they are skipped until
            // the end is reported.
            end = avRecvFrameData2(ch, buf.data(), int(buf.size()), nullptr, nullptr);
            if (end < 0 && end != AV_ER_DATA_NOT_READY)
                break;
            std::this_thread::sleep_for(10ms);
        }
        auto took = Clock::now() - t0;
        EXPECT_EQ(end, AV_ER_REMOTE_TIMEOUT_DISCONNECT);
        EXPECT_LT(took, 5s);
        // The layer counts from the last datagram it heard, which may be older than t0, so the end
        // may come up to a second before the full limit.
        EXPECT_GE(took, std::chrono::milliseconds(P2P_SILENCE_LIMIT_MS - 1000)) << "not before the device fell silent";
        EXPECT_EQ(IOTC_Session_Check(sid, nullptr), AV_ER_REMOTE_TIMEOUT_DISCONNECT);
        avClientStop(ch);
        IOTC_Session_Close(sid);
        // Called in each round, whether or not the device was frozen, before it goes out of scope.
        dev.Thaw();
    }
    IOTC_DeInitialize();
}

// Each case must give -1, an empty UID and a quick return, and the device's record shows whether a
// request was sent. The client layer is not started, as the lookup does not need it.
TEST(P2PUidLookup, FailuresGiveNoUid)
{
    testsupport::TempDir config("p2pcfg");
    peerclips::ClipSet clips;
    ASSERT_TRUE(Prepare(&config, &clips));
    auto cam = Camera("LOOKUP", 8, VideoKind::H264, AudioKind::None);
    cam.videoPath = clips.Path(cam.video);
    p2ptest::P2PTestDevice dev;
    ASSERT_TRUE(dev.Start({cam})) << dev.error();

    struct Case {
        const char *name;
        std::string mac;
        // A plain function pointer, so the lambdas capture nothing and get the device as an
        // argument. Each begins with UseAsServer, which undoes what the case before it changed.
        void (*settings)(const p2ptest::P2PTestDevice &);
        bool asks;   // a request reaches the service
    } cases[] = {
        {"unknown MAC", "00:99:99:99:99:99", [](const p2ptest::P2PTestDevice &d) { d.UseAsServer(); }, true},
        {"MAC with a line break", cam.mac + "\r\nX-Evil: 1", [](const p2ptest::P2PTestDevice &d) { d.UseAsServer(); },
         false},
        {"MAC with a space", "00 11 22 33 44 55", [](const p2ptest::P2PTestDevice &d) { d.UseAsServer(); }, false},
        {"another key", cam.mac,
         [](const p2ptest::P2PTestDevice &d) {
             d.UseAsServer();
             // 64 hex digits are a well-formed key. The request is therefore sent, and the failure
             // comes only when the answer is deciphered.
             setenv("ORV_P2P_UID_KEY", std::string(64, 'a').c_str(), 1);
         },
         true},
        {"no key", cam.mac,
         [](const p2ptest::P2PTestDevice &d) {
             d.UseAsServer();
             unsetenv("ORV_P2P_UID_KEY");
         },
         false},
        {"no host", cam.mac,
         [](const p2ptest::P2PTestDevice &d) {
             d.UseAsServer();
             unsetenv("ORV_P2P_UID_HOST");
         },
         false},
        {"nothing listening", cam.mac,
         [](const p2ptest::P2PTestDevice &d) {
             d.UseAsServer();
             setenv("ORV_P2P_UID_PORT", std::to_string(testsupport::FreePort()).c_str(), 1);
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts a known request into the device's record. Otherwise a case that sends the same
        // request as the one before would look as if it had sent none.
        ASSERT_EQ(dev.Get("/p2p/getuid.asp?MACID=reset").find("ERROR"), 0u);
        const std::string before = dev.LastLookup();
        c.settings(dev);
        char uid[32] = "junk";
        auto t0 = Clock::now();
        EXPECT_EQ(get_p2p_uid(uid, sizeof uid, c.mac.c_str()), -1);
        EXPECT_LT(Clock::now() - t0, 2s);
        // The buffer held "junk" before the call, so a failure must empty it.
        EXPECT_STREQ(uid, "");
        EXPECT_EQ(dev.LastLookup() != before, c.asks);
    }
    // The registry store holds the settings when the environment does not.
    unsetenv("ORV_P2P_UID_HOST");
    unsetenv("ORV_P2P_UID_PORT");
    unsetenv("ORV_P2P_UID_KEY");
    const std::string port = std::to_string(dev.httpPort());
    // The length of 10 counts the terminator of the 9 characters; the port and the key below are
    // stored without theirs. The lookup has to read both forms.
    ASSERT_TRUE(CRegistryHelper::SetValue(HKEY_LOCAL_MACHINE, P2P_REGISTRY_KEY, "ORV_P2P_UID_HOST", "127.0.0.1", 10,
                                          REG_SZ));
    ASSERT_TRUE(CRegistryHelper::SetValue(HKEY_LOCAL_MACHINE, P2P_REGISTRY_KEY, "ORV_P2P_UID_PORT", port.c_str(),
                                          uint32_t(port.size()), REG_SZ));
    ASSERT_TRUE(CRegistryHelper::SetValue(HKEY_LOCAL_MACHINE, P2P_REGISTRY_KEY, "ORV_P2P_UID_KEY",
                                          dev.uidKey().c_str(), 64, REG_SZ));
    char uid[32];
    // The environment now holds no host, port or key, so success means that all three came from
    // the store.
    EXPECT_EQ(get_p2p_uid(uid, sizeof uid, cam.mac.c_str()), 0);
    EXPECT_EQ(std::string(uid), cam.uid);
}

} // namespace

// Live sessions against the test camera: codecs and audio parameters as the
// RTSP server needs them, packets in the store, AVI files with video first and
// the measured rate, pre-recording, and a close that does not hang.
#include <gtest/gtest.h>

#include <signal.h>

#include <thread>

#include "RelayTestUtil.h"
#include "StreamEngine.h"
#include "VideoSession.h"
#include "cv_common.h"

namespace streamrelay {

using namespace relaytest;

namespace {

class RelaySessionTest : public TestCameraSuite {};

struct MountCase {
    const char* mount;
    int videoCodec;
    int audioCodec;
    int sampleRate;
    int rate;          // hundredths of a frame per second
    AVCodecID fileVideo;
};

TEST_F(RelaySessionTest, MountsRelayAndRecordWithVideoFirst)
{
    const MountCase cases[] = {
        {"h264main", RELAY_CODEC_H264, RELAY_CODEC_PCM_MULAW, 8000, 2500, AV_CODEC_ID_H264},
        {"h265", RELAY_CODEC_H265, RELAY_CODEC_AAC, 16000, 2500, AV_CODEC_ID_HEVC},
        {"mjpeg", RELAY_CODEC_MJPEG, RELAY_CODEC_PCM_ALAW, 8000, 1500, AV_CODEC_ID_MJPEG},
        {"mpeg4", RELAY_CODEC_MPEG4, RELAY_CODEC_AAC, 8000, 2500, AV_CODEC_ID_MPEG4},
        {"aacfirst", RELAY_CODEC_H264, RELAY_CODEC_AAC, 16000, 2500, AV_CODEC_ID_H264},
        {"noaudio", RELAY_CODEC_H264, 0, 0, 2500, AV_CODEC_ID_H264},
    };
    testsupport::TempDir dir("session");
    for (const MountCase& c : cases) {
        SCOPED_TRACE(c.mount);
        CUrlVideoSession session;
        ASSERT_EQ(0, session.VideoInit(nullptr, camera_->Url(c.mount).c_str()));
        EXPECT_EQ(-1, session.VideoInit(nullptr, camera_->Url(c.mount).c_str()));
        EXPECT_EQ(c.videoCodec, session.GetVideoCodec());
        EXPECT_EQ(c.audioCodec, session.GetAudioCodec());
        EXPECT_GT(session.GetVideoWidth(), 0);
        unsigned char extra[TRANSMIT_MAX_EXTRADATA];
        int extraLen = 0;
        if (c.videoCodec == RELAY_CODEC_MJPEG)
            EXPECT_EQ(-1, session.GetExtraData(extra, &extraLen));
        else
            EXPECT_EQ(0, session.GetExtraData(extra, &extraLen));
        int rate = 0, channels = 0, configLen = 0;
        unsigned char config[TRANSMIT_MAX_AUDIO_CONFIG];
        if (c.audioCodec) {
            ASSERT_EQ(0, session.GetAudioParameters(&rate, &channels, config, &configLen));
            EXPECT_EQ(c.sampleRate, rate);
            EXPECT_EQ(1, channels);
            if (c.audioCodec == RELAY_CODEC_AAC)
                EXPECT_GE(configLen, 2);
        } else {
            EXPECT_EQ(-1, session.GetAudioParameters(&rate, &channels, config, &configLen));
        }

        std::string path = dir / (std::string(c.mount) + ".avi");
        ASSERT_EQ(0, session.StartSaveAvi(path.c_str()));
        // The store fills while the file is written.
        uint32_t cursor = RELAY_CURSOR_UNSET;
        std::this_thread::sleep_for(500ms);
        ASSERT_EQ(0, session.SetSerialAtFirst(RELAY_MEDIA_VIDEO, &cursor));
        int delivered = 0;
        for (int i = 0; i < 200 && delivered < 3; i++) {
            _av_data data{};
            if (session.CheckSerialIfTooQuick(RELAY_MEDIA_VIDEO, &cursor) > 0 &&
                session.GetAVDataFromList(RELAY_MEDIA_VIDEO, &data, &cursor) == 0) {
                EXPECT_GT(data.nLength, 0);
                free(data.pData);
                delivered++;
                cursor++;
            } else {
                std::this_thread::sleep_for(10ms);
            }
        }
        EXPECT_EQ(3, delivered);
        std::this_thread::sleep_for(2500ms);
        EXPECT_GE(session.GetSaveAviDurationSec(), 1);
        ASSERT_EQ(0, session.StopSaveAvi());
        EXPECT_EQ(-1, session.StopSaveAvi());
        session.VideoFree();

        AviInfo info = ReadAvi(path);
        ASSERT_TRUE(info.opened);
        EXPECT_EQ(AVMEDIA_TYPE_VIDEO, info.firstType);
        EXPECT_EQ(c.fileVideo, info.videoCodec);
        EXPECT_EQ(c.audioCodec ? 2 : 1, info.streams);
        EXPECT_GT(info.videoPackets, 5);
        EXPECT_NEAR((double)c.rate, (double)info.rate, c.rate * 0.15) << "rate patched at offset 132";
        if (c.videoCodec == RELAY_CODEC_MJPEG)
            EXPECT_EQ(info.videoPackets, info.wholeJpegs) << "MJPEG is recorded as whole frames";
    }
}

TEST_F(RelaySessionTest, PreRecordingStartsSecondsBeforeAndKeepsTheRate)
{
    testsupport::TempDir dir("presave");
    CUrlVideoSession session;
    ASSERT_EQ(0, session.VideoInit(nullptr, camera_->Url("noaudio").c_str()));
    ASSERT_EQ(0, session.SetPreSave(2));
    std::this_thread::sleep_for(3500ms);
    std::string path = dir / "pre.avi";
    ASSERT_EQ(0, session.StartSaveAvi(path.c_str()));
    std::this_thread::sleep_for(1000ms);
    // The file's clock starts about 2 s before the start.
    EXPECT_GE(session.GetSaveAviDurationSec(), 3);
    ASSERT_EQ(0, session.StopSaveAvi());
    session.VideoFree();
    AviInfo info = ReadAvi(path);
    // About 3 s at 25 fps; from a key frame of the buffer (1 s GOP) on.
    EXPECT_GE(info.videoPackets, 40);
    EXPECT_NEAR(2500.0, (double)info.rate, 2500 * 0.15);
}

TEST_F(RelaySessionTest, PreRecordingSwitchedOffLeavesNoOldFootage)
{
    testsupport::TempDir dir("presaveoff");
    CUrlVideoSession session;
    ASSERT_EQ(0, session.VideoInit(nullptr, camera_->Url("noaudio").c_str()));
    ASSERT_EQ(0, session.SetPreSave(2));
    std::this_thread::sleep_for(2500ms);
    ASSERT_EQ(0, session.SetPreSave(0));
    std::this_thread::sleep_for(3000ms);
    std::string path = dir / "later.avi";
    ASSERT_EQ(0, session.StartSaveAvi(path.c_str()));
    std::this_thread::sleep_for(2000ms);
    EXPECT_LE(session.GetSaveAviDurationSec(), 3);
    ASSERT_EQ(0, session.StopSaveAvi());
    session.VideoFree();
    AviInfo info = ReadAvi(path);
    // About 2 s at 25 fps from the first key frame on; the 2 s buffered
    // before the switch-off would make it about 4 s.
    EXPECT_GT(info.videoPackets, 20);
    EXPECT_LE(info.videoPackets, 55);
    EXPECT_NEAR(2500.0, (double)info.rate, 2500 * 0.05);
}

TEST_F(RelaySessionTest, SlowRecorderWorkIsNoSilence)
{
    testsupport::TempDir dir("slowwork");
    CUrlVideoSession session;
    ASSERT_EQ(0, session.VideoInit(nullptr, (camera_->Url("noaudio") + "?tcp").c_str()));
    std::string path = dir / "slow.avi";
    ASSERT_EQ(0, session.StartSaveAvi(path.c_str()));
    std::this_thread::sleep_for(500ms);
    StreamContext* ctx = session.GetContext();
    {
        // A file roll on a slow unit holds the recorder past the read limit.
        std::lock_guard<std::mutex> lock(ctx->recorder.mutex);
        std::this_thread::sleep_for(std::chrono::milliseconds(ENGINE_READ_TIMEOUT_MS + 1500));
    }
    auto written = [&] {
        std::lock_guard<std::mutex> lock(ctx->recorder.mutex);
        return ctx->recorder.nVideoFrames;
    };
    std::this_thread::sleep_for(500ms);
    int64_t before = written();
    std::this_thread::sleep_for(2000ms);
    EXPECT_EQ(0, session.IsPlayFinish()) << "the reader went on after the slow write";
    EXPECT_GT(written(), before + 25) << "frames kept coming";
    EXPECT_EQ(0, session.StopSaveAvi());
    session.VideoFree();
}

TEST_F(RelaySessionTest, FailedWriteClosesTheFileWhereItStands)
{
    testsupport::TempDir dir("writefail");
    CUrlVideoSession session;
    ASSERT_EQ(0, session.VideoInit(nullptr, camera_->Url("h264main").c_str()));
    std::string path = dir / "full.avi";
    int length = 0;
    {
        FileSizeLimit limit(400 * 1024);
        ASSERT_EQ(0, session.StartSaveAvi(path.c_str()));
        ASSERT_TRUE(testsupport::WaitFor([&] { return session.IsSaveAviFailed() != 0; }, 20s));
        EXPECT_EQ(0, session.IsSaving());
        length = session.GetSaveAviDurationSec();
        std::this_thread::sleep_for(1200ms);
        EXPECT_EQ(length, session.GetSaveAviDurationSec()) << "the length stops at the last written packet";
    }
    EXPECT_GE(length, 1);
    EXPECT_EQ(-1, session.StopSaveAvi()) << "the stop reports the failed file";
    EXPECT_EQ(0, session.IsSaveAviFailed());
    EXPECT_EQ(-1, session.StopSaveAvi()) << "once";
    AviInfo info = ReadAvi(path);
    ASSERT_TRUE(info.opened) << "readable up to where the writing stopped";
    EXPECT_GT(info.videoPackets, 10);
    EXPECT_NEAR(2500.0, (double)info.rate, 2500 * 0.1);
    // The recorder is usable again once there is room.
    std::string next = dir / "next.avi";
    ASSERT_EQ(0, session.StartSaveAvi(next.c_str()));
    // The file begins at the camera's next key frame, up to a GOP (2 s) away.
    StreamContext* ctx = session.GetContext();
    EXPECT_TRUE(testsupport::WaitFor([&] {
        std::lock_guard<std::mutex> lock(ctx->recorder.mutex);
        return ctx->recorder.nVideoFrames > 10;
    }, 10s));
    EXPECT_EQ(0, session.StopSaveAvi());
    session.VideoFree();
    EXPECT_GT(ReadAvi(next).videoPackets, 5);
}

TEST(RelayFreezeTest, RateLeavesOutTheTimeACameraStoodStill)
{
    testcam::TestCamera camera;
    ASSERT_TRUE(camera.Start()) << camera.error();
    testsupport::TempDir dir("freeze");
    CUrlVideoSession session;
    ASSERT_EQ(0, session.VideoInit(nullptr, (camera.Url("noaudio") + "?tcp").c_str()));
    std::string path = dir / "gap.avi";
    ASSERT_EQ(0, session.StartSaveAvi(path.c_str()));
    std::this_thread::sleep_for(2500ms);
    ASSERT_TRUE(camera.Freeze());
    std::this_thread::sleep_for(3000ms);
    ASSERT_TRUE(camera.Thaw());
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(0, session.IsPlayFinish());
    ASSERT_EQ(0, session.StopSaveAvi());
    session.VideoFree();
    AviInfo info = ReadAvi(path);
    EXPECT_GT(info.videoPackets, 80);
    EXPECT_NEAR(2500.0, (double)info.rate, 2500 * 0.05) << "the 3 s pause is no recorded time";
}

TEST_F(RelaySessionTest, StartWhileRecordingIsRefusedAndBadPathsFail)
{
    testsupport::TempDir dir("refuse");
    CUrlVideoSession session;
    EXPECT_EQ(-1, session.StartSaveAvi((dir / "closed.avi").c_str()));
    ASSERT_EQ(0, session.VideoInit(nullptr, camera_->Url("noaudio").c_str()));
    StreamContext* ctx = session.GetContext();
    ASSERT_EQ(0, FFMpegStartSaveAvi(ctx, (dir / "a.avi").c_str()));
    EXPECT_EQ(-1, FFMpegStartSaveAvi(ctx, (dir / "b.avi").c_str()));
    EXPECT_EQ(0, FFMpegStopSaveAvi(ctx));
    EXPECT_FALSE(testsupport::ReadFile(dir / "a.avi").empty());
    EXPECT_EQ(-1, session.StartSaveAvi((dir / "missing/folder/c.avi").c_str()));
    EXPECT_EQ(-1, session.StartSaveAvi((dir / "noformat.xyz").c_str()));
    EXPECT_EQ(0, session.IsSaving());
}

TEST_F(RelaySessionTest, OpenFailuresLeaveTheSessionClosed)
{
    CUrlVideoSession session;
    int port = testsupport::FreePort();
    std::string url = "rtsp://user:secret@127.0.0.1:" + std::to_string(port) + "/nothing";
    EXPECT_EQ(-1, session.VideoInit(nullptr, url.c_str()));
    EXPECT_EQ(0, session.IsInit());
    EXPECT_EQ(-1, session.VideoInit(nullptr, camera_->Url("nosuchmount").c_str()));
    EXPECT_EQ(-1, session.GetVideoWidth());
    EXPECT_EQ(-1, session.VideoFree());
}

TEST(RelayNoParamSetsTest, ParameterSetsComeFromTheFirstKeyFrame)
{
    PortPeer peer;
    ASSERT_TRUE(peer.Start({"/usr/bin/python3", testsupport::SourceDir() + "/streamrelay/tests/nosprop_camera.py",
                            "--port", "0"}));
    struct Case {
        const char* mount;
        int codec;
        AVCodecID fileCodec;
        unsigned char spsHeader;
    } cases[] = {{"h264", RELAY_CODEC_H264, AV_CODEC_ID_H264, 0x67}, {"h265", RELAY_CODEC_H265, AV_CODEC_ID_HEVC, 0x40}};
    testsupport::TempDir dir("nosprop");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mount);
        std::string url = "rtsp://127.0.0.1:" + std::to_string(peer.port()) + "/" + c.mount;
        CUrlVideoSession session;
        ASSERT_EQ(0, session.VideoInit(nullptr, url.c_str())) << "a camera without parameter sets in its SDP opens";
        EXPECT_EQ(c.codec, session.GetVideoCodec());
        unsigned char extra[TRANSMIT_MAX_EXTRADATA];
        int len = 0;
        ASSERT_EQ(0, session.GetExtraData(extra, &len));
        ASSERT_GT(len, 8);
        EXPECT_EQ(0, memcmp(extra, "\0\0\0\1", 4));
        EXPECT_EQ(c.spsHeader, extra[4] & (c.codec == RELAY_CODEC_H264 ? 0xFF : 0x7E));
        std::string path = dir / (std::string(c.mount) + ".avi");
        ASSERT_EQ(0, session.StartSaveAvi(path.c_str()));
        std::this_thread::sleep_for(2000ms);
        ASSERT_EQ(0, session.StopSaveAvi());
        session.VideoFree();
        AviInfo info = ReadAvi(path);
        ASSERT_TRUE(info.opened);
        EXPECT_EQ(c.fileCodec, info.videoCodec);
        EXPECT_EQ(len, info.videoExtradata) << "the recorder's stream carries the parameter sets";
        EXPECT_GT(info.videoPackets, 20);
    }
}

TEST(RelayCloseTest, SilentCameraEndsTheReaderAndCloseIsQuick)
{
    testcam::TestCamera camera;
    ASSERT_TRUE(camera.Start()) << camera.error();
    CUrlVideoSession session;
    ASSERT_EQ(0, session.VideoInit(nullptr, camera.Url("noaudio").c_str()));
    ASSERT_TRUE(camera.Freeze());
    auto frozen = std::chrono::steady_clock::now();
    EXPECT_TRUE(testsupport::WaitFor([&] { return session.IsPlayFinish() != 0; }, 8s));
    auto seen = std::chrono::steady_clock::now();
    EXPECT_LT(seen - frozen, 7s);

    auto start = std::chrono::steady_clock::now();
    session.VideoFree();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    camera.Thaw();
}

TEST(RelayCloseTest, CloseOfALiveSessionIsQuick)
{
    testcam::TestCamera camera;
    ASSERT_TRUE(camera.Start()) << camera.error();
    CUrlVideoSession session;
    ASSERT_EQ(0, session.VideoInit(nullptr, camera.Url("h264main").c_str()));
    session.SetDecodeEnbale(1);
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(camera.Freeze());   // the teardown gets no answer
    auto start = std::chrono::steady_clock::now();
    session.VideoFree();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    camera.Thaw();
}

} // namespace

namespace {

TEST(RelayLogCredentialsTest, UrlsInLogLinesCarryNoCredentials)
{
    setenv("ORV_DEBUG", "1", 1);
    if (!cv_debug_enabled())
        GTEST_SKIP() << "the debug print was fixed off earlier in this process";
    testcam::Options options;
    options.user = "viewer";
    options.password = "Sesame42";
    testcam::TestCamera camera;
    ASSERT_TRUE(camera.Start(options)) << camera.error();
    testing::internal::CaptureStderr();
    {
        CUrlVideoSession wrong;
        EXPECT_EQ(-1, wrong.VideoInit(nullptr, camera.Url("noaudio", "viewer", "Wrong99").c_str()));
        CUrlVideoSession right;
        EXPECT_EQ(0, right.VideoInit(nullptr, camera.Url("noaudio", "viewer", "Sesame42").c_str()));
        right.VideoFree();
    }
    std::string output = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, output.find("FFMpegContextCreate")) << "the lines were written";
    EXPECT_EQ(std::string::npos, output.find("Sesame42"));
    EXPECT_EQ(std::string::npos, output.find("Wrong99"));
}

} // namespace

} // namespace streamrelay


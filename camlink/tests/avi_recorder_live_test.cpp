// Recording through the engine from the RTSP test camera: the reader thread
// hands every packet to the recorder, with pre-recording, for each codec the
// camera sends. The files decode cleanly, start with a key frame, put video
// first, and carry the rate the camera really delivered.
#include "TestCamera.h"
#include "camera_fixture.h"
#include "UrlVideoSession.h"
#include "avi_recorder_clips.h"
#include "engine_support.h"

#include <gtest/gtest.h>

#include <thread>

namespace camlink {

using namespace clips;
using namespace std::chrono_literals;

namespace {

class LiveRecording : public SharedCameraTest {
protected:
    static std::string Url(const std::string &mount) { return camera_->Url(mount) + "?tcp"; }
};

} // namespace

// The audio-first mount (AAC first, H.264 with one key frame a second second):
// 10 s recorded after 3 s of pre-recording.
TEST_F(LiveRecording, TenSecondsWithPrerecordFromTheAudioFirstMount)
{
    testsupport::TempDir dir("live-rec");
    enginetest::CountingOwner owner;
    CUrlVideoSession session;
    ASSERT_EQ(0, session.VideoInit(&owner, Url("aacfirst").c_str(), 1));
    ASSERT_EQ(0, session.SetPreSave(3));
    std::this_thread::sleep_for(4500ms);
    std::string out = dir / "prerecord.avi";
    ASSERT_EQ(0, session.StartSaveAvi(out.c_str()));
    std::this_thread::sleep_for(10s);
    int length = session.GetSaveAviDurationSec();
    ASSERT_EQ(0, session.StopSaveAvi());
    session.VideoFree();

    EXPECT_GE(length, 13);
    EXPECT_LE(length, 15);
    EXPECT_EQ("video,audio", ProbeStreamOrder(out));
    AviFacts f = ReadAvi(out);
    ASSERT_TRUE(f.opened);
    EXPECT_TRUE(f.firstVideoKey);
    EXPECT_TRUE(f.firstPacketVideo);
    EXPECT_GT(f.audioPackets, 0);
    double seconds = f.videoPackets / 25.0;
    EXPECT_NEAR(13.0, seconds, 1.0) << "within a GOP of 13 s";
    EXPECT_NEAR(2500, RateAt132(out), 2500 * 0.02) << "the camera sends 25 fps";
    EXPECT_NEAR(seconds, f.duration, 13 * 0.03);
    EXPECT_EQ("", DecodeErrors(out));
}

struct LiveCase {
    const char *mount;
    int fps;
    AVCodecID video;
    AVCodecID audio;
};

class LiveRecordingCodecs : public LiveRecording, public ::testing::WithParamInterface<LiveCase> {};

TEST_P(LiveRecordingCodecs, RecordsCleanFiles)
{
    const LiveCase &c = GetParam();
    testsupport::TempDir dir("live-rec");
    enginetest::CountingOwner owner;
    CUrlVideoSession session;
    ASSERT_EQ(0, session.VideoInit(&owner, Url(c.mount).c_str(), 1));
    std::string out = dir / (std::string(c.mount) + ".avi");
    ASSERT_EQ(0, session.StartSaveAvi(out.c_str()));
    std::this_thread::sleep_for(3500ms);
    ASSERT_EQ(0, session.StopSaveAvi());
    session.VideoFree();
    AviFacts f = ReadAvi(out);
    ASSERT_TRUE(f.opened);
    ASSERT_FALSE(f.codecs.empty());
    EXPECT_EQ(AVMEDIA_TYPE_VIDEO, f.streamTypes[0]);
    EXPECT_EQ(c.video, f.codecs[0]);
    if (c.audio != AV_CODEC_ID_NONE) {
        ASSERT_EQ(2u, f.codecs.size());
        EXPECT_EQ(c.audio, f.codecs[1]);
    }
    EXPECT_TRUE(f.firstVideoKey);
    EXPECT_GT(f.videoPackets, c.fps);
    EXPECT_NEAR(c.fps * 100, RateAt132(out), c.fps * 100 * 0.03);
    EXPECT_EQ("", DecodeErrors(out));
}

INSTANTIATE_TEST_SUITE_P(Mounts, LiveRecordingCodecs,
                         ::testing::Values(LiveCase{"h264sub", 25, AV_CODEC_ID_H264, AV_CODEC_ID_PCM_ALAW},
                                           LiveCase{"h265", 25, AV_CODEC_ID_HEVC, AV_CODEC_ID_AAC},
                                           LiveCase{"mpeg4", 25, AV_CODEC_ID_MPEG4, AV_CODEC_ID_AAC},
                                           LiveCase{"mjpeg", 15, AV_CODEC_ID_MJPEG, AV_CODEC_ID_PCM_ALAW}),
                         [](const ::testing::TestParamInfo<LiveCase> &i) { return std::string(i.param.mount); });

} // namespace camlink

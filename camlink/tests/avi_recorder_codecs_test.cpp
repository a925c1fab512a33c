// Recording each codec pair a camera sends, fed as fast as the clip demuxes:
// the file decodes cleanly, holds every frame from the first key frame on, puts
// video first whatever the input order, and gets the measured rate.
#include "AviRate.h"
#include "UrlVideoSession.h"
#include "avi_recorder_clips.h"
#include "engine_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace camlink {

using namespace clips;

namespace {

// One row per recorded clip. The name goes both to MakeClip and into the gtest test name, so it
// must be unique and hold only letters, digits and underscores. An audio value of AV_CODEC_ID_NONE
// means the file must hold a single stream.
struct CodecCase {
    const char *name;
    ClipSpec spec;
    AVCodecID video;
    AVCodecID audio;
};

class AviRecorderCodecs : public ::testing::TestWithParam<CodecCase> {};

std::string CaseName(const ::testing::TestParamInfo<CodecCase> &info)
{
    return info.param.name;
}

} // namespace

// The ClipReader demuxes the clip and hands its packets to the recorder without real-time pacing.
// What counts is the finished file, which ReadAvi reads back and compares with the row's ClipSpec.
TEST_P(AviRecorderCodecs, RecordsTheWholeClipVideoFirst)
{
    const CodecCase &c = GetParam();
    testsupport::TempDir dir("camrec");
    std::string clip = MakeClip(dir.path(), c.name, c.spec);
    ASSERT_FALSE(clip.empty());
    ClipReader reader(clip);
    ASSERT_TRUE(reader.ok());
    CAviRecorder recorder;
    std::string out = dir / "rec.avi";
    ASSERT_EQ(0, recorder.Start(reader.source(), out.c_str()));
    reader.Run(&recorder, false);
    // The reader has to finish before Stop closes the file. Stopping earlier would cut off packets
    // still on their way, and the exact frame count below would no longer hold.
    reader.Join();
    ASSERT_EQ(0, recorder.Stop());

    AviFacts f = ReadAvi(out);
    ASSERT_TRUE(f.opened);
    // A fatal check, because the lines below index streamTypes[0], codecs[0] and, with audio,
    // codecs[1].
    ASSERT_EQ(c.audio == AV_CODEC_ID_NONE ? 1u : 2u, f.streamTypes.size());
    EXPECT_EQ(AVMEDIA_TYPE_VIDEO, f.streamTypes[0]);
    EXPECT_EQ(c.video, f.codecs[0]);
    if (c.audio != AV_CODEC_ID_NONE) {
        EXPECT_EQ(c.audio, f.codecs[1]);
        EXPECT_GT(f.audioPackets, 0);
        // The input's own audio parameters, not a fixed mono 8 kHz description.
        EXPECT_EQ(c.spec.audioRate, f.audioRate);
        EXPECT_EQ(c.spec.audioChannels, f.audioChannels);
    }
    // The clips run at 25 fps, so a 2-second row must give exactly 2 * 25 = 50 video packets. The
    // recorder's own counter has to agree with what is found in the file.
    EXPECT_EQ(c.spec.seconds * 25, f.videoPackets) << "one packet is one frame, none lost";
    EXPECT_EQ(recorder.GetFramesWritten(), f.videoPackets);
    EXPECT_TRUE(f.firstVideoKey);
    EXPECT_EQ(320, f.width);
    EXPECT_EQ(240, f.height);
    // Rates are in hundredths of a frame per second: 2500 is 25 fps, and 2 % lets 2450 to 2550
    // pass. In an AVI the first stream header's dwRate sits at byte 132: 12 for RIFF, 12 for LIST
    // hdrl, 64 for avih, 12 for LIST strl, 8 for the strh chunk head, then 24 bytes of earlier
    // fields.
    EXPECT_NEAR(2500, RateAt132(out), 2500 * 0.02);
    EXPECT_EQ("", DecodeErrors(out));
}

// The inner braces fill ClipSpec by position: video encoder, audio encoder, seconds, audio first,
// picture size, container, channels, sample rate. Left-out trailing fields keep their defaults, so
// a new ClipSpec member put in the middle would silently shift these rows.
INSTANTIATE_TEST_SUITE_P(
    Pairs, AviRecorderCodecs,
    ::testing::Values(CodecCase{"h264_aac", {"libx264", "aac", 2}, AV_CODEC_ID_H264, AV_CODEC_ID_AAC},
                      CodecCase{"h264_aac_audio_first", {"libx264", "aac", 2, true}, AV_CODEC_ID_H264, AV_CODEC_ID_AAC},
                      CodecCase{"mpeg4_alaw", {"mpeg4", "pcm_alaw", 2}, AV_CODEC_ID_MPEG4, AV_CODEC_ID_PCM_ALAW},
                      CodecCase{"mjpeg_mulaw", {"mjpeg", "pcm_mulaw", 2}, AV_CODEC_ID_MJPEG, AV_CODEC_ID_PCM_MULAW},
                      CodecCase{"mjpeg_alaw_audio_first", {"mjpeg", "pcm_alaw", 2, true}, AV_CODEC_ID_MJPEG,
                                AV_CODEC_ID_PCM_ALAW},
                      CodecCase{"hevc_aac", {"libx265", "aac", 2}, AV_CODEC_ID_HEVC, AV_CODEC_ID_AAC},
                      CodecCase{"h264_aac_stereo_44k",
                                {"libx264", "aac", 2, false, "320x240", "nut", 2, 44100},
                                AV_CODEC_ID_H264,
                                AV_CODEC_ID_AAC},
                      CodecCase{"h264_alaw_stereo_16k",
                                {"libx264", "pcm_alaw", 2, false, "320x240", "nut", 2, 16000},
                                AV_CODEC_ID_H264,
                                AV_CODEC_ID_PCM_ALAW},
                      CodecCase{"h264_alone", {"libx264", "", 2}, AV_CODEC_ID_H264, AV_CODEC_ID_NONE},
                      // Files hold H.264/H.265 length-prefixed; AVI needs start codes.
                      CodecCase{"h264_aac_from_mp4", {"libx264", "aac", 2, false, "320x240", "mp4"}, AV_CODEC_ID_H264,
                                AV_CODEC_ID_AAC},
                      CodecCase{"hevc_from_mkv", {"libx265", "", 2, false, "320x240", "mkv"}, AV_CODEC_ID_HEVC,
                                AV_CODEC_ID_NONE}),
    CaseName);

// A start in the middle of a GOP writes nothing until the next key frame.
TEST(AviRecorderStart, WaitsForTheFirstKeyFrame)
{
    testsupport::TempDir dir("camrec");
    std::string clip = MakeClip(dir.path(), "gop", {"libx264", "aac", 3});
    ASSERT_FALSE(clip.empty());
    // The test demuxes the clip itself so that it can choose which packets the recorder sees. The
    // ClipReader is never run here and only supplies the source description for Start.
    AVFormatContext *in = nullptr;
    ASSERT_EQ(0, avformat_open_input(&in, clip.c_str(), nullptr, nullptr));
    ASSERT_GE(avformat_find_stream_info(in, nullptr), 0);
    ClipReader reader(clip);
    ASSERT_TRUE(reader.ok());
    CAviRecorder recorder;
    std::string out = dir / "mid.avi";
    ASSERT_EQ(0, recorder.Start(reader.source(), out.c_str()));
    AVPacket *pkt = av_packet_alloc();
    int video = reader.source().videoIndex;
    int seenVideo = 0;
    while (av_read_frame(in, pkt) >= 0) {
        if (pkt->stream_index == video)
            ++seenVideo;
        // Audio packets that come before the eleventh video frame are held back as well, since the
        // count decides for both streams.
        if (seenVideo > 10) // the first ten frames (one key, nine others) are never offered
            recorder.OnPacket(pkt);
        // Every packet read is released here, offered or not, so the recorder cannot go on using
        // pkt after OnPacket returns.
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&in);
    ASSERT_EQ(0, recorder.Stop());
    AviFacts f = ReadAvi(out);
    // The 3-second clip has 75 frames. Ten are withheld, and frames 11 to 25 are offered but
    // dropped because no key frame has come yet, so 75 - 25 = 50 remain.
    EXPECT_EQ(50, f.videoPackets) << "from the key frame at second 1 on";
    EXPECT_TRUE(f.firstVideoKey);
    EXPECT_TRUE(f.firstPacketVideo);
}

// One recorder goes through all the refusals in turn. The start at the end succeeds only if none
// of them left it in a half-open state.
TEST(AviRecorderStart, RefusesWhatCannotBeRecorded)
{
    testsupport::TempDir dir("camrec");
    std::string clip = MakeClip(dir.path(), "refuse", {"libx264", "", 1});
    ClipReader reader(clip);
    ASSERT_TRUE(reader.ok());
    CAviRecorder recorder;
    EXPECT_EQ(-1, recorder.Stop()) << "nothing open";
    EXPECT_EQ(-1, recorder.Start(reader.source(), (dir / "name.unknownext").c_str()));
    EXPECT_EQ(-1, recorder.Start(reader.source(), (dir / "missing/folder/x.avi").c_str()));
    EXPECT_EQ(-1, recorder.Start(reader.source(), (dir.path() + "/" + std::string(300, 'a') + ".avi").c_str()))
        << "an over-long path is refused, not cut";
    EXPECT_FALSE(recorder.IsRecording());
    // Codecs AVI has no tag for: the stream cannot be added, the start says so and
    // the process goes on (no file is left).
    for (const char *audio : {"libopus", "alac"}) {
        std::string other = MakeClip(dir.path(), std::string("refuse-") + audio,
                                     {"libx264", audio, 1, false, "320x240", "mkv"});
        ASSERT_FALSE(other.empty()) << audio;
        ClipReader otherReader(other);
        ASSERT_TRUE(otherReader.ok());
        // Makes sure the clip really has an audio stream. Without one, the refusal below would not
        // be about the audio codec.
        ASSERT_GE(otherReader.source().audioIndex, 0);
        std::string out = dir / (std::string(audio) + ".avi");
        EXPECT_EQ(-1, recorder.Start(otherReader.source(), out.c_str())) << audio;
        // access() returns nonzero when the path does not exist, so a refused start must not leave
        // an empty or partial file behind.
        EXPECT_NE(0, access(out.c_str(), F_OK)) << audio;
        EXPECT_FALSE(recorder.IsRecording());
    }
    std::string vp9 = MakeClip(dir.path(), "refuse-video", {"libvpx-vp9", "", 1, false, "160x120", "mkv"});
    ASSERT_FALSE(vp9.empty());
    {
        ClipReader vp9Reader(vp9);
        ASSERT_TRUE(vp9Reader.ok());
        AviRecorderSource src = vp9Reader.source();
        EXPECT_EQ(0, recorder.Start(src, (dir / "vp9.avi").c_str())) << "AVI carries VP9";
        // No packet was offered between Start and Stop, and Stop still reports success. The last
        // start in this test relies on the same rule.
        EXPECT_EQ(0, recorder.Stop());
    }
    // Still usable after the refusals.
    EXPECT_EQ(0, recorder.Start(reader.source(), (dir / "ok.avi").c_str()));
    EXPECT_TRUE(recorder.IsRecording());
    EXPECT_EQ(0, recorder.Stop());
}

// The frame count is kept apart from the timestamps because a source may deliver frames without
// any. The expected value is in hundredths of a frame per second.
struct RateCase {
    const char *name;
    int64_t frames;
    std::vector<int64_t> ts; // written video timestamps
    AVRational tb;
    int64_t elapsedMs;
    int expected;
};

// Gives count timestamps, step ticks apart. In a 1/90000 time base a step of 3600 is 25 fps and
// 6000 is 15 fps.
std::vector<int64_t> Steady(int64_t first, int64_t step, int count)
{
    std::vector<int64_t> v;
    for (int i = 0; i < count; ++i)
        v.push_back(first + step * i);
    return v;
}

// Timestamps decide first, then the elapsed time, then a default of 24 fps. In the first row 750
// frames over 99999 ms would be about 7.5 fps, so 2500 can only come from the timestamps. In the
// second there are none, and 750 frames in 30 s give 2500.
TEST(AviRecorderRate, MeasuredOverTheWrittenFrames)
{
    std::vector<int64_t> jump = Steady(0, 3600, 100);   // 25 fps, then the clock jumps ahead 60 s
    // The first run ends at 99 * 3600 = 356400 and the second starts 5400000 ticks later. If that
    // gap counted, 200 frames would cover about 68 s and come out near 3 fps instead of 25.
    for (int64_t t : Steady(0, 3600, 100))
        jump.push_back(t + 99 * 3600 + 60 * 90000);
    std::vector<int64_t> back = Steady(90000 * 10, 3600, 50); // and one that steps back 5 s
    // The first run ends at 900000 + 49 * 3600 = 1076400 and this one starts at 450000. The
    // negative difference must not be taken off the time already measured.
    for (int64_t t : Steady(90000 * 5, 3600, 50))
        back.push_back(t);
    const RateCase cases[] = {
        {"750 frames at 25 fps", 750, Steady(0, 3600, 750), {1, 90000}, 99999, 2500},
        {"no timestamps: 750 frames in 30,000 ms", 750, {}, {1, 90000}, 30000, 2500},
        {"15 fps, the tick is not used", 301, Steady(1000, 6000, 301), {1, 90000}, 99999, 1500},
        {"one frame, no time: 24 fps", 1, {0}, {1, 90000}, 0, 2400},
        {"equal timestamps, no time", 10, std::vector<int64_t>(10, 5), {1, 25}, 0, 2400},
        {"stream time base 1/25", 100, Steady(0, 1, 100), {1, 25}, 3000, 2500},
        {"a clock jump forward is no recorded time", 200, jump, {1, 90000}, 1, 2500},
        {"a step back is no recorded time", 100, back, {1, 90000}, 1, 2500},
    };
    for (const RateCase &c : cases) {
        // Each row gets a fresh span, since the span builds up over its Add calls. With no
        // timestamps it stays empty and the elapsed time has to serve.
        mediacore::VideoSpan span;
        for (int64_t t : c.ts)
            span.Add(t, c.tb);
        EXPECT_EQ(c.expected, mediacore::MeasureVideoFreq(c.frames, span, c.tb, c.elapsedMs)) << c.name;
    }
}

// Every MJPEG picture is a key frame, also from a source that flags none.
TEST(AviRecorderStart, MjpegPicturesAreKeyFramesWhateverTheirFlags)
{
    testsupport::TempDir dir("camrec");
    std::string clip = MakeClip(dir.path(), "mjpeg", {"mjpeg", "pcm_alaw", 1});
    ASSERT_FALSE(clip.empty());
    ClipReader reader(clip);
    ASSERT_TRUE(reader.ok());
    AVFormatContext *in = nullptr;
    ASSERT_EQ(0, avformat_open_input(&in, clip.c_str(), nullptr, nullptr));
    CAviRecorder recorder;
    std::string out = dir / "mjpeg.avi";
    ASSERT_EQ(0, recorder.Start(reader.source(), out.c_str()));
    AVPacket *pkt = av_packet_alloc();
    while (av_read_frame(in, pkt) >= 0) {
        // Clears the flag on every packet before it is offered. A recorder that trusted the flag
        // alone would wait for a key frame to the end and write no video.
        pkt->flags &= ~AV_PKT_FLAG_KEY;
        recorder.OnPacket(pkt);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&in);
    ASSERT_EQ(0, recorder.Stop());
    AviFacts f = ReadAvi(out);
    // One second at 25 fps gives 25 pictures, so even the first one is written and nothing is lost
    // to waiting.
    EXPECT_EQ(25, f.videoPackets);
    EXPECT_TRUE(f.firstVideoKey);
    EXPECT_EQ("", DecodeErrors(out));
}

// The patch touches only an AVI whose first stream header is the video's.
TEST(AviRecorderRate, PatchOnlyWhereTheVideoHeaderIs)
{
    testsupport::TempDir dir("camrec");
    std::string other = dir / "other.bin";
    // 200 bytes reach well past the rate field at offset 132, so the refusal has to come from the
    // content and not from a file that is too short.
    std::string junk(200, 'x');
    ASSERT_TRUE(testsupport::WriteFile(other, junk));
    EXPECT_EQ(-1, mediacore::PatchAviVideoRate(other.c_str(), 2500));
    EXPECT_EQ(junk, testsupport::ReadFile(other));
    EXPECT_EQ(-1, mediacore::PatchAviVideoRate((dir / "missing.avi").c_str(), 2500));
    // An AVI whose first stream is audio (as the input order would give) is not patched.
    std::string clip = MakeClip(dir.path(), "af", {"libx264", "pcm_alaw", 1, true});
    std::string audioFirst = dir / "audiofirst.avi";
    ASSERT_EQ(0, testsupport::RunCommand({"ffmpeg", "-v", "error", "-y", "-i", clip, "-map", "0", "-c", "copy",
                                          audioFirst}));
    // Copying with every stream mapped keeps the input order, so the header at the fixed offset is
    // the audio's. Writing a frame rate there would spoil the audio timing, hence the
    // byte-for-byte comparison after the refused patch.
    std::string before = testsupport::ReadFile(audioFirst);
    EXPECT_EQ(-1, mediacore::PatchAviVideoRate(audioFirst.c_str(), 2500));
    EXPECT_EQ(before, testsupport::ReadFile(audioFirst));
}

// Through a session: a source whose audio AVI cannot carry refuses the start and
// stays open and decoding; the process goes on.
TEST(AviRecorderStart, SessionWithAudioAviCannotCarryRefusesAndPlaysOn)
{
    testsupport::TempDir dir("camrec");
    std::string clip = MakeClip(dir.path(), "opus", {"libx264", "libopus", 3, false, "320x240", "mkv"});
    ASSERT_FALSE(clip.empty());
    // Declared before the session so that it is destroyed after it, because the session is given
    // its address.
    enginetest::CountingOwner owner;
    CUrlVideoSession session;
    ASSERT_EQ(0, session.VideoInit(&owner, clip.c_str(), 1));
    session.SetDecodeEnbale(1);
    std::string out = dir / "opus.avi";
    EXPECT_EQ(-1, session.StartSaveAvi(out.c_str()));
    EXPECT_NE(0, access(out.c_str(), F_OK));
    EXPECT_EQ(-1, session.StopSaveAvi()) << "nothing is recording";
    // Polls for up to five seconds, since the time until the first decoded frame reaches the owner
    // is not fixed.
    EXPECT_TRUE(testsupport::WaitFor([&] { return owner.Frames() > 0; }, std::chrono::seconds(5)));
    EXPECT_EQ(0, session.VideoFree());
}

} // namespace camlink

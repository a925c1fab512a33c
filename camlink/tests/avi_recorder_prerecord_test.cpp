// Recording with pre-recording from a real demuxed stream, paced in real time
// as a camera delivers it: the file begins about the pre-record window before
// the start, at a key frame, video first, with the measured rate in its header.
#include "avi_recorder_clips.h"

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

namespace camlink {

using namespace clips;

namespace {

void WaitClipTime(const ClipReader &reader, double seconds)
{
    ASSERT_TRUE(testsupport::WaitFor([&] { return reader.clipTime() >= seconds || reader.finished(); },
                                     std::chrono::seconds(60)));
}

} // namespace

TEST(AviRecorderPrerecord, TenSecondsWithThreeSecondsBeforeTheStart)
{
    testsupport::TempDir dir("camrec");
    std::string clip = MakeClip(dir.path(), "gop1s", {"libx264", "aac", 17});
    ASSERT_FALSE(clip.empty());
    ClipReader reader(clip);
    ASSERT_TRUE(reader.ok());

    CAviRecorder recorder;
    recorder.SetPreSaveSeconds(3);
    reader.Run(&recorder, true);
    WaitClipTime(reader, 5.5);
    EXPECT_GT(recorder.GetPreSaveCount(), 0);
    std::string out = dir / "out.avi";
    ASSERT_EQ(0, recorder.Start(reader.source(), out.c_str()));
    EXPECT_EQ(-1, recorder.Start(reader.source(), (dir / "second.avi").c_str())) << "a second start is refused";
    EXPECT_NE(0, access((dir / "second.avi").c_str(), F_OK));
    WaitClipTime(reader, 15.5);
    ASSERT_EQ(0, recorder.Stop());
    EXPECT_EQ(-1, recorder.Stop());
    reader.Join();

    // The file's length counts the pre-recorded seconds.
    EXPECT_GE(recorder.GetSaveAviDurationSec(), 13);
    EXPECT_LE(recorder.GetSaveAviDurationSec(), 15);
    EXPECT_GT(recorder.GetPreSaveCount(), 0) << "the list fills again after the file is closed";

    AviFacts f = ReadAvi(out);
    ASSERT_TRUE(f.opened);
    EXPECT_EQ("video,audio", ProbeStreamOrder(out));
    EXPECT_EQ(AV_CODEC_ID_H264, f.codecs[0]);
    EXPECT_TRUE(f.firstVideoKey);
    EXPECT_TRUE(f.firstPacketVideo) << "no audio before the first key frame";
    EXPECT_GT(f.audioPackets, 0);
    double seconds = f.videoPackets / 25.0;
    EXPECT_NEAR(13.0, seconds, 1.0) << "within a GOP of 13 s";
    // The rate at offset 132 matches the frames over the time they cover.
    double measured = f.videoPackets / seconds * 100;
    int rate = RateAt132(out);
    EXPECT_NEAR(measured, rate, measured * 0.02);
    EXPECT_EQ(rate, recorder.GetLastVideoFreq());
    EXPECT_NEAR(f.duration, seconds, 0.2) << "the player's duration follows the patched rate";
    EXPECT_EQ("", DecodeErrors(out));
}

TEST(AviRecorderPrerecord, ShortWindowKeepsOnlyTheLastSecond)
{
    testsupport::TempDir dir("camrec");
    std::string clip = MakeClip(dir.path(), "short", {"libx264", "pcm_alaw", 5});
    ASSERT_FALSE(clip.empty());
    ClipReader reader(clip);
    ASSERT_TRUE(reader.ok());
    CAviRecorder recorder;
    recorder.SetPreSaveSeconds(1);
    reader.Run(&recorder, true);
    WaitClipTime(reader, 3.2);
    // About one second of packets: 25 video and the audio beside them.
    int kept = recorder.GetPreSaveCount();
    EXPECT_GT(kept, 25);
    EXPECT_LT(kept, 25 * 3);
    std::string out = dir / "short.avi";
    ASSERT_EQ(0, recorder.Start(reader.source(), out.c_str()));
    WaitClipTime(reader, 4.2);
    ASSERT_EQ(0, recorder.Stop());
    reader.Join();
    AviFacts f = ReadAvi(out);
    ASSERT_TRUE(f.opened);
    EXPECT_TRUE(f.firstVideoKey);
    // From the key frame inside the window (clip second 3) to the stop.
    EXPECT_NEAR(1.0, f.videoPackets / 25.0, 0.5);
    EXPECT_EQ("", DecodeErrors(out));
}

} // namespace camlink

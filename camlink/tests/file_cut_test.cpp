// Cutting recordings without decoding: ranges of 60 s clips in the recorder's
// layout (H.264 with G.711 or 16 kHz AAC, MJPEG) and of a recording the camera
// made, each result clean and timed at its real rate; the failures that leave
// no destination; the source never touched.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <thread>

#include "IpCameraManager.h"
#include "PeerClips.h"
#include "RecordPlayer.h"
#include "avi_recorder_clips.h"
#include "camera_fixture.h"
#include "camera_support.h"

namespace camlink {

using namespace cameratest;
using peerclips::RecordingKind;

namespace {

constexpr double kClipSeconds = 60;
constexpr double kFps = 25;

// The clips of this build folder, made once (each test process finds those another made).
const peerclips::ClipSet *Clips(std::string *error)
{
    static peerclips::ClipSet clips;
    static std::string why;
    static const bool ok =
        peerclips::MakeRecordingClips(testsupport::BinaryDir() + "/cut-clips-60", kClipSeconds, &clips, &why);
    *error = why;
    return ok ? &clips : nullptr;
}

// Size, change time and content hash: a source that is rewritten, truncated
// or touched differs.
struct FileStamp {
    off_t size = -1;
    struct timespec mtime = {0, 0};
    size_t hash = 0;
    bool operator==(const FileStamp &o) const
    {
        return size == o.size && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
               hash == o.hash;
    }
};

FileStamp Stamp(const std::string &path)
{
    FileStamp s;
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return s;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
    s.hash = std::hash<std::string>()(testsupport::ReadFile(path));
    return s;
}

bool Exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// What a cut holds: its video frames, the seconds its video and audio cover by
// their own timestamps, and the audio time base as FFmpeg reads it back.
struct CutFacts {
    bool opened = false;
    bool videoFirst = false;
    bool firstVideoKey = false;
    int frames = 0;
    double videoSeconds = 0;
    double audioSeconds = -1; // -1: no audio stream
};

CutFacts ReadCut(const std::string &path)
{
    CutFacts f;
    AVFormatContext *in = nullptr;
    if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0)
        return f;
    f.opened = avformat_find_stream_info(in, nullptr) >= 0;
    int video = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int audio = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    f.videoFirst = video == 0;
    int64_t vFirst = AV_NOPTS_VALUE, vEnd = 0, aFirst = AV_NOPTS_VALUE, aEnd = 0;
    AVPacket *pkt = av_packet_alloc();
    while (av_read_frame(in, pkt) >= 0) {
        int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        if (pkt->stream_index == video && pkt->size > 0) {
            if (f.frames++ == 0)
                f.firstVideoKey = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
            if (vFirst == AV_NOPTS_VALUE)
                vFirst = ts;
            vEnd = ts + (pkt->duration > 0 ? pkt->duration : 1);
        } else if (pkt->stream_index == audio && ts != AV_NOPTS_VALUE) {
            if (aFirst == AV_NOPTS_VALUE)
                aFirst = ts;
            aEnd = ts + pkt->duration;
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    if (video >= 0 && vFirst != AV_NOPTS_VALUE)
        f.videoSeconds = double(vEnd - vFirst) * av_q2d(in->streams[video]->time_base);
    if (audio >= 0)
        f.audioSeconds = aFirst == AV_NOPTS_VALUE ? 0 : double(aEnd - aFirst) * av_q2d(in->streams[audio]->time_base);
    avformat_close_input(&in);
    return f;
}

// One range and the video length it must give, in seconds.
struct RangeCase {
    const char *what;
    int start, end;
    double minSeconds, maxSeconds;
};

// Cuts source by each case and holds every result to the rules of a cut.
void CheckRanges(const std::string &source, const std::vector<RangeCase> &cases, bool hasAudio)
{
    testsupport::TempDir dir("filecut");
    const FileStamp before = Stamp(source);
    ASSERT_GT(before.size, 0) << source;
    CRecordPlayer player;
    for (const RangeCase &c : cases) {
        SCOPED_TRACE(std::string(c.what) + " of " + source);
        const std::string out = dir / (std::to_string(c.start) + "_" + std::to_string(c.end) + ".avi");
        ASSERT_EQ(0, player.FileCut(source.c_str(), out.c_str(), c.start, c.end));
        CutFacts f = ReadCut(out);
        ASSERT_TRUE(f.opened);
        EXPECT_TRUE(f.videoFirst);
        EXPECT_TRUE(f.firstVideoKey);
        double seconds = f.frames / kFps;
        EXPECT_GE(seconds, c.minSeconds);
        EXPECT_LE(seconds, c.maxSeconds);
        // A camera's recording keeps the rate it measured, within a few per mille of 25.
        EXPECT_NEAR(f.videoSeconds, seconds, 0.05 + 0.01 * seconds) << "one AVI tick per frame";
        if (hasAudio)
            EXPECT_NEAR(f.audioSeconds, f.videoSeconds, 0.5) << "sound as long as the pictures";
        else
            EXPECT_EQ(f.audioSeconds, -1);
        int rate = clips::RateAt132(out);
        EXPECT_NEAR(rate, 2500, 50) << "rate field at 132";
        EXPECT_TRUE(DecodesClean(out));
        EXPECT_TRUE(before == Stamp(source)) << "the source changed";
    }
}

struct ClipCase {
    const char *name;
    RecordingKind kind;
    bool hasAudio;
};

class FileCutClip : public ::testing::TestWithParam<ClipCase> {};

// AAC at 16 kHz reads back with a time base of 8/125 and one tick per packet:
// counted as 8000 Hz samples, its 25 fps file got the rate 3000. MJPEG, whose
// every packet is a whole picture, must come out with its pictures.
TEST_P(FileCutClip, RangesGiveTheirLengthAtTheRealRate)
{
    std::string error;
    const peerclips::ClipSet *set = Clips(&error);
    ASSERT_NE(set, nullptr) << error;
    CheckRanges(set->Path(GetParam().kind),
                {
                    {"the first 10 s", -1, 10, 10.0, 10.1},
                    {"from 20 s on", 20, -1, 40.0, 41.0 + 0.05},
                    {"0 to 0, all of it", 0, 0, kClipSeconds - 0.05, kClipSeconds + 0.05},
                    {"a range inside", 30, 35, 5.0, 6.1},
                },
                GetParam().hasAudio);
}

INSTANTIATE_TEST_SUITE_P(Clips, FileCutClip,
                         ::testing::Values(ClipCase{"H264Alaw", RecordingKind::H264Alaw, true},
                                           ClipCase{"H264Aac", RecordingKind::H264Aac, true},
                                           ClipCase{"Mjpeg", RecordingKind::Mjpeg, false}),
                         [](const ::testing::TestParamInfo<ClipCase> &info) { return info.param.name; });

// A failure returns -1 and leaves no destination, also where a file was
// there before (the caller takes any file there for the cut); the source stays.
TEST(FileCutFailure, ReturnsMinusOneAndLeavesNoDestination)
{
    std::string error;
    const peerclips::ClipSet *set = Clips(&error);
    ASSERT_NE(set, nullptr) << error;
    const std::string clip = set->Path(RecordingKind::H264Aac);
    testsupport::TempDir dir("filecut");
    struct Case {
        const char *what;
        std::string source, destination;
        int start, end;
        bool stale; // a file at the destination before the cut
    } cases[] = {
        {"a missing source", dir / "missing.avi", dir / "a.avi", -1, 10, false},
        {"a missing source over an old file", dir / "missing.avi", dir / "b.avi", -1, 10, true},
        {"a start past the end", clip, dir / "c.avi", 100, -1, false},
        {"a start at the end of the video", clip, dir / "d.avi", 60, -1, true},
        {"an end before the start: no frame", clip, dir / "e.avi", 30, 20, true},
        {"a destination folder that does not exist", clip, dir / "none/f.avi", -1, 10, false},
        {"a destination that is not an AVI name", clip, dir / "g.nosuchformat", -1, 10, false},
    };
    const FileStamp before = Stamp(clip);
    CRecordPlayer player;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.stale)
            ASSERT_TRUE(testsupport::WriteFile(c.destination, "an older file"));
        EXPECT_EQ(-1, player.FileCut(c.source.c_str(), c.destination.c_str(), c.start, c.end));
        EXPECT_FALSE(Exists(c.destination));
    }
    EXPECT_FALSE(Exists(dir / "none")) << "no folder is made";
    EXPECT_TRUE(before == Stamp(clip)) << "the source changed";

    // Cutting a file onto itself would destroy it: refused, the file kept.
    testsupport::TempDir own("filecut");
    const std::string copy = own / "copy.avi";
    ASSERT_TRUE(testsupport::WriteFile(copy, testsupport::ReadFile(clip)));
    const FileStamp copyBefore = Stamp(copy);
    const std::string sameByLink = own / "link.avi";
    ASSERT_EQ(0, link(copy.c_str(), sameByLink.c_str()));
    EXPECT_EQ(-1, player.FileCut(copy.c_str(), copy.c_str(), -1, 10));
    EXPECT_EQ(-1, player.FileCut(copy.c_str(), sameByLink.c_str(), -1, 10));
    EXPECT_TRUE(copyBefore == Stamp(copy));
}

// A disk that fills in mid-cut: -1, and the partial file is removed.
TEST(FileCutFailure, FullDiskLeavesNoDestination)
{
    if (!testsupport::IsRoot())
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    std::string error;
    const peerclips::ClipSet *set = Clips(&error);
    ASSERT_NE(set, nullptr) << error;
    testsupport::TempDir dir("filecut");
    const std::string small = dir / "small";
    ASSERT_EQ(0, mkdir(small.c_str(), 0755));
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "tmpfs mount refused here: " << strerror(errno);
    struct Unmount {
        std::string at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{small};
    const std::string clip = set->Path(RecordingKind::H264Alaw);
    const FileStamp before = Stamp(clip);
    CRecordPlayer player;
    const std::string out = small + "/cut.avi";
    EXPECT_EQ(-1, player.FileCut(clip.c_str(), out.c_str(), -1, 10));
    EXPECT_FALSE(Exists(out));
    EXPECT_TRUE(before == Stamp(clip));
}

// A recording the camera made of the test camera's stream (H.264 320x180 with
// G.711, a key frame a second), cut as the client cuts a download.
class FileCutRecording : public SharedCameraTest {};

TEST_F(FileCutRecording, ACameraRecordingCuts)
{
    testsupport::TempDir dir("filecut");
    std::string recording;
    {
        CIpCameraManager manager;
        CIpCamera *camera = manager.AddIpCamera(-1, "Gate", "127.0.0.1", 0);
        ASSERT_NE(camera, nullptr);
        ASSERT_EQ(0, camera->SetSaveDir(dir.path().c_str()));
        ASSERT_EQ(0, camera->OpenMainStreamVideo((camera_->Url("h264sub") + "?tcp").c_str(), 1));
        ASSERT_EQ(0, camera->StartSaveAvi(SAVE_TYPE_MANUAL, nullptr));
        std::this_thread::sleep_for(std::chrono::milliseconds(6500));
        ASSERT_EQ(0, camera->StopSaveAvi(SAVE_TYPE_MANUAL));
        std::vector<std::string> files = FilesBelow(dir.path(), ".avi");
        ASSERT_EQ(files.size(), 1u);
        recording = files[0];
    }
    CutFacts whole = ReadCut(recording);
    ASSERT_TRUE(whole.opened);
    const double length = whole.frames / kFps;
    ASSERT_GE(length, 5.0) << "a recording of about 6 s";
    CheckRanges(recording,
                {
                    {"the first 3 s", -1, 3, 3.0, 3.1},
                    {"from 2 s on", 2, -1, length - 2 - 0.05, length - 1 + 0.05},
                    {"all of it", 0, 0, length - 0.05, length + 0.05},
                },
                true);
}

} // namespace

} // namespace camlink

// The server-side record player without the RTSP server: pacing ticks per
// speed level, the paused speed, stream comparison for the next file, the
// first pull that starts the pacing, and a stop that does not wait out the
// reader's pacing wait.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "RecordPlayerManager.h"
#include "TestSupport.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace streamrelay {

namespace {

// A copy of an AVI file with no extradata in its header; with stripSets the
// parameter sets (H.264 NAL types 7 and 8) are also cut out of every packet.
bool CopyWithoutExtradata(const std::string &from, const std::string &to, bool stripSets)
{
    // Both start as null and every later step runs only while ok holds, so the cleanup at the end
    // is right whichever step failed.
    AVFormatContext *in = nullptr, *out = nullptr;
    if (avformat_open_input(&in, from.c_str(), nullptr, nullptr) < 0)
        return false;
    bool ok = avformat_find_stream_info(in, nullptr) >= 0 &&
              avformat_alloc_output_context2(&out, nullptr, "avi", to.c_str()) >= 0;
    for (unsigned i = 0; ok && i < in->nb_streams; i++) {
        AVStream *st = avformat_new_stream(out, nullptr);
        ok = st && avcodec_parameters_copy(st->codecpar, in->streams[i]->codecpar) >= 0;
        if (ok) {
            // Pointer and size are cleared together, since a size left without its buffer would
            // make the muxer read through null.
            av_freep(&st->codecpar->extradata);
            st->codecpar->extradata_size = 0;
            // Zero lets the AVI muxer pick the tag itself.
            st->codecpar->codec_tag = 0;
            st->time_base = in->streams[i]->time_base;
        }
    }
    ok = ok && avio_open(&out->pb, to.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
    AVPacket *pkt = av_packet_alloc();
    while (ok && av_read_frame(in, pkt) >= 0) {
        if (stripSets) {
            // Annex-B units; keep all but SPS and PPS.
            std::vector<uint8_t> kept;
            const uint8_t *d = pkt->data;
            int n = pkt->size, start = -1;
            // Copies the unit from start up to end unless its type, the low five bits of its first
            // byte, is 7 or 8: 0x67 gives 7 and is dropped. While start is -1 no unit has begun,
            // so the call does nothing. Kept units all get a four-byte start code, even if theirs
            // had three.
            auto flush = [&](int end) {
                if (start >= 0 && (d[start] & 0x1f) != 7 && (d[start] & 0x1f) != 8) {
                    static const uint8_t code[4] = {0, 0, 0, 1};
                    kept.insert(kept.end(), code, code + 4);
                    kept.insert(kept.end(), d + start, d + end);
                }
            };
            for (int i = 0; i + 3 <= n; i++) {
                if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
                    // A zero just before 00 00 01 belongs to a four-byte start code and not to the
                    // unit before it. For 00 00 00 01 at offset 100 the match is at 101, the old
                    // unit ends at 100 and the new one starts at 104.
                    int end = (i > 0 && d[i - 1] == 0) ? i - 1 : i;
                    flush(end);
                    start = i + 3;
                    // Together with the loop's own increment this lands on the first byte of the
                    // new unit.
                    i += 2;
                }
            }
            // The last unit has no start code after it, so it is written out here.
            flush(n);
            AVPacket *copy = av_packet_alloc();
            av_new_packet(copy, (int)kept.size());
            memcpy(copy->data, kept.data(), kept.size());
            // The new packet has only bytes so far; timestamps, key frame flag and stream index
            // come from the old one, which must therefore be released only afterwards.
            av_packet_copy_props(copy, pkt);
            av_packet_unref(pkt);
            av_packet_move_ref(pkt, copy);
            av_packet_free(&copy);
        }
        // The muxer may replace the time base suggested above when it writes the header, so
        // timestamps are converted to what the output stream has now.
        av_packet_rescale_ts(pkt, in->streams[pkt->stream_index]->time_base,
                             out->streams[pkt->stream_index]->time_base);
        // The muxer takes over the packet's data here, so the unref below finds an empty packet.
        ok = av_interleaved_write_frame(out, pkt) >= 0;
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    // A trailer may only follow a header that was written, so it is left out after a failure.
    if (ok)
        ok = av_write_trailer(out) >= 0;
    // Freeing the context does not close the file it writes to, so this comes first.
    if (out && out->pb)
        avio_closep(&out->pb);
    avformat_free_context(out);
    avformat_close_input(&in);
    return ok;
}

class RecordPlayerTest : public ::testing::Test {
protected:
    // Has ffmpeg write a three-second test picture at 25 frames a second, 75 frames in all. The
    // result is the path, or an empty string if the command failed.
    static std::string Make(const std::string &name, const std::string &codecArgs)
    {
        std::string path = Dir().path() + "/" + name;
        std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         "testsrc=size=160x120:rate=25", "-t", "3"};
        // Splits at single spaces. The last word sets e to the length, so p becomes one more and
        // the loop ends; two spaces in a row would yield an empty argument.
        for (size_t p = 0, e; p < codecArgs.size(); p = e + 1) {
            e = codecArgs.find(' ', p);
            if (e == std::string::npos)
                e = codecArgs.size();
            argv.push_back(codecArgs.substr(p, e - p));
        }
        argv.push_back(path);
        return testsupport::RunCommand(argv) == 0 ? path : std::string();
    }
    static testsupport::TempDir &Dir()
    {
        // Created on first use and kept until the program ends, so all tests write into one folder
        // and a repeated clip name overwrites the earlier file.
        static testsupport::TempDir dir("player");
        return dir;
    }
    // A key frame comes every 25 frames, one a second, and there are no B-frames. The crf can be
    // changed to get a clip whose parameter sets differ.
    static std::string H264(const std::string &name, int crf = 23)
    {
        return Make(name, "-c:v libx264 -preset ultrafast -g 25 -bf 0 -pix_fmt yuv420p -crf " + std::to_string(crf));
    }
    CRecordPlayerManager players;
};

TEST_F(RecordPlayerTest, TicksPerFrameFollowTheSpeedLevel)
{
    std::string clip = H264("pace.avi");
    ASSERT_FALSE(clip.empty());
    CRecordPlayer *p = players.AddRecordPlayer(1, 0, 9, 0, "a", "b", 0);
    ASSERT_NE(nullptr, p);
    ASSERT_EQ(0, p->PlayFile(clip.c_str()));
    EXPECT_EQ(40, p->m_nFrameInterval);
    // 40 ms per frame over 20 ticks makes a tick 2 ms.
    EXPECT_EQ(20, p->m_nTicksPerFrame);
    EXPECT_EQ(-1, p->m_nTickCount);
    // Levels 1 to 4 multiply the 20 ticks and the period of 500 by 16, 8, 4 and 2; levels 101 to
    // 104 divide them by 2, 4, 8 and 16, rounding down. At 103, 20 / 8 gives 2 and 500 / 8 gives
    // 62. At 104 the ticks would come to 1, but 2 is expected. Level 0 runs one tick short of
    // level 100.
    const struct {
        int level, ticks, period;
    } table[] = {{0, 19, 500},  {100, 20, 500}, {1, 320, 8000}, {2, 160, 4000}, {3, 80, 2000},
                 {4, 40, 1000}, {101, 10, 250}, {102, 5, 125},  {103, 2, 62},   {104, 2, 31}};
    for (auto &row : table) {
        SCOPED_TRACE(row.level);
        ASSERT_EQ(0, p->SetSpeedLevel(row.level));
        EXPECT_EQ(row.ticks, p->m_nTicksPerFrame);
        EXPECT_EQ(row.period, p->m_nTimerPeriod);
        EXPECT_EQ(row.level, p->GetSpeedLevel());
        EXPECT_EQ(-1, p->m_nTickCount);
        EXPECT_EQ(0, p->m_nTimerTickCount);
    }
    ASSERT_EQ(0, p->SetSpeedLevel(55));   // other levels keep the pacing
    EXPECT_EQ(2, p->m_nTicksPerFrame);
    ASSERT_EQ(0, p->Pause());
    EXPECT_EQ(-2, p->GetSpeedLevel());
    ASSERT_EQ(0, p->Resume());
    // An unknown level is still stored and reported, and a pause gives it back on resume.
    EXPECT_EQ(55, p->GetSpeedLevel());
}

TEST_F(RecordPlayerTest, FirstPullStartsThePacingAndPopsTheQueues)
{
    std::string clip = H264("pull.avi");
    CRecordPlayer *p = players.AddRecordPlayer(2, 0, 9, 1, "", "", 1);
    ASSERT_EQ(0, p->PlayFile(clip.c_str()));
    ASSERT_EQ(0, p->TransmitFile());
    EXPECT_EQ(TRANSMIT_STREAM_FILE, p->m_Transmit.m_nStreamType);
    EXPECT_EQ(RELAY_CODEC_H264, p->m_Transmit.m_nVideoCodec);
    EXPECT_EQ(p, p->m_Transmit.m_pOwner);
    EXPECT_GT(p->m_Transmit.m_nExtraDataLen, 0);

    // Nothing is paced before the first pull.
    for (int i = 0; i < 50; ++i)
        players.SendSignal();
    EXPECT_EQ(0, p->m_bStarted);
    _av_data rec = {};
    uint32_t cursor = RELAY_CURSOR_UNSET;
    // The reader may not have queued a frame yet, so the pull is repeated. Each try frees the last
    // record and unsets the cursor, which makes it a first pull again; the successful one leaves
    // its record for the checks below.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            free(rec.pData);
            rec = {};
            cursor = RELAY_CURSOR_UNSET;
            return p->m_Transmit.m_GetDataCallBack(p, 2, &rec, RELAY_MEDIA_VIDEO, &cursor) == 0;
        },
        std::chrono::seconds(5)));
    EXPECT_EQ(1, p->m_bStarted);
    EXPECT_EQ(0u, cursor);
    EXPECT_EQ(1, rec.bKeyFrame & 1);
    EXPECT_GT(rec.nLength, 0);
    free(rec.pData);
    EXPECT_EQ(-1, PlayerGetDataCallback(nullptr, 2, &rec, 0, &cursor));
}

// SetStreamInfomation records the open file's streams, PlayNextFile swaps the file, and
// CompareStreamInfo holds the new one against the record: 0 means the stream can go on, -1 that it
// has to be set up again with ReTransmitFile.
TEST_F(RecordPlayerTest, StreamComparisonDecidesWhetherTheNextFileGoesOn)
{
    std::string a = H264("a.avi"), same = H264("same.avi"), other = H264("other.avi", 40);
    std::string mjpeg = Make("m.avi", "-c:v mjpeg -pix_fmt yuvj420p");
    ASSERT_FALSE(mjpeg.empty());
    CRecordPlayer *p = players.AddRecordPlayer(3, 0, 9, 2, "", "", 2);
    EXPECT_EQ(0, p->CompareStreamInfo());   // no file
    EXPECT_EQ(-1, p->SetStreamInfomation());
    ASSERT_EQ(0, p->PlayFile(a.c_str()));
    EXPECT_EQ(-1, p->PlayFile(a.c_str()));  // one file at a time
    ASSERT_EQ(0, p->SetStreamInfomation());
    ASSERT_EQ(0, p->PlayNextFile(same.c_str()));
    EXPECT_EQ(0, p->CompareStreamInfo());
    ASSERT_EQ(0, p->PlayNextFile(other.c_str()));
    EXPECT_EQ(-1, p->CompareStreamInfo());  // other encoder settings, other parameter sets
    // MJPEG has no extradata and still goes out.
    ASSERT_EQ(0, p->PlayNextFile(mjpeg.c_str()));
    EXPECT_EQ(-1, p->CompareStreamInfo());
    EXPECT_EQ(0, p->ReTransmitFile());
    EXPECT_EQ(RELAY_CODEC_MJPEG, p->m_Transmit.m_nVideoCodec);
    EXPECT_EQ(-1, p->PlayNextFile((Dir().path() + "/missing.avi").c_str()));
    // A next file that fails to open ends the playing, so even a good file is then refused.
    EXPECT_EQ(0, p->m_bPlaying);
    EXPECT_EQ(-1, p->PlayNextFile(a.c_str()));
}

// PlayFile accepts both copies; the difference shows in TransmitFile, which can find the sets
// inside the packets of the first copy but nowhere in the second.
TEST_F(RecordPlayerTest, H264WithoutAnyParameterSetsIsRefusedAtOnce)
{
    std::string clip = H264("sets.avi");
    std::string inBand = Dir().path() + "/inband.avi", none = Dir().path() + "/none.avi";
    ASSERT_TRUE(CopyWithoutExtradata(clip, inBand, false));
    ASSERT_TRUE(CopyWithoutExtradata(clip, none, true));
    const struct {
        const std::string &path;
        int transmit;
    } cases[] = {{inBand, 0}, {none, -1}};
    // The ids must differ, because both players stay in the manager and a used id is refused.
    int id = 20;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        CRecordPlayer *p = players.AddRecordPlayer(id, 0, 9, id, "", "", id % 8);
        ++id;
        ASSERT_NE(nullptr, p);
        ASSERT_EQ(0, p->PlayFile(c.path.c_str()));
        EXPECT_EQ(c.transmit, p->TransmitFile());
        EXPECT_EQ(c.transmit == 0 ? 1 : 0, p->m_Transmit.m_bInit);
    }
}

TEST_F(RecordPlayerTest, StopDoesNotWaitOutThePacing)
{
    std::string clip = H264("stop.avi");
    CRecordPlayer *p = players.AddRecordPlayer(4, 0, 9, 3, "", "", 3);
    ASSERT_EQ(0, p->PlayFile(clip.c_str()));
    ASSERT_EQ(0, p->TransmitFile());
    // Start the pacing but send no ticks: the reader sits in its 1 s wait.
    _av_data rec = {};
    uint32_t cursor = RELAY_CURSOR_UNSET;
    p->m_Transmit.m_GetDataCallBack(p, 2, &rec, 0, &cursor);
    free(rec.pData);
    // Gives the reader time to get into its wait, of which about 700 ms are then left. A stop that
    // sat it out would miss the 500 ms limit below.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(0, p->StopPlayFile());
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ms, 500.0);
    EXPECT_EQ(0, p->m_Transmit.m_bInit);
    EXPECT_EQ(-1, p->StopPlayFile());
    EXPECT_EQ(-1, p->GetSpeedLevel());
    // A stopped player does not count as one that has played to its end.
    EXPECT_FALSE(p->IsPlayFinish());
}

// A reader waiting out a slow level's long frame spacing takes up the new
// level at once: from 1/16 back to normal, frames come within a few frame
// times, not after the rest of the old wait (up to a second).
TEST_F(RecordPlayerTest, SpeedChangeReleasesTheWaitingReader)
{
    std::string clip = H264("speed.avi");
    CRecordPlayer *p = players.AddRecordPlayer(5, 0, 9, 4, "", "", 4);
    ASSERT_EQ(0, p->PlayFile(clip.c_str()));
    ASSERT_EQ(0, p->TransmitFile());
    std::atomic<bool> run{true};
    std::thread ticks([&] {
        while (run) {
            players.SendSignal();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    _av_data rec = {};
    uint32_t cursor = RELAY_CURSOR_UNSET;
    // Empties the queue and returns how many frames were in it. Each round frees the previous
    // record before the next pull overwrites the pointer.
    auto popAll = [&] {
        int n = 0;
        for (;;) {
            free(rec.pData);
            rec = {};
            if (p->m_Transmit.m_GetDataCallBack(p, 2, &rec, RELAY_MEDIA_VIDEO, &cursor) != 0)
                return n;
            n++;
        }
    };
    // This first pull also starts the pacing.
    popAll();
    ASSERT_EQ(0, p->SetSpeedLevel(1));
    // Into the 640 ms rhythm, the reader inside its wait, the queue emptied.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // Frames queued at the slow level must go, or they would be counted as coming after the
    // change.
    popAll();
    ASSERT_EQ(0, p->SetSpeedLevel(0));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // About seven frames fit into 300 ms at 38 ms each; asking for 4 leaves room for a busy
    // machine, while the old 640 ms spacing could give one at most.
    EXPECT_GE(popAll(), 4) << "frames at 38 ms within 300 ms of the change";
    free(rec.pData);
    run = false;
    ticks.join();
}

// The third argument is the client and the fourth the view: client 5 has players 10 and 11 in
// views 0 and 1, and client 6 has player 12 in view 0.
TEST_F(RecordPlayerTest, ManagerFindsPlayersByIdClientAndView)
{
    ASSERT_NE(nullptr, players.AddRecordPlayer(10, 0, 5, 0, "", "", 0));
    ASSERT_NE(nullptr, players.AddRecordPlayer(11, 0, 5, 1, "", "", 1));
    ASSERT_NE(nullptr, players.AddRecordPlayer(12, 0, 6, 0, "", "", 2));
    // The id alone must be unique; a new client does not make 10 usable again.
    EXPECT_EQ(nullptr, players.AddRecordPlayer(10, 0, 7, 0, "", "", 3));
    EXPECT_EQ(0, players.CheckPlayerExist(5));
    EXPECT_EQ(-1, players.CheckPlayerExist(8));
    ASSERT_NE(nullptr, players.GetPlayerByClientViewID(5, 1));
    EXPECT_EQ(11, players.GetPlayerByClientViewID(5, 1)->m_nPlayerID);
    EXPECT_EQ(nullptr, players.GetPlayerByClientViewID(6, 1));
    // Removes the client's players in one call and must leave player 12 of client 6 alone.
    EXPECT_EQ(0, players.DelPlayerByClientID(5));
    EXPECT_EQ(nullptr, players.GetPlayer(10));
    EXPECT_NE(nullptr, players.GetPlayer(12));
    EXPECT_EQ(0, players.DelPlayer(12));
    EXPECT_EQ(-1, players.DelPlayer(12));
}

} // namespace

} // namespace streamrelay

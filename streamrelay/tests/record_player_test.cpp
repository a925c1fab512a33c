// The server-side record player without the RTSP server: pacing ticks per
// speed level, the paused speed, stream comparison for the next file, the
// first pull that starts the pacing, and a stop that does not wait out the
// reader's pacing wait.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <string>

#include "RecordPlayerManager.h"
#include "TestSupport.h"

namespace streamrelay {

namespace {

class RecordPlayerTest : public ::testing::Test {
protected:
    static std::string Make(const std::string &name, const std::string &codecArgs)
    {
        std::string path = Dir().path() + "/" + name;
        std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         "testsrc=size=160x120:rate=25", "-t", "3"};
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
        static testsupport::TempDir dir("player");
        return dir;
    }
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
    EXPECT_EQ(20, p->m_nTicksPerFrame);
    EXPECT_EQ(-1, p->m_nTickCount);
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
    EXPECT_EQ(0, p->m_bPlaying);
    EXPECT_EQ(-1, p->PlayNextFile(a.c_str()));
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
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(0, p->StopPlayFile());
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ms, 500.0);
    EXPECT_EQ(0, p->m_Transmit.m_bInit);
    EXPECT_EQ(-1, p->StopPlayFile());
    EXPECT_EQ(-1, p->GetSpeedLevel());
    EXPECT_FALSE(p->IsPlayFinish());
}

TEST_F(RecordPlayerTest, ManagerFindsPlayersByIdClientAndView)
{
    ASSERT_NE(nullptr, players.AddRecordPlayer(10, 0, 5, 0, "", "", 0));
    ASSERT_NE(nullptr, players.AddRecordPlayer(11, 0, 5, 1, "", "", 1));
    ASSERT_NE(nullptr, players.AddRecordPlayer(12, 0, 6, 0, "", "", 2));
    EXPECT_EQ(nullptr, players.AddRecordPlayer(10, 0, 7, 0, "", "", 3));
    EXPECT_EQ(0, players.CheckPlayerExist(5));
    EXPECT_EQ(-1, players.CheckPlayerExist(8));
    ASSERT_NE(nullptr, players.GetPlayerByClientViewID(5, 1));
    EXPECT_EQ(11, players.GetPlayerByClientViewID(5, 1)->m_nPlayerID);
    EXPECT_EQ(nullptr, players.GetPlayerByClientViewID(6, 1));
    EXPECT_EQ(0, players.DelPlayerByClientID(5));
    EXPECT_EQ(nullptr, players.GetPlayer(10));
    EXPECT_NE(nullptr, players.GetPlayer(12));
    EXPECT_EQ(0, players.DelPlayer(12));
    EXPECT_EQ(-1, players.DelPlayer(12));
}

} // namespace

} // namespace streamrelay

// The camera table: four relayed cameras driven on the 50 ms timer while a
// consumer thread reads every ring through the get-data callback; lookups,
// deletions and racing additions of one id.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "PacketStore.h"
#include "RelayTestUtil.h"
#include "Streamrelay.h"
#include "StreamrelayManager.h"

namespace streamrelay {

using namespace relaytest;

namespace {

struct RingReader {
    RingReader(CStreamrelay* c, int type, int k, int size) : camera(c), streamType(type), kind(k), ringSize(size) {}
    CStreamrelay* camera;
    int streamType;
    int kind;
    int ringSize;
    uint32_t cursor = RELAY_CURSOR_UNSET;
    bool have = false;
    uint32_t last = 0;
    int delivered = 0;
    int laps = 0;      // gaps seen, each a whole number of rings
    int badSteps = 0;  // serials that went back or skipped part of a ring

    // One poll as the RTSP frame sources make it.
    void Poll()
    {
        _av_data data{};
        int result = CameraGetDataCallback(camera, streamType, &data, kind, &cursor);
        if (result != 0 || data.pData == nullptr)
            return;
        uint32_t serial = (uint32_t)data.nSerial;
        free(data.pData);
        if (have) {
            uint32_t step = serial - last;
            if (step < 1 || (step - 1) % ringSize != 0)
                badSteps++;
            else if (step > 1)
                laps++;
        }
        have = true;
        last = serial;
        delivered++;
        cursor++;
    }
};

TEST(RelayManagerTest, FourCamerasOnTheTimerWithAConsumerOfEveryRing)
{
    testcam::TestCamera camera;
    ASSERT_TRUE(camera.Start()) << camera.error();
    CStreamrelayManager manager;
    const char* mounts[] = {"h264main", "h264sub", "mjpeg", "h265"};
    std::vector<CStreamrelay*> cams;
    for (int i = 0; i < 4; i++) {
        std::string main = "main" + std::to_string(i + 1), sub = "sub" + std::to_string(i + 1);
        CStreamrelay* cam = manager.AddCamera(100 + i, main.c_str(), sub.c_str(), i + 1, L"Cam", "127.0.0.1", "u", "p");
        ASSERT_NE(nullptr, cam);
        ASSERT_EQ(0, cam->OpenMainStreamVideo(camera.Url(mounts[i]).c_str()));
        // No separate sub stream: selector 1 reads the main rings.
        ASSERT_EQ(0, cam->OpenSubStreamVideo(camera.Url(mounts[i]).c_str()));
        EXPECT_EQ(&cam->m_MainVideoSession, cam->m_pSubVideoSession);
        EXPECT_EQ(1, cam->m_MainTransmit.m_bInit);
        EXPECT_EQ(1, cam->m_SubTransmit.m_bInit);
        EXPECT_EQ(TRANSMIT_STREAM_SUB, cam->m_SubTransmit.m_nStreamType);
        EXPECT_EQ(cam, cam->m_MainTransmit.m_pOwner);
        EXPECT_EQ(CameraGetDataCallback, cam->m_MainTransmit.m_GetDataCallBack);
        cams.push_back(cam);
    }
    EXPECT_EQ(RELAY_CODEC_H264, cams[0]->m_MainTransmit.m_nVideoCodec);
    EXPECT_EQ(RELAY_CODEC_PCM_MULAW, cams[0]->m_MainTransmit.m_nAudioCodec);
    EXPECT_EQ(8000, cams[0]->m_MainTransmit.m_nAudioSampleRate);
    EXPECT_GT(cams[0]->m_MainTransmit.m_nExtraDataLen, 0);
    EXPECT_EQ(RELAY_CODEC_MJPEG, cams[2]->m_MainTransmit.m_nVideoCodec);
    EXPECT_EQ(RELAY_CODEC_H265, cams[3]->m_MainTransmit.m_nVideoCodec);
    EXPECT_EQ(RELAY_CODEC_AAC, cams[3]->m_MainTransmit.m_nAudioCodec);
    EXPECT_EQ(16000, cams[3]->m_MainTransmit.m_nAudioSampleRate);
    EXPECT_GE(cams[3]->m_MainTransmit.m_nAudioConfigLen, 2);

    std::vector<RingReader> fast, slow;
    for (CStreamrelay* cam : cams) {
        fast.push_back(RingReader{cam, 0, RELAY_MEDIA_VIDEO, RELAY_VIDEO_RING_SIZE});
        fast.push_back(RingReader{cam, 0, RELAY_MEDIA_AUDIO, RELAY_AUDIO_RING_SIZE});
        slow.push_back(RingReader{cam, 1, RELAY_MEDIA_VIDEO, RELAY_VIDEO_RING_SIZE});
    }
    std::atomic<bool> run{true};
    std::thread timer([&] {
        while (run.load()) {
            manager.OnTimer();
            std::this_thread::sleep_for(50ms);
        }
    });
    std::thread consumer([&] {
        int turn = 0;
        while (run.load()) {
            for (RingReader& r : fast)
                for (int i = 0; i < 8; i++)
                    r.Poll();
            // The slow readers poll one packet every 200 ms: the writer laps them.
            if (turn++ % 40 == 0)
                for (RingReader& r : slow)
                    r.Poll();
            std::this_thread::sleep_for(5ms);
        }
    });
    std::this_thread::sleep_for(6s);
    run = false;
    consumer.join();
    timer.join();
    for (const RingReader& r : fast) {
        SCOPED_TRACE(testing::Message() << r.camera->m_nIpcID << " kind " << r.kind);
        EXPECT_GT(r.delivered, 30);
        EXPECT_EQ(0, r.badSteps);
        EXPECT_EQ(0, r.laps) << "a reader that keeps up is never lapped";
    }
    for (const RingReader& r : slow) {
        SCOPED_TRACE(r.camera->m_nIpcID);
        EXPECT_GT(r.delivered, 10);
        EXPECT_EQ(0, r.badSteps);
        EXPECT_GT(r.laps, 0) << "a slow reader is lapped, and the serials show it";
    }
    EXPECT_EQ(0, manager.DelIpCamera(101));
    EXPECT_EQ(nullptr, manager.GetIpCamera(101));
    EXPECT_EQ(-1, manager.DelIpCamera(101));
    EXPECT_EQ(0, manager.DelAllIpCamera());
    EXPECT_EQ(nullptr, manager.GetIpCamera(100));
}

TEST(RelayManagerTest, RacingAddsMakeOneCameraOfAnId)
{
    for (int round = 0; round < 5; round++) {
        CStreamrelayManager manager;
        std::atomic<int> made{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; i++)
            threads.emplace_back([&] {
                if (manager.AddCamera(7, "main1", "sub1", 1, L"Same", "127.0.0.1", "u", "p"))
                    made++;
            });
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(1, made.load());
        ASSERT_NE(nullptr, manager.GetIpCamera(7));
        EXPECT_EQ(0, manager.DelIpCamera(7));
        EXPECT_EQ(-1, manager.DelIpCamera(7));
    }
}

TEST(RelayManagerTest, TableWideSettings)
{
    testsupport::TempDir dir("table");
    CStreamrelayManager manager;
    CStreamrelay* a = manager.AddCamera(1, "main1", "sub1", 1, L"A", "127.0.0.1", "u", "p");
    CStreamrelay* b = manager.AddCamera(2, "main2", "sub2", 2, L"B", "127.0.0.1", "u", "p");
    EXPECT_EQ(nullptr, manager.AddCamera(1, "main9", "sub9", 9, L"X", "127.0.0.1", "u", "p"));
    EXPECT_EQ(a, manager.GetIpCamera(1));
    EXPECT_EQ(std::wstring(L"A"), a->m_wszName);
    EXPECT_EQ(1800, a->m_nSaveAviMaxDuration);
    EXPECT_EQ(0, manager.UpdateRecordLength(10));
    EXPECT_EQ(600, a->m_nSaveAviMaxDuration);
    EXPECT_EQ(600, b->m_nSaveAviMaxDuration);
    EXPECT_EQ(0, manager.StartAllCameraSave(dir.path().c_str()));
    EXPECT_EQ(Wide(dir.path()) + L"/ORV Server/B+2", std::wstring(b->m_wszSaveDir));
    struct stat st;
    EXPECT_EQ(0, stat(Narrow(b->m_wszSaveDir).c_str(), &st));
    EXPECT_EQ(0, manager.StopAllCameraSave());
    EXPECT_EQ(1, a->m_bSaveBlocked);
    EXPECT_EQ(-1, a->SaveImage(1, 1)) << "blocked";
    EXPECT_EQ(0, manager.ResetAllCameraSave());
    EXPECT_EQ(0, a->m_bSaveBlocked);
    EXPECT_EQ(0, manager.OnTimer());
}

} // namespace

} // namespace streamrelay

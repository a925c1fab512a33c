// A camera on the test camera's main and sub streams: frames and PCM from the
// stream that decodes, the switch to the sub stream (the detector starts over
// at the new size), a single stream when the sub URL is the main one, and no
// frame reaching the old callback once the main stream is closed.
#include <gtest/gtest.h>

#include <thread>

#include "IpCameraManager.h"
#include "camera_fixture.h"
#include "camera_support.h"

namespace camlink {

using namespace cameratest;

namespace {

class CameraStreams : public SharedCameraTest {
protected:
    void SetUp() override
    {
        SharedCameraTest::SetUp();
        if (IsSkipped())
            return;
        camera = manager.AddIpCamera(-1, "Hall", "127.0.0.1", 0);
        ASSERT_NE(camera, nullptr);
    }
    std::string Url(const std::string &mount) const { return camera_->Url(mount) + "?tcp"; }

    ReceivedPool received;   // before the manager: outlives the cameras
    CIpCameraManager manager;
    CIpCamera *camera = nullptr;
};

TEST_F(CameraStreams, MainThenSubDecodesAtEachSize)
{
    Received &got = received.New();
    camera->SetVideoBufCallBack(Received::Video, &got);
    camera->SetAudioBufCallBack(Received::Audio, &got);
    LogCapture log;
    ASSERT_EQ(camera->OpenMainStreamVideo(Url("h264main").c_str(), 1), 0);
    ASSERT_EQ(camera->OpenSubStreamVideo(Url("h264sub").c_str(), 1), 0);
    EXPECT_FALSE(camera->IsSingleStream());
    EXPECT_TRUE(camera->IsSubVideoOpenSuc());
    ASSERT_EQ(camera->SetDecodeEnable(true, true), 0);
    ASSERT_TRUE(got.WaitFrames(25, 8s));
    EXPECT_EQ(got.Size(), std::make_pair(640, 360));
    ASSERT_TRUE(testsupport::WaitFor([&] { return got.samples.load() > 8000; }, 5s)) << "PCM of the main stream";
    EXPECT_EQ(got.sampleRate.load(), 8000);

    ASSERT_EQ(camera->SetDecodeEnable(false, true), 0);
    ASSERT_TRUE(testsupport::WaitFor([&] { return got.Size() == std::make_pair(320, 180); }, 8s));
    ASSERT_TRUE(got.WaitFrames(10, 5s));
    EXPECT_EQ(got.Size(), std::make_pair(320, 180)) << "only the sub stream decodes now";
    const std::string text = log.Text();
    EXPECT_NE(text.find("ALgMotionDetect Init(640,360)"), std::string::npos);
    EXPECT_NE(text.find("ALgMotionDetect Init(320,180)"), std::string::npos) << "the detector starts over";
    EXPECT_FALSE(camera->IsMainVideoFinish());
    EXPECT_FALSE(camera->IsSubVideoFinish());
}

// The sub stream goes on decoding; the callback that CloseMainStreamVideo
// removed gets nothing more, even when the main stream is opened again.
TEST_F(CameraStreams, ClosingTheMainStreamRemovesTheCallback)
{
    Received &got = received.New();
    camera->SetVideoBufCallBack(Received::Video, &got);
    ASSERT_EQ(camera->OpenMainStreamVideo(Url("h264main").c_str(), 1), 0);
    ASSERT_EQ(camera->OpenSubStreamVideo(Url("h264sub").c_str(), 1), 0);
    ASSERT_EQ(camera->SetDecodeEnable(false, true), 0);
    ASSERT_TRUE(got.WaitFrames(10, 8s));
    ASSERT_EQ(camera->CloseMainStreamVideo(), 0);
    const int closedAt = got.frames.load();
    EXPECT_FALSE(camera->IsMainVideoOpenSuc());
    EXPECT_FALSE(camera->IsMainVideoFinish()) << "a closed stream reports no end";
    EXPECT_EQ(camera->SetDecodeEnable(true, true), -1) << "no main stream";
    ASSERT_EQ(camera->OpenMainStreamVideo(Url("h264main").c_str(), 1), 0);
    camera->SetDecodeEnable(true, true);
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(got.frames.load(), closedAt);
    EXPECT_EQ(camera->GetVideoBufCallBack(), nullptr);
}

TEST_F(CameraStreams, SubUrlLikeTheMainOneIsASingleStream)
{
    std::string main = Url("h264sub");
    std::string upper = main;
    for (char &c : upper)
        c = char(toupper(static_cast<unsigned char>(c)));
    ASSERT_EQ(camera->OpenMainStreamVideo(main.c_str(), 0), 0);
    EXPECT_EQ(camera->OpenSubStreamVideo(upper.c_str(), 0), 0);
    EXPECT_TRUE(camera->IsSingleStream());
    EXPECT_EQ(camera->m_pSubVideoSession.load(), &camera->m_MainVideoSession);
    EXPECT_EQ(camera->OpenSubStreamVideo("rtsp://127.0.0.1:1/none", 0), 0) << "a sub stream that fails";
    EXPECT_TRUE(camera->IsSingleStream());
    Received &got = received.New();
    camera->SetVideoBufCallBack(Received::Video, &got);
    // With a single stream, decoding the sub stream decodes the main one.
    ASSERT_EQ(camera->SetDecodeEnable(false, true), 0);
    ASSERT_TRUE(got.WaitFrames(10, 8s));
    EXPECT_EQ(got.Size(), std::make_pair(320, 180));
    EXPECT_EQ(camera->GetOutputFormat(), 0);
}

TEST_F(CameraStreams, AStoppedCameraEndsTheStream)
{
    ASSERT_EQ(camera->OpenMainStreamVideo(Url("h264sub").c_str(), 1), 0);
    camera->SetDecodeEnable(true, true);
    EXPECT_EQ(camera->OpenMainStreamVideo("rtsp://127.0.0.1:1/none", 1), -1);
    EXPECT_FALSE(camera->IsMainVideoOpenSuc()) << "a failed open leaves the session closed";
    ASSERT_EQ(camera->OpenMainStreamVideo(Url("h264sub").c_str(), 1), 0);
    camera_->Stop();
    EXPECT_TRUE(testsupport::WaitFor([&] { return camera->IsMainVideoFinish(); }, 8s));
    EXPECT_TRUE(camera->IsMainVideoOpenSuc()) << "a finished stream stays open until reopened";
    ASSERT_TRUE(camera_->Start()) << camera_->error();
}

} // namespace

} // namespace camlink

// One program with both media libraries, linked in the order LINKED_FIRST
// names. Each library's CFileVideoSession and CVideoSession are built, opened
// on a small recording, played and freed; each shows its own library's
// behaviour (camlink decodes pictures, the relay hands out the stored packets),
// so no call was bound to the other library's class of the same name.
#include <gtest/gtest.h>

#include <link.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "camlink/include/FileVideoSession.h"
#include "camlink/include/VideoSession.h"
#include "streamrelay/include/TransmitSession.h"
#include "streamrelay/include/VideoSession.h"

using namespace std::chrono_literals;

// The suite is named by the link order (LINK_ORDER_SUITE), so the two programs'
// cases are told apart in the test run.
#define ORDER_TEST(suite, name) TEST(suite, name)

namespace {

constexpr int kWidth = 160, kHeight = 120, kFrames = 50;   // 2 s at 25 fps

// 2 s of H.264 in AVI with the parameter sets in the stream header, as the
// recorders write it.
const std::string &Recording()
{
    static testsupport::TempDir dir("two-libraries");
    static std::string path;
    if (path.empty()) {
        std::string out = dir / "clip.avi";
        if (testsupport::RunCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc2=size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                                         ":rate=25",
                                     "-t", "2", "-c:v", "libx264", "-g", "25", "-bf", "0", "-pix_fmt", "yuv420p",
                                     "-flags", "+global_header", out}) == 0)
            path = out;
    }
    return path;
}

// camlink's owner of a session: counts the decoded pictures.
class PictureCounter : public camlink::VideoSessionOwner {
public:
    int DoVideoBuffer(camlink::CVideoSession *, unsigned char *picture, int width, int height) override
    {
        if (picture != nullptr && width == kWidth && height == kHeight)
            pictures++;
        return 0;
    }
    std::atomic<int> pictures{0};
};

// The relay's owner of a file session: lets the reader go on at once.
class FreeRunning : public streamrelay::CFilePlayOwner {
public:
    int WaitSignalForFilePlay() override { return 0; }
};

std::vector<std::string> LoadedLibraries()
{
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](struct dl_phdr_info *info, size_t, void *data) {
            std::string name = info->dlpi_name ? info->dlpi_name : "";
            static_cast<std::vector<std::string> *>(data)->push_back(name.substr(name.rfind('/') + 1));
            return 0;
        },
        &names);
    return names;
}

ORDER_TEST(LINK_ORDER_SUITE, LinkedInTheOrderNamed)
{
    std::vector<std::string> loaded = LoadedLibraries();
    auto at = [&](const std::string &name) {
        for (size_t i = 0; i < loaded.size(); ++i)
            if (loaded[i] == name)
                return int(i);
        return -1;
    };
    int camlink = at("libcamlink.so"), relay = at("libstreamrelay.so");
    ASSERT_GE(camlink, 0);
    ASSERT_GE(relay, 0);
    EXPECT_EQ(std::string(LINKED_FIRST), camlink < relay ? "libcamlink.so" : "libstreamrelay.so");
}

ORDER_TEST(LINK_ORDER_SUITE, CamlinkFileSessionDecodesEveryPicture)
{
    ASSERT_FALSE(Recording().empty());
    PictureCounter owner;
    camlink::CFileVideoSession session;
    ASSERT_EQ(0, session.VideoInit(&owner, Recording().c_str(), 1));
    EXPECT_TRUE(session.IsFileSession());
    EXPECT_EQ(kWidth, session.GetVideoWidth());
    EXPECT_EQ(28, session.GetVideoCodec());
    ASSERT_TRUE(testsupport::WaitFor([&] { return session.IsPlayFinish(); }, 20s));
    EXPECT_EQ(kFrames, owner.pictures.load()) << "a file session decodes every picture";
    EXPECT_EQ(0, session.VideoFree());
}

ORDER_TEST(LINK_ORDER_SUITE, CamlinkVideoSessionOpensAndCloses)
{
    ASSERT_FALSE(Recording().empty());
    PictureCounter owner;
    camlink::CVideoSession session;
    ASSERT_EQ(0, session.VideoInit(&owner, Recording().c_str(), 0));
    EXPECT_TRUE(session.IsOpen());
    EXPECT_FALSE(session.IsFileSession());
    EXPECT_EQ(kWidth, session.GetVideoWidth());
    EXPECT_EQ(kHeight, session.GetVideoHeight());
    EXPECT_EQ(-1, session.VideoInit(&owner, Recording().c_str(), 0)) << "already open";
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(0, session.VideoFree());
    EXPECT_FALSE(session.IsOpen());
    EXPECT_EQ(0, owner.pictures.load()) << "the base class's slots hand nothing on";
}

ORDER_TEST(LINK_ORDER_SUITE, RelayFileSessionHandsOutTheStoredPackets)
{
    ASSERT_FALSE(Recording().empty());
    FreeRunning owner;
    streamrelay::CFileVideoSession session;
    ASSERT_EQ(0, session.VideoInit(&owner, Recording().c_str()));
    EXPECT_EQ(streamrelay::RELAY_CODEC_H264, session.GetVideoCodec());
    EXPECT_EQ(2, session.GetTotalDuration());
    int packets = 0, keyFrames = 0;
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!session.IsPlayFinish() && std::chrono::steady_clock::now() < deadline) {
        streamrelay::_av_data data{};
        if (session.GetAVDataFromListEx(streamrelay::RELAY_MEDIA_VIDEO, &data) != 0) {
            std::this_thread::sleep_for(5ms);
            continue;
        }
        // Compressed packets, not pictures: far below a picture's size.
        EXPECT_GT(data.nLength, 0);
        EXPECT_LT(data.nLength, kWidth * kHeight);
        keyFrames += data.bKeyFrame ? 1 : 0;
        packets++;
        free(data.pData);
    }
    EXPECT_EQ(kFrames, packets);
    EXPECT_EQ(2, keyFrames);
    EXPECT_EQ(0, session.VideoFree());
}

ORDER_TEST(LINK_ORDER_SUITE, RelayVideoSessionStoresThePackets)
{
    ASSERT_FALSE(Recording().empty());
    streamrelay::CVideoSession session;
    ASSERT_EQ(0, session.VideoInit(nullptr, Recording().c_str()));
    EXPECT_EQ(1, session.IsInit());
    EXPECT_EQ(streamrelay::RELAY_CODEC_H264, session.GetVideoCodec());
    unsigned char extra[TRANSMIT_MAX_EXTRADATA];
    int extraLength = 0;
    ASSERT_EQ(0, session.GetExtraData(extra, &extraLength));
    EXPECT_GT(extraLength, 0) << "the parameter sets of the stream";
    ASSERT_TRUE(testsupport::WaitFor([&] { return session.IsReaderFinished() != 0; }, 20s));
    uint32_t cursor = RELAY_CURSOR_UNSET;
    ASSERT_EQ(0, session.SetSerialAtFirst(streamrelay::RELAY_MEDIA_VIDEO, &cursor));
    streamrelay::_av_data data{};
    ASSERT_EQ(0, session.GetAVDataFromList(streamrelay::RELAY_MEDIA_VIDEO, &data, &cursor));
    EXPECT_GT(data.nLength, 0);
    free(data.pData);
    EXPECT_EQ(0, session.VideoFree());
    EXPECT_EQ(0, session.IsInit());
}

} // namespace

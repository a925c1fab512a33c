// Real clients read every codec and audio kind the server carries, over TCP
// and UDP, and decode it without an error.
#include <gtest/gtest.h>

#include "RtspE2E.h"

using namespace rtspe2e;

namespace {

// Runs one test body for each pairing of a camera mount and a transport. The body relays the mount
// through a fresh server, probes camera and relay alike, then decodes from the relay. The camera's
// own probe output is the reference, so the table needs to name only the video codec.
struct CodecCase {
    const char *mount;
    const char *video;      // what ffprobe lists first
};

const CodecCase kCases[] = {
    {"h264main", "h264"}, {"h264sub", "h264"}, {"h265", "hevc"}, {"mpeg4", "mpeg4"}, {"mjpeg", "mjpeg"},
};

class RtspCodecs : public ::testing::TestWithParam<std::tuple<CodecCase, const char *>> {};

TEST_P(RtspCodecs, ProbedAndDecodedWithoutError)
{
    const CodecCase &c = std::get<0>(GetParam());
    const std::string transport = std::get<1>(GetParam());
    ASSERT_TRUE(Camera().Running()) << Camera().error();
    RtspTestSource source;
    ASSERT_TRUE(source.Open(Camera().Url(c.mount))) << source.error;
    auto server = StartServer();
    ASSERT_TRUE(server->IsInit());
    ASSERT_EQ(0, server->AddServerMediaSession(&source.Transmit(), "main1"));

    // The same codecs as the camera itself offers.
    rtspe2e::Run direct = FfprobeCodecs(Camera().Url(c.mount), "tcp");
    ASSERT_EQ(0, direct.rc) << direct.output;
    // Position 0, not merely found: the video codec must open the listing.
    ASSERT_EQ(0u, direct.output.find(c.video)) << direct.output;
    rtspe2e::Run probe = FfprobeCodecs(Url(server->GetPort(), "main1"), transport);
    EXPECT_EQ(0, probe.rc) << probe.output;
    // Comparing the whole output also covers the audio codec, which the table does not list.
    EXPECT_EQ(direct.output, probe.output);

    rtspe2e::Run decode = FfmpegDecode(Url(server->GetPort(), "main1"), transport, FullSize() ? 10 : 3);
    EXPECT_EQ(0, decode.rc) << decode.output;
    // The exit code alone is not enough: a single decoder message fails the test too.
    EXPECT_EQ("", decode.output);
    EXPECT_EQ(0, server->DeleteServerMediaSession("main1"));
}

INSTANTIATE_TEST_SUITE_P(AllCodecs, RtspCodecs,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values("tcp", "udp")),
                         [](const ::testing::TestParamInfo<RtspCodecs::ParamType> &info) {
                             // Five mounts and two transports give ten tests, named like
                             // "h264main_tcp".
                             return std::string(std::get<0>(info.param).mount) + "_" + std::get<1>(info.param);
                         });

} // namespace

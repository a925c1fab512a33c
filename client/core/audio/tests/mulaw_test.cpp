// G.711 mu-law of the talk audio, against Python's audioop on every sample.
#include <gtest/gtest.h>

#include "MuLaw.h"
#include "TalkAudio.h"
#include "TestSupport.h"

TEST(MuLaw, EverySampleMatchesAudioop)
{
    testsupport::TempDir dir("ulaw");
    std::string out = dir / "ulaw.bin";
    // Debian's Python: every 16-bit sample from -32768 up, little-endian.
    std::string script = "import audioop, struct, sys\n"
                         "pcm = struct.pack('<65536h', *range(-32768, 32768))\n"
                         "open(sys.argv[1], 'wb').write(audioop.lin2ulaw(pcm, 2))\n";
    std::string log;
    int rc = testsupport::RunCommand({"/usr/bin/python3", "-W", "ignore", "-c", script, out}, &log);
    if (rc != 0)
        GTEST_SKIP() << "Debian's python3 with audioop is not there: " << log;
    std::string expected = testsupport::ReadFile(out);
    ASSERT_EQ(65536u, expected.size());
    int differ = 0;
    for (int s = -32768; s <= 32767; s++) {
        uint8_t want = (uint8_t)expected[(size_t)(s + 32768)];
        if (LinearToMuLaw((int16_t)s) != want && ++differ <= 5)
            ADD_FAILURE() << "sample " << s << ": " << (int)LinearToMuLaw((int16_t)s) << ", audioop " << (int)want;
    }
    EXPECT_EQ(0, differ);
}

TEST(MuLaw, EdgeSamples)
{
    struct Case {
        int16_t sample;
        uint8_t code;
    } cases[] = {
        {0, 0xFF}, {4, 0xFE}, {8, 0xFE}, {-4, 0x7E}, {-32768, 0x00}, {32767, 0x80},
    };
    for (const Case &k : cases)
        EXPECT_EQ(k.code, LinearToMuLaw(k.sample)) << k.sample;
    int16_t in[3] = {0, 32767, -32768};
    uint8_t encoded[3];
    EncodeMuLaw(in, encoded, 3);
    EXPECT_EQ(0xFF, encoded[0]);
    EXPECT_EQ(0x80, encoded[1]);
    EXPECT_EQ(0x00, encoded[2]);
}

// Without a SIP manager, or with an empty block, the talk callback sends
// nothing and is done.
TEST(MuLaw, TalkWithoutAManagerOrAudioSendsNothing)
{
    short block[320] = {0};
    EXPECT_EQ(0, TalkAudioToSip(nullptr, block, 640));
    EXPECT_EQ(0, TalkAudioToSip(nullptr, block, 0));
    EXPECT_EQ(0, TalkAudioToSip(nullptr, nullptr, 640));
}

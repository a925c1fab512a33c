// A client registered with a SIP server that checks digest: the
// registration, a call through the server challenged with 407, and the
// registration taken back at FreeClient.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <regex>

#include "SipPeer.h"

using namespace std::chrono;
using namespace siptest;

namespace {

// Gives lower-case hex, high half of each byte first, so 0x4f becomes "4f" and the 16 bytes of MD5
// become 32 characters. The case matters because the digest hashes these texts again.
std::string Md5Hex(const std::string &text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), digest, &n, EVP_md5(), nullptr);
    static const char *hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < n; i++) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// The INVITE's answer to the 407 is the RFC 2617 digest (no qop) of our
// credentials; sipp cannot check a Proxy-Authorization itself.
void ExpectProxyDigest(const std::string &messages)
{
    // Takes the first such header in the log and stops at the line end. The function returns void
    // because ASSERT_TRUE leaves it with a plain return.
    std::smatch m;
    std::regex header("Proxy-Authorization: Digest ([^\r\n]*)");
    ASSERT_TRUE(std::regex_search(messages, m, header)) << messages;
    std::string fields = m[1];
    // A missing field comes back as an empty string, so it shows up as a failed comparison below.
    auto field = [&](const std::string &name) {
        std::smatch f;
        std::regex r(name + "=\"([^\"]*)\"");
        return std::regex_search(fields, f, r) ? std::string(f[1]) : std::string();
    };
    EXPECT_EQ("intercom", field("username"));
    EXPECT_EQ("cams.test", field("realm"));
    // The response is MD5(ha1:nonce:ha2), with ha1 over user, realm and password and ha2 over
    // method and URI. The nonce and URI are read from the header itself, while the password is
    // fixed here, so a client using another one gives a different hash.
    std::string ha1 = Md5Hex("intercom:cams.test:s3cret");
    std::string ha2 = Md5Hex("INVITE:" + field("uri"));
    EXPECT_EQ(Md5Hex(ha1 + ":" + field("nonce") + ":" + ha2), field("response")) << fields;
}

} // namespace

TEST(Registration, DigestRegisterCallThroughServerAndUnregister)
{
    RtpCapture rtp;
    Sipp server;
    ASSERT_TRUE(server.StartCamera("registrar_proxy.xml", 2, rtp));
    {
        ClientUnderTest c(1, "127.0.0.1", server.port(), "intercom", "s3cret");
        ASSERT_EQ(0, c.initResult);
        ASSERT_TRUE(c.log.WaitFor(voiplink::SIP_STATUS_REGISTRATION_SUCCESS, seconds(10))) << server.Messages();
        EXPECT_EQ(0, c.log.Count(voiplink::SIP_STATUS_REGISTRATION_FAILURE));

        // Registered, the call goes to the server whatever host is given.
        ASSERT_EQ(0, c.client.MakeACall("065", "", 0));
        ASSERT_TRUE(c.log.WaitFor(voiplink::SIP_STATUS_CALL_ANSWERED, seconds(10))) << server.Messages();
        auto b = Block(7);
        // The answered status can come before the client accepts audio, so the first block is
        // retried until it is taken.
        ASSERT_TRUE(testsupport::WaitFor([&] { return c.client.SendAudioData(b.data(), 320) == 0; }, seconds(2)));
        RtpPacket p;
        ASSERT_TRUE(rtp.Next(&p, seconds(2)));
        // Timestamps start at 0 for the call, and the attempts refused while polling must not have
        // advanced them.
        EXPECT_EQ(0u, p.timestamp);
        EXPECT_EQ(0, c.client.CancelACall());
        EXPECT_EQ(0, c.client.FreeClient());
    }
    EXPECT_EQ(0, server.Wait()) << server.Messages() << server.Errors();
    // Checked only after sipp has ended, when its message log is complete.
    ExpectProxyDigest(server.Messages());
}

TEST(Registration, AWrongPasswordReportsFailure)
{
    Sipp server;
    // No call is made in this test, so the port only fills the scenario's rtpport key and no
    // capture is opened.
    ASSERT_TRUE(server.Start("registrar_proxy.xml", 1, {{"rtpport", "40000"}}));
    ClientUnderTest c(1, "127.0.0.1", server.port(), "intercom", "wrong");
    ASSERT_EQ(0, c.initResult);
    ASSERT_TRUE(c.log.WaitFor(voiplink::SIP_STATUS_REGISTRATION_FAILURE, seconds(10))) << server.Messages();
    EXPECT_EQ(0, c.log.Count(voiplink::SIP_STATUS_REGISTRATION_SUCCESS));
    EXPECT_EQ(0, server.Wait()) << server.Messages() << server.Errors();
}

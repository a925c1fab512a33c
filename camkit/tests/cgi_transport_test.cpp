// The road of every setting: encoders, the reply parser, the platform letter,
// and what reaches the camera (credentials, tabs, the request cap).
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "CamkitTestSupport.h"
#include "CgiCall.h"
#include "CgiTransport.h"
#include "TextEncoding.h"

using namespace camkittest;

namespace {

struct EncodeCase {
    std::string text;
    std::string query;    // a text value in a query
    std::string osd;      // an overlay text
};

} // namespace

TEST(CgiEncoding, ValuesCannotEndTheirParameter)
{
    // The third column is written with a bare "&", which the loop below turns into "%26" before
    // comparing: "%78&%70" is expected as "%78%26%70". Letters and digits are escaped in overlay
    // texts but not in query values.
    const EncodeCase cases[] = {
        {"x&paradefaultcmd", "x%26paradefaultcmd", "%78&%70%61%72%61%64%65%66%61%75%6C%74%63%6D%64"},
        {"a#b=c?d+e", "a%23b%3Dc%3Fd%2Be", "%61%23%62%3D%63%3F%64%2B%65"},
        {"Zo\xc3\xab 1", "Zo%C3%AB%201", "%5A%6F%C3%AB%20%31"},
        {"A-z_0.~", "A-z_0.~", "%41%2D%7A%5F%30.%7E"},
        {"!@$*():/;'.", "%21%40%24%2A%28%29%3A%2F%3B%27.", "!@$*():/;'."},
        {"", "", ""},
    };
    for (const EncodeCase &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.query, camkit::EncodeQueryValue(c.text));
        std::string osd;
        ASSERT_TRUE(camkit::OsdTextEncode(c.text.c_str(), &osd));
        // "&" is a camera overlay literal no more: it would end the value.
        std::string expected = c.osd;
        // The search can restart from the front each time because the replacement holds no "&".
        for (size_t at; (at = expected.find('&')) != std::string::npos;)
            expected.replace(at, 1, "%26");
        EXPECT_EQ(expected, osd);
    }
    EXPECT_FALSE(camkit::OsdTextEncode(std::string(5121, 'a').c_str(), nullptr));
}

TEST(CgiEncoding, PasswordsAreEncodedByteByByteWithinTheirBuffer)
{
    char out[96];
    EXPECT_STREQ("%61%20%62", camkit::UrlEncodeUtf8("a b", out, sizeof out));
    EXPECT_STREQ("%C3%A9", camkit::UrlEncodeUtf8("\xc3\xa9", out, sizeof out));
    // "a b" grows to 3 * 3 characters plus the NUL, ten bytes, so nine is one short. The encoder
    // must then return null and leave an empty string, not a cut password.
    char small[9];
    EXPECT_EQ(nullptr, camkit::UrlEncodeUtf8("a b", small, sizeof small));
    EXPECT_STREQ("", small);
    // Both buffers have room for three characters per byte and more, so the second call can fail
    // on the source length alone, one byte over the limit.
    std::string longest(camkit::kMaxEncodedSource, 'p');
    std::vector<char> big(longest.size() * 3 + 10);
    EXPECT_NE(nullptr, camkit::UrlEncodeUtf8(longest.c_str(), big.data(), (int)big.size()));
    longest += "p";
    big.resize(longest.size() * 3 + 10);
    EXPECT_EQ(nullptr, camkit::UrlEncodeUtf8(longest.c_str(), big.data(), (int)big.size()));
}

TEST(CgiEncoding, Base64)
{
    // The last case is built with an explicit length because it holds a zero byte, where a plain
    // literal would end. The encoder has to go by the length too: ff 00 10 splits into 63, 48, 0
    // and 16, which is "/wAQ".
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"admin:p w", "YWRtaW46cCB3"},
        {std::string("\xff\x00\x10", 3), "/wAQ"},
    };
    for (const auto &c : cases) {
        char *text = camkit::Base64Encode((int)c.first.size(), (const unsigned char *)c.first.data());
        ASSERT_NE(nullptr, text);
        EXPECT_EQ(c.second, text);
        // The encoder hands over a malloc'ed string that the caller has to free.
        free(text);
    }
    EXPECT_EQ(nullptr, camkit::Base64Encode(3, nullptr));
}

TEST(CgiReply, KeysAreReadFromTheStartOfALine)
{
    camkit::CgiReply reply("OK title=xOK netip=9.9.9.9\r\n"
                           "OK netip=10.0.0.2\r\n"
                           "OK httpport=80\n"
                           "OK onvifport=\n"
                           "OK overlaytext1=" + std::string(200, 'w') + "\n");
    char ip[32] = "untouched";
    EXPECT_TRUE(reply.Text("netip", ip));
    EXPECT_STREQ("10.0.0.2", ip) << "a value holding key text does not pose as that key, and CR is dropped";
    // Starting at -1 tells the two quiet cases apart: an empty value is stored as 0, a missing key
    // stores nothing.
    int http = -1, onvif = -1, rtsp = -1;
    EXPECT_TRUE(reply.Int("httpport", &http));
    EXPECT_TRUE(reply.Int("onvifport", &onvif));
    EXPECT_FALSE(reply.Int("mainrtspport", &rtsp));
    EXPECT_EQ(80, http);
    EXPECT_EQ(0, onvif) << "an empty value reads as 0";
    EXPECT_EQ(-1, rtsp) << "a missing key leaves the field";
    char text[96];
    EXPECT_TRUE(reply.Text("overlaytext1", text));
    EXPECT_EQ(std::string(95, 'w'), text) << "cut to the field less one, NUL-terminated";
}

TEST(CgiPlatform, TheModelsLastLetterNamesThePlatform)
{
    // Besides the three real models, the cases fix that a small "a" does not count, that an empty
    // model falls back to Ti, and that a single letter is enough.
    const std::pair<const char *, camkit::Platform> cases[] = {
        {"IPC-3600A", camkit::Platform::Amba}, {"IPC-4600B", camkit::Platform::Hisi},
        {"IPC-2600", camkit::Platform::Ti},    {"", camkit::Platform::Ti},
        {"IPC-2600a", camkit::Platform::Ti},   {"B", camkit::Platform::Hisi},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.second, camkit::PlatformOfModel(c.first)) << c.first;
}

class CgiRoadTest : public CameraTest {};

TEST_F(CgiRoadTest, EachRequestTriesWithoutCredentialsFirstAndCarriesTheLoginTwice)
{
    fakecgi::Options options;
    // The blank makes the two copies of the password differ: the query carries it escaped as
    // %61%20%62, while the header carries Base64 of the unescaped "admin:a b".
    options.password = "a b";
    ASSERT_TRUE(Start(options));
    PortConfig ports = {};
    ASSERT_EQ(0, Qm_Ipc_GetPortInfo(handle_, &ports));
    std::vector<fakecgi::Request> requests = camera_.Requests();
    ASSERT_EQ(2u, requests.size());
    for (const std::string &h : requests[0].headers)
        EXPECT_NE(0u, h.find("Authorization:")) << "first try: " << h;
    EXPECT_EQ("GET /vb.htm?language=ie&paratest=httpport&paratest=onvifport&paratest=mainrtspport"
              "&user=admin&pwd=%61%20%62& HTTP/1.1",
              requests[1].line);
    EXPECT_NE(requests[1].headers.end(), std::find(requests[1].headers.begin(), requests[1].headers.end(),
                                                   "Authorization: Basic YWRtaW46YSBi"));
    EXPECT_NE(requests[1].headers.end(),
              std::find(requests[1].headers.begin(), requests[1].headers.end(), "User-Agent: quillmark"));
}

TEST_F(CgiRoadTest, DigestCamerasAnswerToo)
{
    fakecgi::Options options;
    options.auth = "digest";
    options.password = "p:w@1";
    ASSERT_TRUE(Start(options));
    PortConfig ports = {};
    EXPECT_EQ(0, Qm_Ipc_GetPortInfo(handle_, &ports));
    EXPECT_EQ(camera_.port(), ports.httpPort);
    std::vector<fakecgi::Request> authorised = Authorised();
    // Authorised() checks the header's name and not its scheme, so the digest answer is counted
    // like a basic one and the scheme is looked at separately below.
    ASSERT_EQ(1u, authorised.size());
    bool digest = false;
    for (const std::string &h : authorised[0].headers)
        digest |= h.compare(0, 22, "Authorization: Digest ") == 0;
    EXPECT_TRUE(digest);
}

TEST_F(CgiRoadTest, TabRunsGoOutAsTheyStand)
{
    ASSERT_TRUE(Start());
    WifiConfig wifi = {};
    ASSERT_EQ(0, Qm_Ipc_GetWifiInfo(handle_, &wifi));
    EXPECT_STREQ("home", wifi.ssid);
    ASSERT_EQ(1u, Sent().size());
    // The tabs are part of the request text. Number and place of each run are compared exactly, so
    // tidying them away in the library fails here.
    EXPECT_EQ("&paratest=wifissid&paratest=wifimode&paratest=wifiencrypt\t\t&paratest=wepauthtype"
              "&paratest=wepkeylength&paratest=wepkeyformat&paratest=wepkeyindex&paratest=wepkey1&paratest=wepkey2"
              "&paratest=wepkey3&paratest=wepkey4\t\t&paratest=wpapairwise&paratest=wpakey\t\t&paratest=wpsenable"
              "&paratest=wpspincode&paratest=wpsconntype&paratest=wpsroutessid&paratest=wpsroutepin"
              "\t\t&paratest=wifidhcp&paratest=wifinip&paratest=wifinmask&paratest=wifigway&paratest=wifidns",
              Sent()[0]);
}

TEST_F(CgiRoadTest, ARequestOverTheCapIsRefusedBeforeAnythingIsSent)
{
    ASSERT_TRUE(Start());
    // Zeroed so that the check below can show that the refusal leaves the last error alone.
    camkit::SetLastError(0);
    // Each "&" becomes three characters: a title that fits the cap only unencoded.
    std::string title(CAMKIT_MAX_REQUEST / 3 + 10, '&');
    // The division drops at most 2 characters' worth, so the encoded title alone is at least
    // CAMKIT_MAX_REQUEST + 28 characters long.
    EXPECT_EQ(-1, Qm_Ipc_SetDeviceName(handle_, title.c_str()));
    EXPECT_EQ(0, Qm_Sdk_GetLastError());
    EXPECT_TRUE(camera_.RequestLines().empty());
    // A long one within the cap goes whole.
    std::string fits(2000, 'x');
    EXPECT_EQ(0, Qm_Ipc_SetDeviceName(handle_, fits.c_str()));
    EXPECT_EQ(fits, camera_.Value("title"));
}

TEST_F(CgiRoadTest, AStalledCameraEndsWithTheRequestTimeOut)
{
    ASSERT_TRUE(Start());
    // Shortened after Start, so that the login still runs under the usual limits; TearDown puts
    // them back.
    camkit::SetCgiTimeouts(1000, 1500);
    camera_.SetMode("stall paratest=httpport\n");
    PortConfig ports = {};
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(-1, Qm_Ipc_GetPortInfo(handle_, &ports));
    // Eight seconds leaves room for a slow machine but stays under the usual 10000 ms, so the test
    // passes only with the shortened limit in force.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

TEST_F(CgiRoadTest, TheMainRtspPortComesFromTheCamera)
{
    ASSERT_TRUE(Start(kHisiModel, {"mainrtspport=8554"}));
    camkit::CameraLogin login;
    // GetMainRtspPort takes the login record and not the handle, so it is looked up first.
    ASSERT_TRUE(camkit::FindLogin(handle_, &login));
    EXPECT_EQ(8554, camkit::GetMainRtspPort(login));
    camera_.SetMode("404\n");
    // A failed query must give -1, neither the 8554 read before nor some default port.
    EXPECT_EQ(-1, camkit::GetMainRtspPort(login));
}

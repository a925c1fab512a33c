// The URLs a channel's streams open (the server's re-stream and the camera's
// own), their log forms, and the back-off of a channel whose stream fails.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CRetryList.h"
#include "StreamUrls.h"

using namespace clientcore;

namespace {

NvrRow Server(const char *user, const char *password, int status = 1)
{
    NvrRow s;
    memset(&s, 0, sizeof s);
    snprintf(s.MNvrUser, sizeof s.MNvrUser, "%s", user);
    snprintf(s.MNvrPassword, sizeof s.MNvrPassword, "%s", password);
    s.MRtspPort = 43606;
    s.MStatus = status;
    return s;
}

IpcDevInfo Camera(int index, int protocol = 0, int connected = 1)
{
    IpcDevInfo c;
    memset(&c, 0, sizeof c);
    c.MIPCID = 4;
    c.MIndex = index;
    c.MProtocol = protocol;
    c.MIsConnected = connected;
    return c;
}

TEST(StreamUrls, TheServersReStreamCarriesItsAccountEncoded)
{
    struct Case {
        const char *what;
        NvrRow server;
        IpcDevInfo camera;
        int stream;
        const char *url;       // "rtsp://" alone: none
        const char *logUrl;
    } cases[] = {
        {"main", Server("admin", "pw"), Camera(3), 0, "rtsp://admin:pw@10.0.0.5:43606/main3",
         "rtsp://10.0.0.5:43606/main3"},
        {"sub over TCP", Server("admin", "pw"), Camera(0, 1), 1, "rtsp://admin:pw@10.0.0.5:43606/sub0?tcp",
         "rtsp://10.0.0.5:43606/sub0?tcp"},
        {"every reserved character and a blank", Server("op er", "@:/#?%'\\ x"), Camera(2), 0,
         "rtsp://op%20er:%40%3A%2F%23%3F%25%27%5C%20x@10.0.0.5:43606/main2", "rtsp://10.0.0.5:43606/main2"},
        {"UTF-8 bytes", Server("b\xc3\xa4r", "\xe2\x82\xac"), Camera(1), 1,
         "rtsp://b%C3%A4r:%E2%82%AC@10.0.0.5:43606/sub1", "rtsp://10.0.0.5:43606/sub1"},
        {"the server renumbers its streams", Server("admin", "pw"), Camera(-1), 0, "rtsp://", "rtsp://"},
        {"the server is not connected", Server("admin", "pw", -1), Camera(3), 0, "rtsp://", "rtsp://"},
        {"the server has no stream of the camera", Server("admin", "pw"), Camera(3, 0, 0), 0, "rtsp://", "rtsp://"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        StreamUrl u = FormatRestreamUrl("10.0.0.5", c.server, c.camera, c.stream);
        EXPECT_EQ(c.url, u.url);
        EXPECT_EQ(c.logUrl, u.logUrl);
    }
    EXPECT_TRUE(FormatRestreamUrl("", Server("a", "b"), Camera(1), 0).Empty());
}

TEST(StreamUrls, TheCamerasOwnUrlGetsItsCredentialsOnce)
{
    struct Case {
        const char *what;
        int type;
        const char *url1, *url2;
        const char *user, *password;
        int protocol;
        int main;
        int result;
        const char *url;
        const char *logUrl;
    } cases[] = {
        {"main", 0, "rtsp://10.1.1.1:554/h264", "rtsp://10.1.1.1:554/sub", "cam", "s3cret", 0, 1, 0,
         "rtsp://cam:s3cret@10.1.1.1:554/h264", "rtsp://10.1.1.1:554/h264"},
        {"sub over TCP", 0, "rtsp://10.1.1.1/a", "rtsp://10.1.1.1/b", "cam", "pw", 1, 0, 0,
         "rtsp://cam:pw@10.1.1.1/b?tcp", "rtsp://10.1.1.1/b?tcp"},
        {"user information kept as given", 0, "rtsp://x:y@10.1.1.1/a", "", "cam", "pw", 0, 1, 0,
         "rtsp://x:y@10.1.1.1/a", "rtsp://10.1.1.1/a"},
        {"no scheme", 0, "10.1.1.1/a", "", "cam", "p@ss", 0, 1, 0, "rtsp://cam:p%40ss@10.1.1.1/a",
         "rtsp://10.1.1.1/a"},
        {"text after a blank is left out", 0, "rtsp://10.1.1.1/a extra", "", "c", "p", 0, 1, 0, "rtsp://c:p@10.1.1.1/a",
         "rtsp://10.1.1.1/a"},
        {"an ONVIF camera without an address", 1, "", "", "c", "p", 0, 1, -1, "rtsp://", "rtsp://"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        IpcDevInfo cam = Camera(1, c.protocol);
        cam.MIPCType = c.type;
        snprintf(cam.MRTSPURL1, sizeof cam.MRTSPURL1, "%s", c.url1);
        snprintf(cam.MRTSPURL2, sizeof cam.MRTSPURL2, "%s", c.url2);
        snprintf(cam.MUserName, sizeof cam.MUserName, "%s", c.user);
        snprintf(cam.MPassword, sizeof cam.MPassword, "%s", c.password);
        StreamUrl u;
        EXPECT_EQ(c.result, BuildDirectRtspUrl(cam, c.main, &u));
        EXPECT_EQ(c.url, u.url);
        EXPECT_EQ(c.logUrl, u.logUrl);
    }
}

// Runs the connection check's bookkeeping for one always failing channel:
// the passes (1-based) on which it is tried.
std::vector<int> TriedPasses(CRetryList &list, int channel, int passes)
{
    std::vector<int> tried;
    for (int pass = 1; pass <= passes; pass++) {
        int count = list.GetRetryNum(channel);
        if (IsRetryDue(count))
            tried.push_back(pass);
        list.SetRetryNum(channel, count + 1);
    }
    return tried;
}

TEST(RetrySchedule, AFailingChannelIsTriedSixTimesInEvery31Passes)
{
    CRetryList list;
    EXPECT_EQ((std::vector<int>{1, 2, 3, 6, 11, 21}), TriedPasses(list, 7, 31));
    // The count wrapped above 30: the next cycle starts the same way.
    EXPECT_EQ((std::vector<int>{1, 2, 3, 6, 11, 21}), TriedPasses(list, 7, 31));
    // A success removes the record: the next failure starts at 0.
    TriedPasses(list, 7, 4);
    EXPECT_EQ(1, list.RemoveRetryInfo(7));
    EXPECT_EQ(0, list.RemoveRetryInfo(7));
    EXPECT_EQ((std::vector<int>{1, 2, 3}), TriedPasses(list, 7, 3));
}

TEST(RetrySchedule, RecordsAndTheirEdges)
{
    for (int count = -3; count <= 31; count++) {
        bool due = count < 0 || count == 0 || count == 1 || count == 2 || count == 5 || count == 10 || count == 20;
        EXPECT_EQ(due ? 1 : 0, IsRetryDue(count)) << count;
    }
    CRetryList list;
    EXPECT_EQ(0, list.GetRetryNum(0));
    EXPECT_EQ(0, list.GetRetryNum(-5));
    EXPECT_EQ(0, list.Count()) << "an id below 1 makes no record";
    EXPECT_EQ(0, list.SetRetryNum(9, 3)) << "no record yet";
    EXPECT_EQ(0, list.GetRetryNum(9));
    EXPECT_EQ(1, list.SetRetryNum(9, 30));
    EXPECT_EQ(30, list.GetRetryNum(9));
    EXPECT_EQ(1, list.SetRetryNum(9, 31));
    EXPECT_EQ(0, list.GetRetryNum(9));
    EXPECT_EQ(1, list.AddRetryInfo(10, 4));
    EXPECT_EQ(2, list.Count());
    list.ClearRetryInfo();
    EXPECT_EQ(0, list.Count());
}

} // namespace

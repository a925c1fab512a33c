// Stream settings: what the writers compute (clamps, TI against Amba/Hisi,
// pauses), what the readers fill, and the server's own sequence.
#include <string.h>

#include "CamkitTestSupport.h"

using namespace camkittest;

namespace {

// The struct starts zeroed, so resolutionCode, rtspPort and enableThirdStream stay 0 until a test
// sets them; that is why the Amba third-stream case expects enablethirdstream=0. The fixed profile
// 1 and enableSubStream 1 turn up in the expected texts as h264priprofile=1 and enablesubstream=1.
// Stream index, codec and rate control are narrowed to one byte.
VideoStreamConfig Record(int index, int codec, int frameRate, int bitRate, int rateControl, int interval, int width,
                         int height)
{
    VideoStreamConfig r = {};
    r.streamIndex = (uint8_t)index;
    r.codec = (uint8_t)codec;
    r.frameRate = frameRate;
    r.bitRate = bitRate;
    r.rateControl = (uint8_t)rateControl;
    r.iFrameInterval = interval;
    r.width = width;
    r.height = height;
    r.profile = 1;
    r.enableSubStream = 1;
    return r;
}

// The settings query a TI main-stream write makes before it writes, to learn the sub stream's
// codec and switch. It is compared as text, so the order of the names counts. kMainRead serves the
// TI sub-stream write in the same way.
const char kSubRead[] = "&paratest=enablesubstream&paratest=enablethirdstream&paratest=mainrtspport"
                        "&paratest=subcodec&paratest=framerate2&paratest=bitrate2&paratest=ratecontrol2"
                        "&paratest=ipratio2&paratest=h264secprofile";
const char kMainRead[] = "&paratest=enablesubstream&paratest=enablethirdstream&paratest=mainrtspport"
                         "&paratest=maincodec&paratest=framerate1&paratest=bitrate1&paratest=ratecontrol1"
                         "&paratest=ipratio1&paratest=h264priprofile";

// One single-record write with the exact messages and pauses it must cause, both in order.
struct WriteCase {
    const char *name;
    const char *model;
    VideoStreamConfig record;
    std::vector<std::string> sent;   // after the product-model query
    std::vector<int> pauses;
};

class VideoConfigTest : public CameraTest {};

} // namespace

TEST_F(VideoConfigTest, WritersClampAndChooseThePlatformsForm)
{
    // The camera takes the frame rate less one, and the clamp comes first: 90 fps on a main stream
    // becomes 60 and goes out as 59, 45 on a sub stream becomes 30 and goes out as 29, while 0
    // stays 0. The I-frame interval is held to 1..120. The bit-rate ceiling depends on platform
    // and stream: 1500 on the sub stream is kept for Hisi but cut to 1024 for TI.
    const WriteCase cases[] = {
        {"Hisi main: 90 fps as 59, bit rate 8 as 16, interval 500 as 120, codec 7 as 3",
         kHisiModel,
         Record(0, 7, 90, 8, 0, 500, 1280, 720),
         {"admin:action=set.video.general&media_profile_resolution_width_0=1280&media_profile_resolution_height_0=720",
          "page=video.0&maincodec=3&framerate1=59&bitrate1=16&ratecontrol1=0&ipratio1=120&h264priprofile=1"},
         {2000, 5000}},
        {"Hisi sub: 0 fps as 0, 1500 kbit/s kept, interval 0 as 1",
         kHisiModel,
         Record(1, 0, 0, 1500, 1, 0, 640, 360),
         {"admin:action=set.video.general&media_profile_resolution_width_1=640&media_profile_resolution_height_1=360",
          "page=video.1&subcodec=0&framerate2=0&bitrate2=1500&ratecontrol2=1&ipratio2=1&enablesubstream=1"
          "&h264secprofile=1"},
         {2000, 5000}},
        {"Amba third: 45 fps as 29, bit rate 4000 as 2048",
         kAmbaModel,
         Record(2, 1, 45, 4000, 1, 30, 320, 180),
         {"admin:action=set.video.general&media_profile_resolution_width_2=320&media_profile_resolution_height_2=180",
          "page=video.2&thirdcodec=1&framerate3=29&bitrate3=2048&ratecontrol3=1&ipratio3=30&enablethirdstream=0"
          "&h264thirdprofile=1"},
         {2000, 3000}},
        {"TI sub: 1500 kbit/s as 1024, rate control 0 as 2, the camera's main codec added",
         kTiModel,
         Record(1, 0, 45, 1500, 0, 0, 640, 360),
         {"admin:action=get.video.general", kMainRead,
          "admin:action=set.video.general&media_profile_resolution_width_1=640&media_profile_resolution_height_1=360",
          "&subcodec=0&framerate2=29&bitrate2=1024&ratecontrol2=2&ipratio2=1&enablesubstream=1&h264secprofile=1"
          "&maincodec=2"},
         {2000}},
        {"TI main: the camera's sub codec and sub-stream switch added",
         kTiModel,
         Record(0, 1, 90, 20000, 1, 500, 1920, 1080),
         {"admin:action=get.video.general", kSubRead,
          "admin:action=set.video.general&media_profile_resolution_width_0=1920"
          "&media_profile_resolution_height_0=1080",
          "&maincodec=1&framerate1=59&bitrate1=16384&ratecontrol1=1&ipratio1=120&h264priprofile=1"
          "&subcodec=3&enablesubstream=0"},
         {2000}},
        {"TI third: ignored, only the empty writes go",
         kTiModel,
         Record(2, 1, 25, 512, 1, 30, 320, 180),
         {"admin:action=set.video.general", ""},
         {2000}},
    };
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture but name different models, so the library is ended before it
        // starts again for the next one.
        Qm_Sdk_Destroy();
        // These camera values differ from what the records hold, so the TI cases show where a
        // value came from: the TI main write must send enablesubstream=0 from the camera although
        // its record says 1.
        ASSERT_TRUE(Start(c.model, {"maincodec=2", "subcodec=3", "enablesubstream=0"}));
        RecordedPauses pauses;
        // The TI third-stream case returns 0 as well: nothing of its record is sent, yet the
        // resolution command without sizes and an empty settings text still go out.
        EXPECT_EQ(0, Qm_Ipc_SetVideoConfig(handle_, &c.record, 1));
        // The whole list is compared, so an extra message fails as surely as a missing one, and
        // the resolution must go before the stream's other settings.
        EXPECT_EQ(c.sent, SentSettings());
        EXPECT_EQ(c.pauses, pauses.Taken());
    }
}

TEST_F(VideoConfigTest, AThreeStreamWriteToHisiPausesBetweenStreamsAndReadsBack)
{
    ASSERT_TRUE(Start(kHisiModel));
    VideoStreamConfig records[3] = {Record(0, 3, 25, 4096, 1, 50, 2560, 1440), Record(1, 0, 15, 768, 0, 30, 704, 576),
                                    Record(2, 0, 10, 256, 0, 20, 352, 288)};
    // Set in the third record alone. The read-back still expects 1 in all three, since
    // enablethirdstream is one camera-wide value that the reads of the other streams ask for too.
    records[2].enableThirdStream = 1;
    RecordedPauses pauses;
    EXPECT_EQ(0, Qm_Ipc_SetVideoConfig(handle_, records, 3));
    // Two pauses per stream in record order; the third stream's second pause is 3000 where the
    // first two have 5000.
    EXPECT_EQ((std::vector<int>{2000, 5000, 2000, 5000, 2000, 3000}), pauses.Taken());
    VideoStreamConfig back[3] = {};
    for (int i = 0; i < 3; i++) {
        back[i].streamIndex = (uint8_t)i;
        back[i].reserved1 = 77;
    }
    ASSERT_EQ(0, Qm_Ipc_GetVideoConfig(handle_, back, 3));
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].codec, back[i].codec);
        // This holds because the reader adds back the one the writer took off: 25 is stored as 24
        // and returns as 25.
        EXPECT_EQ(records[i].frameRate, back[i].frameRate);
        EXPECT_EQ(records[i].bitRate, back[i].bitRate);
        EXPECT_EQ(records[i].rateControl, back[i].rateControl);
        EXPECT_EQ(records[i].iFrameInterval, back[i].iFrameInterval);
        EXPECT_EQ(records[i].profile, back[i].profile);
        EXPECT_EQ(records[i].width, back[i].width);
        EXPECT_EQ(records[i].height, back[i].height);
        EXPECT_EQ(1, back[i].enableSubStream);
        EXPECT_EQ(1, back[i].enableThirdStream);
        // The records carry port 0 and this form of write names no port, so 554 is the camera's
        // own value.
        EXPECT_EQ(554, back[i].rtspPort);
        EXPECT_EQ(77, back[i].reserved1) << "fields the SDK does not own stay";
    }
    EXPECT_EQ("24", camera_.Value("framerate1")) << "the camera keeps the frame rate less one";
}

TEST_F(VideoConfigTest, ReadersLeaveWhatTheCameraDidNotAnswer)
{
    fakecgi::Options options;
    options.model = kTiModel;
    // The camera gives no answer for exactly these two names, so the 1234 and 99 put into the
    // record below must survive the read, while the height it does answer is filled in.
    options.unset = {"media_profile_resolution_width_1", "bitrate2"};
    options.set = {"media_profile_resolution_height_1=360"};
    ASSERT_TRUE(Start(options));
    VideoStreamConfig sub = {};
    sub.streamIndex = 1;
    sub.width = 1234;
    sub.bitRate = 99;
    ASSERT_EQ(0, Qm_Ipc_GetVideoConfig(handle_, &sub, 1));
    EXPECT_EQ(1234, sub.width);
    EXPECT_EQ(360, sub.height);
    EXPECT_EQ(99, sub.bitRate);
    // The record began with 0 here, so 15 comes from the camera, which stores it as 14.
    EXPECT_EQ(15, sub.frameRate);
    // A count of 0 is an error for this reader, whereas the older reader further down accepts it
    // and returns 0.
    EXPECT_EQ(-1, Qm_Ipc_GetVideoConfig(handle_, &sub, 0));
    // The failure is tied to a name in the settings query. The resolution query does not contain
    // it and still succeeds, so the height, reset to 1 first, shows that a failed call can leave
    // the record partly filled.
    camera_.SetMode("500 paratest=enablesubstream\n");
    sub.height = 1;
    EXPECT_EQ(-1, Qm_Ipc_GetVideoConfig(handle_, &sub, 1));
    EXPECT_EQ(360, sub.height) << "the resolutions came before the failed read";
}

// A TI sub-stream write must first read the main codec it has to send along. When that read fails,
// the call has to stop before the resolution write, or the camera would be left with half a
// change.
TEST_F(VideoConfigTest, AFailedNestedReadSendsNothing)
{
    ASSERT_TRUE(Start(kTiModel));
    camera_.SetMode("500 paratest=maincodec\n");
    VideoStreamConfig sub = Record(1, 0, 25, 512, 1, 30, 640, 360);
    EXPECT_EQ(-1, Qm_Ipc_SetVideoConfig(handle_, &sub, 1));
    for (const std::string &text : Sent()) {
        EXPECT_EQ(std::string::npos, text.find("set.video")) << text;
        // A query spells the name as paratest=subcodec with no equals sign after it, so this text
        // matches a write but not a read.
        EXPECT_EQ(std::string::npos, text.find("subcodec=")) << text;
    }
    // An answer without the main codec is no answer either.
    Qm_Sdk_Destroy();
    fakecgi::Options options;
    options.model = kTiModel;
    options.unset = {"maincodec"};
    ASSERT_TRUE(Start(options));
    EXPECT_EQ(-1, Qm_Ipc_SetVideoConfig(handle_, &sub, 1));
    EXPECT_EQ("512", camera_.Value("bitrate2"));
}

// The older calls send a resolution code and an RTSP port in place of width and height, so no
// separate resolution command is expected. Out-of-range values are clamped: codec 9 to 3, code 12
// to 9 and -3 to 0, port 70000 to 65535, sub-stream bit rate 4000 to 1024.
TEST_F(VideoConfigTest, TheOlderPairUsesResolutionCodes)
{
    ASSERT_TRUE(Start(kAmbaModel));
    VideoStreamConfig records[3] = {Record(0, 9, 45, 8, 0, 500, 0, 0), Record(1, 1, 0, 4000, 1, 10, 0, 0),
                                    Record(2, 1, 25, 512, 1, 30, 0, 0)};
    records[0].resolutionCode = 12;
    records[0].rtspPort = 70000;
    records[1].resolutionCode = -3;
    records[1].rtspPort = 8555;
    RecordedPauses pauses;
    EXPECT_EQ(0, Qm_Ipc_SetVideoConfig_ForOldVer(handle_, records, 3));
    // Three records go in but two writes come out: the older form has none for the third stream,
    // and the call still returns 0.
    EXPECT_EQ((std::vector<std::string>{
                  "&maincodec=3&maincodecres=9&mainrtspport=65535&framerate1=29&bitrate1=16&ratecontrol1=0"
                  "&ipratio1=120&enablesubstream=1",
                  "&subcodec=1&subcodecres=0&subrtspport=8555&framerate2=0&bitrate2=1024&ratecontrol2=1"
                  "&ipratio2=10&enablesubstream=1"}),
              SentSettings());
    EXPECT_EQ((std::vector<int>{1500, 1500}), pauses.Taken());
    VideoStreamConfig back[2] = {};
    back[1].streamIndex = 1;
    ClearLog();
    ASSERT_EQ(0, Qm_Ipc_GetVideoConfig_ForOldVer(handle_, back, 2));
    EXPECT_EQ(9, back[0].resolutionCode);
    EXPECT_EQ(65535, back[0].rtspPort);
    EXPECT_EQ(30, back[0].frameRate);
    EXPECT_EQ(8555, back[1].rtspPort);
    EXPECT_EQ(1024, back[1].bitRate);
    // One query per stream, without a platform query before them.
    EXPECT_EQ(2u, Sent().size());
    // No records: the reader sends nothing, the writer only its platform query.
    ClearLog();
    EXPECT_EQ(0, Qm_Ipc_GetVideoConfig_ForOldVer(handle_, back, 0));
    EXPECT_EQ(0, Qm_Ipc_SetVideoConfig_ForOldVer(handle_, records, 0));
    // Sent() is used here because SentSettings() leaves out the product-model query, the one
    // message expected.
    EXPECT_EQ((std::vector<std::string>{"&paratest=productmodel"}), Sent());
    EXPECT_EQ(-1, Qm_Ipc_SetVideoConfig_ForOldVer(handle_, records, -1));
    // The first failed write ends the call.
    camera_.SetMode("500 maincodec=\n");
    ClearLog();
    EXPECT_EQ(-1, Qm_Ipc_SetVideoConfig_ForOldVer(handle_, records, 2));
    // The failure matches the main stream's text alone, so a sub-stream write would have got
    // through; a single message proves it was not tried.
    EXPECT_TRUE(SentSettings().size() == 1);
}

// The server's sequence for an H.265 encoder change: log in, read the three
// streams, change the one asked for, write the first two back.
class ServerSequenceTest : public CameraTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(ServerSequenceTest, LoginReadThreeChangeOneWriteTwo)
{
    ASSERT_TRUE(Start(GetParam()));
    RecordedPauses pauses;
    int handle = Qm_Ipc_Login("127.0.0.1", "127.0.0.1", camera_.port(), "admin", "pw", 0);
    EXPECT_EQ(handle_, handle) << "a later login reuses the camera's slot";
    VideoStreamConfig records[3] = {};
    for (int i = 0; i < 3; i++)
        records[i].streamIndex = (uint8_t)i;
    ASSERT_EQ(0, Qm_Ipc_GetVideoConfig(handle, records, 3));
    EXPECT_EQ(1920, records[0].width);
    EXPECT_EQ(640, records[1].width);
    // Stream 0 alone is changed. Stream 1 goes back as read, which shows that a read followed by a
    // write does not shift values: its 14 is read as 15 and stored as 14 again.
    records[0].codec = 3;
    records[0].frameRate = 20;
    records[0].bitRate = 3072;
    records[0].width = 2592;
    records[0].height = 1944;
    ClearLog();
    ASSERT_EQ(0, Qm_Ipc_SetVideoConfig(handle, records, 2));
    EXPECT_EQ("3", camera_.Value("maincodec"));
    EXPECT_EQ("19", camera_.Value("framerate1"));
    EXPECT_EQ("3072", camera_.Value("bitrate1"));
    EXPECT_EQ("2592", camera_.Value("media_profile_resolution_width_0"));
    EXPECT_EQ("1944", camera_.Value("media_profile_resolution_height_0"));
    EXPECT_EQ("640", camera_.Value("media_profile_resolution_width_1"));
    EXPECT_EQ("14", camera_.Value("framerate2")) << "the sub stream goes back as it was read";
    EXPECT_EQ("512", camera_.Value("bitrate2"));
    // The parameter is a C string, so it is wrapped to compare the text and not the pointers.
    bool ti = std::string(GetParam()) == kTiModel;
    EXPECT_EQ((ti ? std::vector<int>{2000} : std::vector<int>{2000, 5000, 2000, 5000}), pauses.Taken());
    // Hisi takes the platform query plus a resolution and a settings write for each of the two
    // streams, 5 messages. TI puts both streams into one pair of writes, and with both codecs at
    // hand it needs no nested read, which leaves 3.
    EXPECT_EQ(ti ? 3u : 5u, Sent().size());
}

INSTANTIATE_TEST_SUITE_P(Platforms, ServerSequenceTest, ::testing::Values(kTiModel, kHisiModel));

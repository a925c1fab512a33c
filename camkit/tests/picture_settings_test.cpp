// Picture, audio and PTZ settings: the baud-rate index, the image-level scale,
// the PTZ commands, overlay texts, exposure pairs and the yes/no tests.
#include <string.h>

#include "CamkitTestSupport.h"

using namespace camkittest;

namespace {

// Adds nothing to CameraTest; it only gives these tests a suite name of their own.
class PictureSettingsTest : public CameraTest {};

} // namespace

// The camera stores an index n that stands for 2400 << n, so 19200 is 3. Writing and reading back
// is therefore lossy: a rate that is no exact step comes back as the step that was stored, not as
// the caller's number.
TEST_F(PictureSettingsTest, BaudRatesTravelAsDoublingsFrom2400)
{
    // Rates between two steps take the lower one: 7200 lies between 4800 and 9600 and gives 1.
    // Anything below 2400, zero included, gives 0, and 115200 stops at the top index 3, which
    // reads back as 19200.
    const std::pair<int, int> cases[] = {{2400, 0}, {4800, 1}, {9600, 2}, {19200, 3}, {115200, 3},
                                         {1200, 0}, {7200, 1}, {0, 0}};
    ASSERT_TRUE(Start());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        // Protocol 5 is deliberately a value that does not survive: it goes out as 1 and reads
        // back as 1.
        PtzConfig ptz = {5, c.first};
        ClearLog();
        ASSERT_EQ(0, Qm_Ipc_SetPTZ(handle_, &ptz));
        EXPECT_EQ(std::vector<std::string>{"&ptzprotocol=1&ptzbaudrate=" + std::to_string(c.second)}, Sent());
        PtzConfig back = {};
        ASSERT_EQ(0, Qm_Ipc_GetPTZ(handle_, &back));
        EXPECT_EQ(2400 << c.second, back.baudRate);
        EXPECT_EQ(1, back.protocol);
    }
}

// A percentage p travels as p * 255 / 100, rounded to nearest: 50 gives 127.5 and is sent as 128,
// 33 gives 84.15 and is sent as 84. Reading reverses it, so 84 comes back as 33. Sharpness is the
// exception on TI, where 50 is sent unscaled.
TEST_F(PictureSettingsTest, ImageLevelsAreScaledTo255WhereTheCameraKeepsThem)
{
    struct Case {
        const char *model;
        ImagingLevels levels;
        const char *sent;
    };
    // The TI row also holds the lower limits: -5 for contrast is sent as 0, and so is -1 for the
    // last level. On Amba a last level of 1 becomes nflevel=3.
    const Case cases[] = {
        {kAmbaModel, {50, 0, 100, 50, 1}, "&brightness=128&contrast=0&saturation=255&sharpness=128&nflevel=3"},
        {kTiModel, {50, -5, 33, 50, -1}, "&brightness=128&contrast=0&saturation=84&sharpness=50&nflevel=0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.model);
        // Each row needs a camera of its own model, so the previous session ends first. On the
        // first pass nothing has been started in this test, and the call must cope with that.
        Qm_Sdk_Destroy();
        ASSERT_TRUE(Start(c.model));
        ASSERT_EQ(0, Qm_Ipc_SetImagingSettings(handle_, &c.levels));
        EXPECT_EQ(std::vector<std::string>{c.sent}, SentSettings());
        ImagingLevels back = {};
        ASSERT_EQ(0, Qm_Ipc_GetImagingSettings(handle_, &back));
        EXPECT_EQ(50, back.brightness) << "128 reads as 50";
        EXPECT_EQ(50, back.sharpness);
        EXPECT_EQ(c.levels.saturation, back.saturation);
    }
}

// Checks the exact request text for each command number. A speed of -1 leaves ptzspeed out, while
// 0 is raised to 1, so the two are not interchangeable. Some commands pay no heed to the speed: 16
// sends only lightoff although the row passes 3.
TEST_F(PictureSettingsTest, PtzCommands)
{
    struct Case {
        const char *model;
        int command, preset;
        const char *name;
        int speed;
        const char *sent;
    };
    // Command 15 on Hisi puts two iris step parameters before the command itself. Command 21
    // escapes the preset name, because a bare ampersand in "gate & yard" would start a new
    // parameter. The unknown number 99 falls back to stop and still returns 0.
    const Case cases[] = {
        {kTiModel, 0, 0, nullptr, -1, "&ipncptz=up%000"},
        {kTiModel, 0, 0, nullptr, 0, "&ipncptz=up%000&ptzspeed=1"},
        {kTiModel, 7, 0, nullptr, 4, "&ipncptz=downright%000&ptzspeed=4"},
        {kTiModel, 9, 0, nullptr, 2, "&ipncptz=stop&ptzspeed=2"},
        {kTiModel, 13, 0, nullptr, -1, "&ipncptz=focusout%000"},
        {kTiModel, 14, 0, nullptr, 3, "&ipncptz=irisin%000&ptzspeed=3"},
        {kHisiModel, 15, 0, nullptr, 3, "&irisstep=4&irismanualstep=0&ipncptz=irisout%000"},
        {kTiModel, 16, 0, nullptr, 3, "&ipncptz=lightoff"},
        {kTiModel, 19, 0, nullptr, 3, "&brushon&ptzspeed=3"},
        {kTiModel, 20, 0, nullptr, -1, "&ipncptz=autofocus%000"},
        {kTiModel, 21, 3, "gate & yard", 2, "&ipncptz=setpreset=3:gate%20%26%20yard&ptzspeed=2"},
        {kTiModel, 22, 3, nullptr, -1, "&ipncptz=gotopreset=3"},
        {kTiModel, 23, 4, nullptr, -1, "&ipncptz=clearpreset=4"},
        {kTiModel, 99, 0, nullptr, -1, "&ipncptz=stop"},
    };
    // The model of the running camera, compared by pointer. Neighbouring rows with the same model
    // share one session; a pointer that differs costs only another restart.
    const char *running = nullptr;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sent);
        if (c.model != running) {
            Qm_Sdk_Destroy();
            ASSERT_TRUE(Start(c.model));
            running = c.model;
        }
        // The session outlives a row, so without this the earlier rows' requests would still be in
        // the log and the one-element comparison would fail.
        ClearLog();
        EXPECT_EQ(0, Qm_Ipc_PTZControl(handle_, c.command, c.preset, c.name, c.speed));
        EXPECT_EQ(std::vector<std::string>{c.sent}, SentSettings());
    }
}

// A zoom of 250 is sent as 100. When the camera's answer has no zoompos, the reader still returns
// 0 and does not touch the caller's variable, so callers must set it beforehand.
TEST_F(PictureSettingsTest, ZoomIsCappedAndAnEmptyAnswerLeavesIt)
{
    ASSERT_TRUE(Start());
    ASSERT_EQ(0, Qm_Ipc_SetPTZZoom(handle_, 250));
    EXPECT_EQ("&ipncptz=zoompos=100", Sent().at(0));
    int zoom = 0;
    ASSERT_EQ(0, Qm_Ipc_GetPTZZoom(handle_, &zoom));
    EXPECT_EQ(100, zoom);
    Qm_Sdk_Destroy();
    fakecgi::Options options;
    options.unset = {"zoompos"};
    ASSERT_TRUE(Start(options));
    // 7 is neither 0 nor the 100 read earlier, so a stray write of either would show.
    zoom = 7;
    EXPECT_EQ(0, Qm_Ipc_GetPTZZoom(handle_, &zoom));
    EXPECT_EQ(7, zoom);
}

TEST_F(PictureSettingsTest, OverlayTextsPerPlatform)
{
    OsdConfig osd = {};
    // Number and position differ in each block and only block 1 shows the date, so a mix-up
    // between blocks changes the request.
    for (int i = 0; i < 3; i++) {
        osd.streams[i].textEnable = 1;
        osd.streams[i].dateEnable = (uint8_t)(i == 1);
        osd.streams[i].textPosition = (uint8_t)i;
        osd.streams[i].datePosition = 2;
        osd.streams[i].dateFormat = 1;
        snprintf(osd.streams[i].text, sizeof osd.streams[i].text, "Gate #%d & yard", i);
    }
    // Amba/Hisi: only the blocks marked present; none gives the plain request.
    ASSERT_TRUE(Start(kAmbaModel));
    EXPECT_EQ(0, Qm_Ipc_SetOSD(handle_, &osd));
    EXPECT_EQ(std::vector<std::string>{""}, SentSettings());
    // Block 1 is sent with the prefix "sub" and block 2 with "third". Every byte of the text is
    // escaped, letters too: G becomes %47, the digit 1 becomes %31.
    osd.streams[1].present = 1;
    osd.streams[2].present = 1;
    ClearLog();
    EXPECT_EQ(0, Qm_Ipc_SetOSD(handle_, &osd));
    EXPECT_EQ(std::vector<std::string>{"&subtextenable=1&subtextposition=1"
                                       "&suboverlaytext=%47%61%74%65%20%23%31%20%26%20%79%61%72%64&subdateposition=2"
                                       "&subdateformat=1&subdatestampenable=1"
                                       "&thirdtextenable=1&thirdtextposition=2"
                                       "&thirdoverlaytext=%47%61%74%65%20%23%32%20%26%20%79%61%72%64"
                                       "&thirddateposition=2&thirddateformat=1&thirddatestampenable=0"},
              SentSettings());
    OsdConfig back = {};
    ClearLog();
    ASSERT_EQ(0, Qm_Ipc_GetOSD(handle_, &back));
    // Block 0 was not marked present, so the camera still has the text it started with.
    EXPECT_STREQ("Cam", back.streams[0].text);
    EXPECT_STREQ("Gate #1 & yard", back.streams[1].text);
    EXPECT_STREQ("Gate #2 & yard", back.streams[2].text);
    EXPECT_EQ(1, back.streams[1].dateEnable);
    EXPECT_EQ(2, back.streams[2].textPosition);
    EXPECT_NE(std::string::npos, SentSettings().at(0).find("datestampenable1.0" + std::string(14, '\t') +
                                                           "&paratest=textenable1.1"));
    // TI and the older pair: the first block only, no product-model query for the latter.
    Qm_Sdk_Destroy();
    ASSERT_TRUE(Start(kTiModel));
    // Block 0 is sent although its present flag is still 0; the flags set above for blocks 1 and 2
    // have no effect here. Sent is used instead of SentSettings because the lack of a model query
    // is part of the check.
    ASSERT_EQ(0, Qm_Ipc_SetOSD_ForOldVer(handle_, &osd));
    EXPECT_EQ((std::vector<std::string>{"&textenable1=1&textposition1=0"
                                        "&overlaytext1=%47%61%74%65%20%23%30%20%26%20%79%61%72%64&dateposition=2"
                                        "&dateformat=1&datestampenable1=0"}),
              Sent());
    // Clears the texts of the Amba read, otherwise "Gate #1 & yard" would remain in block 1 and
    // hide that this reader leaves that block empty.
    memset(&back, 0, sizeof back);
    ASSERT_EQ(0, Qm_Ipc_GetOSD(handle_, &back));
    EXPECT_STREQ("Gate #0 & yard", back.streams[0].text);
    EXPECT_STREQ("", back.streams[1].text);
}

TEST_F(PictureSettingsTest, AudioWriterCorrectsLevels)
{
    ASSERT_TRUE(Start());
    // Four of these values are negative, and none reaches the request as a negative number:
    // encoding, sample rate and input volume go out as 0.
    AudioConfig audio = {1, 2, -4, 0, -1, 1, -2, -8000, 0, 0, 1};
    ASSERT_EQ(0, Qm_Ipc_SetAudioConfig(handle_, &audio));
    // The full form adds audiomode, audiooutvolume and audioagc to the request. The log is not
    // cleared between the two calls, so the comparison below covers both forms in order.
    audio.fullForm = 1;
    audio.alarmLevel = 20;
    audio.outVolume = 70;
    ASSERT_EQ(0, Qm_Ipc_SetAudioConfig(handle_, &audio));
    EXPECT_EQ((std::vector<std::string>{
                  "page=audio&audioenable=1&encoding=0&samplerate=0&audioinvolume=0&alarmlevel=1&speex=1",
                  "page=audio&audioenable=1&audiomode=2&encoding=0&samplerate=0&audioinvolume=0&audiooutvolume=70"
                  "&alarmlevel=20&speex=1&audioagc=1"}),
              Sent());
    AudioConfig back = {};
    ASSERT_EQ(0, Qm_Ipc_GetAudioConfig(handle_, &back));
    EXPECT_EQ(2, back.mode);
    EXPECT_EQ(70, back.outVolume);
    EXPECT_EQ(20, back.alarmLevel);
    EXPECT_EQ(1, back.agc);
}

TEST_F(PictureSettingsTest, ImageControlsChooseTheExposurePairByPlatformAndVersion)
{
    struct Case {
        const char *model, *version;
        // The number of tab characters after modestophour, which differs by platform and is part
        // of the request text.
        int tabs;
        const char *exposure;
        int mirror;
    };
    const Case cases[] = {
        {kTiModel, "1.2.3.40", 3, "&exposetime=6&exposelevel=5", 3},
        {kTiModel, "1.2.3.56", 3, "&exposetime0=6&exposelevel0=5&exposetime1=6&exposelevel1=5", 3},
        {kTiModel, "v2", 3, "&exposetime0=6&exposelevel0=5&exposetime1=6&exposelevel1=5", 3},
        {kHisiModel, "1.2.3.40", 2, "&exposetime0=6&exposelevel0=5&exposetime1=6&exposelevel1=5", 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.version);
        Qm_Sdk_Destroy();
        ASSERT_TRUE(Start(c.model, {std::string("softversion=") + c.version}));
        // Built anew for each row because the setter writes into it: on TI the mirror value 5
        // becomes 3 in the caller's own struct.
        ImagingConfig img = {1, 2, 60, 1, 6, 30, 0, 18, 45, 0, 1, 5, 2, 3, 1, 4, 2, 5, 6};
        ASSERT_EQ(0, Qm_Ipc_SetImagingConfig(handle_, &img));
        EXPECT_EQ(c.mirror, img.mirror) << "TI caps the caller's mirror value";
        std::vector<std::string> sent = SentSettings();
        // Only the second request is compared in full. The mains frequency is not in it and is
        // checked through the read-back instead.
        ASSERT_EQ(2u, sent.size());
        EXPECT_EQ("&blc=1&backlight=2&colorkiller=1&modestarthour=6&modestartminute=30&modestophour=18" +
                      std::string(c.tabs, '\t') + "&modestopminute=45&exposurectrl=0&nfltctrl=2&tnfltctrl=3" +
                      "&localdisplay=1&mirctrl=" + std::to_string(c.mirror) +
                      "&wdrenable=1&wdrlevel=4&lighttype=2" + c.exposure,
                  sent[1]);
        ImagingConfig back = {};
        ASSERT_EQ(0, Qm_Ipc_GetImagingConfig(handle_, &back));
        EXPECT_EQ(60, back.mainsFrequency);
        EXPECT_EQ(5, back.exposeLevel);
        EXPECT_EQ(6, back.exposeTime);
        EXPECT_EQ(45, back.modeStopMinute);
        EXPECT_EQ(c.mirror, back.mirror);
    }
}

TEST_F(PictureSettingsTest, InterfaceAndModelTests)
{
    // 21 is binary 10101, and the five interface answers below alternate 1, 0, 1, 0, 1 in the same
    // way.
    ASSERT_TRUE(Start("IPC-468RB", {"chipninterface=21"}));
    EXPECT_EQ(21, Qm_Ipc_GetAllChipInterface(handle_));
    EXPECT_EQ(1, Qm_Ipc_HasSDInterface(handle_));
    EXPECT_EQ(0, Qm_Ipc_HasAudioInterface(handle_));
    EXPECT_EQ(1, Qm_Ipc_HasAlarmInterface(handle_));
    EXPECT_EQ(0, Qm_Ipc_HasBNCInterface(handle_));
    EXPECT_EQ(1, Qm_Ipc_HasPTZInterface(handle_));
    EXPECT_EQ(1, QM_Ipc_HasHighFrameInterface(handle_));
    EXPECT_EQ(1, Qm_Ipc_IsMini(handle_));
    EXPECT_EQ(0, Qm_Ipc_IsCube(handle_));
    camera_.SetMode("500\n");
    // A failed query gives -1, which has all its bits set. The yes/no tests must catch the failure
    // before looking at bits, or every interface would seem to be there.
    EXPECT_EQ(-1, Qm_Ipc_GetAllChipInterface(handle_));
    EXPECT_EQ(0, Qm_Ipc_HasSDInterface(handle_));
    EXPECT_EQ(0, QM_Ipc_HasHighFrameInterface(handle_));
    EXPECT_EQ(0, Qm_Ipc_IsMini(handle_));
    Qm_Sdk_Destroy();
    ASSERT_TRUE(Start("IPC9"));
    EXPECT_EQ(0, Qm_Ipc_IsCube(handle_)) << "a model of six characters or fewer is neither";
    EXPECT_EQ(0, QM_Ipc_HasHighFrameInterface(handle_));
}

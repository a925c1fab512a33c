// Event, schedule and storage settings: schedule texts and their weekdays,
// alarm pages per kind, privacy masks, recording and the camera's playback.
#include <string.h>

#include "CamkitTestSupport.h"

using namespace camkittest;

namespace {

class EventSettingsTest : public CameraTest {};

// Day i: enabled on odd days, period p from (i+p):05 to (i+p+1):50.
void FillWeek(DaySchedule days[7])
{
    // Day 2, period 1 runs from 03:05:33 to 04:50:44. The latest hour is 6 + 3 + 1 = 10, so both
    // one-digit and two-digit hours occur and zero padding gets tested.
    for (int i = 0; i < 7; i++) {
        days[i].enable = (uint8_t)(i % 2);
        // No valid weekday: the writers must number the days by their position, so a 99 in a
        // request would show that this field was used.
        days[i].weekday = 99;
        for (int p = 0; p < 4; p++) {
            // The seconds are set to show that they get lost, since the camera's text has room for
            // hours and minutes alone.
            days[i].start[p] = {i + p, 5, 33};
            days[i].end[p] = {i + p + 1, 50, 44};
        }
    }
}

std::string DayText(const char *key, int i)
{
    char text[64];
    int e = i % 2;
    // The day digit, the enable digit, then four periods as start and end in HHMM. Day 1 under
    // "liasche" gives "&liasche=11" followed by 01050250, 02050350, 03050450 and 04050550. The
    // arguments must stay in step with FillWeek, whose times they repeat.
    snprintf(text, sizeof text, "&%s=%d%d%02d05%02d50%02d05%02d50%02d05%02d50%02d05%02d50", key, i, e, i, i + 1, i + 1,
             i + 2, i + 2, i + 3, i + 3, i + 4);
    return text;
}

std::string WeekText(const char *key)
{
    std::string text;
    for (int i = 0; i < 7; i++)
        text += DayText(key, i);
    return text;
}

} // namespace

TEST_F(EventSettingsTest, SchedulesByKindAndPlatform)
{
    struct Case {
        const char *model;
        int kind;
        std::string written;   // the write's text
        const char *key;       // the key the camera keeps the days under
    };
    // Amba and Hisi name the kind in a page prefix and write under "liasche" whatever the kind,
    // while the camera keeps the days under a key of that kind. Ti has no page, and its key itself
    // changes: "lische" for kind 0, "liasche" for kind 2.
    const Case cases[] = {
        {kAmbaModel, 0, "page=schedule.0" + WeekText("liasche"), "recordsd_sche"},
        {kTiModel, 0, WeekText("lische"), "lische"},
        {kHisiModel, 3, "page=schedule.3" + WeekText("liasche"), "audioin_sche"},
        {kTiModel, 2, WeekText("liasche"), "liasche"},
        {kHisiModel, 7, "page=schedule.7" + WeekText("liasche"), "record_snapshot_sche"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        // Ends the previous round's login before the next model starts. In the first round it runs
        // before the library has been started.
        Qm_Sdk_Destroy();
        ASSERT_TRUE(Start(c.model));
        WeekSchedule week = {};
        week.kind = (uint8_t)c.kind;
        FillWeek(week.days);
        ASSERT_EQ(0, Qm_Ipc_SetSchedule(handle_, &week));
        WeekSchedule back = {};
        // The kind is input for the read as well: it selects the key that is asked for.
        back.kind = (uint8_t)c.kind;
        ASSERT_EQ(0, Qm_Ipc_GetSchedule(handle_, &back));
        std::string read;
        // The days are read one key each but in a single request, for example
        // "&paratest=lische.0&paratest=lische.1" and so on up to 6.
        for (int i = 0; i < 7; i++)
            read += std::string("&paratest=") + c.key + "." + std::to_string(i);
        EXPECT_EQ((std::vector<std::string>{c.written, read}), SentSettings());
        for (int i = 0; i < 7; i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(i == 0 ? 7 : i, back.days[i].weekday) << "Sunday's digit 0 reads as 7";
            EXPECT_EQ(i % 2, back.days[i].enable);
            // The last period is checked because it sits at the end of the digits, where a parser
            // off by one position would go wrong. For day 6 it is 09:05 to 10:50.
            EXPECT_EQ(i + 3, back.days[i].start[3].hour);
            EXPECT_EQ(5, back.days[i].start[3].minute);
            EXPECT_EQ(i + 4, back.days[i].end[3].hour);
            EXPECT_EQ(50, back.days[i].end[3].minute);
            EXPECT_EQ(0, back.days[i].end[3].second) << "seconds are not read";
        }
        // Written again, the days go by position: Sunday's 7 is sent as 0.
        ClearLog();
        ASSERT_EQ(0, Qm_Ipc_SetSchedule(handle_, &back));
        // The text must equal the first one although the structure has changed: weekday 99 has
        // become 7 or the day's number, and the seconds are gone. This keeps reading and writing
        // back free of side effects.
        EXPECT_EQ(std::vector<std::string>{c.written}, SentSettings());
    }
    WeekSchedule unknown = {};
    // The first number past kind 7. The login of the last round is still open, so the -1 is not
    // for want of a handle.
    unknown.kind = 8;
    EXPECT_EQ(-1, Qm_Ipc_GetSchedule(handle_, &unknown));
}

TEST_F(EventSettingsTest, MotionSettingsWithTheirWeek)
{
    MotionConfig motion = {};
    motion.enable = 1;
    motion.sensitivity = 7;
    FillWeek(motion.days);
    snprintf(motion.map, sizeof motion.map, "%s", std::string(40, 'f').c_str());
    // TI: one request with the days; Amba/Hisi: the alarm page, then the motion schedule.
    ASSERT_TRUE(Start(kTiModel));
    ASSERT_EQ(0, Qm_Ipc_SetMotionConifg(handle_, &motion));
    // The vector holds a single text, so this also checks that Ti sends no second request for the
    // schedule.
    EXPECT_EQ(std::vector<std::string>{"&motionenable=1&motionsensitivity=7&motionmap=" + std::string(40, 'f') +
                                       WeekText("liasche")},
              SentSettings());
    Qm_Sdk_Destroy();
    ASSERT_TRUE(Start(kHisiModel));
    ASSERT_EQ(0, Qm_Ipc_SetMotionConifg(handle_, &motion));
    // The order counts here: the alarm page goes first and the days follow as schedule kind 2, the
    // motion schedule.
    EXPECT_EQ((std::vector<std::string>{"page=alarm.0&motionenable=1&motionsensitivity=7&motionmap=" +
                                            std::string(40, 'f'),
                                        "page=schedule.2" + WeekText("liasche")}),
              SentSettings());
    MotionConfig back = {};
    // Without this, at(0) below would be the write from above and not the read.
    ClearLog();
    ASSERT_EQ(0, Qm_Ipc_GetMotionConifg(handle_, &back));
    EXPECT_EQ(7, back.sensitivity);
    EXPECT_STREQ(motion.map, back.map);
    EXPECT_EQ(3, back.days[3].weekday);
    EXPECT_EQ(5, back.days[6].start[0].minute);
    // The read asks for the motion keys and the seven days together, with tab runs after the
    // sensitivity and after day 4. Both searches cover a run with its neighbours, so moving it is
    // noticed.
    EXPECT_NE(std::string::npos, Sent().at(0).find("motionsensitivity\t\t&paratest=liasche.0"));
    EXPECT_NE(std::string::npos, Sent().at(0).find("liasche.4\t\t&paratest=liasche.5&paratest=liasche.6"));
}

TEST_F(EventSettingsTest, AlarmPagesPerKindOnHisi)
{
    ASSERT_TRUE(Start(kHisiModel));
    WeekSchedule schedule = {};
    // Alarm kinds and schedule kinds are numbered apart: the digital input is alarm kind 3 but
    // schedule kind 4.
    schedule.kind = 4;   // the digital input's
    FillWeek(schedule.days);
    AlarmConfig alarm = {};
    alarm.alarmKind = 3;
    alarm.diEnable = 1;
    alarm.diState = 1;
    // The alarm holds just a pointer, so the schedule has to outlive the call.
    alarm.schedule = &schedule;
    alarm.ftpEnable = 1;
    alarm.localStorage = 1;
    alarm.doEnable = 1;
    alarm.doState = 1;
    alarm.buzzer = 1;
    alarm.notifyEnable = 1;
    snprintf(alarm.notifyUser, sizeof alarm.notifyUser, "hook");
    snprintf(alarm.notifyPassword, sizeof alarm.notifyPassword, "p:w");
    snprintf(alarm.notifyUrl, sizeof alarm.notifyUrl, "http://10.0.0.5:8080/alarm?cam=1&x=2");
    alarm.alarmDuration = 30;
    alarm.preRecordTime = 5;
    alarm.snapInterval = 700;
    alarm.snapUnit = 2;
    alarm.jpegStream = 1;
    ASSERT_EQ(0, Qm_Ipc_SetAlarmConfig(handle_, &alarm));
    std::vector<std::string> sent = SentSettings();
    ASSERT_EQ(2u, sent.size());
    // Fields left at zero are still sent, so a write replaces the whole page. Some fields have
    // other names on the wire: doEnable goes out as exttriggeroutput and doState as portoutput.
    // The three notify parts are joined with ":", so each is encoded first; the colon in "p:w"
    // becomes %3A and cannot be taken for a separator.
    EXPECT_EQ("page=alarm.3&alarmdienable=1&portinput=1&exttriggeroutput=1&aftpenable=1&ftpfileformat=0"
              "&asmtpenable=0&attfileformat=0&alarmlocalstorage=1&sdaenable=1&sdfileformat=0\t\t\t&alarmaudioplay=0"
              "&alarmaudiofile=0&buzzenable=1&alarmsipphone=0&portoutput=1&notifyenable=1"
              "&notify=hook:p%3Aw:http%3A%2F%2F10.0.0.5%3A8080%2Falarm%3Fcam%3D1%26x%3D2&alarmnasstorage=0"
              "&nasfileformat=0&alarmduration=30&aviduration=0&alarmprecordtime=5&asmtpattach=0&ajpgsavestream=1"
              "&alarmsnapinterval=700&alarmsnapunit=2",
              sent[0]);
    EXPECT_EQ("page=schedule.4" + WeekText("liasche"), sent[1]);
    // The camera keeps the address decoded, under a key that ends in the alarm kind.
    EXPECT_EQ("http://10.0.0.5:8080/alarm?cam=1&x=2", camera_.Value("notifyurl.3"));

    WeekSchedule scheduleBack = {};
    AlarmConfig back = {};
    back.alarmKind = 3;
    // The caller provides the room for the schedule. Its own kind stays 0 here, yet the days of
    // kind 4 are expected, so the alarm kind decides what is read.
    back.schedule = &scheduleBack;
    ASSERT_EQ(0, Qm_Ipc_GetAlarmConfig(handle_, &back));
    EXPECT_EQ(1, back.diEnable);
    EXPECT_EQ(1, back.diState);
    EXPECT_EQ(1, back.ftpEnable);
    EXPECT_EQ(1, back.buzzer);
    EXPECT_EQ(1, back.doState);
    EXPECT_STREQ("hook", back.notifyUser);
    EXPECT_STREQ("p:w", back.notifyPassword);
    EXPECT_STREQ(alarm.notifyUrl, back.notifyUrl);
    EXPECT_EQ(700, back.snapInterval);
    EXPECT_EQ(30, back.alarmDuration);
    EXPECT_EQ(7, scheduleBack.days[0].weekday) << "the input's schedule (kind 4) came with it";
    // Day 6, last period: 6 + 3 + 1.
    EXPECT_EQ(10, scheduleBack.days[6].end[3].hour);

    // Other kinds write their own switch under the reader's name.
    struct Kind {
        int kind;
        const char *part, *key;
    };
    // The switch is written under one name and kept under another for kinds 2 and 4:
    // "alarmaudioinenable" is read back as "audioalarm", "alarmtamperenable" as "tamperenable".
    const Kind kinds[] = {{1, "&alarmnetlostenable=1", "alarmnetlostenable"}, {2, "&alarmaudioinenable=1", "audioalarm"},
                          {4, "&alarmtamperenable=1", "tamperenable"}, {5, "&alarmpirenable=1", "alarmpirenable"},
                          {6, "&alarmipconflict=1", "alarmipconflict"}};
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.kind);
        AlarmConfig a = {};
        a.alarmKind = (uint8_t)k.kind;
        // All five switches are set so that the writer has to pick the one that belongs to the
        // kind.
        a.netLost = a.audioAlarm = a.tamperEnable = a.pirEnable = a.ipConflict = 1;
        ClearLog();
        ASSERT_EQ(0, Qm_Ipc_SetAlarmConfig(handle_, &a));
        // A result of 0 means the request begins with this text. As the output trigger must follow
        // the kind's own switch directly, none of the other four can stand between them.
        EXPECT_EQ(0u, SentSettings().at(0).find(std::string("page=alarm.") + std::to_string(k.kind) + k.part +
                                                "&exttriggeroutput=0"));
        EXPECT_EQ("1", camera_.Value(k.key));
        AlarmConfig b = {};
        b.alarmKind = (uint8_t)k.kind;
        ASSERT_EQ(0, Qm_Ipc_GetAlarmConfig(handle_, &b));
        // The sum is 1 when a single switch comes back, though five were set in the structure
        // written.
        EXPECT_EQ(1, b.netLost + b.audioAlarm + b.tamperEnable + b.pirEnable + b.ipConflict);
    }
}

TEST_F(EventSettingsTest, TiAlarmSettingsAndTheirMotion)
{
    ASSERT_TRUE(Start(kTiModel));
    MotionConfig motion = {};
    motion.enable = 1;
    motion.sensitivity = 3;
    snprintf(motion.map, sizeof motion.map, "00ff");
    FillWeek(motion.days);
    AlarmConfig alarm = {};
    alarm.alarmEnable = 1;
    // On Ti the motion settings hang on the alarm through this pointer and are written by a second
    // request.
    alarm.motion = &motion;
    alarm.duration = 20;
    alarm.audioAlarm = 1;
    alarm.smtpEnable = 1;
    alarm.localStorage = 1;
    alarm.notifyEnable = 1;
    alarm.diState = 1;
    ASSERT_EQ(0, Qm_Ipc_SetAlarmConfig(handle_, &alarm));
    std::vector<std::string> sent = SentSettings();
    ASSERT_EQ(2u, sent.size()) << "the alarm keys, then the motion writer's";
    // Names differ from the Hisi page: notifyEnable goes out as alarmhttpenable, and diState again
    // as portinput. localStorage sets both sdaenable and alarmlocalstorage.
    EXPECT_EQ("&alarmenable=1&alarmduration=20&lostalarm=0&audioalarm=1&exttriggerinput=0&pirenable=0\t\t\t"
              "&aftpenable=0&asmtpenable=1&sdaenable=1&alarmlocalstorage=1&alarmaudioplay=0&exttriggeroutput=0"
              "&alarmaudiofile=0&alarmsipphone=0&alarmhttpenable=1\t\t\t&portinput=1&portoutput=0",
              sent[0]);
    MotionConfig motionBack = {};
    AlarmConfig back = {};
    // Needed for the read to have somewhere to put the sensitivity and the map.
    back.motion = &motionBack;
    ASSERT_EQ(0, Qm_Ipc_GetAlarmConfig(handle_, &back));
    EXPECT_EQ(1, back.alarmEnable);
    EXPECT_EQ(20, back.duration);
    EXPECT_EQ(1, back.notifyEnable);
    EXPECT_EQ(1, back.smtpEnable);
    EXPECT_EQ(3, motionBack.sensitivity);
    EXPECT_STREQ("00ff", motionBack.map);
    // The TI writer reports the motion writer's result.
    camera_.SetMode("500 motionenable=\n");
    // The alarm text holds no "motionenable=", so that request still succeeds and the -1 comes
    // from the motion request after it.
    EXPECT_EQ(-1, Qm_Ipc_SetAlarmConfig(handle_, &alarm));
    alarm.motion = nullptr;
    // The camera still refuses motion writes, but without a motion pointer none is sent, so the
    // call succeeds.
    EXPECT_EQ(0, Qm_Ipc_SetAlarmConfig(handle_, &alarm));
}

TEST_F(EventSettingsTest, PrivacyMasks)
{
    // Amba: one enable for all four areas.
    ASSERT_TRUE(Start(kAmbaModel, {"maskenable1=1", "masktype3=2", "maskleft4=40"}));
    // The camera was started with three values that differ per area, which shows that each lands
    // in the right place: masktype3 in areas[2] and maskleft4 in areas[3], as the camera counts
    // from 1.
    PrivacyMaskSet set = {};
    ASSERT_EQ(0, Qm_Ipc_GetPrivacyMask(handle_, &set));
    EXPECT_EQ(1, set.enable);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(1, set.areas[i].enable) << i;
    EXPECT_EQ(2, set.areas[2].type);
    EXPECT_EQ(40, set.areas[3].left);
    EXPECT_NE(std::string::npos, SentSettings().at(0).find("maskright1\t\t&paratest=maskbottom1"));
    set.enable = 0;
    ClearLog();
    ASSERT_EQ(0, Qm_Ipc_SetPrivacyMask(handle_, &set));
    // Switching off clears the areas on the camera: coordinates go out as 0 and types as 1,
    // although the set still holds type 2 for the third area and left 40 for the fourth. The
    // enable is sent once, with the first area.
    EXPECT_EQ(std::vector<std::string>{"&maskenable1=0&maskleft1=0&masktop1=0&maskright1=0&maskbottom1=0&masktype1=1"
                                       "\t\t\t\t&maskleft2=0&masktop2=0&maskright2=0&maskbottom2=0&masktype2=1"
                                       "\t\t\t\t&maskleft3=0&masktop3=0&maskright3=0&maskbottom3=0&masktype3=1"
                                       "\t\t\t\t&maskleft4=0&masktop4=0&maskright4=0&maskbottom4=0&masktype4=1"},
              SentSettings());

    // TI: an enable per area, and types one higher on the camera.
    Qm_Sdk_Destroy();
    ASSERT_TRUE(Start(kTiModel));
    PrivacyMaskSet masks = {};
    masks.enable = 1;
    for (int i = 0; i < 4; i++)
        masks.areas[i] = {(uint8_t)(i == 2), 10 * i, 20 * i, 10 * i + 5, 20 * i + 5, (uint8_t)i};
    ASSERT_EQ(0, Qm_Ipc_SetPrivacyMask(handle_, &masks));
    // Area index 1 has type 1, which the camera stores as 2 under the keys numbered 2; reading
    // takes the one off again.
    EXPECT_EQ("2", camera_.Value("masktype2"));
    EXPECT_EQ("0", camera_.Value("maskenable2"));
    PrivacyMaskSet back = {};
    ASSERT_EQ(0, Qm_Ipc_GetPrivacyMask(handle_, &back));
    EXPECT_EQ(1, back.enable);
    EXPECT_EQ(0, back.areas[1].enable);
    EXPECT_EQ(1, back.areas[2].enable);
    EXPECT_EQ(3, back.areas[3].type);
    // 20 * 3 + 5, the bottom given to the fourth area above.
    EXPECT_EQ(65, back.areas[3].bottom);
    PrivacyMaskArea one = {1, 1, 2, 3, 4, 0};
    // The area index counts from 0, so index 1 changes the keys that end in 2.
    ASSERT_EQ(0, Qm_Ipc_SetPrivacyMaskConfig(handle_, 1, &one));
    PrivacyMaskArea oneBack = {};
    ASSERT_EQ(0, Qm_Ipc_GetPrivacyMaskConfig(handle_, 1, &oneBack));
    EXPECT_EQ(1, oneBack.enable);
    EXPECT_EQ(1, oneBack.left);
    EXPECT_EQ(4, oneBack.bottom);
    EXPECT_EQ(0, oneBack.type);
    one.enable = 0;
    ClearLog();
    ASSERT_EQ(0, Qm_Ipc_SetPrivacyMaskConfig(handle_, 1, &one));
    // As on Amba, a disabled area goes out with zero coordinates and type 1, whatever the
    // structure holds.
    EXPECT_EQ(std::vector<std::string>{"&maskenable2=0&maskleft2=0&masktop2=0&maskright2=0&maskbottom2=0&masktype2=1"},
              SentSettings());
}

TEST_F(EventSettingsTest, RecordingStorage)
{
    struct Case {
        const char *model;
        int storage;
        const char *sent;
    };
    // The storage type picks the pair of limits that is sent: 1 takes the SD card's 150 and 3, 0
    // takes the NAS values 300 and 4, and 2 sends neither. Ti knows no storage type and sends the
    // SD pair even when 0 is given.
    const Case cases[] = {
        {kAmbaModel, 2, "page=sdrecordset&recordstoragetype=2"},
        {kAmbaModel, 0, "page=sdrecordset&recordstoragetype=0&sdfilemaxsize=300&recordframetype=4"},
        {kHisiModel, 1, "page=sdrecordset&recordstoragetype=1&sdfilemaxsize=150&recordframetype=3"},
        {kTiModel, 0, "&sdfilemaxsize=150&recordframetype=3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sent);
        Qm_Sdk_Destroy();
        ASSERT_TRUE(Start(c.model));
        RecordConfig rec = {c.storage, 150, 3, 300, 4};
        ASSERT_EQ(0, Qm_Ipc_SetRecordConfig(handle_, &rec));
        EXPECT_EQ(std::vector<std::string>{c.sent}, SentSettings());
        // Filled with -1 to show which fields the read leaves alone, such as the NAS size on Ti.
        RecordConfig back = {-1, -1, -1, -1, -1};
        ASSERT_EQ(0, Qm_Ipc_GetRecordConfig(handle_, &back));
        // Compares addresses, not text. This works because the table holds the pointer to kTiModel
        // itself; a copy of the string would not match.
        if (c.model == kTiModel) {
            // Ti reports storage type 1 though the structure written had 0.
            EXPECT_EQ(1, back.storageType);
            EXPECT_EQ(-1, back.nasFileMaxSize);
        } else {
            EXPECT_EQ(c.storage, back.storageType);
        }
        if (c.storage == 0 && c.model != kTiModel)
            EXPECT_EQ(300, back.nasFileMaxSize);
        if (c.storage == 1 || c.model == kTiModel)
            EXPECT_EQ(150, back.sdFileMaxSize);
    }
    SdCardInfo sd = {};
    ASSERT_EQ(0, Qm_Ipc_GetSdCardInfo(handle_, &sd));
    EXPECT_EQ(1, sd.inserted);
    EXPECT_EQ(30000, sd.totalSize);
    ClearLog();
    EXPECT_EQ(0, Qm_Ipc_MountSdCard(handle_));
    EXPECT_EQ(0, Qm_Ipc_UnMountSdCard(handle_));
    EXPECT_EQ(0, Qm_Ipc_FormatSdCard(handle_));
    // Mounting uses the same key as unmounting, with 8 in place of 1.
    EXPECT_EQ((std::vector<std::string>{"&sdunmount=8", "&sdunmount=1", "&sdformat=1"}), Sent());
}

TEST_F(EventSettingsTest, TheCamerasOwnPlayback)
{
    ASSERT_TRUE(Start(kHisiModel, {"pbfileinfo.20240102120000=20240102115500;rec 7.avi"}));
    EXPECT_EQ(2, Qm_Ipc_GetPlaybackPageCnt(handle_, "20240102000000", "20240102235959"));
    char out[64];
    ASSERT_EQ(0, Qm_Ipc_GetPlaybackFilename(handle_, 1, "20240102000000", "20240102235959", out, sizeof out));
    EXPECT_STREQ("c.avi", out);
    // Index 5 lies beyond what the camera has for this day, so the call must fail and not return
    // an empty name.
    EXPECT_EQ(-1, Qm_Ipc_GetPlaybackFilename(handle_, 5, "20240102000000", "20240102235959", out, sizeof out));
    // A size of 10 leaves nine characters and the NUL, so of "20240102115500;rec 7.avi" just
    // "202401021" remains.
    ASSERT_EQ(0, Qm_Ipc_GetPlaybackFileInfo(handle_, "20240102120000", out, 10));
    EXPECT_STREQ("202401021", out) << "cut to the caller's buffer";
    ASSERT_EQ(0, Qm_Ipc_GetPlaybackTime(handle_, out, sizeof out));
    EXPECT_STREQ("20240102120000", out);
    ClearLog();
    EXPECT_EQ(0, Qm_Ipc_PausePlayback(handle_));
    EXPECT_EQ(0, Qm_Ipc_ChangePlaybackSpeed(handle_, 4));
    EXPECT_EQ(0, Qm_Ipc_ResumePlayback(handle_));
    EXPECT_EQ(0, Qm_Ipc_StopPlayback(handle_));
    // Pause, resume and stop differ in the state number alone; a speed change sends the speed
    // first and state 2 with it. None of the texts starts with "&", because nothing stands before
    // them in the query.
    EXPECT_EQ((std::vector<std::string>{"PBState=0", "PBSpeed=4&PBState=2", "PBState=1", "PBState=-1"}), Sent());
    // Entry 0 is the first try without credentials, so entry 1 is the pause request with the
    // login.
    EXPECT_EQ(0, camera_.RequestLines().at(1).find("GET /vb.htm?PBState=0&user=")) << "no language=ie for these";
}

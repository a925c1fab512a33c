// A camera's own event handling and storage: motion detection, alarm inputs and
// their actions, privacy masks, weekly schedules, SD and NAS recording, the SD
// card and the camera's playback of its recordings.
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "CgiCall.h"
#include "Families.h"
#include "camkit.h"

namespace camkit {

namespace {

// Gives the key a schedule kind is read under, or null for an unknown kind. Only kind 0 depends on
// the platform, and kinds 2 and 5 share a key. Writing does not come through here: SetSchedule
// picks its own keys.
const char *ScheduleKey(int kind, Platform platform)
{
    switch (kind) {
    case 0:
        return platform == Platform::Ti ? "lische" : "recordsd_sche";
    case 1:
        return "recordnas_sche";
    case 2:
    case 5:
        return "liasche";
    case 3:
        return "audioin_sche";
    case 4:
        return "alarmdi_sche";
    case 6:
        return "alarmpir_sche";
    case 7:
        return "record_snapshot_sche";
    default:
        return nullptr;
    }
}

// "&KEY=" and the day text: the position, the enable digit, then start and end
// hour and minute of the four periods, two digits each.
std::string DayText(const char *key, int position, const DaySchedule &d)
{
    // Position 3, enabled, with a first period from 08:30 to 17:45 and the rest zero, gives "31",
    // "08301745" and 24 zeros: the 34 digits ReadDay expects. %02d pads but does not cut, so hours
    // and minutes must stay within two digits, and position and enable within one, or all later
    // digits shift.
    return Fmt("&%s=%d%d%02d%02d%02d%02d%02d%02d%02d%02d%02d%02d%02d%02d%02d%02d%02d%02d", key, position, d.enable,
               d.start[0].hour, d.start[0].minute, d.end[0].hour, d.end[0].minute, d.start[1].hour,
               d.start[1].minute, d.end[1].hour, d.end[1].minute, d.start[2].hour, d.start[2].minute,
               d.end[2].hour, d.end[2].minute, d.start[3].hour, d.start[3].minute, d.end[3].hour,
               d.end[3].minute);
}

std::string WeekText(const char *key, const DaySchedule days[7])
{
    std::string text;
    // The same key is repeated seven times and the position digit tells the days apart. It is the
    // array index; a day's weekday field is not sent.
    for (int i = 0; i < 7; i++)
        text += DayText(key, i, days[i]);
    return text;
}

// A day text read back; a text that is not 34 digits leaves the day as it was.
void ReadDay(const std::string &text, DaySchedule *d)
{
    if (text.size() < 34)
        return;
    // All 34 digits are checked before the first write, so a bad text cannot leave a half-filled
    // day. Anything after them is ignored.
    for (int i = 0; i < 34; i++) {
        if (!isdigit((unsigned char)text[i]))
            return;
    }
    auto two = [&](int at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
    // Position 0 is stored as weekday 7; the other digits stay as they are.
    d->weekday = text[0] == '0' ? 7 : (uint8_t)(text[0] - '0');
    d->enable = (uint8_t)(text[1] - '0');
    for (int p = 0; p < 4; p++) {
        // Two leading digits, then eight for each period: period 2 starts at 2 + 2 * 8 = 18, and
        // its end minute is the pair at 24.
        int at = 2 + p * 8;
        d->start[p].hour = two(at);
        d->start[p].minute = two(at + 2);
        d->end[p].hour = two(at + 4);
        d->end[p].minute = two(at + 6);
    }
}

void ReadDays(const CgiReply &r, const char *key, DaySchedule days[7])
{
    // Days are looked up by index, as in "liasche.0" to "liasche.6". A day that is missing or
    // malformed keeps its old contents while the others are still read.
    for (int i = 0; i < 7; i++) {
        std::string text;
        if (r.Value(Fmt("%s.%d", key, i), &text))
            ReadDay(text, &days[i]);
    }
}

// Indexed by alarmKind. These keys carry no ".n" suffix, unlike the action keys that
// GetAlarmNumbered adds. The switch over the kinds in that function must read what is asked for
// here.
const char *const kAlarmKindKeys[7] = {
    "&paratest=motionenable&paratest=motionmap&paratest=motionsensitivity",
    "&paratest=alarmnetlostenable",
    "&paratest=audioalarm",
    "&paratest=exttriggerinput&paratest=portinput&paratest=dicurstatus",
    "&paratest=tamperenable",
    "&paratest=alarmpirenable",
    "&paratest=alarmipconflict",
};

// The Ti form has one set of alarm keys for the whole camera, so alarmKind plays no part. A key
// missing from the reply leaves its field as it was, but an empty reply is a failure.
int GetAlarmTi(const CameraLogin &login, AlarmConfig *c)
{
    CgiReply r;
    if (ReadKeys(login,
                 "&paratest=alarmenable&paratest=alarmduration&paratest=lostalarm" + Tabs(3) +
                     "&paratest=audioalarm&paratest=exttriggerinput&paratest=exttriggeroutput&paratest=pirenable" +
                     Tabs(3) +
                     "&paratest=aftpenable&paratest=asmtpenable&paratest=alarmlocalstorage&paratest=alarmaudioplay" +
                     Tabs(3) + "&paratest=alarmaudiofile&paratest=alarmsipphone&paratest=alarmhttpenable" + Tabs(3) +
                     "&paratest=portinput&paratest=dicurstatus&paratest=portoutput&paratest=docurstatust",
                 2048, &r) != 0)
        return -1;
    r.Int("alarmenable", &c->alarmEnable);
    r.Int("alarmduration", &c->duration);
    r.Int("lostalarm", &c->netLost);
    r.Int("audioalarm", &c->audioAlarm);
    r.Int("exttriggerinput", &c->diEnable);
    r.Int("exttriggeroutput", &c->doEnable);
    r.Int("pirenable", &c->pirEnable);
    r.Int("aftpenable", &c->ftpEnable);
    r.Int("asmtpenable", &c->smtpEnable);
    r.Int("alarmlocalstorage", &c->localStorage);
    r.Int("alarmaudioplay", &c->audioPlay);
    r.Int("alarmaudiofile", &c->audioFile);
    r.Int("alarmsipphone", &c->sipPhone);
    r.Int("alarmhttpenable", &c->notifyEnable);
    r.Int("portinput", &c->diState);
    r.Int("dicurstatus", &c->diCurrent);
    r.Int("portoutput", &c->doState);
    r.Int("docurstatust", &c->doCurrent);
    // The motion part is optional and takes a request of its own; the result speaks for the alarm
    // keys only.
    if (c->motion)
        GetMotionConfig(login, c->motion);
    return 0;
}

int GetAlarmNumbered(const CameraLogin &login, Platform platform, AlarmConfig *c)
{
    // The caller sets alarmKind before the call: it chooses the keys that are asked for and the
    // fields that are filled.
    int n = c->alarmKind;
    // From alarm kind to schedule kind, -1 where no schedule is read: alarm kind 3 reads schedule
    // kind 4, which is "alarmdi_sche".
    static const int kScheduleOfKind[7] = {2, -1, 3, 4, -1, 6, -1};
    if (n < 7 && kScheduleOfKind[n] >= 0 && c->schedule) {
        // Read into a copy, because GetSchedule needs the mapped kind while the caller's own kind
        // field must stay. The days are copied back only when the read worked.
        WeekSchedule schedule = *c->schedule;
        schedule.kind = (uint8_t)kScheduleOfKind[n];
        if (GetSchedule(login, platform, &schedule) == 0) {
            memcpy(c->schedule->days, schedule.days, sizeof schedule.days);
        }
    }
    // A kind past the table asks for the numbered action keys only.
    std::string text = n < 7 ? kAlarmKindKeys[n] : "";
    text += Fmt("&paratest=exttriggeroutput.%d&paratest=portoutput&paratest=docurstatus&paratest=alarmnasstorage.%d"
                "&paratest=nasfileformat.%d",
                n, n, n);
    // The tab runs between key groups are part of the request, and CgiRequest sends them
    // unencoded.
    text += Tabs(3);
    text += Fmt("&paratest=aftpenable.%d&paratest=ftpfileformat.%d&paratest=asmtpenable.%d"
                "&paratest=attfileformat.%d&paratest=alarmlocalstorage.%d&paratest=sdfileformat.%d",
                n, n, n, n, n, n);
    text += Tabs(3);
    text += Fmt("&paratest=alarmaudioplay.%d&paratest=alarmaudiofile.%d&paratest=buzzenable.%d"
                "&paratest=alarmsipphone.%d&paratest=notifyenable.%d&paratest=notifyuser.%d&paratest=notifypwd.%d"
                "&paratest=notifyurl.%d",
                n, n, n, n, n, n, n, n);
    text += Tabs(3);
    text += Fmt("&paratest=alarmduration.%d&paratest=aviduration.%d&paratest=alarmprecordtime.%d"
                "&paratest=asmtpattach.%d&paratest=ajpgsavestream.%d&paratest=alarmsnapinterval.%d"
                "&paratest=alarmsnapunit.%d",
                n, n, n, n, n, n, n);
    CgiReply r;
    // SendKeys lets an empty reply through, so the call can return 0 with these fields unchanged.
    if (SendKeys(login, text, 2048, &r) != 0)
        return -1;
    // Only the fields of the chosen kind are filled; those of the other kinds keep what the caller
    // had in them.
    switch (n) {
    case 0:
        if (c->motion) {
            r.Int("motionenable", &c->motion->enable);
            r.Text("motionmap", c->motion->map);
            r.Int("motionsensitivity", &c->motion->sensitivity);
        }
        break;
    case 1:
        r.Int("alarmnetlostenable", &c->netLost);
        break;
    case 2:
        r.Int("audioalarm", &c->audioAlarm);
        break;
    case 3:
        r.Int("exttriggerinput", &c->diEnable);
        r.Int("portinput", &c->diState);
        r.Int("dicurstatus", &c->diCurrent);
        break;
    case 4:
        r.Int("tamperenable", &c->tamperEnable);
        break;
    case 5:
        r.Int("alarmpirenable", &c->pirEnable);
        break;
    case 6:
        r.Int("alarmipconflict", &c->ipConflict);
        break;
    }
    // With n = 2, key("aftpenable") gives "aftpenable.2", the name asked for above.
    auto key = [n](const char *name) { return Fmt("%s.%d", name, n); };
    r.Int(key("exttriggeroutput"), &c->doEnable);
    // The two output states are asked for without a number, so they are read without one.
    r.Int("portoutput", &c->doState);
    r.Int("docurstatus", &c->doCurrent);
    r.Int(key("alarmnasstorage"), &c->nasStorage);
    r.Int(key("nasfileformat"), &c->nasFileFormat);
    r.Int(key("aftpenable"), &c->ftpEnable);
    r.Int(key("ftpfileformat"), &c->ftpFileFormat);
    r.Int(key("asmtpenable"), &c->smtpEnable);
    r.Int(key("attfileformat"), &c->attachmentFormat);
    r.Int(key("alarmlocalstorage"), &c->localStorage);
    r.Int(key("sdfileformat"), &c->sdFileFormat);
    r.Int(key("alarmaudioplay"), &c->audioPlay);
    r.Int(key("alarmaudiofile"), &c->audioFile);
    r.Int(key("buzzenable"), &c->buzzer);
    r.Int(key("alarmsipphone"), &c->sipPhone);
    r.Int(key("notifyenable"), &c->notifyEnable);
    r.Text(key("notifyuser"), c->notifyUser);
    r.Text(key("notifypwd"), c->notifyPassword);
    r.Text(key("notifyurl"), c->notifyUrl);
    // Goes to alarmDuration. The separate duration field belongs to the Ti form and its unnumbered
    // key.
    r.Int(key("alarmduration"), &c->alarmDuration);
    r.Int(key("aviduration"), &c->aviDuration);
    r.Int(key("alarmprecordtime"), &c->preRecordTime);
    r.Int(key("asmtpattach"), &c->smtpAttach);
    r.Int(key("ajpgsavestream"), &c->jpegStream);
    r.Int(key("alarmsnapinterval"), &c->snapInterval);
    r.Int(key("alarmsnapunit"), &c->snapUnit);
    return 0;
}

int SetAlarmTi(const CameraLogin &login, Platform platform, const AlarmConfig *c)
{
    std::string text = Fmt("&alarmenable=%d&alarmduration=%d&lostalarm=%d&audioalarm=%d&exttriggerinput=%d"
                           "&pirenable=%d",
                           c->alarmEnable, c->duration, c->netLost, c->audioAlarm, c->diEnable, c->pirEnable);
    text += Tabs(3);
    // localStorage goes out under two keys, sdaenable and alarmlocalstorage; GetAlarmTi reads it
    // back from the second alone.
    text += Fmt("&aftpenable=%d&asmtpenable=%d&sdaenable=%d&alarmlocalstorage=%d&alarmaudioplay=%d"
                "&exttriggeroutput=%d&alarmaudiofile=%d&alarmsipphone=%d&alarmhttpenable=%d",
                c->ftpEnable, c->smtpEnable, c->localStorage, c->localStorage, c->audioPlay, c->doEnable,
                c->audioFile, c->sipPhone, c->notifyEnable);
    text += Tabs(3);
    text += Fmt("&portinput=%d&portoutput=%d", c->diState, c->doState);
    if (WriteKeys(login, text) != 0)
        return -1;
    // The motion settings are sent only after the camera has taken the alarm keys, and their
    // result then becomes the result of the call.
    return c->motion ? SetMotionConfig(login, platform, c->motion) : 0;
}

// These keys carry no ".n" although they are read with one: in a write the "page=alarm.N" at the
// front of the request names the kind for all of them.
std::string AlarmActionKeys(const AlarmConfig *c)
{
    std::string text = Fmt("&exttriggeroutput=%d&aftpenable=%d&ftpfileformat=%d&asmtpenable=%d&attfileformat=%d"
                           "&alarmlocalstorage=%d&sdaenable=%d&sdfileformat=%d",
                           c->doEnable, c->ftpEnable, c->ftpFileFormat, c->smtpEnable, c->attachmentFormat,
                           c->localStorage, c->localStorage, c->sdFileFormat);
    text += Tabs(3);
    // User, password and URL travel as one "notify" value joined by ":", each encoded before the
    // joining, while a read gets them from three keys. The temporary strings behind c_str() live
    // until Fmt has returned.
    text += Fmt("&alarmaudioplay=%d&alarmaudiofile=%d&buzzenable=%d&alarmsipphone=%d&portoutput=%d&notifyenable=%d"
                "&notify=%s:%s:%s&alarmnasstorage=%d&nasfileformat=%d",
                c->audioPlay, c->audioFile, c->buzzer, c->sipPhone, c->doState, c->notifyEnable,
                Txt(Field(c->notifyUser)).c_str(), Txt(Field(c->notifyPassword)).c_str(),
                Txt(Field(c->notifyUrl)).c_str(), c->nasStorage, c->nasFileFormat);
    text += Fmt("&alarmduration=%d&aviduration=%d&alarmprecordtime=%d&asmtpattach=%d&ajpgsavestream=%d"
                "&alarmsnapinterval=%d&alarmsnapunit=%d",
                c->alarmDuration, c->aviDuration, c->preRecordTime, c->smtpAttach, c->jpegStream, c->snapInterval,
                c->snapUnit);
    return text;
}

int SetAlarmNumbered(const CameraLogin &login, Platform platform, const AlarmConfig *c)
{
    // There is no leading "&", so CgiRequest puts this right after "/vb.htm?" and leaves out
    // "language=ie".
    std::string text = Fmt("page=alarm.%d", c->alarmKind);
    switch (c->alarmKind) {
    case 0:
        // Without a motion record the request still goes out, with the action keys alone.
        if (c->motion)
            text += Fmt("&motionenable=%d&motionsensitivity=%d&motionmap=%s", c->motion->enable,
                        c->motion->sensitivity, Txt(Field(c->motion->map)).c_str());
        break;
    case 1:
        text += Fmt("&alarmnetlostenable=%d", c->netLost);
        break;
    case 2:
        // Some kinds are written under another name than they are read: audioAlarm comes back as
        // audioalarm, diEnable as exttriggerinput and tamperEnable as tamperenable.
        text += Fmt("&alarmaudioinenable=%d", c->audioAlarm);
        break;
    case 3:
        text += Fmt("&alarmdienable=%d&portinput=%d", c->diEnable, c->diState);
        break;
    case 4:
        text += Fmt("&alarmtamperenable=%d", c->tamperEnable);
        break;
    case 5:
        text += Fmt("&alarmpirenable=%d", c->pirEnable);
        break;
    case 6:
        text += Fmt("&alarmipconflict=%d", c->ipConflict);
        break;
    }
    text += AlarmActionKeys(c);
    if (WriteKeys(login, text) != 0)
        return -1;
    // SetSchedule goes by the kind stored in the schedule itself, not by alarmKind. The caller has
    // to set it, since GetAlarmNumbered does not fill it in.
    if (c->alarmKind != 0 && c->schedule)
        SetSchedule(login, platform, c->schedule);
    return 0;
}

// Mask n's six keys, two tabs before its bottom key.
std::string MaskKeys(int n)
{
    return Fmt("&paratest=maskenable%d&paratest=maskleft%d&paratest=masktop%d&paratest=maskright%d", n, n, n, n) +
           Tabs(2) + Fmt("&paratest=maskbottom%d&paratest=masktype%d", n, n);
}

std::string MaskOffText(int n, bool withEnable)
{
    // Clears the area and sets type 1. The enable key is optional because, when all masks are
    // written together, platforms other than Ti take maskenable1 as the switch for all four.
    return (withEnable ? Fmt("&maskenable%d=0", n) : std::string()) +
           Fmt("&maskleft%d=0&masktop%d=0&maskright%d=0&maskbottom%d=0&masktype%d=1", n, n, n, n, n);
}

// Sends a fixed command for a login. The reply text is not looked at, so 0 means that the camera
// answered with status 200, not that the command had its effect.
int SimpleCommand(int handle, const char *text)
{
    CameraLogin login;
    if (!BeginCall(handle, true, &login))
        return -1;
    return WriteKeys(login, text, 512);
}

// A playback value of the camera into out (at most outSize - 1 characters).
int PlaybackValue(const CameraLogin &login, const std::string &text, const char *key, char *out, int outSize)
{
    CgiReply r;
    std::string value;
    // A missing key is a failure, and out is written only on success. outSize must be above 0,
    // which the callers check beforehand.
    if (SendKeys(login, text, 20480, &r) != 0 || !r.Value(key, &value))
        return -1;
    snprintf(out, (size_t)outSize, "%s", value.c_str());
    return 0;
}

} // namespace

int GetMotionConfig(const CameraLogin &login, MotionConfig *c)
{
    // Settings and week come in a single request on every platform, with the day keys split after
    // day 4 by a tab run.
    std::string text = "&paratest=motionenable&paratest=motionmap&paratest=motionsensitivity" + Tabs(2);
    for (int i = 0; i < 5; i++)
        text += Fmt("&paratest=liasche.%d", i);
    text += Tabs(2) + "&paratest=liasche.5&paratest=liasche.6";
    CgiReply r;
    if (ReadKeys(login, text, 1024, &r) != 0)
        return -1;
    r.Int("motionenable", &c->enable);
    r.Text("motionmap", c->map);
    r.Int("motionsensitivity", &c->sensitivity);
    ReadDays(r, "liasche", c->days);
    return 0;
}

int SetMotionConfig(const CameraLogin &login, Platform platform, const MotionConfig *c)
{
    // Ti takes the settings and the week in one request. The other platforms need two, first page
    // alarm.0 and then page schedule.2.
    if (platform == Platform::Ti)
        return WriteKeys(login, Fmt("&motionenable=%d&motionsensitivity=%d&motionmap=%s", c->enable, c->sensitivity,
                                    Txt(Field(c->map)).c_str()) +
                                    WeekText("liasche", c->days));
    if (WriteKeys(login, Fmt("page=alarm.%d&motionenable=%d&motionsensitivity=%d&motionmap=%s", 0, c->enable,
                             c->sensitivity, Txt(Field(c->map)).c_str())) != 0)
        return -1;
    // Kind 2 is the schedule that ScheduleKey maps to "liasche", the key GetMotionConfig reads the
    // days from.
    WeekSchedule week = {};
    week.kind = 2;
    memcpy(week.days, c->days, sizeof week.days);
    SetSchedule(login, platform, &week);
    return 0;
}

int GetSchedule(const CameraLogin &login, Platform platform, WeekSchedule *s)
{
    // An unknown kind fails here, before anything is sent.
    const char *key = ScheduleKey(s->kind, platform);
    if (!key)
        return -1;
    std::string text;
    for (int i = 0; i < 7; i++)
        text += Fmt("&paratest=%s.%d", key, i);
    CgiReply r;
    // An empty reply is no failure here: the days then keep their contents and the result is 0.
    if (SendKeys(login, text, 1024, &r) != 0)
        return -1;
    ReadDays(r, key, s->days);
    return 0;
}

int SetSchedule(const CameraLogin &login, Platform platform, const WeekSchedule *s)
{
    // Ti has two schedule keys for writing: kind 0 uses "lische" and every other kind "liasche".
    if (platform == Platform::Ti)
        return WriteKeys(login, WeekText(s->kind == 0 ? "lische" : "liasche", s->days));
    // Here the page number carries the kind and the days go out as "liasche" whatever the kind is.
    // Kind 3 is sent as "page=schedule.3&liasche=0...", though it is read back under
    // "audioin_sche".
    return WriteKeys(login, Fmt("page=schedule.%d", s->kind) + WeekText("liasche", s->days));
}

} // namespace camkit

using namespace camkit;

extern "C" {

int Qm_Ipc_GetMotionConifg(int handle, MotionConfig *c)
{
    CameraLogin login;
    if (!BeginCall(handle, c != nullptr, &login))
        return -1;
    return GetMotionConfig(login, c);
}

int Qm_Ipc_SetMotionConifg(int handle, const MotionConfig *c)
{
    CameraLogin login;
    Platform platform;
    // The order matters: BeginCall fills in the login that QueryPlatform uses, and || stops at the
    // first failure, so platform is read only once it has been set.
    if (!BeginCall(handle, c != nullptr, &login) || QueryPlatform(login, &platform) != 0)
        return -1;
    return SetMotionConfig(login, platform, c);
}

int Qm_Ipc_GetAlarmConfig(int handle, AlarmConfig *c)
{
    CameraLogin login;
    Platform platform;
    if (!BeginCall(handle, c != nullptr, &login) || QueryPlatform(login, &platform) != 0)
        return -1;
    // For the numbered form c must come with alarmKind set, and with schedule and motion either
    // null or pointing to records to fill. The Ti form looks at motion only.
    return platform == Platform::Ti ? GetAlarmTi(login, c) : GetAlarmNumbered(login, platform, c);
}

int Qm_Ipc_SetAlarmConfig(int handle, const AlarmConfig *c)
{
    CameraLogin login;
    Platform platform;
    if (!BeginCall(handle, c != nullptr, &login) || QueryPlatform(login, &platform) != 0)
        return -1;
    return platform == Platform::Ti ? SetAlarmTi(login, platform, c) : SetAlarmNumbered(login, platform, c);
}

int Qm_Ipc_SetAlarmCallBack(int handle, void *callback, void *user)
{
    (void)callback;
    (void)user;
    CameraLogin login;
    return BeginCall(handle, true, &login) ? 0 : -1;
}

int Qm_Ipc_GetSchedule(int handle, WeekSchedule *s)
{
    CameraLogin login;
    Platform platform;
    if (!BeginCall(handle, s != nullptr, &login) || QueryPlatform(login, &platform) != 0)
        return -1;
    // s->kind is an input that picks the key; only the days are written.
    return GetSchedule(login, platform, s);
}

int Qm_Ipc_SetSchedule(int handle, const WeekSchedule *s)
{
    CameraLogin login;
    Platform platform;
    if (!BeginCall(handle, s != nullptr, &login) || QueryPlatform(login, &platform) != 0)
        return -1;
    return SetSchedule(login, platform, s);
}

int Qm_Ipc_GetPrivacyMask(int handle, PrivacyMaskSet *m)
{
    CameraLogin login;
    Platform platform;
    if (!BeginCall(handle, m != nullptr, &login) || QueryPlatform(login, &platform) != 0)
        return -1;
    std::string text;
    for (int n = 1; n <= 4; n++)
        text += MaskKeys(n);
    CgiReply r;
    if (ReadKeys(login, text, 1024, &r) != 0)
        return -1;
    const bool ti = platform == Platform::Ti;
    bool any = false;
    for (int n = 1; n <= 4; n++) {
        PrivacyMaskArea &a = m->areas[n - 1];
        // Off Ti the single switch maskenable1 covers all four masks, so every area gets the same
        // enable.
        r.Int(ti ? Fmt("maskenable%d", n) : std::string("maskenable1"), &a.enable);
        r.Int(Fmt("maskleft%d", n), &a.left);
        r.Int(Fmt("masktop%d", n), &a.top);
        r.Int(Fmt("maskright%d", n), &a.right);
        r.Int(Fmt("maskbottom%d", n), &a.bottom);
        // Ti counts mask types from 1 and the record from 0, so a masktype of 2 is stored as 1.
        // The step is tied to the key being present; otherwise an old value in the record would be
        // lowered on each call.
        if (r.Int(Fmt("masktype%d", n), &a.type) && ti)
            a.type = (uint8_t)(a.type - 1);
        any |= a.enable != 0;
    }
    // The camera has no key for the whole set, so the flag is derived: 1 when at least one area is
    // on.
    m->enable = any ? 1 : 0;
    return 0;
}

int Qm_Ipc_SetPrivacyMask(int handle, const PrivacyMaskSet *m)
{
    CameraLogin login;
    Platform platform;
    if (!BeginCall(handle, m != nullptr, &login) || QueryPlatform(login, &platform) != 0)
        return -1;
    const bool ti = platform == Platform::Ti;
    std::string text;
    if (!m->enable) {
        // Four tabs go before masks 2 to 4. On Ti each mask gets its own enable key; elsewhere
        // only mask 1 does, since that one is the shared switch.
        for (int n = 1; n <= 4; n++)
            text += (n > 1 ? Tabs(4) : "") + MaskOffText(n, ti || n == 1);
    } else {
        // The set's own flag feeds the shared switch, so the enable fields of the single areas are
        // not sent on this path.
        if (!ti)
            text += Fmt("&maskenable1=%d", m->enable);
        for (int n = 1; n <= 4; n++) {
            const PrivacyMaskArea &a = m->areas[n - 1];
            if (ti)
                text += Fmt("&maskenable%d=%d", n, a.enable);
            // The reverse of the shift in GetPrivacyMask: on Ti a type of 0 goes out as 1.
            text += Fmt("&maskleft%d=%d&masktop%d=%d&maskright%d=%d&maskbottom%d=%d&masktype%d=%d", n, a.left, n,
                        a.top, n, a.right, n, a.bottom, n, ti ? a.type + 1 : a.type);
        }
    }
    return WriteKeys(login, text);
}

int Qm_Ipc_GetPrivacyMaskConfig(int handle, int index, PrivacyMaskArea *a)
{
    CameraLogin login;
    CgiReply r;
    // index counts from 0 and the camera's masks from 1, so index 2 reads maskleft3 and its
    // neighbours.
    int n = index + 1;
    if (!BeginCall(handle, a != nullptr, &login) ||
        ReadKeys(login, "&paratest=productmodel" + MaskKeys(n), 1024, &r) != 0)
        return -1;
    // The model arrives in the same reply, which saves the request QueryPlatform would make. If it
    // is missing, the empty text counts as Ti and the type is lowered by 1.
    std::string model;
    r.Value("productmodel", &model);
    r.Int(Fmt("maskenable%d", n), &a->enable);
    r.Int(Fmt("maskleft%d", n), &a->left);
    r.Int(Fmt("masktop%d", n), &a->top);
    r.Int(Fmt("maskright%d", n), &a->right);
    r.Int(Fmt("maskbottom%d", n), &a->bottom);
    if (r.Int(Fmt("masktype%d", n), &a->type) && PlatformOfModel(model) == Platform::Ti)
        a->type = (uint8_t)(a->type - 1);
    return 0;
}

int Qm_Ipc_SetPrivacyMaskConfig(int handle, int index, const PrivacyMaskArea *a)
{
    CameraLogin login;
    Platform platform;
    if (!BeginCall(handle, a != nullptr, &login) || QueryPlatform(login, &platform) != 0)
        return -1;
    int n = index + 1;
    // Switching a mask off also zeroes its area and sets type 1, whatever the rest of the record
    // holds.
    if (!a->enable)
        return WriteKeys(login, MaskOffText(n, true));
    int type = platform == Platform::Ti ? a->type + 1 : a->type;
    return WriteKeys(login, Fmt("&maskenable%d=%d&maskleft%d=%d&masktop%d=%d&maskright%d=%d&maskbottom%d=%d"
                                "&masktype%d=%d",
                                n, a->enable, n, a->left, n, a->top, n, a->right, n, a->bottom, n, type));
}

int Qm_Ipc_GetRecordConfig(int handle, RecordConfig *c)
{
    CameraLogin login;
    CgiReply r;
    if (!BeginCall(handle, c != nullptr, &login) ||
        ReadKeys(login, "&paratest=productmodel&paratest=recordstoragetype&paratest=recordframetype"
                        "&paratest=nasrecordframetype&paratest=sdfilemaxsize&paratest=nasfilemaxsize",
                 1024, &r) != 0)
        return -1;
    std::string model;
    r.Value("productmodel", &model);
    // On Ti the storage type is not read but fixed at 1, the value that stands for SD in
    // SetRecordConfig. The NAS fields keep what the caller had in them.
    if (PlatformOfModel(model) == Platform::Ti) {
        c->storageType = 1;
        r.Int("sdfilemaxsize", &c->sdFileMaxSize);
        r.Int("recordframetype", &c->sdFrameType);
        return 0;
    }
    r.Int("recordstoragetype", &c->storageType);
    r.Int("sdfilemaxsize", &c->sdFileMaxSize);
    r.Int("recordframetype", &c->sdFrameType);
    r.Int("nasfilemaxsize", &c->nasFileMaxSize);
    r.Int("nasrecordframetype", &c->nasFrameType);
    return 0;
}

int Qm_Ipc_SetRecordConfig(int handle, const RecordConfig *c)
{
    CameraLogin login;
    Platform platform;
    if (!BeginCall(handle, c != nullptr, &login) || QueryPlatform(login, &platform) != 0)
        return -1;
    if (platform == Platform::Ti)
        return WriteKeys(login, Fmt("&sdfilemaxsize=%d&recordframetype=%d", c->sdFileMaxSize, c->sdFrameType));
    std::string text = Fmt("page=sdrecordset&recordstoragetype=%d", c->storageType);
    // Both storages share the same two keys, and recordstoragetype tells whose values they are:
    // type 0 sends the NAS pair, type 1 the SD pair. With any other type only the type itself is
    // sent.
    if (c->storageType == 0)
        text += Fmt("&sdfilemaxsize=%d&recordframetype=%d", c->nasFileMaxSize, c->nasFrameType);
    else if (c->storageType == 1)
        text += Fmt("&sdfilemaxsize=%d&recordframetype=%d", c->sdFileMaxSize, c->sdFrameType);
    return WriteKeys(login, text);
}

int Qm_Ipc_GetSdCardInfo(int handle, SdCardInfo *info)
{
    CameraLogin login;
    CgiReply r;
    if (!BeginCall(handle, info != nullptr, &login) ||
        ReadKeys(login, "&paratest=sdinsert&paratest=sdtotalsize&paratest=sdfreesize", 512, &r) != 0)
        return -1;
    // A value missing from the reply leaves its field alone, so a caller who must notice that
    // should clear info first.
    r.Int("sdinsert", &info->inserted);
    r.Int("sdtotalsize", &info->totalSize);
    r.Int("sdfreesize", &info->freeSize);
    return 0;
}

// Mounting and unmounting use the same key and differ only in its value.
int Qm_Ipc_MountSdCard(int handle)
{
    return SimpleCommand(handle, "&sdunmount=8");
}

int Qm_Ipc_UnMountSdCard(int handle)
{
    return SimpleCommand(handle, "&sdunmount=1");
}

int Qm_Ipc_FormatSdCard(int handle)
{
    return SimpleCommand(handle, "&sdformat=1");
}

int Qm_Ipc_GetPlaybackPageCnt(int handle, const char *startTime, const char *endTime)
{
    CameraLogin login;
    CgiReply r;
    // Stays -1 when the reply lacks the count, so that a missing count looks like a failure and 0
    // remains a real answer.
    int pages = -1;
    if (!BeginCall(handle, startTime != nullptr && endTime != nullptr, &login) ||
        SendKeys(login,
                 Fmt("PBStartTimePos=%s&PBEndTimePos=%s&PBFileTotalPage", Txt(startTime).c_str(), Txt(endTime).c_str()),
                 512, &r) != 0)
        return -1;
    // Replies name the playback keys in lower case while requests mix cases. The lookup minds
    // case, so the lower-case spelling is needed here.
    r.Int("pbfiletotalpage", &pages);
    return pages;
}

int Qm_Ipc_GetPlaybackFilename(int handle, int page, const char *startTime, const char *endTime, char *out,
                               int outSize)
{
    CameraLogin login;
    if (!BeginCall(handle, startTime != nullptr && endTime != nullptr && out != nullptr && outSize > 0, &login))
        return -1;
    // The file names of one page come back as one value, up to the end of its line, and are cut to
    // the caller's buffer.
    return PlaybackValue(login,
                         Fmt("PBStartTimePos=%s&PBEndTimePos=%s&PBFilePageIndex=%d", Txt(startTime).c_str(),
                             Txt(endTime).c_str(), page),
                         "pbfilepageindex", out, outSize);
}

int Qm_Ipc_GetPlaybackFileInfo(int handle, const char *time, char *out, int outSize)
{
    CameraLogin login;
    if (!BeginCall(handle, time != nullptr && out != nullptr && outSize > 0, &login))
        return -1;
    return PlaybackValue(login, Fmt("PBCurTimePos=%s", Txt(time).c_str()), "pbcurtimepos", out, outSize);
}

int Qm_Ipc_GetPlaybackTime(int handle, char *out, int outSize)
{
    CameraLogin login;
    if (!BeginCall(handle, out != nullptr && outSize > 0, &login))
        return -1;
    // Without "=" and a time the same key asks for the current position; GetPlaybackFileInfo sends
    // it with a time.
    return PlaybackValue(login, "PBCurTimePos", "pbcurtimepos", out, outSize);
}

// Stop, pause and resume are one key, PBState, with the values -1, 0 and 1.
int Qm_Ipc_StopPlayback(int handle)
{
    return SimpleCommand(handle, "PBState=-1");
}

int Qm_Ipc_PausePlayback(int handle)
{
    return SimpleCommand(handle, "PBState=0");
}

int Qm_Ipc_ResumePlayback(int handle)
{
    return SimpleCommand(handle, "PBState=1");
}

int Qm_Ipc_ChangePlaybackSpeed(int handle, int speed)
{
    CameraLogin login;
    if (!BeginCall(handle, true, &login))
        return -1;
    // A speed change needs both keys in one request: the speed itself and PBState 2, a state the
    // other playback calls do not use.
    return WriteKeys(login, Fmt("PBSpeed=%d&PBState=2", speed));
}

} // extern "C"

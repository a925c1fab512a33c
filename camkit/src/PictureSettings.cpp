// What a camera draws and hears: overlays, audio, image controls and levels,
// pan/tilt/zoom, and the yes/no tests of its interfaces and model.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "CgiCall.h"
#include "Families.h"
#include "camkit.h"

namespace camkit {

namespace {

// The place in this array is also the place in OsdConfig's streams, so the order ties the camera's
// key numbers to the record.
const char *const kOsdSuffix[3] = {".0", ".1", ".2"};

// The 1 in names such as textenable1 belongs to the key and is the same for each stream; the
// stream is in the suffix alone. ".1" gives textenable1.1, and an empty suffix gives the plain
// names of a TI camera.
std::string OsdReadText(const char *suffix)
{
    return Fmt("&paratest=textenable1%s&paratest=textposition1%s&paratest=overlaytext1%s&paratest=dateposition%s"
               "&paratest=dateformat%s&paratest=datestampenable1%s",
               suffix, suffix, suffix, suffix, suffix, suffix);
}

// Looks up the names that OsdReadText asked for. Both must be given the same suffix, and a key
// added to one has to be added to the other.
void OsdRead(const CgiReply &r, const char *suffix, OsdBlock *b)
{
    r.Int(Fmt("textenable1%s", suffix), &b->textEnable);
    r.Int(Fmt("textposition1%s", suffix), &b->textPosition);
    r.Text(Fmt("overlaytext1%s", suffix), b->text);
    r.Int(Fmt("dateposition%s", suffix), &b->datePosition);
    r.Int(Fmt("dateformat%s", suffix), &b->dateFormat);
    r.Int(Fmt("datestampenable1%s", suffix), &b->dateEnable);
}

// The keys without a suffix describe one overlay block, which goes into streams[0]; the other two
// blocks are left as the caller had them.
int GetOsdTi(const CameraLogin &login, OsdConfig *c)
{
    CgiReply r;
    if (ReadKeys(login, OsdReadText(""), 1024, &r) != 0)
        return -1;
    OsdRead(r, "", &c->streams[0]);
    return 0;
}

// Sends streams[0] without looking at its present flag, which counts only in the three-stream form
// of Qm_Ipc_SetOSD.
int SetOsdTi(const CameraLogin &login, const OsdConfig *c)
{
    const OsdBlock &b = c->streams[0];
    return WriteKeys(login, Fmt("&textenable1=%d&textposition1=%d&overlaytext1=%s&dateposition=%d&dateformat=%d"
                                "&datestampenable1=%d",
                                b.textEnable, b.textPosition, Osd(Field(b.text)).c_str(), b.datePosition,
                                b.dateFormat, b.dateEnable));
}

// Brightness and the others: the record's 0..100 against the camera's 0..255,
// to the nearest integer, halves up.
int ToPercent(int camera)
{
    // For example 128 gives 50.2 and is shown as 50, and 255 gives 100. The camera's scale is the
    // finer one, so a whole percentage from 0 to 100 written through ToCamera reads back
    // unchanged: 50 goes out as 128 and returns as 50. Two neighbouring camera values can share
    // one percentage.
    return (int)floor(camera * 100.0 / 255.0 + 0.5);
}

int ToCamera(int percent)
{
    int v = (int)floor(percent * 255.0 / 100.0 + 0.5);
    // Negative input is sent as 0: -1 would otherwise come out as -3 after the rounding.
    return v < 0 ? 0 : v;
}

// The older exposure pair: a TI camera whose software version's fourth number is below 56.
bool OlderExposure(const CameraSystemInfo &info)
{
    int a, b, c, d;
    char rest;
    return IsTiModel(info.productModel) &&
           sscanf(info.softVersion, "%d.%d.%d.%d%c", &a, &b, &c, &d, &rest) == 4 && d < 56;
}

// Gives the camera's interface bits, or -1 when they could not be read. As -1 has every bit set, a
// caller must test for it before masking.
int InterfaceBits(int handle)
{
    CameraLogin login;
    CgiReply r;
    if (!BeginCall(handle, true, &login) || ReadKeys(login, "&paratest=chipninterface", 1024, &r) != 0)
        return -1;
    int bits = 0;
    r.Int("chipninterface", &bits);
    return bits;
}

int HasInterface(int handle, int bit)
{
    int bits = InterfaceBits(handle);
    // Without the test for -1 a failed read would claim that the camera has the interface; with
    // it, a failure answers no.
    return bits != -1 && (bits & bit) ? 1 : 0;
}

// The model's seventh character: '8' a mini camera, '9' a cube.
int ModelKind(int handle, char kind)
{
    CameraLogin login;
    std::string model;
    if (!BeginCall(handle, true, &login) || QueryPlatform(login, nullptr, &model) != 0)
        return 0;
    // The length is tested first, so a model shorter than seven characters answers no instead of
    // being read past its end. A failed query above gives 0 too.
    return model.size() >= 7 && model[6] == kind ? 1 : 0;
}

} // namespace

} // namespace camkit

using namespace camkit;

extern "C" {

int Qm_Ipc_GetOSD(int handle, OsdConfig *c)
{
    CameraLogin login;
    Platform platform;
    if (!BeginCall(handle, c != nullptr, &login) || QueryPlatform(login, &platform) != 0)
        return -1;
    if (platform == Platform::Ti)
        return GetOsdTi(login, c);
    std::string text;
    // The three blocks are fetched in one request, with a Tabs piece between them but none before
    // the first. The loop below reads them back with the same suffixes.
    for (int i = 0; i < 3; i++)
        text += (i ? Tabs(14) : "") + OsdReadText(kOsdSuffix[i]);
    CgiReply r;
    if (ReadKeys(login, text, 1024, &r) != 0)
        return -1;
    for (int i = 0; i < 3; i++)
        OsdRead(r, kOsdSuffix[i], &c->streams[i]);
    return 0;
}

int Qm_Ipc_SetOSD(int handle, const OsdConfig *c)
{
    CameraLogin login;
    Platform platform;
    if (!BeginCall(handle, c != nullptr, &login) || QueryPlatform(login, &platform) != 0)
        return -1;
    if (platform == Platform::Ti)
        return SetOsdTi(login, c);
    // Writing uses a prefix where reading uses a suffix: the second stream's textenable1.1 is
    // written as subtextenable. The order here must stay in step with kOsdSuffix, or a block read
    // from one stream would be written to another.
    static const char *const kPrefix[3] = {"main", "sub", "third"};
    std::string text;
    for (int i = 0; i < 3; i++) {
        const OsdBlock &b = c->streams[i];
        // A block is sent only if the caller has marked it, so one stream can be changed alone.
        // Qm_Ipc_GetOSD does not set the flag; a caller who reads a record and writes it back sets
        // it for the blocks to be sent.
        if (!b.present)
            continue;
        const char *p = kPrefix[i];
        text += Fmt("&%stextenable=%d&%stextposition=%d&%soverlaytext=%s&%sdateposition=%d&%sdateformat=%d"
                    "&%sdatestampenable=%d",
                    p, b.textEnable, p, b.textPosition, p, Osd(Field(b.text)).c_str(), p, b.datePosition, p,
                    b.dateFormat, p, b.dateEnable);
    }
    return WriteKeys(login, text);
}

// Goes straight to the keys without a suffix and makes no platform query, so choosing this form
// for the right camera is up to the caller. Qm_Ipc_SetOSD_ForOldVer does the same for writing.
int Qm_Ipc_GetOSD_ForOldVer(int handle, OsdConfig *c)
{
    CameraLogin login;
    if (!BeginCall(handle, c != nullptr, &login))
        return -1;
    return GetOsdTi(login, c);
}

int Qm_Ipc_SetOSD_ForOldVer(int handle, const OsdConfig *c)
{
    CameraLogin login;
    if (!BeginCall(handle, c != nullptr, &login))
        return -1;
    return SetOsdTi(login, c);
}

int Qm_Ipc_GetAudioConfig(int handle, AudioConfig *c)
{
    CameraLogin login;
    CgiReply r;
    if (!BeginCall(handle, c != nullptr, &login) ||
        ReadKeys(login, "&paratest=audioenable&paratest=audiomode&paratest=encoding&paratest=samplerate"
                        "&paratest=audioinvolume&paratest=audiooutvolume&paratest=alarmlevel&paratest=speex"
                        "&paratest=audioagc",
                 512, &r) != 0)
        return -1;
    r.Int("audioenable", &c->enable);
    r.Int("audiomode", &c->mode);
    r.Int("encoding", &c->encoding);
    r.Int("samplerate", &c->sampleRate);
    r.Int("audioinvolume", &c->inVolume);
    r.Int("audiooutvolume", &c->outVolume);
    r.Int("alarmlevel", &c->alarmLevel);
    r.Int("speex", &c->speex);
    r.Int("audioagc", &c->agc);
    return 0;
}

int Qm_Ipc_SetAudioConfig(int handle, const AudioConfig *c)
{
    CameraLogin login;
    if (!BeginCall(handle, c != nullptr, &login))
        return -1;
    // Values below the lowest one sent are raised, to 1 for the alarm level and to 0 for the
    // others. This is done on copies, so the caller's record stays as it was.
    int alarmLevel = c->alarmLevel <= 0 ? 1 : c->alarmLevel;
    int encoding = std::max(c->encoding, 0), sampleRate = std::max(c->sampleRate, 0);
    int inVolume = std::max(c->inVolume, 0), outVolume = std::max(c->outVolume, 0);
    std::string text;
    // The full form adds the mode, the output volume and the gain control. In the short form those
    // three fields of the record have no effect.
    if (c->fullForm)
        text = Fmt("page=audio&audioenable=%d&audiomode=%d&encoding=%d&samplerate=%d&audioinvolume=%d"
                   "&audiooutvolume=%d&alarmlevel=%d&speex=%d&audioagc=%d",
                   c->enable, c->mode, encoding, sampleRate, inVolume, outVolume, alarmLevel, c->speex, c->agc);
    else
        text = Fmt("page=audio&audioenable=%d&encoding=%d&samplerate=%d&audioinvolume=%d&alarmlevel=%d&speex=%d",
                   c->enable, encoding, sampleRate, inVolume, alarmLevel, c->speex);
    return WriteKeys(login, text, 512);
}

int Qm_Ipc_GetImagingConfig(int handle, ImagingConfig *c)
{
    CameraLogin login;
    if (!BeginCall(handle, c != nullptr, &login))
        return -1;
    // info is zeroed because the result of GetSystemInfo is not checked: if that request fails,
    // the empty version makes OlderExposure false and the newer exposure names are used.
    CameraSystemInfo info = {};
    GetSystemInfo(login, &info);
    bool older = OlderExposure(info);
    CgiReply r;
    if (ReadKeys(login,
                 std::string("&paratest=blc&paratest=backlight&paratest=colorkiller&paratest=nfltctrl"
                             "&paratest=tnfltctrl&paratest=exposurectrl&paratest=localdisplay&paratest=mirctrl"
                             "&paratest=modestarthour&paratest=modestartminute&paratest=modestophour"
                             "&paratest=modestopminute&paratest=wdrenable&paratest=wdrlevel&paratest=lighttype") +
                     (older ? "&paratest=exposelevel&paratest=exposetime" : "&paratest=exposelevel0&paratest=exposetime0"),
                 1024, &r) != 0)
        return -1;
    r.Int("blc", &c->blc);
    r.Int("backlight", &c->backlight);
    r.Int("colorkiller", &c->colorKiller);
    r.Int("nfltctrl", &c->noiseFilter);
    r.Int("tnfltctrl", &c->temporalNoiseFilter);
    int mains;
    // The camera holds a choice and the record a frequency: 0 is shown as 60 and anything else as
    // 50. Qm_Ipc_SetImagingConfig turns 60 back into 0 and any other value into 1. mains has no
    // starting value, so it is used only when the read succeeded.
    if (r.Int("exposurectrl", &mains))
        c->mainsFrequency = mains == 0 ? 60 : 50;
    r.Int("localdisplay", &c->localDisplay);
    r.Int("mirctrl", &c->mirror);
    r.Int("modestarthour", &c->modeStartHour);
    r.Int("modestartminute", &c->modeStartMinute);
    r.Int("modestophour", &c->modeStopHour);
    r.Int("modestopminute", &c->modeStopMinute);
    r.Int("wdrenable", &c->wdrEnable);
    r.Int("wdrlevel", &c->wdrLevel);
    r.Int("lighttype", &c->lightType);
    // The same flag has to pick the names here and in the request above, or the reply would be
    // searched for a key that was not asked for.
    r.Int(older ? "exposelevel" : "exposelevel0", &c->exposeLevel);
    r.Int(older ? "exposetime" : "exposetime0", &c->exposeTime);
    return 0;
}

int Qm_Ipc_SetImagingConfig(int handle, ImagingConfig *c)
{
    CameraLogin login;
    if (!BeginCall(handle, c != nullptr, &login))
        return -1;
    CameraSystemInfo info = {};
    GetSystemInfo(login, &info);
    bool ti = IsTiModel(info.productModel), older = OlderExposure(info);
    // The limit is applied to the caller's record itself, which is why c is not const: on a TI
    // camera a mirror value of 5 reads 3 after the call.
    if (ti && c->mirror > 3)
        c->mirror = 3;
    std::string text = Fmt("&blc=%d&backlight=%d&colorkiller=%d&modestarthour=%d&modestartminute=%d&modestophour=%d",
                           c->blc, c->backlight, c->colorKiller, c->modeStartHour, c->modeStartMinute,
                           c->modeStopHour);
    text += Tabs(ti ? 3 : 2);
    text += Fmt("&modestopminute=%d&exposurectrl=%d&nfltctrl=%d&tnfltctrl=%d&localdisplay=%d&mirctrl=%d"
                "&wdrenable=%d&wdrlevel=%d&lighttype=%d",
                c->modeStopMinute, c->mainsFrequency == 60 ? 0 : 1, c->noiseFilter, c->temporalNoiseFilter,
                c->localDisplay, c->mirror, c->wdrEnable, c->wdrLevel, c->lightType);
    // The newer names come in two numbered pairs, and both are given the same time and level.
    // Qm_Ipc_GetImagingConfig reads back pair 0.
    if (older)
        text += Fmt("&exposetime=%d&exposelevel=%d", c->exposeTime, c->exposeLevel);
    else
        text += Fmt("&exposetime0=%d&exposelevel0=%d&exposetime1=%d&exposelevel1=%d", c->exposeTime, c->exposeLevel,
                    c->exposeTime, c->exposeLevel);
    return WriteKeys(login, text);
}

int Qm_Ipc_GetImagingSettings(int handle, ImagingLevels *l)
{
    CameraLogin login;
    CgiReply r;
    if (!BeginCall(handle, l != nullptr, &login) ||
        ReadKeys(login, "&paratest=brightness&paratest=contrast&paratest=saturation&paratest=sharpness"
                        "&paratest=nflevel&paratest=productmodel",
                 512, &r) != 0)
        return -1;
    std::string model;
    r.Value("productmodel", &model);
    // Sharpness and noise level are scaled on cameras other than TI ones and passed through on TI
    // ones. Brightness, contrast and saturation are scaled on both.
    bool scaled = PlatformOfModel(model) != Platform::Ti;
    int v;
    if (r.Int("brightness", &v))
        l->brightness = ToPercent(v);
    if (r.Int("contrast", &v))
        l->contrast = ToPercent(v);
    if (r.Int("saturation", &v))
        l->saturation = ToPercent(v);
    if (r.Int("sharpness", &v))
        l->sharpness = scaled ? ToPercent(v) : v;
    if (r.Int("nflevel", &v))
        l->noiseLevel = scaled ? ToPercent(v) : v;
    return 0;
}

int Qm_Ipc_SetImagingSettings(int handle, const ImagingLevels *l)
{
    CameraLogin login;
    CgiReply r;
    if (!BeginCall(handle, l != nullptr, &login) || ReadKeys(login, "&paratest=productmodel", 512, &r) != 0)
        return -1;
    std::string model;
    r.Value("productmodel", &model);
    bool scaled = PlatformOfModel(model) != Platform::Ti;
    // Follows the same split as the getter. A sharpness of 50 goes out as 128 on a scaled camera
    // and as 50 on a TI one; negative values become 0 either way.
    int sharpness = scaled ? ToCamera(l->sharpness) : std::max(l->sharpness, 0);
    int noise = scaled ? ToCamera(l->noiseLevel) : std::max(l->noiseLevel, 0);
    return WriteKeys(login, Fmt("&brightness=%d&contrast=%d&saturation=%d&sharpness=%d&nflevel=%d",
                                ToCamera(l->brightness), ToCamera(l->contrast), ToCamera(l->saturation), sharpness,
                                noise));
}

int Qm_Ipc_GetPTZ(int handle, PtzConfig *c)
{
    CameraLogin login;
    CgiReply r;
    if (!BeginCall(handle, c != nullptr, &login) ||
        ReadKeys(login, "&paratest=ptzprotocol&paratest=ptzbaudrate", 256, &r) != 0)
        return -1;
    r.Int("ptzprotocol", &c->protocol);
    int index;
    // The camera gives the rate as a number of doublings from 2400: 0 is 2400, 2 is 9600 and 3 is
    // 19200. The upper limit keeps the shift well within an int, and an index outside it leaves
    // baudRate untouched.
    if (r.Int("ptzbaudrate", &index) && index >= 0 && index <= 16)
        c->baudRate = 2400 << index;
    return 0;
}

int Qm_Ipc_SetPTZ(int handle, const PtzConfig *c)
{
    CameraLogin login;
    if (!BeginCall(handle, c != nullptr, &login))
        return -1;
    // Finds the highest doubling of 2400 that does not exceed the wanted rate. For 9600 the steps
    // to 4800 and 9600 pass and 19200 does not, so index is 2; 10000 gives 2 as well. Rates below
    // 4800 give 0, and from 19200 up the index stays at 3.
    int index = 0;
    for (int rate = 2400; index < 3 && rate * 2 <= c->baudRate; rate *= 2)
        index++;
    return WriteKeys(login, Fmt("&ptzprotocol=%d&ptzbaudrate=%d", std::min<int>(c->protocol, 1), index), 256);
}

int Qm_Ipc_GetPTZZoom(int handle, int *zoom)
{
    CameraLogin login;
    CgiReply r;
    if (!BeginCall(handle, zoom != nullptr, &login) || SendKeys(login, "&paratest=zoompos", 256, &r) != 0)
        return -1;
    r.Int("zoompos", zoom);
    return 0;
}

int Qm_Ipc_SetPTZZoom(int handle, int zoom)
{
    CameraLogin login;
    if (!BeginCall(handle, true, &login))
        return -1;
    return WriteKeys(login, Fmt("&ipncptz=zoompos=%d", std::min(zoom, 100)), 256);
}

// command chooses the request: 0 to 13 are looked up in kMoves, and 14 to 23 have branches of
// their own. Any other number, a negative one included, sends stop, so an unknown command does not
// start a movement. preset and presetName matter to the preset commands alone.
int Qm_Ipc_PTZControl(int handle, int command, int preset, const char *presetName, int speed)
{
    CameraLogin login;
    if (!BeginCall(handle, true, &login))
        return -1;
    // The position is the command number callers pass, so new entries must not be put in between.
    // The table's 14 entries match the test for 0 to 13 below.
    static const char *const kMoves[] = {
        "&ipncptz=up%000",       "&ipncptz=down%000",      "&ipncptz=left%000",     "&ipncptz=right%000",
        "&ipncptz=upleft%000",   "&ipncptz=upright%000",   "&ipncptz=downleft%000", "&ipncptz=downright%000",
        "&ipncptz=auto%000",     "&ipncptz=stop",          "&ipncptz=zoomin%000",   "&ipncptz=zoomout%000",
        "&ipncptz=focusin%000",  "&ipncptz=focusout%000",
    };
    // These texts contain % signs and are sent as they stand. They must not be used as a format
    // for Fmt, which is why the speed is formatted separately and appended.
    std::string text;
    bool withSpeed = true;
    if (command >= 0 && command <= 13) {
        text = kMoves[command];
    } else if (command == 14 || command == 15) {
        Platform platform;
        CgiReply r;
        // The two iris commands depend on the platform, so the model is read first. If that fails,
        // nothing is sent to the iris.
        if (ReadKeys(login, "&paratest=productmodel", 256, &r) != 0)
            return -1;
        std::string model;
        r.Value("productmodel", &model);
        platform = PlatformOfModel(model);
        bool in = command == 14;
        if (platform == Platform::Ti) {
            text = in ? "&ipncptz=irisin%000" : "&ipncptz=irisout%000";
        } else {
            // Here the direction is given twice, by irismanualstep (1 for in, 0 for out) and by
            // the command itself, and no speed is added.
            text = in ? "&irisstep=4&irismanualstep=1&ipncptz=irisin%000"
                      : "&irisstep=4&irismanualstep=0&ipncptz=irisout%000";
            withSpeed = false;
        }
    } else if (command == 16 || command == 17) {
        text = command == 16 ? "&ipncptz=lightoff" : "&ipncptz=lighton";
        withSpeed = false;
    } else if (command == 18 || command == 19) {
        text = command == 18 ? "&brushoff" : "&brushon";
    } else if (command == 20) {
        text = "&ipncptz=autofocus%000";
    } else if (command == 21) {
        // A null presetName is sent as an empty name after the colon.
        text = Fmt("&ipncptz=setpreset=%d:%s", preset, Txt(presetName ? presetName : "").c_str());
    } else if (command == 22) {
        text = Fmt("&ipncptz=gotopreset=%d", preset);
    } else if (command == 23) {
        text = Fmt("&ipncptz=clearpreset=%d", preset);
    } else {
        text = "&ipncptz=stop";
    }
    // A speed of -1 leaves the key out, and 0 is raised to 1. Command 0 with speed 5 sends
    // "&ipncptz=up%000&ptzspeed=5".
    if (withSpeed && speed != -1)
        text += Fmt("&ptzspeed=%d", speed == 0 ? 1 : speed);
    return WriteKeys(login, text, 256);
}

int Qm_Ipc_GetAllChipInterface(int handle)
{
    return InterfaceBits(handle);
}

// This test and the four after it each send a request of their own. A caller who needs several
// answers can make one Qm_Ipc_GetAllChipInterface call and test the bits.
int Qm_Ipc_HasSDInterface(int handle)
{
    return HasInterface(handle, 0x01);
}

int Qm_Ipc_HasAudioInterface(int handle)
{
    return HasInterface(handle, 0x02);
}

int Qm_Ipc_HasAlarmInterface(int handle)
{
    return HasInterface(handle, 0x04);
}

int Qm_Ipc_HasBNCInterface(int handle)
{
    return HasInterface(handle, 0x08);
}

int Qm_Ipc_HasPTZInterface(int handle)
{
    return HasInterface(handle, 0x10);
}

// Gives -1 when the call cannot begin but 0 when the camera's details cannot be read. Callers
// should compare with 1, because -1 also counts as true in a plain test.
int QM_Ipc_HasHighFrameInterface(int handle)
{
    CameraLogin login;
    if (!BeginCall(handle, true, &login))
        return -1;
    CameraSystemInfo info = {};
    if (GetSystemInfo(login, &info) != 0)
        return 0;
    // Both conditions must hold: a Hisi model and a capital 'R' somewhere in its name.
    return IsHisiModel(info.productModel) && strchr(info.productModel, 'R') ? 1 : 0;
}

int Qm_Ipc_IsMini(int handle)
{
    return ModelKind(handle, '8');
}

int Qm_Ipc_IsCube(int handle)
{
    return ModelKind(handle, '9');
}

} // extern "C"

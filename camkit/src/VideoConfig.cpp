// The encoder settings of a camera's streams: resolutions through admin.cgi,
// everything else through vb.htm keys numbered per stream.
#include <stdlib.h>

#include <algorithm>

#include "CgiCall.h"
#include "SdkPause.h"
#include "camkit.h"
#include "cv_common.h"

namespace camkit {

namespace {

// The values double as indexes into kKeys and the two pattern tables.
enum Stream { kMain = 0, kSub = 1, kThird = 2 };

// A field the camera's answer did not fill (its values are 0..3 and 0..1).
constexpr uint8_t kUnread = 0xFF;

// Any index other than 1 and 2 counts as the main stream, so the result always fits the tables.
Stream StreamOf(const VideoStreamConfig &record)
{
    if (record.streamIndex == 1)
        return kSub;
    if (record.streamIndex == 2)
        return kThird;
    return kMain;
}

int Clamp(int value, int low, int high)
{
    return std::min(std::max(value, low), high);
}

// The number after a width or height pattern of the admin reply, up to ";"
// and cut at its last "'".
void ReadDimension(const std::string &reply, const char *pattern, int32_t *field)
{
    std::string value;
    // The patterns include the opening quote, so "width[0] = '1920';" yields "1920'" and, after
    // the cut, 1920. A pattern that is not found leaves the field as it was.
    if (!FindCgiValue(reply, pattern, ';', false, &value))
        return;
    size_t quote = value.rfind('\'');
    if (quote != std::string::npos)
        value.resize(quote);
    *field = atoi(value.c_str());
}

// group is the query text that asks for the keys; the other members are the names under which the
// answers are looked up. A key has to stand in both to be read.
struct StreamKeys {
    const char *group;
    const char *codec, *frameRate, *bitRate, *rateControl, *interval, *profile;
};

// One row per stream, in the order of Stream.
const StreamKeys kKeys[3] = {
    {"&paratest=maincodec&paratest=framerate1&paratest=bitrate1&paratest=ratecontrol1&paratest=ipratio1"
     "&paratest=h264priprofile",
     "maincodec", "framerate1", "bitrate1", "ratecontrol1", "ipratio1", "h264priprofile"},
    {"&paratest=subcodec&paratest=framerate2&paratest=bitrate2&paratest=ratecontrol2&paratest=ipratio2"
     "&paratest=h264secprofile",
     "subcodec", "framerate2", "bitrate2", "ratecontrol2", "ipratio2", "h264secprofile"},
    {"&paratest=thirdcodec&paratest=framerate3&paratest=bitrate3&paratest=ratecontrol3&paratest=ipratio3"
     "&paratest=h264thirdprofile",
     "thirdcodec", "framerate3", "bitrate3", "ratecontrol3", "ipratio3", "h264thirdprofile"},
};

const char *const kWidthPattern[3] = {"media_profile_resolution_width[0] = '",
                                      "media_profile_resolution_width[1] = '",
                                      "media_profile_resolution_width[2] = '"};
const char *const kHeightPattern[3] = {"media_profile_resolution_height[0] = '",
                                       "media_profile_resolution_height[1] = '",
                                       "media_profile_resolution_height[2] = '"};

// Fills the record from the reply; a key that is not answered leaves its field unchanged, which
// ReadCurrent relies on.
void ReadStream(const CgiReply &reply, const StreamKeys &keys, VideoStreamConfig *record)
{
    reply.Int(keys.codec, &record->codec);
    // The camera counts frame rates from 0: an answer of 24 becomes 25. The step is tied to a
    // successful read, so an unanswered field is not raised.
    if (reply.Int(keys.frameRate, &record->frameRate))
        record->frameRate += 1;
    reply.Int(keys.bitRate, &record->bitRate);
    int rateControl;
    // SetVideoConfig writes "not 1" as 2 on Ti and as 0 elsewhere; both come back as 0.
    if (reply.Int(keys.rateControl, &rateControl))
        record->rateControl = rateControl == 1 ? 1 : 0;
    reply.Int(keys.interval, &record->iFrameInterval);
    reply.Int(keys.profile, &record->profile);
}

// The caller sets streamIndex in each record; the rest is filled in. Resolutions come from one
// admin request and the other values from one key request for all records together. If the second
// request fails, widths and heights may already have changed.
int GetVideoConfig(const CameraLogin &login, VideoStreamConfig *records, int count)
{
    std::string admin;
    if (CgiRequest(login, "action=get.video.general", &admin, 4096, true) != 0 || admin.empty())
        return -1;
    for (int i = 0; i < count; i++) {
        Stream s = StreamOf(records[i]);
        ReadDimension(admin, kWidthPattern[s], &records[i].width);
        ReadDimension(admin, kHeightPattern[s], &records[i].height);
    }
    std::string text = "&paratest=enablesubstream&paratest=enablethirdstream&paratest=mainrtspport";
    for (int i = 0; i < count; i++)
        text += kKeys[StreamOf(records[i])].group;
    CgiReply reply;
    if (ReadKeys(login, text, 4096, &reply) != 0)
        return -1;
    for (int i = 0; i < count; i++) {
        VideoStreamConfig &r = records[i];
        // These three keys belong to the camera and not to a stream, so each record gets the same
        // values, the main stream's RTSP port included.
        reply.Int("enablesubstream", &r.enableSubStream);
        reply.Int("enablethirdstream", &r.enableThirdStream);
        reply.Int("mainrtspport", &r.rtspPort);
        ReadStream(reply, kKeys[StreamOf(r)], &r);
    }
    return 0;
}

// Sends an admin command for its result code alone; the reply text is dropped.
int SendAdmin(const CameraLogin &login, const std::string &text)
{
    std::string reply;
    return CgiRequest(login, text, &reply, 1024, true);
}

// The camera's current record of one stream, for a TI write that must carry
// its codec: false when the read failed or did not answer the keys needed.
bool ReadCurrent(const CameraLogin &login, int index, VideoStreamConfig *current)
{
    *current = {};
    current->streamIndex = (uint8_t)index;
    // Marks put in before the read: a field that still holds 0xFF afterwards was not answered.
    current->codec = kUnread;
    current->enableSubStream = kUnread;
    // The sub-stream switch is demanded for the sub stream alone, because the main stream's caller
    // uses just the codec.
    return GetVideoConfig(login, current, 1) == 0 && current->codec != kUnread &&
           (index == 0 || current->enableSubStream != kUnread);
}

// Writes the streams in one of two ways. On Ti, resolutions and keys are collected over the whole
// loop and sent at the end as one admin request and one key write. On other platforms each stream
// is sent on its own: resolution, pause, keys, pause. There a failed resolution ends the call at
// once, while a failed key write is remembered and the remaining streams are still sent.
int SetVideoConfig(const CameraLogin &login, const VideoStreamConfig *records, int count)
{
    Platform platform;
    if (QueryPlatform(login, &platform) != 0)
        return -1;
    const bool ti = platform == Platform::Ti;
    const std::string adminStart = "action=set.video.general";
    std::string admin = adminStart, batched;
    // Adds the stream's resolution to the admin text; sendNow sends it at
    // once and pauses 2 s for the camera.
    auto resolution = [&](int stream, const VideoStreamConfig &r, bool sendNow) {
        admin += Fmt("&media_profile_resolution_width_%d=%d&media_profile_resolution_height_%d=%d", stream, r.width,
                     stream, r.height);
        if (!sendNow)
            return true;
        if (SendAdmin(login, admin) != 0)
            return false;
        Pause(2000);
        // Starts afresh, so the next stream's request does not repeat this resolution.
        admin = adminStart;
        return true;
    };
    // Found out before the loop, because a Ti write needs the codec of both main and sub stream,
    // and records may come in any order.
    bool hasMain = false, hasSub = false;
    for (int i = 0; i < count; i++) {
        hasMain |= records[i].streamIndex == 0;
        hasSub |= records[i].streamIndex == 1;
    }
    bool failed = false;
    for (int i = 0; i < count; i++) {
        const VideoStreamConfig &r = records[i];
        Stream s = StreamOf(r);
        // On Ti the other mode is written as 2, elsewhere as 0.
        int rateControl = ti ? (r.rateControl == 1 ? 1 : 2) : (r.rateControl == 1 ? 1 : 0);
        int interval = Clamp(r.iFrameInterval, 1, 120);
        int codec = std::min<int>(r.codec, 3);
        // Limited first, then moved to the camera's count from 0: 25 goes out as 24, and 100 as 59
        // for the main stream or 29 for the others.
        int frameRate = Clamp(r.frameRate, 1, s == kMain ? 60 : 30) - 1;
        if (s == kThird) {
            // Nothing is written for the third stream on Ti; the record is passed over without an
            // error.
            if (ti)
                continue;
            if (!resolution(2, r, true))
                return -1;
            int bitRate = Clamp(r.bitRate, 16, 2048);
            failed |= WriteKeys(login, Fmt("page=video.2&thirdcodec=%d&framerate3=%d&bitrate3=%d&ratecontrol3=%d"
                                           "&ipratio3=%d&enablethirdstream=%d&h264thirdprofile=%d",
                                           codec, frameRate, bitRate, rateControl, interval,
                                           r.enableThirdStream, r.profile)) != 0;
            // Gives the camera time before the next stream's write; the pause comes after a failed
            // write too.
            Pause(3000);
        } else if (s == kSub) {
            // On Ti this just adds to the admin text and cannot fail.
            if (!resolution(1, r, !ti))
                return -1;
            // The upper limit for the sub stream depends on the platform: 4000 becomes 1024 on Ti
            // and 2048 elsewhere.
            int bitRate = Clamp(r.bitRate, 16, ti ? 1024 : 2048);
            std::string keys = Fmt("&subcodec=%d&framerate2=%d&bitrate2=%d&ratecontrol2=%d&ipratio2=%d"
                                   "&enablesubstream=%d&h264secprofile=%d",
                                   codec, frameRate, bitRate, rateControl, interval, r.enableSubStream, r.profile);
            if (ti) {
                batched += keys;
                // If the list has a main record too, that record's own keys supply the codec and
                // no read is needed.
                if (!hasMain) {
                    // The batched write carries the main codec too, as the
                    // camera has it now: without that answer nothing is sent.
                    VideoStreamConfig current;
                    if (!ReadCurrent(login, 0, &current))
                        return -1;
                    batched += Fmt("&maincodec=%d", current.codec);
                }
            } else {
                failed |= WriteKeys(login, "page=video.1" + keys) != 0;
                Pause(5000);
            }
        } else {
            if (!resolution(0, r, !ti))
                return -1;
            int bitRate = Clamp(r.bitRate, 16, 16384);
            std::string keys = Fmt("&maincodec=%d&framerate1=%d&bitrate1=%d&ratecontrol1=%d&ipratio1=%d"
                                   "&h264priprofile=%d",
                                   codec, frameRate, bitRate, rateControl, interval, r.profile);
            if (ti) {
                batched += keys;
                if (!hasSub) {
                    // Likewise the sub codec and sub-stream switch.
                    VideoStreamConfig current;
                    if (!ReadCurrent(login, 1, &current))
                        return -1;
                    batched += Fmt("&subcodec=%d&enablesubstream=%d", current.codec, current.enableSubStream);
                }
            } else {
                failed |= WriteKeys(login, "page=video.0" + keys) != 0;
                Pause(5000);
            }
        }
    }
    // From here on nothing but the collected Ti texts is left to send.
    if (!ti)
        return failed ? -1 : 0;
    // Resolutions first, then the keys 2 s later, the same order as for the other platforms. If
    // this fails, the keys are not sent.
    if (SendAdmin(login, admin) != 0)
        return -1;
    Pause(2000);
    return WriteKeys(login, batched);
}

// Asks once per record, for main and sub stream only, and reads a resolution code in place of
// width and height. A failed request ends the call with the earlier records already filled.
int GetVideoConfigOld(const CameraLogin &login, VideoStreamConfig *records, int count)
{
    for (int i = 0; i < count; i++) {
        VideoStreamConfig &r = records[i];
        const char *text;
        const char *codec, *res, *rtsp, *frameRate, *bitRate, *rateControl, *interval;
        if (r.streamIndex == 0) {
            text = "&paratest=enablesubstream&paratest=maincodec&paratest=maincodecres&paratest=mainrtspport"
                   "&paratest=framerate1&paratest=bitrate1&paratest=ratecontrol1&paratest=ipratio1"
                   "&paratest=exposurectrl&paratest=productmodel";
            codec = "maincodec", res = "maincodecres", rtsp = "mainrtspport", frameRate = "framerate1",
            bitRate = "bitrate1", rateControl = "ratecontrol1", interval = "ipratio1";
        } else if (r.streamIndex == 1) {
            text = "&paratest=enablesubstream&paratest=subcodec&paratest=subcodecres&paratest=subrtspport"
                   "&paratest=framerate2&paratest=bitrate2&paratest=ratecontrol2&paratest=ipratio2"
                   "&paratest=exposurectrl&paratest=productmodel";
            codec = "subcodec", res = "subcodecres", rtsp = "subrtspport", frameRate = "framerate2",
            bitRate = "bitrate2", rateControl = "ratecontrol2", interval = "ipratio2";
        } else {
            // Other streams have no keys here; their records stay as they were and count as
            // success.
            continue;
        }
        CgiReply reply;
        if (ReadKeys(login, text, 1024, &reply) != 0)
            return -1;
        reply.Int("enablesubstream", &r.enableSubStream);
        reply.Int(codec, &r.codec);
        reply.Int(res, &r.resolutionCode);
        // Unlike in GetVideoConfig, each stream has its own RTSP port key.
        reply.Int(rtsp, &r.rtspPort);
        if (reply.Int(frameRate, &r.frameRate))
            r.frameRate += 1;
        reply.Int(bitRate, &r.bitRate);
        int rc;
        if (reply.Int(rateControl, &rc))
            r.rateControl = rc == 1 ? 1 : 0;
        reply.Int(interval, &r.iFrameInterval);
    }
    return 0;
}

// Writes each stream separately on all platforms, with the resolution code among the other keys,
// so no admin request is needed. It stops at the first failed write, and streams written before
// that keep their new settings.
int SetVideoConfigOld(const CameraLogin &login, const VideoStreamConfig *records, int count)
{
    Platform platform;
    if (QueryPlatform(login, &platform) != 0)
        return -1;
    const bool ti = platform == Platform::Ti;
    for (int i = 0; i < count; i++) {
        const VideoStreamConfig &r = records[i];
        if (r.streamIndex != 0 && r.streamIndex != 1)
            continue;
        int rateControl = ti ? (r.rateControl == 1 ? 1 : 2) : (r.rateControl == 1 ? 1 : 0);
        int interval = std::min(r.iFrameInterval, 120);
        int rtspPort = std::min(r.rtspPort, 65535);
        int codec = std::min<int>(r.codec, 3);
        // 30 is the limit for both streams here, the main stream included.
        int frameRate = Clamp(r.frameRate, 1, 30) - 1;
        std::string text;
        if (r.streamIndex == 0) {
            // Main stream codes are held to 2 to 9, those of the sub stream below to 0 to 4: a
            // code of 1 goes out as 2 here but stays 1 there.
            text = Fmt("&maincodec=%d&maincodecres=%d&mainrtspport=%d&framerate1=%d&bitrate1=%d&ratecontrol1=%d"
                       "&ipratio1=%d&enablesubstream=%d",
                       codec, Clamp(r.resolutionCode, 2, 9), rtspPort, frameRate, Clamp(r.bitRate, 16, 16384),
                       rateControl, interval, r.enableSubStream);
        } else {
            int res = Clamp(r.resolutionCode, 0, 4);
            cv_debug_print("sub res: %d\n", res);
            text = Fmt("&subcodec=%d&subcodecres=%d&subrtspport=%d&framerate2=%d&bitrate2=%d&ratecontrol2=%d"
                       "&ipratio2=%d&enablesubstream=%d",
                       codec, res, rtspPort, frameRate, Clamp(r.bitRate, 16, 1024), rateControl, interval,
                       r.enableSubStream);
        }
        if (WriteKeys(login, text) != 0)
            return -1;
        // Follows each successful write, the last one too, so the call returns only after the
        // camera had its 1.5 s.
        Pause(1500);
    }
    return 0;
}

} // namespace

} // namespace camkit

using namespace camkit;

extern "C" {

int Qm_Ipc_GetVideoConfig(int handle, VideoStreamConfig *records, int count)
{
    CameraLogin login;
    // The count is tested after BeginCall, so a bad handle stores its error code even when the
    // count is wrong as well.
    if (!BeginCall(handle, records != nullptr, &login) || count <= 0)
        return -1;
    return GetVideoConfig(login, records, count);
}

int Qm_Ipc_SetVideoConfig(int handle, const VideoStreamConfig *records, int count)
{
    CameraLogin login;
    if (!BeginCall(handle, records != nullptr, &login) || count <= 0)
        return -1;
    return SetVideoConfig(login, records, count);
}

int Qm_Ipc_GetVideoConfig_ForOldVer(int handle, VideoStreamConfig *records, int count)
{
    CameraLogin login;
    // A count of 0 is accepted here, unlike in the newer call, and returns 0 without a request.
    if (!BeginCall(handle, records != nullptr, &login) || count < 0)
        return -1;
    return GetVideoConfigOld(login, records, count);
}

int Qm_Ipc_SetVideoConfig_ForOldVer(int handle, const VideoStreamConfig *records, int count)
{
    CameraLogin login;
    // With a count of 0 the platform is still queried, so the call can fail though there is
    // nothing to write.
    if (!BeginCall(handle, records != nullptr, &login) || count < 0)
        return -1;
    return SetVideoConfigOld(login, records, count);
}

} // extern "C"

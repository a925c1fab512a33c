// PTZ, presets, preset tours, focus and picture settings for clients, over
// ONVIF, with the PTZ cache of the last camera connected.
#include <stdio.h>
#include <string.h>

#include <vector>

#include "CIPCControlModule.h"
#include "CMySQLConfig.h"
#include "DebugLog.h"
#include "OnvifLink.h"
#include "OnvifRules.h"

using namespace camera;

namespace {

// Named in the imaging calls when the media profile gives no source token.
const char kDefaultSource[] = "VideoSource_1";
// SetPicture ties these by index: column i belongs to action 85 + i and to the range columns 2i
// and 2i + 1. Reordering one table alone would write a setting under another's name.
const char *const kPercentColumns[4] = {"MBrightness", "MContrast", "MColorSaturation", "MSharpness"};
const char *const kRangeColumns[8] = {"MBrightnessMin", "MBrightnessMax", "MContrastMin",   "MContrastMax",
                                      "MSaturationMin", "MSaturationMax", "MSharpnessMin", "MSharpnessMax"};

// The actions of CLT_IPC_CONTROL that reach the camera.
bool IsCameraAction(int action)
{
    // Keep this in step with the switch in ControlIpc: an action listed here without a case of its
    // own falls into the default branch and is sent as a movement.
    return (action >= 0 && action <= 13) || (action >= 80 && action <= 89) || action == 103 ||
           (action >= 105 && action <= 111) || (action >= 114 && action <= 115) || action == 117;
}

// Commands the cameras have no ONVIF form for: nothing is sent, so their -1
// says nothing of the camera.
bool SendsNothing(int action)
{
    return action == 12 || action == 13 || action == 80;
}

} // namespace

// One operation's objects, connected by ConnectPtz.
struct CIPCControlModule::PtzSession {
    IpcDevInfo row{};
    CPtzMgr ptz;
    CImage image;
    std::string source = kDefaultSource;   // the video source the imaging calls name
};

// An id of 0 marks the cache as empty, so the next ConnectPtz asks the camera for its addresses
// again.
void CIPCControlModule::ForgetPtzCamera()
{
    m_pOnvif->ptzCameraId = 0;
    memset(&m_pOnvif->ptzCaps, 0, sizeof m_pOnvif->ptzCaps);
    memset(&m_pOnvif->ptzMedia, 0, sizeof m_pOnvif->ptzMedia);
}

// Fills the session from the cache or by connecting: 0 when it is ready, -1 when the camera's row
// could not be read, 1 when the camera is silent. A cache hit skips ConnectDevice and OpenMedia,
// so outdated addresses show only when a later command fails; that is why callers call
// ForgetPtzCamera on failure.
int CIPCControlModule::ConnectPtz(int nIPCID, PtzSession *s)
{
    // Read on each call, also before a cache hit, so the credentials come from the database while
    // only the addresses and the profile come from the cache.
    if (g_DBConfig.DBGetIpcByID(nIPCID, &s->row) != 0)
        return -1;
    OnvifState &st = *m_pOnvif;
    const IpcDevInfo &row = s->row;
    Qm_Namespace caps;
    Media media;
    memset(&media, 0, sizeof media);
    // 0 is the empty mark, so a camera id of 0 must not match it.
    if (nIPCID != 0 && st.ptzCameraId == nIPCID) {
        caps = st.ptzCaps;
        media = st.ptzMedia;
    } else {
        // Emptied before connecting, so a failed attempt leaves no other camera's data behind.
        ForgetPtzCamera();
        OnvifLink link;
        std::string service = OnvifServiceUrl(row.MOnvifIP, row.MOnvifPort);
        // Only silence ends the attempt. After Refused the capabilities are zeroed and OpenMedia
        // still gets its try, including the one on the device address.
        if (ConnectDevice(&link, service, row.MUserName, row.MPassword) == LinkResult::Silent) {
            WriteDebugLog("PTZ: camera %d at %s does not answer", nIPCID, service.c_str());
            return 1;
        }
        caps = link.caps;
        // The cache is filled only when the profile was read as well; otherwise the next operation
        // connects anew.
        if (OpenMedia(&link) == 0 && link.media->LoadMediaInfo(&media, 1) == 0) {
            st.ptzCameraId = nIPCID;
            st.ptzCaps = caps;
            st.ptzMedia = media;
        } else {
            // The PTZ calls then fail without sending; the picture calls
            // need no profile.
            WriteDebugLog("PTZ: camera %d gave no media profile", nIPCID);
            memset(&media, 0, sizeof media);
        }
    }
    if (media.szSourceToken[0])
        s->source = media.szSourceToken;
    s->ptz.Init_Ptz(caps.szPtzUrl, row.MUserName, row.MPassword, &media, caps.szImagingUrl);
    s->image.Init_Image(caps.szImagingUrl, row.MUserName, row.MPassword);
    return 0;
}

// The sign of nValue gives the direction and its size the speed in tenths of the camera's maximum.
// Returns 0 when FocusMove succeeded.
int CIPCControlModule::MovePtzFocus(PtzSession &s, int nValue)
{
    FocusOption option;
    memset(&option, 0, sizeof option);
    cv_strncpy(option.szToken, s.source.c_str(), sizeof option.szToken);
    // Assumed when the camera answers but gives no focus range. When it did not answer at all, the
    // move is not attempted.
    float min = -1.0f, max = 1.0f;
    if (s.image.GetFocusOption(&option) == 0) {
        min = option.fSpeedMin;
        max = option.fSpeedMax;
    } else if (!onvifcore::LastRequestAnswered()) {
        return -1;
    }
    FocusMoveInfo move;
    memset(&move, 0, sizeof move);
    cv_strncpy(move.szToken, s.source.c_str(), sizeof move.szToken);
    float speed = nValue * max / 10.0f;
    // Both directions scale by max, and min only limits the result. On -1 to 1, a value of 5 gives
    // 0.5, -5 gives -0.5, and 15 gives 1.5, cut to 1.
    move.fSpeed = speed < min ? min : speed > max ? max : speed;
    return s.image.FocusMove(&move);
}

// Sets one picture setting, or all four, to a percentage. SetImageInfo is given all four values at
// once, so the settings not being changed are filled in from their stored percentages or, failing
// that, from the camera's current values.
int CIPCControlModule::SetPicture(PtzSession &s, int nAction, int nValue)
{
    int id = s.row.MIPCID;
    ImagingOption option;
    memset(&option, 0, sizeof option);
    cv_strncpy(option.szToken, s.source.c_str(), sizeof option.szToken);
    bool ranged = s.image.GetImageOption(&option) == 0;
    if (!ranged && !onvifcore::LastRequestAnswered())
        return -1;
    const float given[8] = {option.fBrightnessMin, option.fBrightnessMax, option.fContrastMin,
                            option.fContrastMax,   option.fSaturationMin, option.fSaturationMax,
                            option.fSharpnessMin,  option.fSharpnessMax};
    int stored[8];
    for (int i = 0; i < 8; i++) {
        if (ranged) {
            // The camera's bounds are stored without their fraction, to serve on a later call when
            // the camera gives none.
            stored[i] = (int)given[i];
            g_DBConfig.DBModifyIpcInfoValue(id, kRangeColumns[i], stored[i]);
        } else if (g_DBConfig.DBGetIpcInfoValue(id, kRangeColumns[i], &stored[i]) != 0) {
            // A negative bound tells UsablePictureRange to use its default on that side.
            stored[i] = -1;
        }
    }
    int percent = nValue < 0 ? 0 : nValue > 100 ? 100 : nValue;
    // Actions 85 to 88 each change the setting at index action - 85; 89 gives all four the same
    // percentage.
    bool changed[4] = {nAction == 85, nAction == 86, nAction == 87, nAction == 88};
    if (nAction == 89)
        changed[0] = changed[1] = changed[2] = changed[3] = true;
    double values[4];
    bool known[4];
    bool unknown = false;
    for (int i = 0; i < 4; i++) {
        PictureRange r = UsablePictureRange(ranged, given[2 * i], given[2 * i + 1], stored[2 * i], stored[2 * i + 1]);
        int p = percent;
        // A setting being changed skips the database read and keeps the requested percentage in p;
        // the others replace p with their stored one.
        known[i] = changed[i] || g_DBConfig.DBGetIpcInfoValue(id, kPercentColumns[i], &p) == 0;
        // For a setting that is not known this is only a placeholder, replaced below by the
        // camera's own value.
        values[i] = PercentToPicture(p, r);
        unknown = unknown || !known[i];
    }
    ImagingInfo info;
    memset(&info, 0, sizeof info);
    cv_strncpy(info.szToken, s.source.c_str(), sizeof info.szToken);
    if (unknown) {
        // No stored percentage (no information rows yet): the others keep the
        // camera's own values.
        ImagingInfo now;
        memset(&now, 0, sizeof now);
        cv_strncpy(now.szToken, s.source.c_str(), sizeof now.szToken);
        // Without the current values the unknown settings would be sent as placeholders, so
        // nothing is written to the camera.
        if (s.image.GetImageInfo(&now) != 0)
            return -1;
        const float current[4] = {now.fBrightness, now.fContrast, now.fSaturation, now.fSharpness};
        for (int i = 0; i < 4; i++)
            if (!known[i])
                values[i] = current[i];
    }
    info.fBrightness = (float)values[0];
    info.fContrast = (float)values[1];
    info.fSaturation = (float)values[2];
    info.fSharpness = (float)values[3];
    if (s.image.SetImageInfo(&info) != 0)
        return -1;
    // Stored only after the camera took the values, so a refused change leaves the old
    // percentages. The limited percentage is stored: a request of 120 is kept as 100.
    for (int i = 0; i < 4; i++)
        if (changed[i])
            g_DBConfig.DBModifyIpcInfoValue(id, kPercentColumns[i], percent);
    return 0;
}

// Runs one client command. -1 means only that the camera's row could not be read; a silent camera
// or a failed command still returns 0, and the failure shows in the log and in the emptied cache.
int CIPCControlModule::ControlIpc(int nIPCID, int nAction, int nValue, const char *szParam)
{
    if (!IsCameraAction(nAction)) {
        // An action that does not reach the camera is only checked for an existing camera row.
        IpcDevInfo row;
        memset(&row, 0, sizeof row);
        return g_DBConfig.DBGetIpcByID(nIPCID, &row) == 0 ? 0 : -1;
    }
    PtzSession s;
    int connected = ConnectPtz(nIPCID, &s);
    if (connected < 0)
        return -1;
    if (connected > 0)
        return 0;   // not reached: nothing goes back to the client
    int rc = -1;
    char tour[64];
    switch (nAction) {
    case 10:
    case 11:
        // Both focus actions share one call; action 11 reverses the direction by negating the
        // value.
        rc = MovePtzFocus(s, nAction == 10 ? nValue : -nValue);
        break;
    case 12:
    case 13:
        // Actions 12 and 13 become commands 2 and 3.
        rc = s.ptz.SendPtzCmd(nAction - 10, nValue);
        break;
    case 80: case 81: case 82: case 83: case 84:
        // Actions 80 to 84 become commands 4 to 8.
        rc = s.ptz.SendPtzCmd(nAction - 76, nValue);
        break;
    case 85: case 86: case 87: case 88: case 89:
        rc = SetPicture(s, nAction, nValue);
        break;
    case 103: rc = s.ptz.StopQmPtz(); break;
    case 105: rc = s.ptz.GotoPreset(nValue); break;
    case 106: rc = s.ptz.SetPreset(nValue); break;
    case 107: rc = s.ptz.RemovePreset(nValue); break;
    case 108: rc = s.ptz.RenamePreset(nValue, szParam); break;
    case 109: rc = s.ptz.SendPtzCmd(12, nValue); break;
    // Goes through the imaging service with the same source that MovePtzFocus names, not through
    // the PTZ service.
    case 110: rc = s.image.Stop(s.source.c_str()); break;
    case 111: rc = s.ptz.SendPtzCmd(13, nValue); break;
    case 114: rc = s.ptz.PlayPresetTour(nValue); break;
    case 115: rc = s.ptz.StopPresetTour(nValue); break;
    case 117:
        // Removal goes by name, not number: a value of 3 removes "Tour_3".
        snprintf(tour, sizeof tour, "Tour_%d", nValue);
        rc = s.ptz.RemovePresetTour(tour);
        break;
    default:   // 0 to 9
        rc = s.ptz.MoveQmPtz(nAction, nValue);
        break;
    }
    // The excepted actions fail without contacting the camera; emptying the cache for them would
    // cost a needless reconnect at the next command.
    if (rc != 0 && !SendsNothing(nAction)) {
        WriteDebugLog("ControlIpc(id:%d) action %d failed; the camera's addresses are asked again next time", nIPCID,
                      nAction);
        ForgetPtzCamera();
    }
    return 0;
}

int CIPCControlModule::GetPtzPresets(int nIPCID, PresetEntry *entries, int nCapacity)
{
    if (!entries || nCapacity <= 0)
        return -1;
    PtzSession s;
    // Unlike in ControlIpc, a silent camera is an error here, as the caller would otherwise take
    // its unchanged entries for an answer.
    if (ConnectPtz(nIPCID, &s) != 0)
        return -1;
    // The caller's entries are copied in first and all nCapacity are copied back, so a slot that
    // the call does not fill returns as it was given. On failure the caller's array stays
    // untouched.
    std::vector<PresetInfo> presets((size_t)nCapacity);
    for (int i = 0; i < nCapacity; i++) {
        presets[i].nToken = entries[i].nToken;
        cv_strncpy(presets[i].szName, entries[i].szName, sizeof presets[i].szName);
    }
    if (s.ptz.GetPtzPresets(presets.data(), nCapacity) != 0) {
        ForgetPtzCamera();
        return -1;
    }
    for (int i = 0; i < nCapacity; i++) {
        entries[i].nToken = presets[i].nToken;
        cv_strncpy(entries[i].szName, presets[i].szName, sizeof entries[i].szName);
    }
    return 0;
}

int CIPCControlModule::GetPresetTours(int nIPCID, TourEntry *entries, int nCapacity)
{
    if (!entries || nCapacity <= 0)
        return -1;
    PtzSession s;
    if (ConnectPtz(nIPCID, &s) != 0)
        return -1;
    std::vector<PresetTourInfo> tours((size_t)nCapacity);
    for (int i = 0; i < nCapacity; i++) {
        cv_strncpy(tours[i].szName, entries[i].szName, sizeof tours[i].szName);
        tours[i].nToken = entries[i].nToken;
        // flags[0] carries the usable mark and flags[1] the running mark, here and in the copy
        // back.
        tours[i].bUsable = entries[i].flags[0];
        tours[i].bRunning = entries[i].flags[1];
    }
    if (s.ptz.GetPresetTours(tours.data(), nCapacity) != 0) {
        ForgetPtzCamera();
        return -1;
    }
    for (int i = 0; i < nCapacity; i++) {
        cv_strncpy(entries[i].szName, tours[i].szName, sizeof entries[i].szName);
        entries[i].nToken = tours[i].nToken;
        entries[i].flags[0] = tours[i].bUsable;
        entries[i].flags[1] = tours[i].bRunning;
    }
    return 0;
}

namespace {
// Copies field by field between the two point types; a negative count gives an empty vector.
std::vector<TourInfo> ToTourInfo(const TourPoint *points, int count)
{
    std::vector<TourInfo> out((size_t)(count > 0 ? count : 0));
    for (int i = 0; i < count; i++)
        out[i] = TourInfo{points[i].nPreset, points[i].nSpeed, points[i].nTime};
    return out;
}
} // namespace

int CIPCControlModule::GetPresetTour(int nIPCID, const char *szTourName, TourPoint *points, int nCapacity)
{
    if (!szTourName || !points || nCapacity <= 0)
        return -1;
    PtzSession s;
    if (ConnectPtz(nIPCID, &s) != 0)
        return -1;
    // The points go in as well as out, so those the camera call leaves alone keep the caller's
    // values.
    std::vector<TourInfo> tour = ToTourInfo(points, nCapacity);
    if (s.ptz.GetPresetTour(szTourName, tour.data(), nCapacity) != 0) {
        ForgetPtzCamera();
        return -1;
    }
    for (int i = 0; i < nCapacity; i++)
        points[i] = TourPoint{tour[i].nPreset, tour[i].nSpeed, tour[i].nTime};
    return 0;
}

// Shared body of ModifyPresetTour and AddPresetTour, which differ only in the final call. A count
// of 0 is accepted, but points must not be null even then.
int CIPCControlModule::WritePresetTour(int nIPCID, const char *szTourName, const TourPoint *points, int nCount,
                                       bool add)
{
    if (!szTourName || !points || nCount < 0)
        return -1;
    PtzSession s;
    if (ConnectPtz(nIPCID, &s) != 0)
        return -1;
    std::vector<TourInfo> tour = ToTourInfo(points, nCount);
    TourInfo none{};   // a tour of no points still names its points
    // data() of an empty vector may be null, so an empty tour passes the address of one zeroed
    // point while nCount stays 0.
    TourInfo *spots = tour.empty() ? &none : tour.data();
    int rc = add ? s.ptz.AddPresetTour(szTourName, spots, nCount) : s.ptz.ModifyPresetTour(szTourName, spots, nCount);
    if (rc != 0) {
        // The failure may come from outdated cached addresses, so the next operation asks for them
        // again.
        ForgetPtzCamera();
        return -1;
    }
    return 0;
}

int CIPCControlModule::ModifyPresetTour(int nIPCID, const char *szTourName, const TourPoint *points, int nCount)
{
    return WritePresetTour(nIPCID, szTourName, points, nCount, false);
}

int CIPCControlModule::AddPresetTour(int nIPCID, const char *szTourName, const TourPoint *points, int nCount)
{
    return WritePresetTour(nIPCID, szTourName, points, nCount, true);
}

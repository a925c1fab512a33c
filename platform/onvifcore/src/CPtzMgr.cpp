/*
 * Drives a camera through the ONVIF PTZ service, turning the client's preset numbers, tour numbers
 * and step speeds into the tokens and fractions a camera understands. Init_Ptz has to come first:
 * it creates the SOAP session and stores the profile and source tokens that later requests are
 * built from. PTZ requests pass Ready, are filled in by a Build function and go out through the
 * session; a refusal decided here returns -1. Preset numbers are matched to camera tokens in a
 * PresetNumbering reached under NumberingKey, which LoadPresets feeds from the camera's list. Tour
 * tokens are not kept: each tour operation looks its tour up by name again.
 */
#include "onvifcore/CPtzMgr.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <stdio.h>
#include <string.h>

#include "CameraHosts.h"
#include "PresetNumbers.h"
#include "PtzMessages.h"
#include "SoapSession.h"
#include "cv_common.h"
#include "onvifcore/CImage.h"

namespace onvifcore {

namespace {

// A position within this of a preset's counts as standing at it.
const float kAtPresetTolerance = 0.01f;

struct Direction {
    float pan, tilt, zoom;
};
// Indexed directly by MoveQmPtz's nDirection, so the row order is part of the client's protocol
// and rows may only be appended. Positive values mean right, up and zoom in. Each row moves either
// pan and tilt or zoom, never both; row 4, for instance, is left and up together.
const Direction kDirections[] = {
    {0, 1, 0},  {0, -1, 0}, {-1, 0, 0}, {1, 0, 0},  {-1, 1, 0},
    {1, 1, 0},  {-1, -1, 0}, {1, -1, 0}, {0, 0, -1}, {0, 0, 1},
};

std::mutex g_SaidMutex;
std::set<std::string> g_Said;   // camera and command already logged; guarded by g_SaidMutex

// Logs a command without an ONVIF form the first time it is seen for a camera. insert reports true
// only for a new key, and the set is process-wide, so a second CPtzMgr on the same URL stays quiet
// too.
void SayOnce(const std::string &camera, int command, const char *what)
{
    std::lock_guard<std::mutex> lock(g_SaidMutex);
    if (g_Said.insert(camera + "#" + std::to_string(command)).second)
        cv_debug_print("onvif %s: %s has no ONVIF form, nothing sent", RedactUrl(camera).c_str(), what);
}

// Takes the number from a name of the exact form Tour_N, else from the token.
int TourNumber(const std::string &name, const std::string &token)
{
    int number = 0;
    char rest = 0;
    // The extra %c detects trailing text: "Tour_7" converts one item and gives 7, while "Tour_7b"
    // converts two and falls through to the token. "Tour_0" falls through as well, since numbers
    // start at 1.
    if (sscanf(name.c_str(), "Tour_%d%c", &number, &rest) == 1 && number > 0)
        return number;
    return PresetNumbering::DecimalToken(token);
}

// A tour point's speed: the client's steps 1..40, the camera's 0..1.
const int kTourSpeedSteps = 40;

// Must stay in step with the pattern in TourNumber, because OperateTour finds a tour by this name.
std::string TourName(int number)
{
    return "Tour_" + std::to_string(number);
}

} // namespace

// Starts with a session that has no URL, so m_pSession can be dereferenced before Init_Ptz and
// Ready turns the requests down.
CPtzMgr::CPtzMgr() : m_pSession(new SoapSession("", "", ""))
{
}

CPtzMgr::~CPtzMgr() = default;

// Can be called again to switch cameras, as each member set here is replaced. Returns -1 only for
// a missing service URL; a missing profile is accepted here and stops PTZ requests later, in
// Ready.
int CPtzMgr::Init_Ptz(const char *szUrl, const char *szUser, const char *szPassword, const Media *pMedia,
                      const char *szImagingUrl)
{
    m_pSession.reset(new SoapSession(szUrl, szUser, szPassword));
    // strnlen bounds the read to the array, so a token that fills it without a terminating zero is
    // still copied correctly.
    m_Profile = pMedia ? std::string(pMedia->szProfileToken, strnlen(pMedia->szProfileToken, sizeof pMedia->szProfileToken))
                       : std::string();
    m_Source = pMedia ? std::string(pMedia->szSourceToken, strnlen(pMedia->szSourceToken, sizeof pMedia->szSourceToken))
                      : std::string();
    // Without an imaging URL m_pImage is null, which SendPtzCmd and SetTimeouts check for.
    m_pImage.reset(szImagingUrl && szImagingUrl[0] ? new CImage(szImagingUrl, szUser, szPassword) : nullptr);
    return m_pSession->HasUrl() ? 0 : -1;
}

// Acts on the session and imaging objects that exist now. Init_Ptz replaces both, so call this
// after it.
void CPtzMgr::SetTimeouts(int nConnectMs, int nTotalMs)
{
    m_pSession->SetTimeouts(nConnectMs, nTotalMs);
    if (m_pImage)
        m_pImage->SetTimeouts(nConnectMs, nTotalMs);
}

// Gate for PTZ requests, which need both a service URL and a profile token. The argument serves
// only the log.
bool CPtzMgr::Ready(const char *what) const
{
    if (m_pSession->HasUrl() && !m_Profile.empty())
        return true;
    cv_debug_print("onvif %s: no PTZ service or no media profile, nothing sent", what);
    return false;
}

std::string CPtzMgr::NumberingKey() const
{
    return RedactUrl(m_pSession->Url()) + "#" + m_Profile;
}

int CPtzMgr::MoveQmPtz(int nDirection, int nSpeed)
{
    // The bounds check protects the table index below and follows the table's size by itself.
    if (nDirection < 0 || nDirection >= (int)(sizeof kDirections / sizeof kDirections[0]) || !Ready("ContinuousMove"))
        return -1;
    // Steps outside 1..10 are clamped, then scaled to the camera's 0..1. Direction 4 at speed 5
    // gives pan -0.5 and tilt 0.5; speed 15 counts as 10 and gives 1.0.
    int speed = nSpeed < 1 ? 1 : nSpeed > 10 ? 10 : nSpeed;
    float v = speed / 10.0f;
    const Direction &d = kDirections[nDirection];
    bool zoom = d.zoom != 0;
    SoapRequest request("tptz", "ContinuousMove");
    // The two flags are opposites, so a zoom command carries no pan/tilt part and a pan/tilt
    // command no zoom part.
    BuildContinuousMove(request, m_Profile, !zoom, d.pan * v, d.tilt * v, zoom, d.zoom * v);
    return m_pSession->Call(request);
}

int CPtzMgr::StopQmPtz()
{
    if (!Ready("Stop"))
        return -1;
    SoapRequest request("tptz", "Stop");
    BuildStop(request, m_Profile);
    return m_pSession->Call(request);
}

// Commands fall into three groups: those with no ONVIF form are logged once and refused, light and
// wiper become auxiliary commands on the PTZ service, and focus mode goes to the imaging service.
int CPtzMgr::SendPtzCmd(int nCommand, int /*nValue*/)
{
    const char *auxiliary = nullptr;
    switch (nCommand) {
    case PTZ_CMD_IRIS_CLOSE:
    case PTZ_CMD_IRIS_OPEN:
        SayOnce(m_pSession->Url(), nCommand, "iris");
        return -1;
    case PTZ_CMD_AUTO_SCAN:
        SayOnce(m_pSession->Url(), nCommand, "auto scan");
        return -1;
    case PTZ_CMD_LIGHT_OFF: auxiliary = "tt:IRLamp|Off"; break;
    case PTZ_CMD_LIGHT_ON: auxiliary = "tt:IRLamp|On"; break;
    case PTZ_CMD_WIPER_OFF: auxiliary = "tt:Wiper|Off"; break;
    case PTZ_CMD_WIPER_ON: auxiliary = "tt:Wiper|On"; break;
    case PTZ_CMD_AUTO_FOCUS:
    case PTZ_CMD_MANUAL_FOCUS:
        // Focus needs the video source token rather than the profile, so it returns before the
        // Ready check and works without a PTZ service.
        if (!m_pImage || m_Source.empty()) {
            cv_debug_print("onvif focus mode: no imaging service or video source, nothing sent");
            return -1;
        }
        return m_pImage->SetFocusMode(m_Source.c_str(), nCommand == PTZ_CMD_AUTO_FOCUS);
    default:
        return -1;
    }
    if (!Ready("SendAuxiliaryCommand"))
        return -1;
    SoapRequest request("tptz", "SendAuxiliaryCommand");
    BuildAuxiliary(request, m_Profile, auxiliary);
    return m_pSession->Call(request);
}

// Fetches the camera's presets and teaches their tokens to the numbering, so that NumberOf and
// TokenOf can answer for them afterwards. Callers check Ready first.
int CPtzMgr::LoadPresets(std::vector<PtzPreset> *presets)
{
    SoapRequest request("tptz", "GetPresets");
    BuildProfile(request, m_Profile);
    SoapAnswer answer;
    if (m_pSession->Call(request, &answer) != 0 || !ParsePresets(answer, presets))
        return -1;
    std::vector<std::string> tokens;
    for (const PtzPreset &p : *presets)
        tokens.push_back(p.token);
    WithPresetNumbering(NumberingKey(), [&](PresetNumbering &n) {
        n.Learn(tokens);
        return 0;
    });
    return 0;
}

// Finds the token for a preset number, asking the camera only when needed. An empty result means
// either that the number is unknown or that the list could not be fetched.
std::string CPtzMgr::PresetToken(int nPreset, std::vector<PtzPreset> *presets)
{
    std::string key = NumberingKey();
    std::string token = WithPresetNumbering(key, [&](PresetNumbering &n) { return n.TokenOf(nPreset); });
    // A known token saves the round trip, but a caller that passes presets wants the list itself,
    // so the camera is asked regardless.
    if (!token.empty() && !presets)
        return token;
    std::vector<PtzPreset> listed;
    if (LoadPresets(presets ? presets : &listed) != 0)
        return "";
    // Looked up again because LoadPresets may just have taught the numbering this token.
    return WithPresetNumbering(key, [&](PresetNumbering &n) { return n.TokenOf(nPreset); });
}

std::string CPtzMgr::KnownPreset(int nPreset, const char *what)
{
    if (!Ready(what))
        return "";
    std::string token = PresetToken(nPreset, nullptr);
    if (token.empty())
        cv_debug_print("onvif %s: the camera has no preset %d", what, nPreset);
    return token;
}

int CPtzMgr::GotoPreset(int nPreset)
{
    std::string token = KnownPreset(nPreset, "GotoPreset");
    if (token.empty())
        return -1;
    SoapRequest request("tptz", "GotoPreset");
    BuildPresetToken(request, m_Profile, token);
    return m_pSession->Call(request);
}

// Stores the current position under nPreset, overwriting the preset if the number has a token and
// creating one otherwise.
int CPtzMgr::SetPreset(int nPreset)
{
    if (nPreset <= 0 || !Ready("SetPreset"))
        return -1;
    std::vector<PtzPreset> presets;
    // Passing the list forces a fetch, which is needed to find the preset's present name.
    std::string token = PresetToken(nPreset, &presets);
    std::string name;
    for (const PtzPreset &p : presets)
        if (p.token == token)
            name = p.name;
    // Stored again under its token it keeps its name; a new one gets a name,
    // which is what marks a preset as set for the operators.
    if (token.empty() || name.empty())
        name = "Preset_" + std::to_string(nPreset);
    SoapRequest request("tptz", "SetPreset");
    BuildSetPreset(request, m_Profile, token, name);
    SoapAnswer answer;
    if (m_pSession->Call(request, &answer) != 0)
        return -1;
    std::string made;
    // The camera picks the token of a new preset. If that token does not itself read as nPreset,
    // the pair is bound explicitly, or later calls would not find the preset under the number the
    // client chose.
    if (token.empty() && ParseSetPreset(answer, &made) && PresetNumbering::DecimalToken(made) != nPreset)
        WithPresetNumbering(NumberingKey(), [&](PresetNumbering &n) {
            n.Bind(nPreset, made);
            return 0;
        });
    return 0;
}

int CPtzMgr::RemovePreset(int nPreset)
{
    std::string token = KnownPreset(nPreset, "RemovePreset");
    if (token.empty())
        return -1;
    SoapRequest request("tptz", "RemovePreset");
    BuildPresetToken(request, m_Profile, token);
    if (m_pSession->Call(request) != 0)
        return -1;
    // Forgotten only after the camera has accepted the removal, so a failed call leaves the number
    // usable.
    WithPresetNumbering(NumberingKey(), [&](PresetNumbering &n) {
        n.Forget(nPreset);
        return 0;
    });
    return 0;
}

// Renames by sending SetPreset with the old token and the new name, which is why the camera's
// position has to be checked first.
int CPtzMgr::RenamePreset(int nPreset, const char *szName)
{
    if (!szName || !szName[0] || !Ready("RenamePreset"))
        return -1;
    std::vector<PtzPreset> presets;
    std::string token = PresetToken(nPreset, &presets);
    // Points into presets, which must not change while it is in use.
    const PtzPreset *preset = nullptr;
    for (const PtzPreset &p : presets)
        if (p.token == token)
            preset = &p;
    if (!preset) {
        cv_debug_print("onvif RenamePreset: the camera has no preset %d", nPreset);
        return -1;
    }
    SoapRequest status("tptz", "GetStatus");
    BuildProfile(status, m_Profile);
    SoapAnswer statusAnswer;
    PtzPosition now;
    if (m_pSession->Call(status, &statusAnswer) != 0 || !ParseStatus(statusAnswer, &now)) {
        cv_debug_print("onvif RenamePreset %d: the camera's position is unknown, not renamed", nPreset);
        return -1;
    }
    const PtzPosition &at = preset->position;
    // All three axes must agree within the tolerance, and a preset without a known position never
    // counts. With the preset's pan at 0.50, a camera at 0.505 passes and one at 0.52 is refused.
    bool standing = at.known && std::fabs(at.pan - now.pan) <= kAtPresetTolerance &&
                    std::fabs(at.tilt - now.tilt) <= kAtPresetTolerance &&
                    std::fabs(at.zoom - now.zoom) <= kAtPresetTolerance;
    if (!standing) {
        // Renaming stores the current position too: that would move the preset.
        cv_debug_print("onvif RenamePreset %d: the camera does not stand at the preset, not renamed", nPreset);
        return -1;
    }
    SoapRequest request("tptz", "SetPreset");
    BuildSetPreset(request, m_Profile, token, szName);
    return m_pSession->Call(request);
}

// Fills at most nSize records and returns 0, not a count; records beyond the camera's last preset
// are left untouched.
int CPtzMgr::GetPtzPresets(PresetInfo *pPresets, int nSize)
{
    if (!pPresets || nSize <= 0 || !Ready("GetPresets"))
        return -1;
    std::vector<PtzPreset> presets;
    if (LoadPresets(&presets) != 0)
        return -1;
    std::string key = NumberingKey();
    int i = 0;
    for (const PtzPreset &p : presets) {
        if (i >= nSize)
            break;
        pPresets[i].nToken = WithPresetNumbering(key, [&](PresetNumbering &n) { return n.NumberOf(p.token); });
        CopyText(pPresets[i].szName, sizeof pPresets[i].szName, p.name);
        i++;
    }
    return 0;
}

int CPtzMgr::LoadTours(std::vector<PtzTour> *tours)
{
    SoapRequest request("tptz", "GetPresetTours");
    BuildProfile(request, m_Profile);
    SoapAnswer answer;
    if (m_pSession->Call(request, &answer) != 0 || !ParsePresetTours(answer, tours))
        return -1;
    return 0;
}

// Fetches the tour list and compares names exactly; the first match wins if names repeat. token is
// written only on success.
int CPtzMgr::FindTour(const char *szName, std::string *token)
{
    std::vector<PtzTour> tours;
    if (!szName || LoadTours(&tours) != 0)
        return -1;
    for (const PtzTour &t : tours)
        if (t.name == szName) {
            *token = t.token;
            return 0;
        }
    cv_debug_print("onvif: the camera has no preset tour named %s", szName);
    return -1;
}

// Like GetPtzPresets, returns 0 rather than a count and leaves surplus records untouched.
int CPtzMgr::GetPresetTours(PresetTourInfo *pTours, int nSize)
{
    if (!pTours || nSize <= 0 || !Ready("GetPresetTours"))
        return -1;
    std::vector<PtzTour> tours;
    if (LoadTours(&tours) != 0)
        return -1;
    int i = 0;
    for (const PtzTour &t : tours) {
        if (i >= nSize)
            break;
        CopyText(pTours[i].szName, sizeof pTours[i].szName, t.name);
        pTours[i].nToken = TourNumber(t.name, t.token);
        pTours[i].bUsable = 1;
        pTours[i].bRunning = t.running ? 1 : 0;
        i++;
    }
    return 0;
}

// Needs two requests: the tour list to turn the name into a token, then the tour itself for its
// points.
int CPtzMgr::GetPresetTour(const char *szName, TourInfo *pPoints, int nSize)
{
    if (!szName || !pPoints || nSize <= 0 || !Ready("GetPresetTour"))
        return -1;
    std::string token;
    if (FindTour(szName, &token) != 0)
        return -1;
    SoapRequest request("tptz", "GetPresetTour");
    BuildTourToken(request, m_Profile, token);
    SoapAnswer answer;
    PtzTour tour;
    if (m_pSession->Call(request, &answer) != 0 || !ParsePresetTour(answer, &tour))
        return -1;
    std::string key = NumberingKey();
    int i = 0;
    for (const PtzTourSpot &spot : tour.spots) {
        if (i >= nSize)
            break;
        pPoints[i].nPreset = WithPresetNumbering(key, [&](PresetNumbering &n) {
            // A point may refer to a preset that was not listed yet, so its token is learnt on the
            // spot. Empty tokens, from points without a preset, are not learnt.
            if (n.NumberOf(spot.presetToken) < 0 && !spot.presetToken.empty())
                n.Learn({spot.presetToken});
            return n.NumberOf(spot.presetToken);
        });
        // Reverses the scaling in WriteTour. Rounding recovers the step if the camera shortens the
        // fraction: step 23 is 0.575, and a reported 0.57 gives 22.8, which truncation would turn
        // into 22.
        pPoints[i].nSpeed = (int)std::lround(spot.speed * (float)kTourSpeedSteps);
        pPoints[i].nTime = spot.staySeconds;
        i++;
    }
    return 0;
}

// Sends the name and all points of a tour in one ModifyPresetTour. Points without a positive
// preset number are skipped.
int CPtzMgr::WriteTour(const std::string &token, const char *szName, const TourInfo *pPoints, int nCount)
{
    PtzTour tour;
    tour.token = token;
    tour.name = szName;
    std::vector<PtzPreset> presets;
    bool listed = false;
    for (int i = 0; i < nCount; i++) {
        if (pPoints[i].nPreset <= 0)
            continue;
        std::string key = NumberingKey();
        std::string preset = WithPresetNumbering(key, [&](PresetNumbering &n) { return n.TokenOf(pPoints[i].nPreset); });
        // The list is fetched at most once per tour. After that the numbering knows every listed
        // token, so a number that is still unresolved does not exist on the camera.
        if (preset.empty() && !listed) {
            listed = true;
            preset = PresetToken(pPoints[i].nPreset, &presets);
        }
        // One unknown preset rejects the whole tour before anything is sent, so the tour on the
        // camera stays as it was.
        if (preset.empty()) {
            cv_debug_print("onvif preset tour %s: the camera has no preset %d", szName, pPoints[i].nPreset);
            return -1;
        }
        PtzTourSpot spot;
        spot.presetToken = preset;
        // The patrol editor's speeds 1..40 span the camera's speed space, which ends at 1.
        int steps = std::clamp(pPoints[i].nSpeed, 1, kTourSpeedSteps);
        // Step 20 becomes 0.5; 0 is clamped to step 1 and becomes 0.025; 60 is clamped to 40 and
        // becomes 1.
        spot.speed = (float)steps / (float)kTourSpeedSteps;
        spot.staySeconds = pPoints[i].nTime < 0 ? 0 : pPoints[i].nTime;
        tour.spots.push_back(spot);
    }
    SoapRequest request("tptz", "ModifyPresetTour");
    BuildModifyPresetTour(request, m_Profile, tour);
    return m_pSession->Call(request);
}

int CPtzMgr::ModifyPresetTour(const char *szName, const TourInfo *pPoints, int nCount)
{
    if (!szName || !pPoints || nCount < 0 || !Ready("ModifyPresetTour"))
        return -1;
    std::string token;
    if (FindTour(szName, &token) != 0)
        return -1;
    return WriteTour(token, szName, pPoints, nCount);
}

// Creation takes no name or points, only returning a token, so the tour is created first and then
// filled by WriteTour.
int CPtzMgr::AddPresetTour(const char *szName, const TourInfo *pPoints, int nCount)
{
    if (!szName || !pPoints || nCount < 0 || !Ready("CreatePresetTour"))
        return -1;
    SoapRequest request("tptz", "CreatePresetTour");
    BuildProfile(request, m_Profile);
    SoapAnswer answer;
    std::string token;
    if (m_pSession->Call(request, &answer) != 0 || !ParseCreatePresetTour(answer, &token))
        return -1;
    if (WriteTour(token, szName, pPoints, nCount) == 0)
        return 0;
    // No nameless tour is left behind.
    SoapRequest remove("tptz", "RemovePresetTour");
    // The outcome of the removal is ignored, as the caller gets -1 for the failed write either
    // way.
    BuildTourToken(remove, m_Profile, token);
    m_pSession->Call(remove);
    return -1;
}

// Turns the number into the name Tour_N and that into a token, so the tour must carry this name on
// the camera.
int CPtzMgr::OperateTour(int nTour, const char *operation)
{
    if (!Ready("OperatePresetTour"))
        return -1;
    std::string token;
    if (FindTour(TourName(nTour).c_str(), &token) != 0)
        return -1;
    SoapRequest request("tptz", "OperatePresetTour");
    BuildOperatePresetTour(request, m_Profile, token, operation);
    return m_pSession->Call(request);
}

int CPtzMgr::PlayPresetTour(int nTour)
{
    return OperateTour(nTour, "Start");
}

int CPtzMgr::StopPresetTour(int nTour)
{
    return OperateTour(nTour, "Stop");
}

int CPtzMgr::RemovePresetTour(const char *szName)
{
    if (!szName || !Ready("RemovePresetTour"))
        return -1;
    std::string token;
    if (FindTour(szName, &token) != 0)
        return -1;
    SoapRequest request("tptz", "RemovePresetTour");
    BuildTourToken(request, m_Profile, token);
    return m_pSession->Call(request);
}

} // namespace onvifcore

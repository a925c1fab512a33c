// The camera's PTZ service: moves, presets, preset tours and auxiliary
// commands of one media profile. Init_Ptz gives it the PTZ service address,
// the credentials and the profile (Media::szProfileToken); a few commands
// need the imaging service too (its address as the fifth argument).
//
// Preset numbers: a preset whose token is a decimal number has that number;
// presets with other tokens get numbers of their own, per camera and profile,
// in the order they are first seen, kept for the life of the process.
// Tours are found by their names. Results and threading as for CDeviceMgr.
#ifndef ONVIFCORE_CPTZMGR_H
#define ONVIFCORE_CPTZMGR_H

#include <memory>
#include <string>
#include <vector>

#include "onvifcore/OnvifRecords.h"

namespace onvifcore {

class SoapSession;
class CImage;
struct PtzPreset;
struct PtzTour;

// Directions of MoveQmPtz.
enum {
    PTZ_MOVE_UP = 0,
    PTZ_MOVE_DOWN = 1,
    PTZ_MOVE_LEFT = 2,
    PTZ_MOVE_RIGHT = 3,
    PTZ_MOVE_UP_LEFT = 4,
    PTZ_MOVE_UP_RIGHT = 5,
    PTZ_MOVE_DOWN_LEFT = 6,
    PTZ_MOVE_DOWN_RIGHT = 7,
    PTZ_ZOOM_OUT = 8,
    PTZ_ZOOM_IN = 9,
};

// Commands of SendPtzCmd.
enum {
    PTZ_CMD_IRIS_CLOSE = 2,        // no ONVIF form: nothing is sent
    PTZ_CMD_IRIS_OPEN = 3,         // no ONVIF form
    PTZ_CMD_AUTO_SCAN = 4,         // no ONVIF form
    PTZ_CMD_LIGHT_OFF = 5,         // auxiliary "tt:IRLamp|Off"
    PTZ_CMD_LIGHT_ON = 6,          // auxiliary "tt:IRLamp|On"
    PTZ_CMD_WIPER_OFF = 7,         // auxiliary "tt:Wiper|Off"
    PTZ_CMD_WIPER_ON = 8,          // auxiliary "tt:Wiper|On"
    PTZ_CMD_AUTO_FOCUS = 12,       // imaging: focus mode AUTO
    PTZ_CMD_MANUAL_FOCUS = 13,     // imaging: focus mode MANUAL
};

class ONVIFCORE_API CPtzMgr {
public:
    CPtzMgr();
    ~CPtzMgr();
    CPtzMgr(const CPtzMgr &) = delete;
    CPtzMgr &operator=(const CPtzMgr &) = delete;

    // Nothing is sent. -1 when szUrl is empty (a camera without PTZ service).
    // pMedia may be NULL or unloaded: the calls then fail without sending.
    int Init_Ptz(const char *szUrl, const char *szUser, const char *szPassword, const Media *pMedia,
                 const char *szImagingUrl = nullptr);
    void SetTimeouts(int nConnectMs, int nTotalMs);

    // ContinuousMove in a direction (PTZ_MOVE_*, PTZ_ZOOM_*) at speed/10,
    // speed taken into 1 to 10. Up is +tilt, right +pan, zoom in +zoom.
    int MoveQmPtz(int nDirection, int nSpeed);
    // Stop of pan, tilt and zoom.
    int StopQmPtz();
    // One PTZ_CMD_*; nValue is not used. The commands without ONVIF form send
    // nothing, are logged once per camera and return -1.
    int SendPtzCmd(int nCommand, int nValue);

    int GotoPreset(int nPreset);
    // Stores the current position under the preset: on its token when the
    // camera has it, else as a new preset named "Preset_N".
    int SetPreset(int nPreset);
    int RemovePreset(int nPreset);
    // The camera can rename only by storing the position again, so the name is
    // sent only while the camera stands at the preset; otherwise nothing is
    // changed and -1 comes back.
    int RenamePreset(int nPreset, const char *szName);
    // Fills up to nSize entries in the camera's order; the rest are untouched.
    int GetPtzPresets(PresetInfo *pPresets, int nSize);

    // Fills up to nSize entries; the rest are untouched.
    int GetPresetTours(PresetTourInfo *pTours, int nSize);
    // The points of the tour named szName, up to nSize; the rest untouched.
    int GetPresetTour(const char *szName, TourInfo *pPoints, int nSize);
    // Replaces the points of the tour named szName.
    int ModifyPresetTour(const char *szName, const TourInfo *pPoints, int nCount);
    // Creates a tour and gives it the name and the points.
    int AddPresetTour(const char *szName, const TourInfo *pPoints, int nCount);
    // Start and stop of the tour "Tour_N".
    int PlayPresetTour(int nTour);
    int StopPresetTour(int nTour);
    int RemovePresetTour(const char *szName);

private:
    bool Ready(const char *what) const;
    std::string NumberingKey() const;
    int LoadPresets(std::vector<PtzPreset> *presets);
    // The token of a preset number; lists the presets (into presets when
    // given, always then) when the number is not known yet.
    std::string PresetToken(int nPreset, std::vector<PtzPreset> *presets);
    // The token of a preset the camera has; empty (logged) when it has none.
    std::string KnownPreset(int nPreset, const char *what);
    int LoadTours(std::vector<PtzTour> *tours);
    int FindTour(const char *szName, std::string *token);
    int WriteTour(const std::string &token, const char *szName, const TourInfo *pPoints, int nCount);
    int OperateTour(int nTour, const char *operation);

    std::unique_ptr<SoapSession> m_pSession;
    std::unique_ptr<CImage> m_pImage;
    std::string m_Profile;         // the media profile the PTZ calls name
    std::string m_Source;          // its video source, for the focus mode
};

} // namespace onvifcore

#endif

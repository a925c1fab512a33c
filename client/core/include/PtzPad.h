// The PTZ pad's buttons and its behaviour, without widgets: presses, releases,
// clicks and timer ticks of the pad's buttons, the selected camera and the
// end of a hold come in; the requests to send come out (PtzCommand, to
// SendPtzCommand). Time is an argument (milliseconds of a monotonic clock),
// so tests step it.
//
// A held direction, zoom or focus button sends its action at the press and
// again each period (300 ms, 400 ms for zoom and focus). The hold belongs to
// the camera it started on: whatever ends it (the release, another camera
// selected, the pad hidden, a modal box, the focus gone) sends that camera
// its stop (103, or 110 for focus), and nothing of it reaches another camera.
// Only the press writes an operation-log row.
//
// One thread (the UI's).
#ifndef CLIENTCORE_PTZPAD_H
#define CLIENTCORE_PTZPAD_H

#include <stdint.h>

#include <vector>

#include "PtzControlCodes.h"

namespace clientcore {

// How a button acts.
enum class PtzButtonKind {
    Hold,     // press sends, repeats while held, release stops
    Iris,     // release sends 103, then the click sends 12 or 13
    Click,    // the click sends (auto focus)
    Toggle,   // the click sends by the button's state and flips it
};

struct PtzPadButton {
    int id;                    // control id
    const wchar_t *tipId;      // tool-tip text id and its default
    const wchar_t *tipDefault;
    int bitmap;
    int x, y;                  // 38 x 30 at this place
    PtzButtonKind kind;
    int action;                // press (Hold) or click (Iris, Click); Toggle: sent when the state is 0
    int repeatMs;              // Hold only
    int stop;                  // release (Hold, Iris); Toggle: sent when the state is 1
};

#define PTZ_BUTTON_WIDTH 38
#define PTZ_BUTTON_HEIGHT 30
#define PTZ_AUTO_SCAN_ID 1067
#define PTZ_BRUSH_ID 1125
#define PTZ_LIGHT_ID 940

// The 18 buttons in grid order (three columns, six rows).
const std::vector<PtzPadButton> &PtzPadButtons();
const PtzPadButton *FindPtzPadButton(int id);

class PtzPad {
public:
    // ---- the selected camera ---------------------------------------------------------------
    // Each ends a hold of another camera with that camera's stop.
    std::vector<PtzCommand> SetCameraId(int cameraId);
    std::vector<PtzCommand> SetServerId(int serverId);
    int CameraId() const { return m_nCameraId; }
    int ServerId() const { return m_nServerId; }
    // Auto scan, rain brush and light back to off.
    void ResetToggles();
    int ToggleState(int id) const;

    void SetSpeed(int speed);
    int Speed() const { return m_nSpeed; }

    // ---- the buttons ------------------------------------------------------------------------
    std::vector<PtzCommand> Press(int id, int64_t nowMs);
    std::vector<PtzCommand> Release(int id, int64_t nowMs);
    // reconnecting: the selected pane's channel is being reopened (no auto scan then).
    std::vector<PtzCommand> Click(int id, bool reconnecting);
    // The held button's repeat when its time has come; missed periods are
    // skipped, not sent in a burst.
    std::vector<PtzCommand> Tick(int64_t nowMs);
    // The pad hidden, a modal box, the focus gone: the hold ends with its stop.
    std::vector<PtzCommand> EndHold();

    bool Holding() const { return m_Hold.id != 0; }
    int HeldButton() const { return m_Hold.id; }
    // When the next repeat is due; -1 without a hold.
    int64_t NextDue() const { return Holding() ? m_Hold.due : -1; }

private:
    struct Hold {
        int id = 0;
        int serverId = -1;
        int cameraId = -1;
        int action = -1;
        int stop = -1;
        int periodMs = 0;
        int64_t due = 0;
    };
    PtzCommand Command(int serverId, int cameraId, int action, int log) const;
    bool Selected() const { return m_nServerId > 0 && m_nCameraId > 0; }
    void EndHoldOf(std::vector<PtzCommand> *out);

    int m_nCameraId = 0;
    int m_nServerId = 0;
    int m_nSpeed = PTZ_SPEED_DEFAULT;
    int m_nAutoScan = 0;
    int m_nBrush = 0;
    int m_nLight = 0;
    Hold m_Hold;
};

} // namespace clientcore

#endif

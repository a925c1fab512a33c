// The action and value words of CLT_IPC_CONTROL (command 50) for every sender
// in the client: the PTZ pad, the preset and patrol pages and their dialogs,
// the image panel. The client never drives a camera itself: each request goes
// to the camera's recording server, which carries it out.
//
// Pure table and checks; SendPtzCommand is the one way a request leaves.
#ifndef CLIENTCORE_PTZCONTROLCODES_H
#define CLIENTCORE_PTZCONTROLCODES_H

#include <string>

namespace clientcore {

class CServerMutualModule;

enum PtzCode {
    PTZ_UP = 0,
    PTZ_DOWN = 1,
    PTZ_LEFT = 2,
    PTZ_RIGHT = 3,
    PTZ_LEFT_UP = 4,
    PTZ_RIGHT_UP = 5,
    PTZ_LEFT_DOWN = 6,
    PTZ_RIGHT_DOWN = 7,
    PTZ_ZOOM_OUT = 8,
    PTZ_ZOOM_IN = 9,
    PTZ_FOCUS_MINUS = 10,
    PTZ_FOCUS_PLUS = 11,
    PTZ_IRIS_MINUS = 12,
    PTZ_IRIS_PLUS = 13,
    PTZ_AUTO_SCAN = 80,
    PTZ_LIGHT_OFF = 81,
    PTZ_LIGHT_ON = 82,
    PTZ_BRUSH_OFF = 83,
    PTZ_BRUSH_ON = 84,
    PTZ_BRIGHTNESS = 85,
    PTZ_CONTRAST = 86,
    PTZ_SATURATION = 87,
    PTZ_SHARPNESS = 88,
    PTZ_IMAGE_DEFAULTS = 89,
    PTZ_STOP = 103,
    PTZ_GOTO_PRESET = 105,
    PTZ_SET_PRESET = 106,
    PTZ_DELETE_PRESET = 107,
    PTZ_RENAME_PRESET = 108,
    PTZ_AUTO_FOCUS = 109,
    PTZ_STOP_FOCUS = 110,
    PTZ_START_PATROL = 114,
    PTZ_STOP_PATROL = 115,
    PTZ_DELETE_PATROL = 117,
};

#define PTZ_SPEED_MIN 1
#define PTZ_SPEED_MAX 10
#define PTZ_SPEED_DEFAULT 5
#define PTZ_PRESET_MAX 255
#define PTZ_PATROL_MAX 8
#define PTZ_IMAGE_MAX 100
#define PTZ_IMAGE_DEFAULT 50
// A preset name of action 108, in bytes of UTF-8 (the record's text holds
// 256 with its terminator).
#define PTZ_NAME_MAX_BYTES 255

// What the value word carries.
enum class PtzValue {
    Speed,     // the pad's speed, 1 to 10; only fills the word for what does not move
    Percent,   // an image value, 0 to 100
    Preset,    // 1 to 255
    Patrol,    // 1 to 8
};

struct PtzCodeInfo {
    int action;
    PtzValue value;
    const char *meaning;
};

// The code's row; NULL for a word no sender of the client uses.
const PtzCodeInfo *FindPtzCode(int action);

// One request for a camera of a server. log 0 for the repeats of a held
// button and the stop that ends the hold: one operation-log row per press.
struct PtzCommand {
    int serverId = -1;
    int cameraId = -1;   // the server's MIPCID (the channel's MNvrIpcID)
    int action = -1;
    int value = 0;
    std::string text;    // action 108 only: the new name, UTF-8
    int log = 1;
};

enum class PtzCheck {
    Ok,
    NoCamera,       // no server or camera chosen (ids below 1)
    UnknownAction,
    BadValue,       // a preset or patrol number out of range
    BadText,        // text on another action, or a name over 255 bytes
};

// Whether the command may go, and its value as it goes: speed clamped to 1..10
// and image values to 0..100; preset and patrol numbers are refused outside
// their ranges, never moved into them.
PtzCheck CheckPtzCommand(const PtzCommand &command, int *value);

// Sends the command to its server (an operation-log row first unless log is
// 0). 0 when it was sent; -1 when CheckPtzCommand refuses it or the server is
// not in the link's table.
int SendPtzCommand(CServerMutualModule &link, const PtzCommand &command);

// ---- the image panel ---------------------------------------------------------------------------------

enum ImageSlider { IMAGE_BRIGHTNESS = 0, IMAGE_CONTRAST, IMAGE_SATURATION, IMAGE_SHARPNESS, IMAGE_SLIDERS };

// The image panel's commands for its camera: a released slider sends its
// value, the reset button puts all four at 50 and sends 89. Nothing goes
// while the frame knows no database object for the server (connected or not):
// serverKnown answers that.
class CImagePanelCommands {
public:
    void SetCameraId(int cameraId) { m_nCameraId = cameraId; }
    void SetServerId(int serverId) { m_nServerId = serverId; }
    int CameraId() const { return m_nCameraId; }
    int ServerId() const { return m_nServerId; }
    // The command a released slider gives; action -1 when nothing is to go.
    PtzCommand SliderReleased(int slider, int position, bool serverKnown) const;
    // The sliders' positions after a reset (all 50) and the command; action
    // -1 when nothing is to go.
    PtzCommand Reset(int positions[IMAGE_SLIDERS], bool serverKnown) const;

private:
    int m_nCameraId = -1;
    int m_nServerId = -1;
};

} // namespace clientcore

#endif

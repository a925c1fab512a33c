/*
 * Checks PTZ commands before they go to the server and builds the commands of the image panel. The
 * code table ties each action to the kind of value it takes; CheckPtzCommand uses that kind to
 * clamp or refuse the value, and SendPtzCommand sends the checked value instead of the caller's.
 * The panel methods only return commands and leave the sending to their caller.
 */
#include "PtzControlCodes.h"

#include <string.h>

#include "CServerMutualModule.h"

namespace clientcore {

namespace {

const PtzCodeInfo kCodes[] = {
    {PTZ_UP, PtzValue::Speed, "move up"},
    {PTZ_DOWN, PtzValue::Speed, "move down"},
    {PTZ_LEFT, PtzValue::Speed, "move left"},
    {PTZ_RIGHT, PtzValue::Speed, "move right"},
    {PTZ_LEFT_UP, PtzValue::Speed, "move up and left"},
    {PTZ_RIGHT_UP, PtzValue::Speed, "move up and right"},
    {PTZ_LEFT_DOWN, PtzValue::Speed, "move down and left"},
    {PTZ_RIGHT_DOWN, PtzValue::Speed, "move down and right"},
    {PTZ_ZOOM_OUT, PtzValue::Speed, "zoom out"},
    {PTZ_ZOOM_IN, PtzValue::Speed, "zoom in"},
    {PTZ_FOCUS_MINUS, PtzValue::Speed, "focus minus"},
    {PTZ_FOCUS_PLUS, PtzValue::Speed, "focus plus"},
    {PTZ_IRIS_MINUS, PtzValue::Speed, "iris minus"},
    {PTZ_IRIS_PLUS, PtzValue::Speed, "iris plus"},
    {PTZ_AUTO_SCAN, PtzValue::Speed, "start auto scan"},
    {PTZ_LIGHT_OFF, PtzValue::Speed, "light off"},
    {PTZ_LIGHT_ON, PtzValue::Speed, "light on"},
    {PTZ_BRUSH_OFF, PtzValue::Speed, "rain brush off"},
    {PTZ_BRUSH_ON, PtzValue::Speed, "rain brush on"},
    {PTZ_BRIGHTNESS, PtzValue::Percent, "set brightness"},
    {PTZ_CONTRAST, PtzValue::Percent, "set contrast"},
    {PTZ_SATURATION, PtzValue::Percent, "set saturation"},
    {PTZ_SHARPNESS, PtzValue::Percent, "set sharpness"},
    {PTZ_IMAGE_DEFAULTS, PtzValue::Percent, "set all four image values"},
    {PTZ_STOP, PtzValue::Speed, "stop moving"},
    {PTZ_GOTO_PRESET, PtzValue::Preset, "go to preset"},
    {PTZ_SET_PRESET, PtzValue::Preset, "store the position as preset"},
    {PTZ_DELETE_PRESET, PtzValue::Preset, "delete preset"},
    {PTZ_RENAME_PRESET, PtzValue::Preset, "rename preset"},
    {PTZ_AUTO_FOCUS, PtzValue::Speed, "auto focus"},
    {PTZ_STOP_FOCUS, PtzValue::Speed, "stop focusing"},
    {PTZ_START_PATROL, PtzValue::Patrol, "start patrol"},
    {PTZ_STOP_PATROL, PtzValue::Patrol, "stop patrol"},
    {PTZ_DELETE_PATROL, PtzValue::Patrol, "delete patrol"},
};

int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// Indexed by the slider number given to SliderReleased, so the order here decides which image
// value each slider changes.
const int kSliderActions[IMAGE_SLIDERS] = {PTZ_BRIGHTNESS, PTZ_CONTRAST, PTZ_SATURATION, PTZ_SHARPNESS};

} // namespace

// Searches the table from the top and gives nullptr for an action it does not hold. The pointer
// leads into a constant table, so it stays valid and must not be freed.
const PtzCodeInfo *FindPtzCode(int action)
{
    for (const PtzCodeInfo &c : kCodes)
        if (c.action == action)
            return &c;
    return nullptr;
}

// The first failed test decides the result: ids, then action, then text, then value. *value is
// written only on Ok, and a null value pointer is allowed for a pure check.
PtzCheck CheckPtzCommand(const PtzCommand &command, int *value)
{
    if (command.serverId < 1 || command.cameraId < 1)
        return PtzCheck::NoCamera;
    const PtzCodeInfo *code = FindPtzCode(command.action);
    if (!code)
        return PtzCheck::UnknownAction;
    // A rename needs 1 to PTZ_NAME_MAX_BYTES bytes of text; any other action must come without
    // text.
    if (command.action == PTZ_RENAME_PRESET ? command.text.size() > PTZ_NAME_MAX_BYTES || command.text.empty()
                                            : !command.text.empty())
        return PtzCheck::BadText;
    // The text is sent through c_str(), so a zero byte inside it would cut the name short.
    if (command.action == PTZ_RENAME_PRESET && memchr(command.text.data(), '\0', command.text.size()))
        return PtzCheck::BadText;
    int v = command.value;
    switch (code->value) {
    // Speeds and percentages are pulled to the nearest limit, while preset and patrol numbers are
    // refused: a clamped number would address a different preset or patrol.
    case PtzValue::Speed: v = Clamp(v, PTZ_SPEED_MIN, PTZ_SPEED_MAX); break;
    case PtzValue::Percent: v = Clamp(v, 0, PTZ_IMAGE_MAX); break;
    case PtzValue::Preset:
        if (v < 1 || v > PTZ_PRESET_MAX)
            return PtzCheck::BadValue;
        break;
    case PtzValue::Patrol:
        if (v < 1 || v > PTZ_PATROL_MAX)
            return PtzCheck::BadValue;
        break;
    }
    if (value)
        *value = v;
    return PtzCheck::Ok;
}

int SendPtzCommand(CServerMutualModule &link, const PtzCommand &command)
{
    // A refused command and a failed send both give -1, so a caller who needs the reason must call
    // CheckPtzCommand itself.
    int value = 0;
    if (CheckPtzCommand(command, &value) != PtzCheck::Ok)
        return -1;
    return link.SendIpcControlMsgToServer(command.serverId, command.action, command.cameraId, value,
                                          command.text.c_str(), command.log) < 0
               ? -1
               : 0;
}

// ---- the image panel ---------------------------------------------------------------------------------

PtzCommand CImagePanelCommands::SliderReleased(int slider, int position, bool serverKnown) const
{
    // With an unknown server or a slider number out of range, the command goes back as
    // constructed, with no ids or action filled in.
    PtzCommand c;
    if (!serverKnown || slider < 0 || slider >= IMAGE_SLIDERS)
        return c;
    c.serverId = m_nServerId;
    c.cameraId = m_nCameraId;
    c.action = kSliderActions[slider];
    c.value = Clamp(position, 0, PTZ_IMAGE_MAX);
    return c;
}

PtzCommand CImagePanelCommands::Reset(int positions[IMAGE_SLIDERS], bool serverKnown) const
{
    // The positions return to the default even when the server is unknown; only the command is
    // then left unfilled.
    for (int i = 0; i < IMAGE_SLIDERS; i++)
        positions[i] = PTZ_IMAGE_DEFAULT;
    PtzCommand c;
    if (!serverKnown)
        return c;
    c.serverId = m_nServerId;
    c.cameraId = m_nCameraId;
    c.action = PTZ_IMAGE_DEFAULTS;
    // One value serves all four image settings, so a single command replaces four.
    c.value = PTZ_IMAGE_DEFAULT;
    return c;
}

} // namespace clientcore

/*
 * Turns presses, releases, clicks and timer ticks on the PTZ pad into commands, which the caller
 * must send in the order returned. A table gives each button its kind, its action and the action
 * that ends it. Press starts a hold, Tick repeats it, and Release, a new press or a change of
 * camera or server ends it with a stop. There is one hold at a time, and it remembers its own
 * server and camera.
 */
#include "PtzPad.h"

namespace clientcore {

namespace {

// Repeat periods of a held button, in milliseconds: movement, then zoom and focus.
const int kMoveMs = 300;
const int kLensMs = 400;
const int kColumns[3] = {35, 85, 135};

using K = PtzButtonKind;

std::vector<PtzPadButton> MakeButtons()
{
    // The last field is the action that ends or switches off the one before it, -1 where there is
    // none. The period before it matters for Hold buttons alone, as only they start a hold.
    return {
        {1060, L"900073", L"Left Up", 204, kColumns[0], 25, K::Hold, PTZ_LEFT_UP, kMoveMs, PTZ_STOP},
        {1059, L"900068", L"Up", 199, kColumns[1], 25, K::Hold, PTZ_UP, kMoveMs, PTZ_STOP},
        {1061, L"900074", L"Right Up", 205, kColumns[2], 25, K::Hold, PTZ_RIGHT_UP, kMoveMs, PTZ_STOP},
        {1062, L"900070", L"Left", 201, kColumns[0], 65, K::Hold, PTZ_LEFT, kMoveMs, PTZ_STOP},
        {PTZ_AUTO_SCAN_ID, L"900072", L"Auto Scan", 206, kColumns[1], 65, K::Toggle, PTZ_AUTO_SCAN, 0, PTZ_STOP},
        {1063, L"900071", L"Right", 202, kColumns[2], 65, K::Hold, PTZ_RIGHT, kMoveMs, PTZ_STOP},
        {1065, L"900075", L"Left Down", 207, kColumns[0], 105, K::Hold, PTZ_LEFT_DOWN, kMoveMs, PTZ_STOP},
        {1064, L"900069", L"Down", 203, kColumns[1], 105, K::Hold, PTZ_DOWN, kMoveMs, PTZ_STOP},
        {1066, L"900076", L"Right Down", 208, kColumns[2], 105, K::Hold, PTZ_RIGHT_DOWN, kMoveMs, PTZ_STOP},
        {1069, L"900077", L"Zoom-", 320, kColumns[0], 174, K::Hold, PTZ_ZOOM_OUT, kLensMs, PTZ_STOP},
        {1070, L"900078", L"Zoom+", 324, kColumns[1], 174, K::Hold, PTZ_ZOOM_IN, kLensMs, PTZ_STOP},
        {1104, L"900108", L"Auto Focus", 442, kColumns[2], 174, K::Click, PTZ_AUTO_FOCUS, 0, -1},
        {1071, L"900079", L"Focus-", 325, kColumns[0], 214, K::Hold, PTZ_FOCUS_MINUS, kLensMs, PTZ_STOP_FOCUS},
        {1072, L"900080", L"Focus+", 326, kColumns[1], 214, K::Hold, PTZ_FOCUS_PLUS, kLensMs, PTZ_STOP_FOCUS},
        {PTZ_BRUSH_ID, L"900083", L"RainBrush", 329, kColumns[2], 214, K::Toggle, PTZ_BRUSH_ON, 0, PTZ_BRUSH_OFF},
        {1073, L"900081", L"Iris-", 327, kColumns[0], 254, K::Iris, PTZ_IRIS_MINUS, 0, PTZ_STOP},
        {1074, L"900082", L"Iris+", 328, kColumns[1], 254, K::Iris, PTZ_IRIS_PLUS, 0, PTZ_STOP},
        {PTZ_LIGHT_ID, L"900084", L"Light", 330, kColumns[2], 254, K::Toggle, PTZ_LIGHT_ON, 0, PTZ_LIGHT_OFF},
    };
}

} // namespace

const std::vector<PtzPadButton> &PtzPadButtons()
{
    // Built on the first call and never changed, so the pointers FindPtzPadButton returns stay
    // valid.
    static const std::vector<PtzPadButton> buttons = MakeButtons();
    return buttons;
}

const PtzPadButton *FindPtzPadButton(int id)
{
    for (const PtzPadButton &b : PtzPadButtons())
        if (b.id == id)
            return &b;
    return nullptr;
}

PtzCommand PtzPad::Command(int serverId, int cameraId, int action, int log) const
{
    PtzCommand c;
    c.serverId = serverId;
    c.cameraId = cameraId;
    c.action = action;
    // The speed is read when the command is built, so a change during a hold shows in the next
    // repeat.
    c.value = m_nSpeed;
    c.log = log;
    return c;
}

void PtzPad::EndHoldOf(std::vector<PtzCommand> *out)
{
    if (!Holding())
        return;
    // The stop goes to the server and camera stored at the press, even if another pane is selected
    // by now; otherwise the first camera would keep moving.
    out->push_back(Command(m_Hold.serverId, m_Hold.cameraId, m_Hold.stop, 0));
    m_Hold = Hold();
}

std::vector<PtzCommand> PtzPad::SetCameraId(int cameraId)
{
    std::vector<PtzCommand> out;
    // Selecting the same camera again leaves a running hold alone.
    if (Holding() && m_Hold.cameraId != cameraId)
        EndHoldOf(&out);
    m_nCameraId = cameraId;
    return out;
}

std::vector<PtzCommand> PtzPad::SetServerId(int serverId)
{
    std::vector<PtzCommand> out;
    if (Holding() && m_Hold.serverId != serverId)
        EndHoldOf(&out);
    m_nServerId = serverId;
    return out;
}

void PtzPad::ResetToggles()
{
    // Only the remembered states are cleared; no off command is sent.
    m_nAutoScan = m_nBrush = m_nLight = 0;
}

int PtzPad::ToggleState(int id) const
{
    switch (id) {
    case PTZ_AUTO_SCAN_ID: return m_nAutoScan;
    case PTZ_BRUSH_ID: return m_nBrush;
    case PTZ_LIGHT_ID: return m_nLight;
    default: return 0;
    }
}

void PtzPad::SetSpeed(int speed)
{
    // The speed is kept within PTZ_SPEED_MIN to PTZ_SPEED_MAX here.
    m_nSpeed = speed < PTZ_SPEED_MIN ? PTZ_SPEED_MIN : speed > PTZ_SPEED_MAX ? PTZ_SPEED_MAX : speed;
}

std::vector<PtzCommand> PtzPad::Press(int id, int64_t nowMs)
{
    std::vector<PtzCommand> out;
    const PtzPadButton *b = FindPtzPadButton(id);
    if (!b || b->kind != PtzButtonKind::Hold)
        return out;
    // A press without the release of the button before it (the release went
    // to another window): that hold ends first.
    EndHoldOf(&out);
    // Tested after the old hold has ended, so its stop is returned even when nothing is selected
    // now.
    if (!Selected())
        return out;
    m_Hold.id = id;
    m_Hold.serverId = m_nServerId;
    m_Hold.cameraId = m_nCameraId;
    m_Hold.action = b->action;
    m_Hold.stop = b->stop;
    m_Hold.periodMs = b->repeatMs;
    // The first repeat is due one period after the press: Up pressed at 1000 repeats at 1300.
    m_Hold.due = nowMs + b->repeatMs;
    // The press carries log 1; repeats and stops carry 0, so a long hold is marked for the log
    // once.
    out.push_back(Command(m_nServerId, m_nCameraId, b->action, 1));
    return out;
}

std::vector<PtzCommand> PtzPad::Release(int id, int64_t /*nowMs*/)
{
    std::vector<PtzCommand> out;
    const PtzPadButton *b = FindPtzPadButton(id);
    if (!b)
        return out;
    if (b->kind == PtzButtonKind::Hold) {
        // The release of a hold that something else ended already sends nothing.
        if (m_Hold.id == id)
            EndHoldOf(&out);
    } else if (b->kind == PtzButtonKind::Iris && Selected()) {
        // Iris buttons start no hold, so their stop goes to whatever is selected now. Their action
        // is sent by Click.
        out.push_back(Command(m_nServerId, m_nCameraId, b->stop, 0));
    }
    return out;
}

std::vector<PtzCommand> PtzPad::Click(int id, bool reconnecting)
{
    std::vector<PtzCommand> out;
    const PtzPadButton *b = FindPtzPadButton(id);
    if (!b)
        return out;
    int action = -1;
    switch (b->kind) {
    // Press and Release already handle these buttons.
    case PtzButtonKind::Hold: return out;
    case PtzButtonKind::Iris:
    case PtzButtonKind::Click: action = b->action; break;
    case PtzButtonKind::Toggle: {
        // The table has three Toggle buttons, so an id that is neither auto scan nor brush is the
        // light. A further Toggle button would need its own state here.
        int *state = id == PTZ_AUTO_SCAN_ID ? &m_nAutoScan : id == PTZ_BRUSH_ID ? &m_nBrush : &m_nLight;
        // The state before the click picks the command: off sends the action, on sends the one
        // that ends it.
        action = *state ? b->stop : b->action;
        // Auto scan does not start on a pane being reopened; the state flips all the same.
        if (id == PTZ_AUTO_SCAN_ID && !*state && (m_nCameraId < 1 || reconnecting))
            action = -1;
        *state = !*state;
        break;
    }
    }
    // A toggle's state has flipped by now even when no command goes out.
    if (action >= 0 && Selected())
        out.push_back(Command(m_nServerId, m_nCameraId, action, 1));
    return out;
}

std::vector<PtzCommand> PtzPad::Tick(int64_t nowMs)
{
    std::vector<PtzCommand> out;
    if (!Holding() || nowMs < m_Hold.due)
        return out;
    out.push_back(Command(m_Hold.serverId, m_Hold.cameraId, m_Hold.action, 0));
    // Counting on from the due time keeps the rate steady: due 1300, tick at 1320, next 1600. If
    // that is already past, as with a tick at 1700, the next is 2000, so missed repeats are
    // skipped rather than sent in a burst.
    m_Hold.due += m_Hold.periodMs;
    if (m_Hold.due <= nowMs)
        m_Hold.due = nowMs + m_Hold.periodMs;
    return out;
}

std::vector<PtzCommand> PtzPad::EndHold()
{
    // For callers that must end a hold without a button release; the list is empty if none is
    // running.
    std::vector<PtzCommand> out;
    EndHoldOf(&out);
    return out;
}

} // namespace clientcore

/*
 * Holds the decisions behind a live pane's toolbar, context menu, storage folders, alarm sound and
 * talk line, apart from any window code. Most functions turn plain inputs into a value and keep
 * nothing. The exception is CLiveTalkLine, which remembers the one pane that is talking. Folder
 * functions report failure as an empty string.
 */
#include "LivePaneRules.h"

#include "RecordNames.h"

namespace clientcore {

namespace {

// The camera layer's longest folder (its records hold 255 characters).
const size_t kMaxFolder = 255;
const wchar_t kClientFolder[] = L"ORV Client";

// Indexed by the number from LiveToolbarStateNumber. The values have to stay distinct, because
// LiveToolbarStateOfBitmap searches them backwards for the state.
const int kBitmaps[32] = {163, 432, 287, 434, 165, 430, 94,  436, 543, 545, 537, 541, 539, 519, 547, 549,
                          529, 531, 565, 527, 523, 525, 533, 535, 557, 559, 551, 521, 553, 555, 561, 563};

std::wstring Refused(const std::wstring &path)
{
    return path.size() > kMaxFolder ? std::wstring() : path;
}

} // namespace

const int kLiveToolbarCommands[9] = {TB_RECORD, TB_LISTEN, TB_SNAPSHOT, TB_PLAY,  TB_STOP,
                                     TB_ZOOM,   TB_FULLSCREEN, TB_TALK, TB_RELAY};

// Each flag is one bit, so every combination has its own number from 0 to 31: zoom with listening
// is 1 + 4 = 5, which selects bitmap 430.
int LiveToolbarStateNumber(const LiveToolbarState &s)
{
    return (s.zoom ? 1 : 0) + (s.recording ? 2 : 0) + (s.listening ? 4 : 0) + (s.talk ? 8 : 0) + (s.relay ? 16 : 0);
}

int LiveToolbarBitmap(int state)
{
    return state >= 0 && state < 32 ? kBitmaps[state] : -1;
}

int LiveToolbarStateOfBitmap(int bitmap)
{
    for (int s = 0; s < 32; s++)
        if (kBitmaps[s] == bitmap)
            return s;
    return -1;
}

// Recording needs two texts because one button both starts and stops it. Other commands get 800000
// plus the command as id, and empty text.
TipText LiveToolbarTip(int command, bool recording)
{
    if (command == TB_RECORD)
        return recording ? TipText{L"832873", L"Stop Recording"} : TipText{L"832773", L"Start Recording"};
    return TipText{std::to_wstring(800000 + command), L""};
}

std::vector<LivePaneMenuItem> LivePaneMenu(const LivePaneMenuInput &in)
{
    // Items that act on this pane's camera depend on has; Remove All and the two ALL picture sizes
    // stay available on an empty pane.
    const bool has = !in.empty;
    std::vector<LivePaneMenuItem> items;
    if (in.extraScreen)
        items.push_back({MENU_ADD_CAMERA, L"Add camera to view", true, false, false, false});
    items.push_back({MENU_PLAY, L"&Play", has && in.stopped, false, false, false});
    items.push_back({MENU_STOP, L"S&top", has && !in.stopped && !in.streamEnded, false, false, false});
    items.push_back({MENU_REMOVE, L"&Remove", has, false, false, true});
    items.push_back({MENU_REMOVE_ALL, L"Remove &All", true, false, false, false});
    // The four picture sizes test different values of aspectMode, so at most one is checked, and
    // none on an empty pane.
    items.push_back({MENU_16_9, L"16:9", has, has && in.aspectMode == 1, true, true});
    items.push_back({MENU_4_3, L"4:3", has, has && in.aspectMode == 2, true, false});
    items.push_back({MENU_ORIGINAL, L"Or&iginal", has, has && in.aspectMode == -1, true, false});
    items.push_back({MENU_RESIZE, L"Resi&ze", has, has && in.aspectMode == 0, true, false});
    items.push_back({MENU_ORIGINAL_ALL, L"Or&iginal ALL", true, false, false, true});
    items.push_back({MENU_RESIZE_ALL, L"Resi&ze ALL", true, false, false, false});
    items.push_back({MENU_MUTE, L"&Mute", has, has && in.muted, false, true});
    items.push_back({MENU_MUTE_ALL, L"M&ute All", has, has && in.muteAll, false, false});
    items.push_back({MENU_MUTE_OTHER, L"Mute &Other", has, false, false, false});
    items.push_back({MENU_EXIT_FULL_SCREEN, L"&Exit Full Screen", in.fullScreen, false, false, true});
    items.push_back({MENU_FULL_SCREEN, L"&Full Screen", !in.fullScreen, false, false, false});
    return items;
}

std::wstring LiveRecordFolder(const std::wstring &root, const std::wstring &name, int channelId, const struct tm &day)
{
    const std::wstring camera = CameraFolderPath(root, kClientFolder, name, channelId);
    if (camera.empty())
        return std::wstring();
    return Refused(RecordDayFolderPath(camera, day));
}

std::wstring LiveSnapshotFolder(const std::wstring &root, const std::wstring &name, int channelId)
{
    const std::wstring camera = CameraFolderPath(root, kClientFolder, name, channelId);
    if (camera.empty())
        return std::wstring();
    // No day comes in, so a zeroed one is passed and the folder does not depend on the date.
    struct tm any = {};
    return Refused(ImageFolderPath(camera, 1, any));
}

std::string LiveAlarmSoundPath(int alarmAudio, const std::string &programFolder, const std::string &customPath)
{
    switch (alarmAudio) {
    case 1:
    case 2:
        return programFolder + "/AlarmAudio" + std::to_string(alarmAudio) + ".wav";
    case 3:
        return customPath;
    default:
        return std::string();
    }
}

// Returns the talker that was displaced, so that the caller can end its call, or null if there was
// none or it was the same one. Keys are only compared, not followed.
const void *CLiveTalkLine::Take(const void *key)
{
    const void *previous = m_pTalker;
    m_pTalker = key;
    return previous == key ? nullptr : previous;
}

bool CLiveTalkLine::Release(const void *key)
{
    // Only the current holder can release: if B took the line from A, a late release by A returns
    // false and B keeps it.
    if (!key || m_pTalker != key)
        return false;
    m_pTalker = nullptr;
    return true;
}

} // namespace clientcore

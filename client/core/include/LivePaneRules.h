// A live pane's rules without widgets: its toolbar's state number and the
// picture of each state, its context menu's items and their states, the
// folders a manual recording and a snapshot open, and the one talking pane
// of the client.
#ifndef CLIENTCORE_LIVEPANERULES_H
#define CLIENTCORE_LIVEPANERULES_H

#include <time.h>

#include <string>
#include <vector>

namespace clientcore {

// ---- pane toolbar ---------------------------------------------------------------

enum LiveToolbarCommand {
    TB_RECORD = 32773,
    TB_LISTEN = 32861,
    TB_SNAPSHOT = 32795,
    TB_PLAY = 32802,
    TB_STOP = 32803,
    TB_ZOOM = 32870,
    TB_FULLSCREEN = 32799,
    TB_TALK = 32926,
    TB_RELAY = 32927,
};
// The nine buttons in their order on the bar.
extern const int kLiveToolbarCommands[9];

struct LiveToolbarState {
    bool recording = false, listening = false, zoom = false, talk = false, relay = false;
};
// zoom 1 + recording 2 + listening 4 + talk 8 + relay 16.
int LiveToolbarStateNumber(const LiveToolbarState &s);
// The picture (bitmap number) of a state number 0..31; -1 outside.
int LiveToolbarBitmap(int stateNumber);
// The state a bitmap number stands for; -1 when it is none of the 32.
int LiveToolbarStateOfBitmap(int bitmap);

// The tool tip's text key and English default of a button ("832773" while
// not recording, "832873" while recording; the others have no default).
struct TipText {
    std::wstring key;
    std::wstring def;
};
TipText LiveToolbarTip(int command, bool recording);

// ---- pane context menu ----------------------------------------------------------

enum LivePaneMenuCommand {
    MENU_PLAY = 32776,
    MENU_STOP = 32777,
    MENU_REMOVE = 32843,
    MENU_REMOVE_ALL = 32881,
    MENU_16_9 = 32791,
    MENU_4_3 = 32792,
    MENU_ORIGINAL = 32905,
    MENU_RESIZE = 32793,
    MENU_ORIGINAL_ALL = 32929,
    MENU_RESIZE_ALL = 32928,
    MENU_MUTE = 32858,
    MENU_MUTE_ALL = 32859,
    MENU_MUTE_OTHER = 32860,
    MENU_EXIT_FULL_SCREEN = 32775,
    MENU_FULL_SCREEN = 32774,
    MENU_ADD_CAMERA = 32887,
};

struct LivePaneMenuInput {
    bool empty = true;            // no camera bound and channel id below 1
    bool stopped = true;
    bool streamEnded = false;
    int aspectMode = 0;
    bool muted = true;
    bool muteAll = true;
    bool fullScreen = false;      // the main page's full screen (an extra screen: its maximised pane)
    bool extraScreen = false;
};

struct LivePaneMenuItem {
    int id;
    const wchar_t *text;
    bool enabled;
    bool checked;
    bool radio;
    bool separatorBefore;
};
std::vector<LivePaneMenuItem> LivePaneMenu(const LivePaneMenuInput &in);

// ---- folders to open ---------------------------------------------------------------

// The day folder of a manual recording (root/ORV Client/name+id/QM_Record/
// YYYY-MM-DD) or the manual snapshots' folder (root/ORV Client/name+id/
// IMAGE-MANUAL), with the name sanitised as the camera layer does. root is
// a local '/' folder. "" when it would pass 255 characters (refused).
std::wstring LiveRecordFolder(const std::wstring &root, const std::wstring &name, int channelId,
                              const struct tm &day);
std::wstring LiveSnapshotFolder(const std::wstring &root, const std::wstring &name, int channelId);

// ---- alarm sound ------------------------------------------------------------------

// The sound of a pane's alarm by MAlarmAudio: 0 none (""), 1 and 2
// "AlarmAudio1.wav" and "AlarmAudio2.wav" in the program's folder, 3 the
// custom path (may be empty: nothing is heard).
std::string LiveAlarmSoundPath(int alarmAudio, const std::string &programFolder, const std::string &customPath);

// ---- talk -------------------------------------------------------------------------

// The client holds one call: the pane that talks. Each pane is a key.
class CLiveTalkLine {
public:
    const void *Talker() const { return m_pTalker; }
    // key starts talking; the previous talker (if another) is returned so its
    // button is reset.
    const void *Take(const void *key);
    // key stops talking (nothing when it was not the talker); true when it was.
    bool Release(const void *key);

private:
    const void *m_pTalker = nullptr;
};

} // namespace clientcore

#endif

// The windows that wait for a server's answer (g_pCurDlg, g_pSrvSearchDlg,
// ...): each registers itself while it is open, as a guarded pointer, so the
// control-message consumer finds out whether one is there without ever
// holding a pointer to a window that has gone. An answer with nothing
// registered is dropped.
#ifndef CDIALOGREGISTRY_H
#define CDIALOGREGISTRY_H

#include <mutex>

#include <QObject>
#include <QPointer>

namespace clientcore {

enum class DialogSlot {
    CurDlg,              // the open configuration dialog: camera settings, server settings, server search
    CameraSearchDlg,     // a server's camera search (131), with its server
    CameraListDlg,       // a server's camera list (106), with its server
    CameraSettingDlg,    // a camera's video settings (107), with its server
    NasUnitDlg,
    NasConfigDlg,
    PresetDlg,
    PatrolDlg,
    EditPatrolDlg,
    SrvSearchDlg,
    SrvAddDlg,
    PlaybackPage,        // the Playback page's window
    AlarmScreen,         // the alarm screen
    Count,
};

class CDialogRegistry {
public:
    // Called by the window's thread when it opens; serverId names the server
    // the window shows, where it shows one.
    void Register(DialogSlot slot, QObject *window, int serverId = 0);
    // Called when it closes; nothing happens when another window holds the slot.
    void Unregister(DialogSlot slot, QObject *window);
    // The window of the slot while it exists, else NULL. Callers never touch
    // it from another thread: they only decide whether to announce an answer.
    QObject *Get(DialogSlot slot, int *serverId = nullptr);
    bool Has(DialogSlot slot) { return Get(slot) != nullptr; }

private:
    std::mutex m_Lock;   // guards both arrays
    QPointer<QObject> m_Windows[(int)DialogSlot::Count];
    int m_ServerIds[(int)DialogSlot::Count] = {};
};

} // namespace clientcore

#endif

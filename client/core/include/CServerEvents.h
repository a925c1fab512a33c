// Server notices and answers as queued signals: what the frame's window
// messages and the dialogs' answers were. Emitted on the control-message
// consumer thread and the device-service thread; receivers connect queued
// (or the default, automatic connection), so no emitter waits for one.
// Answers meant for a dialog are emitted only while that dialog is
// registered (CDialogRegistry); otherwise they are dropped.
#ifndef CSERVEREVENTS_H
#define CSERVEREVENTS_H

#include <QObject>
#include <QString>

#include "ClientEventTypes.h"

namespace clientcore {

class CServerEvents : public QObject {
    Q_OBJECT
public:
    explicit CServerEvents(QObject *parent = nullptr);

signals:
    // A server's state changed: 1 connected (database open), -1 disconnected
    // (the pages' NotifyServerState).
    void serverState(int serverId, int state);
    // Login answers for the server search and add dialogs (WM_SERVER_LOGIN_RESULT).
    void serverLoginResult(QString address, int port, int accepted);
    // The current dialog's answers (g_pCurDlg).
    void probeAnswer(QString from, ServerInfoAnswer answer);   // WM_SERVER_PROBE_ANSWER
    // The camera dialogs', each with the MNvrID of the answering server,
    // emitted only while a dialog of that server holds the slot.
    void ipcNetworkDone(int serverId, int result);             // 106: 0 success, -1 failure
    void videoEncoderDone(int serverId);                       // 107: reopen the preview
    void diskList(int serverId, QString totalDir);             // UpdateDiskList
    void autoLoginSet(int result);                             // OnSetAutoLoginDone
    void autoLoginInfo(AutoLoginInfoAnswer answer);            // ShowAutoLogin
    void deviceSearchFinish(int serverId);                     // 131, WM_DEVICE_SEARCH_FINISH
    // The NAS dialogs', with the MNvrID of the answering server: a dialog
    // takes only its own server's answers.
    void nasSaveDone(int serverId, int code, int result);      // 150 add, 151 modify
    void nasDeleteDone(int serverId, int result);
    void nasMapDone(int serverId, int result);
    void nasUnmapDone(int serverId, int result);
    void logicalDrives(int serverId, LogicalDrivesAnswer answer);   // FillFreeDriveLetters
    // The PTZ dialogs', with the MNvrID of the answering server: the answers
    // carry no camera id, so the pages match them to their requests by server.
    void presetList(int serverId, PresetListAnswer answer);    // FillPresetList
    void tourList(int serverId, TourListAnswer answer);        // FillPatrolList
    void tourPoints(int serverId, TourPointsAnswer answer);    // FillPatrolPoints
    void setTourDone(int serverId, int result);                // OnModifyPatrolReply
    // The Playback page's (BuildPlayUrl, StopPlayBackView, OnPlayTimeNotify).
    void playbackOpened(int serverId, int slot, int playbackId, int sync);
    void playbackStop(int playbackId);
    void playbackTime(PlaybackTimeAnswer answer);
};

} // namespace clientcore

#endif

// The pane toolbar: nine 12 x 12 buttons at the pane's top-left corner
// (record, listen, snapshot, play, stop, digital zoom, full screen, talk,
// relay) and the five states whose combination picks the bar's pictures.
// Talk and relay are for the maker's own cameras only; the client holds one
// call, so a pane that starts talking ends another pane's talk and resets its
// button. Everything runs on the UI thread.
#ifndef CLIENTUI_CLIVETOOLBAR_H
#define CLIENTUI_CLIVETOOLBAR_H

#include <functional>
#include <map>
#include <string>

#include <QToolBar>

#include "LivePaneRules.h"

struct IpcDevInfo;

class QAction;

namespace clientui {

class CLiveViewDlg;

#define LIVE_TOOLBAR_WIDTH 180
#define LIVE_TOOLBAR_HEIGHT 16
#define LIVE_CAMERA_SIP_PORT 5060

class CLiveToolbar : public QToolBar {
    Q_OBJECT

public:
    explicit CLiveToolbar(QWidget *parent = nullptr);
    ~CLiveToolbar() override;

    void SetOwnerPane(CLiveViewDlg *pane) { m_pPane = pane; }
    QAction *Action(int command) const;
    // Runs a button's handler as its click does.
    void Trigger(int command);

    // The picture of the state now, by its bitmap number.
    int CurrentBitmap() const { return m_nBitmap; }
    const clientcore::LiveToolbarState &State() const { return m_State; }

    void UpdateButtonImages();
    // The pane was emptied: every state off, a talk ended, the zoom off.
    void ResetState();
    // Follows mute-all and mute-other.
    void SyncAudioState();
    void SetListening(bool on);
    // The pane's zoom went off (selection, swap, layout).
    void SetZoomState(bool on);
    // Another pane was selected: a talk ends.
    void HangUp();
    // The record button follows a recording the pane lost or got back.
    void SetRecordingState(bool on);
    // 0 shows the relay on, 1 off, other values leave it.
    void SetRelayState(int value);

    // The SIP port of the cameras' intercom (a setting, 5060 by default), and
    // the client's SIP client (its id or local port, as the manager finds it).
    static void SetCameraSipPort(int port);
    static void SetSipClient(int clientId, int localPort);

    void OnRecord();
    void OnToolbarLiveAudio();
    void OnSnapshot();
    void OnPlay();
    void OnStop();
    void OnDigitalZoom();
    void OnFullScreen();
    void OnTalk();
    void OnRelay();

private:
    // What talk and relay do first: the pane selected, the camera row read
    // and its model asked of the camera (off the UI thread); then runs with
    // the row of a maker's own camera, else a box is shown.
    void WithOwnCamera(std::function<void(const ::IpcDevInfo &)> then);
    void Talk(const ::IpcDevInfo &row);
    bool CanAct(bool needsVideo) const;
    void EndTalkHere();

    CLiveViewDlg *m_pPane = nullptr;
    clientcore::LiveToolbarState m_State;
    int m_nBitmap = 0;
    std::map<int, QAction *> m_Actions;
};

} // namespace clientui

#endif

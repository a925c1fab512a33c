// The PTZ pad in the "PTZ" folder of the Live page's side bar (control 572):
// eight directions and auto scan, zoom, focus, iris, auto focus, rain brush
// and light, a speed slider, and under them a sheet of two tabs, "Preset"
// and "Patrol", whose pages are given to it (SetPages). Its buttons only
// forward their presses, releases and clicks to the pad's rules
// (clientcore::PtzPad); what those give goes to the camera's server.
//
// The capability query of a newly selected camera runs on the pad's own
// worker threads, bounded by onvifcore's time-outs; its answer reaches the
// pages on the UI thread only while that camera is still selected.
//
// UI thread only.
#ifndef CLIENTUI_PTZCTRLDLG_H
#define CLIENTUI_PTZCTRLDLG_H

#include <atomic>
#include <functional>
#include <map>

#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include "PtzCapability.h"
#include "PtzPad.h"

struct IpcDevInfo;
class QToolButton;

namespace clientcore {
class CServerMutualModule;
}

namespace clientui {

class CCORPropertySheet;
class CCVStatic;
class CMySliderControl;

#define IDD_PTZ_PAD 572
#define PTZ_PAD_RGB 229, 237, 240

// What the preset and patrol pages are told of the selected camera.
struct PtzPageTarget {
    int serverId = -1;
    int cameraId = -1;
    int quiet = 0;           // 1 while the page is full screen: the pages do not refresh
    // The camera's answer is in. Until then (a query on its way) both flags
    // are cleared, so the pages show their default lists and ask for none.
    bool known = false;
    bool ptz = false;        // the camera offers PTZ: the pages may ask for their lists
    bool ownModel = false;   // one of the maker's own models
};

// The two pages of the sheet and how the pad speaks to them.
struct PtzPages {
    QWidget *preset = nullptr;
    QWidget *patrol = nullptr;
    // The selected camera: at once at each selection, and again with its
    // capability when the answer comes while it is still selected.
    std::function<void(const PtzPageTarget &)> select;
    std::function<void()> applyLanguage;
    // Each page lays out its list (the pad's LayoutPad).
    std::function<void()> layoutPreset;
    std::function<void()> layoutPatrol;
};

class PtzCtrlDlg : public QWidget {
    Q_OBJECT

public:
    explicit PtzCtrlDlg(QWidget *parent = nullptr);
    ~PtzCtrlDlg() override;

    // ---- what the live page calls, in this order at a selection -------------------------
    // Starts the query of the camera (none for a camera without ONVIF address).
    void CheckPtzCapability(const IpcDevInfo &camera);
    void SetCameraId(int cameraId);
    // quiet: 1 while the live or the playback page is full screen.
    void SetServerId(int serverId, int quiet);
    void ResetToggles();
    // The sheet placed under the buttons; the first time, both pages made.
    void LayoutPad();
    void ApplyLanguage();

    // ---- where requests go ------------------------------------------------------------------
    // The server link (SendPtzCommand); a sender set instead takes every request.
    void SetLink(clientcore::CServerMutualModule *link) { m_pLink = link; }
    void SetSender(std::function<void(const clientcore::PtzCommand &)> sender) { m_Sender = std::move(sender); }
    // Whether the selected pane's channel is being reopened (no auto scan then).
    void SetReconnecting(std::function<bool()> reconnecting) { m_Reconnecting = std::move(reconnecting); }

    void SetPages(const PtzPages &pages);
    CCORPropertySheet *Sheet() const { return m_pSheet; }
    bool PagesNotCreated() const { return m_bPagesNotCreated; }

    // ---- time ---------------------------------------------------------------------------------
    // Milliseconds of a monotonic clock (tests step their own).
    void SetClock(std::function<qint64()> clock) { m_Clock = std::move(clock); }
    // The held button's timer: its repeat when due.
    void Tick();

    // ---- what tests look at ------------------------------------------------------------------
    const clientcore::PtzPad &Pad() const { return m_Pad; }
    QToolButton *Button(int id) const;
    CMySliderControl *SpeedSlider() const { return m_pSpeed; }
    // The capability of the selected camera; false while its query runs.
    bool CapabilityKnown() const { return m_bKnown; }
    const clientcore::PtzCapability &Capability() const { return m_Capability; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    qint64 Now() const;
    void Send(const std::vector<clientcore::PtzCommand> &commands);
    void OnPress(int id);
    void OnRelease(int id);
    void OnClick(int id);
    void EndHold();
    void ArmTimer();
    void OnCapability(int serial, const clientcore::PtzCapability &capability);
    void TellPages();
    void SetToggleTip(int id);
    void PlacePages();

    clientcore::PtzPad m_Pad;
    std::map<int, QToolButton *> m_Buttons;
    CCVStatic *m_pSpeedLabel;
    CMySliderControl *m_pSpeed;
    CCORPropertySheet *m_pSheet;
    PtzPages m_Pages;
    QWidget *m_pPresetPlace;   // the tabs' pages until real ones are given
    QWidget *m_pPatrolPlace;
    bool m_bPagesNotCreated = true;
    QTimer m_Repeat;
    std::function<qint64()> m_Clock;
    clientcore::CServerMutualModule *m_pLink = nullptr;
    std::function<void(const clientcore::PtzCommand &)> m_Sender;
    std::function<bool()> m_Reconnecting;
    QPointer<QWidget> m_pWatchedWindow;

    // The selection's capability: the serial of its query, the answer once known.
    int m_nSerial = 0;
    std::atomic<int> m_nLatest{0};   // read by the workers: a query no longer wanted is not sent
    bool m_bKnown = false;
    int m_nQuiet = 0;
    clientcore::PtzCapability m_Capability;
    QThreadPool m_Queries;
};

} // namespace clientui

#endif

// The main window's extra windows on the other monitors, laid out from the
// monitor roles (qmmonitor): the relayout (WM_MONITOR_RELAYOUT) creates,
// moves into full screen, shows and closes the alarm screen, the full-screen
// camera window and up to four live screens; the monitor watch lays out again
// when monitors come and go, the primary changes or a resolution changes; the
// edge rule keeps the main window on the primary monitor.
//
// UI thread only, like the monitor layout library it calls.
#ifndef CLIENTUI_MONITORRELAYOUT_H
#define CLIENTUI_MONITORRELAYOUT_H

#include <array>
#include <functional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QTimer>

#include "ExtraScreens.h"
#include "MonitorRoles.h"

namespace clientcore {
class CMySQLConfig;
}

namespace clientui {

class CMonitorRelayout : public QObject {
    Q_OBJECT

public:
    // db: the local database; mainWindow: the main console's window.
    CMonitorRelayout(clientcore::CMySQLConfig &db, QWidget *mainWindow, ExtraScreenMakers makers,
                     QObject *parent = nullptr);
    ~CMonitorRelayout() override;

    // How the main window is shown maximised after it was centred (the
    // skinned frame's own placement); none: it is only centred.
    void SetMaximise(std::function<void()> maximise) { m_Maximise = std::move(maximise); }
    // The watch's clock (tests step their own); the default is steady_clock.
    void SetClock(clientcore::CMonitorWatch::Clock clock) { m_Watch.SetClock(std::move(clock)); }
    // Qt's screen signals restart the watch from now on (the program; tests
    // with a fake screen source call ScreensChanged themselves).
    void WatchQtScreens();

    // WM_MONITOR_RELAYOUT: 0, or -1 when no monitor is found.
    int OnMonitorRelayout();
    // A screen came, went, became primary or changed its geometry.
    void ScreensChanged();
    // The watch's check (its timer's, or a test's after a step of its clock):
    // true when it ran the relayout.
    bool PollWatch();
    // The edge rule on the main window: true when the window was moved.
    bool ApplyEdgeRule();
    // The close sequence: every extra window closed.
    void CloseAll();

    int Relayouts() const { return m_nRelayouts; }
    int PrimaryIndex() const { return m_nPrimary; }
    CExtraScreenWindow *AlarmScreen() const { return m_Alarm.window; }
    CExtraScreenWindow *FullScreen() const { return m_Full.window; }
    CExtraScreenWindow *LiveScreen(int slot) const { return m_Live[slot].window; }
    int AlarmMonitor() const { return Monitor(m_Alarm); }
    int FullMonitor() const { return Monitor(m_Full); }
    int LiveMonitor(int slot) const { return Monitor(m_Live[slot]); }
    // The main window, the alarm screen and the live screens that are shown
    // now: what the full-screen window's full work area hides.
    std::vector<QWidget *> ShownOtherWindows() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Slot {
        QPointer<CExtraScreenWindow> window;
        int monitor = -1;
    };
    static int Monitor(const Slot &s) { return s.window ? s.monitor : -1; }
    clientcore::MonitorSnapshot Current() const;
    void TakeOff(Slot &slot);
    void Close(Slot &slot);
    // Into full screen on its monitor, then told so and shown.
    void Place(Slot &slot, int index, bool created);
    template <class Make> bool Ensure(Slot &slot, Make make);
    void WatchScreen(QScreen *screen);

    clientcore::CMySQLConfig &m_Db;
    QPointer<QWidget> m_pMain;
    ExtraScreenMakers m_Makers;
    std::function<void()> m_Maximise;
    clientcore::CMonitorWatch m_Watch;
    QTimer m_WatchTimer;   // polls the watch while it is armed
    QTimer m_MoveTimer;    // 300 ms after the main window's last move: the edge rule
    int m_nPrimary = -1;
    int m_nRelayouts = 0;
    bool m_bLayingOut = false;
    Slot m_Alarm;
    Slot m_Full;
    std::array<Slot, MONITOR_LIVE_SLOTS> m_Live;
};

} // namespace clientui

#endif

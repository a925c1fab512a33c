// The alarm screen: a borderless window of its own on the monitor of the
// "Alarm Screen" role, with the button bar along its top and 16 alarm tiles
// below it. The relayout makes it, puts it full screen on its monitor and
// lays it out (Placed); it registers itself as the alarm screen while it is
// open, so the control-message consumer posts it the channel of each alarm
// start and stop (CLiveEvents). The queue, the tiles' 5-second steps and the
// layout are the core's CAlarmScreen; this window looks each channel's camera
// up when a tile shows it and lets every tile of a channel go before the
// channel's camera is freed (CLiveEvents::channelRemoving).
//
// UI thread only.
#ifndef CLIENTUI_CMOTIONMONITOR_H
#define CLIENTUI_CMOTIONMONITOR_H

#include <functional>
#include <map>
#include <memory>

#include <QTimer>

#include "AlarmScreen.h"
#include "ExtraScreens.h"

namespace clientcore {
class CMainFrame;
class CamlinkTileCamera;
class ITileCamera;
} // namespace clientcore

namespace clientui {

class CAlarmView;
class CAlarmViewBar;

#define ALARM_SCREEN_RGB 27, 28, 32

class CMotionMonitor : public CExtraScreenWindow, public clientcore::IAlarmTileHost {
    Q_OBJECT

public:
    // renderMode: the tiles' surface (TILE_GL or TILE_RASTER). clock:
    // milliseconds of a monotonic clock (tests step their own).
    CMotionMonitor(clientcore::CMainFrame &frame, int renderMode, std::function<qint64()> clock = nullptr);
    ~CMotionMonitor() override;

    // After the relayout put the window on its monitor: the tiles are laid out.
    void Placed(bool created) override;
    // Step 2 over the client area: called on placing, by the layout's
    // 10-second step and by the bar's buttons.
    void ArrangeAlarmViews();
    // The alarm start and stop of a channel (posted by the consumer).
    void OnMotionAlarm(int channelId);
    void RemovePendingAlarm(int channelId);
    // The channel goes: its tiles let its camera go now.
    void RemoveChannel(int channelId);

    // The bar's count buttons and automatic button; both store the choice.
    void SetViewCount(int count);
    void ToggleAutomatic();
    // A tile's menu command or double click.
    void RunTileCommand(int tile, int command);
    // Where "Add to Full Screen" and the double click show a channel; unset
    // while no full-screen window exists.
    void SetFullScreenShow(std::function<void(int channelId)> show) { m_FullScreenShow = std::move(show); }
    bool HasFullScreen() const { return bool(m_FullScreenShow); }
    // The camera of a channel for a tile (tests give their own); the default
    // takes it from the live camera manager.
    void SetCameraSource(std::function<clientcore::ITileCamera *(int channelId)> source);

    // The due 5-second and 10-second steps now (the window's timer calls it;
    // tests call it after stepping their clock).
    void Tick();

    clientcore::CAlarmScreen &Screen() { return m_Screen; }
    const clientcore::CAlarmScreen &Screen() const { return m_Screen; }
    CAlarmView *View(int tile) const { return m_Views[tile]; }
    CAlarmViewBar *Bar() const { return m_pBar; }

    // ---- IAlarmTileHost -----------------------------------------------------
    bool ShowChannel(int tile, int channelId, bool fresh) override;
    void StopChannel(int tile, int channelId) override;
    void LayTile(int tile, bool shown, const clientcore::TileRect &cell, bool move) override;

signals:
    // After each layout: its tile count (tests and the bar follow it).
    void arranged(int layout);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    qint64 Now() const;
    // The window's timer set to the next due step.
    void Reschedule();
    clientcore::ITileCamera *CameraOf(int channelId);
    bool Shows(int channelId) const;

    clientcore::CMainFrame &m_Frame;
    std::function<qint64()> m_Clock;
    clientcore::CAlarmScreen m_Screen;
    CAlarmView *m_Views[clientcore::ALARM_TILE_COUNT];
    CAlarmViewBar *m_pBar = nullptr;
    QTimer m_Timer;
    std::function<void(int)> m_FullScreenShow;
    std::function<clientcore::ITileCamera *(int)> m_CameraSource;
    std::map<int, std::unique_ptr<clientcore::CamlinkTileCamera>> m_Adapters;
    bool m_bClosed = false;
};

} // namespace clientui

#endif

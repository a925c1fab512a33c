// The camera pop-up window: a small free-floating window playing one
// camera's sub stream in a video tile, as one more viewer of the camera. A
// map's camera icon opens it (the icon is its owner); the live page opens it
// as an alarm pop-out (no owner: it counts down its seconds in the caption,
// closes itself, and the pin keeps it). An alarm start plays the alarm sound
// and turns the one-pixel frame red. A double click on the video or the
// caption switches 320 x 180 and 640 x 360, keeping the top-left corner.
//
// Frameless, with a caption strip of its own (pin, title and countdown,
// close), shown without taking the focus: it needs no window manager. It
// deletes itself once closed. UI thread only.
#ifndef CLIENTUI_CMAPICONCAMERA_H
#define CLIENTUI_CMAPICONCAMERA_H

#include <functional>

#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include "MapPopupRules.h"

class QLabel;
class QToolButton;

namespace clientcore {
class CMySQLConfig;
class ITileCamera;
} // namespace clientcore

namespace clientui {

class CMapIconCamera;
class CVideoTile;

#define IDD_MAP_ICON_CAMERA 253
#define IDC_MAP_POPUP_TILE 945
#define IDC_MAP_POPUP_PIN 1066
#define MAP_POPUP_CAPTION_HEIGHT 18

// What opened the pop-up from a map (the camera icon). It hears of the
// close so it can open a new one; when it goes first it closes the pop-up.
class CMapPopupOwner {
public:
    virtual ~CMapPopupOwner() = default;
    virtual void PopupClosed(CMapIconCamera *popup) = 0;
};

class CMapIconCamera : public QWidget {
    Q_OBJECT

public:
    // localDb: the client's own settings (the alarm sound). owner: NULL for
    // an alarm pop-out.
    CMapIconCamera(clientcore::CMySQLConfig &localDb, int renderMode, CMapPopupOwner *owner = nullptr);
    ~CMapIconCamera() override;
    // Made with its title, bound to the camera and at the small size, not
    // shown yet: what the map's icons and the live page's alarm pop-outs share.
    static CMapIconCamera *Open(clientcore::CMySQLConfig &localDb, int renderMode, CMapPopupOwner *owner,
                                const QString &title, clientcore::ITileCamera *camera, int channelId);

    // Binds the tile to the camera as an extra viewer and starts its sub
    // stream. channelId is what the close reports.
    void SetCameraInfo(clientcore::ITileCamera *camera, int channelId = 0);
    // Ignored when empty; else the caption and the countdown's prefix.
    void SetTitle(const QString &text);
    // The size, the top-left corner kept.
    void ResizeWindow(int width, int height);
    // The window closes itself after max(seconds, 5) seconds.
    void SetAutoCloseTime(int seconds);
    // Milliseconds of a steady clock (tests step their own); set before the countdown.
    void SetClock(std::function<qint64()> clock);
    // The timers that came due (every 100 ms by its own timer).
    void PollTimers();

    int ChannelId() const { return m_nChannel; }
    QString Name() const { return m_Name; }
    CVideoTile *Tile() const { return m_pTile; }
    clientcore::ITileCamera *Camera() const { return m_pCamera; }
    bool Alarm() const { return m_bAlarm; }
    bool Large() const { return m_bLarge; }
    int Countdown() const { return m_Countdown.Countdown(); }
    QString CaptionText() const;
    QToolButton *PinButton() const { return m_pPin; }
    QToolButton *CloseButton() const { return m_pClose; }
    CMapPopupOwner *Owner() const { return m_pOwner; }
    // The owner went without closing the pop-up.
    void ForgetOwner() { m_pOwner = nullptr; }

public slots:
    // An alarm of the camera started: the sound (MAlarmAudio) and the red
    // frame. Queued from other threads.
    void OnAlarmStart();

signals:
    // An alarm pop-out closed: the live page takes back a cascade step and
    // restarts its panes of the camera.
    void popupClosed(int channelId, clientcore::ITileCamera *camera);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void ToggleSize();
    void OnPin(bool pressed);
    void ShowCaption();
    void StopCamera();

    clientcore::CMySQLConfig &m_LocalDB;
    CMapPopupOwner *m_pOwner;
    clientcore::CMapPopupCountdown m_Countdown;
    CVideoTile *m_pTile;
    QToolButton *m_pPin;
    QLabel *m_pTitle;
    QToolButton *m_pClose;
    QPixmap m_PinOut;
    QPixmap m_PinIn;
    QTimer m_Poll;
    clientcore::ITileCamera *m_pCamera = nullptr;
    int m_nChannel = 0;
    QString m_Name;
    bool m_bLarge = false;
    bool m_bAlarm = false;
    bool m_bClosed = false;
};

} // namespace clientui

#endif

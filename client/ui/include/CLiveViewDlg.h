// One pane of the live grid: the video tile, the pane toolbar (180 x 16 at the
// top-left), the title band right of it and a one-pixel frame (grey, blue
// when selected, red in alarm). It shows one channel; the live page makes,
// places and fills it through the grid's rules (ILiveGridPane). A press,
// 120 ms and a release over another pane swaps the two (a 32 x 32 picture
// follows the mouse meanwhile); a right click opens the pane menu.
//
// UI thread only; the page's workers reach a pane through the page's queued calls.
#ifndef CLIENTUI_CLIVEVIEWDLG_H
#define CLIENTUI_CLIVEVIEWDLG_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "LiveGrid.h"
#include "LivePaneRules.h"

struct NvrChannelRow;

class QLabel;
class QMenu;

namespace clientcore {
class ITileCamera;
}

namespace clientui {

class CLiveDlg;
class CLiveViewDlg;
class CLiveToolbar;
class CVideoTile;

#define LIVE_TITLE_RGB 42, 44, 46
#define LIVE_TITLE_TEXT_RGB 235, 235, 235
#define LIVE_FRAME_RGB 80, 80, 80
#define LIVE_FRAME_SELECTED_RGB 0, 0, 255
#define LIVE_FRAME_ALARM_RGB 255, 0, 0
#define LIVE_DRAG_DELAY_MS 120
#define IDC_LIVE_TILE 901

// The grid a pane sits on when it is not the page's (a live screen on
// another monitor): the pane's grid actions go there, and the pane leaves the
// page's stored places (MViewIndex) alone.
class CLivePaneHost {
public:
    virtual ~CLivePaneHost() = default;
    virtual void SelectPane(CLiveViewDlg *pane) = 0;
    virtual void SwapPanesAt(const QPoint &from, const QPoint &to) = 0;
    virtual void ToggleMaximize(CLiveViewDlg *pane) = 0;
    virtual bool IsMaximised() const = 0;
    virtual void RemoveAllCameras() = 0;
    virtual void SetAllStretch() = 0;
    virtual void SetAllNativeAspect() = 0;
    virtual void SetAllAudio(bool on) = 0;
    virtual void ListenOnly(int channelId) = 0;
    virtual void ForgetChannel(CLiveViewDlg *pane, int channelId) = 0;
    virtual void PaneDestroyed(CLiveViewDlg *pane) = 0;
    // The pane menu's "Add camera to view".
    virtual void AddCameraToView() = 0;
};

// The pane menu's group commands over a grid's shown panes (the page's or a
// live screen's): stretch, native size, listening on or off (empty panes
// skipped), and the visible pane under a global point.
void StretchPanes(const std::vector<clientcore::ILiveGridPane *> &panes);
void NativeSizePanes(const std::vector<clientcore::ILiveGridPane *> &panes);
void AudioPanes(const std::vector<clientcore::ILiveGridPane *> &panes, bool on);
CLiveViewDlg *PaneAtPoint(const std::vector<clientcore::ILiveGridPane *> &panes, const QPoint &global);

// A pane's context menu (menu 157, the live and the playback pane alike):
// the items with their states and marks, translated.
void FillPaneMenu(QMenu &menu, const std::vector<clientcore::LivePaneMenuItem> &items);

class CLiveViewDlg : public QWidget, public clientcore::ILiveGridPane {
    Q_OBJECT

public:
    // renderMode: the tile's surface (TILE_GL or TILE_RASTER).
    CLiveViewDlg(CLiveDlg *owner, int renderMode, QWidget *parent);
    ~CLiveViewDlg() override;

    CVideoTile *Tile() const { return m_pTile; }
    CLiveToolbar *Toolbar() const { return m_pToolbar; }
    CLiveDlg *Owner() const { return m_pOwner; }
    // Set once, right after the pane is made, by a grid other than the page's.
    void SetHost(CLivePaneHost *host) { m_pHost = host; }
    CLivePaneHost *Host() const { return m_pHost; }
    // The pane becomes its grid's selected pane.
    void SelectSelf();

    // ---- ILiveGridPane ------------------------------------------------------
    void StopVideo() override;
    void StartVideo() override;
    void Place(const clientcore::GridRect &r) override;
    void HidePane() override;
    void ZoomOff() override;
    void SaveViewIndex() override;
    void SetSelected(bool on) override;
    void HangUp() override;

    // ---- the channel ------------------------------------------------------------
    // Binds the channel's camera (NULL: the pane shows the channel without a
    // picture until its camera exists); the video stays stopped.
    void SetCamera(int channelId, const QString &name, const std::string &ip, int streamType,
                   clientcore::ITileCamera *camera);
    void RemoveCamera();
    void DetachCamera();
    // A hidden camera view of a camera dropped on target takes over what
    // target showed (nothing when target was empty), and target is left
    // empty, so no view holds a camera twice. Both keep only their current
    // place in every layout.
    void TakeOverFrom(CLiveViewDlg *target);
    bool HasCamera() const;
    bool IsEmpty() const { return !HasCamera() && channelId < 1; }
    void StopForReconnect();
    bool IsVideoFinished() const;
    QString Title() const { return m_Title; }
    // A new camera name in the title band and the tile's overlay.
    void SetTitle(const QString &name);
    std::string Address() const { return m_Ip; }
    int StreamType() const { return m_nStreamType; }
    void SetAlarm(bool on);
    bool Alarm() const { return m_bAlarm; }
    // 0xC00: the camera alarms: its sound (MAlarmAudio) and the red frame.
    void OnAlarmSound();
    // Where alarm sounds go (tests record them); the default is the process's alarm player.
    static void SetSoundPlayer(std::function<void(const QString &path)> player);

    // ---- recording, snapshot, listening ---------------------------------------
    // 0, or -1 (nothing opened). openFolder: the day folder goes to the shell.
    int StartRecord(bool openFolder = true);
    void StopRecord();
    void ClearRecordState();
    // The storage pass stopped every recording (LiveStorageState): moved, a
    // manual recording starts again on the new root once recording is
    // allowed; no room anywhere, the pane stops showing it records.
    void OnStorageState(int state);
    bool Recording() const { return m_bRecording; }
    int Snapshot();
    // The record drive in drive form, and as a local folder ("" when it cannot
    // be written into); the full-screen window records there too.
    static std::wstring RecordDrive();
    static std::wstring RecordRoot();
    void AudioOn();
    void AudioOff();
    bool Muted() const { return m_bMuted; }
    void SyncAudioButton();

    // ---- picture -----------------------------------------------------------------
    int AspectMode() const;
    // Sets the mode, repaints and stores it as the channel's MViewType.
    void SetAspectMode(int mode);
    void SetStretchMode();
    void SetNativeSizeMode();
    void SetDigitalZoom(bool on);
    bool DigitalZoom() const { return m_bZoom; }
    // 1 when the wheel at the global point may zoom this pane.
    int SetZoomPoint(const QPoint &global) const;
    // One wheel step of the digital zoom at the global point (the pane selected
    // by its grid first); last is the grid's last wheel point. False when
    // the step does not apply (no picture, zoom off, outside the picture).
    bool ZoomByWheel(const QPoint &global, bool forward, QPoint *last);

    // ---- menu and full screen ------------------------------------------------------
    clientcore::LivePaneMenuInput MenuInput() const;
    // The menu as it would open now (its actions carry the command ids).
    void BuildMenu(QMenu &menu) const;
    void RunMenuCommand(int command);
    void ShowPopupMenu(const QPoint &global);
    void EnterFullScreen();
    void ExitFullScreen();
    void ToggleFullScreen();

    // Milliseconds of a monotonic clock for the drag's 120 ms (tests step their own).
    void SetClock(std::function<qint64()> clock) { m_Clock = std::move(clock); }
    // Tests answer the pane menu: the chosen command, 0 for none.
    static void SetMenuChooser(std::function<int(QMenu &)> chooser);
    QLabel *DragImage() const { return m_pDragImage; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void LayoutChildren();
    void UpdateFrame();
    void EndDrag();
    qint64 Now() const;
    // The channel's row read, changed and written back (no channel or no row: nothing).
    void UpdateChannelRow(int channel, const std::function<void(NvrChannelRow &)> &change);
    // The channel row written back with MAudio.
    void StoreAudio(int on);

    CLiveDlg *m_pOwner;
    CLivePaneHost *m_pHost = nullptr;
    CVideoTile *m_pTile;
    CLiveToolbar *m_pToolbar;
    QWidget *m_pFrame[4];
    QLabel *m_pDragImage = nullptr;
    QString m_Title;
    std::string m_Ip;
    int m_nStreamType = 0;
    int m_nStreamMode = 2;
    bool m_bBound = false;
    bool m_bRecording = false;
    bool m_bRestartRecord = false;
    bool m_bMuted = true;
    bool m_bZoom = false;
    bool m_bAlarm = false;
    bool m_bDragArmed = false;
    qint64 m_nPressMs = 0;
    QPoint m_PressPoint;
    std::function<qint64()> m_Clock;
};

} // namespace clientui

#endif

// A live screen on another monitor: a frameless window over the whole
// monitor with a 50-pixel bar of layout buttons (CMultiLiveViewBar) and a
// grid of live panes under it, built by the live grid's rules. The screen
// remembers its pane count in its monitor's qmmonitor row and the channel of
// each position in qmmonitorviewinfo. Its panes are extra viewers of the
// cameras the live page opens: the screen opens no stream.
//
// The relayout makes, places and closes it (CExtraScreenWindow); the live
// page reaches the screens through CLiveScreens.
//
// UI thread only.
#ifndef CLIENTUI_CLIVEFORMULTISCREEN_H
#define CLIENTUI_CLIVEFORMULTISCREEN_H

#include <functional>
#include <map>

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "CLivePaging.h"
#include "CLiveViewDlg.h"
#include "ExtraScreens.h"
#include "LiveGrid.h"

class QPushButton;

namespace clientui {

class CLiveDlg;
class CLiveForMultiScreen;

#define LIVE_SCREEN_BACKGROUND_RGB 27, 28, 32
#define LIVE_SCREEN_TITLE_RGB 0, 0, 255
#define IDD_LIVE_SCREEN 382
#define IDD_LIVE_SCREEN_BAR 383

// The bar: the shown buttons set the screen's pane count, 1114 opens menu 465.
class CMultiLiveViewBar : public QWidget {
    Q_OBJECT

public:
    explicit CMultiLiveViewBar(CLiveForMultiScreen &screen);
    // Buttons from the bar's width - 320 on, every 45 pixels, 30 x 30 at y 10.
    void LayoutButtons();
    QPushButton *Button(int id) const;
    // Menu 465 at button 1114, the current count checked.
    void OnMoreLayouts();
    // Tests answer the menu: the chosen command, 0 for none.
    static void SetMenuChooser(std::function<int(class QMenu &)> chooser);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CLiveForMultiScreen &m_Screen;
};

class CLiveForMultiScreen : public CExtraScreenWindow, public CLivePaneHost {
public:
    CLiveForMultiScreen(CLiveDlg &page, int monitor);
    ~CLiveForMultiScreen() override;

    // ---- as the relayout drives it ---------------------------------------------------
    void Placed(bool created) override;
    void ClearMaximizedPane() { m_Grid.ClearMaximized(); }
    // The grid of the current count built anew (the count stored back).
    void PositionControls();
    // The grid's panes moved to their cells again; restart starts each.
    void LayoutViews(bool restart);
    // Each position takes the channel stored for it (only for a new screen).
    void LoadMonitorViews();
    // The camera's stream is open again: its pane restarts, a position waiting
    // for it takes it.
    void RestoreViewStream(int channelId);

    // ---- the bar -------------------------------------------------------------------------
    int ViewCount() const { return m_nViewCount; }
    void SetViewCount(int count);
    CMultiLiveViewBar *Bar() const { return m_pBar; }

    // ---- what the live page calls ---------------------------------------------------------
    // A camera dropped at the global point (offset 0), or onto the pane offset
    // positions after the one under the point (a group or server dropped).
    // True when the drop was this screen's.
    bool DragToView(int channelId, const QPoint &global, int offset);
    // 0 stops every grid pane, another value restarts each.
    void ControlAllVideo(int on);
    CLiveViewDlg *GetCamViewByChannel(int channelId) const;
    CLiveViewDlg *GetViewAtPoint(const QPoint &global) const;

    // ---- the cameras-to-live-screen dialog ---------------------------------------------------
    void AddCameraFromList(int channelId);
    // 0 empties every grid pane; the rows are saved.
    void RemoveCamera(int channelId);
    void RemoveCamView(int channelId);
    // A channel gone for good: every pane of it (hidden ones too) empties, its
    // waiting position goes, and the rows are saved.
    void ForgetRemovedChannel(int channelId);

    // ---- look-ups ------------------------------------------------------------------------
    CLiveViewDlg *GetViewByIndex(int position) const;
    CLiveViewDlg *GetViewByChannel(int channelId) const;
    bool HasView(int channelId) const { return GetViewByChannel(channelId) != nullptr; }
    bool HasCamView(int channelId) const { return GetCamViewByChannel(channelId) != nullptr; }
    // The selected pane when empty, else the first empty pane by position;
    // a position waiting for its camera's server is not free.
    CLiveViewDlg *GetFreeView() const;
    bool IsPointInClient(const QPoint &global) const;
    // Positions whose channel waits for its server (position -> channel).
    const std::map<int, int> &WaitingViews() const { return m_Waiting; }
    clientcore::CLiveGrid &Grid() { return m_Grid; }
    CLiveDlg &Page() const { return m_Page; }

    // Puts the channel into the pane; false when its server is not online
    // (the pane then stays as it was, its video stopped).
    bool PlaceCamera(int channelId, CLiveViewDlg *target, bool save);
    void SwapViews(CLiveViewDlg *a, CLiveViewDlg *b);
    // The rows of the screen's monitor become its positions' channels.
    void SaveViews();
    // One wheel step of the digital zoom at the global point on the selected pane.
    bool ZoomByWheel(const QPoint &global, bool forward);

    // ---- CLivePaneHost ---------------------------------------------------------------------
    void SelectPane(CLiveViewDlg *pane) override;
    void SwapPanesAt(const QPoint &from, const QPoint &to) override;
    void ToggleMaximize(CLiveViewDlg *pane) override;
    bool IsMaximised() const override { return m_Grid.Maximised(); }
    void RemoveAllCameras() override { RemoveCamera(0); }
    void SetAllStretch() override;
    void SetAllNativeAspect() override;
    void SetAllAudio(bool on) override;
    void ListenOnly(int channelId) override;
    void ForgetChannel(CLiveViewDlg *pane, int channelId) override;
    void PaneDestroyed(CLiveViewDlg *pane) override;
    void AddCameraToView() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    CLiveViewDlg *MakePane();
    void PlaceBarAndArea();
    void PlaceWaiting();
    void QueryRelayState(int channelId);
    int GridWidth() const;
    int GridHeight() const;

    CLiveDlg &m_Page;
    int m_nViewCount = 1;
    QPoint m_LastWheel;
    clientcore::CLiveGrid m_Grid;
    CMultiLiveViewBar *m_pBar = nullptr;
    QWidget *m_pArea = nullptr;         // the grid area under the bar, the panes' parent
    std::map<int, int> m_Waiting;
    QTimer m_WaitTimer;
    bool m_bClosing = false;
};

// The main window's up to four live screens as the live page reaches them
// (drops outside the grid) and as the relayout makes them.
class CLiveScreens : public CLiveExtraScreens {
public:
    explicit CLiveScreens(CLiveDlg &page) : m_Page(page) {}
    // The screens' panes are viewers of the page's cameras: they go first.
    ~CLiveScreens() override { CloseAll(); }
    void CloseAll();
    // The relayout's maker of role 1: a new screen in the first free slot
    // (NULL when all four are taken).
    CExtraScreenWindow *Make(int monitor);
    std::function<CExtraScreenWindow *(int)> Maker()
    {
        return [this](int monitor) { return Make(monitor); };
    }
    CLiveForMultiScreen *Screen(int slot) const;

    bool DragToView(int screen, int channelId, const QPoint &point, int offset) override;
    void ControlAllVideo(int screen) override;
    void MarkAlarm(int channelId, bool on) override;

private:
    CLiveDlg &m_Page;
    QPointer<CLiveForMultiScreen> m_Slots[kScreens];
};

} // namespace clientui

#endif

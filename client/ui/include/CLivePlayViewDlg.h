// A pane of the Playback page (CLivePlayViewDlg) with its toolbar
// (CLivePlayToolbar): captions along the top (label, title, clock), the video
// tile inset one pixel so the pane's painted frame shows around it, the
// toolbar and speed text along the bottom (hidden in synchronised mode),
// timer 1003 over the pane record's clock, and a drag onto another pane that
// swaps them. Every rule is the page core's; the widgets show its pane record.
#ifndef CLIENTUI_CLIVEPLAYVIEWDLG_H
#define CLIENTUI_CLIVEPLAYVIEWDLG_H

#include <functional>

#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QTimer>
#include <QWidget>

class QMenu;

#include "CPlaybackPage.h"

namespace clientui {

class CCVStatic;
class CVideoTile;

#define PLAY_CAPTION_RGB 200, 200, 200
#define PLAY_CLOCK_RGB 34, 196, 0
#define IDT_PLAY_CLOCK 1003

// The twelve 12 x 12 buttons of a toolbar strip (bitmap 305, 1, 309 ... 437),
// drawn here: 144 x 12 on the panel colour.
QImage ToolbarStrip(int bitmap);

class CLivePlayToolbar : public QWidget {
    Q_OBJECT
public:
    enum { BUTTON_PITCH = 19, WIDTH = 230, HEIGHT = 16 };
    CLivePlayToolbar(clientcore::CPlaybackPage &core, QWidget *parent);
    void SetOwnerView(clientcore::PlayPane *pane) { m_pPane = pane; }
    // The strip the three switches choose now.
    int Bitmap() const;
    // The command under a point of the toolbar, 0 for none.
    static int CommandAt(const QPoint &p);
    static QRect ButtonRect(int index);
    // A button's command: the page's for playback and switches; the widget
    // ones (snapshot, export, full screen) through the handler.
    void Command(int id);
    std::function<void(int command)> onWidgetCommand;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    clientcore::CPlaybackPage &m_Core;
    clientcore::PlayPane *m_pPane = nullptr;
};

class CLivePlayViewDlg : public QWidget {
    Q_OBJECT
public:
    // renderMode: TILE_GL or TILE_RASTER for the tile.
    CLivePlayViewDlg(clientcore::CPlaybackPage &core, clientcore::PlayPane *pane, int renderMode, QWidget *parent);
    ~CLivePlayViewDlg() override;

    clientcore::PlayPane *Pane() const { return m_pPane; }
    CVideoTile *Tile() const { return m_pTile; }
    CLivePlayToolbar *Toolbar() const { return m_pToolbar; }
    CCVStatic *ClockCaption() const { return m_pClock; }
    CCVStatic *SpeedCaption() const { return m_pSpeed; }
    QTimer &ClockTimer() { return m_Clock; }
    // The captions, the clock's period and the toolbar from the pane record.
    void Refresh();
    // The record is going: the widget lets go of it.
    void Forget();
    // What a drag's release asks for (start and end in global coordinates),
    // a double click, and keys that leave full screen.
    std::function<void(QPoint from, QPoint to)> onSwap;
    std::function<void()> onDoubleClick, onLeaveFullScreen;
    // The press-to-release time a drag needs (ms).
    enum { DRAG_MS = 120 };

    // The context menu (items, states and marks from the page core) and its
    // commands; full screen, its state and the folder a snapshot queued go
    // to the page.
    void BuildMenu(QMenu &menu) const;
    void RunMenuCommand(int command);
    std::function<bool()> isFullScreen;
    std::function<void()> onEnterFullScreen, onFolderQueued;
    // A picture of what the pane shows; its folder is queued for the file
    // browser unless the page is in full screen. 0 or -1.
    int Snapshot();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    bool FullScreen() const { return isFullScreen && isFullScreen(); }
    void PlaceChildren();
    void OnClock();

    clientcore::CPlaybackPage &m_Core;
    clientcore::PlayPane *m_pPane;
    CVideoTile *m_pTile;
    CCVStatic *m_pLabel, *m_pTitle, *m_pClock, *m_pSpeed;
    CLivePlayToolbar *m_pToolbar;
    QTimer m_Clock;               // timer 1003
    QElapsedTimer m_Press;
    QPoint m_PressAt;
    bool m_bArmed = false;
};

// The control bar of synchronised mode: nine buttons and a speed text over
// the page core's control-bar commands.
class CSynchronismPlayCtrl : public QWidget {
    Q_OBJECT
public:
    enum { HEIGHT = 40 };
    CSynchronismPlayCtrl(clientcore::CPlaybackPage &core, QWidget *parent);
    // The buttons' places (control id, x, bitmap) for the current width.
    struct Button {
        int control, command, x, bitmap;
    };
    std::vector<Button> Buttons() const;
    bool ZoomOn() const { return m_bZoom; }
    void Press(int control);
    void ApplyLanguage();
    std::function<void()> onFullScreen, onDownload, onLeaveFullScreen;
    std::function<void(bool on)> onZoom;
    QString SpeedText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    clientcore::CPlaybackPage &m_Core;
    bool m_bZoom = false;
};

} // namespace clientui

#endif

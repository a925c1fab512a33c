// The full-screen camera window: one camera over the monitor whose role is
// Full Screen, below a 50-pixel bar. Panes send it their camera; it shows one
// at a time as an additional viewer and lets the previous one go (the live
// page's pane of that channel then rechecks its stream). Its menu records,
// takes snapshots and spreads the camera over all monitors (full work area),
// hiding the other windows meanwhile and showing again those it hid.
//
// It holds the channel id, not the camera: the camera is looked up when it is
// shown, and a channel going away is released first (ReleaseChannel).
// UI thread only.
#ifndef CLIENTUI_CFULLSCREENDLG_H
#define CLIENTUI_CFULLSCREENDLG_H

#include <functional>
#include <string>
#include <vector>

#include <QFont>
#include <QPointer>

#include "ExtraScreens.h"

class QMenu;

namespace clientcore {
class CMainFrame;
class ITileCamera;
} // namespace clientcore

namespace clientui {

class CVideoTile;

#define FULL_SCREEN_BAR_HEIGHT 50
#define IDC_FULL_SCREEN_TILE 1184
#define ID_FULL_SCREEN_CAPTURE 32863
#define ID_FULL_SCREEN_RECORD 32864
#define ID_FULL_SCREEN_WORK_AREA 32866

class CFullScreenDlg : public CExtraScreenWindow {
    Q_OBJECT

public:
    struct Hooks {
        // The camera of a channel (the live page's).
        std::function<clientcore::ITileCamera *(int channelId)> cameraOf;
        // 0x530: the window let the channel's camera go.
        std::function<void(int channelId, clientcore::ITileCamera *camera)> released;
        // The windows shown now that full work area hides (main window,
        // alarm screen, live screens).
        std::function<std::vector<QWidget *>()> others;
        // A folder was put into the client's folder to open.
        std::function<void()> openFolder;
    };

    CFullScreenDlg(clientcore::CMainFrame &frame, int renderMode, Hooks hooks);
    ~CFullScreenDlg() override;

    // The window while one exists (at most one monitor has the role).
    static CFullScreenDlg *Current();

    void Placed(bool created) override;
    // A channel other than the current one: the previous one is let go.
    void ShowCamera(int channelId);
    void CloseCamera();
    // The channel is about to go: its camera is let go when shown here.
    void ReleaseChannel(int channelId);
    // 0, or -1 (nothing recorded or taken, no folder opened).
    int StartRecord();
    void StopRecord();
    int Snapshot();
    void ToggleFullWorkArea();
    void ShowPopupMenu(const QPoint &global);
    void RunMenuCommand(int command);
    void RepositionVideo();

    int ChannelId() const { return m_nChannelId; }
    QString Title() const { return m_Title; }
    bool FullWorkArea() const { return m_bFullWorkArea; }
    bool Recording() const { return m_bRecording; }
    CVideoTile *Tile() const { return m_pTile; }
    // Tests answer the menu: the chosen command, 0 for none.
    static void SetMenuChooser(std::function<int(QMenu &)> chooser);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OpenFolder(const std::wstring &folder);

    clientcore::CMainFrame &m_Frame;
    Hooks m_Hooks;
    CVideoTile *m_pTile;
    int m_nChannelId = 0;
    bool m_bFullWorkArea = false;
    bool m_bRecording = false;
    QFont m_Font;
    clientcore::ITileCamera *m_pCamera = nullptr;   // looked up at ShowCamera, let go before its channel goes
    int m_nStreamType = 0;
    QString m_Title;   // the server camera's name
    std::vector<QPointer<QWidget>> m_Hidden;        // what full work area hid
};

} // namespace clientui

#endif

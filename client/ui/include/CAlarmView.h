// One tile of the alarm screen: a video tile inset by one pixel on a grey
// ground, one more viewer of the alarmed camera while it shows it. Its rules
// (which camera, how long, locked or not) are the alarm screen's
// (clientcore::CAlarmScreen); the tile shows what its screen tells it and
// hands its menu and double click to it.
//
// UI thread only.
#ifndef CLIENTUI_CALARMVIEW_H
#define CLIENTUI_CALARMVIEW_H

#include <functional>

#include <QString>
#include <QWidget>

class QMenu;

namespace clientcore {
class ITileCamera;
}

namespace clientui {

class CMotionMonitor;
class CVideoTile;

#define ALARM_VIEW_RGB 80, 80, 80
// The tile menu's commands (menu 381).
#define ALARM_MENU_LOCK 32860
#define ALARM_MENU_UNLOCK 32861
#define ALARM_MENU_FULL_SCREEN 32862

class CAlarmView : public QWidget {
    Q_OBJECT

public:
    CAlarmView(CMotionMonitor *owner, int index, int renderMode);
    ~CAlarmView() override;

    int Index() const { return m_nIndex; }
    CVideoTile *Tile() const { return m_pTile; }
    // Binds the camera as an extra viewer and starts its video in the
    // stream mode, titled as given.
    void ShowCamera(clientcore::ITileCamera *camera, const QString &title, int streamMode);
    // Ends the display and lets the camera go.
    void StopCamera();
    bool HasCamera() const { return m_bAttached; }
    QString Title() const { return m_Title; }
    // The video tile over the client area less one pixel on each side.
    void ResizeCameraCtrl();

    // The menu as it would open now (its actions carry the command ids).
    void BuildMenu(QMenu &menu) const;
    // Tests answer the tile menu: the chosen command, 0 for none.
    static void SetMenuChooser(std::function<int(QMenu &)> chooser);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    CMotionMonitor *m_pOwner;
    const int m_nIndex;
    CVideoTile *m_pTile;
    bool m_bAttached = false;
    QString m_Title;
};

} // namespace clientui

#endif

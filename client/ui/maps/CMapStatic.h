// The map canvas: one map picture, panned with the left button and zoomed by
// the wheel or the map toolbar, carrying the map's icons (CCameraIcon). A
// server map's icons are that server's cameras (places in its database), a
// group map's the group's servers (places in the local database).
//
// The picture is decoded once; a repaint draws the part in the window at the
// zoom. Icons keep their places in picture pixels and are placed from them
// on every pan, zoom and resize; a place is written when an icon is dropped
// or moved, never for an icon that was only looked at.
//
// Window thread only.
#ifndef CLIENTUI_CMAPSTATIC_H
#define CLIENTUI_CMAPSTATIC_H

#include <functional>
#include <memory>

#include <QList>
#include <QWidget>

#include "CDib.h"
#include "DBRecords.h"
#include "MapPositions.h"

class QMenu;

namespace clientcore {
class CMainFrame;
}

namespace clientui {

class CCameraIcon;

#define MAP_MENU_LOCK 32845
#define MAP_MENU_UNLOCK 32846

// What the pop-up window of a camera icon shows.
struct MapPopupRequest {
    NvrChannelRow channel;   // the local channel
    IpcDevInfo camera;       // the server's camera row
    QString caption;         // the window's title
};
// Opens the pop-up window of a camera for its icon (owner): made, bound to
// the channel's live camera and shown; NULL when none was opened.
using MapPopupMaker = std::function<QWidget *(CCameraIcon *owner, const MapPopupRequest &request)>;
// Passes an alarm start (on) or end to an open pop-up window.
using MapPopupAlarm = std::function<void(QWidget *popup, int cameraId, bool on)>;

class CMapStatic : public QWidget {
    Q_OBJECT

public:
    CMapStatic(clientcore::CMySQLConfig &local, clientcore::CMapPositions::ServerDBOf serverDb,
               QWidget *parent = nullptr);
    // Over the frame's local database and server-database slots.
    explicit CMapStatic(clientcore::CMainFrame &frame, QWidget *parent = nullptr);
    ~CMapStatic() override;

    void SetPopupMaker(MapPopupMaker maker, MapPopupAlarm alarm = MapPopupAlarm());

    void ResetView();
    int LoadMapImage(const QString &path);
    int HasImage() const;
    void ClearImage(int keep);
    void ReloadImage();
    void ZoomIn();
    void ZoomOut();
    void ZoomActualSize();
    void LoadCameraIcons();
    void LoadServerIcons();
    void DropCamera(const NvrChannelRow &channel, int screenX, int screenY);
    void DropServer(int serverId, int screenX, int screenY);
    // Writes the places of the icons not stored yet (a failed write before).
    void SaveIconPositions();
    int DeleteSelectedIcon();
    void RemoveCameraIcon(int ipcId);
    void RemoveAllIcons();
    void CloseIconPopups();
    void HideIcons(int hide);
    CCameraIcon *FindIcon(int id) const;
    void SetCameraAlarm(int channelId, int on);

    // Which map is shown (set by the page and the viewer before a load).
    int m_nMapID = -1;
    int m_bGroupMap = 0;

    double Zoom() const;
    // The picture's top-left in the window (the committed offset and the drag's).
    QPoint Offset() const { return m_ptOffset + m_ptDragDelta; }
    const QList<CCameraIcon *> &Icons() const { return m_IconList; }
    const CDib *Picture() const { return m_pDib.get(); }
    clientcore::CMapPositions &Positions() { return m_Positions; }

    // ---- called by the icons ---------------------------------------------------
    clientcore::MapIconRights IconRights();
    void SelectIcon(CCameraIcon *icon);
    // Stores the place of an icon the operator dropped.
    void IconMoved(CCameraIcon *icon);
    // A double click or "Play".
    void OpenIcon(CCameraIcon *icon);
    QWidget *MakePopup(CCameraIcon *icon, const MapPopupRequest &request);

    // Tests: picks the lock menu's command instead of showing it.
    static void SetMenuChooser(std::function<int(QMenu &)> chooser);

signals:
    // A server icon of a group map was opened: show that server's map.
    void ServerMapRequested(int groupId, int serverId);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void Step(int levels);
    void PlaceIcons();
    CCameraIcon *AddIcon(const clientcore::MapIconRow &row, QPoint place, int isNew);
    int StorePlace(CCameraIcon *icon);
    void DropIcon(const clientcore::MapIconRow &row, int screenX, int screenY);
    QSize ZoomedSize() const;
    void LockMenu(QPoint global);

    clientcore::CMapPositions m_Positions;
    MapPopupMaker m_PopupMaker;
    MapPopupAlarm m_PopupAlarm;
    QString m_szImagePath;
    std::unique_ptr<CDib> m_pDib;
    int m_nZoomLevel = 0;
    int m_bDragging = 0;
    QPoint m_ptDragDelta;
    QPoint m_ptOffset;
    QPoint m_ptDown;
    QList<CCameraIcon *> m_IconList;
};

} // namespace clientui

#endif

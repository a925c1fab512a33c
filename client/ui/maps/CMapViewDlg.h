// The map viewer: the right-hand side of the Map page, the map toolbar above
// the map canvas. It carries out the toolbar's commands on the shown map,
// keeps the map pictures (a server map's in that server's database, cached
// in the map folder; a group map's only in the map folder) and forwards
// camera alarms to the canvas.
//
// The map loader's thread brings the servers' pictures into the cache: for
// every connected server at the start and for a server each time its map is
// selected, so another client's new picture shows then. UI thread only.
#ifndef CLIENTUI_CMAPVIEWDLG_H
#define CLIENTUI_CMAPVIEWDLG_H

#include <memory>

#include <QRect>
#include <QString>
#include <QWidget>

#include "MapPictureStore.h"

namespace clientcore {
class CMainFrame;
class CMapLoader;
}

namespace clientui {

class CMapStatic;
class CMapToolbar;

class CMapViewDlg : public QWidget {
    Q_OBJECT

public:
    explicit CMapViewDlg(clientcore::CMainFrame &frame, QWidget *parent = nullptr);
    ~CMapViewDlg() override;

    // Builds the toolbar and the canvas, starts the loader over the servers
    // and shows the first group's map (firstGroupId < 0: the tree has no
    // group, nothing is shown, false).
    bool OnInitDialog(int firstGroupId);
    // Toolbar across the top (20 px), the canvas below it.
    void PositionControls();

    // The map a tree selection asks for: the canvas emptied, then the
    // group's or the server's picture and icons loaded. A server map shown
    // already is left as it is.
    void ShowGroupMap(int groupId);
    void ShowServerMap(int serverId);

    // The canvas's client rectangle in screen coordinates (drops land in it).
    QRect GetMapRect() const;
    // A camera left the tree: its pop-ups close and its icon goes.
    void RemoveCameraIcon(int ipcId);
    void SetCameraAlarm(int channelId, int state);

    CMapStatic &Canvas() { return *m_pCanvas; }
    CMapToolbar &Toolbar() { return *m_pToolbar; }
    clientcore::CMainFrame &Frame() { return m_Frame; }

    // ---- the toolbar's commands ---------------------------------------------------
    void EditMap();
    // 1 when the picture was deleted.
    int DeleteMap();
    // The shown map's picture and icons again (after an edit). 1.
    int ReloadMap();
    void ZoomIn();
    void ZoomOut();
    void ZoomActualSize();
    int DeleteSelectedIcon();
    // An operation-log row on the shown map (function LOG_FUN_ADD_MAP or
    // LOG_FUN_DELETE_MAP; the group's or the server's name as detail).
    void LogMapChange(int function);

    // The files of the map folder ("Image" beside the program).
    static QString MapFolder();
    // Tests: a folder of their own (empty: beside the program again).
    static void SetMapFolder(const QString &folder);
    static QString GroupMapPath(int groupId);
    // A server map's cache file: by the server's address and database port;
    // empty when its row cannot be read.
    QString ServerMapPath(int serverId);
    // The shown map's file (empty when none is shown).
    QString CurrentMapPath();
    // The server's database and the servers' account, copied under the slot
    // lock: false when it has no connection.
    bool ServerEndpoint(int serverId, clientcore::MapDbEndpoint *out);

    // True when the loader has nothing queued or under way (its answers
    // posted to this thread).
    bool PicturesIdle() const;

signals:
    // The loader compared a server's picture with its cache (result: a
    // clientcore::MapFetch); the shown map's picture was reloaded when it
    // changed.
    void MapPictureChecked(int serverId, int result);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void OnLoaderDone(int serverId, int result, const QString &path);
    void ShowMap(bool groupMap, int id);

    clientcore::CMainFrame &m_Frame;
    CMapStatic *m_pCanvas;
    CMapToolbar *m_pToolbar;
    std::unique_ptr<clientcore::CMapLoader> m_pLoader;
};

} // namespace clientui

#endif

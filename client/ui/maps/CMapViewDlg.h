// The map viewer: the right-hand side of the Map page, the map toolbar above
// the map canvas. It carries out the toolbar's commands on the shown map,
// keeps the map pictures (a server map's in that server's database, cached
// in the map folder; a group map's only in the map folder) and forwards
// camera alarms to the canvas. UI thread only.
#ifndef CLIENTUI_CMAPVIEWDLG_H
#define CLIENTUI_CMAPVIEWDLG_H

#include <QRect>
#include <QString>
#include <QWidget>

namespace clientcore {
class CMainFrame;
}

namespace clientui {

class CMapStatic;

class CMapViewDlg : public QWidget {
    Q_OBJECT

public:
    explicit CMapViewDlg(clientcore::CMainFrame &frame, QWidget *parent = nullptr);
    ~CMapViewDlg() override;

    // Builds the toolbar and the canvas and shows the first group's map
    // (firstGroupId < 0: the tree has no group, nothing is shown, false).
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

    // The files of the map folder ("Image" beside the program).
    static QString MapFolder();
    static QString GroupMapPath(int groupId);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    clientcore::CMainFrame &m_Frame;
    CMapStatic *m_pCanvas;
    QWidget *m_pToolbar;
};

} // namespace clientui

#endif

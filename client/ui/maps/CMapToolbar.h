// The map toolbar above the canvas: edit and delete the map picture, zoom
// in, zoom out, actual size, delete the selected icon. It checks the client
// user's right, the lock and the server's state, then calls the viewer.
// Window thread only.
#ifndef CLIENTUI_CMAPTOOLBAR_H
#define CLIENTUI_CMAPTOOLBAR_H

#include <QToolBar>

#include "MapRights.h"

namespace clientui {

class CMapViewDlg;

class CMapToolbar : public QToolBar {
    Q_OBJECT

public:
    explicit CMapToolbar(QWidget *parent = nullptr);

    // Every command does nothing while there is no owner.
    void SetOwnerDlg(CMapViewDlg *owner) { m_pOwnerDlg = owner; }
    // A button's command (MAP_TB_*), as a click runs it.
    void OnCommand(int command);
    QAction *Action(int command) const;

private:
    CMapViewDlg *m_pOwnerDlg = nullptr;
};

} // namespace clientui

#endif

// The Map tab: hosts the Map page (the device tree and the map viewer) once
// the main window has its core frame, and records what the frame and the
// view call on it.
#ifndef DESKVIEW_CMAPDLG_H
#define DESKVIEW_CMAPDLG_H

#include "CPagePlaceholder.h"

namespace clientcore {
class CMainFrame;
}

namespace clientui {
class CMapPage;
}

namespace deskview {

class CMapDlg : public CTreePagePlaceholder {
    Q_OBJECT

public:
    explicit CMapDlg(QWidget *parent = nullptr);
    ~CMapDlg() override;

    void Host(clientcore::CMainFrame &frame);
    // The page ends before the frame closes.
    void Unhost();
    clientui::CMapPage *Page() const { return m_pPage; }

    void UpdateTreeCtrl(int kind, int id);
    void SetCameraAlarmState(int channelId, int on);
    void SetCameraStatusIcon(int channelId, int image);

    void AddGroupToTree(int groupId, const QString &name);
    void RenameGroupInTree(int groupId, const QString &name);
    void DeleteGroupFromTree(int groupId);
    void AddServerToTree(int groupId, int serverId, const QString &name);
    void RenameServerInTree(int serverId, const QString &name);
    void DeleteServerFromTree(int groupId, int serverId);
    void MoveServerInTree(int serverId, int oldGroupId, int newGroupId);
    void AddCameraToTree(int serverId, int channelId, int image);
    void DeleteCameraFromTree(int channelId);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    clientui::CMapPage *m_pPage = nullptr;
};

} // namespace deskview

#endif

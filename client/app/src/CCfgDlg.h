// The Config tab: hosts the Configuration page (the groups and servers tree,
// a group's server list, a server's configuration) once the main window has
// its core frame, and records what the frame and the view call on it.
#ifndef DESKVIEW_CCFGDLG_H
#define DESKVIEW_CCFGDLG_H


#include "CPagePlaceholder.h"

namespace clientcore {
class CMainFrame;
}

class QPushButton;

namespace clientui {
class CConfigPage;
class CMotionDecDlg;
}

namespace deskview {

class CCfgDlg : public CTreePagePlaceholder {
    Q_OBJECT

public:
    explicit CCfgDlg(QWidget *parent = nullptr);
    ~CCfgDlg() override;

    // The page made over the frame; its dialogs' changes go to the frame's
    // device service.
    void Host(clientcore::CMainFrame &frame);
    // The page ends before the frame closes.
    void Unhost();
    clientui::CConfigPage *Page() const { return m_pPage; }
    // The shown server page's motion settings and their Apply (none while no
    // server's page is shown).
    clientui::CMotionDecDlg *MotionPage() const;
    QPushButton *ApplyButton() const;

    void UpdateTreeCtrl(int kind, int id);
    void ShowSrvCfgPage(int serverId);
    void ShowNvrDevManagement(int argument);
    void ApplyLanguage();
    // Its server page reads the server again (its cameras were reloaded).
    void RefreshCurrentPage(int serverId);
    // A command posted to its server-management page (32920: the server
    // search at the first start, then the server list again).
    void ServerManagementCommand(int command);

    // The tree follows the frame's device events.
    void AddGroupToTree(int groupId, const QString &name);
    void RenameGroupInTree(int groupId, const QString &name);
    void DeleteGroupFromTree(int groupId);
    void AddServerToTree(int groupId, int serverId, const QString &name);
    void RenameServerInTree(int serverId, const QString &name);
    void DeleteServerFromTree(int groupId, int serverId);
    void MoveServerInTree(int serverId, int oldGroupId, int newGroupId);

signals:
    // The server page's asks of the Live page (reopen now, or when next shown).
    void liveReopenStreams();
    void liveRefreshRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    clientui::CConfigPage *m_pPage = nullptr;
};

} // namespace deskview

#endif

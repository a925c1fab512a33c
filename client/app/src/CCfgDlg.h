// The Config page's stand-in until the device and server configuration work
// brings it (server list and search, cameras, schedules, NAS, server pages).
// Until then it shows the motion page of a chosen server, with Apply.
#ifndef DESKVIEW_CCFGDLG_H
#define DESKVIEW_CCFGDLG_H

#include <QPointer>

#include "CPagePlaceholder.h"
#include "MotionGridPage.h"

class QComboBox;
class QPushButton;
class QVBoxLayout;

namespace clientcore {
class CMainFrame;
}

namespace deskview {

class CCfgDlg : public CTreePagePlaceholder {
    Q_OBJECT

public:
    explicit CCfgDlg(QWidget *parent = nullptr);
    // The frame the motion page reads and writes through; set once by the main window.
    void Host(clientcore::CMainFrame &frame);

    void UpdateTreeCtrl(int kind, int id) { Record("UpdateTreeCtrl", kind, id); }
    void ShowSrvCfgPage(int serverId);
    void ShowNvrDevManagement(int argument) { Record("ShowNvrDevManagement", argument); }
    void ApplyLanguage();
    // Its server page reads the server again (its cameras were reloaded).
    void RefreshCurrentPage(int serverId) { Record("RefreshCurrentPage", serverId); }
    // A command posted to its server-management page (32920: the server
    // search at the first start, then the server list again).
    void ServerManagementCommand(int command) { Record("ServerManagementCommand", command); }

    // A server removed from the client: its motion page goes with it, before
    // the live page's workers delete its cameras.
    void DeleteServerFromTree(int groupId, int serverId);

    // The motion page of the server (0: none); it lives while the page is shown.
    void ShowMotionPage(int serverId);
    clientui::CMotionDecDlg *MotionPage() const { return m_pMotion; }
    QPushButton *ApplyButton() const { return m_pApply; }
    QComboBox *ServerChooser() const { return m_pServers; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void FillServers();
    void Apply();

    clientcore::CMainFrame *m_pFrame = nullptr;
    int m_nServerId = 0;
    QComboBox *m_pServers = nullptr;
    QPushButton *m_pApply = nullptr;
    QVBoxLayout *m_pPageArea = nullptr;
    QPointer<clientui::CMotionDecDlg> m_pMotion;
};

} // namespace deskview

#endif

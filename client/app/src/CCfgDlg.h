// The Config page's stand-in until the device and server configuration work
// brings it (server list and search, cameras, schedules, NAS, server pages).
#ifndef DESKVIEW_CCFGDLG_H
#define DESKVIEW_CCFGDLG_H

#include "CPagePlaceholder.h"

namespace deskview {

class CCfgDlg : public CTreePagePlaceholder {
    Q_OBJECT

public:
    explicit CCfgDlg(QWidget *parent = nullptr)
        : CTreePagePlaceholder("Config", "the device and server configuration work", parent)
    {
    }
    void UpdateTreeCtrl(int kind, int id) { Record("UpdateTreeCtrl", kind, id); }
    void ShowSrvCfgPage(int serverId) { Record("ShowSrvCfgPage", serverId); }
    void ShowNvrDevManagement(int argument) { Record("ShowNvrDevManagement", argument); }
    void ApplyLanguage() { Record("ApplyLanguage"); }
    // Its server page reads the server again (its cameras were reloaded).
    void RefreshCurrentPage(int serverId) { Record("RefreshCurrentPage", serverId); }
    // A command posted to its server-management page (32920: the server
    // search at the first start, then the server list again).
    void ServerManagementCommand(int command) { Record("ServerManagementCommand", command); }
};

} // namespace deskview

#endif

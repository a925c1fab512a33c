// A server's user list, a page of the server configuration ("USERMANAGEDLG"):
// the users the client's account there may see, with Add, Edit and Delete
// under the same rights, at most 20 users, never the account itself or one
// of equal or higher rank deleted.
#ifndef CLIENTUI_CUSERCONFIGDLG_H
#define CLIENTUI_CUSERCONFIGDLG_H

#include <vector>

#include <QWidget>

#include "DBRecords.h"
#include "ServerAccess.h"
#include "ServerUsers.h"

class QPushButton;

namespace clientui {

class CReportCtrl;

enum UserConfigDlgIds {
    IDC_USERS_LIST = 1020,
    IDC_USERS_ADD = 1021,
    IDC_USERS_DELETE = 1022,
    IDC_USERS_EDIT = 1023,
    IDC_USERS_TITLE = 1024,
    ID_USERS_MENU_ADD = 32890,
    ID_USERS_MENU_DELETE = 32891,
    ID_USERS_MENU_EDIT = 32892,
};

class CUserConfigDlg : public QWidget {
    Q_OBJECT

public:
    CUserConfigDlg(int serverId, QWidget *parent = nullptr);
    int ServerId() const { return m_nServerId; }
    CReportCtrl *List() const { return m_pList; }
    // The account the client uses on the server, as last read.
    const clientcore::ServerAccount &Account() const { return m_Account; }

    // Builds the list again from the server's database.
    void Fill();
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void ApplyLanguage();

private:
    // The server's database and the client's account there; false without one.
    bool Reach(clientcore::ServerDB *db);
    void OnRowClicked();
    void ShowMenu(const QPoint &at);

    int m_nServerId;
    clientcore::ServerAccount m_Account;
    std::vector<UserInfo> m_Rows;   // the shown users, by their row data
    CReportCtrl *m_pList;
    QPushButton *m_pAdd;
    QPushButton *m_pDelete;
    QPushButton *m_pEdit;
};

} // namespace clientui

#endif

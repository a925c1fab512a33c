// Adds or edits one server user ("QMUSERCFG"): name, passwords (paste
// blocked), type and, for viewers, the cameras the user may see.
#ifndef CLIENTUI_CUSERMANAGE_H
#define CLIENTUI_CUSERMANAGE_H

#include <QDialog>

#include "DBRecords.h"
#include "ServerAccess.h"
#include "ServerUsers.h"

class QComboBox;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace clientui {

class CEditName;

enum UserManageIds {
    IDC_USER_NAME = 1000,
    IDC_USER_OLD = 1001,
    IDC_USER_NEW = 1002,
    IDC_USER_CONFIRM = 1003,
    IDC_USER_TYPE = 1004,
    IDC_USER_CAMERAS = 1005,
    IDC_USER_NAME_LABEL = 1006,
    IDC_USER_OLD_LABEL = 1007,
    IDC_USER_NEW_LABEL = 1008,
    IDC_USER_CONFIRM_LABEL = 1009,
    IDC_USER_TYPE_LABEL = 1010,
};

class CUserManage : public QDialog {
    Q_OBJECT

public:
    CUserManage(int serverId, QWidget *parent = nullptr);
    // Before opening: the user to edit, or none to add one.
    void SetUser(const UserInfo *user);
    bool IsAddMode() const { return m_bAdd; }
    void OnOK();
    QTreeWidget *Cameras() const { return m_pCameras; }
    QComboBox *TypeCombo() const { return m_pType; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Open();
    void BuildCameraTree(clientcore::CMySQLConfig &server);
    void OnTypeChosen(int index);
    void OnCameraChanged(QTreeWidgetItem *item, int column);
    std::vector<int> TickedCameras() const;
    void Fail(const wchar_t *id, const wchar_t *text);

    int m_nServerId;
    bool m_bAdd = true;
    UserInfo m_User;
    bool m_bOpened = false;
    bool m_bOldAsked = false;
    clientcore::ServerAccount m_Account;
    std::vector<int> m_Authorities;   // of the type entries
    clientcore::ServerDB m_Server;
    CEditName *m_pName;
    CEditName *m_pOld;
    CEditName *m_pNew;
    CEditName *m_pConfirm;
    QLabel *m_pOldLabel;
    QComboBox *m_pType;
    QTreeWidget *m_pCameras;
};

} // namespace clientui

#endif

// The Configuration page's right side for a group ("DEVICEDLG"): the group's
// servers with Search, Add, Edit, Delete and Config, and the group
// operations the page's tree menu calls (add, delete, rename a group).
// Servers and groups are rows of the client's own database; every change is
// told to the frame (IDeviceNotices) once it is stored.
#ifndef CLIENTUI_CNVRDEVMANAGEMENT_H
#define CLIENTUI_CNVRDEVMANAGEMENT_H

#include <functional>
#include <memory>
#include <vector>

#include <QString>
#include <QWidget>

#include "DBRecords.h"
#include "ServerGroups.h"

class QLabel;
class QToolBar;

namespace clientui {

class CReportCtrl;

enum NvrDevManagementIds {
    IDC_NVR_TITLE = 1074,
    IDC_NVR_LIST = 1075,
    ID_NVR_TB_SEARCH = 32920,
    ID_NVR_TB_ADD = 32921,
    ID_NVR_TB_EDIT = 32922,
    ID_NVR_TB_DELETE = 32923,
    ID_NVR_TB_CONFIG = 32925,
    ID_NVR_MENU_SEARCH = 32825,
    ID_NVR_MENU_ADD = 32826,
    ID_NVR_MENU_EDIT = 32827,
    ID_NVR_MENU_DELETE = 32828,
    ID_NVR_MENU_CONFIG = 32829,
};

#define NVR_TITLE_HEIGHT 59

class CNvrDevManagement : public QWidget {
    Q_OBJECT

public:
    CNvrDevManagement(clientcore::IDeviceNotices &notices, QWidget *parent = nullptr);
    ~CNvrDevManagement() override;

    // ---- what the Configuration page calls -------------------------------------
    // Above 0 the group becomes current (title and list); else only the reload.
    void SetGroup(int groupId);
    int CurrentGroup() const { return m_nGroup; }
    void AddGroup();
    void DeleteGroup(int groupId);
    // name: UTF-8, whole.
    void RenameGroup(int groupId, const QString &name);
    void ApplyLanguage();
    void ResizeControls();

    // ---- the commands ---------------------------------------------------------------
    void OnSearch();
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnConfig();

    // The LAN search and the server dialog (group, server id; 0 to add); until
    // they are set, a debug line and nothing else.
    std::function<void(int groupId)> runSearch;
    std::function<void(int groupId, int serverId)> runServerDialog;

    CReportCtrl *List() const { return m_pList; }
    QToolBar *ToolBar() const { return m_pToolBar; }
    QString Title() const;
    // The menu the list shows at a right click on that row (-1: empty space),
    // with its entries enabled as they would be; the caller owns it.
    QMenu *MakeMenu(int row);

signals:
    // WM_USER+513: show that server's own configuration.
    void configServer(int groupId, int serverId);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void LoadServerList(int groupId);
    int FirstSelectedServer() const;
    void ShowMenu(const QPoint &at);
    void Tell(clientcore::GroupResult result);

    clientcore::IDeviceNotices &m_Notices;
    std::unique_ptr<clientcore::CServerGroups> m_pGroups;
    int m_nGroup = 0;
    std::vector<NvrRow> m_Servers;   // the rows' servers, by item data
    QLabel *m_pTitle;
    QToolBar *m_pToolBar;
    CReportCtrl *m_pList;
};

} // namespace clientui

#endif

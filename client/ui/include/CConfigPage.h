// The Configuration page: on the left the tree of the client's server groups
// and their servers, a view of the frame's device registry kept in step with
// the tree changes and the server events 5..8 the view passes on (window
// thread); on the right the selected group's server list or the selected
// server's configuration. Only a client administrator sees any of it: any
// other user sees "Permission denied." across the page.
#ifndef CLIENTUI_CCONFIGPAGE_H
#define CLIENTUI_CCONFIGPAGE_H

#include <functional>

#include <QString>
#include <QWidget>

class QLabel;
class QMenu;
class QScrollArea;
class QTreeWidget;
class QTreeWidgetItem;

namespace clientcore {
class CMainFrame;
class IDeviceNotices;
}

namespace clientui {

class CNvrDevManagement;
class CSrvCfgPage;

enum ConfigPageIds {
    IDC_CFG_TREE = 906,
    IDC_CFG_DENIED = 1208,
};

#define CFG_TREE_WIDTH 210

class CConfigPage : public QWidget {
    Q_OBJECT

public:
    CConfigPage(clientcore::CMainFrame &frame, clientcore::IDeviceNotices &notices, QWidget *parent = nullptr);
    ~CConfigPage() override;

    // ---- what the view calls --------------------------------------------------------
    // serverId -1 keeps the server page's current server.
    void ShowSrvCfgPage(int serverId);
    void ShowNvrDevManagement(int groupId);
    // The server events: 5 off line, 6 switched off, 7 on line, 8 renamed (-1 all).
    void UpdateTreeCtrl(int code, int serverId);
    void ApplyLanguage();
    // The page became active or was left.
    void OnSetActive();
    void OnKillActive();
    // The server list page's command (32920: the LAN search).
    void ServerManagementCommand(int command);

    // ---- the registry's changes -------------------------------------------------------
    void AddGroupToTree(int groupId, const QString &name);
    void RenameGroupInTree(int groupId, const QString &name);
    void DeleteGroupFromTree(int groupId);
    void AddServerToTree(int groupId, int serverId, const QString &name);
    void RenameServerInTree(int serverId, const QString &name);
    void DeleteServerFromTree(int groupId, int serverId);
    void MoveServerInTree(int serverId, int oldGroupId, int newGroupId);

    // ---- the tree's menus --------------------------------------------------------------
    // The menu a right click on item shows (NULL: empty space), its entries
    // enabled and checked as now; the caller owns it.
    QMenu *MakeMenu(QTreeWidgetItem *item);
    void RunMenuCommand(QTreeWidgetItem *item, int command);
    // WM_USER+513 from the server list: that server among the selected group's.
    void OnConfigServer(int groupId, int serverId);

    // The server dialog (group, server id; 0 adds); unset: CSrvDevAdd, modal.
    std::function<void(int groupId, int serverId)> runServerDialog;
    // The camera search through a server; unset: RunCameraSearch, modal.
    std::function<void(int serverId)> runCameraSearch;

    QTreeWidget *Tree() const { return m_pTree; }
    QLabel *DeniedText() const { return m_pDenied; }
    CNvrDevManagement *ServerList() const { return m_pList; }
    CSrvCfgPage *ServerPage() const { return m_pSrv; }
    QScrollArea *ServerArea() const { return m_pSrvArea; }
    // 1 the server page is shown, 0 the server list.
    int ShownPage() const { return m_nShown; }
    // The server item of that id (the first), NULL when none.
    QTreeWidgetItem *ServerItem(int serverId) const;
    QTreeWidgetItem *GroupItem(int groupId) const;
    // Its image index (0, 5, 6, 7).
    static int ItemImage(const QTreeWidgetItem *item);

signals:
    // Its server page's: the Live page reopens its streams now (the motion
    // tab was left), or when next shown (a camera was edited).
    void liveReopenStreams();
    void liveRefreshRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void InitTreeCtrl();
    void ShowByUserRight();
    void ResizeControls();
    QTreeWidgetItem *NewServerItem(QTreeWidgetItem *group, int serverId, const QString &name);
    void SetItemImage(QTreeWidgetItem *item, int image);
    void RefreshShownServer(int serverId);
    void SelectQuietly(QTreeWidgetItem *item);
    void OnSelectionChanged();
    void OnTreeMenu(const QPoint &at);
    void RunServerDialog(int groupId, int serverId);
    // The LAN search of the server list's Search command.
    void RunSearch(int groupId);

    clientcore::CMainFrame &m_Frame;
    clientcore::IDeviceNotices &m_Notices;
    QTreeWidget *m_pTree;
    QLabel *m_pDenied;
    CNvrDevManagement *m_pList = nullptr;
    CSrvCfgPage *m_pSrv = nullptr;
    QScrollArea *m_pSrvArea = nullptr;   // holds m_pSrv
    int m_nShown = 0;
    bool m_bSelecting = false;   // a selection made by the page itself
    bool m_bAdmin = false;       // the client user may see the page
};

} // namespace clientui

#endif

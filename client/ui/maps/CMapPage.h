// The Map page: on the left the device tree (groups, their servers, the
// servers' cameras) built from the frame's device registry, items dragged
// onto the map; filling the rest the map viewer. A tree selection shows the
// group's or the server's map; the device events, camera alarms and stream
// icons the view passes on reach every item of a server (a server listed in
// two groups has two); the tree's menus open the other pages' functions
// through hooks the program's view sets.
//
// UI thread only; the page holds no lock.
#ifndef CLIENTUI_CMAPPAGE_H
#define CLIENTUI_CMAPPAGE_H

#include <functional>
#include <vector>

#include <QString>
#include <QWidget>

#include "CameraDialogs.h"
#include "LiveTree.h"
#include "MapPageRules.h"

class QMenu;
class QTreeWidgetItem;

namespace clientcore {
class CMainFrame;
}

namespace clientui {

class CDragTreeCtrl;
class CMapViewDlg;

#define IDC_MAP_TREE 906
#define MAP_TREE_WIDTH 210

// The tree items' data roles: the id (group, server or channel), the icon
// number, and on camera items the channel's camera id, server and MStatus.
#define MAP_ID_ROLE (Qt::UserRole)
#define MAP_ICON_ROLE (Qt::UserRole + 1)
#define MAP_IPC_ROLE (Qt::UserRole + 2)
#define MAP_SERVER_ROLE (Qt::UserRole + 3)
#define MAP_STATUS_ROLE (Qt::UserRole + 4)

class CMapPage : public QWidget {
    Q_OBJECT

public:
    explicit CMapPage(clientcore::CMainFrame &frame, QWidget *parent = nullptr);
    ~CMapPage() override;

    // ---- what the view calls ------------------------------------------------------------
    // Device events 1..8 (LiveTree's codes) on the tree and the shown map.
    void UpdateTreeCtrl(int code, int id);
    // The map viewer hears it first; 1 when a camera item took the icon.
    int SetCameraAlarmState(int channelId, int state);
    // A stream state's icon; an item in alarm or switched off keeps its own.
    int SetCameraStatusIcon(int channelId, int icon);
    // The camera's items go, with its icon on the shown map.
    void DeleteCameraFromTree(int channelId);
    void OnSetActive();
    void OnKillActive();

    // ---- the registry's changes the frame announces ------------------------------------
    void AddGroupToTree(int groupId, const QString &name);
    void RenameGroupInTree(int groupId, const QString &name);
    void DeleteGroupFromTree(int groupId);
    void AddServerToTree(int groupId, int serverId, const QString &name);
    void RenameServerInTree(int serverId, const QString &name);
    void DeleteServerFromTree(int groupId, int serverId);
    void MoveServerInTree(int serverId, int oldGroupId, int newGroupId);
    void AddCameraToTree(int serverId, int channelId, int icon);

    // ---- the tree ---------------------------------------------------------------------------
    // 0x500 from the tree: the dragged item released at a screen point.
    void OnDropTreeItem(QTreeWidgetItem *item, const QPoint &screenPoint);
    // WM_USER+513: a server icon of a group map opened; 1 when selected.
    int SelectServerItem(int groupId, int serverId);
    // The menu of the item (NULL: empty space), NULL when none is shown; the caller owns it.
    QMenu *MakeMenu(QTreeWidgetItem *item);
    void RunMenuCommand(QTreeWidgetItem *item, int command);
    void ShowTreeMenu(const QPoint &global);
    // Tests answer the tree menu: the chosen command, 0 for none.
    static void SetMenuChooser(std::function<int(QMenu &)> chooser);

    // ---- what lies outside the page (set by the program's view) ----------------------
    struct Hooks {
        std::function<void(int serverId)> gotoServerConfig;
        std::function<void(int groupId)> gotoServerManagement;
        // The pending web address is set: the live page opens it.
        std::function<void()> shellOpen;
        // Unset: the server edit dialog, the LAN server search and the
        // camera's edit sheet, each modal.
        std::function<void(int groupId, int serverId)> serverDialog;
        std::function<void()> serverSearch;
        std::function<CameraSheetOutcome(int serverId, int ipcId, int ipcType)> cameraSheet;
    };
    void SetHooks(Hooks hooks) { m_Hooks = std::move(hooks); }

    CDragTreeCtrl *Tree() const { return m_pTree; }
    CMapViewDlg *View() const { return m_pView; }
    QTreeWidgetItem *GroupItem(int groupId) const;
    // Every item of the server, one per group that lists it.
    std::vector<QTreeWidgetItem *> ServerItems(int serverId) const;
    std::vector<QTreeWidgetItem *> CameraItems(int channelId) const;
    static int ItemIcon(const QTreeWidgetItem *item);
    static clientcore::LiveNodeKind KindOf(const QTreeWidgetItem *item);
    // The servers that went off line while shown (DVRConectStatus).
    const std::vector<int> &OfflineServers() const { return m_Offline; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void InitTreeCtrl();
    void PositionControls();
    QTreeWidgetItem *NewServerItem(QTreeWidgetItem *group, int serverId, const QString &name);
    // The server's camera items from its channels (enabled server cameras only).
    void AddCameraItems(QTreeWidgetItem *server);
    QTreeWidgetItem *NewCameraItem(QTreeWidgetItem *server, const NvrChannelRow &row, const QString &name);
    void SetItemIcon(QTreeWidgetItem *item, int icon);
    // A camera item after its channel row was read again (codes 1 and 2).
    void RefreshChannel(QTreeWidgetItem *camera);
    void OnTreeSelChanged();
    clientcore::MapIconRights Facts(int serverId);
    // 1 when allowed, else the outcome's message shown and 0.
    int Allowed(clientcore::MapPageOutcome outcome);
    void CameraInformation(QTreeWidgetItem *camera);
    bool ShowsServerMap(int serverId) const;

    clientcore::CMainFrame &m_Frame;
    CDragTreeCtrl *m_pTree;
    CMapViewDlg *m_pView = nullptr;
    std::vector<int> m_Offline;
    Hooks m_Hooks;
};

} // namespace clientui

#endif

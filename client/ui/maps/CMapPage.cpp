/*
 * Shows a tree of groups, servers and cameras beside a map viewer and keeps the two in step.
 * Selecting an item picks the map, dropping one puts an icon on it, and a menu command runs a
 * dialog or a hook; drops and commands first pass a rights decision. The items carry their ids,
 * status and icon number as data roles, and later updates search the tree by these. Device events
 * and registry changes edit the items in place, re-reading the databases where they need fresh
 * rows, and some also reload or clear the map's icons.
 */
#include "CMapPage.h"

#include <string.h>

#include <algorithm>
#include <memory>

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QResizeEvent>

#include "CClientContext.h"
#include "CDeviceRegistry.h"
#include "CDragTreeCtrl.h"
#include "CLanguage.h"
#include "CMainFrame.h"
#include "CMapStatic.h"
#include "CMapViewDlg.h"
#include "CMySQLConfig.h"
#include "CNvrDevSearchDlg.h"
#include "CPlaybackTree.h"
#include "CSrvDevAdd.h"
#include "CmsUsers.h"
#include "PlaybackTreeIcons.h"
#include "UiCommon.h"
#include "WindowHelpers.h"

using namespace clientcore;

namespace clientui {

namespace {

const QColor kTreeBack(229, 237, 240);
// Camera names and server names as the tree cuts them.
const int kCameraNameMax = 511;
const int kServerNameMax = 255;

// One chooser for the whole process, not one per page. While set, it answers for the menu in
// ShowTreeMenu and the menu is not put on screen.
std::function<int(QMenu &)> g_MenuChooser;

// A null item gives 0, which is also what an item without the role gives.
int IdOf(const QTreeWidgetItem *item)
{
    return item ? item->data(0, MAP_ID_ROLE).toInt() : 0;
}

QString Cut(const char *utf8, int max)
{
    // The limit counts QString characters after the conversion, not UTF-8 bytes, so a multi-byte
    // sequence is not split.
    return QString::fromUtf8(utf8).left(max);
}

CClientContext *Context()
{
    return CClientContext::Get();
}

const wchar_t *MenuSection(LiveNodeKind kind)
{
    switch (kind) {
    case LiveNodeKind::Server:
        return L"LIVEDVRPOPMENU";
    case LiveNodeKind::Camera:
        return L"LIVEDEVICEPOPMENU";
    default:
        return L"LIVEGROUPPOPMENU";
    }
}

} // namespace

void CMapPage::SetMenuChooser(std::function<int(QMenu &)> chooser)
{
    g_MenuChooser = std::move(chooser);
}

CMapPage::CMapPage(CMainFrame &frame, QWidget *parent) : QWidget(parent), m_Frame(frame)
{
    m_pTree = new CDragTreeCtrl(this);
    SetCtrlId(m_pTree, IDC_MAP_TREE);
    // Only servers and cameras are dragged onto maps.
    m_pTree->SetChildrenOnly(true);
    m_pTree->setHeaderHidden(true);
    m_pTree->setColumnCount(1);
    m_pTree->setIconSize(QSize(20, 20));
    m_pTree->setContextMenuPolicy(Qt::CustomContextMenu);
    QPalette palette = m_pTree->palette();
    palette.setColor(QPalette::Base, kTreeBack);
    m_pTree->setPalette(palette);
    connect(m_pTree, &CDragTreeCtrl::ItemDropped, this, &CMapPage::OnDropTreeItem);
    connect(m_pTree, &QTreeWidget::itemSelectionChanged, this, &CMapPage::OnTreeSelChanged);
    connect(m_pTree, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { ShowTreeMenu(m_pTree->viewport()->mapToGlobal(at)); });

    // The tree is filled before the viewer is made, because the first group's id chooses the
    // opening map. Nothing may be selected until m_pView is set: OnTreeSelChanged uses it without
    // a check.
    InitTreeCtrl();
    m_pView = new CMapViewDlg(frame, this);
    connect(&m_pView->Canvas(), &CMapStatic::ServerMapRequested, this,
            [this](int groupId, int serverId) { SelectServerItem(groupId, serverId); });
    PositionControls();
    // With no groups at all the viewer starts with -1, the id that OnSetActive takes as no map.
    m_pView->OnInitDialog(m_pTree->topLevelItemCount() > 0 ? IdOf(m_pTree->topLevelItem(0)) : -1);
    m_pView->show();
}

CMapPage::~CMapPage()
{
    // The icons' pop-ups go before the tree and the viewer.
    m_pView->Canvas().CloseIconPopups();
}

// ---- the tree's items ----------------------------------------------------------------------

void CMapPage::InitTreeCtrl()
{
    m_pTree->clear();
    for (const DeviceGroup &g : m_Frame.Registry().Groups()) {
        QTreeWidgetItem *group = new QTreeWidgetItem(m_pTree);
        group->setText(0, QString::fromStdString(g.name));
        group->setData(0, MAP_ID_ROLE, g.id);
        SetItemIcon(group, IMAGE_GROUP);
        for (int serverId : g.servers)
            NewServerItem(group, serverId, QString());
        group->setExpanded(true);
    }
}

QTreeWidgetItem *CMapPage::NewServerItem(QTreeWidgetItem *group, int serverId, const QString &name)
{
    DeviceServer server;
    const bool known = m_Frame.Registry().Server(serverId, &server);
    QTreeWidgetItem *item = new QTreeWidgetItem(group);
    // A given name wins and is not cut. An empty one is replaced by the registry's name, cut to
    // 255 characters; if the registry does not know the server either, the text stays empty.
    item->setText(0, name.isEmpty() && known ? QString::fromStdString(server.name).left(kServerNameMax) : name);
    item->setData(0, MAP_ID_ROLE, serverId);
    const int state = known ? server.state : 0;
    SetItemIcon(item, LiveServerIcon(state));
    // Only a server in state 1 gets camera items here. For others they come later, through
    // DEV_NOTIFY_SERVER_ONLINE.
    if (state == 1)
        AddCameraItems(item);
    item->setExpanded(true);
    return item;
}

void CMapPage::AddCameraItems(QTreeWidgetItem *server)
{
    const int serverId = IdOf(server);
    // Without the server's database the enable flag and the names cannot be read, so the server
    // stays without children.
    CServerDatabases::Handle db = m_Frame.GetServerDB(serverId, 0);
    if (!db)
        return;
    for (const DeviceChannel &c : m_Frame.Registry().Channels(serverId)) {
        IpcDevInfo camera;
        memset(&camera, 0, sizeof camera);
        // A camera the server does not run (MEnable other than 1) has no item.
        if (db->DBGetIpcByID(c.row.MNvrIpcID, &camera) != 0 || camera.MEnable != 1)
            continue;
        NewCameraItem(server, c.row, Cut(camera.MIPCName, kCameraNameMax));
    }
}

QTreeWidgetItem *CMapPage::NewCameraItem(QTreeWidgetItem *server, const NvrChannelRow &row, const QString &name)
{
    QTreeWidgetItem *item = new QTreeWidgetItem(server);
    item->setText(0, name);
    // The item's id is the channel id, while MAP_IPC_ROLE holds the camera's id within its server.
    // Lookups have to use the one that fits: channel events compare the first, camera database
    // reads need the second.
    item->setData(0, MAP_ID_ROLE, row.MNvrChannelID);
    item->setData(0, MAP_IPC_ROLE, row.MNvrIpcID);
    item->setData(0, MAP_SERVER_ROLE, row.MNvrID);
    item->setData(0, MAP_STATUS_ROLE, row.MStatus);
    SetItemIcon(item, row.MStatus == 1 ? IMAGE_CHANNEL_ON : IMAGE_CHANNEL_OFF);
    return item;
}

void CMapPage::SetItemIcon(QTreeWidgetItem *item, int icon)
{
    // The number is stored beside the picture because a QIcon cannot be turned back into it.
    // ItemIcon reads it, and code that guards the alarm or off state relies on it, so icons should
    // be changed through here.
    item->setData(0, MAP_ICON_ROLE, icon);
    item->setIcon(0, QIcon(PlaybackTreeIcon(icon)));
}

int CMapPage::ItemIcon(const QTreeWidgetItem *item)
{
    return item ? item->data(0, MAP_ICON_ROLE).toInt() : -1;
}

LiveNodeKind CMapPage::KindOf(const QTreeWidgetItem *item)
{
    // The kind follows from the depth alone: no parent is a group, one parent a server, two a
    // camera. A null item counts as a group, which is how a click on empty tree space gets the
    // group menu.
    if (!item || !item->parent())
        return LiveNodeKind::Group;
    return item->parent()->parent() ? LiveNodeKind::Camera : LiveNodeKind::Server;
}

QTreeWidgetItem *CMapPage::GroupItem(int groupId) const
{
    for (int i = 0; i < m_pTree->topLevelItemCount(); i++)
        if (IdOf(m_pTree->topLevelItem(i)) == groupId)
            return m_pTree->topLevelItem(i);
    return nullptr;
}

std::vector<QTreeWidgetItem *> CMapPage::ServerItems(int serverId) const
{
    // A server can stand under several groups, so all its items are returned and callers update
    // each of them. Groups with a negative id are passed over.
    std::vector<QTreeWidgetItem *> out;
    for (int i = 0; i < m_pTree->topLevelItemCount(); i++) {
        QTreeWidgetItem *group = m_pTree->topLevelItem(i);
        if (IdOf(group) < 0)
            continue;
        for (int j = 0; j < group->childCount(); j++)
            if (IdOf(group->child(j)) == serverId)
                out.push_back(group->child(j));
    }
    return out;
}

std::vector<QTreeWidgetItem *> CMapPage::CameraItems(int channelId) const
{
    // Unlike ServerItems this walks the groups with negative ids too. It matches the channel id,
    // not the camera id.
    std::vector<QTreeWidgetItem *> out;
    for (int i = 0; i < m_pTree->topLevelItemCount(); i++) {
        QTreeWidgetItem *group = m_pTree->topLevelItem(i);
        for (int j = 0; j < group->childCount(); j++) {
            QTreeWidgetItem *server = group->child(j);
            for (int k = 0; k < server->childCount(); k++)
                if (IdOf(server->child(k)) == channelId)
                    out.push_back(server->child(k));
        }
    }
    return out;
}

bool CMapPage::ShowsServerMap(int serverId) const
{
    const CMapStatic &canvas = m_pView->Canvas();
    // m_nMapID holds a group id or a server id depending on m_bGroupMap, so the number alone could
    // match a group with the same id.
    return !canvas.m_bGroupMap && canvas.m_nMapID == serverId;
}

// ---- layout and activation --------------------------------------------------------------------

void CMapPage::PositionControls()
{
    m_pTree->setGeometry(0, 0, MAP_TREE_WIDTH, height());
    // The viewer takes what the tree leaves of the width, never less than 0. It is placed before
    // its own controls, which are laid out inside it.
    if (m_pView) {
        m_pView->setGeometry(MAP_TREE_WIDTH, 0, std::max(0, width() - MAP_TREE_WIDTH), height());
        m_pView->PositionControls();
    }
}

void CMapPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    PositionControls();
}

void CMapPage::OnSetActive()
{
    // The icons read again (another client may have moved them); the picture stays.
    CMapStatic &canvas = m_pView->Canvas();
    // Saved before the icons are removed, since afterwards there are none left to take positions
    // from.
    canvas.SaveIconPositions();
    canvas.RemoveAllIcons();
    // A negative id means that no map is chosen, so there are no icons to load.
    if (canvas.m_nMapID < 0)
        return;
    if (canvas.m_bGroupMap)
        canvas.LoadServerIcons();
    else
        canvas.LoadCameraIcons();
}

void CMapPage::OnKillActive()
{
    m_pView->Canvas().CloseIconPopups();
}

void CMapPage::OnTreeSelChanged()
{
    // A camera has no map of its own: selecting it shows the map of its parent server.
    QTreeWidgetItem *item = m_pTree->currentItem();
    if (!item)
        return;
    switch (KindOf(item)) {
    case LiveNodeKind::Group:
        m_pView->ShowGroupMap(IdOf(item));
        break;
    case LiveNodeKind::Server:
        m_pView->ShowServerMap(IdOf(item));
        break;
    default:
        m_pView->ShowServerMap(IdOf(item->parent()));
        break;
    }
}

int CMapPage::SelectServerItem(int groupId, int serverId)
{
    (void)groupId; // the selected group's children are searched, as the icon's map is that group's
    QTreeWidgetItem *selected = m_pTree->currentItem();
    if (!selected)
        return 0;
    for (int i = 0; i < selected->childCount(); i++) {
        if (IdOf(selected->child(i)) == serverId) {
            // Changing the current item fires the selection signal, so OnTreeSelChanged loads the
            // server's map before this returns 1. When no child matches, the selection stays and
            // the result is 0.
            m_pTree->setCurrentItem(selected->child(i));
            return 1;
        }
    }
    return 0;
}

// ---- rights -------------------------------------------------------------------------------------

MapIconRights CMapPage::Facts(int serverId)
{
    CClientContext *context = Context();
    // Without a context the account counts as restricted and the map as not locked. A negative
    // serverId asks for the facts without a server.
    const int cms = context ? context->nCmsUserAuthority.load() : CMS_AUTHORITY_RESTRICTED;
    const bool locked = context && context->bMapLocked.load() == 1;
    return m_pView->Canvas().Positions().Rights(serverId < 0, serverId, locked, cms);
}

int CMapPage::Allowed(MapPageOutcome outcome)
{
    // Gives 1 for Run alone. The named refusals tell the user why; any other outcome is refused
    // without a message.
    switch (outcome) {
    case MapPageOutcome::Run:
        return 1;
    case MapPageOutcome::ClientRefused:
    case MapPageOutcome::AccountRefused:
        ShowPromptBox(this, L"900143", L"Insufficient User Permissions.", nullptr, nullptr, BOX_OK);
        return 0;
    case MapPageOutcome::Locked:
        ShowPromptBox(this, L"900096", L"The map is locked!", nullptr, nullptr, BOX_OK);
        return 0;
    case MapPageOutcome::ServerOffline:
        ShowPromptBox(this, L"900109", L"Fail! Connect server error...", nullptr, nullptr, BOX_OK);
        return 0;
    default:
        return 0;
    }
}

// ---- drops --------------------------------------------------------------------------------------

void CMapPage::OnDropTreeItem(QTreeWidgetItem *item, const QPoint &screenPoint)
{
    if (!item)
        return;
    CMapStatic &canvas = m_pView->Canvas();
    const LiveNodeKind kind = KindOf(item);
    // A camera's server is asked only when the map is its kind (a server map).
    const bool cameraOnServerMap = kind == LiveNodeKind::Camera && !canvas.m_bGroupMap;
    // A group or server item, or a camera over a group map, passes -1, so no server is looked up
    // for it.
    MapIconRights facts = Facts(cameraOnServerMap ? item->data(0, MAP_SERVER_ROLE).toInt() : -1);
    // Facts knows nothing of the map on show, so its kind is filled in here before the decision.
    facts.groupMap = canvas.m_bGroupMap != 0;
    const bool inside = m_pView->GetMapRect().contains(screenPoint);
    if (!Allowed(MapDropDecision(facts, inside, kind)))
        return;
    if (kind == LiveNodeKind::Camera) {
        // The channel's row is read again at the drop rather than rebuilt from the item's roles;
        // if it cannot be read, nothing is dropped.
        NvrChannelRow row;
        if (canvas.Positions().Channel(IdOf(item), &row))
            canvas.DropCamera(row, screenPoint.x(), screenPoint.y());
    } else if (kind == LiveNodeKind::Server) {
        canvas.DropServer(IdOf(item), screenPoint.x(), screenPoint.y());
    }
}

// ---- menus --------------------------------------------------------------------------------------

QMenu *CMapPage::MakeMenu(QTreeWidgetItem *item)
{
    const LiveNodeKind kind = KindOf(item);
    // Both stay 0 for a group. For a server the channel status is 0 as well, as its item has no
    // status role.
    int serverState = 0, channelStatus = 0;
    if (kind == LiveNodeKind::Server || kind == LiveNodeKind::Camera) {
        const int serverId = kind == LiveNodeKind::Server ? IdOf(item) : item->data(0, MAP_SERVER_ROLE).toInt();
        const MapIconRights facts = Facts(serverId);
        // A camera of a server that is not connected has no menu.
        if (kind == LiveNodeKind::Camera && !MapCameraMenuShown(facts))
            return nullptr;
        serverState = facts.serverStatus;
        channelStatus = item->data(0, MAP_STATUS_ROLE).toInt();
    }
    // The page is the Qt parent, yet the caller owns the menu: ShowTreeMenu holds it in a
    // unique_ptr, and deleting it early also removes it from the page.
    QMenu *menu = new QMenu(this);
    for (const LiveTreeMenuItem &e : MapTreeMenuItems(kind, serverState, channelStatus)) {
        QAction *action = menu->addAction(QString::fromUtf8(e.text));
        SetCtrlId(action, e.command);
        action->setData(e.command);
        action->setEnabled(e.enabled);
        // Has to come before setChecked, which has no visible effect on an action that is not
        // checkable. Entries without a mark are left as plain ones.
        action->setCheckable(e.checked);
        action->setChecked(e.checked);
    }
    CLanguage::TranslateMenu(menu, MenuSection(kind), nullptr);
    return menu;
}

void CMapPage::ShowTreeMenu(const QPoint &global)
{
    // Null over empty space, which MakeMenu and RunMenuCommand treat as a group with id 0.
    QTreeWidgetItem *item = m_pTree->itemAt(m_pTree->viewport()->mapFromGlobal(global));
    std::unique_ptr<QMenu> menu(MakeMenu(item));
    if (!menu)
        return;
    // 0 stands for a menu dismissed without a choice, so no entry may use 0 as its command.
    int chosen = 0;
    if (g_MenuChooser) {
        chosen = g_MenuChooser(*menu);
    } else if (QAction *a = menu->exec(global)) {
        chosen = a->data().toInt();
    }
    if (chosen)
        RunMenuCommand(item, chosen);
    m_pTree->viewport()->update();
}

void CMapPage::RunMenuCommand(QTreeWidgetItem *item, int command)
{
    const LiveNodeKind kind = KindOf(item);
    const int id = IdOf(item);
    int serverId = -1;
    if (kind == LiveNodeKind::Server)
        serverId = id;
    else if (kind == LiveNodeKind::Camera)
        serverId = item->data(0, MAP_SERVER_ROLE).toInt();
    // The rights are read again at this point, because the lock or the server's state may have
    // changed while the menu was open. For a group serverId is still -1.
    if (!Allowed(MapMenuDecision(Facts(serverId), kind, command)))
        return;
    switch (kind) {
    case LiveNodeKind::Server:
        // Without its hook this command does nothing, whereas the server information below falls
        // back to its own dialog.
        if (command == LIVE_CMD_SERVER_CONFIG && m_Hooks.gotoServerConfig) {
            m_Hooks.gotoServerConfig(id);
        } else if (command == LIVE_CMD_SERVER_INFO) {
            const int groupId = IdOf(item->parent());
            if (m_Hooks.serverDialog) {
                m_Hooks.serverDialog(groupId, id);
            } else {
                CSrvDevAdd dialog(this, groupId, id, m_Frame, m_Frame.Devices());
                dialog.exec();
            }
        }
        break;
    case LiveNodeKind::Camera:
        if (command == LIVE_CMD_BROWSE_WEB) {
            CServerDatabases::Handle db = m_Frame.GetServerDB(serverId, 1);
            IpcDevInfo camera;
            memset(&camera, 0, sizeof camera);
            // No message appears when the database or the camera's row cannot be read; the command
            // just ends.
            if (!db || db->DBGetIpcByID(item->data(0, MAP_IPC_ROLE).toInt(), &camera) != 0)
                break;
            const std::string url = LiveWebAddress(camera.MIPCIP);
            if (url.empty()) {
                ShowPromptBox(this, L"", L"The camera's address is not a web address.", nullptr, nullptr, BOX_OK);
                break;
            }
            // The address goes into the context before the hook runs. shellOpen takes no argument,
            // so the context is the only way this code hands the address on.
            if (CClientContext *context = Context())
                context->webAddressToOpen.Set(QString::fromStdString(url));
            if (m_Hooks.shellOpen)
                m_Hooks.shellOpen();
        } else if (command == LIVE_CMD_CAMERA_INFO) {
            CameraInformation(item);
        }
        break;
    default:
        if (command == LIVE_CMD_SERVER_CONFIG && m_Hooks.gotoServerManagement) {
            m_Hooks.gotoServerManagement(id);
        } else if (command == LIVE_CMD_SERVER_ONLINE) {
            // A set hook takes the place of the dialog, as with serverDialog above.
            if (m_Hooks.serverSearch) {
                m_Hooks.serverSearch();
            } else {
                CNvrDevSearchDlg dialog(this, m_Frame, m_Frame.Devices());
                dialog.exec();
            }
        }
        break;
    }
}

void CMapPage::CameraInformation(QTreeWidgetItem *item)
{
    const int channelId = IdOf(item);
    const int serverId = item->data(0, MAP_SERVER_ROLE).toInt();
    // Declared outside the block so the result outlives it. The block's end drops the wait cursor
    // and the database handle before the edit is announced.
    CameraSheetOutcome outcome;
    {
        WaitCursor wait;
        CServerDatabases::Handle db = m_Frame.GetServerDB(serverId, 0);
        IpcDevInfo camera;
        memset(&camera, 0, sizeof camera);
        // Leaves without announcing anything, as no sheet was opened.
        if (!db || db->DBGetIpcByID(item->data(0, MAP_IPC_ROLE).toInt(), &camera) != 0)
            return;
        outcome = m_Hooks.cameraSheet ? m_Hooks.cameraSheet(serverId, camera.MIPCID, camera.MIPCType)
                                      : RunCameraEditSheet(m_Frame, serverId, camera.MIPCID, camera.MIPCType, this);
    }
    // The last argument is true for an accepted sheet, and also for a cancelled one if ipcChanged
    // was set in the meantime.
    AnnounceCameraEdit(m_Frame, serverId, item->data(0, MAP_IPC_ROLE).toInt(), channelId,
                       outcome.result == QDialog::Accepted || outcome.ipcChanged);
}

// ---- device events ------------------------------------------------------------------------------

void CMapPage::RefreshChannel(QTreeWidgetItem *camera)
{
    NvrChannelRow row;
    memset(&row, 0, sizeof row);
    if (m_Frame.LocalDB().DBGetNvrChannelByID(IdOf(camera), &row) != 0)
        return;
    // An unchanged status leaves the icon alone, so a camera showing an alarm or a failure is not
    // reset by a repeated event.
    if (row.MStatus == camera->data(0, MAP_STATUS_ROLE).toInt())
        return;
    // Values other than 0 are folded into 1: a row with status 2 is stored as 1 and gets the on
    // icon.
    const int status = row.MStatus == 0 ? 0 : 1;
    camera->setData(0, MAP_STATUS_ROLE, status);
    SetItemIcon(camera, status == 0 ? IMAGE_CHANNEL_OFF : IMAGE_CHANNEL_ON);
}

void CMapPage::UpdateTreeCtrl(int code, int id)
{
    if (code < 1 || code > 8)
        return;
    // What id means depends on the code: a channel for the two channel events, a server for the
    // others. For a rename, -1 stands for all servers.
    switch (code) {
    case DEV_NOTIFY_SERVER_CAMERAS_ENABLED:
        // If the server's database cannot be had, the cameras keep their present icons.
        if (!m_Frame.GetServerDB(id, 0))
            return;
        for (QTreeWidgetItem *server : ServerItems(id))
            for (int k = 0; k < server->childCount(); k++)
                RefreshChannel(server->child(k));
        return;
    case DEV_NOTIFY_CHANNEL_ENABLED: {
        NvrChannelRow row;
        memset(&row, 0, sizeof row);
        // The event brings only the channel id; the row supplies the server whose items are
        // searched.
        if (m_Frame.LocalDB().DBGetNvrChannelByID(id, &row) != 0 || !m_Frame.GetServerDB(row.MNvrID, 0))
            return;
        for (QTreeWidgetItem *server : ServerItems(row.MNvrID))
            for (int k = 0; k < server->childCount(); k++)
                if (IdOf(server->child(k)) == id) {
                    RefreshChannel(server->child(k));
                    // Ends the search under this server item only. The server's items in other
                    // groups are still visited.
                    break;
                }
        return;
    }
    case DEV_NOTIFY_CHANNEL_CHANGED: {
        NvrChannelRow row;
        memset(&row, 0, sizeof row);
        if (m_Frame.LocalDB().DBGetNvrChannelByID(id, &row) != 0)
            return;
        CServerDatabases::Handle db = m_Frame.GetServerDB(row.MNvrID, 0);
        IpcDevInfo camera;
        memset(&camera, 0, sizeof camera);
        // The new name is in the server's own database, not in the local row, so both reads must
        // succeed before any text changes.
        if (!db || db->DBGetIpcByID(row.MNvrIpcID, &camera) != 0)
            return;
        for (QTreeWidgetItem *server : ServerItems(row.MNvrID))
            for (int k = 0; k < server->childCount(); k++)
                if (server->child(k)->data(0, MAP_IPC_ROLE).toInt() == row.MNvrIpcID)
                    server->child(k)->setText(0, Cut(camera.MIPCName, kCameraNameMax));
        return;
    }
    case DEV_NOTIFY_SERVER_OFFLINE:
        // Remembers servers that dropped off line, each id once. The on-line event uses the list
        // to tell a lost connection from a server that was switched off.
        if (std::find(m_Offline.begin(), m_Offline.end(), id) == m_Offline.end())
            m_Offline.push_back(id);
        for (QTreeWidgetItem *server : ServerItems(id)) {
            SetItemIcon(server, LIVE_ICON_SERVER_OFFLINE);
            // Switched-off cameras keep their own icon.
            for (int k = 0; k < server->childCount(); k++)
                if (server->child(k)->data(0, MAP_STATUS_ROLE).toInt() != 0)
                    SetItemIcon(server->child(k), IMAGE_CHANNEL_FAILED);
        }
        return;
    case DEV_NOTIFY_SERVER_DISABLED:
        // Forgetting the server here makes the next on-line event read its cameras again, since
        // their items are deleted below.
        m_Offline.erase(std::remove(m_Offline.begin(), m_Offline.end(), id), m_Offline.end());
        for (QTreeWidgetItem *server : ServerItems(id)) {
            SetItemIcon(server, LIVE_ICON_SERVER_OFF);
            // takeChildren detaches the items first, so none of them is removed from the server
            // while the list is being deleted.
            qDeleteAll(server->takeChildren());
            server->setExpanded(false);
        }
        if (ShowsServerMap(id))
            m_pView->Canvas().RemoveAllIcons();
        return;
    case DEV_NOTIFY_SERVER_ONLINE: {
        const auto offline = std::find(m_Offline.begin(), m_Offline.end(), id);
        // Worked out before the erase, which invalidates the iterator.
        const bool wasOffline = offline != m_Offline.end();
        if (wasOffline)
            m_Offline.erase(offline);
        NvrRow row;
        memset(&row, 0, sizeof row);
        // Needs both the local row, for the name, and the server's database, for the cameras.
        const bool readable = m_Frame.LocalDB().DBGetNvrInfoByNvrID(id, &row) == 0 && m_Frame.GetServerDB(id, 0);
        for (QTreeWidgetItem *server : ServerItems(id)) {
            // The server's own icon is restored even when its data cannot be read; only the name
            // and the cameras depend on that.
            SetItemIcon(server, LIVE_ICON_SERVER);
            // Back from off line the camera items stay (their stream icons follow);
            // a server that was switched off gets its cameras again.
            if (wasOffline || !readable)
                continue;
            server->setText(0, Cut(row.MNvrName, kServerNameMax));
            // The old children go first, otherwise AddCameraItems would add a second set beside
            // them.
            qDeleteAll(server->takeChildren());
            AddCameraItems(server);
            server->setExpanded(true);
        }
        if (ShowsServerMap(id)) {
            // Cleared before loading so that icons still on the map are not doubled. This runs
            // after a lost connection too, not just after a switch-off.
            m_pView->Canvas().RemoveAllIcons();
            m_pView->Canvas().LoadCameraIcons();
        }
        return;
    }
    case DEV_NOTIFY_SERVER_RENAMED:
        for (int i = 0; i < m_pTree->topLevelItemCount(); i++) {
            QTreeWidgetItem *group = m_pTree->topLevelItem(i);
            for (int j = 0; j < group->childCount(); j++) {
                QTreeWidgetItem *server = group->child(j);
                // An id of -1 matches each server in turn; any other id skips the rest.
                if (id != -1 && IdOf(server) != id)
                    continue;
                NvrRow row;
                memset(&row, 0, sizeof row);
                // An unreadable row ends the whole pass, including the groups not yet reached.
                if (m_Frame.LocalDB().DBGetNvrInfoByNvrID(IdOf(server), &row) != 0)
                    return;
                // The group's later servers wait for the next rename.
                if (!m_Frame.GetServerDB(IdOf(server), 0))
                    break;
                server->setText(0, Cut(row.MNvrName, kServerNameMax));
                server->setExpanded(true);
                // Once the one server is renamed the rest of this group is skipped, but the outer
                // loop goes on to the other groups, where it may stand again.
                if (id != -1)
                    break;
            }
        }
        return;
    default:
        return;
    }
}

int CMapPage::SetCameraAlarmState(int channelId, int state)
{
    // The map hears of the alarm first and in any case. The checks below concern the tree's icons
    // alone, so a return of 0 does not mean that the map was left unchanged.
    m_pView->SetCameraAlarm(channelId, state);
    CClientContext *context = Context();
    NvrChannelRow row;
    memset(&row, 0, sizeof row);
    if (!context || context->bCtrlMsgEnabled.load() == 0 ||
        m_Frame.LocalDB().DBGetNvrChannelByID(channelId, &row) != 0)
        return 0;
    std::vector<QTreeWidgetItem *> cameras;
    // Keeps only items of the row's server that are not switched off. A camera with status 0
    // therefore never shows the alarm icon through this call.
    for (QTreeWidgetItem *item : CameraItems(channelId))
        if (item->data(0, MAP_SERVER_ROLE).toInt() == row.MNvrID && item->data(0, MAP_STATUS_ROLE).toInt() != 0)
            cameras.push_back(item);
    if (cameras.empty()) {
        m_pTree->viewport()->update();
        return 0;
    }
    if (!m_Frame.GetServerDB(row.MNvrID, 1))
        return 0;
    // Any state other than 1 ends the alarm and puts back the on icon, whatever was shown before
    // it.
    for (QTreeWidgetItem *item : cameras)
        SetItemIcon(item, state == 1 ? IMAGE_CHANNEL_ALARM : IMAGE_CHANNEL_ON);
    return 1;
}

int CMapPage::SetCameraStatusIcon(int channelId, int icon)
{
    NvrChannelRow row;
    memset(&row, 0, sizeof row);
    if (m_Frame.LocalDB().DBGetNvrChannelByID(channelId, &row) != 0)
        return 0;
    // Tells whether a switched-on item of the camera exists, not whether its icon changed.
    int found = 0;
    for (QTreeWidgetItem *server : ServerItems(row.MNvrID))
        for (int k = 0; k < server->childCount(); k++) {
            QTreeWidgetItem *camera = server->child(k);
            if (camera->data(0, MAP_IPC_ROLE).toInt() != row.MNvrIpcID || camera->data(0, MAP_STATUS_ROLE).toInt() == 0)
                continue;
            found = 1;
            const int shown = ItemIcon(camera);
            // Alarm and off icons outrank a stream status. With an alarm showing and a failed icon
            // passed in, the alarm stays and the result is still 1.
            if (shown != icon && shown != IMAGE_CHANNEL_ALARM && shown != IMAGE_CHANNEL_OFF)
                SetItemIcon(camera, icon);
        }
    if (!found)
        m_pTree->viewport()->update();
    return found;
}

void CMapPage::DeleteCameraFromTree(int channelId)
{
    std::vector<QTreeWidgetItem *> cameras = CameraItems(channelId);
    if (cameras.empty())
        return;
    // Camera ids are per server: only that server's map loses the icon.
    if (ShowsServerMap(cameras[0]->data(0, MAP_SERVER_ROLE).toInt()))
        m_pView->RemoveCameraIcon(cameras[0]->data(0, MAP_IPC_ROLE).toInt());
    // Deleting a QTreeWidgetItem also takes it out of its parent, so the tree needs no further
    // update.
    qDeleteAll(cameras);
}

// ---- the registry's changes ---------------------------------------------------------------------

void CMapPage::AddGroupToTree(int groupId, const QString &name)
{
    QTreeWidgetItem *group = new QTreeWidgetItem(m_pTree);
    group->setText(0, name);
    group->setData(0, MAP_ID_ROLE, groupId);
    SetItemIcon(group, IMAGE_GROUP);
}

void CMapPage::RenameGroupInTree(int groupId, const QString &name)
{
    if (QTreeWidgetItem *group = GroupItem(groupId))
        group->setText(0, name);
}

void CMapPage::DeleteGroupFromTree(int groupId)
{
    // Takes the group's servers and cameras with it, as an item deletes its children. An unknown
    // id gives a null pointer, and deleting that does nothing.
    delete GroupItem(groupId);
}

void CMapPage::AddServerToTree(int groupId, int serverId, const QString &name)
{
    QTreeWidgetItem *group = GroupItem(groupId);
    if (!group)
        return;
    // An empty name is filled in from the registry by NewServerItem. Nothing here looks for an
    // existing item; MoveServerInTree does that before it calls.
    NewServerItem(group, serverId, name);
    group->setExpanded(true);
}

void CMapPage::RenameServerInTree(int serverId, const QString &name)
{
    for (QTreeWidgetItem *server : ServerItems(serverId))
        server->setText(0, name);
}

void CMapPage::DeleteServerFromTree(int groupId, int serverId)
{
    QTreeWidgetItem *group = GroupItem(groupId);
    if (!group)
        return;
    for (int j = 0; j < group->childCount(); j++)
        if (IdOf(group->child(j)) == serverId) {
            delete group->child(j);
            // Leaves at once because the deletion shifts the remaining child indexes. Only the
            // item in this group goes; the server stays under others.
            return;
        }
}

void CMapPage::MoveServerInTree(int serverId, int oldGroupId, int newGroupId)
{
    QString name;
    if (QTreeWidgetItem *group = GroupItem(oldGroupId))
        for (int j = 0; j < group->childCount(); j++)
            if (IdOf(group->child(j)) == serverId) {
                // Copied before the item is deleted. The move carries over just the text: the new
                // item is built afresh, with its state taken from the registry and its cameras
                // from the databases. If the old group has no such item, the name stays empty and
                // the registry's is used.
                name = group->child(j)->text(0);
                delete group->child(j);
                break;
            }
    // A server already under the new group is not added twice. Moving server 7 from group 1 to
    // group 2, where it already stands, just removes it from group 1.
    if (QTreeWidgetItem *group = GroupItem(newGroupId))
        for (int j = 0; j < group->childCount(); j++)
            if (IdOf(group->child(j)) == serverId)
                return;
    AddServerToTree(newGroupId, serverId, name);
}

void CMapPage::AddCameraToTree(int serverId, int channelId, int icon)
{
    NvrChannelRow row;
    memset(&row, 0, sizeof row);
    CServerDatabases::Handle db = m_Frame.GetServerDB(serverId, 0);
    IpcDevInfo camera;
    memset(&camera, 0, sizeof camera);
    // The checks run left to right: the channel's row has to be read before its MNvrIpcID can find
    // the camera, and the camera's row before its enable flag counts.
    if (!db || m_Frame.LocalDB().DBGetNvrChannelByID(channelId, &row) != 0 ||
        db->DBGetIpcByID(row.MNvrIpcID, &camera) != 0 || camera.MEnable != 1)
        return;
    for (QTreeWidgetItem *server : ServerItems(serverId)) {
        // The icon number serves as the state here: items showing a server as off or off line get
        // no camera. A switched-off one reads its cameras when it comes back.
        if (ItemIcon(server) != LIVE_ICON_SERVER)
            continue;
        // Repeated calls for one channel add nothing. An item that is already there keeps its name
        // and icon.
        bool present = false;
        for (int k = 0; k < server->childCount(); k++)
            present = present || IdOf(server->child(k)) == channelId;
        if (!present)
            SetItemIcon(NewCameraItem(server, row, Cut(camera.MIPCName, kCameraNameMax)), icon);
    }
}

} // namespace clientui

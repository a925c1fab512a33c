/*
 * Shows the live page's side bar as a tool box of three folders: the device tree, the PTZ pad and
 * the image settings. The tree is never edited by hand: state goes to the device registry or the
 * local database first, then Refresh builds the whole node list and brings the widget in line with
 * it. A tree command runs from ShowTreeMenu to RunMenuCommand, which checks the user's rights,
 * acts, and announces device changes through Notify. Alarms arrive at OnCameraAlarm, which marks
 * the pane showing the camera or opens a pop-up that lives in m_Popups until it closes.
 */
#include "CLiveSideBar.h"

#include <string.h>

#include <algorithm>

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QToolBox>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "CClientContext.h"
#include "CDragTreeCtrl.h"
#include "CFavoritesManagement.h"
#include "CFullScreenDlg.h"
#include "CLanguage.h"
#include "CLiveDlg.h"
#include "CLivePaging.h"
#include "CLiveViewDlg.h"
#include "CMainFrame.h"
#include "CMapIconCamera.h"
#include "CVideoTile.h"
#include "CMySQLConfig.h"
#include "CQmLog.h"
#include "CNvrDevSearchDlg.h"
#include "CSrvDevAdd.h"
#include "CameraDialogs.h"
#include "CameraManagers.h"
#include "CamlinkTileCamera.h"
#include "ClientDebugPrint.h"
#include "DBRecords.h"
#include "ImageCfgDlg.h"
#include "IpCamera.h"
#include "IpCameraManager.h"
#include "LiveTreeIcons.h"
#include "LocalParams.h"
#include "PtzCtrlDlg.h"
#include "PtzPatrolDlg.h"
#include "PtzPresetDlg.h"
#include "QmLogRow.h"
#include "TileCamera.h"
#include "UiCommon.h"
#include "UserRights.h"
#include "WindowHelpers.h"

using namespace clientcore;

namespace clientui {

namespace {

// When set, this is asked for the command in place of showing the menu; it returns the command
// number, or 0 for no choice. Being at file scope, it serves every side bar at once.
std::function<int(QMenu &)> g_TreeMenuChooser;

// A null item, as for a click on the blank part of the tree, counts as a group, so it gets the
// group menu.
LiveNodeKind KindOf(const QTreeWidgetItem *item)
{
    return item ? LiveNodeKind(item->data(0, LIVE_KIND_ROLE).toInt()) : LiveNodeKind::Group;
}

// Gives -1 for a null item. An id is compared together with the kind, since items of different
// kinds may carry the same number.
int IdOf(const QTreeWidgetItem *item)
{
    return item ? item->data(0, LIVE_ID_ROLE).toInt() : -1;
}

// The children of parent brought in line with the nodes: items keep their
// place in the widget (and so their selection and expansion) while their
// kind and id stay.
void SyncChildren(QTreeWidgetItem *parent, const std::vector<LiveTreeNode> &nodes)
{
    // With children A, B, C and nodes C, A: slot 0 finds C at 2 and moves it to the front, giving
    // C, A, B; slot 1 finds A in place; the loop at the end deletes B.
    for (size_t i = 0; i < nodes.size(); i++) {
        const LiveTreeNode &node = nodes[i];
        const int at = int(i);
        QTreeWidgetItem *item = nullptr;
        // The search starts at the current slot because the slots before it already belong to
        // earlier nodes.
        for (int j = at; j < parent->childCount() && !item; j++) {
            QTreeWidgetItem *c = parent->child(j);
            if (KindOf(c) == node.kind && IdOf(c) == node.id) {
                item = c;
                if (j != at) {
                    parent->takeChild(j);
                    parent->insertChild(at, item);
                }
            }
        }
        bool fresh = false;
        if (!item) {
            item = new QTreeWidgetItem();
            item->setData(0, LIVE_KIND_ROLE, int(node.kind));
            item->setData(0, LIVE_ID_ROLE, node.id);
            // An icon of -1 makes the comparison below differ for a new item, so its first icon
            // gets set.
            item->setData(0, LIVE_ICON_ROLE, -1);
            parent->insertChild(at, item);
            fresh = true;
        }
        const QString text = QString::fromUtf8(node.text.c_str());
        if (item->text(0) != text)
            item->setText(0, text);
        if (item->data(0, LIVE_ICON_ROLE).toInt() != node.icon) {
            item->setData(0, LIVE_ICON_ROLE, node.icon);
            item->setIcon(0, QIcon(LiveTreeIcon(node.icon)));
        }
        // The whole subtree is matched the same way, level by level.
        SyncChildren(item, node.children);
        // The node's expanded flag counts for new items only, so a branch the user folded is not
        // opened again by the next refresh. The item must already be in the tree, as setExpanded
        // has no effect before that.
        if (fresh)
            item->setExpanded(node.expanded);
    }
    // The first nodes.size() places are matched by now, so whatever is left at the end has no node
    // any more. takeChild hands over ownership, hence the delete, which takes the item's own
    // children with it.
    while (parent->childCount() > int(nodes.size()))
        delete parent->takeChild(parent->childCount() - 1);
}

} // namespace

// The tree, the pad and the image page are created without a parent here; addItem below puts them
// into the tool box, which then owns them.
CLiveSideBar::CLiveSideBar(CLiveDlg &page)
    : QWidget(&page), m_Page(page), m_State(page.Frame(), *this), m_pBar(new QToolBox(this)),
      m_pTree(new CDragTreeCtrl()), m_pPtz(new PtzCtrlDlg()), m_pImage(new ImageCfgDlg(page.Frame()))
{
    SetCtrlId(m_pBar, IDC_LIVE_OUTBAR);
    SetCtrlId(m_pTree, IDC_LIVE_TREE);
    SetCtrlId(m_pPtz, IDC_LIVE_PTZ_PLACE);
    SetCtrlId(m_pImage, IDC_LIVE_IMAGE_PLACE);
    m_pTree->setHeaderHidden(true);
    m_pTree->setIconSize(QSize(20, 20));
    // With this policy the tree emits customContextMenuRequested instead of handling the click
    // itself; the connection below leads it to ShowTreeMenu.
    m_pTree->setContextMenuPolicy(Qt::CustomContextMenu);
    QPalette palette = m_pTree->palette();
    palette.setColor(QPalette::Base, QColor(LIVE_TREE_RGB));
    m_pTree->setPalette(palette);
    m_pPtz->SetLink(&page.Frame().Link());
    // The pad calls this whenever it needs the answer, so it looks up the pane selected at that
    // moment. It is true while the tile reports a reconnect or a retry is counted for the channel,
    // and false for a pane without a camera.
    m_pPtz->SetReconnecting([this] {
        CLiveViewDlg *pane = m_Page.SelectedPane();
        return pane && pane->channelId > 0 &&
               ((pane->Tile() && pane->Tile()->Ctrl().Reconnecting()) ||
                m_Page.Frame().Retries().GetRetryNum(pane->channelId) > 0);
    });
    JoinPtzPages();
    m_pBar->addItem(m_pTree, QString());
    m_pBar->addItem(m_pPtz, QString());
    m_pBar->addItem(m_pImage, QString());
    m_pBar->setCurrentIndex(0);
    m_State.MarkOfflineServers();
    // Connected after the pages are added and the first is chosen, so filling the tool box does
    // not run OnFolderChange.
    connect(m_pBar, &QToolBox::currentChanged, this, &CLiveSideBar::OnFolderChange);
    connect(m_pTree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { ShowTreeMenu(m_pTree->viewport()->mapToGlobal(at)); });
    // Sets m_RootText and draws the tree for the first time; ReloadFavorites at the end reads the
    // favorites and draws it again.
    ApplyTexts();

    CClientContext &c = page.Frame().Context();
    if (c.nCmsUserAuthority.load() == 1)
        c.bSideBarHidden = 1;
    ReloadFavorites();
}

// The preset and patrol pages under the pad take the selected camera: ids
// first, then the capability flags, then the server, which asks for the list.
void CLiveSideBar::JoinPtzPages()
{
    auto *preset = new PtzPresetDlg(m_Page.Frame());
    auto *patrol = new PtzPatrolDlg(m_Page.Frame());
    // The closures below hold both pages by plain pointer, so the pages must live for as long as
    // the pad can call them.
    PtzPages pages;
    pages.preset = preset;
    pages.patrol = patrol;
    pages.select = [preset, patrol](const PtzPageTarget &t) {
        // Both pages get the id and the flag before either is given a server, because SetServerId
        // starts the request for the list.
        for (PtzListPage *p : {static_cast<PtzListPage *>(preset), static_cast<PtzListPage *>(patrol)}) {
            p->SetCameraId(t.cameraId);
            p->SetPtzFlag(t.ptz);
        }
        // Only the preset page is told about the model, and it too must know it before its server
        // is set.
        preset->SetOwnModel(t.ownModel);
        preset->SetServerId(t.serverId, t.quiet);
        patrol->SetServerId(t.serverId, t.quiet);
    };
    pages.applyLanguage = [preset, patrol] {
        preset->ApplyLanguage();
        patrol->ApplyLanguage();
    };
    pages.layoutPreset = [preset] { preset->LayoutList(); };
    pages.layoutPatrol = [patrol] { patrol->LayoutList(); };
    m_pPtz->SetPages(std::move(pages));
}

CLiveSideBar::~CLiveSideBar()
{
    // Done while m_Popups still exists, since the handler of a closing pop-up erases from it.
    ClosePopups();
}

// The list is swapped into a local one first, so the loop runs over a vector that nothing else can
// change. Each pop-up is disconnected before it is deleted, which keeps its popupClosed signal
// from reaching OnAlarmPopupClosed. Pop-ups that are already gone show up as null pointers and are
// passed over.
void CLiveSideBar::ClosePopups()
{
    std::vector<QPointer<CMapIconCamera>> popups;
    popups.swap(m_Popups);
    for (auto &popup : popups)
        if (popup) {
            popup->disconnect(this);
            delete popup.data();
        }
}

// Passing an empty function brings back the real menu.
void CLiveSideBar::SetMenuChooser(std::function<int(QMenu &)> chooser)
{
    g_TreeMenuChooser = std::move(chooser);
}

void CLiveSideBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages the tool box, so it has to be stretched to each new size here.
    m_pBar->setGeometry(rect());
}

// RunMenuCommand comes here when the hook for a command is not set: the call is logged and its
// text kept, in order.
void CLiveSideBar::StandIn(const std::string &call)
{
    ClientDebugPrint(1, "live side bar: %s (not built yet)", call.c_str());
    m_StandIns.push_back(call);
}

// ---- folders and language ------------------------------------------------------------------------

void CLiveSideBar::OnFolderChange(int folder)
{
    // QToolBox reports -1 when it has no current page; that and other values outside 0 to 2 are
    // ignored.
    if (folder < 0 || folder > 2)
        return;
    m_nFolder = folder;
    // Reached both from the tool box's signal and by direct call. A direct call with 1 while
    // folder 0 is open changes the index, which runs this method again from the signal; there the
    // index already matches, so it goes no deeper.
    if (m_pBar->currentIndex() != folder)
        m_pBar->setCurrentIndex(folder);
    if (folder == 1)
        m_pPtz->LayoutPad();
    // The pad is given its camera when its folder is first opened. The flag is cleared before the
    // selection, so the outer run of a nested call does not select a second time, and it stays
    // cleared even if the selected pane was empty.
    if (folder == 1 && m_bFirstPtz) {
        m_bFirstPtz = false;
        if (CLiveViewDlg *pane = m_Page.SelectedPane())
            if (pane->channelId > 0)
                SelectPtzCamera(pane);
    }
}

// Points the image page and the PTZ pad at the pane's camera. A null or empty pane counts as
// channel 0, and m_nPtzChannel keeps the channel for FollowPtzSelection to compare with.
void CLiveSideBar::SelectPtzCamera(CLiveViewDlg *pane)
{
    const int channelId = pane && pane->channelId > 0 ? pane->channelId : 0;
    m_nPtzChannel = channelId;
    NvrChannelRow channel = {};
    IpcDevInfo camera = {};
    const bool known = channelId > 0 && m_Page.ChannelRow(channelId, &channel);
    // Both ids have to be set before LoadImageSettings, which works on them. Without a channel row
    // they become 0, so the page does not stay on the previous camera.
    m_pImage->SetIpcId(known ? channel.MNvrIpcID : 0);
    m_pImage->SetNvrId(known ? channel.MNvrID : 0);
    m_pImage->LoadImageSettings();
    // The pad takes MNvrIpcID from the channel row, not the channel id. The capability check comes
    // before the ids, and the toggles are reset last so that none carries over from the camera
    // steered before.
    if (known && m_Page.CameraRow(channelId, &camera)) {
        m_pPtz->CheckPtzCapability(camera);
        m_pPtz->SetCameraId(channel.MNvrIpcID);
        m_pPtz->SetServerId(channel.MNvrID, m_Page.IsFullScreen() ? 1 : 0);
        m_pPtz->ResetToggles();
        return;
    }
    // An empty pane or a camera of a server not connected: the camera
    // steered before is not steered from this pane.
    m_pPtz->SetCameraId(-1);
    m_pPtz->SetServerId(-1, 0);
}

// Selects again only when the channel differs from the last one, so going from one empty pane to
// another compares 0 with 0 and leaves the pad alone.
void CLiveSideBar::FollowPtzSelection()
{
    CLiveViewDlg *pane = m_Page.SelectedPane();
    if ((pane && pane->channelId > 0 ? pane->channelId : 0) != m_nPtzChannel)
        SelectPtzCamera(pane);
}

void CLiveSideBar::LayoutSideBar()
{
    // Without the control page the tree keeps the side bar's height either way.
    m_pBar->setGeometry(rect());
}

// Without a notify hook the code 8 with id -1 ends in NotifyDeviceChange, which also opens every
// server node.
void CLiveSideBar::ReloadLanguage()
{
    ApplyTexts();
    // Every page sets its server names again.
    Notify(8, -1);
}

void CLiveSideBar::ApplyTexts()
{
    // Must come before Refresh below, which passes m_RootText to BuildLiveTree. It is kept as
    // UTF-8, the encoding SyncChildren reads node texts in.
    m_RootText = Prompt(L"900159", L"Favorites").toStdString();
    m_pBar->setItemText(0, Prompt(L"950000", L"Camera List"));
    m_pBar->setItemText(1, Prompt(L"950001", L"PTZ"));
    m_pBar->setItemText(2, Prompt(L"950002", L"Image Configuration"));
    m_pPtz->ApplyLanguage();
    m_pImage->ApplyLanguage();
    Refresh();
}

// ---- the tree ---------------------------------------------------------------------------------------

void CLiveSideBar::Refresh()
{
    // The full list is built every time; SyncChildren works out what really changed in the widget.
    const std::vector<LiveTreeNode> nodes =
        BuildLiveTree(m_Page.Frame().Registry(), m_Favorites, m_nCurrentFavorite, m_RootText);
    // Starting from the invisible root lets the top-level items be matched by the same code as all
    // deeper ones.
    SyncChildren(m_pTree->invisibleRootItem(), nodes);
    m_pTree->viewport()->update();
}

// To be called after the stored favorites change, as Refresh alone draws from the copy in
// m_Favorites.
void CLiveSideBar::ReloadFavorites()
{
    m_Favorites = ReadLiveFavorites(m_Page.Frame().LocalDB());
    Refresh();
}

void CLiveSideBar::SetCurrentFavorite(int favoriteId)
{
    m_nCurrentFavorite = favoriteId;
    Refresh();
}

// Returns the first match in tree order, or null. The pointer holds only until a refresh drops the
// item, so look it up again afterwards.
QTreeWidgetItem *CLiveSideBar::FindItem(LiveNodeKind kind, int id) const
{
    for (QTreeWidgetItemIterator it(m_pTree); *it; ++it)
        if (KindOf(*it) == kind && IdOf(*it) == id)
            return *it;
    return nullptr;
}

void CLiveSideBar::NotifyDeviceChange(int code, int id)
{
    // The refresh comes first so that servers new to the tree already have items when the code
    // below folds or opens them.
    if (m_State.NotifyDeviceChange(code, id))
        Refresh();
    // Code 6 folds one server; 7 and 8 open one, or every server when the id is -1. Enabling a
    // server from the menu sends 7 and disabling it sends 6.
    if (code == 6)
        if (QTreeWidgetItem *server = FindItem(LiveNodeKind::Server, id))
            server->setExpanded(false);
    if (code == 7 || code == 8)
        for (QTreeWidgetItemIterator it(m_pTree); *it; ++it)
            if (KindOf(*it) == LiveNodeKind::Server && (id == -1 || IdOf(*it) == id))
                (*it)->setExpanded(true);
}

// Sets the icon of an enabled channel, one with MStatus 1. An alarm or off icon is not replaced
// from here: a camera in alarm keeps its mark until OnCameraAlarm with 0 writes the plain camera
// icon to the registry itself.
void CLiveSideBar::SetCameraTreeState(int channelId, int image)
{
    CDeviceRegistry &registry = m_Page.Frame().Registry();
    DeviceChannel c;
    if (!registry.Channel(channelId, &c) || c.row.MStatus != 1)
        return;
    if (c.image == LIVE_ICON_CAMERA_ALARM || c.image == LIVE_ICON_CAMERA_OFF || c.image == image)
        return;
    registry.SetChannelImage(channelId, image);
    Refresh();
}

// The record state goes to the page's own camera adapter if there is one, else to the camera of
// the same id in the manager. The cast of a null camera is null too, so an unknown channel also
// takes the second way.
void CLiveSideBar::SetCameraIndicatorState(int channelId, int state)
{
    if (auto *adapter = dynamic_cast<CamlinkTileCamera *>(m_Page.CameraOf(channelId))) {
        adapter->SetRecordState(state);
    } else if (camlink::CIpCameraManager *manager = LiveCameraManager()) {
        if (camlink::CIpCamera *camera = manager->GetIpCamera(channelId))
            camera->SetRecordState(state);
    }
    if (CLiveViewDlg *pane = m_Page.PaneOfChannel(channelId))
        pane->Tile()->update();
}

// ---- ILiveTreeHost -------------------------------------------------------------------------------------

CLiveViewDlg *CLiveSideBar::ViewOf(int channelId) const
{
    // Empty panes have no positive channel id, so a lookup with 0 or less must not reach the grid.
    // The pane found need not be on screen; callers that need a visible one ask PaneOfChannel.
    if (channelId <= 0)
        return nullptr;
    return static_cast<CLiveViewDlg *>(m_Page.Grid().FindView(channelId));
}

// Gives -1 when no pane holds the channel.
int CLiveSideBar::PaneStreamType(int channelId)
{
    CLiveViewDlg *pane = ViewOf(channelId);
    return pane ? pane->StreamType() : -1;
}

// The snapshot is published even if no pane held the channel.
void CLiveSideBar::ClearPane(int channelId)
{
    if (CLiveViewDlg *pane = ViewOf(channelId)) {
        pane->RemoveCamera();
        pane->update();
    }
    m_Page.PublishSnapshot();
}

void CLiveSideBar::ReleaseElsewhere(int channelId)
{
    // The extra screens have no panes yet; the full-screen window lets the
    // camera go before its channel does.
    if (CFullScreenDlg *full = CFullScreenDlg::Current())
        full->ReleaseChannel(channelId);
}

void CLiveSideBar::SetPaneTitle(int channelId, const std::string &name)
{
    if (CLiveViewDlg *pane = ViewOf(channelId))
        pane->SetTitle(QString::fromUtf8(name.c_str()));
}

// Restarts a pane with another stream type, keeping its title and address. A pane that is not on
// screen gets the new settings but stays stopped.
void CLiveSideBar::RestartPane(int channelId, int streamType, bool audio)
{
    CLiveViewDlg *pane = ViewOf(channelId);
    if (!pane)
        return;
    // Asked before the pane is stopped and set anew, so the answer describes the pane as it was
    // found.
    const bool shown = m_Page.PaneOfChannel(channelId) == pane;
    if (!pane->stopped)
        pane->StopVideo();
    pane->SetCamera(channelId, pane->Title(), pane->Address(), streamType, m_Page.CameraOf(channelId));
    if (!shown)
        return;
    pane->StartVideo();
    // Audio is switched on only once the video has been started.
    if (audio)
        pane->AudioOn();
}

// The mark kept by the paging is separate from the pane's, so it is cleared even when no pane
// holds the channel.
void CLiveSideBar::ClearAlarmMarks(int channelId)
{
    if (CLiveViewDlg *pane = ViewOf(channelId))
        pane->SetAlarm(false);
    m_Page.Paging().Screens().MarkAlarm(channelId, false);
}

// A camera already known under this id is left as it is, name and address included; RenameCamera
// is the way to change the name.
void CLiveSideBar::AddCamera(int channelId, const std::string &name, const std::string &ip)
{
    camlink::CIpCameraManager *manager = LiveCameraManager();
    if (manager && !manager->GetIpCamera(channelId))
        manager->AddIpCamera(channelId, name.c_str(), ip.c_str(), 0);
}

void CLiveSideBar::RenameCamera(int channelId, const std::string &name)
{
    camlink::CIpCameraManager *manager = LiveCameraManager();
    camlink::CIpCamera *camera = manager ? manager->GetIpCamera(channelId) : nullptr;
    if (camera)
        camera->SetName(QString::fromUtf8(name.c_str()).toStdWString().c_str());
}

// ---- menus -----------------------------------------------------------------------------------------------

void CLiveSideBar::BuildMenu(QTreeWidgetItem *item, QMenu &menu)
{
    LiveTreeMenuInput in;
    in.kind = item ? KindOf(item) : LiveNodeKind::Group;
    const int id = IdOf(item);
    if (in.kind == LiveNodeKind::Server) {
        DeviceServer s;
        // A server missing from the registry is treated as state 0.
        in.serverState = m_Page.Frame().Registry().Server(id, &s) ? s.state : 0;
    } else if (in.kind == LiveNodeKind::Camera) {
        DeviceChannel c;
        DeviceServer s;
        if (m_Page.Frame().Registry().Channel(id, &c)) {
            in.channelStatus = c.row.MStatus;
            in.serverState = m_Page.Frame().Registry().Server(c.row.MNvrID, &s) ? s.state : 0;
        }
    } else if (in.kind == LiveNodeKind::Favorite) {
        // True only if the hook exists and says there is nothing to save for this favorite;
        // without the hook it stays false.
        in.favoriteShownUnchanged = m_Favorite.saveOffered && !m_Favorite.saveOffered(id);
    }
    for (const LiveTreeMenuItem &entry : LiveTreeMenuItems(in)) {
        QAction *a = menu.addAction(QString::fromUtf8(entry.text));
        SetCtrlId(a, unsigned(entry.command));
        // ShowTreeMenu reads the command number back from here once an action is chosen.
        a->setData(entry.command);
        a->setEnabled(entry.enabled);
        a->setCheckable(entry.command == LIVE_CMD_ENABLE_SERVER || entry.command == LIVE_CMD_ENABLE_CAMERA);
        a->setChecked(entry.checked);
    }
    const QString section = QString::fromUtf8(LiveTreeMenuName(in.kind));
    CLanguage::TranslateMenu(&menu, section.toStdWString().c_str(), nullptr);
}

void CLiveSideBar::ShowTreeMenu(const QPoint &global)
{
    QTreeWidgetItem *item = m_pTree->itemAt(m_pTree->viewport()->mapFromGlobal(global));
    if (!item)
        m_pTree->clearSelection();
    QMenu menu(this);
    BuildMenu(item, menu);
    // 0 stands for no choice, whether the menu was dismissed or the chooser declined, so no
    // command may have the number 0.
    int chosen = 0;
    if (g_TreeMenuChooser) {
        chosen = g_TreeMenuChooser(menu);
    } else if (QAction *a = menu.exec(global)) {
        chosen = a->data().toInt();
    }
    if (chosen)
        RunMenuCommand(item, chosen);
}

// Rights build on each other: None always passes, Client needs the client user's right, and the
// rest also need the authority stored with the server. If that row cannot be read the command is
// refused, which is also what happens to a server id of -1 with no row.
bool CLiveSideBar::Allowed(LiveRight right, int serverId)
{
    if (right == LiveRight::None)
        return true;
    if (!CheckCmsUserRight(this))
        return false;
    if (right == LiveRight::Client)
        return true;
    NvrRow row;
    memset(&row, 0, sizeof row);
    if (m_Page.Frame().LocalDB().DBGetNvrInfoByNvrID(serverId, &row) != 0)
        return false;
    return CheckUserRight(row.MAuthority, this) != 0;
}

// A notify hook replaces the direct call, so with a hook set the tree follows the change only if
// the hook leads back to NotifyDeviceChange.
void CLiveSideBar::Notify(int code, int id)
{
    if (m_Hooks.notify)
        m_Hooks.notify(code, id);
    else
        NotifyDeviceChange(code, id);
}

// No item gives the servers of all groups, a group item those of its group, a server item just
// itself. A server listed in several groups appears once: groups {1, 2} and {2, 3} give 1, 2, 3.
std::vector<int> CLiveSideBar::ServersOf(QTreeWidgetItem *item) const
{
    std::vector<int> out;
    const LiveNodeKind kind = item ? KindOf(item) : LiveNodeKind::Group;
    for (const DeviceGroup &g : m_Page.Frame().Registry().Groups()) {
        if (item && kind == LiveNodeKind::Group && g.id != IdOf(item))
            continue;
        for (int s : g.servers)
            if ((kind != LiveNodeKind::Server || s == IdOf(item)) &&
                std::find(out.begin(), out.end(), s) == out.end())
                out.push_back(s);
    }
    return out;
}

// Fills the free panes with enabled cameras, in registry order. A camera already on screen is
// selected and takes no second pane.
void CLiveSideBar::PlayAll(const std::vector<int> &servers)
{
    for (int serverId : servers)
        for (const DeviceChannel &c : m_Page.Frame().Registry().Channels(serverId)) {
            if (c.row.MStatus != 1)
                continue;
            const int channelId = c.row.MNvrChannelID;
            if (CLiveViewDlg *shown = m_Page.PaneOfChannel(channelId)) {
                m_Page.SelectPane(shown);
                continue;
            }
            CLiveViewDlg *free = static_cast<CLiveViewDlg *>(m_Page.Grid().FreePane());
            // A full grid ends the whole run, remaining servers included: with four free panes and
            // six cameras to place, the fifth finds none and the method returns.
            if (!free)
                return;
            if (m_Page.ShowChannelInPane(channelId, free))
                free->StartVideo();
        }
}

// Channel status is not looked at, so the pane of a camera disabled meanwhile is stopped as well.
void CLiveSideBar::StopAll(const std::vector<int> &servers)
{
    for (int serverId : servers)
        for (const DeviceChannel &c : m_Page.Frame().Registry().Channels(serverId))
            if (CLiveViewDlg *pane = m_Page.PaneOfChannel(c.row.MNvrChannelID))
                if (!pane->stopped)
                    pane->StopVideo();
}

// A camera already on screen is selected and started where it is; otherwise it needs a free pane,
// and a full grid gives a message.
void CLiveSideBar::PlayCamera(int channelId)
{
    if (!m_Page.EnabledChannel(channelId))
        return;
    if (CLiveViewDlg *shown = m_Page.PaneOfChannel(channelId)) {
        m_Page.SelectPane(shown);
        shown->StartVideo();
        return;
    }
    CLiveViewDlg *free = static_cast<CLiveViewDlg *>(m_Page.Grid().FreePane());
    if (!free) {
        ShowPromptBox(this, L"500009", L"The view is full.", nullptr, nullptr, BOX_OK);
        return;
    }
    m_Page.ShowChannelInPane(channelId, free);
}

void CLiveSideBar::CameraInformation(int channelId)
{
    NvrChannelRow row;
    memset(&row, 0, sizeof row);
    IpcDevInfo camera;
    memset(&camera, 0, sizeof camera);
    if (!m_Page.ChannelRow(channelId, &row) || !m_Page.CameraRow(channelId, &camera))
        return;
    // Override cursors stack up, so this needs exactly one restore; keep any new return out of the
    // lines between the two.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const CameraSheetOutcome outcome =
        RunCameraEditSheet(m_Page.Frame(), row.MNvrID, camera.MIPCID, camera.MIPCType, this);
    QApplication::restoreOverrideCursor();
    // What follows the sheet: the server's cameras read again, the panes started again.
    AnnounceCameraEdit(m_Page.Frame(), row.MNvrID, camera.MIPCID, channelId,
                       outcome.result == QDialog::Accepted || outcome.ipcChanged);
    m_Page.RefreshPanes();
}

void CLiveSideBar::RunMenuCommand(QTreeWidgetItem *item, int command)
{
    // Only the kind is filled in, as the list serves here to find the command's right and not to
    // show states. A command must therefore be listed for its kind whatever the item's state, or
    // it is dropped below.
    LiveTreeMenuInput in;
    in.kind = item ? KindOf(item) : LiveNodeKind::Group;
    // Kind and id are taken before the command runs, because a refresh may delete the item. After
    // the switch the pointer is only tested for null, and the item is found again by kind and id.
    const int id = IdOf(item);
    int serverId = -1;
    if (in.kind == LiveNodeKind::Server) {
        serverId = id;
    } else if (in.kind == LiveNodeKind::Camera) {
        DeviceChannel c;
        if (m_Page.Frame().Registry().Channel(id, &c))
            serverId = c.row.MNvrID;
    }
    // A command that does not belong to this kind of item is dropped before any rights are
    // checked. For a camera the right is checked against its server; if the channel is unknown the
    // id stays -1.
    LiveRight right = LiveRight::None;
    bool known = false;
    for (const LiveTreeMenuItem &entry : LiveTreeMenuItems(in))
        if (entry.command == command) {
            right = entry.right;
            known = true;
        }
    if (!known || !Allowed(right, serverId))
        return;

    switch (command) {
    case LIVE_CMD_FAVORITES_MANAGEMENT: {
        CFavoritesManagement management(m_Page);
        management.exec();
        // Its renames reached the entries; deletions and copies too, read again.
        ReloadFavorites();
        break;
    }
    case LIVE_CMD_ADD_FAVORITES:
    case LIVE_CMD_PLAY_FAVORITES:
    case LIVE_CMD_RENAME_FAVORITES:
    case LIVE_CMD_DELETE_FAVORITES:
    case LIVE_CMD_SAVE_FAVORITES:
    case LIVE_CMD_SAVE_FAVORITES_AS:
        if (m_Favorite.run)
            m_Favorite.run(command, id);
        else
            StandIn("favorites command " + std::to_string(command) + " on " + std::to_string(id));
        break;
    case LIVE_CMD_SERVER_CONFIG:
        // On a server the command opens that server's configuration; elsewhere it leads to server
        // management.
        if (in.kind == LiveNodeKind::Server) {
            if (m_Hooks.gotoServerConfig)
                m_Hooks.gotoServerConfig(id);
            else
                StandIn("server configuration of " + std::to_string(id));
        } else if (m_Hooks.gotoServerManagement) {
            m_Hooks.gotoServerManagement(0);
        } else {
            StandIn("server management");
        }
        break;
    case LIVE_CMD_SERVER_ONLINE: {
        CNvrDevSearchDlg dialog(this, m_Page.Frame(), m_Page.Frame().Devices());
        dialog.exec();
        break;
    }
    case LIVE_CMD_CAMERA_ONLINE:
        RunCameraSearch(m_Page.Frame(), id, this);
        break;
    case LIVE_CMD_SERVER_INFO: {
        // The group comes from the parent item, or is -1 if there is none.
        CSrvDevAdd dialog(this, item && item->parent() ? IdOf(item->parent()) : -1, id, m_Page.Frame(),
                          m_Page.Frame().Devices());
        dialog.exec();
        break;
    }
    case LIVE_CMD_ENABLE_SERVER: {
        // A negative result means nothing was flipped, so nothing is announced. State 1 sends code
        // 7, which opens the server's node; state 0 sends 6, which folds it.
        const int state = m_State.FlipServerStatus(id);
        if (state >= 0)
            Notify(state == 1 ? 7 : 6, id);
        break;
    }
    case LIVE_CMD_ENABLE_CAMERAS:
    case LIVE_CMD_DISABLE_CAMERAS:
        m_State.SetServerChannelsStatus(id, command == LIVE_CMD_ENABLE_CAMERAS ? 1 : 0);
        // One announcement covers the whole server, however many of its channels changed.
        Notify(1, id);
        break;
    case LIVE_CMD_SERVER_PLAY_ALL:
    case LIVE_CMD_GROUP_PLAY_ALL:
        PlayAll(ServersOf(item));
        if (!item)
            m_Page.RefreshPanes();
        break;
    case LIVE_CMD_SERVER_STOP_ALL:
    case LIVE_CMD_GROUP_STOP_ALL:
        // On the blank part of the tree every pane on screen is stopped directly, without going
        // through groups and servers.
        if (!item) {
            for (ILiveGridPane *pane : m_Page.Grid().Shown())
                if (!pane->stopped)
                    pane->StopVideo();
        } else {
            StopAll(ServersOf(item));
        }
        break;
    case LIVE_CMD_ENABLE_CAMERA: {
        // -2 means the limit of enabled channels is reached and is the one result the user is told
        // about; 0 means the flip succeeded and is announced with code 2. Other results end
        // quietly.
        const int result = m_State.FlipChannelStatus(id);
        if (result == -2) {
            const std::wstring text = Prompt(L"500014", L"Enabled channel can  not be more than").toStdWString() +
                                      L" " + std::to_wstring(LIVE_MAX_ENABLED_CHANNELS) + L".";
            ShowPromptBox(this, L"500014", text.c_str(), nullptr, nullptr, BOX_OK);
        } else if (result == 0) {
            Notify(2, id);
        }
        break;
    }
    case LIVE_CMD_PLAY_CAMERA:
        PlayCamera(id);
        break;
    case LIVE_CMD_STOP_CAMERA:
        if (CLiveViewDlg *pane = m_Page.PaneOfChannel(id))
            if (!pane->stopped)
                pane->StopVideo();
        break;
    case LIVE_CMD_BROWSE_WEB: {
        NvrChannelRow row;
        memset(&row, 0, sizeof row);
        if (!m_Page.ChannelRow(id, &row))
            break;
        // An empty result means the stored address cannot be used as a web address, and nothing is
        // opened.
        const std::string url = LiveWebAddress(row.MNvrIpcIp);
        if (url.empty()) {
            ShowPromptBox(this, L"", L"The camera's address is not a web address.", nullptr, nullptr, BOX_OK);
            break;
        }
        // The address has to be in the context before RequestShellOpen, which carries no address
        // itself.
        m_Page.Frame().Context().webAddressToOpen.Set(QString::fromStdString(url));
        m_Page.RequestShellOpen();
        break;
    }
    case LIVE_CMD_CAMERA_INFO:
        CameraInformation(id);
        break;
    default:
        break;
    }
    m_pTree->viewport()->update();
    // The clicked item may have gone with the command (a disabled server's cameras).
    if (QTreeWidgetItem *clicked = item ? FindItem(in.kind, id) : nullptr)
        m_pTree->setCurrentItem(clicked);
    m_Page.PublishSnapshot();
}

// ---- alarms ------------------------------------------------------------------------------------------------

int CLiveSideBar::OnCameraAlarm(int channelId, int on)
{
    NvrChannelRow row;
    memset(&row, 0, sizeof row);
    IpcDevInfo camera;
    memset(&camera, 0, sizeof camera);
    // Without both rows the alarm is dropped before anything is marked or logged. Otherwise the
    // result is 1 only when the channel is enabled and its camera is found in the tree.
    if (!m_Page.ChannelRow(channelId, &row) || !m_Page.CameraRow(channelId, &camera))
        return 0;
    CMainFrame &frame = m_Page.Frame();
    m_Page.Paging().Screens().MarkAlarm(channelId, on != 0);
    if (on) {
        frame.Context().QmLog().WriteLog(LOG_TYPE_ALARM, LOG_FUN_MOTION, LOG_OBJ_CAMERA, camera.MIPCName);
        if (CLiveViewDlg *pane = m_Page.PaneOfChannel(channelId))
            pane->OnAlarmSound();   // 0xC00 with 1
        else
            PopUp(channelId, QString::fromUtf8(camera.MIPCName));
        if (ReadParamInt(frame.LocalDB(), "MAlarmTop", 0) == 1)
            RaiseMainWindow();
    } else if (CLiveViewDlg *pane = ViewOf(channelId)) {
        // The end of an alarm looks for the pane with ViewOf, so a pane that is off screen loses
        // its mark too.
        pane->SetAlarm(false);
    }
    CDeviceRegistry &registry = frame.Registry();
    DeviceChannel c;
    if (!registry.Channel(channelId, &c) || c.row.MStatus != 1)
        return 0;
    // Written straight to the registry, because SetCameraTreeState refuses to replace an alarm
    // icon and could not end the alarm.
    registry.SetChannelImage(channelId, on ? LIVE_ICON_CAMERA_ALARM : LIVE_ICON_CAMERA);
    Refresh();
    return FindItem(LiveNodeKind::Camera, channelId) ? 1 : 0;
}

// Opens a pop-up for a camera in alarm, provided the setting MAlarmPopOut is 1, the alarm screen
// is not open and the camera is not in use elsewhere.
void CLiveSideBar::PopUp(int channelId, const QString &name)
{
    CMainFrame &frame = m_Page.Frame();
    ITileCamera *camera = m_Page.CameraOf(channelId);
    if (!camera || frame.Context().dialogs.Has(DialogSlot::AlarmScreen) ||
        ReadParamInt(frame.LocalDB(), "MAlarmPopOut", 0) != 1)
        return;
    // A pane holding the channel, even off screen, or a callback already set on the camera rules
    // the pop-up out.
    if (m_Page.Grid().FindView(channelId) || camera->IsExistCallback())
        return;
    // A repeated alarm does not open a second pop-up for the same channel.
    for (const auto &p : m_Popups)
        if (p && p->ChannelId() == channelId)
            return;
    CMapIconCamera *popup = CMapIconCamera::Open(frame.LocalDB(), m_Page.RenderMode(), nullptr, name, camera, channelId);
    popup->SetClock(m_Clock);
    const QSize size = MapPopupSize(false);
    QScreen *screen = m_Page.screen() ? m_Page.screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 720);
    // Pop-ups are staggered from the screen's centre: with m_nCascade at 40 the window sits 20 to
    // the right and 40 down. A negative value counts as 0.
    const int offset = m_nCascade < 0 ? 0 : m_nCascade;
    popup->move(area.center().x() - size.width() / 2 + offset / 2, area.center().y() - size.height() / 2 + offset);
    // Taken back by OnAlarmPopupClosed, one step for each pop-up that closes.
    m_nCascade += LIVE_POPUP_CASCADE;
    // 0xD05: the closing pop-up leaves the list before it goes.
    connect(popup, &CMapIconCamera::popupClosed, this, [this, popup](int channel, ITileCamera *) {
        m_Popups.erase(std::remove(m_Popups.begin(), m_Popups.end(), popup), m_Popups.end());
        OnAlarmPopupClosed(channel);
    });
    popup->SetAutoCloseTime(LIVE_POPUP_SECONDS);
    popup->OnAlarmStart();
    popup->show();
    m_Popups.push_back(popup);
}

void CLiveSideBar::Tick()
{
    // Works on a copy, since a pop-up that closes while polled is erased from m_Popups by its
    // handler. The QPointer turns null if a pop-up is deleted before its turn.
    const std::vector<QPointer<CMapIconCamera>> popups = m_Popups;
    for (const auto &popup : popups)
        if (popup)
            popup->PollTimers();
}

// The plain pointers are good only until the pop-ups close, so callers should not keep them.
std::vector<CMapIconCamera *> CLiveSideBar::Popups() const
{
    std::vector<CMapIconCamera *> out;
    for (const auto &p : m_Popups)
        if (p)
            out.push_back(p.data());
    return out;
}

void CLiveSideBar::OnAlarmPopupClosed(int channelId)
{
    m_nCascade -= LIVE_POPUP_CASCADE;
    // PopUp opens nothing for a channel that a pane holds, so a pane found here took the camera
    // while the pop-up was open; its video is started again unless it was stopped.
    for (ILiveGridPane *pane : m_Page.Grid().Shown())
        if (pane->channelId == channelId && !pane->stopped)
            pane->StartVideo();
}

void CLiveSideBar::RaiseMainWindow()
{
    QWidget *main = m_Page.window();
    // If the window is already active it is left alone, so an alarm does not maximise it under the
    // user's hands.
    if (!main || QApplication::activeWindow() == main)
        return;
    // Brought to the front once (on top, then not), then maximised.
    main->raise();
    main->showMaximized();
}

} // namespace clientui

/*
 * Shows the group and server tree on the left and one of two panes on the right: the device list
 * of a group, or the configuration page of a server. The tree selection decides the pane through
 * OnSelectionChanged, and m_nShown records the choice (0 list, 1 server page). When a pane is
 * opened by code, SelectQuietly moves the selection without starting that path again. Registry
 * changes edit the tree items in place, found by the id stored in each item. A user without the
 * right to change things sees a label over the whole page instead, and m_bAdmin keeps that answer
 * for later pane switches.
 */
#include "CConfigPage.h"

#include <string.h>

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTreeWidget>

#include "CClientContext.h"
#include "CDeviceRegistry.h"
#include "CGroupName.h"
#include "CLanguage.h"
#include "CMainFrame.h"
#include "CMySQLConfig.h"
#include "CNvrDevManagement.h"
#include "CNvrDevSearchDlg.h"
#include "CSrvCfgPage.h"
#include "CSrvDevAdd.h"
#include "CameraDialogs.h"
#include "CmsUsers.h"
#include "ConfigPageRules.h"
#include "PlaybackTreeIcons.h"
#include "ServerGroups.h"
#include "UiCommon.h"
#include "UserRights.h"

using namespace clientcore;

namespace clientui {

namespace {

const QColor kTreeBack(229, 237, 240);
const QColor kDeniedText(200, 0, 0);
const QColor kDeniedBack(240, 240, 240);
// Qt::UserRole already holds the item's id, so the image number takes the next role.
const int kImageRole = Qt::UserRole + 1;
const int kGroupImage = 7;

// Gives 0 for no item and also for an item standing for an unknown server, so 0 never identifies a
// real entry to the callers here.
int ItemId(const QTreeWidgetItem *item)
{
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

// The tree has two levels, so an item without a parent is a group. Ids alone can't tell the two
// apart, as a group and a server may carry the same number.
bool IsGroup(const QTreeWidgetItem *item)
{
    return item && !item->parent();
}

} // namespace

CConfigPage::CConfigPage(CMainFrame &frame, IDeviceNotices &notices, QWidget *parent)
    : QWidget(parent), m_Frame(frame), m_Notices(notices)
{
    m_pTree = new QTreeWidget(this);
    SetCtrlId(m_pTree, IDC_CFG_TREE);
    m_pTree->setHeaderHidden(true);
    m_pTree->setColumnCount(1);
    m_pTree->setIconSize(QSize(20, 20));
    m_pTree->setContextMenuPolicy(Qt::CustomContextMenu);
    QPalette tree = m_pTree->palette();
    tree.setColor(QPalette::Base, kTreeBack);
    m_pTree->setPalette(tree);
    // Connected before the tree is filled, because InitTreeCtrl relies on this signal to bring up
    // the first group.
    connect(m_pTree, &QTreeWidget::itemSelectionChanged, this, &CConfigPage::OnSelectionChanged);
    connect(m_pTree, &QTreeWidget::customContextMenuRequested, this, &CConfigPage::OnTreeMenu);

    m_pDenied = new QLabel(Prompt(L"900150", L"Permission denied."), this);
    SetCtrlId(m_pDenied, IDC_CFG_DENIED);
    m_pDenied->setAlignment(Qt::AlignCenter);
    QFont font = m_pDenied->font();
    font.setPointSize(15);
    m_pDenied->setFont(font);
    QPalette denied = m_pDenied->palette();
    denied.setColor(QPalette::WindowText, kDeniedText);
    denied.setColor(QPalette::Window, kDeniedBack);
    m_pDenied->setPalette(denied);
    m_pDenied->setAutoFillBackground(true);

    // Both children exist from the start; the list is shown.
    ShowSrvCfgPage(-1);
    // The order matters: the last pane opened is the one that stays shown, and ShowByUserRight
    // below uses both panes without testing the pointers. The tree and the label must exist by now
    // too, since each call here ends in ResizeControls.
    ShowNvrDevManagement(-1);
    InitTreeCtrl();
    ShowByUserRight();
    ResizeControls();
}

CConfigPage::~CConfigPage() = default;

// Rebuilds the whole tree from the registry's groups, in their order there. Clearing the tree
// leaves no current item, which OnSelectionChanged ignores.
void CConfigPage::InitTreeCtrl()
{
    m_pTree->clear();
    for (const DeviceGroup &g : m_Frame.Registry().Groups()) {
        QTreeWidgetItem *group = new QTreeWidgetItem(m_pTree);
        group->setText(0, QString::fromStdString(g.name));
        group->setData(0, Qt::UserRole, g.id);
        SetItemImage(group, kGroupImage);
        for (int serverId : g.servers)
            NewServerItem(group, serverId, QString());
        group->setExpanded(true);
    }
    // Deliberately not quiet: this selection runs OnSelectionChanged, which points the device list
    // at the first group. Without groups the list keeps the -1 it was given.
    if (m_pTree->topLevelItemCount() > 0)
        m_pTree->setCurrentItem(m_pTree->topLevelItem(0));
}

// A name passed in wins over the registry's. An empty one means the registry must supply it. With
// a name and an unknown id the item is still made and keeps its id, but gets image 0.
QTreeWidgetItem *CConfigPage::NewServerItem(QTreeWidgetItem *group, int serverId, const QString &name)
{
    QTreeWidgetItem *item = new QTreeWidgetItem(group);
    DeviceServer server;
    bool known = m_Frame.Registry().Server(serverId, &server);
    // A listed id the registry does not know stands as an empty, switched off item.
    if (!known && name.isEmpty()) {
        item->setData(0, Qt::UserRole, 0);
        SetItemImage(item, ServerTreeImage(0));
        return item;
    }
    item->setText(0, name.isEmpty() ? QString::fromStdString(server.name) : name);
    item->setData(0, Qt::UserRole, serverId);
    SetItemImage(item, known ? ServerTreeImage(server.state) : 0);
    return item;
}

// Stores the number beside the icon, because ItemImage could not work it out from a QIcon later.
void CConfigPage::SetItemImage(QTreeWidgetItem *item, int image)
{
    item->setData(0, kImageRole, image);
    item->setIcon(0, QIcon(PlaybackTreeIcon(image)));
}

// Gives -1 for no item, which differs from 0, a real image number used for servers.
int CConfigPage::ItemImage(const QTreeWidgetItem *item)
{
    return item ? item->data(0, kImageRole).toInt() : -1;
}

// Looks at the top level only, so a server with the same number is not taken for the group.
QTreeWidgetItem *CConfigPage::GroupItem(int groupId) const
{
    for (int i = 0; i < m_pTree->topLevelItemCount(); i++)
        if (ItemId(m_pTree->topLevelItem(i)) == groupId)
            return m_pTree->topLevelItem(i);
    return nullptr;
}

// Looks at the children of groups only and returns the first match, or null when the id is not
// listed.
QTreeWidgetItem *CConfigPage::ServerItem(int serverId) const
{
    for (int i = 0; i < m_pTree->topLevelItemCount(); i++) {
        QTreeWidgetItem *group = m_pTree->topLevelItem(i);
        for (int j = 0; j < group->childCount(); j++)
            if (ItemId(group->child(j)) == serverId)
                return group->child(j);
    }
    return nullptr;
}

// Decides again from the account's current authority; a client context that doesn't exist counts
// as no right. Both panes must have been created before this runs.
void CConfigPage::ShowByUserRight()
{
    CClientContext *context = CClientContext::Get();
    bool admin = context && CmsUserMayChange(context->nCmsUserAuthority.load());
    m_bAdmin = admin;
    m_pTree->setVisible(admin);
    m_pList->setVisible(admin && m_nShown == 0);
    m_pSrvArea->setVisible(admin && m_nShown == 1);
    // The label covers the same area as the tree and panes. It was created before the panes, and
    // later siblings stack above earlier ones, so it has to be raised.
    m_pDenied->setVisible(!admin);
    if (!admin)
        m_pDenied->raise();
}

// Creates the server page on the first call and reuses it afterwards. An id of -1 stands for no
// server, as in the constructor and RefreshShownServer.
void CConfigPage::ShowSrvCfgPage(int serverId)
{
    if (!m_pSrv) {
        // The page scrolls inside its area when the area is smaller than it
        // (the area's own scroll steps, not the page's units).
        m_pSrvArea = new QScrollArea(this);
        m_pSrvArea->setFrameShape(QFrame::NoFrame);
        m_pSrvArea->setWidgetResizable(true);
        m_pSrv = new CSrvCfgPage(m_Frame, serverId, SRVCFG_TAB_DEVICE);
        m_pSrvArea->setWidget(m_pSrv);
        connect(m_pSrv, &CSrvCfgPage::liveReopenStreams, this, &CConfigPage::liveReopenStreams);
        connect(m_pSrv, &CSrvCfgPage::liveRefreshRequested, this, &CConfigPage::liveRefreshRequested);
        // The new page already got its id in the constructor, so SetServer follows only for a real
        // server. An existing page is told about each change, including -1.
        if (serverId > 0)
            m_pSrv->SetServer(serverId, -1);
    } else {
        m_pSrv->SetServer(serverId, -1);
    }
    if (m_pList)
        m_pList->hide();
    // A page that ended itself (OK, Cancel, its server gone) shows again.
    m_pSrv->show();
    // Follows the last right decision, so opening a pane from code does not uncover it for a user
    // who sees the denied label.
    m_pSrvArea->setVisible(m_bAdmin);
    m_nShown = 1;
    ResizeControls();
    // When the tree itself caused this call, the item is already current and nothing happens. An
    // id without an item, such as -1, leaves the selection where it was.
    SelectQuietly(ServerItem(serverId));
}

// Counterpart of ShowSrvCfgPage: it creates the list once, then only changes its group, hides the
// other pane and marks itself as shown.
void CConfigPage::ShowNvrDevManagement(int groupId)
{
    if (!m_pList) {
        m_pList = new CNvrDevManagement(m_Notices, this);
        // The list opens its dialogs through these two hooks, so they run with this page as parent
        // and with its frame and notices.
        m_pList->runSearch = [this](int group) { RunSearch(group); };
        m_pList->runServerDialog = [this](int group, int server) { RunServerDialog(group, server); };
        connect(m_pList, &CNvrDevManagement::configServer, this, &CConfigPage::OnConfigServer);
    }
    m_pList->SetGroup(groupId);
    if (m_pSrvArea)
        m_pSrvArea->hide();
    m_pList->setVisible(m_bAdmin);
    m_nShown = 0;
    ResizeControls();
    SelectQuietly(GroupItem(groupId));
}

// The page's own selection shows what it already shows.
void CConfigPage::SelectQuietly(QTreeWidgetItem *item)
{
    if (!item || m_pTree->currentItem() == item)
        return;
    // setCurrentItem emits its signal before returning. The flag makes OnSelectionChanged drop
    // that call, which would otherwise open the same pane a second time.
    m_bSelecting = true;
    m_pTree->setCurrentItem(item);
    m_bSelecting = false;
}

void CConfigPage::OnSelectionChanged()
{
    if (m_bSelecting)
        return;
    QTreeWidgetItem *item = m_pTree->currentItem();
    if (!item)
        return;
    if (IsGroup(item))
        ShowNvrDevManagement(ItemId(item));
    else
        ShowSrvCfgPage(ItemId(item));
}

// Searches only below the selected item, normally the group whose list sent the request. With a
// server selected there are no children, so nothing happens.
void CConfigPage::OnConfigServer(int groupId, int serverId)
{
    (void)groupId;
    QTreeWidgetItem *selected = m_pTree->currentItem();
    if (!selected)
        return;
    for (int i = 0; i < selected->childCount(); i++) {
        if (ItemId(selected->child(i)) == serverId) {
            // The ordinary selection path opens the server page, so this must not go through
            // SelectQuietly.
            m_pTree->setCurrentItem(selected->child(i));
            return;
        }
    }
}

// The server page shown for that server (or for none yet) decides again.
void CConfigPage::RefreshShownServer(int serverId)
{
    if (m_nShown == 1 && m_pSrv && (m_pSrv->Server() == serverId || m_pSrv->Server() == -1))
        ShowSrvCfgPage(-1);
}

// Codes 5, 6 and 7 change the server's image to 5, 6 and 0; code 8 leaves the image alone. Codes 7
// and 8 then go on to refresh the label. Other codes are ignored.
void CConfigPage::UpdateTreeCtrl(int code, int serverId)
{
    if (code < 5 || code > 8)
        return;
    for (int i = 0; i < m_pTree->topLevelItemCount(); i++) {
        QTreeWidgetItem *group = m_pTree->topLevelItem(i);
        for (int j = 0; j < group->childCount(); j++) {
            QTreeWidgetItem *item = group->child(j);
            int id = ItemId(item);
            // With code 8 an id of -1 means every server in the tree; otherwise only items with
            // the given id are touched.
            if (id != serverId && !(code == 8 && serverId == -1))
                continue;
            if (code == 5) {
                RefreshShownServer(serverId);
                SetItemImage(item, 5);
                // Code 5 stops at the first match, while code 6 carries on, so it reaches the same
                // server listed under another group too.
                return;
            }
            if (code == 6) {
                RefreshShownServer(serverId);
                SetItemImage(item, 6);
                item->setExpanded(false);
                continue;
            }
            if (code == 7) {
                RefreshShownServer(serverId);
                SetItemImage(item, 0);
            }
            // Relabelled only for a server whose database answers.
            if (!m_Frame.GetServerDB(id, 0))
                continue;
            DeviceServer server;
            if (!m_Frame.Registry().Server(id, &server))
                return;
            item->setText(0, QString::fromStdString(server.name));
            item->setExpanded(true);
        }
    }
}

// Menus need nothing here, since MakeMenu builds and translates a new one each time it is opened.
// The label's text was fetched at construction and has to be fetched again.
void CConfigPage::ApplyLanguage()
{
    if (m_pList)
        m_pList->ApplyLanguage();
    if (m_pSrv)
        m_pSrv->ApplyLanguage();
    m_pDenied->setText(Prompt(L"900150", L"Permission denied."));
}

// The server page hears of activation even while the list is in front, and likewise in
// OnKillActive.
void CConfigPage::OnSetActive()
{
    if (m_pSrv)
        m_pSrv->OnActivatePage();
}

void CConfigPage::OnKillActive()
{
    if (m_pSrv)
        m_pSrv->OnDeactivatePage();
}

void CConfigPage::ServerManagementCommand(int command)
{
    if (command == ID_NVR_TB_SEARCH && m_pList)
        m_pList->OnSearch();
}

// ---- the registry's changes ----------------------------------------------------------------

void CConfigPage::AddGroupToTree(int groupId, const QString &name)
{
    QTreeWidgetItem *group = new QTreeWidgetItem(m_pTree);
    group->setText(0, name);
    group->setData(0, Qt::UserRole, groupId);
    SetItemImage(group, kGroupImage);
}

void CConfigPage::RenameGroupInTree(int groupId, const QString &name)
{
    if (QTreeWidgetItem *group = GroupItem(groupId))
        group->setText(0, name);
}

// Deleting the item takes its servers out of the tree with it, and a missing group is a harmless
// delete of null. If the deleted item was current, Qt may pick another, and OnSelectionChanged
// then switches the pane.
void CConfigPage::DeleteGroupFromTree(int groupId)
{
    delete GroupItem(groupId);
}

void CConfigPage::AddServerToTree(int groupId, int serverId, const QString &name)
{
    QTreeWidgetItem *group = GroupItem(groupId);
    if (!group)
        return;
    NewServerItem(group, serverId, name);
    group->setExpanded(true);
}

// Does not stop at the first match, so a server listed under several groups is renamed in each.
void CConfigPage::RenameServerInTree(int serverId, const QString &name)
{
    for (int i = 0; i < m_pTree->topLevelItemCount(); i++) {
        QTreeWidgetItem *group = m_pTree->topLevelItem(i);
        for (int j = 0; j < group->childCount(); j++)
            if (ItemId(group->child(j)) == serverId)
                group->child(j)->setText(0, name);
    }
}

// The page is released before the tree is searched, so that happens even if the group or the item
// is missing. Only the first match goes; leaving at once also avoids walking on with shifted child
// indexes.
void CConfigPage::DeleteServerFromTree(int groupId, int serverId)
{
    // The server's page lets its cameras go before the live page's workers delete them.
    if (m_pSrv && m_pSrv->Server() == serverId)
        m_pSrv->ReleaseServer();
    QTreeWidgetItem *group = GroupItem(groupId);
    if (!group)
        return;
    for (int j = 0; j < group->childCount(); j++) {
        if (ItemId(group->child(j)) == serverId) {
            delete group->child(j);
            return;
        }
    }
}

// The item is deleted and made anew rather than moved. If it was not under the old group, the name
// stays empty and NewServerItem takes the registry's.
void CConfigPage::MoveServerInTree(int serverId, int oldGroupId, int newGroupId)
{
    QString name;
    if (QTreeWidgetItem *group = GroupItem(oldGroupId)) {
        for (int j = 0; j < group->childCount(); j++) {
            if (ItemId(group->child(j)) == serverId) {
                name = group->child(j)->text(0);
                delete group->child(j);
                break;
            }
        }
    }
    if (QTreeWidgetItem *group = GroupItem(newGroupId)) {
        // The server may already stand under the new group; adding it again would show it twice.
        for (int j = 0; j < group->childCount(); j++)
            if (ItemId(group->child(j)) == serverId)
                return;
    }
    AddServerToTree(newGroupId, serverId, name);
}

// ---- menus ------------------------------------------------------------------------------------

QMenu *CConfigPage::MakeMenu(QTreeWidgetItem *item)
{
    QMenu *menu = new QMenu(this);
    std::vector<CfgMenuEntry> entries;
    const wchar_t *section;
    if (!item || IsGroup(item)) {
        entries = CfgGroupMenu(item != nullptr);
        section = L"CAMERAGROUP";
    } else {
        // The server's state as stored now.
        NvrRow row;
        // Zeroed first, so MStatus reads as 0 if the query fills nothing in.
        memset(&row, 0, sizeof row);
        m_Frame.LocalDB().DBGetNvrInfoByNvrID(ItemId(item), &row);
        entries = CfgServerMenu(row.MStatus, m_Frame.GetServerDB(ItemId(item), 1) != nullptr);
        section = L"LIVEDVRPOPMENU";
    }
    for (const CfgMenuEntry &e : entries) {
        if (!e.id) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(QString::fromUtf8(e.text));
        SetCtrlId(action, e.id);
        // OnTreeMenu reads the command back from here once the menu closes.
        action->setData(e.id);
        action->setEnabled(e.enabled);
        // Checkable only when checked, so an unchecked entry shows no empty box.
        action->setCheckable(e.checked);
        action->setChecked(e.checked);
    }
    CLanguage::TranslateMenu(menu, section, nullptr);
    return menu;
}

// Works on the item under the mouse, which need not be the selected one. The chosen action belongs
// to the menu, so its command is read before the pointer deletes the menu.
void CConfigPage::OnTreeMenu(const QPoint &at)
{
    QTreeWidgetItem *item = m_pTree->itemAt(at);
    std::unique_ptr<QMenu> menu(MakeMenu(item));
    QAction *chosen = menu->exec(m_pTree->viewport()->mapToGlobal(at));
    if (chosen)
        RunMenuCommand(item, chosen->data().toInt());
    m_pTree->viewport()->update();
}

// The id is 0 when the menu was opened over empty space. Commands without a case do nothing.
void CConfigPage::RunMenuCommand(QTreeWidgetItem *item, int command)
{
    int id = ItemId(item);
    switch (command) {
    case ID_CFG_GROUP_ADD:
        m_pList->AddGroup();
        break;
    case ID_CFG_GROUP_DELETE:
        m_pList->DeleteGroup(id);
        break;
    case ID_CFG_GROUP_RENAME: {
        if (!CheckCmsUserRight(this))
            break;
        CGroupName dialog(this, GROUP_NAME_RENAME_GROUP);
        if (dialog.exec() == QDialog::Accepted)
            m_pList->RenameGroup(id, dialog.Name());
        break;
    }
    case ID_CFG_SERVER_CONFIG:
        // Selecting the item opens its page through OnSelectionChanged.
        m_pTree->setCurrentItem(item);
        break;
    case ID_CFG_CAMERA_ONLINE: {
        if (!CheckCmsUserRight(this))
            break;
        // A failed read of the account refuses as a viewer would.
        SrvPageFacts facts = ReadSrvPageFacts(m_Frame, id);
        if (!CheckUserRight(facts.accountRead ? facts.authority : -1, this))
            break;
        // A hook set from outside replaces the built-in search; RunServerDialog follows the same
        // pattern.
        if (runCameraSearch)
            runCameraSearch(id);
        else
            RunCameraSearch(m_Frame, id, this);
        break;
    }
    case ID_CFG_SERVER_INFO:
        if (!CheckCmsUserRight(this))
            break;
        RunServerDialog(ItemId(item ? item->parent() : nullptr), id);
        // Runs whatever the dialog's outcome, so the page reads the server again and comes to the
        // front.
        if (id > 0)
            ShowSrvCfgPage(id);
        break;
    default:
        break;
    }
}

void CConfigPage::RunServerDialog(int groupId, int serverId)
{
    if (runServerDialog) {
        runServerDialog(groupId, serverId);
        return;
    }
    CSrvDevAdd dialog(this, groupId, serverId, m_Frame, m_Notices);
    dialog.exec();
}

void CConfigPage::RunSearch(int groupId)
{
    (void)groupId; // the search adds servers to the group chosen per row
    CNvrDevSearchDlg dialog(this, m_Frame, m_Notices);
    dialog.exec();
}

// Runs during construction as well, when one or both panes don't exist yet, hence the tests.
// m_pSrvArea needs none of its own, because it is created together with m_pSrv.
void CConfigPage::ResizeControls()
{
    int w = width(), h = height();
    m_pTree->setGeometry(0, 0, CFG_TREE_WIDTH, h);
    // A page narrower than the tree gives the right side a width of 0 instead of a negative one.
    QRect right(CFG_TREE_WIDTH, 0, std::max(0, w - CFG_TREE_WIDTH), h);
    if (m_pSrv) {
        // Back to the origin; the bars exactly when the page says it needs them.
        m_pSrvArea->horizontalScrollBar()->setValue(0);
        m_pSrvArea->verticalScrollBar()->setValue(0);
        m_pSrvArea->setVerticalScrollBarPolicy(m_pSrv->NeedVScroll(h) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        m_pSrvArea->setHorizontalScrollBarPolicy(m_pSrv->NeedHScroll(w - CFG_TREE_WIDTH) ? Qt::ScrollBarAlwaysOn
                                                                                         : Qt::ScrollBarAlwaysOff);
        m_pSrvArea->setGeometry(right);
        m_pSrv->ResizeControls();
    }
    if (m_pList) {
        m_pList->setGeometry(right);
        m_pList->ResizeControls();
    }
    m_pDenied->setGeometry(0, 0, w, h);
}

void CConfigPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ResizeControls();
}

} // namespace clientui

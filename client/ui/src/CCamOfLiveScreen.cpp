/*
 * Lets the user choose which cameras a live screen shows, from a tree of groups, servers and
 * cameras on the left into a list on the right. The buttons change only m_Choice, the working
 * selection; after each change the touched cameras are relabelled in the tree and the list is
 * filled anew from it. The live screen itself is changed in accept() alone, so cancelling leaves
 * it as it was. m_Groups holds the data the tree was built from and is searched for names and
 * states later on.
 */
#include "CCamOfLiveScreen.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "CLiveDlg.h"
#include "CLiveForMultiScreen.h"
#include "CMainFrame.h"
#include "CReportCtrl.h"
#include "LiveTreeIcons.h"
#include "UiCommon.h"

using namespace clientcore;

namespace clientui {

namespace {

// The item's data: kind and id (a camera's channel, a server's or group's id).
const int kKindRole = Qt::UserRole + 1;
const int kIdRole = Qt::UserRole + 2;
// Stored under kKindRole. The kind has to be compared along with the id, because a group, a server
// and a camera may carry the same number.
enum { ITEM_GROUP = 1, ITEM_SERVER = 2, ITEM_CAMERA = 3 };

} // namespace

// The screen is held by reference and must outlive the dialog. Its view count, read once here,
// sets up the choice.
CCamOfLiveScreen::CCamOfLiveScreen(CLiveForMultiScreen &screen, QWidget *parent)
    : QDialog(parent), m_Screen(screen), m_Choice(screen.ViewCount())
{
    setWindowTitle(QStringLiteral("Add camera to view"));
    m_pTree = new QTreeWidget(this);
    SetCtrlId(m_pTree, IDC_LIVE_CAM_TREE);
    m_pTree->setHeaderHidden(true);
    m_pTree->setIconSize(QSize(20, 20));
    m_pList = new CReportCtrl(this);
    SetCtrlId(m_pList, IDC_LIVE_CAM_LIST);
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pList->InsertColumn(0, Prompt(L"900202", L"Index"), Qt::AlignLeft, 80);
    m_pList->InsertColumn(1, Prompt(L"900200", L"Name"), Qt::AlignLeft, 160);
    m_pList->SetEmptyText(Prompt(L"600020", L"There are no items yet"));
    m_pNote = new QLabel(this);
    SetCtrlId(m_pNote, IDC_LIVE_CAM_NOTE);

    QPushButton *add = MakeCtrl<QPushButton>(this, IDC_LIVE_CAM_ADD, "Add");
    QPushButton *addAll = MakeCtrl<QPushButton>(this, IDC_LIVE_CAM_ADD_ALL, "Add All");
    QPushButton *remove = MakeCtrl<QPushButton>(this, IDC_LIVE_CAM_REMOVE, "Remove");
    QPushButton *removeAll = MakeCtrl<QPushButton>(this, IDC_LIVE_CAM_REMOVE_ALL, "Remove All");
    QPushButton *ok = MakeCtrl<QPushButton>(this, 1, "OK");
    QPushButton *cancel = MakeCtrl<QPushButton>(this, 2, "Cancel");
    connect(add, &QPushButton::clicked, this, &CCamOfLiveScreen::OnAdd);
    connect(addAll, &QPushButton::clicked, this, &CCamOfLiveScreen::OnAddAll);
    connect(remove, &QPushButton::clicked, this, &CCamOfLiveScreen::OnRemove);
    connect(removeAll, &QPushButton::clicked, this, &CCamOfLiveScreen::OnRemoveAll);
    connect(ok, &QPushButton::clicked, this, &CCamOfLiveScreen::accept);
    connect(cancel, &QPushButton::clicked, this, &CCamOfLiveScreen::reject);
    // Only items without children add on a double click; on a group or server with children the
    // click is left to the tree's own expanding and collapsing.
    connect(m_pTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (item && item->childCount() == 0)
            OnAdd();
    });
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this, [this] { OnRemove(); });

    QVBoxLayout *buttons = new QVBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {add, addAll, remove, removeAll})
        buttons->addWidget(b);
    buttons->addStretch();
    QGridLayout *grid = new QGridLayout(this);
    grid->addWidget(MakeCtrl<QLabel>(this, 0, "Cameras:"), 0, 0);
    grid->addWidget(MakeCtrl<QLabel>(this, 0, "Selected Cameras:"), 0, 2);
    grid->addWidget(m_pTree, 1, 0);
    grid->addLayout(buttons, 1, 1);
    grid->addWidget(m_pList, 1, 2);
    grid->addWidget(m_pNote, 2, 0, 1, 3);
    grid->addLayout(ButtonRow({ok, cancel}), 3, 0, 1, 3);
    resize(560, 420);

    // Seeds the choice with the cameras on the screen and the panes they occupy; panes without a
    // valid channel are skipped. This must come before FillList and BuildTree, since both read
    // m_Choice.
    for (ILiveGridPane *pane : m_Screen.Grid().Shown())
        if (pane->channelId >= 1)
            m_Choice.AddShown(pane->channelId, pane->paneIndex);
    FillList();
    BuildTree();
    TranslateWindow(this, L"ADDCAMTOLIVESCREENDLG");
    m_pNote->setText(QString("%1 %2")
                         .arg(Prompt(L"900204", L"Added cameras can  not be more than current view num"))
                         .arg(m_Screen.ViewCount()));
}

void CCamOfLiveScreen::BuildTree()
{
    // The callback tells the reader which channels are already in the choice. The result is kept
    // in m_Groups, which OnAdd, OnAddAll and Relabel go through afterwards.
    m_Groups = ReadLiveScreenTree(m_Screen.Page().Frame().LocalDB(),
                                  [this](int channelId) { return m_Choice.IsListed(channelId); });
    for (const LiveScreenTreeGroup &g : m_Groups) {
        QTreeWidgetItem *group = new QTreeWidgetItem(m_pTree, QStringList(QString::fromUtf8(g.name.c_str())));
        group->setIcon(0, LiveTreeIcon(LIVE_CAM_IMAGE_GROUP));
        group->setData(0, kKindRole, ITEM_GROUP);
        group->setData(0, kIdRole, g.groupId);
        for (const LiveScreenTreeServer &s : g.servers) {
            QTreeWidgetItem *server = new QTreeWidgetItem(group, QStringList(QString::fromUtf8(s.name.c_str())));
            server->setIcon(0, LiveTreeIcon(s.image));
            server->setData(0, kKindRole, ITEM_SERVER);
            server->setData(0, kIdRole, s.serverId);
            for (const LiveScreenTreeCamera &c : s.cameras) {
                QTreeWidgetItem *camera = new QTreeWidgetItem(server);
                camera->setIcon(0, LiveTreeIcon(c.image));
                camera->setData(0, kKindRole, ITEM_CAMERA);
                camera->setData(0, kIdRole, c.channelId);
                // Relabel finds the item by its kind and id, so both must be set and the item must
                // be in the tree before this call, which gives the camera its text.
                Relabel(c.channelId);
            }
            server->setExpanded(true);
        }
        group->setExpanded(true);
    }
}

QTreeWidgetItem *CCamOfLiveScreen::CameraItem(int channelId) const
{
    // Walks the whole tree, nested items included, and returns the first match, or null if there
    // is none.
    for (QTreeWidgetItemIterator it(m_pTree); *it; ++it)
        if ((*it)->data(0, kKindRole).toInt() == ITEM_CAMERA && (*it)->data(0, kIdRole).toInt() == channelId)
            return *it;
    return nullptr;
}

QTreeWidgetItem *CCamOfLiveScreen::ServerItem(int serverId) const
{
    for (QTreeWidgetItemIterator it(m_pTree); *it; ++it)
        if ((*it)->data(0, kKindRole).toInt() == ITEM_SERVER && (*it)->data(0, kIdRole).toInt() == serverId)
            return *it;
    return nullptr;
}

QTreeWidgetItem *CCamOfLiveScreen::GroupItem(int groupId) const
{
    for (QTreeWidgetItemIterator it(m_pTree); *it; ++it)
        if ((*it)->data(0, kKindRole).toInt() == ITEM_GROUP && (*it)->data(0, kIdRole).toInt() == groupId)
            return *it;
    return nullptr;
}

// Sets a camera's tree text to match m_Choice, so it has to run after the choice has changed. The
// text is built anew from the stored name each time, so the mark never piles up: "Gate" becomes
// "Gate ( Added )" and, once removed, "Gate" again.
void CCamOfLiveScreen::Relabel(int channelId)
{
    for (const LiveScreenTreeGroup &g : m_Groups)
        for (const LiveScreenTreeServer &s : g.servers)
            for (const LiveScreenTreeCamera &c : s.cameras) {
                if (c.channelId != channelId)
                    continue;
                QTreeWidgetItem *item = CameraItem(channelId);
                if (!item)
                    return;
                const QString name = QString::fromUtf8(c.name.c_str());
                item->setText(0, m_Choice.IsListed(channelId)
                                     ? QString("%1 ( %2 )").arg(name, Prompt(L"900203", L"Added"))
                                     : name);
                // Stops at the first camera with this channel, since CameraItem would return the
                // same item for any further one.
                return;
            }
}

void CCamOfLiveScreen::FillList()
{
    m_pList->DeleteAllItems();
    NvrChannelRow row = {};
    int n = 0;
    for (const LiveScreenCamInfo &r : m_Choice.Listed()) {
        // A camera whose row cannot be read is still listed, with an empty name, so that it can be
        // removed.
        const QString name = m_Screen.Page().ChannelRow(r.channelId, &row) ? QString::fromUtf8(row.MNvrIpcName)
                                                                           : QString();
        // Positions count from 0 and are shown from 1, so position 0 appears as "1".
        const int at = m_pList->InsertItem(n++, QString::number(r.position + 1));
        m_pList->SetItemText(at, 1, name);
        // The channel travels with the row, which is how OnRemove gets from a selected row back to
        // its camera.
        m_pList->SetItemData(at, (quintptr)r.channelId);
    }
}

void CCamOfLiveScreen::OnAdd()
{
    QTreeWidgetItem *item = m_pTree->currentItem();
    // Nothing happens when the choice is full or no tree item is current.
    if (m_Choice.Full() || !item)
        return;
    const int id = item->data(0, kIdRole).toInt();
    // Collects the cameras meant by the current item: the active ones of a group or of a server,
    // or a single camera. If nothing matches, the vector stays empty and the rest changes nothing.
    std::vector<int> channels;
    for (const LiveScreenTreeGroup &g : m_Groups) {
        if (item->data(0, kKindRole).toInt() == ITEM_GROUP && g.groupId == id)
            channels = ActiveCameras(g);
        for (const LiveScreenTreeServer &s : g.servers) {
            if (item->data(0, kKindRole).toInt() == ITEM_SERVER && s.serverId == id)
                channels = ActiveCameras(s);
            // A single camera counts only with status 1; otherwise the double click or button has
            // no effect.
            for (const LiveScreenTreeCamera &c : s.cameras)
                if (item->data(0, kKindRole).toInt() == ITEM_CAMERA && c.channelId == id && c.status == 1)
                    channels = {id};
        }
    }
    // The relabelling below asks m_Choice about each channel, so a camera that was not taken in
    // keeps its plain name.
    m_Choice.AddAll(channels);
    for (int channel : channels)
        Relabel(channel);
    FillList();
}

void CCamOfLiveScreen::OnAddAll()
{
    // Groups are offered in tree order, so the earlier ones come first when space in the choice is
    // limited.
    for (const LiveScreenTreeGroup &g : m_Groups) {
        const std::vector<int> channels = ActiveCameras(g);
        m_Choice.AddAll(channels);
        for (int channel : channels)
            Relabel(channel);
    }
    FillList();
}

void CCamOfLiveScreen::OnRemove()
{
    // The rows stay in place during the loop. FillList deletes them all, so it may run only after
    // the last row's channel has been read.
    for (QTreeWidgetItem *row : m_pList->selectedItems()) {
        const int channelId = (int)m_pList->GetItemData(m_pList->indexOfTopLevelItem(row));
        m_Choice.Remove(channelId);
        Relabel(channelId);
    }
    FillList();
}

void CCamOfLiveScreen::OnRemoveAll()
{
    // A copy, because the channels are still needed for relabelling after RemoveAll has emptied
    // the choice.
    const std::vector<LiveScreenCamInfo> listed = m_Choice.Listed();
    m_Choice.RemoveAll();
    for (const LiveScreenCamInfo &r : listed)
        Relabel(r.channelId);
    FillList();
}

void CCamOfLiveScreen::accept()
{
    // Removals come first: on a screen whose panes are all taken, a replacement finds room only
    // once the old camera has gone.
    for (int channelId : m_Choice.ToRemove())
        m_Screen.RemoveCamera(channelId);
    for (int channelId : m_Choice.ToAdd())
        m_Screen.AddCameraFromList(channelId);
    QDialog::accept();
}

} // namespace clientui

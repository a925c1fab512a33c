/*
 * Shows the servers of one group in a list and offers the commands to search, add, edit, delete
 * and configure them. One table of commands feeds both the toolbar and the context menu. SetGroup
 * chooses the group and loads its servers into m_Servers, and each row carries an index into that
 * vector, through which the selection is turned into a server id. Dialogs run through callbacks
 * set from outside, deletions go to the notices object, and configuring is announced by a signal.
 * Group changes go through m_pGroups, whose results Tell turns into messages.
 */
#include "CNvrDevManagement.h"

#include <string.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QToolBar>

#include "CClientContext.h"
#include "CGroupName.h"
#include "CLanguage.h"
#include "CMySQLConfig.h"
#include "CReportCtrl.h"
#include "ClientDebugPrint.h"
#include "UiCommon.h"
#include "UserRights.h"
#include "WindowHelpers.h"

using namespace clientcore;

namespace clientui {

namespace {

const QColor kTitleText(0, 117, 181);
const QColor kTitleBack(229, 237, 240);
const QColor kTitleLine(127, 157, 185);

// One command with its two control ids, its text, its handler and its icon. The handler takes no
// arguments, so it finds the server through the selection.
struct Command {
    unsigned toolbarId, menuId;
    const char *text;
    void (CNvrDevManagement::*run)();
    QStyle::StandardPixmap picture;
};
// The order here is the order on the toolbar and in the menu.
const Command kCommands[] = {
    {ID_NVR_TB_SEARCH, ID_NVR_MENU_SEARCH, "Search Device", &CNvrDevManagement::OnSearch, QStyle::SP_FileDialogContentsView},
    {ID_NVR_TB_ADD, ID_NVR_MENU_ADD, "Add Device", &CNvrDevManagement::OnAdd, QStyle::SP_FileDialogNewFolder},
    {ID_NVR_TB_EDIT, ID_NVR_MENU_EDIT, "Edit Device", &CNvrDevManagement::OnEdit, QStyle::SP_FileDialogDetailedView},
    {ID_NVR_TB_DELETE, ID_NVR_MENU_DELETE, "Delete Device", &CNvrDevManagement::OnDelete, QStyle::SP_TrashIcon},
    {ID_NVR_TB_CONFIG, ID_NVR_MENU_CONFIG, "Config Device", &CNvrDevManagement::OnConfig, QStyle::SP_FileDialogInfoView},
};

// "Please select one server."
void AskForAServer(QWidget *parent)
{
    ShowPromptBox(parent, L"300013", L"Please select one server.", nullptr, nullptr, BOX_OK);
}

} // namespace

CNvrDevManagement::CNvrDevManagement(IDeviceNotices &notices, QWidget *parent)
    : QWidget(parent), m_Notices(notices)
{
    CClientContext *context = CClientContext::Get();
    // Must exist before ApplyLanguage is called below, because that call ends by loading the
    // server list through it.
    m_pGroups = std::make_unique<CServerGroups>(context->DB(), m_Notices, &context->QmLog());

    m_pTitle = new QLabel(this);
    SetCtrlId(m_pTitle, IDC_NVR_TITLE);
    QFont font = m_pTitle->font();
    font.setPointSize(20);
    m_pTitle->setFont(font);
    QPalette titleColours = m_pTitle->palette();
    titleColours.setColor(QPalette::WindowText, kTitleText);
    titleColours.setColor(QPalette::Window, kTitleBack);
    m_pTitle->setPalette(titleColours);
    // A label doesn't fill its background by itself, and without this the title's back colour
    // would not show.
    m_pTitle->setAutoFillBackground(true);

    m_pToolBar = new QToolBar(this);
    m_pToolBar->setIconSize(QSize(24, 20));
    m_pToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (const Command &c : kCommands) {
        QAction *action = m_pToolBar->addAction(style()->standardIcon(c.picture), QString::fromUtf8(c.text), this, c.run);
        SetCtrlId(action, c.toolbarId);
        // The text id of a tooltip is the toolbar id plus 800000 in decimal, so an id of 101 would
        // look up 800101. A change of the control ids therefore also changes which translations
        // are found.
        std::wstring tip = std::to_wstring(c.toolbarId + 800000);
        action->setToolTip(Prompt(tip.c_str(), QString::fromUtf8(c.text).toStdWString().c_str()));
        if (c.toolbarId == ID_NVR_TB_SEARCH)
            m_pToolBar->addSeparator();
    }

    m_pList = new CReportCtrl(this);
    SetCtrlId(m_pList, IDC_NVR_LIST);
    m_pList->SetFullRowSelect(true);
    // Several rows can be selected. Delete handles all of them, while Edit and Config take the
    // first.
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pList, &QWidget::customContextMenuRequested, this, &CNvrDevManagement::ShowMenu);
    // The check comes first so that a double click without a selected server does nothing, where
    // OnConfig would show a message.
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (FirstSelectedServer() > 0)
            OnConfig();
    });

    ApplyLanguage();
    ResizeControls();
}

// Defined here, where CServerGroups is a complete type, as destroying the unique_ptr member
// requires.
CNvrDevManagement::~CNvrDevManagement() = default;

QString CNvrDevManagement::Title() const { return m_pTitle->text(); }

// Can be called again after a language change. The columns are removed and made anew with
// translated headings, so the rows have to be loaded again, which SetGroup does along with the
// title.
void CNvrDevManagement::ApplyLanguage()
{
    TranslateWindow(this, L"DEVICEDLG");
    m_pList->DeleteAllColumns();
    m_pList->InsertColumn(0, Prompt(L"710000", L"Index"), Qt::AlignLeft, 100);
    m_pList->InsertColumn(1, Prompt(L"710001", L"Station Name"), Qt::AlignLeft, 150);
    m_pList->InsertColumn(2, Prompt(L"710002", L"IP Address"), Qt::AlignLeft, 130);
    m_pList->InsertColumn(3, Prompt(L"710003", L"Port"), Qt::AlignLeft, 70);
    m_pList->InsertColumn(4, Prompt(L"710004", L"Device Type"), Qt::AlignLeft, 150);
    m_pList->SetEmptyText(Prompt(L"600020", L"There are no items yet"));
    SetGroup(m_nGroup);
}

// A group id of 0 or less keeps the current group and title and only reloads the list.
void CNvrDevManagement::SetGroup(int groupId)
{
    if (groupId > 0) {
        m_nGroup = groupId;
        NvrGroupRow group;
        // Zeroed so that a failed read leaves an empty name, and the title then ends after the two
        // dashes.
        memset(&group, 0, sizeof group);
        CClientContext::Get()->DB().DBGetGroupByID(groupId, &group);
        m_pTitle->setText(QString("%1--%2").arg(Prompt(L"900102", L"Server Management"),
                                                QString::fromUtf8(group.MNvrGroupName)));
    }
    LoadServerList(m_nGroup);
}

// Replaces the rows and m_Servers together. The two must stay in step, since the rows refer to the
// vector by index.
void CNvrDevManagement::LoadServerList(int groupId)
{
    m_pList->DeleteAllItems();
    m_Servers = m_pGroups->LoadServerList(groupId);
    for (size_t i = 0; i < m_Servers.size(); i++) {
        const NvrRow &s = m_Servers[i];
        int row = m_pList->InsertItem(int(i), QString::number(i + 1));
        m_pList->SetItemText(row, 1, QString::fromUtf8(s.MNvrName));
        m_pList->SetItemText(row, 2, QString::fromUtf8(s.MNvrIP));
        m_pList->SetItemText(row, 3, QString::number(s.MNvrPort));
        m_pList->SetItemText(row, 4,
                             s.MDevType == 0   ? Prompt(L"711000", L"deskhub")
                             : s.MDevType == 1 ? Prompt(L"711001", L"Others")
                                               : QString());
        // Stores the index in m_Servers and not the row number, because rows move up when one is
        // deleted. With three servers, deleting row 0 makes the second server row 0, yet its data
        // is still 1 and finds the right entry.
        m_pList->SetItemData(row, i);
    }
}

// Returns 0 when nothing is selected, and the callers take any id of 0 or less as no server.
int CNvrDevManagement::FirstSelectedServer() const
{
    int row = m_pList->GetNextSelectedItem(-1);
    return row < 0 ? 0 : m_Servers[m_pList->GetItemData(row)].MNvrID;
}

void CNvrDevManagement::OnSearch()
{
    if (runSearch)
        runSearch(m_nGroup);
    else
        ClientDebugPrint(1, "server list: the LAN search is not here yet");
    // Reloaded whether or not anything was found, so servers added during the search show up.
    LoadServerList(m_nGroup);
}

void CNvrDevManagement::OnAdd()
{
    // Server id 0 tells the dialog that this is a new server, where OnEdit passes a real id.
    if (runServerDialog)
        runServerDialog(m_nGroup, 0);
    else
        ClientDebugPrint(1, "server list: the server dialog is not here yet");
    LoadServerList(m_nGroup);
}

void CNvrDevManagement::OnEdit()
{
    int serverId = FirstSelectedServer();
    if (serverId <= 0) {
        AskForAServer(this);
        return;
    }
    if (runServerDialog)
        runServerDialog(m_nGroup, serverId);
    else
        ClientDebugPrint(1, "server list: the server dialog is not here yet");
    LoadServerList(m_nGroup);
}

// The user's right is checked first, then the selection, then the confirmation, so a user without
// the right isn't asked anything further.
void CNvrDevManagement::OnDelete()
{
    if (!CheckCmsUserRight(this))
        return;
    if (m_pList->GetSelectedCount() == 0) {
        AskForAServer(this);
        return;
    }
    if (ShowPromptBox(this, L"300007", L"Are you sure to delete the selected server(s)?", nullptr, nullptr,
                      BOX_YES_NO) != BOX_ANSWER_YES)
        return;
    // In the list's order; the frame's handler deletes the rows and takes the
    // server out of its group.
    for (int row = m_pList->GetNextSelectedItem(-1); row >= 0; row = m_pList->GetNextSelectedItem(-1)) {
        // The id is read before the row goes. Each round searches from the start again, because
        // the remaining rows have moved up, and it ends when no selected row is left. m_Servers is
        // not shortened, so the indexes in the other rows stay valid.
        m_Notices.DeleteDevice(m_Servers[m_pList->GetItemData(row)].MNvrID, m_nGroup);
        m_pList->DeleteItem(row);
    }
}

void CNvrDevManagement::OnConfig()
{
    int serverId = FirstSelectedServer();
    if (serverId <= 0) {
        AskForAServer(this);
        return;
    }
    emit configServer(m_nGroup, serverId);
}

// Builds the menu for a row, or for the empty area when row is -1. The caller deletes it.
QMenu *CNvrDevManagement::MakeMenu(int row)
{
    QMenu *menu = new QMenu(this);
    // Stays -1 if the server can't be read, which keeps Config disabled.
    int status = -1;
    if (row >= 0) {
        // The server's state as stored now, not as the list last read it.
        NvrRow server;
        memset(&server, 0, sizeof server);
        if (CClientContext::Get()->DB().DBGetNvrInfoByNvrID(m_Servers[m_pList->GetItemData(row)].MNvrID, &server) == 0)
            status = server.MStatus;
    }
    for (const Command &c : kCommands) {
        QAction *action = menu->addAction(QString::fromUtf8(c.text), this, c.run);
        SetCtrlId(action, c.menuId);
        // On the empty area only Search and Add can be used. On a row Add is disabled, Config
        // needs a stored status of 1, and the others stay enabled.
        if (row < 0)
            action->setEnabled(c.menuId == ID_NVR_MENU_SEARCH || c.menuId == ID_NVR_MENU_ADD);
        else if (c.menuId == ID_NVR_MENU_ADD)
            action->setEnabled(false);
        else if (c.menuId == ID_NVR_MENU_CONFIG)
            action->setEnabled(status == 1);
    }
    // Comes after the loop, when all the actions and their ids are in place.
    CLanguage::TranslateMenu(menu, L"NVRPOPMENU", nullptr);
    return menu;
}

void CNvrDevManagement::ShowMenu(const QPoint &at)
{
    QTreeWidgetItem *item = m_pList->itemAt(at);
    // The menu is also a child of this widget, but the unique_ptr deletes it as soon as exec
    // returns, so menus don't pile up with each right click.
    std::unique_ptr<QMenu> menu(MakeMenu(item ? m_pList->indexOfTopLevelItem(item) : -1));
    menu->exec(m_pList->viewport()->mapToGlobal(at));
}

// Success and an unchanged group are silent, so callers can pass any result here without checking
// it.
void CNvrDevManagement::Tell(GroupResult result)
{
    switch (result) {
    case GroupResult::TooMany:
        ShowPromptBox(this, L"900211", L"Group count can not be more than 10", nullptr, nullptr, BOX_OK);
        break;
    case GroupResult::Duplicate:
        ShowPromptBox(this, L"900145", L"The group name has exist.", nullptr, nullptr, BOX_OK);
        break;
    case GroupResult::LastGroup:
        ShowPromptBox(this, L"900128", L"The Group must be at least left one!", nullptr, nullptr, BOX_OK);
        break;
    case GroupResult::Failed:
    case GroupResult::BadName:
        ShowPromptBox(this, L"680009", L"Fail!", nullptr, nullptr, BOX_OK);
        break;
    case GroupResult::Done:
    case GroupResult::Unchanged:
        break;
    }
}

void CNvrDevManagement::AddGroup()
{
    if (!CheckCmsUserRight(this))
        return;
    // Asked before the dialog opens, so the user doesn't type a name for a group that can't be
    // added.
    GroupResult may = m_pGroups->MayAddGroup();
    if (may != GroupResult::Done) {
        Tell(may);
        return;
    }
    CGroupName dialog(this, GROUP_NAME_NEW_GROUP);
    if (dialog.exec() != QDialog::Accepted)
        return;
    CClientContext *context = CClientContext::Get();
    // The name and the current user's id go to m_pGroups, which may still refuse, for instance
    // because of a duplicate name.
    Tell(m_pGroups->AddGroup(dialog.Name().toStdString(), context->nCmsUserID.load()));
}

void CNvrDevManagement::DeleteGroup(int groupId)
{
    if (!CheckCmsUserRight(this))
        return;
    GroupResult may = m_pGroups->MayDeleteGroup();
    if (may != GroupResult::Done) {
        Tell(may);
        return;
    }
    // If the user answers No, this value remains and Tell shows nothing.
    GroupResult result = GroupResult::Unchanged;
    {
        // Lives only in this block, so it is gone before Tell shows its message.
        WaitCursor wait;
        if (ShowPromptBox(this, L"900127", L"Are you sure to delete the group?", nullptr, nullptr, BOX_YES_NO) ==
            BOX_ANSWER_YES)
            result = m_pGroups->DeleteGroup(groupId);
    }
    Tell(result);
}

void CNvrDevManagement::RenameGroup(int groupId, const QString &name)
{
    GroupResult result = m_pGroups->RenameGroup(groupId, name.toStdString());
    Tell(result);
    // A duplicate name changes nothing, so there is nothing to refresh. Otherwise the title is
    // read again, but only if the renamed group is the one on show.
    if (result != GroupResult::Duplicate && groupId == m_nGroup)
        SetGroup(m_nGroup);
}

// Places the title, the toolbar and the list by hand. The bottom of a Qt rectangle is its last
// pixel row, so the toolbar ends at 87 and the list starts at 88. With a height of 500 the list is
// 500 - 20 - 88 = 392 high, and a window too low for it gives 0 and not a negative height.
void CNvrDevManagement::ResizeControls()
{
    m_pTitle->setGeometry(0, 0, width(), NVR_TITLE_HEIGHT);
    m_pToolBar->setGeometry(10, 62, 165, 26);
    int top = m_pToolBar->geometry().bottom() + 1;
    m_pList->setGeometry(0, top, width(), std::max(0, height() - 20 - top));
    // The lines drawn in paintEvent depend on this layout and must be redrawn with it.
    update();
}

void CNvrDevManagement::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ResizeControls();
}

// Draws one line right under the title and one in the free strip below the list. With a height of
// 500 the list ends at 479 and the second line is at 484, so a smaller strip in ResizeControls
// could push it out of view.
void CNvrDevManagement::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(kTitleLine);
    painter.drawLine(0, NVR_TITLE_HEIGHT, width(), NVR_TITLE_HEIGHT);
    // The separator under the list.
    int y = m_pList->geometry().bottom() + 5;
    painter.drawLine(0, y, width(), y);
}

} // namespace clientui

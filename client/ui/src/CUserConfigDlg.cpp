/*
 * Lists the user accounts of one server and offers add, edit and delete through buttons, a context
 * menu and double click, which share the same handlers. Each action first calls Reach, which
 * fetches the server's database and rereads m_Account, and then checks rights against that fresh
 * account. m_Rows holds copies of the users on show, and each list item carries its index into
 * m_Rows, so Fill rebuilds the two together.
 */
#include "CUserConfigDlg.h"

#include <string.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "CClientContext.h"
#include "CReportCtrl.h"
#include "CUserManage.h"
#include "RowList.h"
#include "UiCommon.h"
#include "UserRights.h"
#include "WindowHelpers.h"

using namespace clientcore;

namespace clientui {

CUserConfigDlg::CUserConfigDlg(int serverId, QWidget *parent) : QWidget(parent), m_nServerId(serverId)
{
    QVBoxLayout *layout = new QVBoxLayout(this);
    QLabel *title = MakeCtrl<QLabel>(this, IDC_USERS_TITLE, "User Management");
    layout->addWidget(title);
    m_pList = new CReportCtrl(this);
    SetCtrlId(m_pList, IDC_USERS_LIST);
    m_pList->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_pList);
    m_pAdd = MakeCtrl<QPushButton>(this, IDC_USERS_ADD, "Add");
    m_pDelete = MakeCtrl<QPushButton>(this, IDC_USERS_DELETE, "Delete");
    m_pEdit = MakeCtrl<QPushButton>(this, IDC_USERS_EDIT, "Edit");
    layout->addLayout(ButtonRow({m_pAdd, m_pDelete, m_pEdit}));
    connect(m_pAdd, &QPushButton::clicked, this, &CUserConfigDlg::OnAdd);
    connect(m_pDelete, &QPushButton::clicked, this, &CUserConfigDlg::OnDelete);
    connect(m_pEdit, &QPushButton::clicked, this, &CUserConfigDlg::OnEdit);
    // The lambdas drop the signal's item and column; the handlers read the selection from the list
    // instead.
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this, [this] { OnEdit(); });
    connect(m_pList, &QTreeWidget::itemPressed, this, [this] { OnRowClicked(); });
    connect(m_pList, &QWidget::customContextMenuRequested, this, &CUserConfigDlg::ShowMenu);
    // The columns are created here, so this must come before Fill puts text into them.
    ApplyLanguage();
    Fill();
}

void CUserConfigDlg::ApplyLanguage()
{
    TranslateWindow(this, L"USERMANAGEDLG");
    // Old columns go first, so calling this again for another language does not add a second set.
    m_pList->DeleteAllColumns();
    m_pList->InsertColumn(0, Prompt(L"600017", L"Index"), Qt::AlignLeft, 60);
    m_pList->InsertColumn(1, Prompt(L"600103", L"User Name"), Qt::AlignLeft, 150);
    m_pList->InsertColumn(2, Prompt(L"600104", L"User Type"), Qt::AlignLeft, 260);
    m_pList->SetEmptyText(Prompt(L"600020", L"There are no items yet"));
}

// Returns true only if the server's database was obtained and the account could be read. *db may
// be used only then, and m_Account is then up to date for the rights checks.
bool CUserConfigDlg::Reach(ServerDB *db)
{
    IServerAccess *access = GetServerAccess();
    *db = access ? access->GetServerDB(m_nServerId, 0) : ServerDB();
    if (!*db)
        return false;
    // Needed only as the call's last output; its content is not used here.
    NvrRow row;
    return ReadServerAccount(CClientContext::Get()->DB(), **db, m_nServerId, &m_Account, &row);
}

void CUserConfigDlg::Fill()
{
    ServerDB db;
    // Cleared before Reach, so an unreachable server leaves an empty list instead of outdated
    // users.
    m_pList->DeleteAllItems();
    m_Rows.clear();
    if (!Reach(&db))
        return;
    RowList users;
    db->DBGetAllUser(users.list, nullptr, nullptr);
    for (UserInfo *u : users.RowPointers<UserInfo>())
        if (IsServerUserShown(m_Account, *u))
            m_Rows.push_back(*u);
    for (size_t i = 0; i < m_Rows.size(); i++) {
        int row = m_pList->InsertItem((int)i, QString::number(i + 1));
        m_pList->SetItemText(row, 1, QString::fromUtf8(m_Rows[i].MUsername));
        m_pList->SetItemText(row, 2,
                             Prompt(ServerAuthorityTextId(m_Rows[i].MAuthority),
                                    ServerAuthorityText(m_Rows[i].MAuthority, true)));
        // The index refers to m_Rows, not to the server's full list: if the second of four users
        // is not shown, the third one carries 1.
        m_pList->SetItemData(row, i);
    }
}

void CUserConfigDlg::OnAdd()
{
    ServerDB db;
    if (!Reach(&db))
        return;
    // Adding changes the server as much as editing does: the same rights.
    if (!CheckCmsUserRight(this) || !CheckUserRight(m_Account.authority, this))
        return;
    // The limit is checked against the server's own count, since the list may show fewer users
    // than exist.
    if (!MayAddServerUser(db->DBGetUserCount())) {
        ShowTextBox(this, "400006",
                    Prompt(L"400006", L"The count of users can  not be more than") +
                        QString(" %1.").arg(SERVER_USER_LIMIT),
                    QCoreApplication::applicationName(), BOX_OK);
        return;
    }
    CUserManage editor(m_nServerId, this);
    // Null opens the editor without an existing user, which is how adding differs from editing.
    editor.SetUser(nullptr);
    if (editor.exec() == QDialog::Accepted)
        Fill();
}

void CUserConfigDlg::OnEdit()
{
    ServerDB db;
    if (!Reach(&db))
        return;
    if (!CheckCmsUserRight(this) || !CheckUserRight(m_Account.authority, this))
        return;
    // -1 starts the search at the top, so with several rows selected the first one is edited.
    int row = m_pList->GetNextSelectedItem(-1);
    if (row < 0) {
        ShowPromptBox(this, L"300004", L"Please select one user.", nullptr, nullptr, BOX_OK);
        return;
    }
    CUserManage editor(m_nServerId, this);
    // The editor gets a pointer into m_Rows, so Fill, which clears that vector, must wait until
    // exec() has returned.
    editor.SetUser(&m_Rows[m_pList->GetItemData(row)]);
    if (editor.exec() == QDialog::Accepted)
        Fill();
}

void CUserConfigDlg::OnDelete()
{
    ServerDB db;
    if (!Reach(&db))
        return;
    // Viewers are turned away here with a failure box, before the general rights checks and before
    // any question about the selection.
    if (m_Account.authority == SERVER_AUTHORITY_VIEWER) {
        ShowPromptBox(this, L"680009", L"Fail!", nullptr, nullptr, BOX_OK);
        return;
    }
    if (!CheckCmsUserRight(this) || !CheckUserRight(m_Account.authority, this))
        return;
    if (m_pList->GetSelectedCount() == 0) {
        ShowPromptBox(this, L"300004", L"Please select one user.", nullptr, nullptr, BOX_OK);
        return;
    }
    if (ShowPromptBox(this, L"300008", L"Are you sure to delete the selected user(s)?", nullptr, nullptr,
                      BOX_YES_NO) != BOX_ANSWER_YES)
        return;
    // No row is removed inside the loop: the walk continues from the current row, and the item
    // data must keep matching m_Rows. The list is rebuilt afterwards.
    for (int row = m_pList->GetNextSelectedItem(-1); row >= 0; row = m_pList->GetNextSelectedItem(row)) {
        const UserInfo &u = m_Rows[m_pList->GetItemData(row)];
        // Users that may not be deleted are skipped without a message. A nonzero result is a
        // failure; it is reported and the loop goes on with the next user.
        if (IsServerUserDeletable(m_Account, u) && db->DBDeleteUserByID(u.MUserID) != 0)
            ShowPromptBox(this, L"680009", L"Fail!", nullptr, nullptr, BOX_OK);
    }
    // Sent once for the whole selection, whatever the single deletions returned.
    GetServerAccess()->SendUserChangedMsgToServer(m_nServerId);
    // The list shows what the server now holds, a failed delete included.
    Fill();
}

void CUserConfigDlg::OnRowClicked()
{
    int row = m_pList->GetNextSelectedItem(-1);
    if (row < 0)
        return;
    // The button is greyed while the first selected row is the account this client uses on the
    // server.
    m_pDelete->setEnabled(m_Rows[m_pList->GetItemData(row)].MUserID != m_Account.id);
}

void CUserConfigDlg::ShowMenu(const QPoint &at)
{
    QMenu menu(this);
    QAction *add = menu.addAction("Add", this, &CUserConfigDlg::OnAdd);
    SetCtrlId(add, ID_USERS_MENU_ADD);
    QAction *remove = menu.addAction("Delete", this, &CUserConfigDlg::OnDelete);
    SetCtrlId(remove, ID_USERS_MENU_DELETE);
    QAction *edit = menu.addAction("Edit", this, &CUserConfigDlg::OnEdit);
    SetCtrlId(edit, ID_USERS_MENU_EDIT);
    CLanguage::TranslateMenu(&menu, L"USEROPREATE", nullptr);
    // The position comes in viewport coordinates. exec() blocks until the menu closes, so the menu
    // can live on the stack.
    menu.exec(m_pList->viewport()->mapToGlobal(at));
}

} // namespace clientui

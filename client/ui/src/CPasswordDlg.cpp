/*
 * Lets a user change the password of an account, either the user's own or, with enough authority,
 * that of another account. The constructor just builds the controls; the accounts are read in
 * Open, on the first show. OnUserChosen then prepares the fields for the chosen account, and OnOK
 * checks the input, writes the new password and logs the change. A forced dialog offers nothing
 * but the user's own account.
 */
#include "CPasswordDlg.h"

#include <string.h>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "CClientContext.h"
#include "CmsUsers.h"
#include "PasteBlocker.h"
#include "QmLogRow.h"
#include "RowList.h"
#include "UiCommon.h"
#include "WindowHelpers.h"

using namespace clientcore;

namespace clientui {

namespace {

// The combo box keeps the user's id under Qt::UserRole, the default of currentData(), so the
// authority needs a role of its own beside it.
const int kAuthorityRole = Qt::UserRole + 1;

} // namespace

CPasswordDlg::CPasswordDlg(QWidget *parent, bool forced) : QDialog(parent), m_bForced(forced)
{
    setWindowTitle("Change Password");
    QGridLayout *grid = new QGridLayout(this);
    m_pUser = new QComboBox(this);
    SetCtrlId(m_pUser, IDC_PASSWORD_USER);
    m_pName = new QLineEdit(this);
    SetCtrlId(m_pName, IDC_PASSWORD_NAME);
    m_pName->setReadOnly(true);
    m_pOld = MakeCmsPasswordEdit(this, IDC_PASSWORD_OLD);
    m_pNew = MakeCmsPasswordEdit(this, IDC_PASSWORD_NEW);
    m_pCheck = MakeCmsPasswordEdit(this, IDC_PASSWORD_CHECK);
    m_pMessage = MakeCtrl<QLabel>(this, IDC_PASSWORD_MESSAGE, "");
    m_pMessage->setStyleSheet("color: rgb(0, 0, 255); background: transparent");
    grid->addWidget(MakeCtrl<QLabel>(this, IDC_PASSWORD_USER_LABEL, "User Type:"), 0, 0);
    grid->addWidget(m_pUser, 0, 1);
    grid->addWidget(MakeCtrl<QLabel>(this, IDC_PASSWORD_NAME_LABEL, "User Name:"), 1, 0);
    grid->addWidget(m_pName, 1, 1);
    grid->addWidget(MakeCtrl<QLabel>(this, IDC_PASSWORD_OLD_LABEL, "Old Password:"), 2, 0);
    grid->addWidget(m_pOld, 2, 1);
    grid->addWidget(MakeCtrl<QLabel>(this, IDC_PASSWORD_NEW_LABEL, "New Password:"), 3, 0);
    grid->addWidget(m_pNew, 3, 1);
    grid->addWidget(MakeCtrl<QLabel>(this, IDC_PASSWORD_CHECK_LABEL, "Check Password:"), 4, 0);
    grid->addWidget(m_pCheck, 4, 1);
    grid->addWidget(m_pMessage, 5, 0, 1, 2);
    QPushButton *ok = MakeCtrl<QPushButton>(this, 1, "OK");
    ok->setDefault(true);
    QPushButton *cancel = MakeCtrl<QPushButton>(this, 2, "Cancel");
    grid->addLayout(ButtonRow({ok, cancel}), 6, 0, 1, 2);
    connect(ok, &QPushButton::clicked, this, &CPasswordDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pUser, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CPasswordDlg::OnUserChosen);
    // Called last, when the password fields it is meant to cover have been created.
    PasteBlocker::InstallInAll(this);
}

// Qt sends a show event each time the window appears again. Filling the list a second time would
// throw away the user's choice and the typed old password, so m_bOpened lets Open run once.
void CPasswordDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_bOpened)
        return;
    m_bOpened = true;
    Open();
}

// Fills the account list for the logged-in user and selects that user's own entry. Without the
// right to change others, or when forced, the other accounts are skipped and the box is disabled.
void CPasswordDlg::Open()
{
    CClientContext *context = CClientContext::Get();
    CMySQLConfig &db = context->DB();
    // Done before the accounts are read, so the list shows the table as this call leaves it.
    EnsureRestrictedAccount(db);
    TranslateWindow(this, L"CHANGEPASSWORDDLG");
    const int self = context->nCmsUserID;
    const int authority = context->nCmsUserAuthority;
    RowList users;
    db.DBGetAllCmsUserFromDB(users.list, nullptr, nullptr);
    // Adding the first entry already changes the current index, at a time when its authority is
    // not set yet. The signal is therefore held back until the end of the method, and OnUserChosen
    // is called by hand below.
    QSignalBlocker quiet(m_pUser);
    m_pUser->clear();
    for (ClientUserRow *u : users.RowPointers<ClientUserRow>()) {
        // A restricted user changes only its own password.
        if (u->MUserID != self && (!CmsUserMayChange(authority) || m_bForced))
            continue;
        m_pUser->addItem(QString::fromUtf8(u->MCmsName), u->MUserID);
        m_pUser->setItemData(m_pUser->count() - 1, u->MAuthority, kAuthorityRole);
        if (u->MUserID == self)
            m_pUser->setCurrentIndex(m_pUser->count() - 1);
    }
    m_pUser->setEnabled(CmsUserMayChange(authority) && !m_bForced && m_pUser->count() > 1);
    OnUserChosen(m_pUser->currentIndex());
}

int CPasswordDlg::ChosenUserId() const
{
    return m_pUser->currentIndex() < 0 ? -1 : m_pUser->currentData().toInt();
}

// The user's own account is always asked for its old password. For another account the stored
// numbers decide, a lower one being the higher rank: with an own authority of 1, an account with 0
// or 1 is asked and one with 2 is not.
bool CPasswordDlg::OldPasswordAsked() const
{
    CClientContext *context = CClientContext::Get();
    if (ChosenUserId() == context->nCmsUserID)
        return true;
    // Another user of equal or higher rank keeps its old password asked.
    return m_pUser->currentData(kAuthorityRole).toInt() <= context->nCmsUserAuthority;
}

// Runs on each change of account and once from Open. The old password and the message belong to
// the account chosen before, so both are cleared. An index of -1, from an empty list, leaves the
// name blank and the old password field disabled.
void CPasswordDlg::OnUserChosen(int index)
{
    m_pName->setText(index < 0 ? QString() : m_pUser->itemText(index));
    m_pOld->clear();
    m_pOld->setEnabled(index >= 0 && OldPasswordAsked());
    m_pMessage->clear();
}

// Any failed check leaves the dialog open with its message in the label. The log entry and the
// success box come after the write has returned 0, so a failed write is not logged as a change.
void CPasswordDlg::OnOK()
{
    CClientContext *context = CClientContext::Get();
    CMySQLConfig &db = context->DB();
    int user = ChosenUserId();
    if (user < 0)
        return;
    bool asked = OldPasswordAsked();
    // False both when the old password is wrong and when none was asked, which is why asked is
    // passed to CheckPasswordChange as well. The database is not read for an account that is not
    // asked.
    bool verifies = asked && VerifyCmsUserPassword(db, user, m_pOld->text().toStdString());
    switch (CheckPasswordChange(asked, verifies, m_pNew->text(), m_pCheck->text())) {
    case PasswordChangeError::OldInvalid:
        m_pMessage->setText(Prompt(L"700003", L"The old password is invalid."));
        return;
    case PasswordChangeError::TooShort:
        m_pMessage->setText(Prompt(L"900144", L"Password should be at least 6 characters!"));
        return;
    case PasswordChangeError::Mismatch:
        m_pMessage->setText(Prompt(L"700004", L"The passwords is not match."));
        return;
    case PasswordChangeError::None:
        break;
    }
    if (SetCmsUserPassword(db, user, m_pNew->text().toStdString()) != 0) {
        m_pMessage->setText(Prompt(L"680009", L"Fail!"));
        return;
    }
    context->QmLog().WriteLog(LOG_TYPE_OPERATION, LOG_FUN_MODIFY, LOG_OBJ_PASSWORD, "");
    ShowPromptBox(this, L"500004", L"Password is successfully changed.", nullptr, nullptr, BOX_OK);
    accept();
}

} // namespace clientui

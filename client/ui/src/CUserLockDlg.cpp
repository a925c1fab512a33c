/*
 * Asks for the current user's password before unlocking or before exiting, depending on m_nMode.
 * The first show runs Open, which fills the fields and starts a timer that keeps OK enabled only
 * while the password field is not blank. OnOK closes the dialog with accept() only after the
 * password was verified; in exit mode it also stores the login options and logs the logout.
 */
#include "CUserLockDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "CClientContext.h"
#include "CmsUsers.h"
#include "LocalParams.h"
#include "QmLogRow.h"
#include "UiCommon.h"

using namespace clientcore;

namespace clientui {

CUserLockDlg::CUserLockDlg(int mode, QWidget *parent) : QDialog(parent), m_nMode(mode)
{
    setWindowTitle(mode == USER_LOCK_MODE ? "Unlock" : "Exit");
    QGridLayout *grid = new QGridLayout(this);
    QLabel *nameLabel = MakeCtrl<QLabel>(this, IDC_LOCK_NAME_LABEL, "User Name:");
    m_pName = new QLineEdit(this);
    SetCtrlId(m_pName, IDC_LOCK_NAME);
    m_pName->setMaxLength(64);
    // The name is for display only; OnOK verifies against the user id in the client context, not
    // against this text.
    m_pName->setEnabled(false);
    QLabel *passwordLabel = MakeCtrl<QLabel>(this, IDC_LOCK_PASSWORD_LABEL, "Password:");
    m_pPassword = MakeCmsPasswordEdit(this, IDC_LOCK_PASSWORD);
    m_pError = MakeCtrl<QLabel>(this, IDC_LOCK_ERROR, "Password error!");
    m_pError->setStyleSheet("color: rgb(255, 0, 0)");
    m_pError->hide();
    m_pAuto = MakeCtrl<QCheckBox>(this, IDC_LOCK_AUTO, "Auto login");
    m_pSave = MakeCtrl<QCheckBox>(this, IDC_LOCK_SAVE, "Save password");
    m_pOK = MakeCtrl<QPushButton>(this, 1, "OK");
    m_pOK->setDefault(true);
    QPushButton *cancel = MakeCtrl<QPushButton>(this, 2, "Cancel");
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(m_pName, 0, 1);
    grid->addWidget(passwordLabel, 1, 0);
    grid->addWidget(m_pPassword, 1, 1);
    grid->addWidget(m_pError, 2, 1);
    QHBoxLayout *checks = new QHBoxLayout;
    checks->addWidget(m_pAuto);
    checks->addWidget(m_pSave);
    grid->addLayout(checks, 3, 1);
    grid->addLayout(ButtonRow({m_pOK, cancel}), 4, 0, 1, 2);
    m_pTimer = new QTimer(this);
    m_pTimer->setInterval(200);
    connect(m_pTimer, &QTimer::timeout, this, &CUserLockDlg::OnTimer);
    connect(m_pOK, &QPushButton::clicked, this, &CUserLockDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // textEdited fires for typing but not for setText, so the error stays until the user changes
    // the password.
    connect(m_pPassword, &QLineEdit::textEdited, m_pError, &QWidget::hide);
    connect(m_pAuto, &QCheckBox::toggled, this, [this](bool on) {
        // Auto login implies a saved password, so ticking it ticks and locks the other box.
        // Unticking it unlocks that box but leaves it ticked.
        if (on)
            m_pSave->setChecked(true);
        m_pSave->setEnabled(!on);
    });
}

void CUserLockDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once, for example after being hidden. Loading again would
    // overwrite what the user has typed or ticked.
    if (m_bOpened)
        return;
    m_bOpened = true;
    Open();
}

void CUserLockDlg::Open()
{
    CMySQLConfig &db = CClientContext::Get()->DB();
    m_pName->setText(ReadParamText(db, "MLoginName"));
    if (m_nMode == USER_LOCK_MODE) {
        TranslateWindow(this, L"LOCKDLG");
        m_pAuto->hide();
        m_pSave->hide();
    } else {
        TranslateWindow(this, L"LOGOFFDLG");
        bool remembered = ReadParamInt(db, "MMemPWD", 0) == 1;
        m_pSave->setChecked(remembered);
        if (remembered)
            m_pPassword->setText(ReadParamText(db, "MLoginPassword"));
        // Set after m_pSave, because a change to ticked fires the toggled handler and that must
        // have the last word. Stored values of 1 for MAutoLogin and 0 for MMemPWD thus end with
        // both boxes ticked.
        m_pAuto->setChecked(ReadParamInt(db, "MAutoLogin", 0) == 1);
    }
    m_pTimer->start();
    // Sets the OK button at once instead of 200 ms later, at the first tick.
    OnTimer();
}

void CUserLockDlg::OnTimer()
{
    // Polling catches text set by code as well as typing. Spaces alone count as blank here, though
    // OnOK passes the text on untrimmed.
    m_pOK->setEnabled(!m_pPassword->text().trimmed().isEmpty());
}

void CUserLockDlg::OnOK()
{
    CClientContext *context = CClientContext::Get();
    CMySQLConfig &db = context->DB();
    QString password = m_pPassword->text();
    // On a wrong password the dialog stays open and no setting is written.
    if (!VerifyCmsUserPassword(db, context->nCmsUserID, password.toStdString())) {
        m_pError->show();
        return;
    }
    // In lock mode the boxes are hidden and never loaded, so writing them would replace the stored
    // options with unticked ones.
    if (m_nMode != USER_LOCK_MODE) {
        WriteParamInt(db, "MAutoLogin", m_pAuto->isChecked() ? 1 : 0);
        WriteParamInt(db, "MMemPWD", m_pSave->isChecked() ? 1 : 0);
        WriteParamText(db, "MLoginPassword", m_pSave->isChecked() ? password : QString());
        context->QmLog().WriteLog(LOG_TYPE_OPERATION, LOG_FUN_LOGOUT, LOG_OBJ_NONE, "");
    }
    accept();
}

} // namespace clientui

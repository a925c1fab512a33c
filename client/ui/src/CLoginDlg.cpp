/*
 * Logs a user in, either with typed credentials or with a pair handed over by the caller. The
 * first show event runs Open, which fills the fields from the stored parameters, starts the timer
 * that keeps the Login button up to date, and queues Login itself for a handed-over pair or
 * automatic login. Login chooses the pair and passes it to Accept, which checks it, fills the
 * shared client context and closes the dialog. The check boxes store their state in the local
 * database as soon as they are clicked, so Login can consult the database instead of the boxes.
 */
#include "CLoginDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "CClientContext.h"
#include "CPasswordDlg.h"
#include "ClientDebugPrint.h"
#include "ClientSettings.h"
#include "CmsUsers.h"
#include "LocalParams.h"
#include "QmLogRow.h"
#include "UiCommon.h"
#include "WindowHelpers.h"

using namespace clientcore;

namespace clientui {

namespace {

// Returns a reference to the context's own database object, so the dialog works on the same
// connection object as the rest of the client.
CMySQLConfig &LocalDB()
{
    return CClientContext::Get()->DB();
}

} // namespace

CLoginDlg::CLoginDlg(bool handOver, const QString &name, const QString &password, QWidget *parent)
    : QDialog(parent), m_bHandOver(handOver), m_HandName(name), m_HandPassword(password)
{
    setWindowTitle("Login");
    QGridLayout *grid = new QGridLayout(this);
    QLabel *nameLabel = MakeCtrl<QLabel>(this, IDC_LOGIN_NAME_LABEL, "User Name:");
    m_pName = new QLineEdit(this);
    SetCtrlId(m_pName, IDC_LOGIN_NAME);
    m_pName->setMaxLength(CMS_LOGIN_NAME_MAX_CHARS);
    QLabel *passwordLabel = MakeCtrl<QLabel>(this, IDC_LOGIN_PASSWORD_LABEL, "Password:");
    m_pPassword = MakeCmsPasswordEdit(this, IDC_LOGIN_PASSWORD);
    m_pSave = MakeCtrl<QCheckBox>(this, IDC_LOGIN_SAVE, "Save Password");
    m_pAuto = MakeCtrl<QCheckBox>(this, IDC_LOGIN_AUTO, "Auto Login");
    QLabel *languageLabel = MakeCtrl<QLabel>(this, IDC_LOGIN_LANGUAGE_LABEL, "Language:");
    m_pLanguage = new QComboBox(this);
    SetCtrlId(m_pLanguage, IDC_LOGIN_LANGUAGE);
    m_pMessage = new QLabel(this);
    SetCtrlId(m_pMessage, IDC_LOGIN_MESSAGE);
    m_pMessage->setStyleSheet("color: rgb(255, 0, 0)");
    m_pMessage->hide();
    m_pLogin = MakeCtrl<QPushButton>(this, 1, "Login");
    m_pLogin->setDefault(true);
    QPushButton *cancel = MakeCtrl<QPushButton>(this, 2, "Cancel");

    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(m_pName, 0, 1);
    grid->addWidget(passwordLabel, 1, 0);
    grid->addWidget(m_pPassword, 1, 1);
    QHBoxLayout *checks = new QHBoxLayout;
    checks->addWidget(m_pSave);
    checks->addWidget(m_pAuto);
    grid->addLayout(checks, 2, 1);
    grid->addWidget(languageLabel, 3, 0);
    grid->addWidget(m_pLanguage, 3, 1);
    grid->addWidget(m_pMessage, 4, 0, 1, 2);
    grid->addLayout(ButtonRow({m_pLogin, cancel}), 5, 0, 1, 2);

    m_pTimer = new QTimer(this);
    // The fields are polled five times a second in place of handling their change signals, so the
    // button and message can lag behind typing by up to 200 ms.
    m_pTimer->setInterval(200);
    connect(m_pTimer, &QTimer::timeout, this, &CLoginDlg::OnTimer);
    connect(m_pLogin, &QPushButton::clicked, this, &CLoginDlg::Login);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pSave, &QCheckBox::clicked, this, &CLoginDlg::OnSavePassword);
    connect(m_pAuto, &QCheckBox::clicked, this, &CLoginDlg::OnAutoLogin);
    connect(m_pLanguage, QOverload<int>::of(&QComboBox::activated), this, &CLoginDlg::OnLanguage);
}

CLoginDlg::~CLoginDlg()
{
    m_HandPassword.fill(QChar(0));
}

void CLoginDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Open must run once only: a later show event would overwrite what the user typed and could
    // queue another Login.
    if (m_bOpened)
        return;
    m_bOpened = true;
    Open();
}

void CLoginDlg::Translate()
{
    TranslateWindow(this, L"LOGINDLG");
    SetMessageText();
}

// Text of only spaces counts as empty, and a missing name takes precedence over a missing
// password. With both filled in, the label text stays as it is; showing and hiding the label is
// left to Login and OnTimer.
void CLoginDlg::SetMessageText()
{
    if (m_pName->text().trimmed().isEmpty())
        m_pMessage->setText(Prompt(L"700000", L"Username is incorrect."));
    else if (m_pPassword->text().trimmed().isEmpty())
        m_pMessage->setText(Prompt(L"700001", L"Password is incorrect."));
}

void CLoginDlg::Open()
{
    CMySQLConfig &db = LocalDB();
    CLanguage::FillLanguageCombo(m_pLanguage);
    // Automatic login implies a saved password, so Save Password is ticked and locked for as long
    // as it is on.
    if (ReadParamInt(db, "MAutoLogin", 0) == 1) {
        m_pAuto->setChecked(true);
        m_pSave->setChecked(true);
        m_pSave->setEnabled(false);
        m_pName->setText(ReadParamText(db, "MLoginName"));
        m_pPassword->setText(ReadParamText(db, "MLoginPassword"));
    } else {
        m_pAuto->setChecked(false);
        m_pName->setText(ReadParamText(db, "MLoginName"));
        bool remembered = ReadParamInt(db, "MMemPWD", 0) == 1;
        m_pSave->setChecked(remembered);
        if (remembered)
            m_pPassword->setText(ReadParamText(db, "MLoginPassword"));
    }
    // Follows the filling of the fields because SetMessageText picks its text from their contents.
    Translate();
    m_pTimer->start();
    // Sets the button state at once; otherwise it would be wrong until the first timeout.
    OnTimer();
    // A zero timer defers Login until control is back in the event loop. Called directly, it could
    // close the dialog or open a message box while the show event is still being handled.
    if (m_bHandOver || m_pAuto->isChecked())
        QTimer::singleShot(0, this, &CLoginDlg::Login);
}

void CLoginDlg::OnTimer()
{
    bool name = !m_pName->text().isEmpty();
    bool password = !m_pPassword->text().isEmpty();
    // Tests the untrimmed text, whereas Login trims. A name of two spaces therefore enables the
    // button, and Login then answers with the message about the name.
    m_pLogin->setEnabled(name && password);
    if (!m_pName->text().trimmed().isEmpty() && !m_pPassword->text().trimmed().isEmpty())
        m_pMessage->hide();
}

// Unticking keeps the stored name, so the next start still fills it in.
void CLoginDlg::OnSavePassword(bool checked)
{
    CMySQLConfig &db = LocalDB();
    if (checked) {
        WriteParamText(db, "MLoginName", m_pName->text());
        WriteParamText(db, "MLoginPassword", m_pPassword->text());
        WriteParamInt(db, "MMemPWD", 1);
    } else {
        WriteParamInt(db, "MMemPWD", 0);
        // Not remembered any more: the sealed copy goes too.
        WriteParamText(db, "MLoginPassword", QString());
    }
}

// Stores the password and its flag as well, because setChecked on m_pSave does not emit clicked
// and so does not run OnSavePassword. Switching off leaves the password remembered and merely
// unlocks Save Password.
void CLoginDlg::OnAutoLogin(bool checked)
{
    CMySQLConfig &db = LocalDB();
    if (checked) {
        WriteParamText(db, "MLoginName", m_pName->text());
        WriteParamText(db, "MLoginPassword", m_pPassword->text());
        WriteParamInt(db, "MMemPWD", 1);
        WriteParamInt(db, "MAutoLogin", 1);
        m_pSave->setChecked(true);
        m_pSave->setEnabled(false);
    } else {
        WriteParamInt(db, "MAutoLogin", 0);
        m_pSave->setEnabled(true);
    }
}

void CLoginDlg::OnLanguage(int index)
{
    if (index < 0)
        return;
    std::wstring name = m_pLanguage->itemText(index).toStdWString();
    // Languages are selected by the text shown in the combo box, so the entries must keep the
    // names that CLanguage filled in.
    CLanguage::SetLanguage(name.c_str());
    Translate();
}

// A handed-over pair is tried before the fields are looked at. If it is refused, m_bHandOver is
// cleared, so the next press of Login uses what is typed.
void CLoginDlg::Login()
{
    if (m_bHandOver) {
        if (Accept(m_HandName, m_HandPassword, true))
            return;
        ShowPromptBox(this, L"680005", L"Username or Password error!", nullptr, nullptr, BOX_OK);
        m_bHandOver = false;
        return;
    }
    QString name = m_pName->text().trimmed();
    QString password = m_pPassword->text().trimmed();
    if (name.isEmpty() || password.isEmpty()) {
        m_pMessage->setText(name.isEmpty() ? Prompt(L"700000", L"Username is incorrect.")
                                           : Prompt(L"700001", L"Password is incorrect."));
        m_pMessage->show();
        return;
    }
    CMySQLConfig &db = LocalDB();
    // Stored before the check, so the name is filled in at the next start even if this login is
    // refused.
    WriteParamText(db, "MLoginName", name);
    if (ReadParamInt(db, "MMemPWD", 0) == 1)
        WriteParamText(db, "MLoginPassword", password);
    if (!Accept(name, password, false))
        ShowPromptBox(this, L"680005", L"Username or Password error!", nullptr, nullptr, BOX_OK);
}

// Checks the pair; on success finishes the login (the forced change of a
// default password included) and closes the dialog. False when refused.
bool CLoginDlg::Accept(const QString &name, const QString &password, bool byWatchdog)
{
    CClientContext *context = CClientContext::Get();
    ClientUserRow user;
    memset(&user, 0, sizeof user);
    if (CheckCmsLogin(context->DB(), name.toStdString(), password.toStdString(), &user) != LoginResult::Accepted)
        return false;
    context->nCmsUserID = user.MUserID;
    context->nCmsUserAuthority = user.MAuthority;
    if (IsDefaultPassword(password.toStdString(), ReadDefaultUserPassword())) {
        ClientDebugPrint(1, "the user logged in with the default password: it must be changed first");
        CPasswordDlg change(this, true);
        if (change.exec() != QDialog::Accepted) {
            // The id was already set above, so it is taken back when the user declines the change.
            // Returning true after reject tells Login that the dialog is finished, which keeps it
            // from showing the wrong-password box; true does not by itself mean logged in.
            context->nCmsUserID = 0;
            reject();
            return true;
        }
    }
    // Reached only when the password was not the default one or its change was accepted, so the
    // flag is not set for a declined change.
    context->bLoginSuccess = 1;
    m_AcceptedName = name;
    m_AcceptedPassword = password;
    QByteArray utf8 = name.toUtf8();
    context->QmLog().SetUserName(utf8.constData());
    // Kept for the live page's watchdog, which hands it to the next start.
    context->SetLoginAccount(utf8.constData(), password.toUtf8().toStdString());
    context->QmLog().WriteLog(LOG_TYPE_OPERATION, byWatchdog ? LOG_FUN_WATCHDOG_LOGIN : LOG_FUN_LOGIN, LOG_OBJ_NONE,
                              "");
    accept();
    return true;
}

} // namespace clientui

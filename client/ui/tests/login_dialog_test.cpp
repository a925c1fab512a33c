// The login dialog on the private database: right and wrong pairs, empty
// fields, "Save Password" and "Auto Login" in the settings rows (the password
// never in clear), the automatic login, the handed-over user, the forced
// change of the default password, and the language switch.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "CLoginDlg.h"
#include "CPasswordDlg.h"
#include "CmsUsers.h"
#include "QmLogRow.h"
#include "UiTestSupport.h"

using namespace clientui;
using uitest::Ctrl;

namespace {

// Logs in through CLoginDlg against real user rows and checks the dialog's result, the context's
// login state, the settings rows and the log rows. A case fills the fields with Type and calls
// Login, or opens the dialog with stored or handed-over credentials and pumps events until it acts
// by itself. Since bLoginSuccess and the recorded boxes outlast a dialog, cases that open several
// reset them where an old value could pass for a new one. Refusals show up either as a message
// box, known by its text id, or in the dialog's own message line.
class LoginDialog : public uitest::ClientContextTest {
protected:
    void SetUp() override
    {
        ClientContextTest::SetUp();
        // The same text is given to GiveDefaultPasswords and typed as the password in the default
        // password case, so the three have to stay equal.
        setenv("DESKVIEW_DEFAULT_USER_PASSWORD", "default-1", 1);
        admin_ = AddUser("admin", "right-pass", 0);
    }
    // Fills the two fields and nothing more, so a case can look at the dialog before it calls
    // Login.
    void Type(CLoginDlg &dlg, const char *name, const char *password)
    {
        Ctrl<QLineEdit>(&dlg, IDC_LOGIN_NAME)->setText(name);
        Ctrl<QLineEdit>(&dlg, IDC_LOGIN_PASSWORD)->setText(password);
    }
    // The administrator's id, kept so that a case can check that another user's password change
    // leaves this one alone.
    int admin_ = 0;
};

TEST_F(LoginDialog, PairsAndEmptyFields)
{
    // 32 characters is exactly what the password field holds, so a password of full length has to
    // be accepted uncut.
    std::string longPassword(32, 'p');
    int longUser = AddUser("long", longPassword, 1);
    struct Case {
        const char *name;
        std::string password;
        bool accepted;
        const char *message;   // the message line, or the box's text id
    } cases[] = {
        {"admin", "right-pass", true, ""},
        {"admin", " right-pass ", true, ""},   // both fields are trimmed
        {"admin", "wrong-pass", false, "680005"},
        {"nobody", "right-pass", false, "680005"},
        {"", "right-pass", false, "Username is incorrect."},
        {"admin", "", false, "Password is incorrect."},
        {"long", longPassword, true, ""},
    };
    for (const Case &c : cases) {
        boxes_.Clear();
        // An accepted case leaves this at 1, which would make a refused case after it look like a
        // success.
        context_->bLoginSuccess = 0;
        // With false and two empty strings the dialog waits for the user. With true it takes the
        // name and password it is given and logs in by itself.
        CLoginDlg dlg(false, QString(), QString());
        dlg.show();
        uitest::Pump();
        Type(dlg, c.name, c.password.c_str());
        dlg.Login();
        uitest::Pump();
        EXPECT_EQ(c.accepted, dlg.result() == QDialog::Accepted) << c.name << "/" << c.password;
        EXPECT_EQ(c.accepted ? 1 : 0, context_->bLoginSuccess.load()) << c.name;
        QLabel *line = Ctrl<QLabel>(&dlg, IDC_LOGIN_MESSAGE);
        // A leading digit marks the expected message as a box's text id, such as "680005".
        // Otherwise it is the exact text of the message line.
        if (!c.accepted && c.message[0] >= '0' && c.message[0] <= '9')
            EXPECT_TRUE(boxes_.Saw(c.message)) << c.name;
        else if (!c.accepted)
            EXPECT_TRUE(line->isVisible() && line->text() == c.message) << line->text().toStdString();
        else
            EXPECT_TRUE(dlg.isHidden());
    }
    EXPECT_EQ(longUser, context_->nCmsUserID.load()) << "the last accepted user";
    // Three of the seven cases are accepted: admin twice, once with spaces around the password,
    // and long once. Refused attempts add no login row.
    EXPECT_EQ(3, LogRows(LOG_FUN_LOGIN));
    EXPECT_EQ("long", Scalar("SELECT MUsername FROM orvclient.qmlog ORDER BY MLogID DESC LIMIT 1"));
}

TEST_F(LoginDialog, TheLoginButtonWaitsForBothFields)
{
    CLoginDlg dlg(false, QString(), QString());
    dlg.show();
    uitest::Pump();
    QPushButton *login = Ctrl<QPushButton>(&dlg, 1);
    Type(dlg, "admin", "");
    // The button's state may follow the fields with a delay, so the test waits 300 ms before it
    // trusts that the button stays disabled.
    uitest::Pump(300);
    EXPECT_FALSE(login->isEnabled());
    Type(dlg, "admin", "x");
    // Even a wrong password enables the button, since only the presence of text counts here.
    EXPECT_TRUE(uitest::PumpUntil([&] { return login->isEnabled(); }, 1000));
    EXPECT_EQ(32, Ctrl<QLineEdit>(&dlg, IDC_LOGIN_PASSWORD)->maxLength()) << "one limit for every password";
}

TEST_F(LoginDialog, SavePasswordAndAutoLoginKeepTheirRowsSealed)
{
    {
        CLoginDlg dlg(false, QString(), QString());
        dlg.show();
        uitest::Pump();
        Type(dlg, "admin", "right-pass");
        // The click alone writes the three rows. Login is not called in this block.
        Ctrl<QCheckBox>(&dlg, IDC_LOGIN_SAVE)->click();
        EXPECT_EQ("1", Param("MMemPWD"));
        EXPECT_EQ("admin", Param("MLoginName"));
        std::string stored = Param("MLoginPassword");
        // find returns 0 only if the stored text begins with "enc1:".
        EXPECT_EQ(0u, stored.find("enc1:")) << "sealed, never in clear";
        EXPECT_EQ(std::string::npos, stored.find("right-pass"));
        Ctrl<QCheckBox>(&dlg, IDC_LOGIN_AUTO)->click();
        EXPECT_EQ("1", Param("MAutoLogin"));
        // While automatic login is on, the saved password it depends on cannot be switched off.
        EXPECT_FALSE(Ctrl<QCheckBox>(&dlg, IDC_LOGIN_SAVE)->isEnabled());
        // Automatic login has to be switched off first, because Qt ignores click() on a disabled
        // box and the one on "Save Password" below would do nothing.
        Ctrl<QCheckBox>(&dlg, IDC_LOGIN_AUTO)->click();
        EXPECT_EQ("0", Param("MAutoLogin"));
        EXPECT_TRUE(Ctrl<QCheckBox>(&dlg, IDC_LOGIN_SAVE)->isEnabled());
        Ctrl<QCheckBox>(&dlg, IDC_LOGIN_SAVE)->click();
        EXPECT_EQ("0", Param("MMemPWD"));
    }
    // Remembered again: the next dialog fills both fields from the rows.
    {
        CLoginDlg dlg(false, QString(), QString());
        dlg.show();
        uitest::Pump();
        Type(dlg, "admin", "right-pass");
        // The block above left saving switched off, so this one click turns it on again.
        Ctrl<QCheckBox>(&dlg, IDC_LOGIN_SAVE)->click();
    }
    CLoginDlg dlg(false, QString(), QString());
    dlg.show();
    uitest::Pump();
    EXPECT_EQ(QString("admin"), Ctrl<QLineEdit>(&dlg, IDC_LOGIN_NAME)->text());
    EXPECT_EQ(QString("right-pass"), Ctrl<QLineEdit>(&dlg, IDC_LOGIN_PASSWORD)->text());
    EXPECT_TRUE(Ctrl<QCheckBox>(&dlg, IDC_LOGIN_SAVE)->isChecked());
    EXPECT_FALSE(Ctrl<QCheckBox>(&dlg, IDC_LOGIN_AUTO)->isChecked());
    EXPECT_TRUE(dlg.isVisible()) << "remembering is no automatic login";
}

TEST_F(LoginDialog, AutoLoginLogsInUnaskedAndStaysOpenWhenThePairFails)
{
    context_->DB().DBSetParam("MLoginName", "admin");
    // The password is stored here without the "enc1:" prefix, and the dialog has to accept such a
    // plain row as well.
    context_->DB().DBSetParam("MLoginPassword", "right-pass");
    context_->DB().DBSetParamInt("MAutoLogin", 1);
    {
        CLoginDlg dlg(false, QString(), QString());
        dlg.show();
        // Nothing calls Login: showing the dialog and pumping events must be enough.
        EXPECT_TRUE(uitest::PumpUntil([&] { return dlg.result() == QDialog::Accepted; }));
        EXPECT_EQ(1, context_->bLoginSuccess.load());
    }
    // Set back to 0, so that the check at the end speaks for the second dialog and not for the
    // first.
    context_->bLoginSuccess = 0;
    context_->DB().DBSetParam("MLoginPassword", "stale-pass");
    CLoginDlg dlg(false, QString(), QString());
    dlg.show();
    EXPECT_TRUE(uitest::PumpUntil([&] { return boxes_.Saw("680005"); }));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(0, context_->bLoginSuccess.load());
}

TEST_F(LoginDialog, AHandedOverUserLogsInAsTheWatchdogsAndAFailedOneFallsBackToTheDialog)
{
    {
        CLoginDlg dlg(true, "admin", "right-pass");
        dlg.show();
        EXPECT_TRUE(uitest::PumpUntil([&] { return dlg.result() == QDialog::Accepted; }));
        EXPECT_EQ(QString("right-pass"), dlg.AcceptedPassword());
        // A handed-over login is logged under a function of its own, apart from LOG_FUN_LOGIN.
        EXPECT_EQ(1, LogRows(LOG_FUN_WATCHDOG_LOGIN));
    }
    // The quote and the backslash have a meaning inside SQL text. The pair must still fail as an
    // ordinary wrong password.
    CLoginDlg dlg(true, "admin", "it's\\wrong");
    dlg.show();
    EXPECT_TRUE(uitest::PumpUntil([&] { return boxes_.Saw("680005"); }));
    EXPECT_TRUE(dlg.isVisible());
    Type(dlg, "admin", "right-pass");
    dlg.Login();
    EXPECT_EQ(QDialog::Accepted, dlg.result()) << "the dialog goes on as a normal login";
    // One row, from the login typed by hand. Neither the handed-over login nor the failed attempt
    // counts here.
    EXPECT_EQ(1, LogRows(LOG_FUN_LOGIN));
}

TEST_F(LoginDialog, TheDefaultPasswordMustBeChangedBeforeAnythingElse)
{
    int shared = AddUser("shared", "", 0);
    // Returns 1 because only "shared" has an empty password. The administrator has one already and
    // is passed over.
    ASSERT_EQ(1, clientcore::GiveDefaultPasswords(context_->DB(), "default-1"));
    {
        CLoginDlg dlg(false, QString(), QString());
        dlg.show();
        uitest::Pump();
        Type(dlg, "shared", "default-1");
        bool offered = false;
        // Login does not return while the change dialog is open, so the handler that will answer
        // it must be set beforehand.
        uitest::OnNextModal([&](QDialog *change) {
            offered = qobject_cast<CPasswordDlg *>(change) != nullptr;
            change->reject();
        });
        dlg.Login();
        EXPECT_TRUE(offered);
        EXPECT_EQ(QDialog::Rejected, dlg.result()) << "cancelling the change ends the login";
        EXPECT_EQ(0, context_->bLoginSuccess.load());
        EXPECT_EQ(0, LogRows(LOG_FUN_LOGIN));
    }
    CLoginDlg dlg(false, QString(), QString());
    dlg.show();
    uitest::Pump();
    Type(dlg, "shared", "default-1");
    // This time the handler completes the change, and Login goes on to accept the user once the
    // handler's OnOK has closed the dialog.
    uitest::OnNextModal([](QDialog *change) {
        Ctrl<QLineEdit>(change, IDC_PASSWORD_OLD)->setText("default-1");
        Ctrl<QLineEdit>(change, IDC_PASSWORD_NEW)->setText("own-pass-1");
        Ctrl<QLineEdit>(change, IDC_PASSWORD_CHECK)->setText("own-pass-1");
        static_cast<CPasswordDlg *>(change)->OnOK();
    });
    dlg.Login();
    EXPECT_EQ(QDialog::Accepted, dlg.result());
    EXPECT_EQ(shared, context_->nCmsUserID.load());
    EXPECT_TRUE(clientcore::VerifyCmsUserPassword(context_->DB(), shared, "own-pass-1"));
    // The new password replaces the default one, so the default no longer opens this account.
    EXPECT_FALSE(clientcore::VerifyCmsUserPassword(context_->DB(), shared, "default-1"));
    EXPECT_TRUE(clientcore::VerifyCmsUserPassword(context_->DB(), admin_, "right-pass")) << "only that user";
}

TEST_F(LoginDialog, TheLanguageComboSwitchesTheTexts)
{
    std::string lang = program_.path() + "/Lang";
    mkdir(lang.c_str(), 0700);
    // Both files use the same keys, 1 and 1003 for the dialog's controls and 700000 for a prompt,
    // so switching the language swaps the texts under fixed ids.
    testsupport::WriteFile(lang + "/a_english.lng",
                           "[LANGUAGE]\nLanguage=English\nLangID=1033\n[LOGINDLG]\n1=Login\n1003=Save Password\n"
                           "[PROMPT]\n700000=Username is incorrect.\n");
    testsupport::WriteFile(lang + "/b_deutsch.lng",
                           "[LANGUAGE]\nLanguage=Deutsch\nLangID=1031\n[LOGINDLG]\n1=Anmelden\n"
                           "1003=Kennwort merken\n[PROMPT]\n700000=Benutzername fehlt.\n");
    // 1033 is the LangID of the English file, so the combo has to open on English.
    testsupport::WriteFile(lang + "/Language.ini", "[Main]\nLanguage=1033\n");
    // The files are loaded after they are written and before the dialog is built, so the combo
    // finds both languages.
    CLanguage::LoadLanguage();
    CLoginDlg dlg(false, QString(), QString());
    dlg.show();
    uitest::Pump();
    QComboBox *combo = Ctrl<QComboBox>(&dlg, IDC_LOGIN_LANGUAGE);
    ASSERT_EQ(2, combo->count());
    EXPECT_EQ(QString("English"), combo->currentText());
    combo->setCurrentIndex(1);
    // As setCurrentIndex does not emit activated, the signal is sent by hand to set off the
    // switch.
    emit combo->activated(1);
    EXPECT_EQ(QString("Anmelden"), Ctrl<QPushButton>(&dlg, 1)->text());
    EXPECT_EQ(QString("Kennwort merken"), Ctrl<QCheckBox>(&dlg, IDC_LOGIN_SAVE)->text());
    // An empty name brings up prompt 700000, which shows that messages raised later follow the
    // language too, not just the controls already visible.
    Type(dlg, "", "");
    dlg.Login();
    EXPECT_EQ(QString("Benutzername fehlt."), Ctrl<QLabel>(&dlg, IDC_LOGIN_MESSAGE)->text());
    combo->setCurrentIndex(0);
    emit combo->activated(0);
    EXPECT_EQ(QString("Login"), Ctrl<QPushButton>(&dlg, 1)->text());
    // The loaded texts do not belong to the dialog. Removing the files and loading again keeps
    // these test languages out of the cases that follow.
    unlink((lang + "/Language.ini").c_str());
    unlink((lang + "/a_english.lng").c_str());
    unlink((lang + "/b_deutsch.lng").c_str());
    CLanguage::LoadLanguage();
}

} // namespace

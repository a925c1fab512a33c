// The lock and log-off dialog and the change of a password: they verify the
// logged-in user, the change acts on that user (an administrator may pick a
// user of lower rank without its old password), the checks come in order, one
// password limit holds, and pasting is blocked, the middle button included.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "CPasswordDlg.h"
#include "CUserLockDlg.h"
#include "CmsUsers.h"
#include "QmLogRow.h"
#include "UiTestSupport.h"
#include "UserRights.h"

using namespace clientui;
using uitest::Ctrl;

namespace {

// Runs CUserLockDlg and CPasswordDlg against stored client users, without exec: a test shows the
// dialog, fills its fields, calls OnOK and reads result(). SetUp creates two administrators and
// one restricted user, and LogIn decides which of them the dialogs act for. LogIn and stored
// parameters come before the dialog is constructed, since its fields are filled from them. The
// outcome is then checked in the database, by verifying passwords and counting log rows, as well
// as on the dialog.
class UserDialogs : public uitest::ClientContextTest {
protected:
    void SetUp() override
    {
        ClientContextTest::SetUp();
        // The last argument is the authority, where 0 ranks above 1. The two users with 0 let the
        // tests tell an equal rank from a lower one.
        admin_ = AddUser("admin", "admin-pass", 0);
        boss_ = AddUser("boss", "boss-pass", 0);
        view_ = AddUser("view", "view-pass", 1);
        context_->DB().DBSetParam("MLoginName", "boss");
    }
    int admin_ = 0, boss_ = 0, view_ = 0;
};

TEST_F(UserDialogs, UnlockNeedsTheLoggedInUsersPassword)
{
    LogIn(boss_, 0);
    CUserLockDlg dlg(USER_LOCK_MODE);
    // Shown before the checks because Qt reports a child of a hidden window as not visible
    // whatever its own state, and the isVisible checks below would mean nothing.
    dlg.show();
    uitest::Pump();
    EXPECT_EQ(QString("boss"), Ctrl<QLineEdit>(&dlg, IDC_LOCK_NAME)->text());
    EXPECT_FALSE(Ctrl<QLineEdit>(&dlg, IDC_LOCK_NAME)->isEnabled());
    EXPECT_FALSE(Ctrl<QCheckBox>(&dlg, IDC_LOCK_AUTO)->isVisible());
    EXPECT_EQ(32, Ctrl<QLineEdit>(&dlg, IDC_LOCK_PASSWORD)->maxLength());
    // A valid password, but of another administrator, so a check against any user at all would
    // wrongly pass.
    Ctrl<QLineEdit>(&dlg, IDC_LOCK_PASSWORD)->setText("admin-pass");
    dlg.OnOK();
    EXPECT_TRUE(Ctrl<QLabel>(&dlg, IDC_LOCK_ERROR)->isVisible()) << "another user's password does not unlock";
    EXPECT_NE(QDialog::Accepted, dlg.result());
    // A key event goes the way of real typing, which has to clear the error. The shortened text
    // does not matter, as setText replaces it next.
    QTest::keyClick(Ctrl<QLineEdit>(&dlg, IDC_LOCK_PASSWORD), Qt::Key_Backspace);
    EXPECT_FALSE(Ctrl<QLabel>(&dlg, IDC_LOCK_ERROR)->isVisible()) << "typing hides the error";
    Ctrl<QLineEdit>(&dlg, IDC_LOCK_PASSWORD)->setText("boss-pass");
    dlg.OnOK();
    EXPECT_EQ(QDialog::Accepted, dlg.result());
    EXPECT_EQ(0, LogRows(LOG_FUN_LOGOUT)) << "an unlock is no logout";
}

TEST_F(UserDialogs, LogOffKeepsTheChecksAndWritesTheLogoutRow)
{
    LogIn(boss_, 0);
    context_->DB().DBSetParamInt("MMemPWD", 1);
    // Stored here as plain text, which the dialog must still read and show. On OK it is written
    // back in the form that starts with enc1:, checked at the end.
    context_->DB().DBSetParam("MLoginPassword", "boss-pass");
    CUserLockDlg dlg(USER_LOGOFF_MODE);
    dlg.show();
    uitest::Pump();
    EXPECT_EQ(QString("boss-pass"), Ctrl<QLineEdit>(&dlg, IDC_LOCK_PASSWORD)->text());
    EXPECT_TRUE(Ctrl<QCheckBox>(&dlg, IDC_LOCK_SAVE)->isChecked());
    Ctrl<QCheckBox>(&dlg, IDC_LOCK_AUTO)->setChecked(true);
    // Logging in automatically needs the saved password, so ticking it locks the save box in its
    // ticked state and MMemPWD stays 1.
    EXPECT_FALSE(Ctrl<QCheckBox>(&dlg, IDC_LOCK_SAVE)->isEnabled());
    dlg.OnOK();
    EXPECT_EQ(QDialog::Accepted, dlg.result());
    EXPECT_EQ("1", Param("MAutoLogin"));
    EXPECT_EQ("1", Param("MMemPWD"));
    // find returning 0 means the value begins with the prefix; a plain password would give npos.
    EXPECT_EQ(0u, Param("MLoginPassword").find("enc1:"));
    EXPECT_EQ(1, LogRows(LOG_FUN_LOGOUT));
}

TEST_F(UserDialogs, TheChangeActsOnTheLoggedInUser)
{
    LogIn(boss_, 0);
    CPasswordDlg dlg;
    dlg.show();
    uitest::Pump();
    EXPECT_EQ(boss_, dlg.ChosenUserId());
    EXPECT_EQ(QString("boss"), Ctrl<QLineEdit>(&dlg, IDC_PASSWORD_NAME)->text());
    // The user changes its own password here, so the old one is required even from an
    // administrator.
    Ctrl<QLineEdit>(&dlg, IDC_PASSWORD_OLD)->setText("boss-pass");
    Ctrl<QLineEdit>(&dlg, IDC_PASSWORD_NEW)->setText("boss-new-1");
    Ctrl<QLineEdit>(&dlg, IDC_PASSWORD_CHECK)->setText("boss-new-1");
    dlg.OnOK();
    EXPECT_EQ(QDialog::Accepted, dlg.result());
    EXPECT_TRUE(boxes_.Saw("500004"));
    EXPECT_TRUE(clientcore::VerifyCmsUserPassword(context_->DB(), boss_, "boss-new-1"));
    // The other administrator was created first and is named admin. Its password must still
    // verify, which shows that the change went by the logged-in id and not by a fixed name or the
    // first row.
    EXPECT_TRUE(clientcore::VerifyCmsUserPassword(context_->DB(), admin_, "admin-pass")) << "not \"admin\"";
    EXPECT_EQ(1, atoi(Scalar("SELECT COUNT(*) FROM orvclient.qmlog WHERE MFun = 11 AND MObject = 6").c_str()));
}

TEST_F(UserDialogs, AnAdministratorMayPickALowerUserWithoutItsOldPassword)
{
    LogIn(boss_, 0);
    CPasswordDlg dlg;
    dlg.show();
    uitest::Pump();
    QComboBox *users = Ctrl<QComboBox>(&dlg, IDC_PASSWORD_USER);
    EXPECT_TRUE(users->isEnabled());
    // Two picks in the same dialog: admin has the same authority 0 as boss, view has 1. The old
    // password field must be set anew on each change of the selection.
    users->setCurrentIndex(users->findText("admin"));
    EXPECT_TRUE(Ctrl<QLineEdit>(&dlg, IDC_PASSWORD_OLD)->isEnabled()) << "an equal rank keeps its old password";
    users->setCurrentIndex(users->findText("view"));
    EXPECT_FALSE(Ctrl<QLineEdit>(&dlg, IDC_PASSWORD_OLD)->isEnabled());
    Ctrl<QLineEdit>(&dlg, IDC_PASSWORD_NEW)->setText("viewer-2");
    Ctrl<QLineEdit>(&dlg, IDC_PASSWORD_CHECK)->setText("viewer-2");
    // The old password field was never filled, so being accepted shows that the check is skipped
    // and not just that the field is greyed out.
    dlg.OnOK();
    EXPECT_EQ(QDialog::Accepted, dlg.result());
    EXPECT_TRUE(clientcore::VerifyCmsUserPassword(context_->DB(), view_, "viewer-2"));
}

TEST_F(UserDialogs, ARestrictedUserChangesOnlyItsOwn)
{
    LogIn(view_, 1);
    CPasswordDlg dlg;
    dlg.show();
    uitest::Pump();
    QComboBox *users = Ctrl<QComboBox>(&dlg, IDC_PASSWORD_USER);
    EXPECT_EQ(1, users->count());
    EXPECT_FALSE(users->isEnabled());
    // Each row breaks one rule and keeps the others, so the message can come from one check alone:
    // "short" matches its repetition but has 5 characters, one under the minimum.
    struct Case {
        const char *old, *fresh, *check, *message;
    } cases[] = {
        {"wrong", "viewer-3", "viewer-3", "The old password is invalid."},
        {"view-pass", "short", "short", "Password should be at least 6 characters!"},
        {"view-pass", "viewer-3", "viewer-4", "The passwords is not match."},
    };
    for (const Case &c : cases) {
        // The dialog stays open after a refusal and is used again, so each pass fills all three
        // fields.
        Ctrl<QLineEdit>(&dlg, IDC_PASSWORD_OLD)->setText(c.old);
        Ctrl<QLineEdit>(&dlg, IDC_PASSWORD_NEW)->setText(c.fresh);
        Ctrl<QLineEdit>(&dlg, IDC_PASSWORD_CHECK)->setText(c.check);
        dlg.OnOK();
        EXPECT_EQ(QString(c.message), Ctrl<QLabel>(&dlg, IDC_PASSWORD_MESSAGE)->text()) << c.fresh;
        EXPECT_NE(QDialog::Accepted, dlg.result());
    }
    EXPECT_EQ(0, CheckCmsUserRight()) << "and may change nothing else";
    EXPECT_TRUE(boxes_.Saw("900143"));
    // For a user of authority 1, CheckUserRight accepts the argument 1 and refuses 2.
    EXPECT_EQ(1, CheckUserRight(1));
    EXPECT_EQ(0, CheckUserRight(2));
}

TEST_F(UserDialogs, PastingIsBlockedInTheWholeDialog)
{
    LogIn(boss_, 0);
    CPasswordDlg dlg;
    dlg.show();
    uitest::Pump();
    QLineEdit *fresh = Ctrl<QLineEdit>(&dlg, IDC_PASSWORD_NEW);
    // The two buffers hold different texts: both key shortcuts read the clipboard, while the
    // middle button reads the selection where the platform has one. A failure then shows which way
    // the text came in.
    QApplication::clipboard()->setText("pasted-1");
    QApplication::clipboard()->setText("pasted-2", QClipboard::Selection);
    fresh->setFocus();
    QTest::keyClick(fresh, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(fresh, Qt::Key_Insert, Qt::ShiftModifier);
    QTest::mouseClick(fresh, Qt::MiddleButton);
    EXPECT_EQ(QString(), fresh->text());
    // The context menu of a line edit has its own Paste entry, so it has to be off as well.
    EXPECT_EQ(Qt::NoContextMenu, fresh->contextMenuPolicy());
    // Typing must still work. A field that was disabled or read-only would also have stayed empty
    // above.
    QTest::keyClicks(fresh, "typed");
    EXPECT_EQ(QString("typed"), fresh->text());
}

} // namespace

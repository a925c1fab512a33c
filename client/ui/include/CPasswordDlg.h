// The change of a client user's password ("CHANGEPASSWORDDLG"). It acts on
// the logged-in user; an administrator may pick another user, and for a
// user of lower rank no old password is asked. Pasting is blocked in the
// whole dialog.
#ifndef CLIENTUI_CPASSWORDDLG_H
#define CLIENTUI_CPASSWORDDLG_H

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;

namespace clientui {

enum PasswordDlgIds {
    IDC_PASSWORD_USER = 1000,
    IDC_PASSWORD_NAME = 1001,
    IDC_PASSWORD_OLD = 1002,
    IDC_PASSWORD_NEW = 1003,
    IDC_PASSWORD_CHECK = 1004,
    IDC_PASSWORD_MESSAGE = 1005,
    IDC_PASSWORD_USER_LABEL = 1006,
    IDC_PASSWORD_NAME_LABEL = 1007,
    IDC_PASSWORD_OLD_LABEL = 1008,
    IDC_PASSWORD_NEW_LABEL = 1009,
    IDC_PASSWORD_CHECK_LABEL = 1010,
};

class CPasswordDlg : public QDialog {
    Q_OBJECT

public:
    // forced: the logged-in user's default password must be changed now.
    explicit CPasswordDlg(QWidget *parent = nullptr, bool forced = false);
    void OnOK();
    // The user the dialog would change.
    int ChosenUserId() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Open();
    void OnUserChosen(int index);
    bool OldPasswordAsked() const;

    bool m_bForced;
    bool m_bOpened = false;
    QComboBox *m_pUser;
    QLineEdit *m_pName;
    QLineEdit *m_pOld;
    QLineEdit *m_pNew;
    QLineEdit *m_pCheck;
    QLabel *m_pMessage;
};

} // namespace clientui

#endif

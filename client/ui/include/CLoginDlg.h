// The login at start ("LOGINDLG"): user name, password, "Save Password" and
// "Auto Login" (kept in the local settings, the password sealed), the
// language, and a message line. It logs in at once when the program was
// handed a user (the watchdog's restart) or MAutoLogin is set; a login with
// the shared default password must change it first, and cancelling that
// change cancels the login.
#ifndef CLIENTUI_CLOGINDLG_H
#define CLIENTUI_CLOGINDLG_H

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace clientui {

// Control ids of the login dialog (the keys of its language section).
enum LoginDlgIds {
    IDC_LOGIN_NAME = 1000,
    IDC_LOGIN_PASSWORD = 1001,
    IDC_LOGIN_AUTO = 1002,
    IDC_LOGIN_SAVE = 1003,
    IDC_LOGIN_LANGUAGE = 1004,
    IDC_LOGIN_MESSAGE = 1005,
    IDC_LOGIN_NAME_LABEL = 1006,
    IDC_LOGIN_PASSWORD_LABEL = 1007,
    IDC_LOGIN_LANGUAGE_LABEL = 1008,
};

class CLoginDlg : public QDialog {
    Q_OBJECT

public:
    // handOver: the program was given name and password (not escaped).
    CLoginDlg(bool handOver, const QString &name, const QString &password, QWidget *parent = nullptr);
    ~CLoginDlg() override;

    // The accepted user, kept for the watchdog's restart.
    const QString &AcceptedName() const { return m_AcceptedName; }
    const QString &AcceptedPassword() const { return m_AcceptedPassword; }
    // The Login button's step (also run at once on opening when asked).
    void Login();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Open();
    void Translate();
    void SetMessageText();
    void OnTimer();
    void OnSavePassword(bool checked);
    void OnAutoLogin(bool checked);
    void OnLanguage(int index);
    bool Accept(const QString &name, const QString &password, bool byWatchdog);

    bool m_bHandOver;
    QString m_HandName;
    QString m_HandPassword;
    QString m_AcceptedName;
    QString m_AcceptedPassword;
    bool m_bOpened = false;
    QLineEdit *m_pName;
    QLineEdit *m_pPassword;
    QCheckBox *m_pAuto;
    QCheckBox *m_pSave;
    QComboBox *m_pLanguage;
    QLabel *m_pMessage;
    QPushButton *m_pLogin;
    QTimer *m_pTimer;   // timer 1001
};

} // namespace clientui

#endif

// The lock and log-off dialog ("LOCKDLG", "LOGOFFDLG"): the logged-in user's
// name, fixed, and a password that must verify against that user's row. Log
// off (the exit confirmation) also keeps "Auto login" and "Save password".
#ifndef CLIENTUI_CUSERLOCKDLG_H
#define CLIENTUI_CUSERLOCKDLG_H

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace clientui {

enum UserLockDlgIds {
    IDC_LOCK_NAME = 1000,
    IDC_LOCK_PASSWORD = 1001,
    IDC_LOCK_AUTO = 1002,
    IDC_LOCK_SAVE = 1003,
    IDC_LOCK_ERROR = 1005,
    IDC_LOCK_NAME_LABEL = 1006,
    IDC_LOCK_PASSWORD_LABEL = 1007,
};

#define USER_LOCK_MODE 0
#define USER_LOGOFF_MODE 1

class CUserLockDlg : public QDialog {
    Q_OBJECT

public:
    // mode: USER_LOCK_MODE, else log off.
    explicit CUserLockDlg(int mode, QWidget *parent = nullptr);
    int Mode() const { return m_nMode; }
    void OnOK();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Open();
    void OnTimer();

    int m_nMode;
    bool m_bOpened = false;
    QLineEdit *m_pName;
    QLineEdit *m_pPassword;
    QLabel *m_pError;
    QCheckBox *m_pAuto;
    QCheckBox *m_pSave;
    QPushButton *m_pOK;
    QTimer *m_pTimer;
};

} // namespace clientui

#endif

// The "network" tab of a server's configuration page ("NETWORKCFGDLG"): the
// server's alarm mail account (qmsmtp row 1) and its dynamic DNS settings
// (qmparam), saved together in one transaction and followed by command 94;
// Test saves, asks the server for a test mail (13) and waits for MSmtpTest.
// Passwords are never shown: their fields carry a placeholder and a field
// left untouched keeps the stored value. The rules live in clientcore
// (SrvNetWorkRules.h). UI thread only.
#ifndef CLIENTUI_CSRVNETWORKCFG_H
#define CLIENTUI_CSRVNETWORKCFG_H

#include <QString>
#include <QTimer>
#include <QWidget>

#include "LivePaging.h"
#include "SrvNetWorkRules.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace clientcore {
class CMainFrame;
}

namespace clientui {

class SrvCfgHost;

enum SrvNetWorkCfgIds {
    IDC_NET_SMTP_SERVER = 1073,
    IDC_NET_SMTP_PORT = 1074,
    IDC_NET_SENDER = 1075,
    IDC_NET_SENDER_PWD = 1076,
    IDC_NET_MAIL_BODY = 1069,
    IDC_NET_RECEIVERS = 1077,
    IDC_NET_SSL = 1211,
    IDC_NET_TLS = 1212,
    IDC_NET_PICTURE = 1068,
    IDC_NET_VIDEO = 1168,
    IDC_NET_DDNS_ON = 1066,
    IDC_NET_DDNS_SERVER = 1133,
    IDC_NET_HOST_NAME = 1058,
    IDC_NET_DDNS_USER = 1059,
    IDC_NET_DDNS_PWD = 1060,
    IDC_NET_DDNS_HASH = 1061,
    IDC_NET_HASH_LABEL = 1106,
    IDC_NET_NOTE = 1109,
    IDC_NET_TEST = 1115,
};

#define SMTP_TEST_TIMER 1001
#define SMTP_TEST_TICK_MS 500

class CSrvNetWorkCfg : public QWidget {
    Q_OBJECT

public:
    CSrvNetWorkCfg(clientcore::CMainFrame &frame, int serverId, QWidget *parent);
    ~CSrvNetWorkCfg() override;

    void SetHost(SrvCfgHost *host) { m_pHost = host; }
    // 1 when everything was written (then command 94), 0 when a check or
    // the write refused (then host->ClearSaveOk()).
    int Save();
    // The Test button.
    void OnTest();
    bool TestRunning() const { return m_Timers.Running(SMTP_TEST_TIMER); }

    // Tests: the poll's clock, and one pass of it.
    void SetClock(clientcore::CLivePageTimers::Clock clock) { m_Timers.SetClock(std::move(clock)); }
    void PollTimers();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void BuildControls();
    void Load();
    void Changed();
    void ShowDdnsState();
    void OnTestTick();
    void EndTest();
    void Refuse(const QString &text);

    clientcore::CMainFrame &m_Frame;
    int m_nServerId;
    SrvCfgHost *m_pHost = nullptr;
    bool m_bLoaded = false;
    bool m_bFilling = false;
    bool m_bCursor = false;
    clientcore::SrvNetWorkSettings m_Stored;
    bool m_bSenderPwdEdited = false;
    bool m_bDdnsPwdEdited = false;
    QString m_LastBody;           // the mail text before the last edit
    clientcore::MailTestPoll m_TestPoll;
    clientcore::CLivePageTimers m_Timers;
    QTimer m_Poll;

    QLineEdit *m_pSmtpServer = nullptr;
    QLineEdit *m_pSmtpPort = nullptr;
    QLineEdit *m_pSender = nullptr;
    QLineEdit *m_pSenderPwd = nullptr;
    QPlainTextEdit *m_pBody = nullptr;
    QLineEdit *m_pReceivers = nullptr;
    QCheckBox *m_pSsl = nullptr;
    QCheckBox *m_pTls = nullptr;
    QCheckBox *m_pPicture = nullptr;
    QCheckBox *m_pVideo = nullptr;
    QCheckBox *m_pDdnsOn = nullptr;
    QComboBox *m_pDdnsServer = nullptr;
    QLineEdit *m_pHostName = nullptr;
    QLineEdit *m_pDdnsUser = nullptr;
    QLineEdit *m_pDdnsPwd = nullptr;
    QLineEdit *m_pHash = nullptr;
    QLabel *m_pHashLabel = nullptr;
    QPushButton *m_pTest = nullptr;
};

} // namespace clientui

#endif

// The "basic" tab of a server's configuration page ("QMBASICCONFIG"): the
// server's name and control port, its record drives, the deletion of old
// recordings, the scheduled recording length and how long it keeps its
// logs. Settings are read from and saved to the server's qmparam in one
// transaction; what the server must do itself goes over its link (81, 92, 93).
// The rules live in clientcore (NvrBasicConfigRules.h). UI thread only: the
// drive list answer arrives as a queued signal, the drive-list requests come
// from a timer of the page on the caller's clock, so no lock is needed.
#ifndef CLIENTUI_CNVRBASICCONFIG_H
#define CLIENTUI_CNVRBASICCONFIG_H

#include <chrono>
#include <string>
#include <vector>

#include <QString>
#include <QTimer>
#include <QWidget>

#include "LivePaging.h"
#include "NvrBasicConfigRules.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace clientcore {
class CMainFrame;
}

namespace clientui {

class SrvCfgHost;

enum NvrBasicConfigIds {
    IDC_BASIC_NAME = 1071,
    IDC_BASIC_PORT = 1072,
    IDC_BASIC_DELETE_STRATEGY = 1213,
    IDC_BASIC_FREE_SPACE = 1069,
    IDC_BASIC_KEEP_RECORD = 1066,
    IDC_BASIC_KEEP_DAYS = 1058,
    IDC_BASIC_RECORD_LENGTH = 1128,
    IDC_BASIC_EVENT_LOG = 1126,
    IDC_BASIC_ALARM_LOG = 1127,
    IDC_BASIC_DRIVES = 907,
    IDC_BASIC_REFRESH = 1115,
    IDC_BASIC_NAS = 32932,
    IDC_BASIC_AUTOLOGIN = 1228,
    IDC_BASIC_AUTOLOGIN_USER = 1059,
    IDC_BASIC_AUTOLOGIN_PASSWORD = 1060,
};

class CNvrBasicConfig : public QWidget {
    Q_OBJECT

public:

    CNvrBasicConfig(clientcore::CMainFrame &frame, int serverId, QWidget *parent);
    ~CNvrBasicConfig() override;

    void SetHost(SrvCfgHost *host) { m_pHost = host; }
    // 1 when everything was written, 0 when a check or the write refused
    // (then host->ClearSaveOk()).
    int Save();
    // Refills the drive list from an MTotalDir text (the answer 130 path).
    void UpdateDiskList(const QString &totalDir);
    // Asks the server for its drive list (command 81).
    void RequestDiskList();
    // The network storage list closed: three requests 500 ms apart.
    void RescanSoon();

    // Tests: the clock of the drive-list timer, and one pass of it.
    void SetClock(clientcore::CLivePageTimers::Clock clock);
    void PollTimers();
    bool Loaded() const { return m_bLoaded; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildControls();
    void Load();
    void Changed();
    void OnNetworkStorage();
    // A refused save: the message, and the host stays open.
    void Refuse(const QString &text, const char *textId);
    std::vector<std::string> TickedDrives() const;
    std::chrono::steady_clock::time_point Now() const;

    clientcore::CMainFrame &m_Frame;
    int m_nServerId;
    SrvCfgHost *m_pHost = nullptr;
    bool m_bLoaded = false;       // the settings were read: a save may write
    bool m_bFilling = false;      // fields filled by the page, not the user
    clientcore::NvrBasicSettings m_Stored;
    clientcore::DriveListSchedule m_Schedule;
    clientcore::CLivePageTimers::Clock m_Clock;
    QTimer m_Poll;

    QLineEdit *m_pName = nullptr;
    QLineEdit *m_pPort = nullptr;
    QComboBox *m_pStrategy = nullptr;
    QLineEdit *m_pFreeSpace = nullptr;
    QCheckBox *m_pKeepRecord = nullptr;
    QLineEdit *m_pKeepDays = nullptr;
    QComboBox *m_pRecordLength = nullptr;
    QComboBox *m_pEventLog = nullptr;
    QComboBox *m_pAlarmLog = nullptr;
    QTreeWidget *m_pDrives = nullptr;
    QPushButton *m_pRefresh = nullptr;
    QPushButton *m_pNas = nullptr;
    QCheckBox *m_pAutoLogin = nullptr;
    QLineEdit *m_pAutoUser = nullptr;
    QLineEdit *m_pAutoPassword = nullptr;
    QLabel *m_pNote = nullptr;
};

} // namespace clientui

#endif

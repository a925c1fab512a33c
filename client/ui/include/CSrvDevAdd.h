// Adds a recording server to a group, or changes a known server's connection
// ("DVRADDDLG", "DVREDITDLG"). Nothing is stored before the server proved
// itself: a test connection to its database, then a login over the UDP
// protocol whose answer (from the address and port the login went to) makes
// the dialog store the row and tell the frame. Waits run on the caller's
// clock; the test connection on a worker, so the window never blocks.
#ifndef CLIENTUI_CSRVDEVADD_H
#define CLIENTUI_CSRVDEVADD_H

#include <functional>
#include <memory>
#include <string>

#include <QCursor>
#include <QDialog>
#include <QString>
#include <QTimer>

#include "DBRecords.h"
#include "LivePaging.h"
#include "ServerAddRules.h"
#include "ServerGroups.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace clientcore {
class CMainFrame;
}

namespace clientui {

enum SrvDevAddIds {
    IDC_SRV_ENABLE = 1119,
    IDC_SRV_GROUP = 1189,
    IDC_SRV_TYPE = 1187,
    IDC_SRV_NAME = 1057,
    IDC_SRV_IP = 1103,
    IDC_SRV_PORT = 1106,
    IDC_SRV_SQL_PORT = 1113,
    IDC_SRV_RTSP_PORT = 1115,
    IDC_SRV_USER = 1108,
    IDC_SRV_PASSWORD = 1111,
};

#define SRV_LOGIN_TIMER 1001
#define SRV_LOGIN_TICK_MS 500
#define SRV_LOGIN_TICKS 12

class CSrvDevAdd : public QDialog {
    Q_OBJECT

public:
    // serverId above 0 edits that server; else a new one goes into groupId.
    CSrvDevAdd(QWidget *parent, int groupId, int serverId, clientcore::CMainFrame &frame,
               clientcore::IDeviceNotices &notices);
    ~CSrvDevAdd() override;

    bool IsEditMode() const { return m_nServerId > 0; }
    // The login wait's clock (tests step it); a real 50 ms poll drives it.
    void SetClock(clientcore::CLivePageTimers::Clock clock) { m_Timers.SetClock(std::move(clock)); }
    // The view's notice of a server enabled (1) or disabled (0) by this edit.
    std::function<void(int serverId, int state)> notifyServerState;

    void OnOK();
    // A login answer of any server (WM_LOGIN_RESULT).
    void OnLoginResult(const QString &address, int port, int accepted);
    bool LoginPending() const { return m_bPending; }
    bool TestConnectionRunning() const { return m_nTesting > 0; }

protected:
    void reject() override;

private:
    clientcore::ServerFields ReadFields() const;
    void OnTypeChosen();
    void OnTestConnection(int generation, bool ok);
    void StartLogin(const clientcore::ServerFields &fields);
    void OnTick();
    void EndWait();
    void SetBusy(bool busy);
    void Unregister();

    clientcore::CMainFrame &m_Frame;
    clientcore::IDeviceNotices &m_Notices;
    std::unique_ptr<clientcore::CServerGroups> m_pGroups;
    int m_nGroupId;
    int m_nServerId;
    NvrRow m_Stored;
    // The login wait.
    clientcore::CLivePageTimers m_Timers;
    QTimer m_Poll;
    int m_nTicks = 0;
    bool m_bDone = false;
    bool m_bFailed = true;
    bool m_bPending = false;
    bool m_bCursor = false;
    int m_nTesting = 0;        // the generation of a test connection under way (0 none)
    int m_nGeneration = 0;
    std::string m_LoginAddress; // resolved, as the answer names it
    int m_nLoginPort = 0;

    QCheckBox *m_pEnable;
    QComboBox *m_pGroup;
    QComboBox *m_pType;
    QLineEdit *m_pName, *m_pIp, *m_pPort, *m_pSqlPort, *m_pRtspPort, *m_pUser, *m_pPassword;
};

} // namespace clientui

#endif

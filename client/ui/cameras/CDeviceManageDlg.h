// Tab 1 of a server's configuration page ("DEVICEDLG"): the server's
// cameras read from its qmipc, with Search, Add, Edit, Delete and Browse
// Web, and the change of a camera's network address through the server
// (request 53, answer 106). Every change of the server's cameras is told to
// the frame (reload of its channels) and to the server (request 10).
// Registered as the camera list of its server while it exists. UI thread only.
#ifndef CLIENTUI_CDEVICEMANAGEDLG_H
#define CLIENTUI_CDEVICEMANAGEDLG_H

#include <chrono>
#include <functional>
#include <vector>

#include <QTimer>
#include <QUrl>
#include <QWidget>

#include "DBRecords.h"
#include "LivePaging.h"

class QLineEdit;
class QMenu;
class QPushButton;
class QToolBar;

namespace clientcore {
class CMainFrame;
}

namespace clientui {

class CReportCtrl;
class SrvCfgHost;

enum DeviceManageIds {
    IDC_DEVICE_LIST = 1075,
    IDC_DEVICE_ADDRESS = 1103,
    IDC_DEVICE_NETMASK = 1121,
    IDC_DEVICE_GATEWAY = 1122,
    IDC_DEVICE_MODIFY = 1123,
    ID_DEVICE_TB_SEARCH = 32772,
    ID_DEVICE_TB_ADD = 32796,
    ID_DEVICE_TB_EDIT = 32797,
    ID_DEVICE_TB_DELETE = 32798,
    ID_DEVICE_TB_WEB = 32830,
    ID_DEVICE_MENU_SEARCH = 32825,
    ID_DEVICE_MENU_ADD = 32826,
    ID_DEVICE_MENU_EDIT = 32827,
    ID_DEVICE_MENU_DELETE = 32828,
    ID_DEVICE_MENU_WEB = 32829,
};

#define DEVICE_LIST_TIMER 1001
#define DEVICE_LIST_TIMER_MS 1000
// How long a network change waits for the server's answer.
#define DEVICE_NETWORK_TIMER 1002
#define DEVICE_NETWORK_WAIT_MS 15000

class CDeviceManageDlg : public QWidget {
    Q_OBJECT

public:
    CDeviceManageDlg(clientcore::CMainFrame &frame, int serverId, QWidget *parent = nullptr);
    ~CDeviceManageDlg() override;

    void SetHost(SrvCfgHost *host) { m_pHost = host; }
    // The timers' clock (tests step it); a real 50 ms poll drives it.
    void SetClock(clientcore::CLivePageTimers::Clock clock) { m_Timers.SetClock(std::move(clock)); }
    // Opens a camera's web page; unset, the desktop's browser.
    std::function<bool(const QUrl &)> openUrl;

    // Reads the server's cameras again.
    void UpdateDeviceList();
    void ApplyLanguage();

    // ---- the commands ---------------------------------------------------------------
    void OnSearchDevice();
    void OnAddDevice();
    void OnEditDevice();
    void OnDblclkList(int row);
    void OnDeleteDevice();
    void OnBrowseWeb();
    void OnModifyNetwork();
    // Timer 1001: Modify follows the fields; a pending refresh reloads.
    void OnTimer();
    // 106 of this dialog's server: 0 success, -1 failure.
    void OnNetworkDone(int result);

    int ServerId() const { return m_nServerId; }
    bool NetworkPending() const { return m_bWaiting; }
    CReportCtrl *List() const { return m_pList; }
    QToolBar *ToolBar() const { return m_pToolBar; }
    QLineEdit *AddressEdit() const { return m_pAddress; }
    QLineEdit *NetmaskEdit() const { return m_pNetmask; }
    QLineEdit *GatewayEdit() const { return m_pGateway; }
    QPushButton *ModifyButton() const { return m_pModify; }
    // The camera of a row (NULL past the end).
    const IpcDevInfo *Camera(int row) const;
    // The menu of a right click on that row (-1: empty space); the caller owns it.
    QMenu *MakeMenu(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool MayChange();
    int FirstSelectedRow(bool tell);
    void EditRow(int row, bool fromList);
    void EndNetworkWait();
    void TellIpcChanged();
    void ShowMenu(const QPoint &at);

    clientcore::CMainFrame &m_Frame;
    const int m_nServerId;
    SrvCfgHost *m_pHost = nullptr;
    std::vector<IpcDevInfo> m_Cameras;   // by row
    bool m_bRefreshPending = false;
    bool m_bWaiting = false;             // a network change waits for its answer
    clientcore::CLivePageTimers m_Timers;
    QTimer m_Poll;
    QToolBar *m_pToolBar;
    CReportCtrl *m_pList;
    QLineEdit *m_pAddress, *m_pNetmask, *m_pGateway;
    QPushButton *m_pModify;
};

} // namespace clientui

#endif

// Finds the recording servers on the network and adds the chosen ones
// ("SEARCHDVRDLG"): the discovery probe, a list of every server that answers
// (known ones ticked, their account and group fixed), a user, password and
// group per row, then a login to each chosen server; a server is stored only
// once its login was accepted and its database answered. Waits run on the
// caller's clock.
#ifndef CLIENTUI_CNVRDEVSEARCHDLG_H
#define CLIENTUI_CNVRDEVSEARCHDLG_H

#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include "ClientProtocol.h"
#include "DBRecords.h"
#include "LivePaging.h"
#include "ServerGroups.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace clientcore {
class CMainFrame;
}

namespace clientui {

class CDeviceListForNvr;
struct SearchRow;

enum NvrDevSearchIds {
    IDC_SEARCH_PROGRESS = 916,
    IDC_SEARCH_STOP = 918,
    IDC_SEARCH_LIST = 913,
    IDC_SEARCH_SELECT_ALL = 919,
    IDC_SEARCH_CLEAR_ALL = 921,
    IDC_SEARCH_PASSWORD = 914,
    IDC_SEARCH_SET_PASSWORD = 923,
    IDC_SEARCH_STATUS = 1230,
};

#define SEARCH_PROGRESS_TIMER 1000
#define SEARCH_BUTTONS_TIMER 1001
#define SEARCH_LOGIN_TIMER 1002
#define SEARCH_FIRST_TICK_MS 500
#define SEARCH_RESCAN_TICK_MS 750
#define SEARCH_LOGIN_TICK_MS 500
#define SEARCH_LOGIN_TICKS 8

class CNvrDevSearchDlg : public QDialog {
    Q_OBJECT

public:
    CNvrDevSearchDlg(QWidget *parent, clientcore::CMainFrame &frame, clientcore::IDeviceNotices &notices,
                     clientcore::CLivePageTimers::Clock clock = clientcore::CLivePageTimers::Clock());
    ~CNvrDevSearchDlg() override;

    // ---- what the user does -----------------------------------------------------------------
    void OnStopOrRescan();
    void OnSelectAll();
    void OnClearAll();
    void OnSetPassword();
    void OnOK();

    // ---- what comes in --------------------------------------------------------------------
    void OnSearchResult(const ServerInfoAnswer &answer);
    void OnLoginResult(const QString &address, int port, int accepted);

    // ---- what tests read ----------------------------------------------------------------
    CDeviceListForNvr *List() const { return m_pList; }
    bool Searching() const { return m_bSearching; }
    bool LoginPending() const { return m_bWaiting; }
    int Progress() const { return m_nProgress; }
    QString StatusText() const;
    // The row's state (0 found, 1 added or known), its user box and password.
    int RowState(int row) const;
    QComboBox *RowUser(int row) const;
    QLineEdit *RowPassword(int row) const;
    QComboBox *RowGroup(int row) const;

protected:
    void reject() override;

private:
    SearchRow *Row(int row) const;
    void Poll();
    void OnProgressTick();
    void OnLoginTick();
    void LoginDone();
    void SetSearching(bool searching);
    void Sort();
    void StartLoginWait();
    void SaveServer(SearchRow *row);
    void Unregister();

    clientcore::CMainFrame &m_Frame;
    clientcore::IDeviceNotices &m_Notices;
    std::unique_ptr<clientcore::CServerGroups> m_pGroups;
    clientcore::CLivePageTimers m_Timers;
    QTimer m_Poll;
    std::vector<std::unique_ptr<SearchRow>> m_Rows;
    int m_nProgress = 0;
    bool m_bSearching = true;
    bool m_bWaiting = false;
    bool m_bRefused = false;
    int m_nUnanswered = 0;
    int m_nLoginTicks = 0;
    int m_nTesting = 0;          // test connections under way
    bool m_bCursor = false;

    QProgressBar *m_pProgress;
    QPushButton *m_pStop, *m_pSelectAll, *m_pClearAll, *m_pSetPassword, *m_pOk, *m_pCancel;
    CDeviceListForNvr *m_pList;
    QLineEdit *m_pPassword;
    QLabel *m_pStatus;
};

} // namespace clientui

#endif

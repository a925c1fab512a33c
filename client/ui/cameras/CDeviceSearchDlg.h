// The search for ONVIF cameras on a server's network ("SEARCHDEVICEDLG"):
// the server searches its LAN on command 80, writes what it found into its
// qmonvifsearch and answers 131; the dialog lists the rows (those already
// cameras of the server ticked and fixed) and adds the ticked ones through
// the server's credential check, one request per row, each kept by its
// MCheckID. Every wait is a step of the timers on the caller's clock; the
// dialog is disabled under the wait cursor while the checks run. Modal, UI
// thread only; registered as the server's camera search while open.
#ifndef CLIENTUI_CDEVICESEARCHDLG_H
#define CLIENTUI_CDEVICESEARCHDLG_H

#include <memory>
#include <vector>

#include <QDialog>
#include <QTimer>

#include "CDeviceList.h"
#include "CameraSearchRules.h"
#include "LivePaging.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace clientcore {
class CMainFrame;
}

namespace clientui {

enum DeviceSearchIds {
    IDC_DEVSEARCH_LIST = 913,
    IDC_DEVSEARCH_PASSWORD = 914,
    IDC_DEVSEARCH_PROGRESS = 916,
    IDC_DEVSEARCH_STOP = 918,
    IDC_DEVSEARCH_SELECT_ALL = 919,
    IDC_DEVSEARCH_CLEAR_ALL = 921,
    IDC_DEVSEARCH_SET_PASSWORD = 923,
    IDC_DEVSEARCH_COUNTERS = 1230,
};

class CDeviceSearchDlg : public QDialog {
    Q_OBJECT

public:
    CDeviceSearchDlg(QWidget *parent, clientcore::CMainFrame &frame, int serverId,
                     clientcore::CLivePageTimers::Clock clock = clientcore::CLivePageTimers::Clock());
    ~CDeviceSearchDlg() override;

    // ---- what the user does -----------------------------------------------------------------
    void OnStopOrRescan();
    void OnSelectAll();
    void OnClearAll();
    void OnSetPassword();
    void OnDblclkList(int row);
    void OnOK();
    // ---- what comes in ----------------------------------------------------------------------
    // The server's 131 (only this dialog's server reaches it).
    void OnSearchFinish(int serverId);
    // The timers' step: runs those that came due on the clock (a real timer
    // calls it every few milliseconds; tests call it after stepping theirs).
    void PollTimers();

    // ---- what tests read --------------------------------------------------------------------
    CDeviceList *List() const { return m_pList; }
    const clientcore::CameraSearchRun &Run() const { return m_Run; }
    bool Adding() const { return m_pWait != nullptr; }
    int ServerId() const { return m_nSrvID; }
    QString CountersText() const;
    QProgressBar *ProgressBar() const { return m_pProgress; }
    QPushButton *StopButton() const { return m_pStop; }
    QPushButton *OkButton() const { return m_pOk; }
    QLineEdit *PasswordField() const { return m_pPassword; }
    // The row of an address, -1 when none.
    int RowOf(const QString &address) const;

protected:
    void reject() override;

private:
    void OnProgressTick();
    void OnAddPoll();
    void AddWaitDone();
    void SetButtons(bool enabled);
    void ShowCounters();
    void LoadSearchResult();
    void FreeRows();
    void Sort();
    // The open requests' rows as the server has them now.
    std::vector<OnvifCheckInfo> OpenRequests(bool *readFailed);
    void ApplyAccepted(const OnvifCheckInfo &check);
    void EndWaitCursor();
    void Unregister();

    clientcore::CMainFrame &m_Frame;
    const int m_nSrvID;
    bool m_bHaveDb = false;
    clientcore::CLivePageTimers m_Timers;
    QTimer m_Poll;
    clientcore::CameraSearchRun m_Run;
    bool m_bLoaded = false;
    std::vector<std::unique_ptr<SearchDeviceItem>> m_Rows;
    int m_nTotal = 0;
    int m_nAdded = 0;
    bool m_bShowCounters = false;
    // The add under way: the wait, the requests still open (by MCheckID),
    // whether a camera was written and whether anything failed.
    std::unique_ptr<clientcore::CameraAddWait> m_pWait;
    std::vector<int> m_OpenChecks;
    bool m_bCameraAdded = false;
    bool m_bFailure = false;
    bool m_bCursor = false;

    CDeviceList *m_pList;
    QProgressBar *m_pProgress;
    QPushButton *m_pStop, *m_pSelectAll, *m_pClearAll, *m_pSetPassword, *m_pOk, *m_pCancel;
    QLineEdit *m_pPassword;
    QLabel *m_pCounters;
};

} // namespace clientui

#endif

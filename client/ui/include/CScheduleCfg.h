// The schedule list of one server (CScheduleCfg, tab 2 of the server
// configuration page): its recording schedules from the server's database,
// added and edited in CScheduleConfigDlg, deleted, enabled and disabled here.
// Every change is one transaction and only after its commit the server hears
// commands 11 and 12; a change that failed says so and reloads the list.
// Changes need an administrator client user and a server account that may
// change (an account that cannot be read may not). UI thread only.
#ifndef CLIENTUI_CSCHEDULECFG_H
#define CLIENTUI_CSCHEDULECFG_H

#include <vector>

#include <QWidget>

#include "DBRecords.h"

class QMenu;

namespace clientcore {
class CMainFrame;
}

namespace clientui {

class CReportCtrl;
class SrvCfgHost;

enum {
    SCHEDULE_MENU_ENABLE = 32888,
    SCHEDULE_MENU_ADD = 32847,
    SCHEDULE_MENU_DELETE = 32848,
    SCHEDULE_MENU_RENAME = 32849,
};

class CScheduleCfg : public QWidget {
    Q_OBJECT

public:
    CScheduleCfg(clientcore::CMainFrame &frame, int serverId, QWidget *parent = nullptr);
    ~CScheduleCfg() override;

    void SetHost(SrvCfgHost *host) { m_pHost = host; }
    int ServerId() const { return m_nServerId; }
    CReportCtrl *List() const { return m_pList; }
    // The row copies in list order.
    const std::vector<ScheduleInfo> &Rows() const { return m_Rows; }

    // 0 without touching the list when the server has no database object.
    int LoadSchedules();
    void OnAddSchedule();
    void OnEditSchedule();
    void OnDeleteSchedule();
    void OnEnableSchedule();
    void OnDblClkList(int row, int column);
    // The pop-up menu for a right click at the row (-1 outside any row),
    // as it would show; the caller owns it.
    QMenu *MakePopupMenu(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The two rights checks; false after their message.
    bool MayChange();
    void RunEditor(int scheduleId);
    std::vector<int> SelectedRows() const;
    // The selected rows; none: "Please select one schedule." and false.
    bool Selected(std::vector<int> *rows);
    void ShowRow(int row);

    clientcore::CMainFrame &m_Frame;
    int m_nServerId;
    SrvCfgHost *m_pHost;
    CReportCtrl *m_pList;
    std::vector<ScheduleInfo> m_Rows;
};

} // namespace clientui

#endif

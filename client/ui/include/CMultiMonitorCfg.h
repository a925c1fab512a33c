// The monitor roles dialog: one list per monitor (1 to 4) with "Unable",
// "Live Screen", "Full Screen" and "Alarm Screen"; the primary monitor's list
// shows "Main Console" alone. Every change is saved at once and the monitors
// are laid out again; OK only closes, Cancel puts back the rows of its
// opening (rows it inserted go) and lays out once more.
#ifndef CLIENTUI_CMULTIMONITORCFG_H
#define CLIENTUI_CMULTIMONITORCFG_H

#include <array>
#include <functional>
#include <memory>

#include <QDialog>

#include "MonitorRoles.h"

class QComboBox;

namespace clientcore {
class CMySQLConfig;
}

namespace clientui {

#define IDC_MONITOR_LIST_1 1263
#define IDC_MONITOR_LIST_2 928
#define IDC_MONITOR_LIST_3 929
#define IDC_MONITOR_LIST_4 930

// The text of a role in the lists (prompts 210000 to 210003, 100000).
QString MonitorRoleText(int role);

class CMultiMonitorCfg : public QDialog {
    Q_OBJECT

public:
    // relayout: WM_MONITOR_RELAYOUT to the main window.
    CMultiMonitorCfg(clientcore::CMySQLConfig &db, std::function<void()> relayout, QWidget *parent = nullptr);
    ~CMultiMonitorCfg() override;

    QComboBox *List(int k) const { return m_pLists[k]; }
    void OnRoleChange();
    void FillRoleLists();
    void SaveRoles();
    void reject() override;

private:
    clientcore::CMySQLConfig &m_Db;
    std::function<void()> m_Relayout;
    std::array<QComboBox *, MONITOR_ROLE_LISTS> m_pLists;
    std::unique_ptr<clientcore::CMonitorRolesEdit> m_pEdit;
    int m_nMonitors = 0;
};

} // namespace clientui

#endif

// A server's network storage units: the list read from its qmnetstorage,
// with add, modify, delete, map and unmap, each a request 82 to the server,
// which alone writes the table. Answers (152-154) come through the frame's
// registry, queued to this thread, and are taken only from this list's
// server. The server settings page opens it modally.
#ifndef CLIENTUI_CNASCONFIGDLG_H
#define CLIENTUI_CNASCONFIGDLG_H

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <QDialog>

#include "DBRecords.h"
#include "NasUnits.h"

class QPushButton;
class QTimer;

namespace clientcore {
class CMainFrame;
}

namespace clientui {

class CNasUnitSetting;
class CReportCtrl;

enum {
    IDD_NAS_CONFIG = 567,
    IDC_NAS_ADD = 1219,
    IDC_NAS_MODIFY = 1115,
    IDC_NAS_DELETE = 1104,
    IDC_NAS_LIST = 1220,
    ID_NAS_MAP = 569,
    ID_NAS_UNMAP = 32935,
};

class CNasConfigDlg : public QDialog {
    Q_OBJECT
public:
    // Runs a unit dialog (modally by default); tests drive it instead.
    using UnitRunner = std::function<int(CNasUnitSetting &dialog)>;

    CNasConfigDlg(clientcore::CMainFrame &frame, int serverId, QWidget *parent = nullptr);
    ~CNasConfigDlg() override;

    // The drives the server records to: deleting one of them is refused.
    void SetRecordDrives(const std::vector<std::string> &drives) { m_RecordDrives = drives; }
    // Empties the list and reads the units again.
    void Refresh();
    // 0 request sent; 1 nothing to do; -1 refused or not possible.
    int MapUnit(int row);
    int UnmapUnit(int row);

    void OnAdd();
    // The first selected row, or the given one (a double click).
    void OnModify(int row = -1);
    void OnDelete();
    // Replies 152, 153 and 154 of serverId's.
    void OnDeleteNasDone(int serverId, int result);
    void OnMapNasDone(int serverId, int result);
    void OnUnmapNasDone(int serverId, int result);
    // The delete wait's tick (the timer's; tests call it after moving the clock).
    void CheckDeleteWait();

    void SetUnitRunner(UnitRunner runner) { m_Runner = std::move(runner); }
    void SetClock(clientcore::NasDeleteWait::Clock clock) { m_Clock = std::move(clock); }
    CReportCtrl *List() const { return m_pList; }
    // The stored unit of a list row (nullptr for none).
    const NasMapInfo *Unit(int row) const;
    int DeletesWaiting() const { return m_Wait.Waiting(); }

private:
    bool MayChange();
    void RunUnitDialog(int mode, int nasId);
    void OnContextMenu(const QPoint &at);
    void ShowAnswer(int code, int result);
    int SendRequest(int operation, const NasMapInfo &row);
    // MapUnit and UnmapUnit.
    int SendMapChange(int row, bool map);

    clientcore::CMainFrame &m_Frame;
    int m_nServerID;
    CReportCtrl *m_pList = nullptr;
    std::vector<std::string> m_RecordDrives;
    // The rows' units; each list row's data is its index + 1.
    std::vector<NasMapInfo> m_Units;
    UnitRunner m_Runner;
    clientcore::NasDeleteWait m_Wait;
    clientcore::NasDeleteWait::Clock m_Clock;
    QTimer *m_pWaitTimer = nullptr;
};

} // namespace clientui

#endif

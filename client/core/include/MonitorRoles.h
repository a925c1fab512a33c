// The roles of the machine's monitors (qmmonitor) and what the relayout
// decides from them, without a window: the role of a stored type, the rows
// moved to the monitors' present numbers by name, the primary monitor's
// bookkeeping, which monitor each extra window goes to, the edge rule that
// keeps the main window on the primary monitor, the monitor watch's one timer
// and the roles dialog's lists, save and cancel.
//
// Everything here runs on the UI thread (the relayout's and the dialog's).
#ifndef CLIENTCORE_MONITORROLES_H
#define CLIENTCORE_MONITORROLES_H

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <QRect>

#include "DBRecords.h"

namespace clientcore {

class CMySQLConfig;

enum MonitorRole {
    MONITOR_CONSOLE = -1,   // the primary monitor: the main window
    MONITOR_UNUSED = 0,
    MONITOR_LIVE = 1,       // a live screen, at most MONITOR_LIVE_SLOTS
    MONITOR_FULL = 2,       // the full-screen camera window, at most one
    MONITOR_ALARM = 3,      // the alarm screen, at most one
};

#define MONITOR_LIVE_SLOTS 4
#define MONITOR_EXTRA_BUDGET 4     // extra windows shown at most
#define MONITOR_ROLE_LISTS 4       // monitors the roles dialog offers
#define MONITOR_EDGE_SNAP 10
#define MONITOR_WATCH_SETTLE_MS 1400
#define MONITOR_MOVE_SETTLE_MS 300

// A stored MMonitorType as a role: values outside -1..3 are no role (0).
int MonitorRoleOf(int storedType);

// The edge rule on the main window's rectangle against the primary monitor's:
// true when the window is to be moved (it sticks out by more than the snap
// distance on a side); *window then holds where it goes, its size kept. A
// window dragged (nearly) off a side comes back with that edge on the
// monitor's edge; one half off stays where it is.
bool EdgeRuleMove(const QRect &monitor, QRect *window);

// What the monitor watch compares: count, primary and each monitor's rectangle.
struct MonitorSnapshot {
    int count = 0;
    int primary = -1;
    std::vector<QRect> rects;
    bool operator==(const MonitorSnapshot &o) const
    {
        return count == o.count && primary == o.primary && rects == o.rects;
    }
    bool operator!=(const MonitorSnapshot &o) const { return !(*this == o); }
};

// The monitor watch: every screen signal (added, removed, primary or
// geometry changed) restarts one 1.4 s timer on the given clock; when it runs
// out the relayout compares the monitors with those it laid out last. A
// burst of changes (two monitors plugged 0.5 s apart) gives one relayout,
// and every later change is seen again.
class CMonitorWatch {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit CMonitorWatch(Clock clock = Clock());
    void SetClock(Clock clock) { m_Clock = std::move(clock); }

    // A screen signal.
    void Restart();
    bool Armed() const { return m_bArmed; }
    // True once when the timer has run out; it is stopped then.
    bool Fired();
    // The monitors as the last relayout laid them out.
    void SetLaidOut(const MonitorSnapshot &s) { m_Last = s; }
    const MonitorSnapshot &LaidOut() const { return m_Last; }
    bool Changed(const MonitorSnapshot &now) const { return now != m_Last; }

private:
    std::chrono::steady_clock::time_point Now() const;
    Clock m_Clock;
    bool m_bArmed = false;
    std::chrono::steady_clock::time_point m_Due;
    MonitorSnapshot m_Last;
};

// ---- rows ----------------------------------------------------------------------------

// Every qmmonitor row, in key order (empty on none or a failed read).
std::vector<MonitorRow> ReadMonitorRows(CMySQLConfig &db);
// The monitor numbers a and b exchanged in qmmonitor and qmmonitorviewinfo
// (the panes go with their monitor's row): 0, or -1 when a write failed.
int SwapMonitorIndex(CMySQLConfig &db, int a, int b);
int DeleteMonitorRow(CMySQLConfig &db, int monitorId);

// A move of the rows of one monitor number to another, as the relayout made it.
struct MonitorMove {
    int from;
    int to;
};

// Before the relayout's steps: names[i] is the name of monitor i + 1. A row
// that carries the name of a present monitor under another number moves, with
// its panes, to that monitor's number (the row there takes its old number);
// then each present monitor's row without a name gets its monitor's name.
// Rows without a name match by number. The moves made are returned, in order.
std::vector<MonitorMove> MatchMonitorNames(CMySQLConfig &db, const std::vector<std::string> &names);

// Step 1 of the relayout: the console row follows the primary monitor; the
// monitor that was the console takes over the role (type, pane counts and
// panes) of the monitor that became primary. Each row keeps its name, which
// says which monitor it belongs to. Returns the move of panes made (from new
// to old), or {-1, -1}.
MonitorMove PrimaryMonitorBookkeeping(CMySQLConfig &db, int oldPrimary, int newPrimary);

// Step 4 of the relayout: the monitor each extra window goes to (-1 none).
// roles[i] is the role of monitor i + 1 (no row: MONITOR_UNUSED).
// liveWindow[k] tells whether live slot k has a window, livePrevious[k] the
// monitor its window had (renumbered by the moves of this relayout, -1 none).
// A live monitor takes the slot whose window was on it, else the first slot
// with a window that has no monitor yet, else the first with neither; the
// last monitor of the full-screen and of the alarm role wins.
struct MonitorAssignment {
    int alarm = -1;
    int full = -1;
    std::array<int, MONITOR_LIVE_SLOTS> live{{-1, -1, -1, -1}};
};
MonitorAssignment AssignMonitorRoles(const std::vector<int> &roles,
                                     const std::array<bool, MONITOR_LIVE_SLOTS> &liveWindow,
                                     const std::array<int, MONITOR_LIVE_SLOTS> &livePrevious);

// ---- the roles dialog ------------------------------------------------------------------

// One of the dialog's four lists: its entries (roles, MONITOR_CONSOLE for
// "Main Console"), the role selected (kNoSelection for none) and whether it
// can be changed.
struct MonitorRoleList {
    static constexpr int kNoSelection = -100;
    bool enabled = true;
    std::vector<int> roles;
    int selected = kNoSelection;
};

// rows[k] is monitor k + 1's row (MMonitorID 0: none). The lists of monitors
// beyond the count are disabled; "Full Screen" and "Alarm Screen" leave the
// other lists once a monitor has them; the console's list holds "Main
// Console" alone, disabled.
std::array<MonitorRoleList, MONITOR_ROLE_LISTS> MonitorRoleLists(
    int monitorCount, const std::array<MonitorRow, MONITOR_ROLE_LISTS> &rows);

// The rows of monitors 1..4 (MMonitorID 0 where there is none).
std::array<MonitorRow, MONITOR_ROLE_LISTS> ReadRoleRows(CMySQLConfig &db);

// The dialog's writes: the rows as they were when it opened, the choices
// saved (a choice of MONITOR_CONSOLE or kNoSelection keeps the row's role),
// and a cancel that writes back the rows it kept and removes those its saves
// inserted.
class CMonitorRolesEdit {
public:
    explicit CMonitorRolesEdit(CMySQLConfig &db);
    const std::array<MonitorRow, MONITOR_ROLE_LISTS> &Kept() const { return m_Kept; }
    bool Changed() const { return m_bChanged; }
    // 0, or -1 when a write failed.
    int Save(const std::array<int, MONITOR_ROLE_LISTS> &choices);
    // True when anything was written back (the monitors are to be laid out again).
    bool Cancel();

private:
    CMySQLConfig &m_Db;
    std::array<MonitorRow, MONITOR_ROLE_LISTS> m_Kept;
    int m_nLastId = 0;   // the highest row key at opening: later rows are the saves'
    bool m_bChanged = false;
};

} // namespace clientcore

#endif

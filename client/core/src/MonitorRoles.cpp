/*
 * Keeps the stored monitor rows in step with the connected screens and decides what each screen
 * shows. MatchMonitorNames and PrimaryMonitorBookkeeping change the rows and return moves from an
 * old number to a new one, so callers can follow. AssignMonitorRoles and MonitorRoleLists only
 * compute, from roles or rows handed to them. CMonitorRolesEdit serves the roles dialog: it keeps
 * the rows found at opening, Save writes choices, and Cancel puts the kept rows back. Monitor
 * numbers count from 1 while the arrays count from 0, hence the many index - 1 and k + 1.
 */
#include "MonitorRoles.h"

#include <string.h>

#include "CMySQLConfig.h"
#include "DBLayer.h"

using namespace dblayer;

namespace clientcore {

namespace {

const int kMonitorLast = 5;

MonitorRow EmptyRow(int index, int type)
{
    // Clearing the whole row leaves MMonitorID at 0, which elsewhere here means "no stored row",
    // and an empty name, which MatchMonitorNames can fill in later.
    MonitorRow row;
    memset(&row, 0, sizeof row);
    row.MMonitorIndex = index;
    row.MMonitorType = type;
    return row;
}

// False covers both a missing row and a failed read; callers treat the two alike.
bool ReadRow(CMySQLConfig &db, int index, MonitorRow *row)
{
    memset(row, 0, sizeof *row);
    return db.DBGetMonitorByIndex(index, row) == 0;
}

int MovePanes(CMySQLConfig &db, int from, int to)
{
    // The target's own panes go first, or they would mix with the arriving ones. If that fails,
    // the source panes stay where they are.
    if (DeleteWhere(db.Connection(), kMonitorViewTable, "MMonitorIndex", to) != 0)
        return -1;
    SqlStatement s(db.Connection());
    s.Raw("UPDATE qmmonitorviewinfo SET MMonitorIndex = ").Int(to).Raw(" WHERE MMonitorIndex = ").Int(from);
    return RunWrite(db.Connection(), s);
}

} // namespace

// A number outside the known roles counts as MONITOR_UNUSED, so odd stored values can't reach the
// role comparisons.
int MonitorRoleOf(int storedType)
{
    return storedType >= MONITOR_CONSOLE && storedType <= MONITOR_ALARM ? storedType : MONITOR_UNUSED;
}

// Keeps the window's size and returns true whenever it sticks out by more than the snap distance,
// even if its position stays. On a monitor 1920 wide with a snap of 10, an 800 wide window at 1915
// goes to 1120; at 1500 it also sticks out, but enough of it is visible, so it stays at 1500 and
// the result is still true.
bool EdgeRuleMove(const QRect &monitor, QRect *window)
{
    // Right and bottom as the window system counts them: one past the last pixel.
    const int mLeft = monitor.x(), mTop = monitor.y();
    const int mRight = mLeft + monitor.width(), mBottom = mTop + monitor.height();
    const int w = window->width(), h = window->height();
    int left = window->x(), top = window->y();
    bool move = false;
    if (left + w > mRight + MONITOR_EDGE_SNAP) {
        move = true;
        if (left >= mRight - MONITOR_EDGE_SNAP)
            left = mRight - w;
    }
    // Works on left as the step above may have changed it.
    if (left < mLeft - MONITOR_EDGE_SNAP) {
        move = true;
        if (left + w <= mLeft + MONITOR_EDGE_SNAP)
            left = mLeft;
    }
    if (top < mTop - MONITOR_EDGE_SNAP) {
        move = true;
        if (top + h <= mTop + MONITOR_EDGE_SNAP)
            top = mTop;
    }
    if (top + h > mBottom + MONITOR_EDGE_SNAP) {
        move = true;
        if (top >= mBottom - MONITOR_EDGE_SNAP)
            top = mBottom - h;
    }
    if (move)
        *window = QRect(left, top, w, h);
    return move;
}

// ---- the watch ------------------------------------------------------------------------------

CMonitorWatch::CMonitorWatch(Clock clock) : m_Clock(std::move(clock)) {}

std::chrono::steady_clock::time_point CMonitorWatch::Now() const
{
    // A clock given to the constructor replaces the steady clock, which changes of the system time
    // don't disturb.
    return m_Clock ? m_Clock() : std::chrono::steady_clock::now();
}

// Every call pushes the due time back, so a burst of changes leads to one firing, a settle time
// after the last of them.
void CMonitorWatch::Restart()
{
    m_Due = Now() + std::chrono::milliseconds(MONITOR_WATCH_SETTLE_MS);
    m_bArmed = true;
}

// Has to be polled. It disarms itself, so it returns true once per Restart.
bool CMonitorWatch::Fired()
{
    if (!m_bArmed || Now() < m_Due)
        return false;
    m_bArmed = false;
    return true;
}

// ---- rows --------------------------------------------------------------------------------

std::vector<MonitorRow> ReadMonitorRows(CMySQLConfig &db)
{
    SqlStatement s(db.Connection());
    BeginSelect(s, kMonitorTable, 0, kMonitorLast);
    s.Raw(" ORDER BY MMonitorID");
    MonitorRow *rows = nullptr;
    int count = 0;
    std::vector<MonitorRow> out;
    if (ReadArray(db.Connection(), s, kMonitorTable, &rows, &count) == 0) {
        // The rows are copied out because the array belongs to this function, which must free it.
        // A failed read gives an empty list, just like an empty table.
        out.assign(rows, rows + count);
        delete[] rows;
    }
    return out;
}

int SwapMonitorIndex(CMySQLConfig &db, int a, int b)
{
    int rc = 0;
    for (const char *table : {"qmmonitor", "qmmonitorviewinfo"}) {
        SqlStatement s(db.Connection());
        // One CASE statement swaps both numbers without a temporary one: for 1 and 2, rows with 1
        // become 2 and the others 1. The WHERE part keeps the ELSE branch off the rows of other
        // monitors.
        s.Raw("UPDATE ").Column(table).Raw(" SET MMonitorIndex = CASE WHEN MMonitorIndex = ").Int(a);
        s.Raw(" THEN ").Int(b).Raw(" ELSE ").Int(a).Raw(" END WHERE MMonitorIndex IN (").Int(a).Raw(", ");
        s.Int(b).Raw(")");
        if (RunWrite(db.Connection(), s) != 0)
            rc = -1;
    }
    return rc;
}

int DeleteMonitorRow(CMySQLConfig &db, int monitorId)
{
    return DeleteWhere(db.Connection(), kMonitorTable, "MMonitorID", monitorId);
}

// names[i - 1] is the name of monitor i. With A stored at 1 and B at 2, the names B, A find B at 2
// for monitor 1, swap the numbers and return the single move 2 to 1; A is then already at 2.
std::vector<MonitorMove> MatchMonitorNames(CMySQLConfig &db, const std::vector<std::string> &names)
{
    std::vector<MonitorMove> moves;
    std::vector<MonitorRow> rows = ReadMonitorRows(db);
    const int count = int(names.size());
    for (int i = 1; i <= count; i++) {
        const std::string &name = names[i - 1];
        if (name.empty())
            continue;
        const MonitorRow *named = nullptr;
        // Rows come ordered by key, so of several rows with the same name the oldest key wins.
        for (const MonitorRow &r : rows)
            if (name == r.MMonitorName) {
                named = &r;
                break;
            }
        if (!named || named->MMonitorIndex == i)
            continue;
        const int j = named->MMonitorIndex;
        // A number already settled by its own monitor's name keeps its row.
        if (j >= 1 && j < i && names[j - 1] == name)
            continue;
        if (SwapMonitorIndex(db, i, j) != 0)
            continue;
        moves.push_back({j, i});
        // The copy must follow the swap, because the next names are looked up in it and not in the
        // database.
        for (MonitorRow &r : rows)
            r.MMonitorIndex = r.MMonitorIndex == i ? j : r.MMonitorIndex == j ? i : r.MMonitorIndex;
    }
    // A row met by number takes its monitor's name, so it is found again
    // when the monitor comes back under another number.
    for (int i = 1; i <= count; i++) {
        MonitorRow row;
        // Reads the database again, as the swaps have settled the numbers by now. A row that
        // already has a name is not renamed.
        if (names[i - 1].empty() || !ReadRow(db, i, &row) || row.MMonitorName[0])
            continue;
        CopyText(row.MMonitorName, sizeof row.MMonitorName, names[i - 1].c_str());
        db.DBModifyMonitorByID(row.MMonitorID, &row);
    }
    return moves;
}

// Returns the move of the panes, or -1, -1 if none moved. Example: the primary changes from 1 to
// 2, and 2 was a live monitor with 4 panes. Row 1 becomes live with 4 panes, the pane rows go from
// 2 to 1, row 2 becomes the console with none, and the result is 2, 1.
MonitorMove PrimaryMonitorBookkeeping(CMySQLConfig &db, int oldPrimary, int newPrimary)
{
    MonitorMove panes = {-1, -1};
    if (newPrimary < 1)
        return panes;
    const bool handOver = oldPrimary >= 1 && oldPrimary != newPrimary;
    MonitorRow now;
    // A new primary without a row has no role or panes to pass on, so the old one just becomes
    // unused.
    if (!ReadRow(db, newPrimary, &now)) {
        MonitorRow console = EmptyRow(newPrimary, MONITOR_CONSOLE);
        db.DBAddMonitor(&console);
        if (handOver) {
            MonitorRow old;
            if (!ReadRow(db, oldPrimary, &old)) {
                old = EmptyRow(oldPrimary, MONITOR_UNUSED);
                db.DBAddMonitor(&old);
            } else {
                old.MMonitorType = MONITOR_UNUSED;
                old.MMonitorViewNum = 0;
                db.DBModifyMonitorByID(old.MMonitorID, &old);
            }
        }
        return panes;
    }
    if (handOver && MonitorRoleOf(now.MMonitorType) >= MONITOR_UNUSED) {
        // The old console takes the new primary's role with its panes; its
        // own name stays, since it names the monitor.
        MonitorRow old;
        const bool had = ReadRow(db, oldPrimary, &old);
        if (!had)
            old = EmptyRow(oldPrimary, 0);
        // These copies must come before the new primary's row is turned into the console below.
        old.MMonitorType = MonitorRoleOf(now.MMonitorType);
        old.MMonitorViewNum = now.MMonitorViewNum;
        old.MAlarmViewNum = now.MAlarmViewNum;
        if (had)
            db.DBModifyMonitorByID(old.MMonitorID, &old);
        else
            db.DBAddMonitor(&old);
        // The move is reported only once the database has made it, so callers don't follow a
        // failed one.
        if (MovePanes(db, newPrimary, oldPrimary) == 0)
            panes = {newPrimary, oldPrimary};
    }
    now.MMonitorType = MONITOR_CONSOLE;
    now.MMonitorViewNum = 0;
    db.DBModifyMonitorByID(now.MMonitorID, &now);
    return panes;
}

// Open windows stay put where possible. With roles console, live, live and the window of slot 0
// last on monitor 3, the first live pass gives slot 0 to 3; the second finds no other open window
// for monitor 2 and gives it the next free slot.
MonitorAssignment AssignMonitorRoles(const std::vector<int> &roles,
                                     const std::array<bool, MONITOR_LIVE_SLOTS> &liveWindow,
                                     const std::array<int, MONITOR_LIVE_SLOTS> &livePrevious)
{
    MonitorAssignment a;
    const int count = int(roles.size());
    std::vector<bool> placed(count + 1, false);
    for (int index = 1; index <= count; index++) {
        const int role = MonitorRoleOf(roles[index - 1]);
        // If several monitors carry the full or the alarm role, the highest number wins.
        if (role == MONITOR_FULL)
            a.full = index;
        else if (role == MONITOR_ALARM)
            a.alarm = index;
    }
    // A window back on the monitor it had keeps its panes there.
    for (int index = 1; index <= count; index++) {
        if (MonitorRoleOf(roles[index - 1]) != MONITOR_LIVE)
            continue;
        for (int k = 0; k < MONITOR_LIVE_SLOTS; k++)
            if (liveWindow[k] && livePrevious[k] == index && a.live[k] < 0) {
                a.live[k] = index;
                placed[index] = true;
                break;
            }
    }
    for (int index = 1; index <= count; index++) {
        if (MonitorRoleOf(roles[index - 1]) != MONITOR_LIVE || placed[index])
            continue;
        int slot = -1;
        // Open windows without a monitor are used up before a slot that would need a new window.
        // With no slot left, the monitor gets no live window.
        for (int k = 0; k < MONITOR_LIVE_SLOTS && slot < 0; k++)
            if (liveWindow[k] && a.live[k] < 0)
                slot = k;
        for (int k = 0; k < MONITOR_LIVE_SLOTS && slot < 0; k++)
            if (!liveWindow[k] && a.live[k] < 0)
                slot = k;
        if (slot >= 0)
            a.live[slot] = index;
    }
    return a;
}

// ---- the roles dialog ---------------------------------------------------------------------

std::array<MonitorRow, MONITOR_ROLE_LISTS> ReadRoleRows(CMySQLConfig &db)
{
    std::array<MonitorRow, MONITOR_ROLE_LISTS> rows;
    // A cleared row has MMonitorID 0, the mark for "no row" that MonitorRoleLists, Save and Cancel
    // test.
    for (int k = 0; k < MONITOR_ROLE_LISTS; k++)
        if (!ReadRow(db, k + 1, &rows[k]))
            memset(&rows[k], 0, sizeof rows[k]);
    return rows;
}

// The full and alarm roles are offered once: if the second monitor holds the full role, the other
// lists leave it out, while its own keeps it.
std::array<MonitorRoleList, MONITOR_ROLE_LISTS> MonitorRoleLists(
    int monitorCount, const std::array<MonitorRow, MONITOR_ROLE_LISTS> &rows)
{
    std::array<MonitorRoleList, MONITOR_ROLE_LISTS> lists;
    int fullOwner = -1, alarmOwner = -1;
    for (int k = 0; k < MONITOR_ROLE_LISTS; k++) {
        if (rows[k].MMonitorID <= 0)
            continue;
        const int role = MonitorRoleOf(rows[k].MMonitorType);
        if (role == MONITOR_FULL && fullOwner < 0)
            fullOwner = k;
        if (role == MONITOR_ALARM && alarmOwner < 0)
            alarmOwner = k;
    }
    for (int k = 0; k < MONITOR_ROLE_LISTS; k++) {
        MonitorRoleList &list = lists[k];
        // The first list stays usable even with a monitor count of 0.
        list.enabled = k == 0 || k < monitorCount;
        for (int role = MONITOR_UNUSED; role <= MONITOR_ALARM; role++) {
            if ((role == MONITOR_FULL && fullOwner >= 0 && fullOwner != k) ||
                (role == MONITOR_ALARM && alarmOwner >= 0 && alarmOwner != k))
                continue;
            list.roles.push_back(role);
        }
        if (rows[k].MMonitorID <= 0)
            continue;
        const int role = MonitorRoleOf(rows[k].MMonitorType);
        // The console role can't be chosen away, so its list holds that entry alone and is locked.
        if (role == MONITOR_CONSOLE) {
            list.roles = {MONITOR_CONSOLE};
            list.enabled = false;
        }
        list.selected = role;
    }
    return lists;
}

CMonitorRolesEdit::CMonitorRolesEdit(CMySQLConfig &db) : m_Db(db), m_Kept(ReadRoleRows(db))
{
    SqlStatement s(db.Connection());
    // MAX over an empty table is NULL, which becomes 0 here. Cancel uses this key to tell rows
    // added later from those present at opening.
    s.Raw("SELECT IFNULL(MAX(MMonitorID), 0) FROM qmmonitor");
    if (ReadNumber(db.Connection(), s, &m_nLastId) != 0)
        m_nLastId = 0;
}

// Starts from freshly read rows, so names and pane counts keep their current values. A choice
// outside the offered roles, as for the console, leaves the stored type alone.
int CMonitorRolesEdit::Save(const std::array<int, MONITOR_ROLE_LISTS> &choices)
{
    int rc = 0;
    std::array<MonitorRow, MONITOR_ROLE_LISTS> rows = ReadRoleRows(m_Db);
    for (int k = 0; k < MONITOR_ROLE_LISTS; k++) {
        MonitorRow &row = rows[k];
        row.MMonitorIndex = k + 1;
        if (choices[k] >= MONITOR_UNUSED && choices[k] <= MONITOR_ALARM)
            row.MMonitorType = choices[k];
        const int w = row.MMonitorID > 0 ? m_Db.DBModifyMonitorByID(row.MMonitorID, &row) : m_Db.DBAddMonitor(&row);
        if (w != 0)
            rc = -1;
    }
    // Set even after a failure, because some rows may have been written and Cancel has to undo
    // them.
    m_bChanged = true;
    return rc;
}

bool CMonitorRolesEdit::Cancel()
{
    if (!m_bChanged)
        return false;
    for (int k = 0; k < MONITOR_ROLE_LISTS; k++) {
        if (m_Kept[k].MMonitorID > 0) {
            m_Db.DBModifyMonitorByID(m_Kept[k].MMonitorID, &m_Kept[k]);
            continue;
        }
        // A monitor without a row at opening has none again.
        SqlStatement s(m_Db.Connection());
        // The key limit spares rows that existed at opening; only those added since are deleted.
        s.Raw("DELETE FROM qmmonitor WHERE MMonitorIndex = ").Int(k + 1).Raw(" AND MMonitorID > ").Int(m_nLastId);
        RunWrite(m_Db.Connection(), s);
    }
    // A second Cancel without a Save in between writes nothing and returns false.
    m_bChanged = false;
    return true;
}

} // namespace clientcore

/*
 * Shows alarm channels on a fixed set of tiles and lays those tiles out in the cells of a grid. An
 * alarm joins m_Queue, Drain hands the oldest waiting channels to free tiles through TakeNext, and
 * Tick moves a tile on when its time is over. Arrange decides which tiles stand in m_Cells and
 * tells the host where each one goes. In automatic mode the layout follows the number of busy
 * tiles; otherwise it keeps a fixed count. The class reads no clock: the caller passes the time
 * in, and NextDueMs says when Tick next has work.
 */
#include "AlarmScreen.h"

#include <string.h>

#include <algorithm>

#include "CMySQLConfig.h"

namespace clientcore {

// Rounds up to the smallest layout with enough cells: 5 gives 6 and 10 gives 13. Zero and negative
// counts give 1, anything above 13 gives 16.
int AlarmLayoutOf(int count)
{
    if (count <= 1)
        return 1;
    if (count <= 4)
        return 4;
    if (count <= 6)
        return 6;
    if (count <= 9)
        return 9;
    if (count <= 13)
        return 13;
    return 16;
}

// The position in the result is the cell number that m_Cells uses, so the order of the cells
// matters as much as their shape. Sizes are whole divisions and the remainder stays unused: a
// width of 100 in three columns gives cells of 33 that end at 99.
std::vector<TileRect> AlarmCells(int layout, int width, int height)
{
    const int top = ALARM_BAR_HEIGHT;
    const int area = height - top;
    auto cell = [](int x, int y, int w, int h) {
        TileRect r;
        r.left = x, r.top = y, r.right = x + w, r.bottom = y + h;
        return r;
    };
    std::vector<TileRect> cells;
    switch (AlarmLayoutOf(layout)) {
    case 1:
        cells.push_back(cell(0, top, width, area));
        break;
    // Cell 0 is the large one, two thirds of each side. The small ones go down the right edge and
    // then along the bottom.
    case 6: {
        const int w = width / 3, h = area / 3;
        cells = {cell(0, top, 2 * w, 2 * h), cell(2 * w, top, w, h),          cell(2 * w, top + h, w, h),
                 cell(0, top + 2 * h, w, h), cell(w, top + 2 * h, w, h), cell(2 * w, top + 2 * h, w, h)};
        break;
    }
    // The double-sized cell is number 5, after the top row and the left cell of the second row.
    case 13: {
        const int w = width / 4, h = area / 4;
        for (int i = 0; i < 4; i++)
            cells.push_back(cell(i * w, top, w, h));
        cells.push_back(cell(0, top + h, w, h));
        cells.push_back(cell(w, top + h, 2 * w, 2 * h));
        cells.push_back(cell(3 * w, top + h, w, h));
        cells.push_back(cell(0, top + 2 * h, w, h));
        cells.push_back(cell(3 * w, top + 2 * h, w, h));
        // The bottom row starts at its second column; its left corner comes last, as cell 12.
        for (int i = 1; i < 4; i++)
            cells.push_back(cell(i * w, top + 3 * h, w, h));
        cells.push_back(cell(0, top + 3 * h, w, h));
        break;
    }
    default: {
        // 4, 9 and 16: square grids.
        const int n = AlarmLayoutOf(layout) == 4 ? 2 : AlarmLayoutOf(layout) == 9 ? 3 : 4;
        const int w = width / n, h = area / n;
        for (int i = 0; i < n * n; i++)
            cells.push_back(cell((i % n) * w, top + (i / n) * h, w, h));
        break;
    }
    }
    return cells;
}

// A failed read gives 0, the same value that Open answers by going automatic.
int ReadAlarmViewNum(CMySQLConfig &db)
{
    MonitorRow row;
    memset(&row, 0, sizeof row);
    return db.DBGetMonitorByType(ALARM_MONITOR_TYPE, &row) == 0 ? row.MAlarmViewNum : 0;
}

void StoreAlarmViewNum(CMySQLConfig &db, int count)
{
    // A row that cannot be read is not written: its id would be 0, which
    // names no row anyway. Failures are not reported.
    MonitorRow row;
    memset(&row, 0, sizeof row);
    if (db.DBGetMonitorByType(ALARM_MONITOR_TYPE, &row) != 0)
        return;
    // Only this field changes; the rest of the row goes back as it was read.
    row.MAlarmViewNum = count;
    db.DBModifyMonitorByID(row.MMonitorID, &row);
}

CAlarmScreen::CAlarmScreen(IAlarmTileHost &host) : m_Host(host) {}

// True means automatic mode was started and the tiles are laid out. With a stored count the number
// is merely kept, unrounded, and no tile has a cell until Arrange runs.
bool CAlarmScreen::Open(int storedCount, int64_t nowMs)
{
    if (storedCount > 0) {
        m_nLayout = storedCount;
        return false;
    }
    SetAutomatic(true, nowMs);
    return true;
}

bool CAlarmScreen::Queued(int channelId) const
{
    return std::find(m_Queue.begin(), m_Queue.end(), channelId) != m_Queue.end();
}

bool CAlarmScreen::Showing(int channelId) const
{
    for (const AlarmTileState &t : m_Tiles)
        if (t.channelId == channelId)
            return true;
    return false;
}

// -1 means the tile is out of view.
int CAlarmScreen::CellOf(int tile) const
{
    for (size_t i = 0; i < m_Cells.size(); i++)
        if (m_Cells[i] == tile)
            return int(i);
    return -1;
}

std::vector<int> CAlarmScreen::ShownTiles() const
{
    return m_Cells;
}

// Tiles in view come first, in cell order, then the hidden ones by number. With cells 3 and 0 the
// order is 3, 0, 1, 2, 4 and so on.
std::vector<int> CAlarmScreen::Order() const
{
    std::vector<int> order = m_Cells;
    for (int t = 0; t < ALARM_TILE_COUNT; t++)
        if (CellOf(t) < 0)
            order.push_back(t);
    return order;
}

// Leaves busy and dueMs as they were, so a caller must follow with TakeNext or reset the tile, or
// it stays taken with no channel. The id is cleared before the host is called, so Showing is
// already up to date during that call.
void CAlarmScreen::StopTile(int tile)
{
    AlarmTileState &t = m_Tiles[tile];
    if (t.channelId > 0) {
        const int channel = t.channelId;
        t.channelId = 0;
        m_Host.StopChannel(tile, channel);
    }
}

// A channel the host refuses is dropped, not queued again, and the next one is tried. If none is
// accepted the tile becomes free. An old channel must be stopped beforehand, since its id is
// simply overwritten here.
bool CAlarmScreen::TakeNext(int tile, int64_t nowMs, int freshChannel)
{
    AlarmTileState &t = m_Tiles[tile];
    while (!m_Queue.empty()) {
        const int channel = m_Queue.front();
        m_Queue.pop_front();
        if (m_Host.ShowChannel(tile, channel, channel == freshChannel)) {
            t.channelId = channel;
            t.busy = true;
            t.paused = false;
            t.dueMs = nowMs + ALARM_SHOW_MS;
            return true;
        }
    }
    t = AlarmTileState();
    return false;
}

// Returns true when a tile without a cell took an alarm, which can happen only in automatic mode
// and means that a new arrangement is needed.
bool CAlarmScreen::Drain(int64_t nowMs, int freshChannel)
{
    // A fixed layout gives alarms only to the tiles in its cells; the
    // automatic one to any tile, those in cells first.
    bool outside = false;
    const std::vector<int> eligible = m_bAutomatic ? Order() : m_Cells;
    for (int tile : eligible) {
        if (m_Queue.empty())
            break;
        if (m_Tiles[tile].busy)
            continue;
        if (TakeNext(tile, nowMs, freshChannel) && CellOf(tile) < 0)
            outside = true;
    }
    return outside;
}

// Automatic mode keeps channels playing and only moves tiles. Fixed mode stops every tile, locked
// ones too, and starts again from the queue; the stopped channels are not put back.
void CAlarmScreen::Arrange(int width, int height, int64_t nowMs)
{
    // Compared before the members are overwritten, or the area would seem unchanged each time.
    const bool sameArea = width == m_nWidth && height == m_nHeight;
    m_nWidth = width;
    m_nHeight = height;
    std::vector<int> cells;
    bool move = true;
    if (m_bAutomatic) {
        // Waiting alarms are placed first so that their tiles count towards the layout.
        Drain(nowMs, 0);
        int busy = 0;
        bool hidden = false;
        for (int t = 0; t < ALARM_TILE_COUNT; t++)
            if (m_Tiles[t].busy) {
                busy++;
                hidden = hidden || CellOf(t) < 0;
            }
        const int layout = AlarmLayoutOf(busy);
        if (layout == m_nLayout && !hidden && sameArea && int(m_Cells.size()) == layout) {
            // The same layout over the same area with every busy tile in
            // view: nothing moves.
            cells = m_Cells;
            move = false;
        } else {
            // Busy tiles take the first cells, so none plays hidden.
            const std::vector<int> order = Order();
            for (int t : order)
                if (m_Tiles[t].busy)
                    cells.push_back(t);
            for (int t : order)
                if (!m_Tiles[t].busy)
                    cells.push_back(t);
            // Only idle tiles are cut off: five busy tiles give a layout of 6, which keeps one
            // idle tile.
            cells.resize(size_t(layout));
            m_nLayout = layout;
        }
    } else {
        for (int t = 0; t < ALARM_TILE_COUNT; t++) {
            StopTile(t);
            m_Tiles[t] = AlarmTileState();
        }
        m_nLayout = AlarmLayoutOf(m_nLayout);
        for (int t = 0; t < m_nLayout; t++)
            cells.push_back(t);
    }
    // Must be set before the loop below, because CellOf searches m_Cells.
    m_Cells = cells;
    const std::vector<TileRect> rects = AlarmCells(m_nLayout, width, height);
    for (int t = 0; t < ALARM_TILE_COUNT; t++) {
        const int cell = CellOf(t);
        m_Host.LayTile(t, cell >= 0, cell >= 0 ? rects[size_t(cell)] : TileRect(), move);
    }
    // Alarms that waited take the tiles just freed, oldest first, before
    // any new one.
    if (!m_bAutomatic)
        Drain(nowMs, 0);
}

// Only the tiles in view get new rectangles; no tile changes its cell and no channel stops. The
// saved size lets the next Arrange see the area as unchanged.
void CAlarmScreen::Resize(int width, int height)
{
    if (width == m_nWidth && height == m_nHeight)
        return;
    m_nWidth = width;
    m_nHeight = height;
    const std::vector<TileRect> rects = AlarmCells(m_nLayout, width, height);
    for (size_t i = 0; i < m_Cells.size() && i < rects.size(); i++)
        m_Host.LayTile(m_Cells[i], true, rects[i], true);
}

// A repeated alarm for a channel that waits or plays is ignored, so it does not lengthen the
// showing. Ids must be positive because 0 marks a tile without a channel.
void CAlarmScreen::OnMotionAlarm(int channelId, int64_t nowMs)
{
    if (channelId <= 0 || Queued(channelId) || Showing(channelId))
        return;
    // Behind the waiting ones: a free tile takes the oldest first.
    m_Queue.push_back(channelId);
    if (Drain(nowMs, channelId) && m_bAutomatic)
        Arrange(nowMs);
}

void CAlarmScreen::RemovePendingAlarm(int channelId)
{
    m_Queue.erase(std::remove(m_Queue.begin(), m_Queue.end(), channelId), m_Queue.end());
}

// The queue is cleaned first, otherwise TakeNext could put the same channel straight back. A
// locked tile is emptied too, and its lock ends with it.
void CAlarmScreen::RemoveChannel(int channelId, int64_t nowMs)
{
    if (channelId <= 0)
        return;
    RemovePendingAlarm(channelId);
    for (int t = 0; t < ALARM_TILE_COUNT; t++)
        if (m_Tiles[t].channelId == channelId) {
            StopTile(t);
            TakeNext(t, nowMs, 0);
        }
}

void CAlarmScreen::Tick(int64_t nowMs)
{
    for (int t = 0; t < ALARM_TILE_COUNT; t++) {
        AlarmTileState &s = m_Tiles[t];
        if (!s.busy || s.paused || s.dueMs < 0 || s.dueMs > nowMs)
            continue;
        // The tile's 5 s are over: the next waiting channel, or free.
        StopTile(t);
        TakeNext(t, nowMs, 0);
    }
    if (m_bAutomatic && m_nRelayoutDueMs >= 0 && m_nRelayoutDueMs <= nowMs) {
        // Counted from now and not from the missed time, so a late Tick causes one new arrangement
        // and not a series.
        m_nRelayoutDueMs = nowMs + ALARM_RELAYOUT_MS;
        Arrange(nowMs);
    }
}

// -1 means nothing is due. Locked tiles do not count, as their time stands still.
int64_t CAlarmScreen::NextDueMs() const
{
    int64_t next = m_bAutomatic ? m_nRelayoutDueMs : -1;
    for (const AlarmTileState &s : m_Tiles)
        if (s.busy && !s.paused && s.dueMs >= 0 && (next < 0 || s.dueMs < next))
            next = s.dueMs;
    return next;
}

// The count lasts only while automatic mode is off; with it on, Arrange works the layout out again
// from the busy tiles. A count of 5 becomes 6.
void CAlarmScreen::SetFixedCount(int count, int64_t nowMs)
{
    m_nLayout = count;
    Arrange(nowMs);
}

// The flag is set before Arrange, which branches on it. Switching off keeps the last automatic
// layout as the fixed one.
void CAlarmScreen::SetAutomatic(bool on, int64_t nowMs)
{
    m_bAutomatic = on;
    m_nRelayoutDueMs = on ? nowMs + ALARM_RELAYOUT_MS : -1;
    Arrange(nowMs);
}

// Holds the channel on its tile: Tick passes over it until Unlock. Refused for a tile without a
// channel or one already locked.
bool CAlarmScreen::Lock(int tile)
{
    if (tile < 0 || tile >= ALARM_TILE_COUNT)
        return false;
    AlarmTileState &s = m_Tiles[tile];
    if (s.channelId <= 0 || s.paused)
        return false;
    s.paused = true;
    s.dueMs = -1;
    return true;
}

bool CAlarmScreen::Unlock(int tile, int64_t nowMs)
{
    if (tile < 0 || tile >= ALARM_TILE_COUNT)
        return false;
    AlarmTileState &s = m_Tiles[tile];
    if (s.channelId <= 0 || !s.paused)
        return false;
    s.paused = false;
    // The channel gets a full new showing, not the rest of the old one.
    s.dueMs = nowMs + ALARM_SHOW_MS;
    return true;
}

// The cells, the layout and the automatic timer stay, so later alarms are shown as before.
void CAlarmScreen::StopAll()
{
    m_Queue.clear();
    for (int t = 0; t < ALARM_TILE_COUNT; t++) {
        StopTile(t);
        m_Tiles[t] = AlarmTileState();
    }
}

} // namespace clientcore

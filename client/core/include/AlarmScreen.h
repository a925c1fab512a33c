// The alarm screen without its widgets: the queue of alarmed channels, the 16
// tiles' states with their 5-second steps, the automatic or fixed layout and
// its cells. Channels are held by id only; a tile's camera is looked up by
// its host when the tile shows it, so a channel removed meanwhile is never
// used. Time is an argument (milliseconds of the caller's clock).
//
// Threads: the UI thread only. The control-message consumer never calls in:
// it posts the channel id of each alarm start and stop to the UI thread.
#ifndef CLIENTCORE_ALARMSCREEN_H
#define CLIENTCORE_ALARMSCREEN_H

#include <stdint.h>

#include <deque>
#include <vector>

#include "TileGeometry.h"

namespace clientcore {

class CMySQLConfig;

enum {
    ALARM_TILE_COUNT = 16,
    ALARM_BAR_HEIGHT = 50,
    ALARM_SHOW_MS = 5000,       // a tile's step (timer 1001)
    ALARM_RELAYOUT_MS = 10000,  // the automatic layout's step (timer 2001)
    ALARM_MONITOR_TYPE = 3,     // the qmmonitor row of the alarm screen
};

// The layout a count of tiles needs: 1, 4, 6, 9, 13 or 16.
int AlarmLayoutOf(int count);
// The cells of a layout in a client area of width x height, in cell order,
// below the bar.
std::vector<TileRect> AlarmCells(int layout, int width, int height);

// The stored tile count (MAlarmViewNum of the row of type 3): 0 when there is
// no row, which means the automatic mode.
int ReadAlarmViewNum(CMySQLConfig &db);
// Writes it into that row; nothing when the row cannot be read.
void StoreAlarmViewNum(CMySQLConfig &db, int count);

// What the screen asks of its tiles' widgets.
class IAlarmTileHost {
public:
    virtual ~IAlarmTileHost() = default;
    // Tile shows the channel's camera, titled "Motion:<name>" for a fresh
    // alarm, the plain name for one that waited. false when it cannot (the
    // channel, its server's database or its camera is missing): the tile
    // stays free.
    virtual bool ShowChannel(int tile, int channelId, bool fresh) = 0;
    // Tile stops showing its channel and lets its camera go.
    virtual void StopChannel(int tile, int channelId) = 0;
    // Tile shown in cell (moved there when move is set) or hidden.
    virtual void LayTile(int tile, bool shown, const TileRect &cell, bool move) = 0;
};

struct AlarmTileState {
    int channelId = 0;      // the channel shown, 0 for none
    bool busy = false;      // in use for alarms (m_bBusy)
    bool paused = false;    // locked by the tile menu
    int64_t dueMs = -1;     // the next 5-second step, -1 while none runs
};

class CAlarmScreen {
public:
    explicit CAlarmScreen(IAlarmTileHost &host);

    // Opening: the stored count; 0 or less switches the automatic mode on
    // (as the bar's automatic button does). Returns true when it did.
    bool Open(int storedCount, int64_t nowMs);

    // The layout of step 2 over a client area of width x height.
    void Arrange(int width, int height, int64_t nowMs);
    // Again over the last area (the layout timer, the bar's buttons).
    void Arrange(int64_t nowMs) { Arrange(m_nWidth, m_nHeight, nowMs); }
    // The window took another size: the tiles keep their cells and what
    // they show, each cell fitted to the new area.
    void Resize(int width, int height);

    // An alarm start: shown in a free tile or queued behind the waiting ones.
    void OnMotionAlarm(int channelId, int64_t nowMs);
    // An alarm stop: the channel leaves the queue; a tile showing it keeps it
    // until its own 5 s have passed.
    void RemovePendingAlarm(int channelId);
    // The channel is about to go (its camera is freed next): it leaves the
    // queue and every tile now.
    void RemoveChannel(int channelId, int64_t nowMs);

    // The tiles' 5-second steps and the automatic layout's 10-second one
    // that are due at nowMs.
    void Tick(int64_t nowMs);
    // When Tick is next due; -1 when nothing runs.
    int64_t NextDueMs() const;

    // The bar: a fixed count (1104..1109) or the automatic mode (1066).
    void SetFixedCount(int count, int64_t nowMs);
    void SetAutomatic(bool on, int64_t nowMs);

    // The tile menu's Lock and Unlock; false when the item is disabled.
    bool Lock(int tile);
    bool Unlock(int tile, int64_t nowMs);

    // Ends every tile's display (the window closes).
    void StopAll();

    bool Automatic() const { return m_bAutomatic; }
    int LayoutCount() const { return m_nLayout; }
    const AlarmTileState &Tile(int tile) const { return m_Tiles[tile]; }
    const std::deque<int> &Queue() const { return m_Queue; }
    // The tiles in their cells, cell order (LayoutCount of them after a layout).
    std::vector<int> ShownTiles() const;
    // The cell a tile is in, -1 when hidden.
    int CellOf(int tile) const;

private:
    bool Queued(int channelId) const;
    bool Showing(int channelId) const;
    // Tile's display ends; the tile stays busy.
    void StopTile(int tile);
    // Tile takes the oldest waiting channel it can show (fresh: that one is
    // the alarm that came just now); false, and the tile is free, when none.
    bool TakeNext(int tile, int64_t nowMs, int freshChannel);
    // Free tiles that may take alarms take the waiting ones, oldest first;
    // true when a tile outside the cells was used.
    bool Drain(int64_t nowMs, int freshChannel);
    // The tiles, cells first, then the others by number.
    std::vector<int> Order() const;

    IAlarmTileHost &m_Host;
    AlarmTileState m_Tiles[ALARM_TILE_COUNT];
    std::deque<int> m_Queue;             // channel ids, oldest first
    std::vector<int> m_Cells;            // tile of each cell
    int m_nLayout = -1;
    bool m_bAutomatic = false;
    int64_t m_nRelayoutDueMs = -1;
    int m_nWidth = 0, m_nHeight = 0;
};

} // namespace clientcore

#endif

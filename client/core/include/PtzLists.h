// What the PTZ preset and patrol pages decide without a widget: which reply
// belongs to the newest list request, the preset rows a reply gives, the eight
// patrol rows, the patrol editor's points and the rename text. The pages own
// one of each and call them on the UI thread only.
#ifndef PTZLISTS_H
#define PTZLISTS_H

#include <string.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QString>

#include "ClientProtocol.h"
#include "PtzControlCodes.h"

namespace clientcore {

enum {
    PTZ_PRESET_COUNT = 255,          // the default list, and the most a reply may name
    PTZ_PATROL_COUNT = 8,
    PTZ_PRESET_NAME_BYTES = 255,     // action 108's text, UTF-8
    PTZ_OWN_MODEL_FIRST = 33,        // presets 33..52 of the maker's own models carry language texts
    PTZ_OWN_MODEL_LAST = 52,
    PATROL_POINTS_MAX = MAX_TOUR_POINTS,
    PATROL_SPEED_MIN = 1,
    PATROL_SPEED_MAX = 40,
    PATROL_SPEED_DEFAULT = 30,
    PATROL_TIME_DEFAULT = 15,
    PATROL_PRESET_DEFAULT = 1,
};

// The list requests of one kind a page has sent. Replies carry no camera id,
// but each server answers its requests in order, so a reply completes the
// oldest request outstanding at its server; it is the page's to show only
// when that request is the newest the page sent (to the page's server).
class CPtzRequestTrack {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    // A pending mark older than this blocks no request.
    static constexpr std::chrono::milliseconds kPendingBlocks{3000};
    // A request without a reply after this is taken as lost: its server's
    // later replies are matched to the requests after it.
    static constexpr std::chrono::milliseconds kReplyLost{15000};

    // A request went to serverId (the page's server from now on).
    void Sent(int serverId, TimePoint now);
    // True while the reply now arriving from serverId answers the newest
    // request: the page's server, and nothing sent there after it.
    bool IsNewest(int serverId) const;
    // A reply from serverId is complete: its request is no longer outstanding.
    void Completed(int serverId);
    // The page shows something else now (no PTZ, no camera): no outstanding
    // reply is its to show any more.
    void Forget();
    // The request-pending mark: set by Sent, cleared by the page.
    bool Blocks(TimePoint now) const { return m_bPending && now - m_PendingSince < kPendingBlocks; }
    bool Pending() const { return m_bPending; }
    void ClearPending() { m_bPending = false; }
    int Outstanding(int serverId) const;

private:
    std::map<int, std::deque<TimePoint>> m_Sent;   // per server, oldest first
    int m_nServer = -1;                            // the server of the newest request
    bool m_bPending = false;
    TimePoint m_PendingSince{};
};

struct PtzPresetRow {
    int nPreset;                 // 1..255
    std::string name;            // UTF-8; the "Preset N" text for an unset one
    bool bSet;                   // the camera has stored this preset
};

// Texts the rows take from the language file: the "Preset" label, and the
// own models' names of presets 33..52 (id 955000 + index - 32).
struct PtzPresetTexts {
    std::string label = "Preset";
    std::function<std::string(int presetIndex)> ownModelName;   // empty: "Preset"
};

// The name map of a reply that spans several datagrams, and the rows it gives.
class CPresetListModel {
public:
    // A new request: a reply's names start from nothing.
    void Reset();
    // One datagram of the newest request's reply. True when the rows were
    // rebuilt (an error reply or the last datagram).
    bool Feed(const PresetListAnswer &a, bool ownModel, const PtzPresetTexts &texts);
    // Every one of the 255 presets, none set.
    void SetDefault(const PtzPresetTexts &texts);
    const std::vector<PtzPresetRow> &Rows() const { return m_Rows; }
    // True while the rows come from a camera's reply, not the default list.
    bool FromReply() const { return m_bFromReply; }

private:
    static std::string DefaultName(const PtzPresetTexts &texts, int preset);
    std::map<int, std::string> m_Names;   // 0-based index to name
    int m_nTotal = 0;
    bool m_bFirstSeen = false;            // a part 0 came since the last reset or part 2
    std::vector<PtzPresetRow> m_Rows;
    bool m_bFromReply = false;
};

struct PtzPatrolRow {
    int nPatrol;                 // 1..8
    bool bExists;
    bool bRunning;
};

// The eight rows of a tour list reply; the default list without a reply.
std::vector<PtzPatrolRow> DefaultPatrolRows();
std::vector<PtzPatrolRow> PatrolRowsOf(const TourListAnswer &a);

// The points of one patrol in the editor, in row order.
class CPatrolPoints {
public:
    // A reply 172: the list takes its points (preset 0 or more) in place of
    // what it held; a negative result changes nothing. True when filled.
    bool Fill(const TourPointsAnswer &a);
    // False (nothing added) with 48 points already.
    bool Add();
    // Removes the rows given (any order); the rest keep their order.
    void Remove(std::vector<int> rows);
    // The row's new index; the same one when it cannot move.
    int MoveUp(int row);
    int MoveDown(int row);
    void SetPreset(int row, int preset);
    void SetSpeed(int row, int speed);
    void SetTime(int row, int seconds);
    int Count() const { return (int)m_Points.size(); }
    const TourPoint &At(int row) const { return m_Points[(size_t)row]; }
    const std::vector<TourPoint> &Points() const { return m_Points; }
    // CLT_MODIFY_PRESET_TOUR for a patrol that exists, else CLT_ADD_PRESET_TOUR.
    Datagram Request(bool exists, int ipcId, int patrol) const;

private:
    bool Valid(int row) const { return row >= 0 && row < Count(); }
    std::vector<TourPoint> m_Points;
};

// The dwell time of a typed text: its leading number, 0 without one or for a
// negative one ("20s" is 20).
int PatrolTimeOf(const QString &text);
// A new preset name as it is sent: trimmed; "" when nothing but blanks.
QString TrimPresetName(const QString &text);
// True when the name fits action 108's text as UTF-8.
bool PresetNameFits(const QString &text);

} // namespace clientcore

#endif

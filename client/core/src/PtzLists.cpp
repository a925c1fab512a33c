/*
 * Keeps the lists behind the PTZ panel: which list requests still await a reply, the preset names,
 * the patrols and the points of one patrol. Preset replies arrive in several datagrams, which Feed
 * gathers in a map and turns into rows when the closing part comes. Counts and numbers taken from
 * replies are clamped or checked before they index anything. Patrol points are edited in memory,
 * and Request encodes the whole list.
 */
#include "PtzLists.h"

#include <algorithm>

namespace clientcore {

// ---- CPtzRequestTrack ------------------------------------------------------------

void CPtzRequestTrack::Sent(int serverId, TimePoint now)
{
    // Requests older than kReplyLost are given up for all servers, not just this one. Times are
    // appended as they are sent, so the oldest is in front and the loop can stop at the first
    // fresh one.
    for (auto &entry : m_Sent)
        while (!entry.second.empty() && now - entry.second.front() >= kReplyLost)
            entry.second.pop_front();
    m_Sent[serverId].push_back(now);
    m_nServer = serverId;
    m_bPending = true;
    m_PendingSince = now;
}

// True for a reply from the server asked last when no later request to it is open. With two
// requests out, the first reply sees 2 and is stale; after Completed, the second sees 1. Ask this
// before calling Completed for the same reply.
bool CPtzRequestTrack::IsNewest(int serverId) const
{
    return serverId == m_nServer && Outstanding(serverId) == 1;
}

void CPtzRequestTrack::Completed(int serverId)
{
    auto it = m_Sent.find(serverId);
    if (it != m_Sent.end() && !it->second.empty())
        it->second.pop_front();
}

void CPtzRequestTrack::Forget()
{
    // The sent times stay, so replies still on their way are counted off correctly later.
    m_nServer = -1;
    m_bPending = false;
}

int CPtzRequestTrack::Outstanding(int serverId) const
{
    auto it = m_Sent.find(serverId);
    return it == m_Sent.end() ? 0 : (int)it->second.size();
}

// ---- CPresetListModel --------------------------------------------------------------

std::string CPresetListModel::DefaultName(const PtzPresetTexts &texts, int preset)
{
    return texts.label + " " + std::to_string(preset);
}

void CPresetListModel::Reset()
{
    // Only the gathering state is cleared; the finished rows stay until they are replaced.
    m_Names.clear();
    m_nTotal = 0;
    m_bFirstSeen = false;
}

void CPresetListModel::SetDefault(const PtzPresetTexts &texts)
{
    m_Rows.clear();
    for (int p = 1; p <= PTZ_PRESET_COUNT; p++)
        m_Rows.push_back(PtzPresetRow{p, DefaultName(texts, p), false});
    m_bFromReply = false;
}

// Returns true when the rows were replaced, by a finished list or by the defaults after an error,
// and false while more parts are expected.
bool CPresetListModel::Feed(const PresetListAnswer &a, bool ownModel, const PtzPresetTexts &texts)
{
    if (a.nResult != 0) {
        Reset();
        SetDefault(texts);
        return true;
    }
    // A datagram after a lost first one starts the map afresh, so no name of
    // an earlier reply survives into this one.
    if (a.nPart == 0 || !m_bFirstSeen) {
        m_Names.clear();
        m_nTotal = std::clamp(a.nTotal, 0, (int)PTZ_PRESET_COUNT);
        m_bFirstSeen = true;
    }
    // The count comes from the reply, so it is limited before it drives the loop over the entries.
    int count = std::clamp(a.nCount, 0, (int)PRESETS_PER_DATAGRAM);
    for (int i = 0; i < count; i++) {
        int n = a.entries[i].nToken;
        // Tokens start at 1 and map keys at 0: token 5 is stored under key 4. Tokens beyond the
        // total are dropped.
        if (n >= 1 && n <= m_nTotal)
            m_Names[n - 1] = std::string(a.entries[i].szName, strnlen(a.entries[i].szName, sizeof a.entries[i].szName));
    }
    // Part 2 closes the list; the parts before it only add names.
    if (a.nPart != 2)
        return false;
    if (ownModel)
        for (int p = PTZ_OWN_MODEL_FIRST; p <= PTZ_OWN_MODEL_LAST && p <= m_nTotal; p++) {
            // These presets take the model's own names, replacing whatever the camera sent; an
            // empty one falls back to the plain label.
            std::string name = texts.ownModelName ? texts.ownModelName(p - 1) : std::string();
            m_Names[p - 1] = name.empty() ? texts.label : name;
        }
    m_Rows.clear();
    for (int p = 1; p <= m_nTotal; p++) {
        auto it = m_Names.find(p - 1);
        // An empty name counts as not set, so the row shows the default name.
        bool set = it != m_Names.end() && !it->second.empty();
        m_Rows.push_back(PtzPresetRow{p, set ? it->second : DefaultName(texts, p), set});
    }
    Reset();
    m_bFromReply = true;
    return true;
}

// ---- patrols ---------------------------------------------------------------------

std::vector<PtzPatrolRow> DefaultPatrolRows()
{
    std::vector<PtzPatrolRow> rows;
    for (int n = 1; n <= PTZ_PATROL_COUNT; n++)
        rows.push_back(PtzPatrolRow{n, false, false});
    return rows;
}

std::vector<PtzPatrolRow> PatrolRowsOf(const TourListAnswer &a)
{
    std::vector<PtzPatrolRow> rows = DefaultPatrolRows();
    if (a.nResult != 0)
        return rows;
    int count = std::clamp(a.nCount, 0, (int)MAX_TOURS);
    // A row takes the first unused entry with its number, so of two entries for patrol 3 the
    // second is ignored.
    bool used[MAX_TOURS] = {};
    for (PtzPatrolRow &row : rows)
        for (int i = 0; i < count; i++) {
            const TourEntry &e = a.entries[i];
            if (used[i] || e.nToken != row.nPatrol)
                continue;
            used[i] = true;
            row.bRunning = e.flags[1] != 0;
            row.bExists = e.szName[0] != 0 && e.flags[0] == 1;
            break;
        }
    return rows;
}

// ---- CPatrolPoints -----------------------------------------------------------------

bool CPatrolPoints::Fill(const TourPointsAnswer &a)
{
    // On a negative result the points held so far stay unchanged.
    if (a.nResult < 0)
        return false;
    // A repeated reply must not add its points a second time.
    m_Points.clear();
    int count = std::clamp(a.nCount, 0, (int)MAX_TOUR_POINTS);
    for (int i = 0; i < count; i++)
        if (a.points[i].nPreset >= 0)
            m_Points.push_back(a.points[i]);
    return true;
}

bool CPatrolPoints::Add()
{
    if (Count() >= PATROL_POINTS_MAX)
        return false;
    m_Points.push_back(TourPoint{PATROL_PRESET_DEFAULT, PATROL_SPEED_DEFAULT, PATROL_TIME_DEFAULT});
    return true;
}

void CPatrolPoints::Remove(std::vector<int> rows)
{
    // Rows go from the highest down, so an erase does not shift those still to come: {1, 3, 1}
    // erases 3, then 1. Duplicates are removed first, or row 1 would be erased twice.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (Valid(*it))
            m_Points.erase(m_Points.begin() + *it);
}

int CPatrolPoints::MoveUp(int row)
{
    // The returned row is where the point now stands, so a selection can follow it; at the top or
    // for an invalid row nothing moves.
    if (!Valid(row) || row == 0)
        return row;
    std::swap(m_Points[(size_t)row], m_Points[(size_t)row - 1]);
    return row - 1;
}

int CPatrolPoints::MoveDown(int row)
{
    if (!Valid(row) || row == Count() - 1)
        return row;
    std::swap(m_Points[(size_t)row], m_Points[(size_t)row + 1]);
    return row + 1;
}

void CPatrolPoints::SetPreset(int row, int preset)
{
    if (Valid(row))
        m_Points[(size_t)row].nPreset = preset;
}

void CPatrolPoints::SetSpeed(int row, int speed)
{
    if (Valid(row))
        m_Points[(size_t)row].nSpeed = speed;
}

void CPatrolPoints::SetTime(int row, int seconds)
{
    if (Valid(row))
        m_Points[(size_t)row].nTime = seconds;
}

Datagram CPatrolPoints::Request(bool exists, int ipcId, int patrol) const
{
    return EncodePresetTour(exists ? CLT_MODIFY_PRESET_TOUR : CLT_ADD_PRESET_TOUR, ipcId, patrol, Count(),
                            m_Points.empty() ? nullptr : m_Points.data());
}

// ---- texts -------------------------------------------------------------------------

int PatrolTimeOf(const QString &text)
{
    QString t = text.trimmed();
    int digits = 0;
    // Nine digits at most always fit an int. " 15 s" gives 15 and "abc" gives 0; digits outside
    // ASCII end the number.
    while (digits < t.size() && digits < 9 && t[digits].isDigit() && t[digits].unicode() < 128)
        digits++;
    return digits == 0 ? 0 : t.left(digits).toInt();
}

QString TrimPresetName(const QString &text)
{
    return text.trimmed();
}

bool PresetNameFits(const QString &text)
{
    // The limit is in UTF-8 bytes, not characters: "é" counts as two.
    return text.toUtf8().size() <= PTZ_PRESET_NAME_BYTES;
}

} // namespace clientcore

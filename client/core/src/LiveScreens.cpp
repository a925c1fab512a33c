/*
 * Supports extra live screens: the pane counts they offer, their stored rows, and the dialog that
 * chooses cameras for them. CLiveScreenCamChoice records changes against what was shown at the
 * start, and ToRemove and ToAdd then give the difference. ReadLiveScreenTree builds the groups,
 * servers and cameras to choose from. Database calls report success as 0, except the insert and
 * the view lookup, which return an id.
 */
#include "LiveScreens.h"

#include <string.h>

#include <algorithm>

#include "CMySQLConfig.h"
#include "DBRecords.h"
#include "GroupLists.h"
#include "RowList.h"

namespace clientcore {

const LiveScreenButton kLiveScreenButtons[7] = {
    {1104, 1, 392}, {1108, 4, 395}, {1109, 6, 396}, {1110, 9, 397}, {1111, 13, 398}, {1112, 16, 399}, {1114, 0, 391},
};

const int kLiveScreenHiddenButtons[5] = {1107, 1113, 1115, 1184, 1185};

const LiveScreenMenuItem kLiveScreenMenu[8] = {
    {32889, L"1 * 2", 2},  {32890, L"1 + 7", 8},  {32891, L"4 * 5", 20}, {32892, L"4 + 20", 24},
    {32893, L"2 + 28", 30}, {32900, L"6 * 6", 36}, {32895, L"7 * 7", 49}, {32896, L"8 * 8", 64},
};

bool LiveScreenOffersCount(int count)
{
    // One button carries a count of 0, so the check for a positive count keeps a stored 0 from
    // passing as a layout.
    for (const LiveScreenButton &b : kLiveScreenButtons)
        if (b.count > 0 && b.count == count)
            return true;
    for (const LiveScreenMenuItem &m : kLiveScreenMenu)
        if (m.count == count)
            return true;
    return false;
}

// Falls back to one pane for a count that neither the buttons nor the menu offer.
int LiveScreenViewCount(int stored)
{
    return LiveScreenOffersCount(stored) ? stored : 1;
}

// ---- stored rows ---------------------------------------------------------------------------

int ReadLiveScreenViewCount(CMySQLConfig &db, int monitor)
{
    MonitorRow row;
    memset(&row, 0, sizeof row);
    if (db.DBGetMonitorByTypeAndIndex(LIVE_SCREEN_MONITOR_TYPE, monitor, &row) != 0 || row.MMonitorViewNum <= 0)
        return 1;
    return LiveScreenViewCount(row.MMonitorViewNum);
}

// The row is read first and written back whole, so its other columns keep their values. Nothing is
// written if the count is unchanged or the row cannot be read.
void StoreLiveScreenViewCount(CMySQLConfig &db, int monitor, int count)
{
    MonitorRow row;
    memset(&row, 0, sizeof row);
    if (db.DBGetMonitorByTypeAndIndex(LIVE_SCREEN_MONITOR_TYPE, monitor, &row) != 0 || row.MMonitorViewNum == count)
        return;
    row.MMonitorViewNum = count;
    db.DBModifyMonitorByID(row.MMonitorID, &row);
}

int ReadLiveScreenView(CMySQLConfig &db, int monitor, int position)
{
    const int channel = db.DBGetMonitorViewChannelID(monitor, position);
    return channel > 0 ? channel : 0;
}

// Replaces a monitor's stored views, given as pairs of position and channel. New rows go in before
// the old ones are deleted, so a failed insert can be undone and the old set remains. Pairs
// without a channel are skipped.
bool SaveLiveScreenViews(CMySQLConfig &db, int monitor, const std::vector<std::pair<int, int>> &views)
{
    std::vector<int> added;
    for (const auto &view : views) {
        if (view.second <= 0)
            continue;
        MonitorViewRow row = {0, monitor, view.first, view.second};
        const int id = db.DBAddMonitorViewInfoWithKey(&row);
        if (id <= 0) {
            for (int gone : added)
                db.DBDeleteMonitorViewInfoByID(gone);
            return false;
        }
        added.push_back(id);
    }
    if (added.empty())
        return db.DBDeleteMonitorViewInfoByIndex(monitor) == 0;
    // Old rows are told apart by id, which relies on new ids being higher: if the old rows are 11
    // and 12 and the new ones 13 and 14, those before 13 go.
    return db.DBDeleteMonitorViewInfoBefore(monitor, *std::min_element(added.begin(), added.end())) == 0;
}

// ---- the dialog's records -------------------------------------------------------------------

LiveScreenCamInfo *CLiveScreenCamChoice::Find(int channelId)
{
    for (LiveScreenCamInfo &r : m_Records)
        if (r.channelId == channelId)
            return &r;
    return nullptr;
}

// Records a camera already on the screen. The position should be 0 or above, because a negative
// one marks a camera added in the dialog.
void CLiveScreenCamChoice::AddShown(int channelId, int position)
{
    if (channelId >= 1 && !Find(channelId))
        m_Records.push_back({channelId, position, LIVE_CAM_KEPT});
}

int CLiveScreenCamChoice::ChosenCount() const
{
    return (int)std::count_if(m_Records.begin(), m_Records.end(),
                              [](const LiveScreenCamInfo &r) { return r.state != LIVE_CAM_REMOVED; });
}

bool CLiveScreenCamChoice::Add(int channelId)
{
    if (channelId < 1 || Full())
        return false;
    if (LiveScreenCamInfo *r = Find(channelId)) {
        if (r->state != LIVE_CAM_REMOVED)
            return false;
        // The camera was on the screen at the start, so taking it back cancels the removal and
        // leaves nothing to add.
        r->state = LIVE_CAM_KEPT;
        return true;
    }
    m_Records.push_back({channelId, -1, LIVE_CAM_CHOSEN});
    return true;
}

// Stops once the choice is full; cameras already listed are passed over and not counted.
int CLiveScreenCamChoice::AddAll(const std::vector<int> &channels)
{
    int taken = 0;
    for (int channel : channels) {
        if (Full())
            break;
        taken += Add(channel) ? 1 : 0;
    }
    return taken;
}

void CLiveScreenCamChoice::Remove(int channelId)
{
    for (size_t i = 0; i < m_Records.size(); i++) {
        LiveScreenCamInfo &r = m_Records[i];
        if (r.channelId != channelId)
            continue;
        // A camera from the screen stays as a removed record so that ToRemove can report it; one
        // added in the dialog just disappears.
        if (r.position >= 0)
            r.state = LIVE_CAM_REMOVED;
        else
            m_Records.erase(m_Records.begin() + long(i));
        return;
    }
}

void CLiveScreenCamChoice::RemoveAll()
{
    // Listed returns a copy, which matters because Remove can erase from m_Records during the
    // loop.
    for (const LiveScreenCamInfo &r : Listed())
        Remove(r.channelId);
}

bool CLiveScreenCamChoice::IsListed(int channelId) const
{
    for (const LiveScreenCamInfo &r : m_Records)
        if (r.channelId == channelId)
            return r.state != LIVE_CAM_REMOVED;
    return false;
}

std::vector<LiveScreenCamInfo> CLiveScreenCamChoice::Listed() const
{
    std::vector<LiveScreenCamInfo> out;
    for (const LiveScreenCamInfo &r : m_Records)
        if (r.state != LIVE_CAM_REMOVED)
            out.push_back(r);
    return out;
}

std::vector<int> CLiveScreenCamChoice::ToRemove() const
{
    std::vector<int> out;
    for (const LiveScreenCamInfo &r : m_Records)
        if (r.state == LIVE_CAM_REMOVED)
            out.push_back(r.channelId);
    return out;
}

std::vector<int> CLiveScreenCamChoice::ToAdd() const
{
    std::vector<int> out;
    // No check for the removed state is needed, since Remove erases records with a negative
    // position.
    for (const LiveScreenCamInfo &r : m_Records)
        if (r.position < 0)
            out.push_back(r.channelId);
    return out;
}

// ---- the dialog's tree ------------------------------------------------------------------------

std::vector<LiveScreenTreeGroup> ReadLiveScreenTree(CMySQLConfig &db, const std::function<bool(int)> &listed)
{
    std::vector<LiveScreenTreeGroup> groups;
    RowList groupRows;
    db.DBGetAllGroup(-1, groupRows.list);
    for (const NvrGroupRow &g : groupRows.Rows<NvrGroupRow>()) {
        LiveScreenTreeGroup group;
        group.groupId = g.MNvrGroupID;
        group.name = g.MNvrGroupName;
        for (int serverId : ParseIdList(g.MNvrIdList)) {
            NvrRow row;
            memset(&row, 0, sizeof row);
            if (db.DBGetNvrInfoByNvrID(serverId, &row) != 0)
                continue;
            LiveScreenTreeServer server;
            server.serverId = serverId;
            server.name = row.MNvrName;
            server.image = row.MStatus == 0    ? LIVE_CAM_IMAGE_SERVER_OFF
                           : row.MStatus == -1 ? LIVE_CAM_IMAGE_SERVER_LOST
                                               : LIVE_CAM_IMAGE_SERVER;
            if (row.MStatus != 0) {
                RowList channels;
                db.DBGetNvrChannelsByNvrID(serverId, channels.list);
                bool append = false;
                for (const NvrChannelRow &c : channels.Rows<NvrChannelRow>()) {
                    LiveScreenTreeCamera camera;
                    camera.channelId = c.MNvrChannelID;
                    camera.status = c.MStatus;
                    camera.name = c.MNvrIpcName;
                    camera.image = c.MStatus == 1 ? LIVE_CAM_IMAGE_CAMERA : LIVE_CAM_IMAGE_CAMERA_OFF;
                    // Cameras go in at the front until the first one that is both online and
                    // listed; from there on they are appended. For A, B, C with only C listed and
                    // online, the order becomes B, A, C. The flag starts again for each server.
                    append = append || (c.MStatus == 1 && listed && listed(c.MNvrChannelID));
                    if (append)
                        server.cameras.push_back(camera);
                    else
                        server.cameras.insert(server.cameras.begin(), camera);
                }
            }
            group.servers.push_back(server);
        }
        groups.push_back(group);
    }
    return groups;
}

std::vector<int> ActiveCameras(const LiveScreenTreeServer &server)
{
    std::vector<int> out;
    for (const LiveScreenTreeCamera &c : server.cameras)
        if (c.status == 1)
            out.push_back(c.channelId);
    return out;
}

// Joins the servers' online cameras in tree order.
std::vector<int> ActiveCameras(const LiveScreenTreeGroup &group)
{
    std::vector<int> out;
    for (const LiveScreenTreeServer &s : group.servers)
        for (int id : ActiveCameras(s))
            out.push_back(id);
    return out;
}

} // namespace clientcore

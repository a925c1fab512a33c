/*
 * Stores carousel plans, each a named list of channel ids with an interval, and works out what a
 * plan shows when it starts. Store checks the input, joins the ids into one text column and writes
 * the row; StartOf splits that column again and keeps the channels that can be used. The enabled
 * plan is marked by MIsDefault, and ClearEnabled takes the mark from the other rows before one is
 * set. CarouselSetupTree gathers groups, servers and cameras for choosing channels.
 */
#include "CarouselPlans.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "CMainFrame.h"
#include "CMySQLConfig.h"
#include "ClientDebugPrint.h"
#include "RowList.h"

namespace clientcore {

namespace {

std::string Trim(const std::string &text)
{
    const char *space = " \t\r\n";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

bool Contains(const std::vector<int> &ids, int id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

// Returns -1 for anything but plain digits, so "-5" and "1.5" are refused. Nine digits at most
// keep the value below the limit of a 32-bit int. A valid number below CAROUSEL_MIN_INTERVAL is
// raised to it.
int CarouselIntervalOf(const std::string &text)
{
    const std::string t = Trim(text);
    if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::max(atoi(t.c_str()), CAROUSEL_MIN_INTERVAL);
}

std::string NormaliseCarouselInterval(const std::string &text)
{
    const int n = CarouselIntervalOf(text);
    return std::to_string(n < 0 ? CAROUSEL_MIN_INTERVAL : n);
}

// Ids 3 and 7 become "3;7", and no ids give an empty text. If the text is too long for the column,
// *out is left as it was and no shortened list is produced.
bool JoinCarouselIds(const std::vector<int> &ids, std::string *out)
{
    std::string list;
    for (int id : ids) {
        if (!list.empty())
            list += ';';
        list += std::to_string(id);
    }
    static_assert(sizeof(CarouselRow::MNvrIpcIDList) == CAROUSEL_ID_LIST_CHARS + 1, "id list column");
    if (list.size() > CAROUSEL_ID_LIST_CHARS)
        return false;
    *out = list;
    return true;
}

// Parts that are not plain numbers of up to nine digits are skipped: "3;;x; 7" gives 3 and 7.
// Order and repeated ids are kept, and StartOf removes the repeats.
std::vector<int> SplitCarouselIds(const char *list)
{
    std::vector<int> ids;
    if (!list)
        return ids;
    const std::string all(list);
    size_t start = 0;
    // The test includes all.size() so that an empty last part still gets its turn; start then
    // moves past the end and the loop stops.
    while (start <= all.size()) {
        size_t end = all.find(';', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string part = Trim(all.substr(start, end - start));
        if (!part.empty() && part.size() <= 9 && part.find_first_not_of("0123456789") == std::string::npos)
            ids.push_back(atoi(part.c_str()));
        start = end + 1;
    }
    return ids;
}

std::vector<CarouselRow> CCarouselPlans::All()
{
    RowList list;
    m_Db.DBGetAllCarousel(list.list);
    return list.Rows<CarouselRow>();
}

bool CCarouselPlans::Get(int id, CarouselRow *row)
{
    if (id <= 0 || m_Db.DBGetCarouselByID(id, row) != 0)
        return false;
    // The read leaves the key column alone.
    row->MCarouselID = id;
    return true;
}

// All checks come before the first write, so refused input leaves every stored plan and its mark
// unchanged.
CarouselPlanCheck CCarouselPlans::Store(const CarouselPlanInput &in, int *id)
{
    const int interval = CarouselIntervalOf(in.interval);
    const std::string name = Trim(in.name);
    if (name.empty() || interval < 0)
        return CarouselPlanCheck::Missing;
    static_assert(sizeof(CarouselRow::MCarouselName) == CAROUSEL_NAME_BYTES + 1, "name column");
    // A zero byte inside the name is refused as well, because the lookup by name below takes a C
    // string and would see only the part before it.
    if (name.size() > CAROUSEL_NAME_BYTES || memchr(name.data(), 0, name.size()))
        return CarouselPlanCheck::NameTooLong;
    DBReadStatus status = DBReadStatus::Failed;
    const int other = m_Db.DBGetCarouselIDByName(name.c_str(), &status);
    if (status == DBReadStatus::Failed)
        return CarouselPlanCheck::Failed;
    // A plan may keep its own name: when plan 5 is edited, finding id 5 is fine, while finding id
    // 8 is a duplicate.
    if (other > 0 && other != in.editId)
        return CarouselPlanCheck::Duplicate;
    std::vector<int> channels;
    for (int c : in.channels)
        if (!Contains(channels, c))
            channels.push_back(c);
    std::string list;
    if (!JoinCarouselIds(channels, &list))
        return CarouselPlanCheck::TooManyIds;

    // Zeroing the row supplies the terminators, as the copies below bring none; the length checks
    // leave at least one byte free in both columns.
    CarouselRow row = {};
    memcpy(row.MCarouselName, name.data(), name.size());
    memcpy(row.MNvrIpcIDList, list.data(), list.size());
    row.MInterval = interval;
    row.MIsDefault = in.enable ? 1 : 0;
    if (in.editId > 0) {
        // With -1 no row is spared, not even the edited one, which gets its mark back from the
        // write below.
        if (in.enable)
            ClearEnabled(-1);
        row.MCarouselID = in.editId;
        if (m_Db.DBModifyCarouselByID(in.editId, &row) != 0)
            return CarouselPlanCheck::Failed;
        if (id)
            *id = in.editId;
        return CarouselPlanCheck::Ok;
    }
    // A new plan clears every mark, enabled or not (it keeps its own).
    ClearEnabled(0);
    if (m_Db.DBAddCarousel(&row) < 0)
        return CarouselPlanCheck::Failed;
    // The new id is found by name, which the duplicate check above makes possible.
    if (id)
        *id = m_Db.DBGetCarouselIDByName(name.c_str());
    return CarouselPlanCheck::Ok;
}

// Rewrites each row with its mark removed, sparing the row whose id is keep; 0 or a negative keep
// spares none. A failed write does not stop the loop but makes the result -1.
int CCarouselPlans::ClearEnabled(int keep)
{
    int rc = 0;
    for (CarouselRow row : All()) {
        if (keep > 0 && row.MCarouselID == keep)
            continue;
        row.MIsDefault = 0;
        if (m_Db.DBModifyCarouselByID(row.MCarouselID, &row) != 0)
            rc = -1;
    }
    return rc;
}

int CCarouselPlans::Enable(int id)
{
    CarouselRow row = {};
    // Reading the plan first means an unknown id returns before another plan loses its mark.
    if (!Get(id, &row))
        return -1;
    int rc = ClearEnabled(id);
    row.MIsDefault = 1;
    if (m_Db.DBModifyCarouselByID(id, &row) != 0)
        rc = -1;
    return rc;
}

int CCarouselPlans::Delete(int id)
{
    return m_Db.DBDeleteCarouselByID(id);
}

// Keeps the plan's order but drops repeated ids, channels that cannot be read and channels with
// status 0. A list "4;9;4" with channel 9 off starts with channel 4 alone.
CarouselStart CCarouselPlans::StartOf(const CarouselRow &plan)
{
    CarouselStart start;
    start.seconds = std::max(plan.MInterval, CAROUSEL_MIN_INTERVAL);
    for (int id : SplitCarouselIds(plan.MNvrIpcIDList)) {
        NvrChannelRow row = {};
        if (Contains(start.channels, id) || m_Db.DBGetNvrChannelByID(id, &row) != 0 || row.MStatus == 0)
            continue;
        start.channels.push_back(id);
    }
    return start;
}

std::vector<CarouselTreeGroup> CarouselSetupTree(CMainFrame &frame)
{
    std::vector<CarouselTreeGroup> groups;
    CDeviceRegistry &registry = frame.Registry();
    for (const DeviceGroup &g : registry.Groups()) {
        CarouselTreeGroup group;
        group.groupId = g.id;
        group.name = g.name;
        for (int serverId : g.servers) {
            CarouselTreeServer server;
            server.serverId = serverId;
            DeviceServer known;
            if (registry.Server(serverId, &known))
                server.name = known.name;
            CServerDatabases::Handle db = frame.GetServerDB(serverId, 0);
            // A server without a database handle stays in the tree with no cameras. Otherwise the
            // channels come from the local database and their camera records from the server's
            // own, and only enabled cameras are listed.
            if (db) {
                RowList channels;
                frame.LocalDB().DBGetNvrChannelsByNvrID(serverId, channels.list);
                for (const NvrChannelRow &c : channels.Rows<NvrChannelRow>()) {
                    IpcDevInfo camera;
                    memset(&camera, 0, sizeof camera);
                    if (db->DBGetIpcByID(c.MNvrIpcID, &camera) != 0 || camera.MEnable != 1)
                        continue;
                    server.cameras.push_back(
                        {c.MNvrChannelID, camera.MIPCName, c.MStatus == 1 ? IMAGE_CHANNEL_ON : IMAGE_CHANNEL_OFF});
                }
            }
            group.servers.push_back(server);
        }
        groups.push_back(group);
    }
    return groups;
}

} // namespace clientcore

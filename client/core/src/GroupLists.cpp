/*
 * Keeps the server ids of each group, which are stored as one text column with semicolons between
 * them. The text is parsed into numbers, changed as a vector, and joined again for writing.
 * Cleaning either takes one server out of one group or drops, from all groups, the servers whose
 * rows no longer exist.
 */
#include "GroupLists.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "RowList.h"
#include "CMySQLConfig.h"
#include "ClientDebugPrint.h"
#include "cv_common.h"

namespace clientcore {

namespace {

// The column MNvrIdList holds 255 characters.
const size_t kListColumn = 255;

// Writes the group's list when it changed; a list that does not fit is not written.
int WriteList(CMySQLConfig &db, const NvrGroupRow &group, const std::vector<int> &ids)
{
    std::string list = JoinIdList(ids);
    // The comparison is with the text as stored, so a list such as "4;;9" is written back as "4;9"
    // even if no id was removed.
    if (list == group.MNvrIdList)
        return 0;
    if (list.size() > kListColumn) {
        ClientDebugPrint(1, "group %d: a server list of %zu characters does not fit; not written", group.MNvrGroupID,
                         list.size());
        return -1;
    }
    return db.DBModifyGroupNvrIdListByID(group.MNvrGroupID, list.c_str());
}

} // namespace

int IsIDInIDList(const char *list, int id)
{
    if (!list)
        return 0;
    // The tokenizer writes zeros into its text, so it works on a copy and the caller's list stays
    // whole.
    std::string copy(list);
    char *context = NULL;
    // Whole entries are compared as numbers: 1 is not found in "12;31".
    for (char *t = StrTokR(&copy[0], ";", &context); t; t = StrTokR(NULL, ";", &context))
        if (atoi(t) == id)
            return 1;
    return 0;
}

char *StrTokR(char *text, const char *delimiters, char **context)
{
    return strtok_r(text, delimiters, context);
}

// Keeps order and duplicates but drops empty, non-numeric and non-positive entries: "4;;x;9" gives
// 4 and 9. Null gives an empty vector.
std::vector<int> ParseIdList(const char *list)
{
    std::vector<int> ids;
    if (!list)
        return ids;
    std::string copy(list);
    char *context = NULL;
    for (char *t = StrTokR(&copy[0], ";", &context); t; t = StrTokR(NULL, ";", &context)) {
        int id = atoi(t);
        if (id > 0)
            ids.push_back(id);
    }
    return ids;
}

std::string JoinIdList(const std::vector<int> &ids)
{
    std::string out;
    for (size_t i = 0; i < ids.size(); i++) {
        if (i)
            out += ";";
        out += std::to_string(ids[i]);
    }
    return out;
}

// Gives each id once, in the order first met. An empty result can also come from a failed read,
// which only status tells apart.
std::vector<int> AllGroupServerIds(CMySQLConfig &db, DBReadStatus *status)
{
    std::vector<int> ids;
    RowList groups;
    DBReadStatus st = DBReadStatus::Failed;
    db.DBGetAllGroup(-1, groups.list, &st);
    SetReadStatus(status, st);
    for (const NvrGroupRow &g : groups.Rows<NvrGroupRow>())
        for (int id : ParseIdList(g.MNvrIdList))
            if (std::find(ids.begin(), ids.end(), id) == ids.end())
                ids.push_back(id);
    return ids;
}

int CleanGroupNvrIdList(CMySQLConfig &db, int mode, int groupId, int serverId)
{
    if (mode == CLEAN_GROUP_SERVER) {
        NvrGroupRow group;
        memset(&group, 0, sizeof group);
        if (db.DBGetGroupByID(groupId, &group) != 0)
            return -1;
        std::vector<int> ids = ParseIdList(group.MNvrIdList);
        ids.erase(std::remove(ids.begin(), ids.end(), serverId), ids.end());
        return WriteList(db, group, ids);
    }
    RowList groups;
    DBReadStatus st = DBReadStatus::Failed;
    db.DBGetAllGroup(-1, groups.list, &st);
    // A failed read of the groups is reported as -1, while having no groups is a success.
    int rc = st == DBReadStatus::Failed ? -1 : 0;
    for (const NvrGroupRow &g : groups.Rows<NvrGroupRow>()) {
        std::vector<int> kept;
        for (int id : ParseIdList(g.MNvrIdList)) {
            NvrRow row;
            // Starts as Failed so that a lookup without an outcome keeps the server in the list.
            DBReadStatus rs = DBReadStatus::Failed;
            db.DBGetNvrInfoByNvrID(id, &row, &rs);
            // A server is left out only when its row is surely not there.
            if (rs != DBReadStatus::NoRow)
                kept.push_back(id);
        }
        // A group that cannot be written does not stop the rest; the result is then -1.
        if (WriteList(db, g, kept) != 0)
            rc = -1;
    }
    return rc;
}

} // namespace clientcore

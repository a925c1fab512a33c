// The Configuration page's groups of servers and a group's server list, on the
// client's own database (qmgroup, qmnvr). A group names its servers in
// MNvrIdList (GroupLists.h); a server belongs to one group. Every change is
// told to the rest of the client through the frame's notices, after the
// database holds it and never when a statement failed.
#ifndef CLIENTCORE_SERVERGROUPS_H
#define CLIENTCORE_SERVERGROUPS_H

#include <string>
#include <vector>

#include "DBRecords.h"
#include "DeviceNotices.h"

namespace clientcore {

class CMySQLConfig;
class CQmLog;

#define GROUP_LIMIT 10          // groups of all users together
#define GROUP_NAME_MAX_CHARS 64
#define GROUP_ID_LIST_MAX 255   // characters of MNvrIdList that count


enum class GroupResult {
    Done,
    Unchanged,   // a rename to the stored name: nothing written or told
    TooMany,     // 900211: GROUP_LIMIT groups exist
    Duplicate,   // 900145: a group of that name exists
    BadName,     // empty, or over GROUP_NAME_MAX_CHARS characters
    LastGroup,   // 900128: the last group cannot go
    Failed,      // 680009: a read or a write did not go through; nothing told
    ListFull,    // 680009: the group's server list cannot take one more id
};

class CServerGroups {
public:
    // log may be NULL (no operation-log rows).
    CServerGroups(CMySQLConfig &db, IDeviceNotices &notices, CQmLog *log);

    // A group of that name exists (any user's); a failed read counts as one,
    // so no duplicate slips in while the database does not answer.
    bool GroupNameTaken(const std::string &name, bool *failed = nullptr);
    // The name whole (UTF-8, at most GROUP_NAME_MAX_CHARS characters), owned
    // by userId; *groupId the new id.
    GroupResult AddGroup(const std::string &name, int userId, int *groupId = nullptr);
    // Counted first: callers ask before they show the name dialog.
    GroupResult MayAddGroup();
    GroupResult MayDeleteGroup();
    // The group's servers are told gone one by one, then the group; the row
    // is deleted first, so nothing is told for a group that stays.
    GroupResult DeleteGroup(int groupId);
    GroupResult RenameGroup(int groupId, const std::string &name);

    // The group's servers in list order (the first GROUP_ID_LIST_MAX
    // characters); servers that cannot be read are left out.
    std::vector<NvrRow> LoadServerList(int groupId);

    // ---- servers (the add and edit dialog) ----------------------------------------------
    // A new server row in the group: stored, put in the group's list, told.
    // A list that cannot take its id takes the row away again: nothing stays.
    GroupResult AddServer(const NvrRow &row, int groupId, int *serverId = nullptr);
    // A known server's row stored and told.
    GroupResult ModifyServer(int serverId, const NvrRow &row);
    // Out of the old group's list into the new one's (unless it holds the id
    // already), told; refused before any write when the new list is full.
    GroupResult MoveServerToGroup(int serverId, int oldGroupId, int newGroupId);

private:
    GroupResult CheckName(const std::string &name);
    // The group's list with the server's id behind it; ListFull when it
    // does not fit, Unchanged when the list holds it already.
    GroupResult ListWith(int groupId, int serverId, std::string *list);

    CMySQLConfig &m_Db;
    IDeviceNotices &m_Notices;
    CQmLog *m_pLog;
};

} // namespace clientcore

#endif

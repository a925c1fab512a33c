/*
 * Adds, renames and deletes server groups, and adds, changes and moves the servers in them,
 * keeping the database, the operation log and the device notices in step. A group's members are an
 * id list stored as text in the group's row, so adding or moving a server means rewriting that
 * text. Notices go out last, once the database writes have succeeded, so listeners hear only of
 * stored changes. The group methods log before their write, AddServer and ModifyServer after it,
 * and a null log turns logging off.
 */
#include "ServerGroups.h"

#include <string.h>

#include <QList>
#include <QString>

#include "CMySQLConfig.h"
#include "CQmLog.h"
#include "ClientDebugPrint.h"
#include "GroupLists.h"
#include "QmLogRow.h"

namespace clientcore {

CServerGroups::CServerGroups(CMySQLConfig &db, IDeviceNotices &notices, CQmLog *log)
    : m_Db(db), m_Notices(notices), m_pLog(log)
{
}

// A failed read also returns true, so a name that could not be looked up is not taken as free. The
// failed flag tells the two cases apart.
bool CServerGroups::GroupNameTaken(const std::string &name, bool *failed)
{
    DBReadStatus status = DBReadStatus::Failed;
    int id = m_Db.DBGetGroupIDByName(name.c_str(), &status);
    if (failed)
        *failed = status == DBReadStatus::Failed;
    return id > 0 || status == DBReadStatus::Failed;
}

GroupResult CServerGroups::CheckName(const std::string &name)
{
    // Whole characters are counted, as the name box counts them.
    int chars = int(QString::fromUtf8(name.c_str()).toUcs4().size());
    // Characters and bytes are limited separately, since one character can take up to four bytes
    // in UTF-8. The byte test uses >= to leave room for the terminator, which AddGroup relies on
    // when it copies the name.
    if (chars < 1 || chars > GROUP_NAME_MAX_CHARS || name.size() >= sizeof(NvrGroupRow::MNvrGroupName))
        return GroupResult::BadName;
    bool failed = false;
    if (GroupNameTaken(name, &failed))
        return failed ? GroupResult::Failed : GroupResult::Duplicate;
    return GroupResult::Done;
}

GroupResult CServerGroups::MayAddGroup()
{
    DBReadStatus status = DBReadStatus::Failed;
    int count = m_Db.DBGetGroupCount(&status);
    // An unreadable count must not pass for a small one, or the limit could be exceeded.
    if (count < 0 || status == DBReadStatus::Failed)
        return GroupResult::Failed;
    if (count >= GROUP_LIMIT) {
        ClientDebugPrint(1, "Group count can not be more than 10.Add new group failed.");
        return GroupResult::TooMany;
    }
    return GroupResult::Done;
}

GroupResult CServerGroups::MayDeleteGroup()
{
    DBReadStatus status = DBReadStatus::Failed;
    int count = m_Db.DBGetGroupCount(&status);
    if (count < 0 || status == DBReadStatus::Failed)
        return GroupResult::Failed;
    // One group has to remain: a count of 1 refuses the delete, a count of 2 allows it.
    return count < 2 ? GroupResult::LastGroup : GroupResult::Done;
}

GroupResult CServerGroups::AddGroup(const std::string &name, int userId, int *groupId)
{
    GroupResult may = MayAddGroup();
    if (may != GroupResult::Done)
        return may;
    ClientDebugPrint(1, "Add New Group:%s", name.c_str());
    GroupResult check = CheckName(name);
    if (check != GroupResult::Done)
        return check;
    if (m_pLog)
        m_pLog->WriteLog(LOG_TYPE_OPERATION, LOG_FUN_ADD, LOG_OBJ_GROUP, name.c_str());
    NvrGroupRow row;
    memset(&row, 0, sizeof row);
    // Copies no terminator. The row is zeroed and CheckName has kept the name shorter than the
    // field, so a zero byte follows it.
    memcpy(row.MNvrGroupName, name.data(), name.size());
    row.MUserID = userId;
    int id = m_Db.DBAddGroup(&row);
    if (id <= 0) {
        ClientDebugPrint(1, "Add New Group(%s) Failed", name.c_str());
        return GroupResult::Failed;
    }
    if (groupId)
        *groupId = id;
    m_Notices.AddGroup(id, name);
    return GroupResult::Done;
}

GroupResult CServerGroups::DeleteGroup(int groupId)
{
    GroupResult may = MayDeleteGroup();
    if (may != GroupResult::Done)
        return may;
    // Read before the delete, because the name goes into the log and the id list is still needed
    // for the notices afterwards.
    NvrGroupRow row;
    memset(&row, 0, sizeof row);
    if (m_Db.DBGetGroupByID(groupId, &row) != 0)
        return GroupResult::Failed;
    if (m_pLog)
        m_pLog->WriteLog(LOG_TYPE_OPERATION, LOG_FUN_DELETE, LOG_OBJ_GROUP, row.MNvrGroupName);
    if (m_Db.DBDeleteGroupByID(groupId) != 0)
        return GroupResult::Failed;
    // strnlen bounds the read if the list fills its field without a terminator. The members are
    // announced first, while listeners still know the group they belong to.
    for (int serverId : ParseIdList(std::string(row.MNvrIdList, strnlen(row.MNvrIdList, GROUP_ID_LIST_MAX)).c_str()))
        m_Notices.DeleteDevice(serverId, groupId);
    m_Notices.DeleteGroup(groupId);
    return GroupResult::Done;
}

GroupResult CServerGroups::RenameGroup(int groupId, const std::string &name)
{
    NvrGroupRow row;
    memset(&row, 0, sizeof row);
    if (m_Db.DBGetGroupByID(groupId, &row) != 0)
        return GroupResult::Failed;
    // Has to come before CheckName, which would find the group's own name in the database and
    // answer Duplicate.
    if (name == row.MNvrGroupName)
        return GroupResult::Unchanged;
    GroupResult check = CheckName(name);
    if (check != GroupResult::Done)
        return check;
    if (m_pLog)
        m_pLog->WriteLog(LOG_TYPE_OPERATION, LOG_FUN_MODIFY, LOG_OBJ_GROUP, name.c_str());
    if (m_Db.DBModifyGroupNameByID(groupId, name.c_str()) != 0)
        return GroupResult::Failed;
    m_Notices.RenameGroup(groupId, name);
    return GroupResult::Done;
}

// Returns the servers in the order of the group's list. An id whose row cannot be read is skipped,
// and an invalid group id or a failed group read gives an empty result, so an empty result does
// not prove that the group is empty.
std::vector<NvrRow> CServerGroups::LoadServerList(int groupId)
{
    std::vector<NvrRow> servers;
    if (groupId < 1)
        return servers;
    NvrGroupRow group;
    memset(&group, 0, sizeof group);
    if (m_Db.DBGetGroupByID(groupId, &group) != 0)
        return servers;
    std::string list(group.MNvrIdList, strnlen(group.MNvrIdList, GROUP_ID_LIST_MAX));
    for (int id : ParseIdList(list.c_str())) {
        NvrRow server;
        memset(&server, 0, sizeof server);
        if (m_Db.DBGetNvrInfoByNvrID(id, &server) == 0)
            servers.push_back(server);
    }
    return servers;
}

// Only builds the new list text; the caller writes it. With "3;7" stored and server 9 the result
// is "3;7;9", and an empty list gives "9". list is left alone on Failed and Unchanged, but on
// ListFull it holds the text that is too long.
GroupResult CServerGroups::ListWith(int groupId, int serverId, std::string *list)
{
    NvrGroupRow group;
    memset(&group, 0, sizeof group);
    if (m_Db.DBGetGroupByID(groupId, &group) != 0)
        return GroupResult::Failed;
    if (IsIDInIDList(group.MNvrIdList, serverId))
        return GroupResult::Unchanged;
    *list = group.MNvrIdList;
    if (!list->empty())
        *list += ";";
    *list += std::to_string(serverId);
    return list->size() > GROUP_ID_LIST_MAX ? GroupResult::ListFull : GroupResult::Done;
}

GroupResult CServerGroups::AddServer(const NvrRow &row, int groupId, int *serverId)
{
    int id = m_Db.DBAddNvrInfo(&row);
    if (id <= 0)
        return GroupResult::Failed;
    std::string list;
    GroupResult fits = ListWith(groupId, id, &list);
    if (fits == GroupResult::Done && m_Db.DBModifyGroupNvrIdListByID(groupId, list.c_str()) != 0)
        fits = GroupResult::Failed;
    if (fits != GroupResult::Done) {
        // The id is known only once the row is in: a group that cannot take
        // it, or a list that was not written, takes the row away again.
        m_Db.DBDeleteNvrInfoByNvrID(id);
        // Unchanged here means the fresh id already stood in the group's list. Since the new row
        // has just been removed, the caller must not take that for success.
        return fits == GroupResult::Unchanged ? GroupResult::Failed : fits;
    }
    if (m_pLog)
        m_pLog->WriteLog(LOG_TYPE_OPERATION, LOG_FUN_ADD, LOG_OBJ_SERVER, row.MNvrName);
    if (serverId)
        *serverId = id;
    m_Notices.AddDevice(id, groupId);
    return GroupResult::Done;
}

// The group lists need no change, since the server keeps its id.
GroupResult CServerGroups::ModifyServer(int serverId, const NvrRow &row)
{
    if (m_Db.DBModifyNvrInfoByNvrID(serverId, &row) != 0)
        return GroupResult::Failed;
    if (m_pLog)
        m_pLog->WriteLog(LOG_TYPE_OPERATION, LOG_FUN_MODIFY, LOG_OBJ_SERVER, row.MNvrName);
    m_Notices.ModifyDevice(serverId);
    return GroupResult::Done;
}

GroupResult CServerGroups::MoveServerToGroup(int serverId, int oldGroupId, int newGroupId)
{
    std::string list;
    GroupResult fits = ListWith(newGroupId, serverId, &list);
    // Unchanged goes on: the server is already in the new list, for instance after a move that
    // stopped between its two writes, and only the old list still has to be cleaned. Repeating
    // such a move therefore completes it.
    if (fits == GroupResult::Failed || fits == GroupResult::ListFull)
        return fits;
    // Into the new list first: a failure between the two writes leaves the
    // server in both groups, never in none.
    if (fits == GroupResult::Done && m_Db.DBModifyGroupNvrIdListByID(newGroupId, list.c_str()) != 0)
        return GroupResult::Failed;
    if (CleanGroupNvrIdList(m_Db, CLEAN_GROUP_SERVER, oldGroupId, serverId) != 0)
        return GroupResult::Failed;
    m_Notices.MoveDevice(serverId, oldGroupId, newGroupId);
    return GroupResult::Done;
}

} // namespace clientcore

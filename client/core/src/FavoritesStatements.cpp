// Statements on the local tables of groups (qmgroup), favourites (qmfavorites,
// qmfavoritesitem) and the servers' places on group maps (qmmaplocation).
#include <string.h>

#include <string>

#include "CMySQLConfig.h"
#include "ClientStatements.h"

using namespace dblayer;

namespace clientcore {

namespace {

// The last column of each table (the key is column 0).
const int kGroupLast = 3;
const int kFavoritesLast = 3;
const int kItemLast = 3;
const int kLocationLast = 4;

} // namespace

// ---- groups ------------------------------------------------------------------------

int CMySQLConfig::DBAddGroup(const NvrGroupRow *row)
{
    // Writes columns 1 to kGroupLast; the key in column 0 is outside the range passed.
    return InsertRecordWithKey(m_Database, kNvrGroupTable, row, 1, kGroupLast);
}

// userId -1 reads the groups of all users. Sorting by the key gives a stable order, the same one
// DBGetAllGroupNvrIdList uses.
int CMySQLConfig::DBGetAllGroup(int userId, cv_list_t *list, DBReadStatus *status)
{
    SqlStatement s(m_Database);
    BeginSelect(s, kNvrGroupTable, 0, kGroupLast);
    if (userId != -1)
        s.Raw(" WHERE MUserID = ").Int(userId);
    s.Raw(" ORDER BY MNvrGroupID");
    return ReadList(m_Database, s, kNvrGroupTable, list, NULL, NULL, status);
}

// Joins the server lists of the groups into buffer as one text. buffer must be initialised on
// entry, with an empty text for a fresh list, since the result is appended to what it holds. An
// empty buffer and the lists "1;2", NULL and "5" give "1;2;5". When the query yields no row, the
// method returns -1 and leaves buffer untouched.
int CMySQLConfig::DBGetAllGroupNvrIdList(char *buffer, int size, DBReadStatus *status)
{
    // Set first, so the return for a bad buffer also reports a failure.
    SetReadStatus(status, DBReadStatus::Failed);
    if (!buffer || size <= 0)
        return -1;
    SqlStatement s(m_Database);
    s.Raw("SELECT MNvrIdList FROM qmgroup ORDER BY MNvrGroupID");
    CMySqlRecordset rs(RunQuery(m_Database, s, status));
    if (!rs.GetRow())
        return -1;
    // Each list alone while the text is empty, else behind a ";" (the text the
    // caller's buffer already holds counts).
    std::string joined(buffer, strnlen(buffer, (size_t)size));
    for (; rs.GetRow(); rs.FetchRow()) {
        const char *ids = rs.GetRow()[0];
        if (!ids)
            continue;
        if (!joined.empty())
            joined += ";";
        joined += ids;
    }
    // A cut list would leave the servers past the cut in no group, and the
    // start-up would delete them: the whole text or nothing.
    if (joined.size() + 1 > (size_t)size) {
        SetReadStatus(status, DBReadStatus::Failed);
        return -1;
    }
    // The + 1 in the size check and here is the terminator: a joined text of 99 bytes fits a size
    // of 100, one of 100 does not.
    memcpy(buffer, joined.c_str(), joined.size() + 1);
    return 0;
}

int CMySQLConfig::DBGetGroupByID(int id, NvrGroupRow *row, DBReadStatus *status)
{
    SqlStatement s(m_Database);
    // MNvrGroupID is not selected, so the method fills it from id once the read has succeeded.
    s.Raw("SELECT MUserID, MNvrGroupName, MNvrIdList FROM qmgroup WHERE MNvrGroupID = ").Int(id);
    int rc = ReadSingle(m_Database, s, kNvrGroupTable, row, status);
    if (rc == 0)
        row->MNvrGroupID = id;
    return rc;
}

int CMySQLConfig::DBDeleteGroupByID(int id)
{
    return DeleteWhere(m_Database, kNvrGroupTable, "MNvrGroupID", id);
}

// Finds the group by the name in row, and by the row's MUserID too when userId is 1 or more, so
// the caller fills both fields besides the list. Without the user condition the update reaches
// each group of that name.
int CMySQLConfig::DBModifyGroupNvrIdListByName(const char *, int userId, const NvrGroupRow *row)
{
    if (!row)
        return -1;
    SqlStatement s(m_Database, 2048);
    s.Raw("UPDATE qmgroup SET MNvrIdList = ").Text(row->MNvrIdList);
    s.Raw(" WHERE MNvrGroupName = ").Text(row->MNvrGroupName);
    if (userId >= 1)
        s.Raw(" AND MUserID = ").Int(row->MUserID);
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBModifyGroupNvrIdListByID(int id, const char *list)
{
    // A server that is not strict would store the list cut, and the servers
    // past the cut would belong to no group: the whole list or nothing.
    if (!list || strlen(list) > sizeof(NvrGroupRow::MNvrIdList) - 1)
        return -1;
    SqlStatement s(m_Database, 2048);
    s.Raw("UPDATE qmgroup SET MNvrIdList = ").Text(list).Raw(" WHERE MNvrGroupID = ").Int(id);
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBModifyGroupNameByID(int id, const char *name)
{
    SqlStatement s(m_Database, 2048);
    // Raw carries fixed SQL in these statements, while caller values enter through Text and Int; a
    // new condition should keep to the same split.
    s.Raw("UPDATE qmgroup SET MNvrGroupName = ").Text(name).Raw(" WHERE MNvrGroupID = ").Int(id);
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBGetGroupIDByName(const char *name, DBReadStatus *status)
{
    SqlStatement s(m_Database, 2048);
    s.Raw("SELECT MNvrGroupID FROM qmgroup WHERE MNvrGroupName = ").Text(name);
    return ReadId(m_Database, s, status);
}

int CMySQLConfig::DBGetGroupCount(DBReadStatus *status)
{
    SqlStatement s(m_Database);
    s.Raw("select count(*) from qmgroup");
    // count(*) yields one row with one integer, the same shape as an id lookup, so ReadId can
    // fetch it.
    return ReadId(m_Database, s, status);
}

// ---- favourites ----------------------------------------------------------------------

int CMySQLConfig::DBAddFavorites(const FavoritesRow *row)
{
    return InsertRecordWithKey(m_Database, kFavoritesTable, row, 1, kFavoritesLast);
}

int CMySQLConfig::DBGetFavoritesCount(DBReadStatus *status)
{
    SqlStatement s(m_Database);
    s.Raw("select count(*) from qmfavorites");
    return ReadId(m_Database, s, status);
}

// The search has no user condition, so a name that two users have given can match either one's
// favourite.
int CMySQLConfig::DBGetFavoritesIDByName(const char *name, DBReadStatus *status)
{
    SqlStatement s(m_Database, 2048);
    s.Raw("SELECT MFavoritesID FROM qmfavorites WHERE MFavoritesName = ").Text(name);
    return ReadId(m_Database, s, status);
}

// MUserID is not selected; SetArgumentField writes userId into the records instead. With -1, which
// reads the favourites of all users, the records therefore hold -1 and not their owner.
int CMySQLConfig::DBGetAllFavorites(int userId, cv_list_t *list, DBReadStatus *status)
{
    ArgumentField user = {&kFavoritesTable, "MUserID", userId};
    SqlStatement s(m_Database);
    s.Raw("SELECT MFavoritesID, MFavoritesName, MViewNum FROM qmfavorites");
    if (userId != -1)
        s.Raw(" WHERE MUserID = ").Int(userId);
    s.Raw(" ORDER BY MFavoritesID");
    return ReadList(m_Database, s, kFavoritesTable, list, NULL, NULL, status, SetArgumentField, &user);
}

int CMySQLConfig::DBGetFavoritesByID(int id, FavoritesRow *row, DBReadStatus *status)
{
    SqlStatement s(m_Database);
    s.Raw("SELECT MUserID, MFavoritesName, MViewNum FROM qmfavorites WHERE MFavoritesID = ").Int(id);
    int rc = ReadSingle(m_Database, s, kFavoritesTable, row, status);
    if (rc == 0)
        row->MFavoritesID = id;
    return rc;
}

// Overwrites columns 1 to kFavoritesLast, so row must be complete: a field left at zero replaces
// the stored value. The record is chosen by id, not by the key in row.
int CMySQLConfig::DBModifyFavoritesByID(int id, const FavoritesRow *row)
{
    return UpdateRecordWhere(m_Database, kFavoritesTable, row, 1, kFavoritesLast, "MFavoritesID", id);
}

// A userId above 0 restricts the delete to that user's favourite; 0 or less deletes by key alone.
// The statement names qmfavorites only; DBDeleteFavoritesItemByFavoritesID removes the items.
int CMySQLConfig::DBDeleteFavoritesByID(int id, int userId)
{
    SqlStatement s(m_Database);
    s.Raw("DELETE FROM qmfavorites WHERE MFavoritesID = ").Int(id);
    if (userId > 0)
        s.Raw(" AND MUserID = ").Int(userId);
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBAddFavoritesItem(const FavoritesItemRow *row)
{
    return InsertRecordWithKey(m_Database, kFavoritesItemTable, row, 1, kItemLast);
}

int CMySQLConfig::DBGetFavoritesItemCount(int favoritesId, DBReadStatus *status)
{
    SqlStatement s(m_Database);
    s.Raw("select count(*) from qmfavoritesitem where MFavoritesID = ").Int(favoritesId);
    return ReadId(m_Database, s, status);
}

// The WHERE makes MFavoritesID the same for each row, so it is left out of the SELECT and set from
// the argument.
int CMySQLConfig::DBGetFavoritesItemsByFavoritesID(int favoritesId, cv_list_t *list, DBReadStatus *status)
{
    ArgumentField favorite = {&kFavoritesItemTable, "MFavoritesID", favoritesId};
    SqlStatement s(m_Database);
    s.Raw("SELECT MItemID, MChannelID, MViewIndex FROM qmfavoritesitem WHERE MFavoritesID = ").Int(favoritesId);
    s.Raw(" ORDER BY MItemID");
    return ReadList(m_Database, s, kFavoritesItemTable, list, NULL, NULL, status, SetArgumentField, &favorite);
}

int CMySQLConfig::DBDeleteFavoritesItemByFavoritesID(int favoritesId)
{
    return DeleteWhere(m_Database, kFavoritesItemTable, "MFavoritesID", favoritesId);
}

int CMySQLConfig::DBDeleteFavoritesItemByID(int id)
{
    return DeleteWhere(m_Database, kFavoritesItemTable, "MItemID", id);
}

int CMySQLConfig::DBDeleteFavoritesItemByChannelID(int channelId)
{
    return DeleteWhere(m_Database, kFavoritesItemTable, "MChannelID", channelId);
}

// Needs the server's rows in qmnvrchannel: once they are deleted, the inner SELECT finds no
// channels and the favourites' items stay behind, so this call must come first.
int CMySQLConfig::DBDeleteFavoritesItemByNvrID(int nvrId)
{
    // One statement: a failed read of the channels can no longer pass for a
    // server without channels.
    SqlStatement s(m_Database);
    s.Raw("DELETE FROM qmfavoritesitem WHERE MChannelID IN ");
    s.Raw("(SELECT MNvrChannelID FROM qmnvrchannel WHERE MNvrID = ").Int(nvrId).Raw(")");
    return RunWrite(m_Database, s);
}

// ---- servers on group maps -------------------------------------------------------------

int CMySQLConfig::DBAddNvrMapLocation(const NvrLocationRow *row)
{
    return InsertRecord(m_Database, kNvrLocationTable, row, 1, kLocationLast);
}

// Rewrites the columns after the key, MNVRID and MGroupID among them, so row must carry these as
// well as the position.
int CMySQLConfig::DBModifyNvrMapLocationByNvrID(int nvrId, const NvrLocationRow *row)
{
    return UpdateRecordWhere(m_Database, kNvrLocationTable, row, 1, kLocationLast, "MNVRID", nvrId);
}

// As with the favourites, the column fixed by the WHERE is filled from the argument. This is the
// one list read here that passes the caller's mutex and count on to ReadList; the others pass
// NULL.
int CMySQLConfig::DBGetNvrMapLocationsByGroupID(cv_list_t *list, cv_mutex_t *mutex, int *count, int groupId,
                                                DBReadStatus *status)
{
    ArgumentField group = {&kNvrLocationTable, "MGroupID", groupId};
    SqlStatement s(m_Database);
    s.Raw("SELECT MLocationID, MNVRID, MLStartX, MLStartY FROM qmmaplocation WHERE MGroupID = ").Int(groupId);
    s.Raw(" ORDER BY MLocationID");
    return ReadList(m_Database, s, kNvrLocationTable, list, mutex, count, status, SetArgumentField, &group);
}

// MGroupID is not among the columns read, and no argument supplies it as in the read by group, so
// a caller cannot take the server's group from this result.
int CMySQLConfig::DBGetNvrMapLocationByNvrID(int nvrId, NvrLocationRow *row, DBReadStatus *status)
{
    SqlStatement s(m_Database);
    s.Raw("SELECT MLocationID, MNVRID, MLStartX, MLStartY FROM qmmaplocation WHERE MNVRID = ").Int(nvrId);
    s.Raw(" ORDER BY MLocationID");
    return ReadSingle(m_Database, s, kNvrLocationTable, row, status);
}

// Clears the server's place on whichever group map holds it, as the condition names no group.
int CMySQLConfig::DBDeleteMapLocationByNvrID(int nvrId)
{
    return DeleteWhere(m_Database, kNvrLocationTable, "MNVRID", nvrId);
}

} // namespace clientcore

// Statements on the network drives qmnetstorage, the ONVIF login tests
// qmonvifcheck, the device search results qmonvifsearch, the e-map tables
// qmmap and qmmaplocation, and the few on tables of the client's database.
#include "DBLayer.h"

using namespace dblayer;

namespace {

// The key of the first row, -1 when there is none.
int ReadKey(CMySqlDatabase &db, const SqlStatement &s)
{
    int key = -1;
    if (ReadNumber(db, s, &key) != 0)
        return -1;
    return key;
}

} // namespace

int CMySQLConfig::DBAddNasMap(const NasMapInfo *info)
{
    if (!info)
        return -1;
    SqlStatement s(m_Database, BoundFor<NasMapInfo>());
    s.Raw("INSERT INTO qmnetstorage (");
    AppendColumns(s, kNasMapTable, 1, 5);
    s.Raw(") VALUES (");
    AppendValues(s, kNasMapTable, info, 1, 5);
    s.Raw(")");
    return RunInsertWithKey(m_Database, s);
}

int CMySQLConfig::DBGetNasMapByID(int id, NasMapInfo *out)
{
    SqlStatement s(m_Database);
    s.Raw("SELECT ");
    AppendColumns(s, kNasMapTable, 0, 5);
    s.Raw(" FROM qmnetstorage WHERE MNasID = ").Int(id);
    return ReadSingle(m_Database, s, kNasMapTable, out);
}

int CMySQLConfig::DBGetNasMapByUnit(const char *unit, NasMapInfo *out)
{
    SqlStatement s(m_Database, 2048);
    s.Raw("SELECT ");
    AppendColumns(s, kNasMapTable, 0, 5);
    s.Raw(" FROM qmnetstorage WHERE MUnit = ").Text(unit);
    return ReadSingle(m_Database, s, kNasMapTable, out);
}

int CMySQLConfig::DBGetNasMapByPath(const char *path, NasMapInfo *out, int excludeID)
{
    SqlStatement s(m_Database, 2048);
    s.Raw("SELECT ");
    AppendColumns(s, kNasMapTable, 0, 5);
    s.Raw(" FROM qmnetstorage WHERE MMapPath = ").Text(path);
    if (excludeID >= 0)
        s.Raw(" AND MNasID <> ").Int(excludeID);
    return ReadSingle(m_Database, s, kNasMapTable, out);
}

int CMySQLConfig::DBGetAllNasMap(cv_list_t *list, cv_mutex_t *mutex, int *count)
{
    SqlStatement s(m_Database);
    s.Raw("SELECT ");
    AppendColumns(s, kNasMapTable, 0, 5);
    s.Raw(" FROM qmnetstorage");
    return ReadList(m_Database, s, kNasMapTable, sizeof(NasMapInfo), list, mutex, count);
}

int CMySQLConfig::DBModifyNasMapMapped(int id, int value)
{
    SqlStatement s(m_Database);
    s.Raw("UPDATE qmnetstorage SET MMapped = ").Int(value).Raw(" WHERE MNasID = ").Int(id);
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBDeleteNasMapByID(int id)
{
    SqlStatement s(m_Database);
    s.Raw("DELETE FROM qmnetstorage WHERE MNasID = ").Int(id);
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBGetAllPendingOnvifCheck(OnvifCheckInfo **checks, int *count)
{
    SqlStatement s(m_Database);
    s.Raw("SELECT MCheckID, MClientIP, MOnvifIP, MOnvifPort, MUsername, MPassword, MCheckStatus, MCheckResult");
    s.Raw(" FROM qmonvifcheck WHERE MCheckStatus = 0");
    return ReadArray(m_Database, s, kOnvifCheckTable, checks, count);
}

int CMySQLConfig::DBModifyOnvifCheckResult(int id, int result)
{
    SqlStatement s(m_Database);
    s.Raw("UPDATE qmonvifcheck SET MCheckStatus = 1, MCheckResult = ").Int(result);
    s.Raw(" WHERE MCheckID = ").Int(id);
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBModifyOnvifCheckModel(int id, const char *model)
{
    SqlStatement s(m_Database, 2048);
    s.Raw("UPDATE qmonvifcheck SET MModel = ").Text(model).Raw(" WHERE MCheckID = ").Int(id);
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBDeleteOnvifCheckByID(int id)
{
    SqlStatement s(m_Database);
    s.Raw("DELETE FROM qmonvifcheck WHERE MCheckID = ").Int(id);
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBDeleteAllOnvifSearch()
{
    SqlStatement s(m_Database);
    s.Raw("truncate table qmonvifsearch");
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBAddOnvifSearch(const OnvifSearchInfo *info)
{
    if (!info)
        return -1;
    SqlStatement s(m_Database, BoundFor<OnvifSearchInfo>());
    s.Raw("INSERT INTO qmonvifsearch (");
    AppendColumns(s, kOnvifSearchTable, 1, 4);
    s.Raw(") VALUES (");
    AppendValues(s, kOnvifSearchTable, info, 1, 4);
    s.Raw(")");
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBGetAllOnvifSearch(cv_list_t *list, cv_mutex_t *mutex, int *count)
{
    SqlStatement s(m_Database);
    s.Raw("SELECT ");
    AppendColumns(s, kOnvifSearchTable, 0, 4);
    s.Raw(" FROM qmonvifsearch");
    return ReadList(m_Database, s, kOnvifSearchTable, sizeof(OnvifSearchInfo), list, mutex, count);
}

int CMySQLConfig::DBClearMap()
{
    SqlStatement s(m_Database);
    s.Raw("truncate table qmmap");
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBGetMapFileName(char *name)
{
    SqlStatement s(m_Database);
    s.Raw("SELECT MFileName FROM qmmap LIMIT 1");
    CMySqlRecordset rs(m_Database.QuerySQL(s.sql()));
    if (!rs.GetRow())
        return -1;
    if (name && rs.GetRow()[0])
        CopyText(name, 256, rs.GetRow()[0]);
    return 0;
}

int CMySQLConfig::DBAddIpcMapLocation(const IpcLocationInfo *info)
{
    if (!info)
        return -1;
    SqlStatement s(m_Database);
    s.Raw("INSERT INTO qmmaplocation (MIPCID, MLStartX, MLStartY) VALUES (").Int(info->MIPCID).Raw(", ");
    s.Int(info->MLStartX).Raw(", ").Int(info->MLStartY).Raw(")");
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBGetAllIpcMapLocation(cv_list_t *list, cv_mutex_t *mutex, int *count)
{
    SqlStatement s(m_Database);
    s.Raw("SELECT MLocationID, MIPCID, MLStartX, MLStartY FROM qmmaplocation");
    return ReadList(m_Database, s, kIpcLocationTable, sizeof(IpcLocationInfo), list, mutex, count);
}

int CMySQLConfig::DBDeleteMapLocationByIpcID(int ipcId)
{
    SqlStatement s(m_Database);
    s.Raw("DELETE FROM qmmaplocation WHERE MIPCID = ").Int(ipcId);
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBDeleteMapLocationByID(int id)
{
    SqlStatement s(m_Database);
    s.Raw("DELETE FROM qmmaplocation WHERE MLocationID = ").Int(id);
    return RunWrite(m_Database, s);
}

// ---- tables of the client's database ------------------------------------------

int CMySQLConfig::DBAddCmsUser(const ClientUserRow *row)
{
    if (!row)
        return -1;
    SqlStatement s(m_Database, BoundFor<ClientUserRow>());
    s.Raw("INSERT INTO qmuser (");
    AppendColumns(s, kClientUserTable, 1, 8);
    s.Raw(") VALUES (");
    AppendValues(s, kClientUserTable, row, 1, 8);
    s.Raw(")");
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBGetCmsUserByNameAndPassword(const char *name, const char *password, ClientUserRow *out)
{
    if (!name || !password || !out)
        return -1;
    SqlStatement s(m_Database, 4096);
    s.Raw("SELECT MUserID, MAuthority, MViewNum, MLastLoginTime, MLastQuitTime, MLoginTime, MNvrIDList");
    s.Raw(" FROM qmuser WHERE BINARY MCmsName = ").Text(name).Raw(" AND BINARY MCmsPassword = ").Text(password);
    if (!s.ok())
        return -1;
    CMySqlRecordset rs(m_Database.QuerySQL(s.sql()));
    if (!rs.GetRow())
        return -1;
    CopyText(out->MCmsName, sizeof(out->MCmsName), name);
    CopyText(out->MCmsPassword, sizeof(out->MCmsPassword), password);
    for (; rs.GetRow(); rs.FetchRow())
        ReadRecord(kClientUserTable, rs, out);
    return 0;
}

int CMySQLConfig::DBGetCmsUserIDByNameAndPassword(const char *name, const char *password)
{
    SqlStatement s(m_Database, 4096);
    s.Raw("SELECT MUserID FROM qmuser WHERE BINARY MCmsName = ").Text(name);
    s.Raw(" AND BINARY MCmsPassword = ").Text(password);
    return ReadKey(m_Database, s);
}

int CMySQLConfig::DBGetNvrIDByIP(const char *address)
{
    SqlStatement s(m_Database, 2048);
    s.Raw("SELECT MNvrID FROM qmnvr WHERE MNvrIP = ").Text(address);
    return ReadKey(m_Database, s);
}

int CMySQLConfig::DBDeleteNvrInfoByNvrID(int id)
{
    SqlStatement s(m_Database);
    s.Raw("DELETE FROM qmnvr WHERE MNvrID = ").Int(id);
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBDeleteNvrChannelByID(int id)
{
    SqlStatement s(m_Database);
    s.Raw("DELETE FROM qmnvrchannel WHERE MNvrChannelID = ").Int(id);
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBGetCarouselIDByName(const char *name)
{
    SqlStatement s(m_Database, 2048);
    s.Raw("SELECT MCarouselID FROM qmcarousel WHERE MCarouselName = ").Text(name);
    return ReadKey(m_Database, s);
}

int CMySQLConfig::DBDeleteCarouselByID(int id)
{
    SqlStatement s(m_Database);
    s.Raw("DELETE FROM qmcarousel WHERE MCarouselID = ").Int(id);
    return RunWrite(m_Database, s);
}

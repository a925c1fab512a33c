#include "RecordIndex.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "CMySQLConfig.h"
#include "CMySqlDatabase.h"

namespace camera {

namespace {

const char kColumns[] = "MFileID, MFileType, MFileName, MFilePath, MDuration, MStartDate, MStopDate, MIPCID, MType";

void CopyField(char *dst, size_t size, const char *src)
{
    if (!src)
        return;
    size_t n = strlen(src);
    if (n >= size) {
        n = size - 1;
        // Cut at a character boundary.
        while (n > 0 && ((unsigned char)src[n] & 0xC0) == 0x80)
            --n;
    }
    memcpy(dst, src, n);
    dst[n] = 0;
}

int IntField(const CMySqlRecordset &rs, const char *name)
{
    const char *v = rs.GetField(name);
    return v ? atoi(v) : 0;
}

int ReadRows(const std::string &sql, std::vector<RecordFileDBInfo> *rows)
{
    rows->clear();
    CMySqlDatabase &db = g_DBConfig.Connection();
    MYSQL_RES *res = db.QuerySQL(sql.c_str());
    if (!res)
        return -1;
    CMySqlRecordset rs(res);
    for (; rs.GetRow(); rs.FetchRow()) {
        RecordFileDBInfo r{};
        r.MFileID = IntField(rs, "MFileID");
        r.MFileType = IntField(rs, "MFileType");
        CopyField(r.MFileName, sizeof r.MFileName, rs.GetField("MFileName"));
        CopyField(r.MFilePath, sizeof r.MFilePath, rs.GetField("MFilePath"));
        r.MDuration = IntField(rs, "MDuration");
        CopyField(r.MStartDate, sizeof r.MStartDate, rs.GetField("MStartDate"));
        CopyField(r.MStopDate, sizeof r.MStopDate, rs.GetField("MStopDate"));
        r.MIPCID = IntField(rs, "MIPCID");
        r.MType = IntField(rs, "MType");
        rows->push_back(r);
    }
    return 0;
}

bool Escape(const std::string &text, std::string *out)
{
    std::vector<char> buf(text.size() * 2 + 1);
    if (!g_DBConfig.Connection().EscapeString(buf.data(), buf.size(), text.c_str()))
        return false;
    *out = buf.data();
    return true;
}

int Count(const std::string &sql)
{
    MYSQL_RES *res = g_DBConfig.Connection().QuerySQL(sql.c_str());
    if (!res)
        return -1;
    CMySqlRecordset rs(res);
    MYSQL_ROW row = rs.GetRow();
    return row && row[0] ? atoi(row[0]) : 0;
}

}  // namespace

int ReadRecordRowsAfter(int afterId, int limit, std::vector<RecordFileDBInfo> *rows)
{
    char sql[512];
    snprintf(sql, sizeof sql, "SELECT %s FROM qmrecordfile WHERE MFileID > %d ORDER BY MFileID LIMIT %d", kColumns,
             afterId, limit);
    return ReadRows(sql, rows);
}

int ReadVideoRowsAtOrBefore(const std::string &bound, int afterId, int limit,
                            std::vector<RecordFileDBInfo> *rows)
{
    std::string escaped;
    if (!Escape(bound, &escaped))
        return -1;
    char head[512];
    snprintf(head, sizeof head, "SELECT %s FROM qmrecordfile WHERE MFileType = 1 AND MFileID > %d AND MStartDate <= '",
             kColumns, afterId);
    char tail[64];
    snprintf(tail, sizeof tail, "' ORDER BY MFileID LIMIT %d", limit);
    return ReadRows(std::string(head) + escaped + tail, rows);
}

int CountRowsOfPath(const std::string &storedPath)
{
    std::string escaped;
    if (!Escape(storedPath, &escaped))
        return -1;
    return Count("SELECT COUNT(*) FROM qmrecordfile WHERE MFilePath = '" + escaped + "'");
}

int CountCameraRows()
{
    return Count("SELECT COUNT(*) FROM qmipc");
}

}  // namespace camera

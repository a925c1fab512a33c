// Connection parameters of a test database and a first-value query, for the
// connection's own tests.
#pragma once

#include <string.h>

#include <string>

#include "CMySqlDatabase.h"
#include "TestDatabase.h"

inline DBConnectParams ParamsFor(const testsupport::TestDatabase &db, const char *dbname)
{
    DBConnectParams p;
    memset(&p, 0, sizeof(p));
    strcpy(p.szHost, "127.0.0.1");
    p.nPort = db.port();
    strcpy(p.szUser, "root");
    strncpy(p.szPassword, db.password().c_str(), sizeof(p.szPassword) - 1);
    strcpy(p.szDBName, dbname);
    return p;
}

// The first column of the first row, "<none>" when there is none.
inline std::string FirstValue(CMySqlDatabase &conn, const char *sql)
{
    CMySqlRecordset rs(conn.QuerySQL(sql));
    if (!rs.GetRow() || rs.GetFieldCount() < 1 || !rs.GetRow()[0])
        return "<none>";
    return rs.GetRow()[0];
}

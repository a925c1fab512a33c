// Rows a map test stands on, written straight into the private MariaDB: a
// server of the local database whose "orvserver" is the same MariaDB, its
// account there, its cameras and channels, and groups.
#pragma once

#include <stdlib.h>

#include <string>

#include "TestDatabase.h"

namespace maptest {

inline int LastId(const testsupport::TestDatabase &db, const char *table, const char *key)
{
    return atoi(db.Scalar(std::string("SELECT MAX(") + key + ") FROM " + table).c_str());
}

// Every table a map test writes, emptied.
inline void EmptyMapTables(const testsupport::TestDatabase &db)
{
    db.Truncate({"orvclient.qmnvr", "orvclient.qmnvrchannel", "orvclient.qmgroup", "orvclient.qmmaplocation",
                 "orvclient.qmlog", "orvserver.qmipc", "orvserver.qmuser", "orvserver.qmmaplocation",
                 "orvserver.qmmap"});
}

// A server row (status 1 connected) whose client account is account.
inline int AddServer(const testsupport::TestDatabase &db, const std::string &name, const std::string &account,
                     int status = 1)
{
    db.Sql("INSERT INTO orvclient.qmnvr (MNvrIP, MNvrName, MNvrPort, MSqlPort, MRtspPort, MNvrUser, MNvrPassword, "
           "MAuthority, MStatus, MDevType) VALUES ('127.0.0.1', " + testsupport::Quote(name) + ", 0, " +
           std::to_string(db.port()) + ", 0, " + testsupport::Quote(account) + ", '', 0, " +
           std::to_string(status) + ", 0)");
    return LastId(db, "orvclient.qmnvr", "MNvrID");
}

// A camera of the server database and its local channel; the camera's id.
inline int AddCamera(const testsupport::TestDatabase &db, int serverId, const std::string &name, int enable = 1,
                     int channelStatus = 1, int *channelId = nullptr)
{
    db.Sql("INSERT INTO orvserver.qmipc (MIPCName, MIPCIP, MEnable, MIndex) VALUES (" + testsupport::Quote(name) +
           ", '10.0.0.9', " + std::to_string(enable) + ", 1)");
    int ipc = LastId(db, "orvserver.qmipc", "MIPCID");
    db.Sql("INSERT INTO orvclient.qmnvrchannel (MNvrIpcID, MNvrIpcName, MNvrID, MStatus) VALUES (" +
           std::to_string(ipc) + ", " + testsupport::Quote(name) + ", " + std::to_string(serverId) + ", " +
           std::to_string(channelStatus) + ")");
    if (channelId)
        *channelId = LastId(db, "orvclient.qmnvrchannel", "MNvrChannelID");
    return ipc;
}

inline int AddGroup(const testsupport::TestDatabase &db, const std::string &name, const std::string &servers)
{
    db.Sql("INSERT INTO orvclient.qmgroup (MNvrGroupName, MNvrIdList, MUserID) VALUES (" + testsupport::Quote(name) +
           ", " + testsupport::Quote(servers) + ", 0)");
    return LastId(db, "orvclient.qmgroup", "MNvrGroupID");
}

} // namespace maptest

// The statements of the camera search on a server's database that the
// client's access object does not have: the found devices (qmonvifsearch),
// and the credential-check requests of a set of keys (the access object
// inserts and deletes them by key). Callers pass plain
// UTF-8; texts are escaped by the connection.
#ifndef CLIENTCORE_CAMERASEARCHSTATEMENTS_H
#define CLIENTCORE_CAMERASEARCHSTATEMENTS_H

#include <vector>

#include "CMySQLConfig.h"

namespace clientcore {

// Every row of qmonvifsearch in the server's order (MOnvifID): 0 (rows may be
// none), -1 when the read failed.
int DBGetAllOnvifSearch(CMySQLConfig &db, std::vector<OnvifSearchInfo> *rows);
// The requests of these MCheckIDs that still exist, in id order: 0, or -1
// when the read failed (rows left empty).
int DBGetOnvifChecksByIDs(CMySQLConfig &db, const std::vector<int> &ids, std::vector<OnvifCheckInfo> *rows);

} // namespace clientcore

#endif

// The statements of the camera search on a server's database that the
// client's access object does not have: the found devices (qmonvifsearch),
// a credential-check request inserted with its key and read and deleted by
// key, and the camera row an accepted check becomes. Callers pass plain
// UTF-8; texts are escaped by the connection.
#ifndef CLIENTCORE_CAMERASEARCHSTATEMENTS_H
#define CLIENTCORE_CAMERASEARCHSTATEMENTS_H

#include <vector>

#include "CMySQLConfig.h"

namespace clientcore {

// Every row of qmonvifsearch in the server's order (MOnvifID): 0 (rows may be
// none), -1 when the read failed.
int DBGetAllOnvifSearch(CMySQLConfig &db, std::vector<OnvifSearchInfo> *rows);
// The request's new MCheckID, or -1 when it was not inserted.
int DBAddOnvifCheckWithKey(CMySQLConfig &db, const OnvifCheckInfo *row);
// The requests of these MCheckIDs that still exist, in id order: 0, or -1
// when the read failed (rows left empty).
int DBGetOnvifChecksByIDs(CMySQLConfig &db, const std::vector<int> &ids, std::vector<OnvifCheckInfo> *rows);
int DBDeleteOnvifCheckByID(CMySQLConfig &db, int id);
// A new camera row (MIPCID made by the database): its id, or -1.
int DBAddIpcWithKey(CMySQLConfig &db, const IpcDevInfo *row);

} // namespace clientcore

#endif

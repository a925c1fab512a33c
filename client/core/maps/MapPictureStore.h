// A server map's picture in the server's own database (qmmap, one row) and
// its cache file on this computer.
//
// Every exchange opens a connection of its own to "orvserver" with 5 s
// time-outs, so a server that stops answering costs at most that and never
// blocks the frame's shared connection. A picture is stored by one bound
// statement (the row updated, or inserted when there is none) under a lock
// that the clients share, after it was checked against what the server
// takes; nothing is deleted first, so a failed store keeps the old picture.
// A cache file is written under a temporary name and renamed when whole.
//
// Any thread; the functions share nothing but the files they are given.
#ifndef CLIENTCORE_MAPPICTURESTORE_H
#define CLIENTCORE_MAPPICTURESTORE_H

#include <functional>
#include <string>

namespace clientcore {

// Where a server's "orvserver" answers and the account to use there.
struct MapDbEndpoint {
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
};

// The cache file's name of a server: "<address>_<database port>.bmp", every
// character of the address but letters, digits, '.' and '-' made '_' (the
// address comes from a database: it never names another folder).
std::string MapCacheFileName(const std::string &address, int dbPort);

// What the server leaves for a picture: its max_allowed_packet less 1 MiB
// for the statement around it. -1 (error filled) when it cannot be asked.
long long MapPictureLimit(const MapDbEndpoint &db, std::string *error);

enum class MapStore {
    Stored,
    Unreachable,   // no connection, or the server stopped answering
    TooBig,        // over MapPictureLimit (limit filled)
    Busy,          // another client held the map's lock past the time-out
    Failed,        // the statement was refused
};
struct MapStoreResult {
    MapStore status = MapStore::Failed;
    long long limit = 0;
    std::string error;
};

// Stores bytes as the server's map picture with name as MFileName.
MapStoreResult StoreMapPicture(const MapDbEndpoint &db, const std::string &name, const std::string &bytes);

// The server's picture, the last row read as the shown one: found false
// when the table is empty. false (error filled) when it cannot be read.
bool MapPictureDigest(const MapDbEndpoint &db, bool *found, long long *length, std::string *md5, std::string *error);

enum class MapFetch {
    Unchanged,   // the cache holds the server's picture
    Fetched,     // the cache was written anew
    Removed,     // the server has no picture any more: the cache went
    None,        // neither has one
    Failed,      // the server could not be read; the cache is as it was
};
// Brings the cache file at path in line with the server: the server's
// LENGTH and MD5 of the picture against the file's, the picture fetched on a
// difference.
MapFetch RefreshMapCache(const MapDbEndpoint &db, const std::string &path, std::string *error);

// Fetches the server's picture (in pieces of 1024 bytes) into the file at
// path. 1 written, 0 the table is empty (the file untouched), -1 failed.
int DownloadMapImage(const MapDbEndpoint &db, const std::string &path, std::string *error);

// Writes bytes to path through a temporary file in the same folder. 0 or -1.
int WriteFileWhole(const std::string &path, const std::string &bytes);
// The file's length and MD5 (lower-case hex); false when it cannot be read.
bool FileDigest(const std::string &path, long long *length, std::string *md5);

// Tests: run when a store holds the clients' lock, before its statement.
void SetMapStoreLockedHook(std::function<void()> hook);

} // namespace clientcore

#endif

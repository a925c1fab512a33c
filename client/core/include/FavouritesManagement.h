// The favourites management dialog's rules without its window: the cameras a
// favourite lists (read through each channel's server database), which items
// go because their camera is gone, renaming in place, and deleting items.
//
// One rule with the side bar: only a camera its server no longer has (a read
// that answered with no row) removes favourite items, from every favourite.
// A camera that cannot be read now (no database object, a failed read) is
// hidden and stays stored; a camera disabled on its server stays listed as
// unavailable.
//
// Threads: the UI thread (the statements block for at most a database's
// time-out each).
#ifndef CLIENTCORE_FAVOURITESMANAGEMENT_H
#define CLIENTCORE_FAVOURITESMANAGEMENT_H

#include <string>
#include <vector>

#include "DBReadStatus.h"
#include "DBRecords.h"

namespace clientcore {

class CMainFrame;

// What becomes of one item of a favourite being listed.
enum class FavouriteItemFate {
    Shown,     // listed
    Hidden,    // not listed now, kept stored
    Deleted,   // the camera is gone: the channel's items leave every favourite
};

// haveDb: the frame holds a database object for the channel's server;
// channelRead / cameraRead: how reading the channel row and the server's
// camera row went (Rows when found).
FavouriteItemFate DecideFavouriteItem(DBReadStatus channelRead, bool haveDb, DBReadStatus cameraRead);

// One row of the items list.
struct FavouriteItemView {
    FavoritesItemRow item = {};
    int serverId = 0;
    int ipcId = 0;
    int ipcType = 0;
    std::string name;        // MIPCName (UTF-8)
    std::string ip;
    std::string model;
    int viewIndex = 0;       // MViewIndex + 1
    bool normal = false;     // "Normal": channel on and camera enabled; else "Unable"
};

enum class FavouriteRename {
    Unchanged,   // empty, or the name it has
    Renamed,
    Taken,       // another favourite has it
    TooLong,     // over the column's 255 bytes
    Failed,      // the write failed: the stored name stays
};

class CMySQLConfig;

// The in-place rename on the client's database, the whole UTF-8 name
// compared and stored.
FavouriteRename RenameFavourite(CMySQLConfig &local, int favouriteId, const std::string &utf8);

class CFavouritesManagement {
public:
    explicit CFavouritesManagement(CMainFrame &frame) : m_Frame(frame) {}

    // Every favourite of every user, in id order.
    std::vector<FavoritesRow> Favourites();
    // The listed cameras of a favourite in MItemID order; the items of
    // cameras gone are deleted on the way (their channel ids in *deleted).
    std::vector<FavouriteItemView> Items(int favouriteId, std::vector<int> *deleted = nullptr);
    FavouriteRename Rename(int favouriteId, const std::string &utf8);
    // 0, or -1 when the item stays stored.
    int DeleteItem(int itemId);

private:
    CMainFrame &m_Frame;
};

} // namespace clientcore

#endif

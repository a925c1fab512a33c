/*
 * Lists a favourite's cameras for management and carries out renames and item deletions. The
 * favourites and their items are in the local database, while each camera's details are read from
 * the database of the server that its channel names. Building the list therefore also checks the
 * items: one whose camera is surely missing on its server is removed locally, and one that could
 * not be read is only left out.
 */
#include "FavouritesManagement.h"

#include <string.h>

#include <algorithm>

#include "CMainFrame.h"
#include "ClientDebugPrint.h"
#include "LiveFavourites.h"
#include "RowList.h"

namespace clientcore {

// The order of the tests protects stored items. Without a channel row or a server database the
// camera was never looked up, so nothing can be said about it and the item is only hidden. Deleted
// needs a lookup that ran and found no row; a failed lookup, for example during a network outage,
// gives Hidden.
FavouriteItemFate DecideFavouriteItem(DBReadStatus channelRead, bool haveDb, DBReadStatus cameraRead)
{
    if (channelRead != DBReadStatus::Rows || !haveDb)
        return FavouriteItemFate::Hidden;
    if (cameraRead == DBReadStatus::NoRow)
        return FavouriteItemFate::Deleted;
    return cameraRead == DBReadStatus::Rows ? FavouriteItemFate::Shown : FavouriteItemFate::Hidden;
}

std::vector<FavoritesRow> CFavouritesManagement::Favourites()
{
    std::vector<FavoritesRow> rows = CLiveFavourites(m_Frame.LocalDB()).All();
    std::sort(rows.begin(), rows.end(),
              [](const FavoritesRow &a, const FavoritesRow &b) { return a.MFavoritesID < b.MFavoritesID; });
    return rows;
}

// Returns the items that can be shown now and, if deleted is given, replaces its content with the
// channel ids removed in this call. With an id below 1 it returns early and leaves deleted
// untouched.
std::vector<FavouriteItemView> CFavouritesManagement::Items(int favouriteId, std::vector<int> *deleted)
{
    std::vector<FavouriteItemView> out;
    if (favouriteId < 1)
        return out;
    CMySQLConfig &local = m_Frame.LocalDB();
    RowList items;
    local.DBGetFavoritesItemsByFavoritesID(favouriteId, items.list);
    std::vector<int> gone;
    for (const FavoritesItemRow &item : items.Rows<FavoritesItemRow>()) {
        // The rows were read before any deletion, and a deletion goes by channel, so later rows of
        // the same channel are already gone from the database.
        if (std::find(gone.begin(), gone.end(), item.MChannelID) != gone.end())
            continue;
        NvrChannelRow channel = {};
        DBReadStatus channelRead = DBReadStatus::Failed;
        local.DBGetNvrChannelByID(item.MChannelID, &channel, &channelRead);
        CServerDatabases::Handle db;
        if (channelRead == DBReadStatus::Rows)
            db = m_Frame.GetServerDB(channel.MNvrID, 0);
        IpcDevInfo camera;
        memset(&camera, 0, sizeof camera);
        // Stays Failed when no server database was obtained, so a lookup that never ran cannot
        // pass for a missing camera.
        DBReadStatus cameraRead = DBReadStatus::Failed;
        if (db)
            db->DBGetIpcByID(channel.MNvrIpcID, &camera, &cameraRead);
        switch (DecideFavouriteItem(channelRead, db != nullptr, cameraRead)) {
        case FavouriteItemFate::Hidden:
            ClientDebugPrint(1, "favourite %d: camera of channel %d not read now; its item stays", favouriteId,
                             item.MChannelID);
            continue;
        case FavouriteItemFate::Deleted:
            ClientDebugPrint(1, "favourite %d: server %d has no camera %d; channel %d leaves every favourite",
                             favouriteId, channel.MNvrID, channel.MNvrIpcID, item.MChannelID);
            if (local.DBDeleteFavoritesItemByChannelID(item.MChannelID) == 0)
                gone.push_back(item.MChannelID);
            continue;
        case FavouriteItemFate::Shown:
            break;
        }
        FavouriteItemView view;
        view.item = item;
        view.serverId = channel.MNvrID;
        view.ipcId = channel.MNvrIpcID;
        view.ipcType = camera.MIPCType;
        view.name = camera.MIPCName;
        view.ip = camera.MIPCIP;
        view.model = camera.MModel;
        // Stored pane indexes start at 0 and the view counts from 1, so stored index 3 is shown as
        // 4.
        view.viewIndex = item.MViewIndex + 1;
        view.normal = channel.MStatus == 1 && camera.MEnable == 1;
        out.push_back(view);
    }
    if (deleted)
        *deleted = gone;
    return out;
}

FavouriteRename CFavouritesManagement::Rename(int favouriteId, const std::string &utf8)
{
    return RenameFavourite(m_Frame.LocalDB(), favouriteId, utf8);
}

FavouriteRename RenameFavourite(CMySQLConfig &local, int favouriteId, const std::string &utf8)
{
    if (utf8.empty())
        return FavouriteRename::Unchanged;
    FavoritesRow row = {};
    if (local.DBGetFavoritesByID(favouriteId, &row) != 0)
        return FavouriteRename::Failed;
    // Tested before the length and duplicate checks, so confirming the present name is never
    // refused.
    if (utf8 == row.MFavoritesName)
        return FavouriteRename::Unchanged;
    if (CheckFavouriteName(utf8) != FAVOURITE_NAME_OK)
        return FavouriteRename::TooLong;
    CLiveFavourites store(local);
    const int other = store.IdByName(utf8);
    // A match on the favourite's own id is no conflict.
    if (other > 0 && other != favouriteId)
        return FavouriteRename::Taken;
    if (store.Rename(favouriteId, utf8) != 0) {
        ClientDebugPrint(1, "Rename Favorites(%s) Failed", utf8.c_str());
        return FavouriteRename::Failed;
    }
    return FavouriteRename::Renamed;
}

int CFavouritesManagement::DeleteItem(int itemId)
{
    return m_Frame.LocalDB().DBDeleteFavoritesItemByID(itemId) == 0 ? 0 : -1;
}

} // namespace clientcore

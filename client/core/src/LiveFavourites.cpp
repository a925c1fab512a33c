/*
 * Stores live-view layouts as favourites: one row with the name, user and pane count, and one item
 * row for each channel placed in a pane. Changes that touch several rows are ordered, and undone
 * by hand where needed, so that a failure midway leaves the former layout or no new favourite as
 * far as the deletions succeed. Names pass one check before they are copied into a row.
 */
#include "LiveFavourites.h"

#include <string.h>

#include <algorithm>

#include "CMySQLConfig.h"
#include "ClientDebugPrint.h"
#include "LiveGrid.h"
#include "RowList.h"

namespace clientcore {

FavouriteNameCheck CheckFavouriteName(const std::string &utf8)
{
    if (utf8.empty())
        return FAVOURITE_NAME_EMPTY;
    // The record holds the column's 255 bytes and its terminator.
    static_assert(sizeof(FavoritesRow::MFavoritesName) == LIVE_FAVOURITE_NAME_BYTES + 1, "name column");
    // A zero byte inside the name is refused with the same result, since the stored C string would
    // end there and the name would be cut.
    if (utf8.size() > LIVE_FAVOURITE_NAME_BYTES || memchr(utf8.data(), 0, utf8.size()))
        return FAVOURITE_NAME_TOO_LONG;
    return FAVOURITE_NAME_OK;
}

namespace {

bool CopyName(const std::string &utf8, FavoritesRow *row)
{
    if (CheckFavouriteName(utf8) != FAVOURITE_NAME_OK)
        return false;
    // Clearing the whole field first supplies the terminator, also for a name of the full 255
    // bytes.
    memset(row->MFavoritesName, 0, sizeof row->MFavoritesName);
    memcpy(row->MFavoritesName, utf8.data(), utf8.size());
    return true;
}

} // namespace

int CLiveFavourites::IdByName(const std::string &utf8)
{
    const int id = m_Db.DBGetFavoritesIDByName(utf8.c_str());
    // Every result that is not a positive id becomes -1, so callers need to test only one failure
    // value.
    return id > 0 ? id : -1;
}

// Builds the layout in a local and copies it at the end, so out is unchanged when the row cannot
// be read.
bool CLiveFavourites::Load(int id, LiveFavouriteLayout *out)
{
    if (id < 0 || !out)
        return false;
    LiveFavouriteLayout layout;
    if (m_Db.DBGetFavoritesByID(id, &layout.row) != 0)
        return false;
    layout.paneCount = LivePaneCountOrDefault(layout.row.MViewNum);
    RowList items;
    m_Db.DBGetFavoritesItemsByFavoritesID(id, items.list);
    for (const FavoritesItemRow &item : items.Rows<FavoritesItemRow>()) {
        NvrChannelRow channel = {};
        // Items whose channel cannot be read or has status 0 are left out of the layout but stay
        // stored.
        if (m_Db.DBGetNvrChannelByID(item.MChannelID, &channel) != 0 || channel.MStatus == 0)
            continue;
        // With 4 panes the valid indexes are 0 to 3; an item at 4, perhaps from a larger layout,
        // has no pane to go to.
        if (item.MViewIndex < 0 || item.MViewIndex >= layout.paneCount)
            continue;
        layout.panes.push_back({item.MChannelID, item.MViewIndex});
    }
    *out = layout;
    return true;
}

int CLiveFavourites::Create(const std::string &utf8, int userId)
{
    FavoritesRow row = {};
    if (!CopyName(utf8, &row))
        return -1;
    row.MViewNum = LIVE_FAVOURITE_NEW_PANES;
    row.MUserID = userId;
    const int id = m_Db.DBAddFavorites(&row);
    return id > 0 ? id : -1;
}

// Appends to ids. A favourite without items gives true and adds nothing; only a failed read gives
// false, so callers do not take an error for an empty favourite.
bool CLiveFavourites::ItemIds(int id, std::vector<int> *ids)
{
    RowList items;
    DBReadStatus status = DBReadStatus::Failed;
    m_Db.DBGetFavoritesItemsByFavoritesID(id, items.list, &status);
    if (status == DBReadStatus::Failed)
        return false;
    for (const FavoritesItemRow &item : items.Rows<FavoritesItemRow>())
        ids->push_back(item.MItemID);
    return true;
}

// Adds all the panes or reports failure: when one insert fails, the items added earlier in this
// call are deleted again.
bool CLiveFavourites::AddItems(int id, const std::vector<LiveFavouritePane> &panes)
{
    std::vector<int> added;
    for (const LiveFavouritePane &pane : panes) {
        FavoritesItemRow item = {0, pane.channelId, id, pane.paneIndex};
        const int itemId = m_Db.DBAddFavoritesItem(&item);
        if (itemId <= 0) {
            ClientDebugPrint(1, "favourite %d: an item could not be stored; %d new items removed", id,
                             (int)added.size());
            for (int undo : added)
                m_Db.DBDeleteFavoritesItemByID(undo);
            return false;
        }
        added.push_back(itemId);
    }
    return true;
}

// The new items go in first, then the row is changed, and only then are the old items deleted, so
// the old layout is still there if an earlier step fails. With old items 5 and 6 and new ones 7
// and 8, a failed row write removes 7 and 8.
int CLiveFavourites::Save(int id, int userId, int paneCount, const std::vector<LiveFavouritePane> &panes)
{
    FavoritesRow row = {};
    if (id < 0 || m_Db.DBGetFavoritesByID(id, &row) != 0)
        return -1;
    // Which items are old must be known before the new ones go in.
    std::vector<int> old;
    if (!ItemIds(id, &old) || !AddItems(id, panes))
        return -1;
    row.MUserID = userId;
    row.MViewNum = paneCount;
    if (m_Db.DBModifyFavoritesByID(id, &row) != 0) {
        ClientDebugPrint(1, "favourite %d: its row could not be written", id);
        std::vector<int> all;
        // AddItems does not return the new ids, so they are found by reading again and skipping
        // those in old. If this read fails nothing is deleted.
        if (ItemIds(id, &all))
            for (int itemId : all)
                if (std::find(old.begin(), old.end(), itemId) == old.end())
                    m_Db.DBDeleteFavoritesItemByID(itemId);
        return -1;
    }
    int rc = 0;
    // Goes on after a failure so that as many old items as possible go. A result of -1 from here
    // means the new layout is stored but an old item remains.
    for (int itemId : old)
        if (m_Db.DBDeleteFavoritesItemByID(itemId) != 0)
            rc = -1;
    return rc;
}

int CLiveFavourites::CopyAs(int sourceId, const std::string &utf8, int userId)
{
    FavoritesRow source = {};
    if (sourceId < 0 || m_Db.DBGetFavoritesByID(sourceId, &source) != 0)
        return -1;
    // The items are read before the new row is added, so a failed read leaves nothing to undo.
    RowList items;
    DBReadStatus status = DBReadStatus::Failed;
    m_Db.DBGetFavoritesItemsByFavoritesID(sourceId, items.list, &status);
    if (status == DBReadStatus::Failed)
        return -1;
    FavoritesRow row = {};
    if (!CopyName(utf8, &row))
        return -1;
    row.MViewNum = source.MViewNum;
    row.MUserID = userId;
    const int id = m_Db.DBAddFavorites(&row);
    if (id <= 0)
        return -1;
    std::vector<LiveFavouritePane> panes;
    // Copies each stored item as it is, without the filtering in Load, so an item hidden there is
    // carried into the copy.
    for (const FavoritesItemRow &item : items.Rows<FavoritesItemRow>())
        panes.push_back({item.MChannelID, item.MViewIndex});
    if (!AddItems(id, panes)) {
        // No half copy under the new name.
        m_Db.DBDeleteFavoritesByID(id, -1);
        return -1;
    }
    return id;
}

// Reads the row and changes only the name in it, so the pane count and user are written back
// unchanged.
int CLiveFavourites::Rename(int id, const std::string &utf8)
{
    FavoritesRow row = {};
    if (id < 0 || m_Db.DBGetFavoritesByID(id, &row) != 0 || !CopyName(utf8, &row))
        return -1;
    return m_Db.DBModifyFavoritesByID(id, &row);
}

int CLiveFavourites::Delete(int id)
{
    if (id < 0)
        return -1;
    // The row first: while it fails the favourite stays whole. Items left
    // behind by a failure after it belong to no favourite (ids are not reused).
    if (m_Db.DBDeleteFavoritesByID(id, -1) != 0)
        return -1;
    // The favourite itself is gone by now, so leftover items are only logged and the result is
    // still 0.
    if (m_Db.DBDeleteFavoritesItemByFavoritesID(id) != 0)
        ClientDebugPrint(1, "favourite %d deleted; its items stay behind", id);
    return 0;
}

std::vector<FavoritesRow> CLiveFavourites::All()
{
    RowList list;
    m_Db.DBGetAllFavorites(-1, list.list);
    return list.Rows<FavoritesRow>();
}

} // namespace clientcore

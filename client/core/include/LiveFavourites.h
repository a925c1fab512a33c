// Saved live layouts (qmfavorites, qmfavoritesitem) as the live page uses
// them: a name checked against what the column holds, the layout to load
// (enabled channels only, at indexes the saved count has), and the writes of
// creating, saving, copying, renaming and deleting one.
//
// Names are plain UTF-8: the statement layer escapes them once. The tables
// have no transactions, so a save writes the new items first and removes the
// old ones by id only once all of them are in: a failure leaves the
// favourite as it was.
#ifndef CLIENTCORE_LIVEFAVOURITES_H
#define CLIENTCORE_LIVEFAVOURITES_H

#include <string>
#include <vector>

#include "DBRecords.h"
#include "LiveTree.h"

namespace clientcore {

class CMySQLConfig;

#define LIVE_FAVOURITE_NEW_PANES 6
#define LIVE_FAVOURITE_NAME_CHARS 64
#define LIVE_FAVOURITE_NAME_BYTES 255

enum FavouriteNameCheck { FAVOURITE_NAME_OK = 0, FAVOURITE_NAME_EMPTY = 1, FAVOURITE_NAME_TOO_LONG = 2 };

// Whether the column can hold the name (whole, never cut).
FavouriteNameCheck CheckFavouriteName(const std::string &utf8);

// One pane of a layout.
struct LiveFavouritePane {
    int channelId = 0;
    int paneIndex = 0;
    bool operator==(const LiveFavouritePane &o) const { return channelId == o.channelId && paneIndex == o.paneIndex; }
};

struct LiveFavouriteLayout {
    FavoritesRow row = {};
    int paneCount = 0;                       // a supported count (the default for another)
    std::vector<LiveFavouritePane> panes;    // in MItemID order
};

class CLiveFavourites {
public:
    explicit CLiveFavourites(CMySQLConfig &db) : m_Db(db) {}

    // The id of the favourite with this name, -1 when none.
    int IdByName(const std::string &utf8);
    // The layout to show: false when the row cannot be read. Items of a
    // channel that cannot be read or is disabled, and items whose index the
    // count has no pane for, are left out (they stay stored).
    bool Load(int id, LiveFavouriteLayout *out);
    // A new empty favourite of 6 panes; its id, -1 on failure.
    int Create(const std::string &utf8, int userId);
    // The favourite's content becomes panes in a grid of paneCount; 0, or -1
    // with the favourite as it was.
    int Save(int id, int userId, int paneCount, const std::vector<LiveFavouritePane> &panes);
    // A copy of source under the name, with its items; the new id, -1.
    int CopyAs(int sourceId, const std::string &utf8, int userId);
    int Rename(int id, const std::string &utf8);
    // The row (any user's) and its items; -1 when the row stays.
    int Delete(int id);
    // Every favourite of every user in id order.
    std::vector<FavoritesRow> All();

private:
    bool ItemIds(int id, std::vector<int> *ids);
    // Adds the items; on a failure the ones added are removed again.
    bool AddItems(int id, const std::vector<LiveFavouritePane> &panes);

    CMySQLConfig &m_Db;
};

} // namespace clientcore

#endif

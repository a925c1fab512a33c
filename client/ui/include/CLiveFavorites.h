// The live page's favourites: loading one into the grid, saving the grid
// into one, creating, renaming, copying and deleting them, the current
// favourite and whether the grid changed since it was shown.
//
// The device tree's favourites entries are the side bar's: it hears every
// change here through the signals (an entry's icon, a new entry, a new
// name, an entry gone) and keeps its own items.
//
// Threads: the UI thread only.
#ifndef CLIENTUI_CLIVEFAVORITES_H
#define CLIENTUI_CLIVEFAVORITES_H

#include <functional>
#include <string>

#include <QObject>
#include <QString>

#include "LiveFavourites.h"

namespace clientui {

class CLiveDlg;

class CLiveFavorites : public QObject {
    Q_OBJECT

public:
    explicit CLiveFavorites(CLiveDlg &page);

    // How a name is asked (mode of CGroupName); false when cancelled. The
    // default runs the dialog.
    using NameAsker = std::function<bool(int mode, QString *name)>;
    void SetNameAsker(NameAsker asker) { m_Asker = std::move(asker); }
    // How a loaded favourite sets the main frame's live pane count (the
    // count the page reads); empty: the count stays.
    void SetPaneCountSetter(std::function<void(int)> setter) { m_SetCount = std::move(setter); }

    void LoadFavorites(int id);
    // The new favourite's id, -1 when none was made.
    int AddNewFavorites();
    // True when the grid was written into the favourite.
    bool SaveViewToFavorites(int id, bool ask);
    // The new id; 0 when cancelled, -1 when refused or failed.
    int SaveFavoritesAs(int id);
    bool RenameFavorites(int id);
    // 0 done, -1 refused or cancelled.
    int DeleteFavorites(int id, bool ask);
    // 1 when another favourite has the name (the message shown), else 0.
    int CheckFavoritesName(const std::string &utf8);
    // Icon 13 on the entry while it is the current favourite, else 9.
    void MarkFavoritesItem(int id, bool current);
    // The entry becomes the current favourite, unchanged (the tree menu's
    // step after loading or saving it).
    void MakeCurrent(int id);

    // A favourites command of the device tree's menus (LiveTreeCommand) on
    // the favourite with this id (-1: the favourites root): a new favourite
    // is shown at once, a saved one becomes the current one.
    void RunTreeCommand(int command, int id);

    int CurrentId() const { return m_nCurrent; }
    bool Modified() const { return m_bModified; }
    // The icon the entry of this favourite shows now.
    int IconOf(int id) const;
    // The page's grid changed: the current favourite counts as modified.
    void GridChanged();
    // The Save entry of the menu is greyed for the current favourite while unchanged.
    bool SaveOffered(int id) const { return !(id == m_nCurrent && !m_bModified); }

signals:
    void favoriteIcon(int id, int icon);
    void favoriteAdded(int id, const QString &name);
    void favoriteRenamed(int id, const QString &name);
    void favoriteRemoved(int id);

private:
    // The name from the dialog as UTF-8, checked; empty when cancelled or refused
    // (*refused says which).
    std::string AskName(int mode, bool *refused);
    void ClearAllViews();

    CLiveDlg &m_Page;
    clientcore::CLiveFavourites m_Store;
    NameAsker m_Asker;
    std::function<void(int)> m_SetCount;
    int m_nCurrent = -1;
    bool m_bModified = false;
};

} // namespace clientui

#endif

// The favourites management dialog ("Device Information"): every favourite
// beside the cameras of the selected one, renaming in place, deleting and
// copying favourites through the live page, deleting items, and editing a
// camera's settings. Every change is stored at once; the dialog has Cancel only.
//
// Editing a camera opens the camera sheet (tests may put their own in its
// place and say what it reports).
//
// UI thread only. Modal, on its caller's stack.
#ifndef CLIENTUI_CFAVORITESMANAGEMENT_H
#define CLIENTUI_CFAVORITESMANAGEMENT_H

#include <functional>
#include <vector>

#include <QDialog>

#include "CameraDialogs.h"
#include "FavouritesManagement.h"

class QLineEdit;
class QMenu;

namespace clientui {

class CLiveDlg;
class CReportCtrl;

#define IDC_FAV_LIST 1195
#define IDC_FAV_ITEMS 1022

enum FavoritesManagementCommand {
    FAVMNG_CMD_DELETE_FAVORITES = 32899,
    FAVMNG_CMD_RENAME_FAVORITES = 32900,
    FAVMNG_CMD_SAVE_AS = 32901,
    FAVMNG_CMD_DELETE_ITEM = 32902,
    FAVMNG_CMD_EDIT_ITEM = 32903,
};

class CFavoritesManagement : public QDialog {
    Q_OBJECT

public:
    explicit CFavoritesManagement(CLiveDlg &owner);
    ~CFavoritesManagement() override;

    // The camera settings sheet for a camera of a server: true when it
    // ended with OK or its pages report a change.
    using CameraSheet = std::function<bool(int serverId, const IpcDevInfo &camera, CameraSheetPage page)>;
    static void SetCameraSheet(CameraSheet sheet);
    // Tests answer the pop-up menus: the chosen command, 0 for none.
    static void SetMenuChooser(std::function<int(QMenu &)> chooser);

    CReportCtrl *FavoritesList() const { return m_pFavorites; }
    CReportCtrl *ItemsList() const { return m_pItems; }
    const std::vector<clientcore::FavouriteItemView> &Items() const { return m_Items; }
    // The favourite whose cameras are shown, -1 for none.
    int ShownFavorite() const { return m_nShown; }

    // Step by step as the window's events run them.
    void FillItems(int favoriteId);
    void OnFavoriteSelected(int row);
    // In-place renaming of a favourite's row: the editor (64 characters), and its end.
    QLineEdit *StartRename(int row);
    void EndRename(int row, const QString &text);
    void OnFavoritesMenu(const QPoint &global, bool onRow);
    void OnItemsMenu(const QPoint &global, bool onRow);
    void RunFavoritesCommand(int command);
    void RunItemsCommand(int command);
    void DeleteFavorites();
    void SaveAs();
    void DeleteItems();
    // Edit of the selected row, or of the first row (a double click).
    void EditItem(bool firstWhenNone);

private:
    void FillFavorites();
    int RowOfFavorite(int id) const;
    int FavoriteAt(int row) const;
    const clientcore::FavouriteItemView *ViewAt(int row) const;
    int ChooseFromMenu(QMenu &menu, const QPoint &global);

    CLiveDlg &m_Owner;
    clientcore::CFavouritesManagement m_Rules;
    CReportCtrl *m_pFavorites;
    CReportCtrl *m_pItems;
    QLineEdit *m_pEditor = nullptr;
    int m_nEditRow = -1;
    std::vector<clientcore::FavouriteItemView> m_Items;
    int m_nShown = -1;
    int m_nFocused = -1;
    bool m_bReady = false;
};

} // namespace clientui

#endif

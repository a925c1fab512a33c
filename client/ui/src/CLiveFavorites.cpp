/*
 * Runs the favourites of the live page: named layouts that record which camera sits in which pane.
 * Tree commands enter at RunTreeCommand, pass a rights check where they change stored data, go
 * through m_Store, and are reported to the tree by signals. m_nCurrent holds the favourite that
 * the grid was last loaded from or saved to, with a negative value for none, and m_bModified tells
 * that the grid has changed since. New names come in through AskName, which checks them before
 * anything is written.
 */
#include "CLiveFavorites.h"

#include <algorithm>

#include <QApplication>

#include "CClientContext.h"
#include "CGroupName.h"
#include "CLiveDlg.h"
#include "CLiveViewDlg.h"
#include "CMainFrame.h"
#include "ClientDebugPrint.h"
#include "LiveTree.h"
#include "UiCommon.h"
#include "UserRights.h"
#include "WindowHelpers.h"

using namespace clientcore;

namespace clientui {

namespace {

// The cast is unchecked, so a pane put into the page's grid has to be a CLiveViewDlg. A null
// pointer stays null.
CLiveViewDlg *AsPane(ILiveGridPane *pane)
{
    return static_cast<CLiveViewDlg *>(pane);
}

// Without a client context the user id is 0, and rows are then written under that id.
int LoggedInUser()
{
    CClientContext *c = CClientContext::Get();
    return c ? c->nCmsUserID.load() : 0;
}

} // namespace

CLiveFavorites::CLiveFavorites(CLiveDlg &page) : QObject(&page), m_Page(page), m_Store(page.Frame().LocalDB())
{
    // The asker returns false on cancel and leaves *name untouched. AskName reads that as "nothing
    // entered", which is different from a refused name.
    m_Asker = [this](int mode, QString *name) {
        CGroupName dialog(&m_Page, mode);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        *name = dialog.Name();
        return true;
    };
}

int CLiveFavorites::IconOf(int id) const
{
    // The shown icon needs both conditions: with favourite 7 current, IconOf(7) gives it until the
    // first change to the grid, and the plain icon after that.
    return id >= 0 && id == m_nCurrent && !m_bModified ? LIVE_ICON_FAVORITE_SHOWN : LIVE_ICON_FAVORITE;
}

void CLiveFavorites::MarkFavoritesItem(int id, bool current)
{
    if (id >= 0)
        emit favoriteIcon(id, current ? LIVE_ICON_FAVORITE_SHOWN : LIVE_ICON_FAVORITE);
}

// Only the first change after a load or save has an effect. m_nCurrent is kept, so the favourite
// is still known although its icon no longer shows it as current.
void CLiveFavorites::GridChanged()
{
    if (m_nCurrent < 0 || m_bModified)
        return;
    m_bModified = true;
    MarkFavoritesItem(m_nCurrent, false);
}

void CLiveFavorites::MakeCurrent(int id)
{
    // The old entry needs its plain icon back only if it still carries the shown one. GridChanged
    // has already reset it when the grid was modified, and the same id is marked again below.
    if (m_nCurrent >= 0 && m_nCurrent != id && !m_bModified)
        MarkFavoritesItem(m_nCurrent, false);
    m_nCurrent = id;
    m_bModified = false;
    MarkFavoritesItem(id, true);
}

void CLiveFavorites::ClearAllViews()
{
    CLiveGrid &grid = m_Page.Grid();
    // The loop runs over its own copy of the list, so it does not depend on the grid's list
    // staying unchanged while cameras are removed.
    const std::vector<ILiveGridPane *> views = grid.CameraViews();
    for (ILiveGridPane *view : views) {
        // Whether the view is on screen is settled before its camera goes. Shown panes are only
        // emptied, because the next layout uses them again, while views held off screen are
        // deleted.
        const bool shown = std::find(grid.Shown().begin(), grid.Shown().end(), view) != grid.Shown().end();
        AsPane(view)->RemoveCamera();
        if (!shown)
            delete AsPane(view);
    }
    m_Page.PublishSnapshot();
}

void CLiveFavorites::LoadFavorites(int id)
{
    LiveFavouriteLayout layout;
    // A favourite that cannot be read leaves the present grid untouched, as nothing has been
    // cleared yet.
    if (!m_Store.Load(id, &layout))
        return;
    if (layout.paneCount != layout.row.MViewNum)
        ClientDebugPrint(1, "favourite %d: pane count %d is not offered; %d panes", id, layout.row.MViewNum,
                         layout.paneCount);
    ClearAllViews();
    // A maximised pane is put back before the count changes, so that the new layout is built from
    // the normal grid.
    if (m_Page.Grid().Maximised())
        m_Page.ToggleMaximize(m_Page.SelectedPane());
    if (m_SetCount)
        m_SetCount(layout.paneCount);
    // The panes for the new count have to be in place before PaneAt is asked for them below.
    m_Page.PositionControls();
    for (const LiveFavouritePane &item : layout.panes) {
        CLiveViewDlg *pane = m_Page.PaneAt(item.paneIndex);
        // Pane indexes start at 0, so with 4 panes an item for index 4 is skipped and the rest of
        // the layout still loads.
        if (!pane || m_Page.Grid().Count() <= item.paneIndex)
            continue;
        if (m_Page.ShowChannelInPane(item.channelId, pane))
            pane->StartVideo();
    }
    // This comes last because it clears m_bModified: a GridChanged raised while the panes were
    // being filled cannot leave the favourite marked as changed.
    MakeCurrent(id);
}

// Returns 1 if the name is taken, after telling the user, and 0 if it is free. An id below 1 means
// that no favourite has the name.
int CLiveFavorites::CheckFavoritesName(const std::string &utf8)
{
    if (m_Store.IdByName(utf8) < 1)
        return 0;
    ShowPromptBox(&m_Page, L"900156", L"The view name has exist.", nullptr, nullptr, BOX_OK);
    return 1;
}

// An empty result stands for both a cancel and a refusal, and *refused tells them apart. The user
// has already seen a message when it is true, so callers need not show another.
std::string CLiveFavorites::AskName(int mode, bool *refused)
{
    *refused = false;
    QString name;
    if (!m_Asker || !m_Asker(mode, &name))
        return std::string();
    // The name is checked in its UTF-8 form, because the limit counts bytes and not letters: 200
    // letters é take 400 bytes.
    const std::string utf8 = name.toStdString();
    if (CheckFavouriteName(utf8) != FAVOURITE_NAME_OK) {
        // Never stored cut: the column holds 255 bytes.
        ShowTextBox(&m_Page, "", "The name is too long.", QString(), BOX_OK);
        *refused = true;
        return std::string();
    }
    if (CheckFavoritesName(utf8)) {
        *refused = true;
        return std::string();
    }
    return utf8;
}

// Returns the new id, or -1 on a missing right, a cancel, a refused name or a failed write. Only
// the name and the user are handed to the store here; the panes on screen are not.
int CLiveFavorites::AddNewFavorites()
{
    if (!CheckCmsUserRight(&m_Page))
        return -1;
    bool refused = false;
    const std::string name = AskName(GROUP_NAME_NEW_FAVORITES, &refused);
    if (name.empty())
        return -1;
    ClientDebugPrint(1, "Add New Favorites:%s", name.c_str());
    const int id = m_Store.Create(name, LoggedInUser());
    if (id <= 0) {
        ClientDebugPrint(1, "Add New Favorites(%s) Failed", name.c_str());
        return -1;
    }
    emit favoriteAdded(id, QString::fromStdString(name));
    return id;
}

// Writes the grid over an existing favourite. It does not touch m_nCurrent; a caller that wants
// the favourite to count as current calls MakeCurrent after a true result.
bool CLiveFavorites::SaveViewToFavorites(int id, bool ask)
{
    if (id < 0 || !CheckCmsUserRight(&m_Page))
        return false;
    WaitCursor wait;
    if (ask && ShowPromptBox(&m_Page, L"900158", L"You will lose the previous data, sure to do it?", nullptr,
                             nullptr, BOX_YES_NO) != BOX_ANSWER_YES)
        return false;
    std::vector<LiveFavouritePane> panes;
    // Empty panes are left out but each camera keeps its index, so gaps survive. Cameras in panes
    // 0 and 3 of a grid of 4 give two entries and a count of 4.
    for (ILiveGridPane *pane : m_Page.Grid().Shown())
        if (pane->channelId > 0)
            panes.push_back({pane->channelId, pane->paneIndex});
    if (m_Store.Save(id, LoggedInUser(), m_Page.Grid().Count(), panes) != 0) {
        ClientDebugPrint(1, "Save Favorites(%d) Failed", id);
        return false;
    }
    return true;
}

// Copies the stored favourite, not what the grid shows now. Returns the new id, 0 if the user
// cancelled, and -1 on any refusal or failure.
int CLiveFavorites::SaveFavoritesAs(int id)
{
    if (id < 0 || !CheckCmsUserRight(&m_Page))
        return -1;
    FavoritesRow source = {};
    // The row is read only to make sure that the source exists before the user is asked for a
    // name.
    if (m_Page.Frame().LocalDB().DBGetFavoritesByID(id, &source) != 0)
        return -1;
    bool refused = false;
    const std::string name = AskName(GROUP_NAME_SAVE_FAVORITES_AS, &refused);
    if (name.empty())
        return refused ? -1 : 0;
    ClientDebugPrint(1, "Save Favorites As:%s", name.c_str());
    const int copy = m_Store.CopyAs(id, name, LoggedInUser());
    if (copy <= 0)
        return -1;
    emit favoriteAdded(copy, QString::fromStdString(name));
    return copy;
}

bool CLiveFavorites::RenameFavorites(int id)
{
    if (id < 0 || !CheckCmsUserRight(&m_Page))
        return false;
    FavoritesRow row = {};
    if (m_Page.Frame().LocalDB().DBGetFavoritesByID(id, &row) != 0)
        return false;
    bool refused = false;
    const std::string name = AskName(GROUP_NAME_RENAME_FAVORITES, &refused);
    if (name.empty())
        return false;
    ClientDebugPrint(1, "Rename Favorites:%s", name.c_str());
    if (m_Store.Rename(id, name) != 0) {
        ClientDebugPrint(1, "Rename Favorites(%s) Failed", name.c_str());
        ShowTextBox(&m_Page, "", "The favourite could not be renamed.", QString(), BOX_OK);
        return false;
    }
    emit favoriteRenamed(id, QString::fromStdString(name));
    return true;
}

// Returns 0 once the favourite is deleted and -1 otherwise, including when the user answers no.
int CLiveFavorites::DeleteFavorites(int id, bool ask)
{
    if (id < 0 || !CheckCmsUserRight(&m_Page))
        return -1;
    if (ask && ShowPromptBox(&m_Page, L"900157", L"Are you sure to delete the view(s)?", nullptr, nullptr,
                             BOX_YES_NO) != BOX_ANSWER_YES)
        return -1;
    if (m_Store.Delete(id) != 0) {
        // The entry stays as long as the favourite does.
        ClientDebugPrint(1, "Delete Favorites(%d) Failed", id);
        ShowTextBox(&m_Page, "", "The favourite could not be deleted.", QString(), BOX_OK);
        return -1;
    }
    // The cameras stay on screen; the grid merely stops belonging to a favourite. No icon is sent,
    // since the entry itself goes with the signal below.
    if (m_nCurrent == id) {
        m_nCurrent = -1;
        m_bModified = false;
    }
    emit favoriteRemoved(id);
    return 0;
}

void CLiveFavorites::RunTreeCommand(int command, int id)
{
    switch (command) {
    case LIVE_CMD_ADD_FAVORITES: {
        // A new favourite is loaded at once, which makes it the current one and replaces what the
        // grid was showing.
        const int made = AddNewFavorites();
        if (made > 0)
            LoadFavorites(made);
        break;
    }
    case LIVE_CMD_PLAY_FAVORITES:
        LoadFavorites(id);
        break;
    case LIVE_CMD_RENAME_FAVORITES:
        RenameFavorites(id);
        break;
    case LIVE_CMD_DELETE_FAVORITES:
        DeleteFavorites(id, true);
        break;
    case LIVE_CMD_SAVE_FAVORITES:
        // After a successful save the grid and the stored layout agree, so the favourite becomes
        // current and unmodified. A refused or failed save leaves the marks as they were.
        if (SaveViewToFavorites(id, true))
            MakeCurrent(id);
        break;
    case LIVE_CMD_SAVE_FAVORITES_AS:
        // The copy does not become current, because it was made from the stored source and may
        // differ from the grid.
        SaveFavoritesAs(id);
        break;
    default:
        break;
    }
}

} // namespace clientui

/*
 * Manages saved favourites in a dialog with two lists: favourites on the left, the cameras of the
 * chosen one on the right. Rows carry database ids as item data, and commands work from those ids
 * because row numbers shift and sort. Selecting a favourite runs FillItems, which reloads m_Items
 * and the right list together; ViewAt later links a row back to its entry. m_bReady and m_nFocused
 * keep programmatic selection from causing extra reloads. Changes go through m_Rules or the
 * owner's favourites object, and the lists are updated after those succeed.
 */
#include "CFavoritesManagement.h"

#include <string.h>

#include <algorithm>

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "CGroupName.h"
#include "CLiveDlg.h"
#include "CLiveFavorites.h"
#include "CMainFrame.h"
#include "CReportCtrl.h"
#include "ClientDebugPrint.h"
#include "UiCommon.h"
#include "UserRights.h"
#include "WindowHelpers.h"

using namespace clientcore;

namespace clientui {

namespace {

// When set, this replaces the popup for all these dialogs: it receives the built menu and returns
// a command number, or 0 for no choice.
std::function<int(QMenu &)> g_MenuChooser;

// Tests put their own sheet here; empty: the camera sheet itself.
CFavoritesManagement::CameraSheet &Sheet()
{
    static CFavoritesManagement::CameraSheet sheet;
    return sheet;
}

QAction *AddCommand(QMenu &menu, int command, const QString &text, bool enabled)
{
    QAction *a = menu.addAction(text);
    // ChooseFromMenu reads the command back from the action's data, so it must not be 0, which
    // means that nothing was chosen.
    a->setData(command);
    a->setEnabled(enabled);
    return a;
}

} // namespace

void CFavoritesManagement::SetCameraSheet(CameraSheet sheet)
{
    Sheet() = std::move(sheet);
}

void CFavoritesManagement::SetMenuChooser(std::function<int(QMenu &)> chooser)
{
    g_MenuChooser = std::move(chooser);
}

CFavoritesManagement::CFavoritesManagement(CLiveDlg &owner)
    : QDialog(&owner), m_Owner(owner), m_Rules(owner.Frame()), m_pFavorites(new CReportCtrl(this)),
      m_pItems(new CReportCtrl(this))
{
    setWindowTitle("Device Information");
    SetCtrlId(m_pFavorites, IDC_FAV_LIST);
    SetCtrlId(m_pItems, IDC_FAV_ITEMS);
    QVBoxLayout *layout = new QVBoxLayout(this);
    QHBoxLayout *lists = new QHBoxLayout;
    lists->addWidget(m_pFavorites, 1);
    lists->addWidget(m_pItems, 3);
    layout->addLayout(lists);
    QPushButton *cancel = MakeCtrl<QPushButton>(this, 2, "Cancel");
    layout->addLayout(ButtonRow({cancel}));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(820, 420);

    // Opening: the ready flag keeps the selection's own signals out.
    m_bReady = false;
    m_pFavorites->InsertColumn(0, Prompt(L"900159", L"Favorites"), Qt::AlignHCenter, 180);
    m_pFavorites->header()->setStretchLastSection(true);
    m_pFavorites->SetFullRowSelect(true);
    m_pFavorites->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pFavorites->setContextMenuPolicy(Qt::CustomContextMenu);
    struct Column {
        const wchar_t *id;
        const wchar_t *text;
        int width;
    };
    const Column columns[] = {{L"710000", L"Index", 70}, {L"710001", L"Name", 150}, {L"710002", L"IP", 130},
                              {L"710005", L"View Index", 80}, {L"600016", L"Model", 70}, {L"600000", L"Status", 70}};
    int c = 0;
    for (const Column &col : columns)
        m_pItems->InsertColumn(c++, Prompt(col.id, col.text), Qt::AlignLeft, col.width);
    m_pItems->SetFullRowSelect(true);
    m_pItems->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pItems->setContextMenuPolicy(Qt::CustomContextMenu);
    m_pItems->SetEmptyText(Prompt(L"600020", L"There are no items yet!"));

    FillFavorites();
    if (m_pFavorites->GetItemCount() > 0) {
        m_pFavorites->SetItemSelected(0, true);
        m_pFavorites->setCurrentItem(m_pFavorites->topLevelItem(0));
        // Row 0 is recorded as shown, so selecting it again does not reload its cameras.
        m_nFocused = 0;
        if (m_Owner.Frame().LocalDB().DBGetFavoritesCount() > 0)
            FillItems(FavoriteAt(0));
    }
    TranslateWindow(this, L"FAVMNGDLG");

    // A null item arrives when the list loses its current row; it becomes -1, which
    // OnFavoriteSelected ignores.
    connect(m_pFavorites, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        OnFavoriteSelected(item ? m_pFavorites->indexOfTopLevelItem(item) : -1);
    });
    // Renaming by double-click needs the same user right as the menu command, which is checked in
    // RunFavoritesCommand.
    connect(m_pFavorites, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (CheckCmsUserRight(this))
            StartRename(m_pFavorites->indexOfTopLevelItem(item));
    });
    // The position comes in viewport coordinates, so the viewport does the mapping and itemAt can
    // take it unchanged.
    connect(m_pFavorites, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        OnFavoritesMenu(m_pFavorites->viewport()->mapToGlobal(at), m_pFavorites->itemAt(at) != nullptr);
    });
    connect(m_pItems, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *) { EditItem(true); });
    connect(m_pItems, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        OnItemsMenu(m_pItems->viewport()->mapToGlobal(at), m_pItems->itemAt(at) != nullptr);
    });
    m_bReady = true;
}

CFavoritesManagement::~CFavoritesManagement() = default;

// A bad row gives -1, which callers can pass on: FillItems then shows an empty list and EndRename
// does nothing.
int CFavoritesManagement::FavoriteAt(int row) const
{
    return m_pFavorites->IsValidIndex(row) ? int(m_pFavorites->GetItemData(row)) : -1;
}

int CFavoritesManagement::RowOfFavorite(int id) const
{
    for (int row = 0; row < m_pFavorites->GetItemCount(); row++)
        if (FavoriteAt(row) == id)
            return row;
    return -1;
}

// The pointer leads into m_Items and is good only until that vector changes, as it does in
// FillItems and DeleteItems. A row that is out of range gives null.
const FavouriteItemView *CFavoritesManagement::ViewAt(int row) const
{
    if (!m_pItems->IsValidIndex(row))
        return nullptr;
    // Rows sort by their headers: the row's item id finds its camera.
    const int itemId = int(m_pItems->GetItemData(row));
    for (const FavouriteItemView &v : m_Items)
        if (v.item.MItemID == itemId)
            return &v;
    return nullptr;
}

void CFavoritesManagement::FillFavorites()
{
    m_pFavorites->DeleteAllItems();
    for (const FavoritesRow &f : m_Rules.Favourites()) {
        const int row = m_pFavorites->InsertItem(m_pFavorites->GetItemCount(), QString::fromUtf8(f.MFavoritesName));
        m_pFavorites->SetItemData(row, quintptr(f.MFavoritesID));
    }
}

void CFavoritesManagement::FillItems(int favoriteId)
{
    m_pItems->DeleteAllItems();
    m_Items.clear();
    // The id is stored even when it is below 1, so m_nShown matches the emptied list. EditItem
    // uses it to reload the same favourite.
    m_nShown = favoriteId;
    if (favoriteId < 1)
        return;
    m_Items = m_Rules.Items(favoriteId);
    int number = 1;
    for (const FavouriteItemView &v : m_Items) {
        const int row = m_pItems->InsertItem(m_pItems->GetItemCount(), QString::number(number++));
        m_pItems->SetItemText(row, 1, QString::fromUtf8(v.name.c_str()));
        m_pItems->SetItemText(row, 2, QString::fromUtf8(v.ip.c_str()));
        m_pItems->SetItemText(row, 3, QString::number(v.viewIndex));
        m_pItems->SetItemText(row, 4, QString::fromUtf8(v.model.c_str()));
        m_pItems->SetItemText(row, 5, v.normal ? Prompt(L"600031", L"Normal") : Prompt(L"600030", L"Unable"));
        m_pItems->SetItemData(row, quintptr(v.item.MItemID));
    }
}

void CFavoritesManagement::OnFavoriteSelected(int row)
{
    // The row is compared with the last one loaded, so a repeated signal for it costs no database
    // read.
    if (!m_bReady || row < 0 || row == m_nFocused)
        return;
    m_nFocused = row;
    FillItems(FavoriteAt(row));
}

// Opens an editor over the row's text and returns it, or null for an invalid row. The rename
// itself happens later, when editingFinished hands the text to EndRename.
QLineEdit *CFavoritesManagement::StartRename(int row)
{
    if (!m_pFavorites->IsValidIndex(row))
        return nullptr;
    // An editor left from an earlier rename goes first, so at most one is open and m_nEditRow
    // belongs to it.
    delete m_pEditor;
    m_pEditor = new QLineEdit(m_pFavorites->viewport());
    // This limit counts QString characters, while EndRename passes UTF-8, where é takes two bytes.
    // A TooLong answer is therefore still handled there.
    m_pEditor->setMaxLength(LIVE_FAVOURITE_NAME_CHARS);
    m_nEditRow = row;
    m_pEditor->setText(m_pFavorites->GetItemText(row, 0));
    m_pEditor->setGeometry(m_pFavorites->visualItemRect(m_pFavorites->topLevelItem(row)));
    m_pEditor->show();
    m_pEditor->setFocus();
    m_pEditor->selectAll();
    QLineEdit *editor = m_pEditor;
    connect(editor, &QLineEdit::editingFinished, this, [this, editor] {
        // editingFinished can come twice, on Return and again when hiding takes the focus.
        // m_pEditor is cleared before hide(), so the second signal fails this test and the rename
        // runs once.
        if (editor != m_pEditor)
            return;
        const int row = m_nEditRow;
        const QString text = editor->text();
        m_pEditor = nullptr;
        m_nEditRow = -1;
        editor->hide();
        // The editor is still emitting its signal here, so it can be destroyed only after control
        // returns to the event loop.
        editor->deleteLater();
        EndRename(row, text);
    });
    return editor;
}

// Applies the edited name. Empty text or a row without an id is dropped silently, and the old
// caption stays. Only the Renamed result reaches the end, where the row is updated and the owner's
// listeners are told.
void CFavoritesManagement::EndRename(int row, const QString &text)
{
    const int id = FavoriteAt(row);
    if (id < 0 || text.isEmpty())
        return;
    const std::string utf8 = text.toStdString();
    switch (m_Rules.Rename(id, utf8)) {
    case FavouriteRename::Unchanged:
        return;
    case FavouriteRename::Taken:
        ShowPromptBox(this, L"900156", L"The view name has exist.", nullptr, nullptr, BOX_OK);
        return;
    case FavouriteRename::TooLong:
        ShowTextBox(this, "", "The name is too long.", QString(), BOX_OK);
        return;
    case FavouriteRename::Failed:
        ShowTextBox(this, "", "The favourite could not be renamed.", QString(), BOX_OK);
        return;
    case FavouriteRename::Renamed:
        break;
    }
    m_pFavorites->SetItemText(row, 0, text);
    emit m_Owner.Favorites().favoriteRenamed(id, text);
}

int CFavoritesManagement::ChooseFromMenu(QMenu &menu, const QPoint &global)
{
    if (g_MenuChooser)
        return g_MenuChooser(menu);
    QAction *a = menu.exec(global);
    // A dismissed menu yields a null action, reported as 0 so that the callers run no command.
    return a ? a->data().toInt() : 0;
}

void CFavoritesManagement::OnFavoritesMenu(const QPoint &global, bool onRow)
{
    QMenu menu(this);
    // Away from a row the commands are shown but disabled, since they act on selected rows.
    AddCommand(menu, FAVMNG_CMD_DELETE_FAVORITES, "&Delete Favorites", onRow);
    AddCommand(menu, FAVMNG_CMD_RENAME_FAVORITES, "Re&name Favorites", onRow);
    AddCommand(menu, FAVMNG_CMD_SAVE_AS, "&Save As...", onRow);
    TranslateWindow(&menu, L"LIVEFAVMNGGROUPPOPMENU");
    if (const int command = ChooseFromMenu(menu, global))
        RunFavoritesCommand(command);
}

void CFavoritesManagement::OnItemsMenu(const QPoint &global, bool onRow)
{
    QMenu menu(this);
    AddCommand(menu, FAVMNG_CMD_EDIT_ITEM, "&Edit", onRow);
    AddCommand(menu, FAVMNG_CMD_DELETE_ITEM, "&Delete", onRow);
    TranslateWindow(&menu, L"LIVEFAVMNGITEMPOPMENU");
    if (const int command = ChooseFromMenu(menu, global))
        RunItemsCommand(command);
}

void CFavoritesManagement::RunFavoritesCommand(int command)
{
    if (!CheckCmsUserRight(this))
        return;
    switch (command) {
    case FAVMNG_CMD_DELETE_FAVORITES:
        DeleteFavorites();
        break;
    case FAVMNG_CMD_RENAME_FAVORITES:
        // Rename takes the first selected row even when several are selected. With no selection
        // the row is -1 and StartRename does nothing.
        StartRename(m_pFavorites->GetNextSelectedItem(-1));
        break;
    case FAVMNG_CMD_SAVE_AS:
        SaveAs();
        break;
    default:
        break;
    }
}

void CFavoritesManagement::RunItemsCommand(int command)
{
    if (!CheckCmsUserRight(this))
        return;
    if (command == FAVMNG_CMD_DELETE_ITEM)
        DeleteItems();
    else if (command == FAVMNG_CMD_EDIT_ITEM)
        EditItem(false);
}

void CFavoritesManagement::DeleteFavorites()
{
    // The ids are collected before anything is deleted because each removal shifts the rows below.
    // With rows 1 and 3 selected, deleting row 1 turns row 3 into row 2, so RowOfFavorite looks
    // each id up again.
    std::vector<int> ids;
    for (int row = m_pFavorites->GetNextSelectedItem(-1); row >= 0; row = m_pFavorites->GetNextSelectedItem(row))
        ids.push_back(FavoriteAt(row));
    if (ids.empty())
        return;
    int last = -1;
    bool first = true;
    for (int id : ids) {
        const int row = RowOfFavorite(id);
        // Asked once, for the first; a refusal (or a failure, said there) stops.
        if (m_Owner.Favorites().DeleteFavorites(id, first) != 0)
            break;
        first = false;
        last = row;
        m_pFavorites->DeleteItem(row);
    }
    if (last < 0)
        return;
    const int count = m_pFavorites->GetItemCount();
    // The row above the last deleted one is chosen, within the rows that remain. Deleting row 3 of
    // four gives last 3 and count 3, so row 2; deleting row 0 of three gives -1, raised to 0. An
    // empty list gives -1.
    const int select = count == 0 ? -1 : std::max(0, std::min(last - 1, count - 1));
    // Signals are ignored while the selection moves, because the new row is loaded once,
    // explicitly, at the end. A select of -1 empties the camera list there.
    m_bReady = false;
    m_pFavorites->clearSelection();
    if (select >= 0) {
        m_pFavorites->SetItemSelected(select, true);
        m_pFavorites->setCurrentItem(m_pFavorites->topLevelItem(select));
    }
    m_bReady = true;
    m_nFocused = select;
    FillItems(FavoriteAt(select));
}

void CFavoritesManagement::SaveAs()
{
    const int row = m_pFavorites->GetNextSelectedItem(-1);
    if (row < 0)
        return;
    // A positive result is the id of the new favourite; zero or less means there is no row to add.
    const int made = m_Owner.Favorites().SaveFavoritesAs(FavoriteAt(row));
    if (made <= 0)
        return;
    FavoritesRow f = {};
    // The name is read back from the database, so the new row shows what was stored.
    if (m_Owner.Frame().LocalDB().DBGetFavoritesByID(made, &f) != 0)
        return;
    const int added = m_pFavorites->InsertItem(m_pFavorites->GetItemCount(), QString::fromUtf8(f.MFavoritesName));
    m_pFavorites->SetItemData(added, quintptr(made));
}

void CFavoritesManagement::DeleteItems()
{
    if (m_pItems->GetSelectedCount() == 0) {
        ShowPromptBox(this, L"300014", L"Please select one item at least.", nullptr, nullptr, BOX_OK);
        return;
    }
    if (ShowPromptBox(this, L"300001", L"Are you sure to delete the selected item(s)?", nullptr, nullptr,
                      BOX_YES_NO) != BOX_ANSWER_YES)
        return;
    bool failed = false;
    // Rows are visited from the bottom up, so removing one does not move those still to be
    // visited: deleting row 4 leaves row 2 in place.
    for (int row = m_pItems->GetItemCount() - 1; row >= 0; row--) {
        if (!m_pItems->IsItemSelected(row))
            continue;
        if (m_Rules.DeleteItem(int(m_pItems->GetItemData(row))) != 0) {
            // A failed row stays in the list and the others are still tried; the user is told
            // once, after the loop.
            failed = true;
            continue;
        }
        const int itemId = int(m_pItems->GetItemData(row));
        // The entry leaves m_Items together with its row, keeping the two in step for ViewAt.
        m_Items.erase(std::remove_if(m_Items.begin(), m_Items.end(),
                                     [itemId](const FavouriteItemView &v) { return v.item.MItemID == itemId; }),
                      m_Items.end());
        m_pItems->DeleteItem(row);
    }
    if (failed)
        ShowTextBox(this, "", "Some items could not be deleted.", QString(), BOX_OK);
}

// Opens the camera sheet for the first selected row. With firstWhenNone, row 0 stands in when
// nothing is selected; otherwise the user is asked to pick a camera. The user's right on the
// camera's server is checked before the sheet opens.
void CFavoritesManagement::EditItem(bool firstWhenNone)
{
    int row = m_pItems->GetNextSelectedItem(-1);
    if (row < 0 && firstWhenNone && m_pItems->GetItemCount() > 0)
        row = 0;
    const FavouriteItemView *view = ViewAt(row);
    CMainFrame &frame = m_Owner.Frame();
    if (view) {
        // The path to the right runs from the item's channel to its server, then to the user name
        // stored for that server, whose account in the server's database holds the authority. If a
        // lookup fails, the edit ends without a message.
        NvrChannelRow channel = {};
        if (frame.LocalDB().DBGetNvrChannelByID(view->item.MChannelID, &channel) != 0)
            return;
        CServerDatabases::Handle db = frame.GetServerDB(channel.MNvrID, 0);
        if (!db)
            return;
        NvrRow server = {};
        UserInfo account;
        memset(&account, 0, sizeof account);
        if (frame.LocalDB().DBGetNvrInfoByNvrID(channel.MNvrID, &server) != 0 ||
            db->DBGetUserByName(server.MNvrUser, &account) != 0 || !CheckUserRight(account.MAuthority, this))
            return;
    }
    if (!view) {
        ShowPromptBox(this, L"300011", L"Please select one camera.", nullptr, nullptr, BOX_OK);
        return;
    }
    // These ids are copied out because FillItems below rebuilds m_Items, after which view points
    // to nothing valid.
    const int serverId = view->serverId;
    const int channelId = view->item.MChannelID;
    bool changed = false;
    {
        WaitCursor wait;
        CServerDatabases::Handle db = frame.GetServerDB(serverId, 0);
        IpcDevInfo camera;
        memset(&camera, 0, sizeof camera);
        if (!db || db->DBGetIpcByID(view->ipcId, &camera) != 0)
            return;
        if (Sheet()) {
            changed = Sheet()(serverId, camera, CameraSheetPageOf(camera.MIPCType));
        } else {
            const CameraSheetOutcome outcome = RunCameraEditSheet(frame, serverId, camera.MIPCID, camera.MIPCType, this);
            // The sheet can be closed without accepting and still report a changed camera, so
            // either sign counts as a change.
            changed = outcome.result == QDialog::Accepted || outcome.ipcChanged;
        }
        // The list is reloaded before the announcement and whatever the outcome; changed is only
        // passed on to AnnounceCameraEdit.
        FillItems(m_nShown);
        AnnounceCameraEdit(frame, serverId, camera.MIPCID, channelId, changed);
    }
}

} // namespace clientui

// The favourites management dialog over a live page on the private MariaDB:
// what it lists, its menus greyed off a row, deleting favourites through
// the live page's question, copies, deleting items and the messages of an
// empty selection, and the camera settings stand-in's page and result.
#include <gtest/gtest.h>

#include <QMenu>

#include "CFavoritesManagement.h"
#include "CLiveDlg.h"
#include "CLiveFavorites.h"
#include "CLiveSideBar.h"
#include "CReportCtrl.h"
#include "CmsUsers.h"
#include "FrameTest.h"
#include "IdleLiveWorkers.h"
#include "LivePageFakes.h"
#include "UiTestSupport.h"

using namespace clientcore;
using clientui::CFavoritesManagement;

namespace {

// Runs CFavoritesManagement against a real database and a live page whose cameras and message
// boxes are fakes. SetUp creates one server with three cameras and a channel for each, starts the
// main frame and builds the page; tests then insert favourites with SQL and open the dialog on
// that page. User input is replaced by hooks: names_ feeds the name question, boxes_ answers and
// records messages, and static choosers stand for the menu and the camera sheet. Results are
// checked both in the lists and in the tables.
class FavouritesManagementDialog : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // tested here before context_ is used.
        if (HasFatalFailure())
            return;
        uitest::LivePageContext(*context_);
        context_->nCmsUserAuthority = CMS_AUTHORITY_ADMIN;
        Empty({"orvclient.qmfavorites"});
        server_ = Server("hub", testsupport::FreePort());
        Group("G", std::to_string(server_));
        for (int i = 1; i <= 3; i++) {
            Camera(i, 1, 0);
            // channels_[0] belongs to camera 1, channels_[1] to camera 2 and channels_[2] to
            // camera 3.
            channels_.push_back(Channel(server_, i, 1));
        }
        CMainFrame &frame = MakeFrame();
        frame.Start(false);
        ASSERT_EQ(1, frame.InitDBInfo(server_));
        page_ = uitest::MakeLivePage(frame, [] { return 4; }, fakes_);
        // An empty names_ acts as a cancelled question; otherwise the first name is handed out and
        // removed, so each queued name serves one question.
        page_->Favorites().SetNameAsker([this](int, QString *name) {
            if (names_.empty())
                return false;
            *name = names_.front();
            names_.erase(names_.begin());
            return true;
        });
    }
    void TearDown() override
    {
        // Both hooks are static and outlive the test, while the lambdas set in them refer to its
        // local variables, so they must be cleared here.
        CFavoritesManagement::SetMenuChooser(nullptr);
        CFavoritesManagement::SetCameraSheet(nullptr);
        // The page was built on the main frame, so it goes before the base class takes its own
        // things down.
        page_.reset();
        FrameTest::TearDown();
    }
    int Favourite(const std::string &name, std::vector<int> channels)
    {
        // LAST_INSERT_ID belongs to one connection, so the insert and the query for its id are
        // sent in a single call.
        const int id = std::stoi(Scalar("INSERT INTO orvclient.qmfavorites (MFavoritesName, MViewNum, MUserID) "
                                        "VALUES (" + testsupport::Quote(name) + ", 4, 1); SELECT LAST_INSERT_ID()"));
        // The position in the vector becomes MViewIndex, so the order of the channels passed in is
        // the order of the items.
        for (size_t i = 0; i < channels.size(); i++)
            db_->Sql("INSERT INTO orvclient.qmfavoritesitem (MChannelID, MFavoritesID, MViewIndex) VALUES (" +
                     std::to_string(channels[i]) + ", " + std::to_string(id) + ", " + std::to_string(i) + ")");
        return id;
    }
    static std::vector<std::string> Column(clientui::CReportCtrl *list, int column)
    {
        std::vector<std::string> out;
        for (int row = 0; row < list->GetItemCount(); row++)
            out.push_back(list->GetItemText(row, column).toStdString());
        return out;
    }
    static void Select(clientui::CReportCtrl *list, std::vector<int> rows)
    {
        // Clearing first makes the selection exactly the given rows; an empty list leaves nothing
        // selected.
        list->clearSelection();
        for (int row : rows)
            list->SetItemSelected(row, true);
    }

    int server_ = 0;
    std::vector<int> channels_;
    std::vector<QString> names_;
    uitest::Boxes boxes_;
    uitest::FakeCameras fakes_;
    std::unique_ptr<clientui::CLiveDlg> page_;
};

} // namespace

TEST_F(FavouritesManagementDialog, ListsMenusDeletionsAndCopies)
{
    using Names = std::vector<std::string>;
    const int empty = Favourite("empty", {});
    // Channels of cameras 3 and 1, against their numeric order, so that a list sorted by camera
    // would not pass for one in item order.
    const int two = Favourite("two", {channels_[2], channels_[0]});
    const int three = Favourite("three", {channels_[1]});
    CFavoritesManagement dialog(*page_);
    EXPECT_EQ((Names{"empty", "two", "three"}), Column(dialog.FavoritesList(), 0));
    // Opening the dialog shows the first favourite, which has no items, so the empty text can be
    // checked at once.
    EXPECT_EQ(empty, dialog.ShownFavorite());
    EXPECT_EQ(0, dialog.ItemsList()->GetItemCount());
    EXPECT_EQ(QString("There are no items yet!"), dialog.ItemsList()->EmptyText());
    // Making another row current is enough to refill the item list; no menu command is needed.
    dialog.FavoritesList()->setCurrentItem(dialog.FavoritesList()->topLevelItem(1));
    EXPECT_EQ((Names{"cam3", "cam1"}), Column(dialog.ItemsList(), 1)) << "in item order";
    EXPECT_EQ((Names{"1", "2"}), Column(dialog.ItemsList(), 0));
    EXPECT_EQ((Names{"127.0.0.1", "127.0.0.1"}), Column(dialog.ItemsList(), 2));

    // Off a row every entry is greyed; on one, the chosen entry runs.
    std::vector<std::vector<bool>> states;
    // Records which entries are enabled and returns 0, so no command runs from the menu.
    CFavoritesManagement::SetMenuChooser([&](QMenu &menu) {
        std::vector<bool> enabled;
        for (QAction *a : menu.actions())
            enabled.push_back(a->isEnabled());
        states.push_back(enabled);
        return 0;
    });
    dialog.OnFavoritesMenu(QPoint(), false);
    dialog.OnItemsMenu(QPoint(), false);
    dialog.OnItemsMenu(QPoint(), true);
    EXPECT_EQ((std::vector<std::vector<bool>>{{false, false, false}, {false, false}, {true, true}}), states);

    // Save As: cancelled adds no row; named, a row with its name.
    Select(dialog.FavoritesList(), {1});
    // names_ is still empty here, so the asker reports a cancel.
    dialog.SaveAs();
    EXPECT_EQ(3, dialog.FavoritesList()->GetItemCount());
    names_ = {"copy"};
    dialog.SaveAs();
    EXPECT_EQ((Names{"empty", "two", "three", "copy"}), Column(dialog.FavoritesList(), 0));
    // The copy was made from row 1, "two", so it must have two items of its own.
    EXPECT_EQ("2", Scalar("SELECT COUNT(*) FROM orvclient.qmfavoritesitem i JOIN orvclient.qmfavorites f ON "
                          "i.MFavoritesID = f.MFavoritesID WHERE f.MFavoritesName = 'copy'"));

    // Three selected, No at the one question: none deleted.
    Select(dialog.FavoritesList(), {0, 1, 2});
    // One question covers all three rows, and the count of 4 includes the copy made above.
    boxes_.answers["900157"] = BOX_ANSWER_NO;
    dialog.DeleteFavorites();
    EXPECT_EQ(std::vector<std::string>{"900157"}, boxes_.shown);
    EXPECT_EQ("4", Scalar("SELECT COUNT(*) FROM orvclient.qmfavorites"));
    // Yes: both go (asked once), the row before the last deleted is shown.
    boxes_.Clear();
    boxes_.answers["900157"] = BOX_ANSWER_YES;
    Select(dialog.FavoritesList(), {1, 2});
    dialog.DeleteFavorites();
    EXPECT_EQ(std::vector<std::string>{"900157"}, boxes_.shown);
    EXPECT_EQ((Names{"empty", "copy"}), Column(dialog.FavoritesList(), 0));
    EXPECT_EQ(empty, dialog.ShownFavorite());
    // The tree on the live page is looked up by favourite id, which shows that the deletion
    // reached the page and not only the dialog's own list.
    for (int gone : {two, three})
        EXPECT_EQ(nullptr, page_->SideBar()->FindItem(LiveNodeKind::Favorite, gone)) << "the tree's entry went";
}

TEST_F(FavouritesManagementDialog, ItemsDeletedAndEditedWithTheirMessages)
{
    using Names = std::vector<std::string>;
    // Type 1 is what makes the edit below open the ONVIF page for camera 2.
    db_->Sql("UPDATE orvserver.qmipc SET MIPCType = 1 WHERE MIPCID = 2");
    const int tour = Favourite("tour", {channels_[0], channels_[1], channels_[2]});
    Favourite("none", {});
    CFavoritesManagement dialog(*page_);
    ASSERT_EQ(tour, dialog.ShownFavorite());

    // Delete: none selected is a message; No keeps them; Yes deletes the selected.
    Select(dialog.ItemsList(), {});
    dialog.DeleteItems();
    EXPECT_EQ(std::vector<std::string>{"300014"}, boxes_.shown);
    // Rows 0 and 2 are not adjacent: cam1 and cam3 must go and cam2 between them must stay, even
    // though the row numbers shift.
    Select(dialog.ItemsList(), {0, 2});
    boxes_.Clear();
    boxes_.answers["300001"] = BOX_ANSWER_NO;
    dialog.DeleteItems();
    EXPECT_EQ(3, dialog.ItemsList()->GetItemCount());
    boxes_.answers["300001"] = BOX_ANSWER_YES;
    // Nothing is selected again after the No, so this also relies on the refused deletion having
    // kept the selection.
    dialog.DeleteItems();
    EXPECT_EQ((Names{"cam2"}), Column(dialog.ItemsList(), 1));
    EXPECT_EQ("1", Scalar("SELECT COUNT(*) FROM orvclient.qmfavoritesitem"));

    // Edit: the sheet's page by the camera's type; a double click takes the
    // first row; with no row at all, a message.
    std::vector<int> pages;
    // Stands in for the sheet: it checks the server and camera it is given, notes the page and
    // returns false. The item list must still be filled afterwards.
    CFavoritesManagement::SetCameraSheet([&](int server, const IpcDevInfo &camera, clientui::CameraSheetPage page) {
        EXPECT_EQ(server_, server);
        EXPECT_EQ(2, camera.MIPCID);
        pages.push_back(page);
        return false;
    });
    // With nothing selected, passing true makes the edit fall back to the first row, which is cam2
    // by now.
    Select(dialog.ItemsList(), {});
    dialog.EditItem(true);
    EXPECT_EQ(std::vector<int>{clientui::CAMERA_PAGE_ONVIF}, pages);
    EXPECT_EQ((Names{"cam2"}), Column(dialog.ItemsList(), 1)) << "refilled";
    dialog.FillItems(std::stoi(Scalar("SELECT MFavoritesID FROM orvclient.qmfavorites WHERE MFavoritesName = 'none'")));
    boxes_.Clear();
    dialog.EditItem(true);
    EXPECT_EQ(std::vector<std::string>{"300011"}, boxes_.shown);
    // Still one page, so the sheet was not opened for the empty favourite.
    EXPECT_EQ(1u, pages.size());

    // A restricted user is refused before anything.
    context_->nCmsUserAuthority = CMS_AUTHORITY_RESTRICTED;
    boxes_.Clear();
    dialog.RunItemsCommand(clientui::FAVMNG_CMD_DELETE_ITEM);
    dialog.RunFavoritesCommand(clientui::FAVMNG_CMD_DELETE_FAVORITES);
    EXPECT_EQ((std::vector<std::string>{"900143", "900143"}), boxes_.shown);
    // Both favourites, "tour" and "none", are still there after the refused commands.
    EXPECT_EQ("2", Scalar("SELECT COUNT(*) FROM orvclient.qmfavorites"));
}

// Favourites management and carousel plans against two deskhub processes,
// each on a MariaDB of its own, fed by the test camera: a camera deleted on
// its server leaves every favourite, a server database that stops answering
// hides its cameras and deletes nothing, renames are stored whole or refused,
// a failing write keeps what is stored, and an edited camera makes its
// server reload; a plan's set-up tree holds both servers' cameras, an
// overflowing or duplicate plan is refused, and Start runs the plan's
// cameras in turn at its interval on a stepped clock.
#include <signal.h>

#include <algorithm>

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "CFavoritesManagement.h"
#include "CIpcCarousel.h"
#include "CLiveDlg.h"
#include "CLivePaging.h"
#include "CLiveSideBar.h"
#include "CLiveViewDlg.h"
#include "CPollingDlg.h"
#include "CReportCtrl.h"
#include "CVideoTile.h"
#include "TwoHubTest.h"
#include "UiTestSupport.h"

using namespace clientcore;
using clientui::CFavoritesManagement;
using clientui::CIpcCarousel;
using clientui::CLiveDlg;
using clientui::CPollingDlg;

namespace {

// Both the hubs and the client frame are started with this one pair, so the two uses have to stay
// in step.
const char kUser[] = "favadmin";
const char kPassword[] = "favPass1";

// The two hubs and their databases live for the whole suite, while the frame, the page and the
// clock are built anew for each case. A camera added or deleted on a hub is therefore seen by the
// next case unless the case puts it back.
class FavouritesAndPlansE2E : public TwoHubTest<FavouritesAndPlansE2E> {
protected:
    // "north" with door, yard and hall, "south" with gate, for the suite.
    static void SetUpTestSuite()
    {
        // The callback fills the servers' camera tables. The first argument picks the server (0 is
        // north, 1 is south) and the second is the MIPCID that later SQL uses, so yard is row 2 on
        // north.
        StartHubs(kUser, kPassword, [] {
            AddCamera(0, 1, "door");
            AddCamera(0, 2, "yard");
            AddCamera(0, 3, "hall");
            AddCamera(1, 1, "gate");
        });
    }
    static void TearDownTestSuite() { StopHubs(); }
    void SetUp() override
    {
        // A fatal assertion inside a helper only leaves that helper, so the check that follows is
        // what keeps SetUp from going on to a frame or context that was never made.
        StartFrame(kUser, kPassword, {"orvclient.qmfavorites", "orvclient.qmcarousel", "orvclient.qmparam"});
        if (HasFatalFailure())
            return;
        context_->bCarouselRunning = 0;
        context_->nCmsUserAuthority = 0;
        // The pane count is handed over as a callback on count_, so a case changes the layout by
        // setting count_ and calling PositionControls again.
        page_ = std::make_unique<CLiveDlg>(*frame_, [this] { return count_; });
        page_->resize(210 + 800, 600);
        page_->show();
        page_->PositionControls();
        // Paging reads now_ instead of the real time, so a carousel interval passes only when a
        // case adds to now_.
        page_->Paging().SetClock([this] { return now_; });
    }
    void TearDown() override
    {
        // The sheet hook is static and outlives the dialog that used it. The one set by the
        // favourites case captures that case's locals by reference, so it must be gone before
        // another case runs.
        CFavoritesManagement::SetCameraSheet(nullptr);
        // The page was built on *frame_, so it has to go before the base class tears down the
        // frame.
        page_.reset();
        FrameTest::TearDown();
    }
    // Writes the favourite straight into the client database, past the dialog, so it must be
    // called before the dialog that is to list it is built. MViewIndex is the position in
    // channels, from 0: {door, yard, gate} gets 0, 1, 2, which the item list shows as 1, 2, 3.
    int Favourite(const std::string &name, std::vector<int> channels)
    {
        // The insert and the select go out in one call because LAST_INSERT_ID() is kept per
        // connection; asked on another connection it would not give this row's id.
        const int id = std::stoi(Scalar("INSERT INTO orvclient.qmfavorites (MFavoritesName, MViewNum, MUserID) "
                                        "VALUES (" + testsupport::Quote(name) + ", 4, 1); SELECT LAST_INSERT_ID()"));
        for (size_t i = 0; i < channels.size(); i++)
            db_->Sql("INSERT INTO orvclient.qmfavoritesitem (MChannelID, MFavoritesID, MViewIndex) VALUES (" +
                     std::to_string(channels[i]) + ", " + std::to_string(id) + ", " + std::to_string(i) + ")");
        return id;
    }
    // Reads one column from top to bottom, so comparing the result checks the order of the rows as
    // well as their texts.
    static std::vector<std::string> Column(clientui::CReportCtrl *list, int column)
    {
        std::vector<std::string> out;
        for (int row = 0; row < list->GetItemCount(); row++)
            out.push_back(list->GetItemText(row, column).toStdString());
        return out;
    }

    int count_ = 4;
    // Starts an hour past the clock's epoch, so it differs from a default-made time_point.
    std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::time_point() + std::chrono::hours(1);
    std::unique_ptr<CLiveDlg> page_;
};

} // namespace

TEST_F(FavouritesAndPlansE2E, FavouritesFollowTheirServers)
{
    using Names = std::vector<std::string>;
    const int door = Channel(0, 1), yard = Channel(0, 2), gate = Channel(1, 1);
    const int front = Favourite("front", {door, yard, gate});
    const int back = Favourite("back", {yard, gate});
    uitest::Boxes boxes;
    CFavoritesManagement dialog(*page_);
    dialog.show();
    EXPECT_EQ((Names{"front", "back"}), Column(dialog.FavoritesList(), 0));
    // Nothing has been selected yet: the first favourite is shown as soon as the dialog opens.
    EXPECT_EQ(front, dialog.ShownFavorite());
    EXPECT_EQ((Names{"door", "yard", "gate"}), Column(dialog.ItemsList(), 1));
    EXPECT_EQ((Names{"1", "2", "3"}), Column(dialog.ItemsList(), 3));
    EXPECT_EQ((Names{"Normal", "Normal", "Normal"}), Column(dialog.ItemsList(), 5));

    // yard deleted on its server, which is told (code 10): it leaves every
    // favourite at the next display.
    dbs_[0]->Sql("DELETE FROM orvserver.qmipc WHERE MIPCID = 2");
    frame_->Link().SendIpcChangedMsgToServer(servers_[0]);
    dialog.FillItems(front);
    EXPECT_EQ((Names{"door", "gate"}), Column(dialog.ItemsList(), 1));
    // Counted over all favourites, though only front was displayed again. The next check shows
    // that back, stored as {yard, gate}, keeps one row.
    EXPECT_EQ("0", Scalar("SELECT COUNT(*) FROM orvclient.qmfavoritesitem WHERE MChannelID = " + std::to_string(yard)));
    EXPECT_EQ("1", Scalar("SELECT COUNT(*) FROM orvclient.qmfavoritesitem WHERE MFavoritesID = " +
                          std::to_string(back)));

    // south's database stops answering: gate hides and stays stored; back it comes.
    ASSERT_EQ(0, kill(dbs_[1]->pid(), SIGSTOP));
    // SIGSTOP freezes the database process without closing its connections, so the query meets
    // silence and not a refusal. FillItems has to come back by itself, as the process is resumed
    // only afterwards.
    dialog.FillItems(front);
    kill(dbs_[1]->pid(), SIGCONT);
    EXPECT_EQ((Names{"door"}), Column(dialog.ItemsList(), 1));
    EXPECT_EQ("1", Scalar("SELECT COUNT(*) FROM orvclient.qmfavoritesitem WHERE MChannelID = " + std::to_string(gate) +
                          " AND MFavoritesID = " + std::to_string(front)));
    // The list is filled again on each try, because the server's cameras need not be back at once
    // when its database resumes.
    EXPECT_TRUE(uitest::PumpUntil(
        [&] {
            dialog.FillItems(front);
            return dialog.ItemsList()->GetItemCount() == 2;
        },
        30000))
        << "gate is listed again once its server's database answers";

    // Renames in place, as a table.
    std::string cjk64;
    // Each round appends one character of three UTF-8 bytes, so the name is 64 characters but 192
    // bytes. A limit counted in bytes anywhere on the way would cut it.
    for (int i = 0; i < 64; i++)
        cjk64 += "\xe6\x9d\xb1";
    // The rows run in order on the same favourite. The first three must leave "front" stored, and
    // only the last changes it, so a new row that renames has to go after those that expect
    // "front". A null box means that no message box may appear, as for the empty name, which is
    // dropped silently.
    struct Rename {
        const char *what;
        std::string typed;
        std::string stored;
        const char *box;
    } renames[] = {
        {"own name", "front", "front", nullptr},
        {"empty", "", "front", nullptr},
        {"another's", "back", "front", "900156"},
        {"64 CJK characters kept whole", cjk64, cjk64, nullptr},
    };
    for (const Rename &r : renames) {
        SCOPED_TRACE(r.what);
        boxes.Clear();
        QLineEdit *editor = dialog.StartRename(0);
        ASSERT_NE(nullptr, editor);
        EXPECT_EQ(64, editor->maxLength());
        editor->setText(QString::fromStdString(r.typed));
        // Return ends the edit, so the name takes the path a user's typing would.
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_EQ(r.stored, Scalar("SELECT MFavoritesName FROM orvclient.qmfavorites WHERE MFavoritesID = " +
                                   std::to_string(front)));
        EXPECT_EQ(r.stored, dialog.FavoritesList()->GetItemText(0, 0).toStdString());
        EXPECT_EQ(r.box ? std::vector<std::string>{r.box} : std::vector<std::string>{}, boxes.shown);
    }
    QTreeWidgetItem *entry = page_->SideBar()->FindItem(LiveNodeKind::Favorite, front);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(QString::fromStdString(cjk64), entry->text(0)) << "the tree's entry follows";

    // Failing writes keep what is stored, and say so.
    db_->Sql("CREATE TRIGGER orvclient.keep_fav_u BEFORE UPDATE ON orvclient.qmfavorites FOR EACH ROW "
             "SIGNAL SQLSTATE '45000'");
    // The trigger raises an error before the row is touched, so the write fails while reads still
    // work, and the lists can be compared with what is stored.
    db_->Sql("CREATE TRIGGER orvclient.keep_fav_d BEFORE DELETE ON orvclient.qmfavorites FOR EACH ROW "
             "SIGNAL SQLSTATE '45000'");
    boxes.Clear();
    // The delete asks first. Without a yes it would stop there and never reach the failing
    // statement.
    boxes.answers["900157"] = BOX_ANSWER_YES;
    dialog.EndRename(1, "west");
    dialog.FavoritesList()->clearSelection();
    dialog.FavoritesList()->SetItemSelected(1, true);
    dialog.DeleteFavorites();
    // Both triggers are dropped ahead of the checks, since the ASSERT below may leave the case
    // early and would otherwise leave them in the database.
    db_->Sql("DROP TRIGGER orvclient.keep_fav_u");
    db_->Sql("DROP TRIGGER orvclient.keep_fav_d");
    // Three boxes in order: the failed rename, the question before the delete, and the failed
    // delete. The count is asserted because the lines below index into the list.
    ASSERT_EQ(3u, boxes.texts.size());
    EXPECT_EQ(QString("The favourite could not be renamed."), boxes.texts[0]);
    EXPECT_EQ("900157", boxes.shown[1]);
    EXPECT_EQ(QString("The favourite could not be deleted."), boxes.texts[2]);
    EXPECT_EQ((Names{cjk64, "back"}), Column(dialog.FavoritesList(), 0));
    EXPECT_NE(nullptr, page_->SideBar()->FindItem(LiveNodeKind::Favorite, back));
    EXPECT_EQ("back", Scalar("SELECT MFavoritesName FROM orvclient.qmfavorites WHERE MFavoritesID = " +
                             std::to_string(back)));

    // Edit: the sheet (its RTSP page) reports a change, so north reloads:
    // the camera it added there is started.
    std::vector<int> pages;
    // Takes the place of the camera sheet: it notes the page asked for, adds a camera to north's
    // database as an edit would, and returns true to report a change.
    CFavoritesManagement::SetCameraSheet([&](int server, const IpcDevInfo &camera, clientui::CameraSheetPage page) {
        pages.push_back(page);
        EXPECT_EQ(servers_[0], server);
        EXPECT_EQ(1, camera.MIPCID);
        AddCamera(0, 5, "porch");
        return true;
    });
    dialog.FillItems(front);
    dialog.ItemsList()->SetItemSelected(0, true);
    dialog.EditItem(false);
    EXPECT_EQ(std::vector<int>{clientui::CAMERA_PAGE_RTSP}, pages);
    // The hub is another process and reloads in its own time, so its table is polled until porch
    // has an MIndex above 0. The hub's log is printed if that never happens.
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return std::stoi(dbs_[0]->Scalar("SELECT MIndex FROM orvserver.qmipc WHERE MIPCID = 5")) > 0; },
        std::chrono::seconds(30)))
        << hubs_[0]->Log();
    // Back as the suite began for the next case.
    AddCamera(0, 2, "yard");
    dbs_[0]->Sql("DELETE FROM orvserver.qmipc WHERE MIPCID = 5");
    // Sent after both changes, so north reads its table with yard back and porch gone.
    frame_->Link().SendIpcChangedMsgToServer(servers_[0]);
}

TEST_F(FavouritesAndPlansE2E, PlansAreSetUpRefusedAndRunInTurn)
{
    uitest::Boxes boxes;
    const int door = Channel(0, 1), hall = Channel(0, 3), gate = Channel(1, 1);
    // With a single pane the plan's cameras must take turns in it; the new count takes effect at
    // PositionControls.
    count_ = 1;
    page_->PositionControls();
    std::vector<int> handed;
    CIpcCarousel::Carousel run;
    // Keeps the channels the list hands over for the check further down, then starts the real
    // paging with them, so both the hand-over and the run are tested.
    run.startPlan = [&](const CarouselStart &plan) {
        handed = plan.channels;
        page_->Paging().RunCarouselPlan(plan.channels, plan.seconds);
    };
    run.stop = [&] { page_->Paging().HaltCarousel(); };
    CIpcCarousel list(*frame_, run, page_.get());
    EXPECT_EQ(QString("Interval(s)"), list.List()->headerItem()->text(2));

    // A new plan of three cameras, checked by their labels in another order.
    std::vector<std::string> tree;
    // Set before OnNew, which stays inside the modal dialog until it closes; the handler does its
    // work from within that call.
    uitest::OnNextModal(
        [&](QDialog *d) {
            CPollingDlg *setup = static_cast<CPollingDlg *>(d);
            for (QTreeWidgetItemIterator it(setup->Tree()); *it; ++it)
                tree.push_back((*it)->text(0).toStdString());
            // Clicked as gate, door, hall but stored as door;hall;gate: the plan follows the order
            // of the tree, not of the clicks.
            for (int channel : {gate, door, hall})
                setup->OnLabelClick(setup->CameraItem(channel));
            setup->NameField()->setText("tour");
            setup->IntervalField()->setText("5");
            setup->OnOK();
        },
        5000, "clientui::CPollingDlg");
    list.OnNew();
    // yard came back in the last case: where it stands depends on when its channel did.
    tree.erase(std::remove(tree.begin(), tree.end(), "yard"), tree.end());
    EXPECT_EQ((std::vector<std::string>{"G1", "north", "door", "hall", "G2", "south", "gate"}), tree);
    ASSERT_EQ(1, list.List()->GetItemCount());
    EXPECT_EQ((std::vector<std::string>{"tour"}), Column(list.List(), 1));
    EXPECT_EQ(std::to_string(door) + ";" + std::to_string(hall) + ";" + std::to_string(gate),
              Scalar("SELECT MNvrIpcIDList FROM orvclient.qmcarousel"));

    // Refused and kept open: a duplicate name, and cameras that do not fit
    // the list (a server of 95 cameras with ten-digit channel ids).
    std::string many;
    // 94 ids of ten digits with 93 separators come to 1033 characters, before the server's real
    // cameras are added. Ids from 1000000000 up also let one DELETE remove them again.
    for (int i = 0; i < 94; i++)
        many += std::string(many.empty() ? "" : ", ") + "(" + std::to_string(1000000000 + i) + ", 1, " +
                std::to_string(servers_[0]) + ", 0)";
    db_->Sql("INSERT INTO orvclient.qmnvrchannel (MNvrChannelID, MNvrIpcID, MNvrID, MStatus) VALUES " + many);
    struct Refusal {
        const char *what;
        const char *name;
        bool wholeServer;
        const char *box;
    } refusals[] = {{"duplicate", "tour", false, "600126"}, {"overflowing", "big", true, ""}};
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.what);
        boxes.Clear();
        bool stayedOpen = false;
        uitest::OnNextModal(
            [&](QDialog *d) {
                CPollingDlg *setup = static_cast<CPollingDlg *>(d);
                // A camera's parent in the tree is its server, so a click on that label takes in
                // the server's cameras at once.
                setup->OnLabelClick(r.wholeServer ? setup->CameraItem(door)->parent() : setup->CameraItem(door));
                setup->NameField()->setText(r.name);
                setup->OnOK();
                // Read between OnOK and reject: a refused plan leaves the dialog open, and without
                // the reject OnNew would never return.
                stayedOpen = setup->isVisible();
                setup->reject();
            },
            5000, "clientui::CPollingDlg");
        list.OnNew();
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(std::vector<std::string>{r.box}, boxes.shown);
        EXPECT_EQ("1", Scalar("SELECT COUNT(*) FROM orvclient.qmcarousel"));
    }
    db_->Sql("DELETE FROM orvclient.qmnvrchannel WHERE MNvrChannelID >= 1000000000");

    // Edits: the interval typed, the enabled mark.
    struct Edit {
        const char *interval;
        bool enable;
        const char *shown;
        const char *mark;
    } edits[] = {{"2", true, "5", "YES"}, {"300", false, "300", "NO"}, {"5", false, "5", "NO"}};
    // A typed 2 ends up as 5 while the enabled mark is still saved, and 300 is kept as typed. The
    // last row puts the interval back to 5 for the run below and leaves the plan disabled, so that
    // Start has to enable it.
    for (const Edit &e : edits) {
        SCOPED_TRACE(e.interval);
        uitest::OnNextModal(
            [&](QDialog *d) {
                CPollingDlg *setup = static_cast<CPollingDlg *>(d);
                setup->IntervalField()->setText(e.interval);
                setup->EnableBox()->setChecked(e.enable);
                setup->OnOK();
            },
            5000, "clientui::CPollingDlg");
        list.List()->SetItemSelected(0, true);
        list.OnEdit();
        EXPECT_EQ(e.shown, list.List()->GetItemText(0, 2).toStdString());
        EXPECT_EQ(e.mark, list.List()->GetItemText(0, 3).toStdString());
    }

    // Start: the plan is the enabled one, its cameras in turn every 5 s.
    list.List()->SetItemSelected(0, true);
    list.OnStart();
    EXPECT_EQ("1", Scalar("SELECT MIsDefault FROM orvclient.qmcarousel"));
    EXPECT_EQ((std::vector<int>{door, hall, gate}), handed);
    EXPECT_EQ(1, context_->bCarouselRunning.load());
    std::vector<std::string> titles;
    // The title is read before the clock moves, so the titles belong to 0, 5, 10 and 15 seconds:
    // door, hall, gate, and door again once the plan wraps round. The step after the last reading
    // leaves the pane on hall.
    for (int step = 0; step < 4; step++) {
        titles.push_back(page_->PaneAt(0)->Title().toStdString());
        now_ += std::chrono::seconds(5);
        page_->Paging().Poll();
    }
    EXPECT_EQ((std::vector<std::string>{"door", "hall", "gate", "door"}), titles);
    clientui::CLiveViewDlg *pane = page_->PaneAt(0);
    // The count is taken first and must grow by at least three, so pictures shown before this
    // point do not pass for live ones.
    const uint64_t before = pane->Tile()->Ctrl().FramesShown();
    EXPECT_TRUE(uitest::PumpUntil([&] { return pane->Tile()->Ctrl().FramesShown() > before + 2; }, 30000))
        << "the plan's camera shows pictures";

    // A second list dialog stops a plan that the first one started, so the stop cannot depend on
    // anything the starting dialog remembers.
    CIpcCarousel again(*frame_, run, page_.get());
    again.OnStop();
    EXPECT_EQ(0, context_->bCarouselRunning.load());
    EXPECT_TRUE(page_->Paging().PlanChannels().empty());
}

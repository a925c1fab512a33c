// The Live page's server drop, saved layout and page carousel against the
// deskhub program and its re-streams of the test camera: the cameras reach
// their panes, a layout saved on one page comes back with pictures on a new
// one, and the carousel's panes show the server's pictures as it steps.
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "CLiveDlg.h"
#include "CLiveFavorites.h"
#include "CLivePaging.h"
#include "CLiveViewDlg.h"
#include "CVideoTile.h"
#include "LiveHubTest.h"
#include "UiTestSupport.h"

using namespace clientcore;
using clientui::CLiveDlg;
using clientui::CLiveViewDlg;

namespace {

const char kUser[] = "pageadmin";
const char kPassword[] = "pagePass1";

class LivePagingE2E : public LiveHubTest {
protected:
    void SetUp() override
    {
        StartHub(kUser, kPassword);
        if (HasFatalFailure())
            return;
        Empty({"orvclient.qmfavorites"});
        context_->bCarouselRunning = 0;
        context_->nCmsUserAuthority = 0;
    }
    void TearDown() override
    {
        page_.reset();
        LiveHubTest::TearDown();
    }
    void MakePage()
    {
        page_.reset();
        page_ = std::make_unique<CLiveDlg>(*frame_, [this] { return count_; });
        page_->resize(210 + 800, 600);
        page_->show();
        page_->PositionControls();
        page_->Paging().SetClock([this] { return now_; });
        page_->Favorites().SetPaneCountSetter([this](int count) { count_ = count; });
        page_->Favorites().SetNameAsker([](int, QString *name) {
            *name = "e2e layout";
            return true;
        });
    }
    QTreeWidgetItem *ServerItem()
    {
        for (QTreeWidgetItemIterator it(static_cast<QTreeWidget *>(page_->Tree())); *it; ++it)
            if ((*it)->data(0, Qt::UserRole + 1).toInt() == clientui::LIVE_ITEM_SERVER)
                return *it;
        return nullptr;
    }
    QString TitleAt(int pane) { return page_->PaneAt(pane) ? page_->PaneAt(pane)->Title() : QString(); }
    bool ShowsPictures(CLiveViewDlg *pane)
    {
        const uint64_t before = pane->Tile()->Ctrl().FramesShown();
        return uitest::PumpUntil([&] { return pane->Tile()->Ctrl().FramesShown() > before + 2; }, 30000);
    }

    int count_ = 4;
    std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::time_point() + std::chrono::hours(1);
    std::unique_ptr<CLiveDlg> page_;
};


} // namespace

TEST_F(LivePagingE2E, AServerDroppedALayoutSavedAndTheCarouselOverTheServer)
{
    MakePage();
    // Dropped on pane 1: the cameras from there on; the fourth finds no pane.
    page_->OnTreeDrop(ServerItem(), page_->PaneAt(1)->mapToGlobal(QPoint(50, 50)));
    EXPECT_EQ(QString(), TitleAt(0));
    EXPECT_EQ(QString("cam1"), TitleAt(1));
    EXPECT_EQ(QString("cam2"), TitleAt(2));
    EXPECT_EQ(QString("cam3"), TitleAt(3));
    EXPECT_TRUE(ShowsPictures(page_->PaneAt(3)));

    const int id = page_->Favorites().AddNewFavorites();
    ASSERT_GT(id, 0);
    ASSERT_TRUE(page_->Favorites().SaveViewToFavorites(id, false));

    // A new page on one pane loads the layout of four.
    count_ = 1;
    MakePage();
    // The page's own start puts the cameras back first (hidden views on one pane).
    ASSERT_TRUE(uitest::PumpUntil([&] { return page_->Grid().CameraViews().size() == 3; }, 20000));
    page_->Favorites().LoadFavorites(id);
    EXPECT_EQ(4, page_->Grid().Count());
    EXPECT_EQ(QString("cam3"), TitleAt(3));
    EXPECT_TRUE(ShowsPictures(page_->PaneAt(2)));

    // One pane, three views: the carousel steps through them with pictures.
    count_ = 1;
    page_->PositionControls();
    ASSERT_TRUE(page_->Paging().RunCarousel());
    EXPECT_EQ(QString("cam1"), TitleAt(0));
    now_ += std::chrono::seconds(5);
    page_->Paging().Poll();
    EXPECT_EQ(QString("cam2"), TitleAt(0));
    EXPECT_TRUE(ShowsPictures(page_->PaneAt(0)));
    page_->Paging().HaltCarousel();
}

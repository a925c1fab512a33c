// The Live page against the deskhub program, on the client's own database: the
// client logs in and brings its channels in line with the server's four
// RTSP cameras (the test camera), the cameras go into panes from the tree by
// double click and by drop, a pane dragged onto another swaps the two places
// in the channel rows. With the page's connection check in place the panes
// show the server's re-streams, and a new page puts each camera back into its
// pane.
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "CLiveDlg.h"
#include "CLiveViewDlg.h"
#include "CVideoTile.h"
#include "LiveHubTest.h"
#include "LivePanes.h"
#include "UiTestSupport.h"

using namespace clientcore;
using clientui::CLiveDlg;
using clientui::CLiveViewDlg;

namespace {

const char kUser[] = "liveadmin";
const char kPassword[] = "livePass1";

class LivePageE2E : public LiveHubTest {
protected:
    void SetUp() override { StartHub(kUser, kPassword); }
    void TearDown() override
    {
        page_.reset();
        LiveHubTest::TearDown();
    }
    std::unique_ptr<CLiveDlg> MakePage()
    {
        auto page = std::make_unique<CLiveDlg>(*frame_, [] { return 4; });
        page->resize(210 + 800, 600);
        page->show();
        page->PositionControls();
        return page;
    }
    QTreeWidgetItem *Item(const QString &name)
    {
        for (QTreeWidgetItemIterator it(static_cast<QTreeWidget *>(page_->Tree())); *it; ++it)
            if ((*it)->text(0) == name && (*it)->childCount() == 0)
                return *it;
        return nullptr;
    }
    int Channel(int ipcId)
    {
        return std::stoi(Scalar("SELECT MNvrChannelID FROM orvclient.qmnvrchannel WHERE MNvrIpcID = " +
                                std::to_string(ipcId) + " AND MNvrID = " + std::to_string(serverId_)));
    }
    int ViewIndex(int channelId)
    {
        return std::stoi(Scalar("SELECT MViewIndex FROM orvclient.qmnvrchannel WHERE MNvrChannelID = " +
                                std::to_string(channelId)));
    }
    bool ShowsPictures(CLiveViewDlg *pane)
    {
        const uint64_t before = pane->Tile()->Ctrl().FramesShown();
        return uitest::PumpUntil([&] { return pane->Tile()->Ctrl().FramesShown() > before + 2; }, 30000);
    }

    std::unique_ptr<CLiveDlg> page_;
};

} // namespace

TEST_F(LivePageE2E, CamerasIntoPanesSwappedAndBackAfterANewPage)
{
    page_ = MakePage();
    for (const char *name : {"cam1", "cam2", "cam3", "cam4"})
        ASSERT_NE(nullptr, Item(name)) << name;
    const int ch1 = Channel(1), ch2 = Channel(2);
    page_->OnTreeDblClk(Item("cam1"));
    ASSERT_EQ(ch1, page_->PaneAt(0)->channelId);
    EXPECT_EQ(QString("cam1"), page_->PaneAt(0)->Title());
    page_->OnTreeDrop(Item("cam2"), page_->PaneAt(3)->mapToGlobal(QPoint(100, 100)));
    ASSERT_EQ(ch2, page_->PaneAt(3)->channelId);
    EXPECT_EQ(1, ViewIndex(ch1));
    EXPECT_EQ(4, ViewIndex(ch2));

    // Pane 0 dragged onto pane 3.
    qint64 now = 1000;
    CLiveViewDlg *a = page_->PaneAt(0), *b = page_->PaneAt(3);
    a->SetClock([&] { return now; });
    const QPoint target = a->mapFromGlobal(b->mapToGlobal(b->rect().center()));
    QTest::mousePress(a, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    now += 200;
    QTest::mouseMove(a, target);
    QTest::mouseRelease(a, Qt::LeftButton, Qt::NoModifier, target);
    EXPECT_EQ(4, ViewIndex(ch1));
    EXPECT_EQ(1, ViewIndex(ch2));

    EXPECT_TRUE(ShowsPictures(page_->PaneAt(0))) << "cam2 through the server";
    EXPECT_TRUE(ShowsPictures(page_->PaneAt(3))) << "cam1 through the server";
    page_.reset();
    page_ = MakePage();
    ASSERT_TRUE(uitest::PumpUntil(
        [&] { return page_->PaneAt(0)->channelId == ch2 && page_->PaneAt(3)->channelId == ch1; }, 20000));
    EXPECT_TRUE(ShowsPictures(page_->PaneAt(0)));
    EXPECT_TRUE(ShowsPictures(page_->PaneAt(3)));
}

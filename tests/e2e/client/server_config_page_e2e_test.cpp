// The server configuration page on the Configuration page over a frame
// logged in to one real deskhub, on an Xvfb of the suite's own: one tab page
// at a time (the shown tab clicked keeps it, leaving "Motion" asks the Live
// page to reopen its streams), Apply reaching the motion, network and basic
// tabs, OK kept open by a tab that refuses to save, Escape, and the page as
// the display shows it (tree, strip, tab colours, the refusal in red, the
// scroll bars of a host smaller than the page).
#include <stdlib.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include "CConfigPage.h"
#include "CLanguage.h"
#include "CLogManageDlg.h"
#include "CMainFrame.h"
#include "CSrvCfgPage.h"
#include "CUserConfigDlg.h"
#include "CmsUsers.h"
#include "MotionGridPage.h"
#include "ConfigPageHubTest.h"
#include "UiTestSupport.h"
#include "XvfbDisplay.h"
#include "XvfbSuiteMain.h"

using namespace clientui;
using clientcore::SrvPageState;

namespace {

testsupport::XvfbDisplay *g_Xvfb = nullptr;
std::string g_NoDisplay;   // why the page is not on an X display

// A network or basic settings page as the page holds it: its saves counted,
// refusing (and saying so to the host) when told to.
struct SavingTab {
    int saves = 0;
    int answer = 1;
};

class ServerConfigPage : public ConfigPageHubTest {
protected:
    void SetUp() override
    {
        SuiteHubTest::SetUp();
        if (HasFatalFailure())
            return;
        db_->Sql("DELETE FROM orvserver.qmuser WHERE MUsername LIKE 'srv%'");
        testsupport::AddUser(*db_, "srvadmin", "pw", 0);
        testsupport::AddUser(*db_, "srvviewer", "pw", 2);
        context_->nCmsUserAuthority = CMS_AUTHORITY_ADMIN;
    }
    // The page on the display, its window active for the focus.
    void OpenActive(const std::vector<int> &servers)
    {
        Open(servers);
        QObject::connect(page_.get(), &CConfigPage::liveReopenStreams, [this] { reopens_++; });
        page_->activateWindow();
        QTest::qWaitForWindowActive(page_.get(), 2000);
        // The refusals the tabs' saves show are answered.
        boxes_.answers["900143"] = BOX_ANSWER_OK;
    }
    CSrvCfgPage *Srv() { return page_->ServerPage(); }
    void Click(int tab) { QTest::mouseClick(Srv()->TabButton(tab), Qt::LeftButton); }
    // Tabs 4 and 8 as settings pages that save; the others as the page makes them.
    void UseSavingTabs()
    {
        Srv()->SetTabMaker([this](int tab, clientcore::CMainFrame &frame, int serverId, QWidget *parent,
                                  SrvCfgHost *host) -> SrvCfgChild {
            if (tab != clientcore::SRVCFG_TAB_NETWORK && tab != clientcore::SRVCFG_TAB_GENERAL)
                return MakeSrvCfgTab(tab, frame, serverId, parent, host, nullptr);
            SavingTab *t = &saving_[tab];
            return {new QLabel("settings", parent), [t, host] {
                        t->saves++;
                        if (!t->answer)
                            host->ClearSaveOk();
                        return t->answer;
                    }};
        });
    }

    int reopens_ = 0;
    std::map<int, SavingTab> saving_;
    uitest::Boxes boxes_;
};

TEST_F(ServerConfigPage, OneTabPageAtATimeAndLeavingMotionReopensTheLiveStreams)
{
    int id = Server("tabs", hub_->port(), "srvadmin");
    OpenActive({id});
    Select(id);
    ASSERT_EQ(Srv()->State(), SrvPageState::Shown);
    EXPECT_EQ(Srv()->CurrentTab(), 1) << "the first tab shown";
    EXPECT_FALSE(Srv()->TabButton(7)->isVisible()) << "\"File\" is never shown";
    for (int tab : {8, 1, 2, 3, 4, 5, 6})
        EXPECT_TRUE(Srv()->TabButton(tab)->isVisible()) << "tab " << tab;

    Click(5);
    QPointer<QWidget> users = Srv()->Child();
    ASSERT_TRUE(qobject_cast<CUserConfigDlg *>(users.data()));
    Click(5);
    EXPECT_EQ(Srv()->Child(), users.data()) << "the shown tab clicked keeps its page";
    if (page_->isActiveWindow())
        EXPECT_EQ(QApplication::focusWidget(), Srv()->Child()) << "it takes the focus";
    Click(3);
    EXPECT_TRUE(users.isNull()) << "the page before goes first";
    ASSERT_TRUE(Srv()->MotionPage());
    EXPECT_EQ(reopens_, 0);
    // The Configuration page left and shown again: the Live page is told, the
    // motion page stays.
    page_->OnKillActive();
    EXPECT_EQ(reopens_, 1);
    page_->OnSetActive();
    ASSERT_TRUE(Srv()->MotionPage());
    // The server's cameras reloaded: the motion tab is built again.
    QPointer<QWidget> motion = Srv()->Child();
    Srv()->RefreshCurrentPage();
    EXPECT_TRUE(motion.isNull());
    ASSERT_TRUE(Srv()->MotionPage());
    EXPECT_EQ(reopens_, 2);
    Click(6);
    EXPECT_EQ(reopens_, 3) << "leaving \"Motion\" asks the Live page to reopen";
    EXPECT_TRUE(qobject_cast<CLogManageDlg *>(Srv()->Child()));
    EXPECT_EQ(Srv()->Content()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    Click(5);
    EXPECT_EQ(reopens_, 3) << "only leaving \"Motion\" does";
    // The server removed from the client takes the page with it.
    page_->DeleteServerFromTree(group_, id);
    EXPECT_EQ(Srv()->Child(), nullptr);
}

TEST_F(ServerConfigPage, ApplyReachesTheSavingTabsAndARefusalKeepsOkOpen)
{
    int id = Server("apply", hub_->port(), "srvadmin");
    OpenActive({id});
    UseSavingTabs();
    Select(id);
    ASSERT_EQ(Srv()->State(), SrvPageState::Shown);
    QPushButton *apply = Srv()->ApplyButton();
    for (int tab : {4, 8}) {
        SCOPED_TRACE(tab);
        Click(tab);
        EXPECT_TRUE(apply->isVisible());
        EXPECT_FALSE(apply->isEnabled()) << "off until a field changes";
        Srv()->EnableApply(true);
        QTest::mouseClick(apply, Qt::LeftButton);
        EXPECT_EQ(saving_[tab].saves, 1);
        EXPECT_FALSE(apply->isEnabled()) << "off after Apply";
    }
    // The motion tab's Apply stores its settings (here: the grid display choice).
    db_->Sql("DELETE FROM orvclient.qmparam WHERE MName = 'MGridMotion'");
    Click(3);
    ASSERT_TRUE(Srv()->MotionPage());
    Srv()->EnableApply(true);
    QTest::mouseClick(apply, Qt::LeftButton);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM orvclient.qmparam WHERE MName = 'MGridMotion'"), "1");
    // Tabs Apply does not reach: nothing saved anywhere.
    Click(5);
    Srv()->OnApply();
    EXPECT_EQ(saving_[4].saves + saving_[8].saves, 2);

    struct Case {
        const char *what;
        int tab;
        int cmsAuthority;
        int answer;
        bool open;
    } cases[] = {
        {"the network page refuses", 4, CMS_AUTHORITY_ADMIN, 0, true},
        {"the basic page refuses", 8, CMS_AUTHORITY_ADMIN, 0, true},
        {"the motion page refuses a client operator", 3, CMS_AUTHORITY_RESTRICTED, 1, true},
        {"the network page saves", 4, CMS_AUTHORITY_ADMIN, 1, false},
        {"the motion page saves", 3, CMS_AUTHORITY_ADMIN, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Select(id);   // an ended page shows again on its server
        Click(c.tab);
        ASSERT_TRUE(Srv()->isVisible());
        saving_[c.tab].answer = c.answer;
        context_->nCmsUserAuthority = c.cmsAuthority;
        boxes_.Clear();
        QTest::keyClick(Srv(), Qt::Key_Return);
        context_->nCmsUserAuthority = CMS_AUTHORITY_ADMIN;
        EXPECT_EQ(Srv()->isVisible(), c.open);
        EXPECT_EQ(Srv()->Child() != nullptr, c.open) << "a page that closed closes its tab";
        EXPECT_EQ(Srv()->SaveOk(), c.open ? 0 : 1);
        if (c.tab == 3)
            EXPECT_EQ(boxes_.Saw("900143"), c.open);
        page_->Tree()->setCurrentItem(page_->GroupItem(group_));
    }
    // Escape ends the page without saving.
    Select(id);
    Click(4);
    const int saves = saving_[4].saves;
    QTest::keyClick(Srv(), Qt::Key_Escape);
    EXPECT_FALSE(Srv()->isVisible());
    EXPECT_EQ(saving_[4].saves, saves);
}

TEST_F(ServerConfigPage, TheDisplayShowsTheStripTheTabsAndTheRefusal)
{
    if (!g_NoDisplay.empty())
        GTEST_SKIP() << g_NoDisplay;
    int admin = Server("pixels", hub_->port(), "srvadmin");
    int viewer = Server("viewer", hub_->port(), "srvviewer");
    OpenActive({admin, viewer});
    Select(admin);
    ASSERT_EQ(Srv()->State(), SrvPageState::Shown);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
    std::unique_ptr<testsupport::XwdDump> root;
    auto at = [&](QWidget *w, int x, int y) { return root->At(w->mapToGlobal(QPoint(x, y))); };
    auto grab = [&](const std::function<bool()> &shown) {
        return uitest::PumpUntil(
            [&] {
                root.reset(new testsupport::XwdDump(g_Xvfb->Root()));
                return root->valid() && shown();
            },
            10000);
    };
    const QColor tree(229, 237, 240), gaps(127, 157, 185), light(227, 241, 254), normal(200, 212, 224),
        red(200, 0, 0);
    QPushButton *device = Srv()->TabButton(1), *general = Srv()->TabButton(8);
    ASSERT_TRUE(grab([&] { return at(device, 3, 3) == light; })) << "the shown tab";
    EXPECT_EQ(at(page_.get(), CFG_TREE_WIDTH / 2, 590), tree) << "the tree's column";
    // Inside the tree's one-pixel frame.
    EXPECT_EQ(at(page_.get(), 1, 590), tree);
    EXPECT_EQ(at(page_.get(), CFG_TREE_WIDTH - 2, 590), tree);
    EXPECT_NE(at(page_.get(), CFG_TREE_WIDTH + 1, 590), tree) << "210 pixels wide";
    for (int x : {0, 100, 400})
        EXPECT_EQ(at(Srv(), x, 54), gaps) << "the line under the title strip at x " << x;
    EXPECT_EQ(at(Srv(), 100, 53), QColor(229, 237, 240)) << "the title strip";
    EXPECT_EQ(at(Srv(), general->geometry().right() + 1, 70), gaps) << "the gap between two tabs";
    for (int tab : {8, 2, 3, 4, 5, 6})
        EXPECT_EQ(at(Srv()->TabButton(tab), 3, 3), normal) << "tab " << tab;

    // A narrower host than Apply + 35 scrolls sideways; a shorter one down too.
    QScrollArea *area = page_->ServerArea();
    EXPECT_TRUE(Srv()->NeedHScroll(900 - CFG_TREE_WIDTH));
    EXPECT_TRUE(area->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());
    EXPECT_GE(Srv()->HScrollUnit(), 1);
    page_->resize(900, 400);
    EXPECT_TRUE(uitest::PumpUntil([&] { return area->verticalScrollBar()->isVisible(); }));
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    const QRect apply(Srv()->ApplyButton()->mapTo(area->viewport(), QPoint(0, 0)), Srv()->ApplyButton()->size());
    EXPECT_TRUE(area->viewport()->rect().contains(apply)) << "scrolled, Apply is reached";
    page_->resize(1100, 600);
    EXPECT_TRUE(uitest::PumpUntil([&] { return !area->horizontalScrollBar()->isVisible(); }));

    // A viewer account: the refusal in red over the content area.
    Select(viewer);
    ASSERT_EQ(Srv()->Text(), "Permission denied.");
    auto reds = [&](QWidget *w) {
        int n = 0;
        for (int y = 0; y < w->height(); y += 1)
            for (int x = 0; x < w->width(); x += 1)
                n += at(w, x, y) == red;
        return n;
    };
    EXPECT_TRUE(grab([&] { return reds(Srv()->Content()) > 0; })) << "red refusal text";
    EXPECT_EQ(at(Srv()->TabButton(1), 3, 3), normal) << "no tab shown";

    // A client operator sees only the page's refusal, in red.
    context_->nCmsUserAuthority = CMS_AUTHORITY_RESTRICTED;
    page_ = std::make_unique<CConfigPage>(*frame_, frame_->Devices());
    page_->resize(900, 600);
    page_->move(0, 0);
    page_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
    EXPECT_TRUE(grab([&] { return reds(page_->DeniedText()) > 0; })) << "red text for a client operator";
    EXPECT_NE(at(page_.get(), CFG_TREE_WIDTH / 2, 590), tree) << "no tree";
}

} // namespace

int main(int argc, char **argv)
{
    return RunSuiteOnXvfb(argc, argv, g_Xvfb, g_NoDisplay, {"1280x720x24"});
}

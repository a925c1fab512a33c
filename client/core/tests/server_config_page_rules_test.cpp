// The server configuration page's rules: the tab strip's order and ids, the
// layout arithmetic for pages wider and narrower than Apply + 35 and taller
// and shorter than Apply, when scroll bars are needed, and what a tab change
// does to the shown child.
#include <gtest/gtest.h>

#include "SrvCfgRules.h"

using namespace clientcore;

// Plain numbers go into the page's rules and plain numbers or steps come out, so no window or
// server is needed. The tab table gives order and button ids, the layout turns a client rectangle
// and Apply's rectangle into tab positions and scroll units, and two more rules decide on scroll
// bars and on what a tab change does. The cases sit on the limits, where one pixel or one state
// changes the answer.
TEST(SrvCfgRules, TabsKeepTheirButtonsAndTheStripOrder)
{
    // The strip order is not the order of the tab numbers: tab 8, General, comes first. Joining
    // everything into one string checks order, ids and captions together.
    std::string order;
    for (const SrvCfgTabInfo &t : SrvCfgTabs())
        order += std::to_string(t.tab) + ":" + std::to_string(t.buttonId) + ":" + t.caption + " ";
    EXPECT_EQ(order, "8:1111:General 1:1104:Device 2:1105:Schedule 3:1106:Motion 4:1107:Network 5:1108:User "
                     "6:1109:Log 7:1110:File ");
    // Tabs run from 1 to 8, so the numbers just outside give a null pointer that a caller must
    // test for.
    EXPECT_EQ(SrvCfgTabOf(0), nullptr);
    EXPECT_EQ(SrvCfgTabOf(9), nullptr);
    EXPECT_EQ(SrvCfgTabOf(3)->buttonId, 1106);
}

TEST(SrvCfgRules, LayoutFollowsTheClientRectangleAndApply)
{
    // Apply at (640, 515)-(730, 543): the page's own width is 765.
    const SrvCfgRect apply = {640, 515, 730, 543};
    // The right edge is never less than 730 + 35 = 765. At width 300 the page is 465 short, which
    // gives 465 / 100 + 1 = 5 units; at height 293 it is 543 - 293 = 250 short, which gives 2 + 1
    // = 3.
    struct Case {
        const char *what;
        SrvCfgRect client;
        int hUnitBefore;
        int right, hUnit, vUnit, tabWidth;
    } cases[] = {
        {"wide and tall: the client's edge, units kept and 1", {0, 0, 1000, 700}, 3, 1000, 3, 1, 141},
        {"exactly Apply + 35 counts as narrow", {0, 0, 765, 700}, 3, 765, 1, 1, 108},
        {"a little narrower: Apply + 35, unit 1", {0, 0, 700, 700}, 1, 765, 1, 1, 108},
        {"far narrower: a unit per 100 pixels short", {0, 0, 300, 700}, 1, 765, 5, 1, 108},
        {"shorter than Apply by 250: vertical unit 3", {0, 0, 1000, 293}, 1, 1000, 1, 3, 141},
        {"a unit of 0 before is raised to 1", {0, 0, 1000, 700}, 0, 1000, 1, 1, 141},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SrvCfgLayout l = SrvCfgLayoutFor(c.client, apply, c.hUnitBefore);
        EXPECT_EQ(l.right, c.right);
        EXPECT_EQ(l.hUnit, c.hUnit);
        EXPECT_EQ(l.vUnit, c.vUnit);
        EXPECT_EQ(l.title, (SrvCfgRect{0, 0, c.right, 54}));
        ASSERT_EQ(l.tabs.size(), 7u);
        for (size_t i = 0; i < l.tabs.size(); i++) {
            EXPECT_EQ(l.tabs[i].top, 55);
            EXPECT_EQ(l.tabs[i].Height(), 40);
            EXPECT_EQ(l.tabs[i].left, 1 + int(i) * (c.tabWidth + 1)) << "tab " << i << ": one pixel apart";
            // The last tab is left out because it takes the rest of the division. At a right edge
            // of 1000 the first six are 141 wide, and the last runs from 853 to 999, which is 146.
            if (i + 1 < l.tabs.size())
                EXPECT_EQ(l.tabs[i].Width(), c.tabWidth);
        }
        EXPECT_EQ(l.tabs.back().right, c.right - 1) << "the last ends at the right edge - 1";
        EXPECT_EQ(l.contentTop, 97);
        EXPECT_EQ(l.gaps, (SrvCfgRect{0, 54, c.right, 96}));
    }
}

TEST(SrvCfgRules, ScrollBarsOnlyWhenThePageDoesNotFit)
{
    // Each limit is tried from both sides. A height of 563 = 543 + 20 still fits and 562 does not;
    // a width of 764 = 730 + 35 - 1 fits and 763 does not.
    struct Case {
        int size, edge, origin;
        bool need;
    } vertical[] = {{563, 543, 0, false}, {562, 543, 0, true}, {100, 543, 0, true}, {600, 543, 0, false}},
      horizontal[] = {{764, 730, 1, false}, {763, 730, 1, true}, {690, 730, 1, true}, {900, 730, 1, false}};
    for (const Case &c : vertical)
        EXPECT_EQ(SrvCfgNeedVScroll(c.size, c.edge, c.origin), c.need) << "height " << c.size;
    for (const Case &c : horizontal)
        EXPECT_EQ(SrvCfgNeedHScroll(c.size, c.edge, c.origin), c.need) << "width " << c.size;
}

TEST(SrvCfgRules, OnlyAClickOnTheShownTabKeepsItsChild)
{
    // State 0 is a plain click, 1 a renewed decision after a server was chosen, and a negative one
    // a refusal. Focus needs state 0, the same tab and an existing child all at once.
    struct Case {
        const char *what;
        int tab, state, current;
        bool child;
        SrvCfgTabStep step;
    } cases[] = {
        {"the shown tab clicked", 3, 0, 3, true, SrvCfgTabStep::Focus},
        {"another tab clicked", 5, 0, 3, true, SrvCfgTabStep::Make},
        {"the shown tab decided again (a server chosen)", 3, 1, 3, true, SrvCfgTabStep::Make},
        {"the current tab clicked with no child (after a refusal)", 3, 0, 3, false, SrvCfgTabStep::Make},
        {"off line", 3, -1, 3, true, SrvCfgTabStep::Refuse},
        {"refused", 1, -2, 3, false, SrvCfgTabStep::Refuse},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SrvCfgStepFor(c.tab, c.state, c.current, c.child), c.step) << c.what;
    // Of the eight tabs, SRVCFG_TAB_MOTION alone must answer true.
    for (int tab = 1; tab <= 8; tab++)
        EXPECT_EQ(SrvCfgApplyAtOnce(tab), tab == SRVCFG_TAB_MOTION) << "tab " << tab;
}

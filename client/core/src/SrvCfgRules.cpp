/*
 * Holds the tab table of the server configuration page and the rules for its layout, scrolling and
 * tab changes. It calculates from the rectangles and states passed in and touches no window
 * itself, so the caller applies the results.
 */
#include "SrvCfgRules.h"

namespace clientcore {

namespace {

const int kTitleBottom = 54;
const int kTabTop = 55;
const int kTabHeight = 40;
const int kContentTop = 97;
const int kShownTabs = 7;

} // namespace

const std::vector<SrvCfgTabInfo> &SrvCfgTabs()
{
    static const std::vector<SrvCfgTabInfo> tabs = {
        {SRVCFG_TAB_GENERAL, 1111, "General"}, {SRVCFG_TAB_DEVICE, 1104, "Device"},
        {SRVCFG_TAB_SCHEDULE, 1105, "Schedule"}, {SRVCFG_TAB_MOTION, 1106, "Motion"},
        {SRVCFG_TAB_NETWORK, 1107, "Network"}, {SRVCFG_TAB_USER, 1108, "User"},
        {SRVCFG_TAB_LOG, 1109, "Log"}, {SRVCFG_TAB_FILE, 1110, "File"},
    };
    return tabs;
}

// The pointer leads into the static table and stays valid; an unknown tab gives null.
const SrvCfgTabInfo *SrvCfgTabOf(int tab)
{
    for (const SrvCfgTabInfo &t : SrvCfgTabs())
        if (t.tab == tab)
            return &t;
    return nullptr;
}

SrvCfgLayout SrvCfgLayoutFor(const SrvCfgRect &client, const SrvCfgRect &apply, int hUnit)
{
    SrvCfgLayout out;
    const int minRight = apply.right + 35;
    out.hUnit = hUnit < 1 ? 1 : hUnit;
    out.right = client.right;
    // A page too narrow for Apply is laid out at minRight and scrolled. With apply.right 865 and
    // client.right 700, minRight is 900 and hUnit is 200 / 100 + 1 = 3.
    if (client.right <= minRight) {
        out.hUnit = (minRight - client.right) / 100 + 1;
        out.right = minRight;
    }
    // Truncating toward zero: a page taller than Apply still gets 1.
    out.vUnit = (apply.bottom - client.bottom) / 100 + 1;
    // With Apply ending 250 above the client's bottom, -250 / 100 + 1 is -1, which is raised to 1.
    if (out.vUnit < 1)
        out.vUnit = 1;
    if (out.hUnit < 1)
        out.hUnit = 1;
    out.title = {0, 0, out.right, kTitleBottom};
    // With client.left 0 and out.right 1000, w is 992 / 7 = 141. The tabs start at 1, 143, 285 and
    // so on, and the last runs from 853 to 999.
    const int w = (out.right - client.left - 8) / kShownTabs;
    for (int i = 0; i < kShownTabs; i++) {
        const int x = 1 + i * (w + 1);
        // The last one ends at the right edge - 1 whatever the rounding left.
        out.tabs.push_back({x, kTabTop, i == kShownTabs - 1 ? out.right - 1 : x + w, kTabTop + kTabHeight});
    }
    out.contentTop = kContentTop;
    // Uses the second tab as well as the last, so kShownTabs must not drop below 2.
    out.gaps = {client.left, kTitleBottom, out.tabs.back().right + 1, out.tabs[1].bottom + 1};
    return out;
}

bool SrvCfgNeedVScroll(int height, int applyBottom, int titleTop)
{
    return height < applyBottom - titleTop + 20;
}

bool SrvCfgNeedHScroll(int width, int applyRight, int generalLeft)
{
    return width < applyRight - generalLeft + 35;
}

SrvCfgTabStep SrvCfgStepFor(int tab, int state, int currentTab, bool hasChild)
{
    // Tested before the state is refused or a page made, so clicking the open tab does not rebuild
    // it. A current tab without a child still goes on to Make.
    if (tab == currentTab && state == 0 && hasChild)
        return SrvCfgTabStep::Focus;
    if (state < 0)
        return SrvCfgTabStep::Refuse;
    return SrvCfgTabStep::Make;
}

bool SrvCfgApplyAtOnce(int tab)
{
    return tab == SRVCFG_TAB_MOTION;
}

} // namespace clientcore

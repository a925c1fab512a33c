// The server configuration page's rules without its window: its tabs (number,
// button id, caption, strip order), the layout of the title, tab strip and
// content area for a client rectangle, the scroll units, when the page needs
// scroll bars, and what a tab change does to the shown child.
#ifndef CLIENTCORE_SRVCFGRULES_H
#define CLIENTCORE_SRVCFGRULES_H

#include <vector>

namespace clientcore {

enum SrvCfgTab {
    SRVCFG_TAB_DEVICE = 1,
    SRVCFG_TAB_SCHEDULE = 2,
    SRVCFG_TAB_MOTION = 3,
    SRVCFG_TAB_NETWORK = 4,
    SRVCFG_TAB_USER = 5,
    SRVCFG_TAB_LOG = 6,
    SRVCFG_TAB_FILE = 7,
    SRVCFG_TAB_GENERAL = 8,
};

struct SrvCfgTabInfo {
    int tab;
    int buttonId;
    const char *caption;
};

// The eight tabs in the strip's order ("General" first); "File" last, never
// laid out.
const std::vector<SrvCfgTabInfo> &SrvCfgTabs();
// The tab's entry; NULL for a number outside 1..8.
const SrvCfgTabInfo *SrvCfgTabOf(int tab);

struct SrvCfgRect {
    int left, top, right, bottom;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const SrvCfgRect &o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// What ResizeControls places, in page client pixels.
struct SrvCfgLayout {
    int right;                      // the right edge laid out to
    int hUnit, vUnit;               // scroll units, at least 1
    SrvCfgRect title;
    std::vector<SrvCfgRect> tabs;   // the seven shown tabs, strip order
    int contentTop;
    SrvCfgRect gaps;                // painted with the gap colour behind the tabs
};

// client: the page's client rectangle; apply: the Apply button's; hUnit the
// horizontal unit so far (kept when the page is wide enough).
SrvCfgLayout SrvCfgLayoutFor(const SrvCfgRect &client, const SrvCfgRect &apply, int hUnit);

// The page needs a vertical bar for a host client height below Apply's
// bottom - title top + 20, a horizontal one for a width below Apply's
// right - "General" left + 35.
bool SrvCfgNeedVScroll(int height, int applyBottom, int titleTop);
bool SrvCfgNeedHScroll(int width, int applyRight, int generalLeft);

// What showing a tab in a state does to the current child.
enum class SrvCfgTabStep {
    Focus,    // a click on the tab already shown: the child only takes the focus
    Refuse,   // the child goes; the content area says why (state -1 or -2)
    Make,     // the child goes; the tab's child is made and shown
};
// state: 0 a click, 1 decided on line, -1 off line, -2 refused.
SrvCfgTabStep SrvCfgStepFor(int tab, int state, int currentTab, bool hasChild);
// Apply is enabled from the start only on the motion tab.
bool SrvCfgApplyAtOnce(int tab);

} // namespace clientcore

#endif

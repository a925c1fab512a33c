/*
 * Sorts the platform's list into numbering order: one pass records the desktops by first sight,
 * then a stable sort compares desktop rank, left edge and top edge.
 */
#include "MonitorOrder.h"

#include <algorithm>

namespace screens {

std::vector<ScreenState> InMonitorOrder(std::vector<ScreenState> states)
{
    std::vector<int> desktops;   // in the order of first sight in the list
    // A desktop not yet recorded ranks as desktops.size(), which is how the loop below spots a new
    // one: desktops 7, 3, 7 get ranks 0, 1, 0.
    auto rank = [&desktops](int desktop) {
        return int(std::find(desktops.begin(), desktops.end(), desktop) - desktops.begin());
    };
    for (const ScreenState &s : states)
        if (rank(s.desktop) == int(desktops.size()))
            desktops.push_back(s.desktop);
    std::stable_sort(states.begin(), states.end(), [&rank](const ScreenState &a, const ScreenState &b) {
        int da = rank(a.desktop), db = rank(b.desktop);
        if (da != db)
            return da < db;
        if (a.geometry.left() != b.geometry.left())
            return a.geometry.left() < b.geometry.left();
        return a.geometry.top() < b.geometry.top();
    });
    return states;
}

} // namespace screens

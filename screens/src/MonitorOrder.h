// The order in which monitors are numbered, apart from any window or platform
// call so that a table test can drive it.
#ifndef SCREENS_MONITOR_ORDER_H
#define SCREENS_MONITOR_ORDER_H

#include <vector>

#include "ScreenSource.h"

namespace screens {

// The platform's list in monitor order: the desktops in the order of their
// first monitor in the list (Qt lists the primary first), inside one desktop
// by left edge, then by top edge. Monitors at one place keep the platform's
// order.
std::vector<ScreenState> InMonitorOrder(std::vector<ScreenState> states);

} // namespace screens

#endif

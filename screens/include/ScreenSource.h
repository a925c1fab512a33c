// Where the library reads the monitors from: Qt's screens by default, or a
// source a test sets up (hot-plug, a change of primary and odd arrangements
// that no test platform can make).
#ifndef SCREENS_SCREEN_SOURCE_H
#define SCREENS_SCREEN_SOURCE_H

#include <QRect>
#include <QString>

#include <vector>

#include "screens.h"

class QScreen;

namespace screens {

// One monitor as the platform shows it now.
struct ScreenState {
    unsigned long long id = 0;   // one plugging-in of a monitor: a monitor that comes again gets a new id
    QString name;                // the platform's name, repeats allowed
    QRect geometry;              // full rectangle, in the coordinates of its desktop
    QRect workArea;              // without panels and task bars
    int desktop = 0;             // monitors with equal values share one virtual desktop
    bool primary = false;
    QScreen *screen = nullptr;   // the Qt screen a window is put on; null when the source has none
};

class IScreenSource {
public:
    virtual ~IScreenSource() = default;
    // The monitors present now, in the platform's order. Called on the GUI
    // thread only, by every call of the library that reads a monitor.
    virtual std::vector<ScreenState> Screens() = 0;
};

} // namespace screens

extern "C" {

// Reads the monitors from source from now on (nullptr: Qt's screens again);
// the caller keeps source alive while it is set. The monitor list is built
// anew at the next call. False off the GUI thread.
SCREENS_API bool SetScreenSource(screens::IScreenSource *source);

} // extern "C"

#endif

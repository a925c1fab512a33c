// screens: the monitor layout library of the client. It counts the monitors,
// reports the primary one and their rectangles, centres windows and puts a
// window into and out of full screen on one monitor or on the whole virtual
// screen.
//
// Monitors are numbered 1..count: the virtual desktops (separate X screens) in
// the order the platform lists them, and inside one desktop left to right,
// then top to bottom. -1 addresses the virtual screen of the primary monitor
// (its whole desktop), 0 the monitor that holds the given window. Any other
// value addresses no monitor.
//
// The monitor list is built by the first call and renewed only by
// GetMonitorCount: a caller that wants current data after a change of
// monitors calls GetMonitorCount first. Rectangles and the primary flag are
// read afresh at every call.
//
// Every function works on the GUI thread only. Called from any other thread
// (or before the application object exists) it changes nothing and returns 0
// or false; GetMonitorName then leaves its buffer as it was.
#ifndef SCREENS_SCREENS_H
#define SCREENS_SCREENS_H

#if defined(SCREENS_BUILD)
#define SCREENS_API __attribute__((visibility("default")))
#else
#define SCREENS_API
#endif

class QRect;
class QWidget;

// Longest monitor name GetMonitorName writes, its terminating zero included.
#define SCREENS_NAME_SIZE 32

extern "C" {

// Enumerates the monitors anew and returns their number.
SCREENS_API int GetMonitorCount();

// The number of the primary monitor in the current list, -1 when none is
// marked primary.
SCREENS_API int GetPrimaryMonitorIndex();

// Copies the name of monitor index (at most SCREENS_NAME_SIZE bytes with the
// zero) into name. The name is the platform's (QScreen::name()); of several
// monitors with one name the one seen first keeps it and the others get
// "#2", "#3", ... after it, so a monitor plugged in again gets its old name
// back. For an index outside 1..count the buffer is left as it was.
SCREENS_API void GetMonitorName(char *name, int index);

// -1: the primary monitor's virtual geometry; 1..count: that monitor's full
// rectangle. Non-zero when *rect was filled; otherwise *rect is left as it was.
// window is not read.
SCREENS_API int GetWindowRectByIndex(QWidget *window, QRect *rect, int index);

// Centres window on monitor index (0: its own, below 0: the virtual screen),
// on the monitor's work area when useWorkArea is set. Non-zero when the window
// was moved, 0 when there is no such monitor.
SCREENS_API int CenterWindow(QWidget *window, int index, bool useWorkArea);

// Centres window horizontally on the primary monitor's full rectangle.
// verticalMode 1 centres vertically too; any other mode keeps the window's
// top coordinate as an offset from the monitor's top while the window still
// fits. 0 when there is no primary monitor.
SCREENS_API int ShowWindowByCenterPrimaryScreen(QWidget *window, int verticalMode);

// full: makes window a frameless window over monitor index (-1 the virtual
// screen, 0 its own monitor) and shows it; a child widget covers its
// top-level window, which goes over the monitor, and its visible siblings are
// hidden. A second request while in full screen changes nothing.
// !full: gives back the flags, screen and geometry the window had before its
// first request and shows again the siblings it hid; for a window not in full
// screen nothing happens. False for a null window, or with full set for an
// index that addresses no monitor (nothing is changed then).
SCREENS_API bool ShowWindowByFullScreen(QWidget *window, bool full, int index);

// first on monitor 1 and second on monitor 2; when both are children of one
// top-level window, that window first goes over the virtual screen. False
// when either is null or a step fails.
SCREENS_API bool ShowWindowByFullScreenEx(QWidget *first, QWidget *second);

} // extern "C"

#endif

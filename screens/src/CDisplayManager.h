// The library's whole state: the monitor list of the last enumeration and the
// saved states of the windows it has put into full screen. One object for the
// process (g_DisplayManager), used on the GUI thread only; the exports check
// the thread before they reach it.
#ifndef SCREENS_CDISPLAY_MANAGER_H
#define SCREENS_CDISPLAY_MANAGER_H

#include <QMetaObject>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

#include "CDisplayInterface.h"
#include "MonitorNames.h"
#include "QtScreenSource.h"

namespace screens {

// What a window had before the library changed it.
struct SavedWindowState {
    QPointer<QWidget> window;        // whose state this is; null once the widget is gone
    Qt::WindowFlags flags;           // the window flags (frame, type)
    QRect rcWindow;                  // geometry(): the parent's coordinates for a child, else its desktop's
    QPointer<QScreen> screen;        // a top-level window's screen
    bool child = false;              // a child widget when saved
    bool bFullScreen = false;
    QRect placed;                    // where full screen put it, in screen coordinates
    // The siblings this window's full screen hid: only these are shown again.
    std::vector<QPointer<QWidget>> hiddenSiblings;
    QMetaObject::Connection dropOnDestroy;   // drops this state when the widget goes
};

// Where a window goes for full screen or centring: a rectangle in screen
// coordinates and the Qt screen of its desktop (null when the source has none).
struct Target {
    QRect rect;
    QScreen *screen = nullptr;
};

class CDisplayManager {
public:
    CDisplayManager() = default;
    virtual ~CDisplayManager();
    CDisplayManager(const CDisplayManager &) = delete;
    CDisplayManager &operator=(const CDisplayManager &) = delete;

    // nullptr: Qt's screens. The list is built anew at the next use.
    void SetSource(IScreenSource *source);

    // Enumerates anew; every other operation uses the last list (built at the
    // first use when there is none).
    void Refresh();
    void Clear();
    int Count();
    // Monitor index (1..count), or null.
    const CDisplayInterface *Display(int index);
    // The number of the first monitor of the list that is primary now, -1 when none is.
    int PrimaryIndex();
    // -1: the primary monitor's virtual geometry; 1..count: the monitor's full rectangle.
    bool MonitorRect(int index, QRect *rect);

    int CenterWindowOn(QWidget *window, int index, bool useWorkArea, int verticalMode);
    bool SetFullScreen(QWidget *window, bool full, int index);
    bool SetFullScreenPair(QWidget *first, QWidget *second);

    // Saved states held, of live widgets or not (tests look at this).
    size_t SavedStateCount() const;

private:
    IScreenSource &Source() { return source_ ? *source_ : qtSource_; }
    void EnsureList();
    // The listed monitors that are present now, with their present state.
    std::vector<ScreenState> ListedNow();
    bool PrimaryNow(ScreenState *primary, QRect *virtualScreen);
    bool MonitorOfWindow(QWidget *window, ScreenState *state);
    bool ResolveTarget(QWidget *window, int index, Target *target);

    SavedWindowState *Find(QWidget *window);
    void SaveWindowState(QWidget *window);
    void Erase(QWidget *window);
    // The saved flags, screen and geometry back, and the hidden siblings shown.
    void Restore(QWidget *window, const SavedWindowState &state);
    // Puts window over target (a rectangle in screen coordinates) and shows it.
    void Place(QWidget *window, const Target &target);
    // rect (screen coordinates) in the coordinates of parent.
    QRect RectScreenToClient(QWidget *parent, const QRect &rect);

    std::vector<std::unique_ptr<CDisplayInterface>> m_vecDisplay;
    std::map<const QObject *, SavedWindowState> m_mapSavedState;

    QtScreenSource qtSource_;
    IScreenSource *source_ = nullptr;
    MonitorNames names_;
    bool listed_ = false;
};

extern CDisplayManager g_DisplayManager;

} // namespace screens

#endif

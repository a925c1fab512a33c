// The windows the main window lays out on the other monitors: up to four
// live screens, the full-screen camera window and the alarm screen. Each is
// a top-level widget without parent that deletes itself when closed
// (Qt::WA_DeleteOnClose); the relayout holds them through QPointer, so a
// window that goes frees its slot by itself.
#ifndef CLIENTUI_EXTRASCREENS_H
#define CLIENTUI_EXTRASCREENS_H

#include <QWidget>

#include <functional>

namespace clientui {

class CExtraScreenWindow : public QWidget {
public:
    CExtraScreenWindow() : QWidget(nullptr) { setAttribute(Qt::WA_DeleteOnClose); }

    // The 1-based monitor the window is given, -1 for none.
    virtual void SetMonitorIndex(int index) { m_nMonitor = index; }
    int MonitorIndex() const { return m_nMonitor; }

    // After the relayout put the window full screen on its monitor, before it
    // is shown: the alarm screen lays out its tiles, the full-screen window
    // fits its video, a live screen clears its maximised pane, positions its
    // panes and, when created just now, loads them.
    virtual void Placed(bool created) = 0;

private:
    int m_nMonitor = -1;
};

// How the relayout makes the windows it lacks; the main window fills these
// with the real windows, tests with their own.
struct ExtraScreenMakers {
    std::function<CExtraScreenWindow *()> alarmScreen;            // role 3
    std::function<CExtraScreenWindow *()> fullScreen;             // role 2
    std::function<CExtraScreenWindow *(int monitor)> liveScreen;  // role 1
};

} // namespace clientui

#endif

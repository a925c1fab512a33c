/*
 * Spreads the client's windows over the monitors and does so again when the monitors change.
 * Screen signals lead to ScreensChanged, which restarts a wait; a timer then polls until the wait
 * is over and compares the monitors with those of the last layout. OnMonitorRelayout matches the
 * database rows to the monitors, assigns roles, closes windows that have lost theirs, and places
 * the others before the main window. Monitor indexes start at 1, and -1 marks a slot without one.
 * m_bLayingOut keeps a layout from starting inside another.
 */
#include "MonitorRelayout.h"

#include <string.h>

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "CMySQLConfig.h"
#include "ClientDebugPrint.h"
#include "screens.h"

using namespace clientcore;

namespace clientui {

namespace {

const int kWatchPollMs = 100;

// Applies the swaps in order, each to the result of the one before. With 1-2 followed by 2-3,
// index 1 becomes 2 and then 3, while index 3 becomes 2.
int Renumbered(int index, const std::vector<MonitorMove> &swaps)
{
    for (const MonitorMove &m : swaps)
        index = index == m.from ? m.to : index == m.to ? m.from : index;
    return index;
}

} // namespace

CMonitorRelayout::CMonitorRelayout(CMySQLConfig &db, QWidget *mainWindow, ExtraScreenMakers makers, QObject *parent)
    : QObject(parent), m_Db(db), m_pMain(mainWindow), m_Makers(std::move(makers))
{
    m_WatchTimer.setInterval(kWatchPollMs);
    connect(&m_WatchTimer, &QTimer::timeout, this, [this] {
        PollWatch();
        // Ticks only while the watch is armed, so nothing is polled between monitor changes.
        if (!m_Watch.Armed())
            m_WatchTimer.stop();
    });
    m_MoveTimer.setSingleShot(true);
    m_MoveTimer.setInterval(MONITOR_MOVE_SETTLE_MS);
    connect(&m_MoveTimer, &QTimer::timeout, this, [this] { ApplyEdgeRule(); });
    if (mainWindow)
        mainWindow->installEventFilter(this);
}

CMonitorRelayout::~CMonitorRelayout()
{
    if (m_pMain)
        m_pMain->removeEventFilter(this);
    CloseAll();
}

// Screens present now are watched here and later ones as they are added. Without a QGuiApplication
// nothing is connected.
void CMonitorRelayout::WatchQtScreens()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen *s) {
        WatchScreen(s);
        ScreensChanged();
    });
    connect(app, &QGuiApplication::screenRemoved, this, &CMonitorRelayout::ScreensChanged);
    connect(app, &QGuiApplication::primaryScreenChanged, this, &CMonitorRelayout::ScreensChanged);
    for (QScreen *s : QGuiApplication::screens())
        WatchScreen(s);
}

void CMonitorRelayout::WatchScreen(QScreen *screen)
{
    connect(screen, &QScreen::geometryChanged, this, &CMonitorRelayout::ScreensChanged);
}

// One change can raise several signals; each restarts the wait, so a burst leads to one layout.
void CMonitorRelayout::ScreensChanged()
{
    m_Watch.Restart();
    if (!m_WatchTimer.isActive())
        m_WatchTimer.start();
}

// Returns true only if a layout was started: the wait must be over and the monitors must differ
// from the last recorded ones.
bool CMonitorRelayout::PollWatch()
{
    if (!m_Watch.Fired() || !m_Watch.Changed(Current()))
        return false;
    ClientDebugPrint(1, "monitors changed: laying them out again");
    OnMonitorRelayout();
    return true;
}

MonitorSnapshot CMonitorRelayout::Current() const
{
    MonitorSnapshot s;
    s.count = GetMonitorCount();
    s.primary = GetPrimaryMonitorIndex();
    // Monitor 1 lands in rects[0], so the list is one behind the index.
    for (int index = 1; index <= s.count; index++) {
        QRect r;
        GetWindowRectByIndex(nullptr, &r, index);
        s.rects.push_back(r);
    }
    return s;
}

// Hides the window but keeps it alive for Place to use again. The monitor number is still needed
// by the call that ends full screen, so it is cleared last.
void CMonitorRelayout::TakeOff(Slot &slot)
{
    if (slot.window) {
        slot.window->hide();
        ShowWindowByFullScreen(slot.window, false, slot.monitor);
    }
    slot.monitor = -1;
}

// The slot must hold a window; callers check this after Ensure.
void CMonitorRelayout::Place(Slot &slot, int index, bool created)
{
    slot.monitor = index;
    CExtraScreenWindow *w = slot.window;
    w->SetMonitorIndex(index);
    ShowWindowByFullScreen(w, true, index);
    w->Placed(created);
    w->show();
}

// Returns true if the maker was run, even if it gave back no window, so callers still have to test
// slot.window.
template <class Make>
bool CMonitorRelayout::Ensure(Slot &slot, Make make)
{
    if (slot.window)
        return false;
    slot.window = make();
    return true;
}

// Returns -1 if there is no monitor, leaving the windows where they are, and 0 otherwise, also for
// a nested call that did nothing.
int CMonitorRelayout::OnMonitorRelayout()
{
    if (m_bLayingOut)
        return 0;
    m_bLayingOut = true;
    m_nRelayouts++;
    const int count = GetMonitorCount();

    // Rows follow their monitors' names first, so a monitor plugged in again,
    // or one whose neighbour went, keeps its role and panes.
    std::vector<std::string> names;
    for (int index = 1; index <= count; index++) {
        char name[SCREENS_NAME_SIZE] = "";
        GetMonitorName(name, index);
        names.push_back(name);
    }
    const std::vector<MonitorMove> swaps = MatchMonitorNames(m_Db, names);
    std::array<int, MONITOR_LIVE_SLOTS> previous;
    std::array<bool, MONITOR_LIVE_SLOTS> windows;
    // Noted before TakeOff resets the slots to -1, and renumbered because the rows may just have
    // changed places.
    for (int k = 0; k < MONITOR_LIVE_SLOTS; k++) {
        windows[k] = m_Live[k].window != nullptr;
        previous[k] = windows[k] ? Renumbered(m_Live[k].monitor, swaps) : -1;
    }

    const int oldPrimary = m_nPrimary;
    m_nPrimary = GetPrimaryMonitorIndex();
    const MonitorMove handed = PrimaryMonitorBookkeeping(m_Db, oldPrimary, m_nPrimary);
    // If the primary's row was handed from 2 to 1, a live window last seen on 2 now counts as
    // being on 1.
    for (int &p : previous)
        if (handed.from > 0 && p == handed.from)
            p = handed.to;
    if (count < 1) {
        m_bLayingOut = false;
        return -1;
    }

    // Every window comes off before one is placed, so two that trade monitors do not meet on the
    // same one.
    TakeOff(m_Alarm);
    TakeOff(m_Full);
    for (Slot &s : m_Live)
        TakeOff(s);

    std::vector<int> roles;
    for (int index = 1; index <= count; index++) {
        MonitorRow row;
        memset(&row, 0, sizeof row);
        // A monitor whose row cannot be read counts as unused.
        roles.push_back(m_Db.DBGetMonitorByIndex(index, &row) == 0 ? MonitorRoleOf(row.MMonitorType) : MONITOR_UNUSED);
    }
    const MonitorAssignment a = AssignMonitorRoles(roles, windows, previous);

    // Windows whose role has no monitor now close (and free their slots).
    if (a.alarm < 1)
        Close(m_Alarm);
    if (a.full < 1)
        Close(m_Full);
    for (int k = 0; k < MONITOR_LIVE_SLOTS; k++)
        if (a.live[k] < 1)
            Close(m_Live[k]);

    // The alarm and full screens draw on the budget first, and only the live screens are refused
    // once it is used up. A maker that gives no window costs nothing.
    int budget = MONITOR_EXTRA_BUDGET;
    if (a.alarm >= 1 && m_Makers.alarmScreen) {
        const bool created = Ensure(m_Alarm, m_Makers.alarmScreen);
        if (m_Alarm.window) {
            Place(m_Alarm, a.alarm, created);
            budget--;
        }
    }
    if (a.full >= 1 && m_Makers.fullScreen) {
        const bool created = Ensure(m_Full, m_Makers.fullScreen);
        if (m_Full.window) {
            Place(m_Full, a.full, created);
            budget--;
        }
    }
    for (int k = 0; k < MONITOR_LIVE_SLOTS; k++) {
        if (a.live[k] < 1 || budget <= 0 || !m_Makers.liveScreen)
            continue;
        const int index = a.live[k];
        const bool created = Ensure(m_Live[k], [&] { return m_Makers.liveScreen(index); });
        if (!m_Live[k].window)
            continue;
        Place(m_Live[k], index, created);
        budget--;
    }

    if (m_pMain) {
        ShowWindowByCenterPrimaryScreen(m_pMain, 0);
        if (m_Maximise)
            m_Maximise();
        m_pMain->show();
        // Runs after the window is centred, maximised and shown, because the rule works on its
        // resulting frame.
        ApplyEdgeRule();
    }
    // Records the monitors this layout was made for, which PollWatch compares with later.
    m_Watch.SetLaidOut(Current());
    m_bLayingOut = false;
    return 0;
}

// Uses the frame's rectangle because move() positions the frame, not the area inside it. Returns
// true only if the window was moved.
bool CMonitorRelayout::ApplyEdgeRule()
{
    QRect monitor;
    if (!m_pMain || m_nPrimary < 1 || !GetWindowRectByIndex(nullptr, &monitor, m_nPrimary))
        return false;
    QRect w = m_pMain->frameGeometry();
    if (!EdgeRuleMove(monitor, &w))
        return false;
    m_pMain->move(w.topLeft());
    m_pMain->update();
    return true;
}

bool CMonitorRelayout::eventFilter(QObject *watched, QEvent *event)
{
    // A window manager's move ends with no event of its own: the rule runs
    // once the moves have stopped for 300 ms.
    if (watched == m_pMain && event->type() == QEvent::Move && !m_bLayingOut)
        m_MoveTimer.start();
    return false;
}

void CMonitorRelayout::Close(Slot &slot)
{
    // Gone at once, not at the next turn of the event loop: its slot is free
    // and nothing it shows from may go before it.
    QPointer<CExtraScreenWindow> w = slot.window;
    // The slot is emptied before close(), so code that runs during closing finds it free. If
    // closing destroys the window, w turns null and the delete does nothing.
    slot.window = nullptr;
    slot.monitor = -1;
    if (w)
        w->close();
    delete w.data();
}

void CMonitorRelayout::CloseAll()
{
    Close(m_Alarm);
    Close(m_Full);
    for (Slot &s : m_Live)
        Close(s);
}

// The window in m_Full is left out of the list even when it is visible.
std::vector<QWidget *> CMonitorRelayout::ShownOtherWindows() const
{
    std::vector<QWidget *> out;
    if (m_pMain && m_pMain->isVisible())
        out.push_back(m_pMain);
    if (m_Alarm.window && m_Alarm.window->isVisible())
        out.push_back(m_Alarm.window);
    for (const Slot &s : m_Live)
        if (s.window && s.window->isVisible())
            out.push_back(s.window);
    return out;
}

} // namespace clientui

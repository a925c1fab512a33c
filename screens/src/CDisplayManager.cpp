/*
 * Keeps the numbered monitor list and the saved states of widgets, and uses both to centre windows
 * and to take them into and out of full screen. A request is first resolved to a rectangle and a
 * screen read afresh from the source, and only then is a widget touched. Full screen saves the
 * window and its ancestors up to the top-level one, places them from the outside in and marks
 * their states. Leaving it copies each marked state, erases it and restores the widget from the
 * copy.
 */
#include "CDisplayManager.h"

#include <algorithm>
#include <climits>

#include "MonitorOrder.h"

namespace screens {

CDisplayManager g_DisplayManager;

namespace {

bool IsChild(const QWidget *w)
{
    // A dialog can have a parent and still be a window of its own, so a parent alone does not make
    // a child.
    return !w->isWindow() && w->parentWidget();
}

// The window's rectangle in screen coordinates, a top-level window's frame
// included.
QRect WindowRect(const QWidget *w)
{
    if (w->isWindow())
        return w->frameGeometry();
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// A window without title bar and borders; child widgets have none.
void StripFrame(QWidget *w)
{
    if (!w->isWindow())
        return;
    const Qt::WindowFlags flags = w->windowFlags();
    // Changing the flags through setWindowFlags hides the window, so whoever strips a frame must
    // show the window afterwards. A window that is already frameless is spared this.
    if (!(flags & Qt::FramelessWindowHint))
        w->setWindowFlags(flags | Qt::FramelessWindowHint);
}

// A top-level window moved to a screen outside its virtual desktop (another X
// screen) vanishes unless it is hidden first; true when it was hidden here and
// must be shown again.
bool SwitchScreen(QWidget *w, QScreen *target)
{
    if (!target || !w->isWindow())
        return false;
    QScreen *current = w->screen();
    if (current == target || (current && current->virtualSiblings().contains(target)))
        return false;
    const bool shown = !w->isHidden();
    if (shown)
        w->hide();
    w->setScreen(target);
    return shown;
}

long long Overlap(const QRect &a, const QRect &b)
{
    const QRect i = a.intersected(b);
    // The cast comes before the multiplication, so the area is computed in 64 bits and cannot
    // overflow int.
    return i.isEmpty() ? 0 : (long long)i.width() * i.height();
}

// Squared distance between the nearest points of two rectangles.
long long Distance(const QRect &a, const QRect &b)
{
    // The right and bottom edges of a QRect are inclusive: a window starting at x 1920 beside a
    // monitor covering 0 to 1919 has a gap of 1, while ranges that share a coordinate give 0.
    auto gap = [](int lo1, int hi1, int lo2, int hi2) -> long long {
        if (hi1 < lo2)
            return (long long)lo2 - hi1;
        if (hi2 < lo1)
            return (long long)lo1 - hi2;
        return 0;
    };
    const long long dx = gap(a.left(), a.right(), b.left(), b.right());
    const long long dy = gap(a.top(), a.bottom(), b.top(), b.bottom());
    return dx * dx + dy * dy;
}

} // namespace

CDisplayManager::~CDisplayManager()
{
    // The handlers capture this manager. A widget that outlives it would otherwise call into a
    // destroyed map when it goes.
    for (auto &entry : m_mapSavedState)
        QObject::disconnect(entry.second.dropOnDestroy);
}

void CDisplayManager::SetSource(IScreenSource *source)
{
    source_ = source;
    // Only the monitor list is dropped here. Saved window states stay, so a window in full screen
    // can still be restored after a change of source.
    Clear();
    names_.Forget();
    // Clear leaves this flag alone, and while it is set EnsureList would take the emptied list for
    // the current one.
    listed_ = false;
}

void CDisplayManager::Clear()
{
    m_vecDisplay.clear();
}

void CDisplayManager::Refresh()
{
    Clear();
    // The position in this order becomes the monitor's number. Names come back in the same order,
    // so names[i] belongs to ordered[i].
    const std::vector<ScreenState> ordered = InMonitorOrder(Source().Screens());
    const std::vector<std::string> names = names_.Assign(ordered);
    for (size_t i = 0; i < ordered.size(); i++)
        m_vecDisplay.push_back(std::make_unique<CDisplayInterface>(ordered[i].id, int(m_vecDisplay.size()) + 1,
                                                                   names[i]));
    // Set even when no monitor was found: an empty list counts as built and is not enumerated
    // again at each use.
    listed_ = true;
}

void CDisplayManager::EnsureList()
{
    if (!listed_)
        Refresh();
}

int CDisplayManager::Count()
{
    EnsureList();
    return int(m_vecDisplay.size());
}

// The list owns the returned object, so the pointer must not be kept across a Refresh or a change
// of source.
const CDisplayInterface *CDisplayManager::Display(int index)
{
    EnsureList();
    if (index < 1 || index > int(m_vecDisplay.size()))
        return nullptr;
    return m_vecDisplay[size_t(index) - 1].get();
}

std::vector<ScreenState> CDisplayManager::ListedNow()
{
    EnsureList();
    const std::vector<ScreenState> now = Source().Screens();
    std::vector<ScreenState> listed;
    // With the list as the outer loop the result keeps the monitor order. Monitors that appeared
    // since the enumeration are left out, and those that have gone find no match.
    for (const auto &d : m_vecDisplay)
        for (const ScreenState &s : now)
            if (s.id == d->Monitor()) {
                listed.push_back(s);
                break;
            }
    return listed;
}

int CDisplayManager::PrimaryIndex()
{
    EnsureList();
    const std::vector<ScreenState> now = Source().Screens();
    for (const auto &d : m_vecDisplay)
        for (const ScreenState &s : now)
            if (s.id == d->Monitor() && s.primary)
                return d->Index();
    return -1;
}

bool CDisplayManager::PrimaryNow(ScreenState *primary, QRect *virtualScreen)
{
    // The source is asked directly, not the list, so a primary monitor that appeared after the
    // last enumeration is found here although PrimaryIndex would not report it.
    const std::vector<ScreenState> now = Source().Screens();
    auto p = std::find_if(now.begin(), now.end(), [](const ScreenState &s) { return s.primary; });
    if (p == now.end())
        return false;
    // Uniting a null rectangle with another gives the other, so the union starts cleanly. Monitors
    // of 1920x1080 at 0,0 and 1280x1024 at 1920,0 on one desktop give 3200x1080.
    QRect v;
    for (const ScreenState &s : now)
        if (s.desktop == p->desktop)
            v = v.united(s.geometry);
    *primary = *p;
    *virtualScreen = v;
    return true;
}

bool CDisplayManager::MonitorRect(int index, QRect *rect)
{
    if (index == -1) {
        ScreenState primary;
        return PrimaryNow(&primary, rect);
    }
    const CDisplayInterface *d = Display(index);
    ScreenState s;
    if (!d || !d->Read(Source(), &s))
        return false;
    *rect = s.geometry;
    return true;
}

bool CDisplayManager::MonitorOfWindow(QWidget *window, ScreenState *state)
{
    std::vector<ScreenState> candidates = ListedNow();
    // On several X screens the rectangles overlap (each desktop starts at 0,0):
    // the window's own Qt screen tells its desktop.
    QScreen *own = window->screen();
    // When the source supplies no Qt screens nothing matches, and all listed monitors stay
    // candidates.
    auto mine = std::find_if(candidates.begin(), candidates.end(),
                             [own](const ScreenState &s) { return own && s.screen == own; });
    if (mine != candidates.end()) {
        const int desktop = mine->desktop;
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                        [desktop](const ScreenState &s) { return s.desktop != desktop; }),
                         candidates.end());
    }
    if (candidates.empty())
        return false;
    // The monitor with the largest share of the window, else the nearest one.
    const QRect w = WindowRect(window);
    const ScreenState *best = nullptr;
    // Starting at 0 with a strict comparison means that a window touching no monitor leaves best
    // null for the distance search, and that a window split equally goes to the lower-numbered
    // monitor.
    long long bestOverlap = 0, bestDistance = LLONG_MAX;
    for (const ScreenState &s : candidates) {
        const long long o = Overlap(w, s.geometry);
        if (o > bestOverlap) {
            bestOverlap = o;
            best = &s;
        }
    }
    if (!best)
        for (const ScreenState &s : candidates) {
            const long long d = Distance(w, s.geometry);
            // Any real distance is below the starting value, so with at least one candidate best
            // is set before it is dereferenced.
            if (d < bestDistance) {
                bestDistance = d;
                best = &s;
            }
        }
    *state = *best;
    return true;
}

bool CDisplayManager::ResolveTarget(QWidget *window, int index, Target *target)
{
    ScreenState s;
    if (index == -1) {
        if (!PrimaryNow(&s, &target->rect))
            return false;
        target->screen = s.screen;
        return true;
    }
    if (index == 0) {
        if (!MonitorOfWindow(window, &s))
            return false;
    } else {
        const CDisplayInterface *d = Display(index);
        if (!d || !d->Read(Source(), &s))
            return false;
    }
    target->rect = s.geometry;
    target->screen = s.screen;
    return true;
}

int CDisplayManager::CenterWindowOn(QWidget *window, int index, bool useWorkArea, int verticalMode)
{
    if (!window)
        return 0;
    const QRect w = WindowRect(window);
    QRect moved;
    QScreen *screen = nullptr;
    // Every negative index means the virtual screen here, whereas ResolveTarget accepts only -1.
    if (index < 0) {
        ScreenState primary;
        QRect v;
        if (!PrimaryNow(&primary, &v))
            return 0;
        // No clamping, no vertical mode; with the work-area flag the offsets
        // start at the primary monitor's work area.
        const QPoint origin = useWorkArea ? primary.workArea.topLeft() : v.topLeft();
        // A window 800 wide on a virtual screen 3200 wide starts 1200 from the origin; one 3600
        // wide starts at -200 and sticks out on both sides.
        moved = QRect(origin.x() + (v.width() - w.width()) / 2, origin.y() + (v.height() - w.height()) / 2,
                      w.width(), w.height());
        screen = primary.screen;
    } else {
        ScreenState s;
        if (index == 0) {
            if (!MonitorOfWindow(window, &s))
                return 0;
        } else {
            const CDisplayInterface *d = Display(index);
            if (!d || !d->Read(Source(), &s))
                return 0;
        }
        moved = CDisplayInterface::CenterRect(useWorkArea ? s.workArea : s.geometry, w, verticalMode);
        screen = s.screen;
    }
    if (window->isWindow()) {
        const bool hidden = SwitchScreen(window, screen);
        window->move(moved.topLeft());   // a window's position includes its frame
        if (hidden)
            window->show();
    } else {
        // A child's position is relative to its parent, so the screen coordinates are converted
        // first.
        window->move(window->parentWidget()->mapFromGlobal(moved.topLeft()));
    }
    return 1;
}

// The pointer stays valid while other states are added or removed, since map nodes do not move,
// but dies with its own entry.
SavedWindowState *CDisplayManager::Find(QWidget *window)
{
    auto it = m_mapSavedState.find(window);
    if (it == m_mapSavedState.end())
        return nullptr;
    if (it->second.window != window) {   // another widget at a freed address
        QObject::disconnect(it->second.dropOnDestroy);
        m_mapSavedState.erase(it);
        return nullptr;
    }
    return &it->second;
}

void CDisplayManager::SaveWindowState(QWidget *window)
{
    if (Find(window))
        return;   // a second save keeps the first state
    SavedWindowState s;
    s.window = window;
    s.flags = window->windowFlags();
    // geometry() leaves out the frame, which matches the setGeometry call in Restore;
    // frameGeometry() would shift and enlarge the window by its frame.
    s.rcWindow = window->geometry();
    s.child = IsChild(window);
    if (window->isWindow())
        s.screen = window->screen();
    // Widgets die with their states: a new widget at an old address starts clean.
    s.dropOnDestroy = QObject::connect(window, &QObject::destroyed,
                                       [this](QObject *gone) { m_mapSavedState.erase(gone); });
    m_mapSavedState.emplace(window, std::move(s));
}

void CDisplayManager::Erase(QWidget *window)
{
    auto it = m_mapSavedState.find(window);
    if (it == m_mapSavedState.end())
        return;
    // Without this the old handler would stay connected, and each further round of full screen
    // would add another one to the widget.
    QObject::disconnect(it->second.dropOnDestroy);
    m_mapSavedState.erase(it);
}

size_t CDisplayManager::SavedStateCount() const
{
    return m_mapSavedState.size();
}

QRect CDisplayManager::RectScreenToClient(QWidget *parent, const QRect &rect)
{
    // A window just put over a monitor may not have heard back from the window
    // system yet: where we put it counts, not what Qt reported last.
    SavedWindowState *s = Find(parent);
    const QPoint origin = s && s->bFullScreen ? s->placed.topLeft() : parent->mapToGlobal(QPoint(0, 0));
    // For a parent placed at 1920,0 a target at 1920,0 becomes 0,0, so the child fills the parent
    // from its corner.
    return rect.translated(-origin);
}

void CDisplayManager::Place(QWidget *window, const Target &target)
{
    if (window->isWindow()) {
        // The result can be ignored because the window is shown below in any case.
        SwitchScreen(window, target.screen);
        window->setGeometry(target.rect);
    } else {
        window->setGeometry(RectScreenToClient(window->parentWidget(), target.rect));
    }
    window->show();
}

void CDisplayManager::Restore(QWidget *window, const SavedWindowState &state)
{
    // Flags come first because changing them hides the window; geometry follows, and show() comes
    // last. Equal flags are skipped to avoid a needless hide.
    if (window->windowFlags() != state.flags)
        window->setWindowFlags(state.flags);
    if (state.child && window->parentWidget())
        for (const QPointer<QWidget> &sibling : state.hiddenSiblings)
            if (sibling)
                sibling->show();
    // A saved screen that Qt has since deleted reads as null, and the window then stays on the
    // screen it is on.
    if (window->isWindow())
        SwitchScreen(window, state.screen);
    window->setGeometry(state.rcWindow);
    window->show();
}

bool CDisplayManager::SetFullScreen(QWidget *window, bool full, int index)
{
    if (!window)
        return false;
    Target target;
    if (full && !ResolveTarget(window, index, &target))
        return false;   // nothing changed: no flags, no placement, no state
    // Saving must come before StripFrame, or the frameless flag would be recorded as the window's
    // own.
    if (full)
        SaveWindowState(window);

    // A child covers its top-level window, which goes over the monitor (and so
    // does every widget between them).
    std::vector<QWidget *> ancestors;
    if (IsChild(window)) {
        for (QWidget *p = window->parentWidget(); p; p = p->parentWidget()) {
            ancestors.push_back(p);
            if (full)
                SaveWindowState(p);
            if (p->isWindow())
                break;
        }
    } else if (full) {
        StripFrame(window);
    }

    // The vector runs from the inside out, so it is walked backwards: RectScreenToClient needs
    // each parent placed before the rectangle of its child can be converted.
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
        QWidget *a = *it;
        SavedWindowState *s = Find(a);
        if (full) {
            // An ancestor already in full screen is not moved again. SetFullScreenPair relies on
            // this: the shared top-level window stays over the virtual screen while its children
            // go to monitors 1 and 2.
            if (s && !s->bFullScreen) {
                StripFrame(a);
                Place(a, target);
                s->placed = target.rect;
                s->bFullScreen = true;
            }
        } else if (s && s->bFullScreen) {
            // The copy is needed because Erase destroys the entry that s points to.
            const SavedWindowState saved = *s;
            Erase(a);
            Restore(a, saved);
        }
    }

    SavedWindowState *s = Find(window);
    if (full) {
        // SetFullScreenPair saves states before anything is placed, so the mark, not the presence
        // of a state, tells whether the window is in full screen.
        if (!s || s->bFullScreen)
            return true;
        if (IsChild(window)) {
            // Only siblings that would show are hidden, and only they come back.
            for (QObject *o : window->parentWidget()->children()) {
                QWidget *sibling = qobject_cast<QWidget *>(o);
                if (!sibling || sibling == window || sibling->isWindow() || sibling->isHidden())
                    continue;
                sibling->hide();
                s->hiddenSiblings.emplace_back(sibling);
            }
        }
        Place(window, target);
        s->placed = target.rect;
        s->bFullScreen = true;
        return true;
    }
    if (s && s->bFullScreen) {
        const SavedWindowState saved = *s;
        Erase(window);
        Restore(window, saved);
    }
    return true;
}

bool CDisplayManager::SetFullScreenPair(QWidget *first, QWidget *second)
{
    if (!first || !second)
        return false;
    // The top-most ancestor; a window on the way below it spoils the pair.
    auto topMost = [](QWidget *w, bool *spoiled) {
        // For a child of a dialog that has a parent window, the walk passes the dialog and goes on
        // to its parent, which sets spoiled. A widget without a parent gives null.
        QWidget *top = nullptr;
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
            if (top && top->isWindow())
                *spoiled = true;
            top = p;
        }
        return top;
    };
    bool spoiled = false;
    QWidget *top = topMost(first, &spoiled);
    QWidget *top2 = topMost(second, &spoiled);
    if (top && top == top2 && !spoiled) {
        // Both are saved before their top-level window is enlarged, since a layout could resize
        // them with it and the original geometry would be lost.
        SaveWindowState(first);
        SaveWindowState(second);
        if (!SetFullScreen(top, true, -1))
            return false;
    }
    if (!SetFullScreen(first, true, 1) || !SetFullScreen(second, true, 2))
        return false;
    // For siblings, full screen of the second has just hidden the first, so both are shown
    // explicitly at the end.
    first->show();
    second->show();
    return true;
}

} // namespace screens

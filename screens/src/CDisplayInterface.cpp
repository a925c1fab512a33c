/*
 * Finds a listed monitor's present state by its id and computes centred rectangles; moving the
 * window is left to the caller.
 */
#include "CDisplayInterface.h"

namespace screens {

bool CDisplayInterface::Read(IScreenSource &source, ScreenState *state) const
{
    for (const ScreenState &s : source.Screens())
        if (s.id == m_hMonitor) {
            *state = s;
            return true;
        }
    return false;
}

QRect CDisplayInterface::CenterRect(const QRect &area, const QRect &window, int verticalMode)
{
    const int w = window.width(), h = window.height();
    const int dx = area.width() - w;
    const int left = dx > 0 ? area.left() + dx / 2 : area.left();
    const int dy = area.height() - h;
    int top;
    if (verticalMode == 1) {
        top = dy > 0 ? area.top() + dy / 2 : area.top();
    } else {
        const int t = window.top();
        // In an area 1080 high, a window 300 high leaves 780: a top of 100 is kept as offset, one
        // of 780 gives the area's top.
        top = dy > t ? area.top() + t : area.top();
    }
    return QRect(left, top, w, h);
}

} // namespace screens

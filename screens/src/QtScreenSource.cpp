/*
 * Turns QGuiApplication's screens into ScreenState records in Qt's order, looking each QScreen up
 * in ids_ so that it keeps one id from call to call.
 */
#include "QtScreenSource.h"

#include <QGuiApplication>

#include <algorithm>

namespace screens {

std::vector<ScreenState> QtScreenSource::Screens()
{
    // A QPointer turns null when its QScreen is destroyed; without this step ids_ would gain an
    // entry with each replug and lose none.
    ids_.erase(std::remove_if(ids_.begin(), ids_.end(), [](const auto &e) { return e.first.isNull(); }),
               ids_.end());

    const QList<QScreen *> list = QGuiApplication::screens();
    QScreen *primary = QGuiApplication::primaryScreen();
    std::vector<ScreenState> states;
    for (int i = 0; i < list.size(); i++) {
        QScreen *s = list[i];
        ScreenState st;
        auto it = std::find_if(ids_.begin(), ids_.end(), [s](const auto &e) { return e.first.data() == s; });
        if (it == ids_.end()) {
            ids_.emplace_back(QPointer<QScreen>(s), nextId_);
            st.id = nextId_++;
        } else {
            st.id = it->second;
        }
        st.name = s->name();
        st.geometry = s->geometry();
        st.workArea = s->availableGeometry();
        st.primary = s == primary;
        st.screen = s;
        // Separate X screens are separate virtual desktops: a screen joins the
        // desktop of the first earlier screen among its siblings.
        st.desktop = i;
        const QList<QScreen *> siblings = s->virtualSiblings();
        for (int j = 0; j < i; j++)
            if (siblings.contains(list[j])) {
                // Only earlier indexes are searched, so states[j] is already filled: if 0 and 2
                // are siblings, screen 2 takes desktop 0 while screen 1 keeps 1.
                st.desktop = states[size_t(j)].desktop;
                break;
            }
        states.push_back(st);
    }
    return states;
}

} // namespace screens

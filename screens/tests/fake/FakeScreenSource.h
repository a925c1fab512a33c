// Monitors a test sets and changes at will: plug one in (a new id), pull it,
// move the primary flag, change a resolution. Set it with SetScreenSource.
#ifndef SCREENS_FAKE_SCREEN_SOURCE_H
#define SCREENS_FAKE_SCREEN_SOURCE_H

#include <algorithm>
#include <vector>

#include "ScreenSource.h"

namespace screens {

class FakeScreenSource : public IScreenSource {
public:
    std::vector<ScreenState> Screens() override
    {
        calls++;
        return monitors;
    }

    // A monitor plugged in: it gets a fresh id and joins the end of the list.
    // The work area is the full rectangle unless given.
    unsigned long long Plug(const QString &name, const QRect &geometry, bool primary = false, int desktop = 0,
                            QRect workArea = QRect())
    {
        ScreenState s;
        s.id = nextId++;
        s.name = name;
        s.geometry = geometry;
        s.workArea = workArea.isNull() ? geometry : workArea;
        s.desktop = desktop;
        s.primary = primary;
        monitors.push_back(s);
        return s.id;
    }

    void Unplug(unsigned long long id)
    {
        monitors.erase(std::remove_if(monitors.begin(), monitors.end(),
                                      [id](const ScreenState &s) { return s.id == id; }),
                       monitors.end());
    }

    void MakePrimary(unsigned long long id)
    {
        for (ScreenState &s : monitors)
            s.primary = s.id == id;
    }

    ScreenState *Find(unsigned long long id)
    {
        for (ScreenState &s : monitors)
            if (s.id == id)
                return &s;
        return nullptr;
    }

    std::vector<ScreenState> monitors;   // in the platform's order
    unsigned long long nextId = 100;
    int calls = 0;                       // how often the library read the monitors
};

} // namespace screens

#endif

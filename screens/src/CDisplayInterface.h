// One monitor of the list: its number and name are fixed at enumeration; its
// rectangles and primary flag are read from the source at every use.
#ifndef SCREENS_CDISPLAY_INTERFACE_H
#define SCREENS_CDISPLAY_INTERFACE_H

#include <string>

#include "ScreenSource.h"

namespace screens {

class CDisplayInterface {
public:
    CDisplayInterface(unsigned long long monitor, int index, std::string deviceName)
        : m_hMonitor(monitor), m_nIndex(index), m_strDeviceName(std::move(deviceName))
    {
    }
    virtual ~CDisplayInterface() = default;

    unsigned long long Monitor() const { return m_hMonitor; }
    int Index() const { return m_nIndex; }
    const std::string &DeviceName() const { return m_strDeviceName; }

    // The monitor as the source shows it now; false when it has gone since the
    // enumeration.
    bool Read(IScreenSource &source, ScreenState *state) const;

    // The window rectangle (screen coordinates) centred on area: horizontally,
    // and vertically for mode 1; any other mode keeps the window's top as an
    // offset from the area's top while the window still fits below it.
    static QRect CenterRect(const QRect &area, const QRect &window, int verticalMode);

private:
    unsigned long long m_hMonitor;   // the source's id of the monitor
    int m_nIndex;                    // 1-based, in monitor order
    std::string m_strDeviceName;
};

} // namespace screens

#endif

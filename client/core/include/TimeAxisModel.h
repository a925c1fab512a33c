// The time axis without its window: zoom level, right-edge minute, tick
// positions and labels, the zoom anchor under the mouse, and what a wheel
// step or a drag does. The axis widget and the page's wheel over the
// time-bar list both step through it.
#ifndef CLIENTCORE_TIMEAXISMODEL_H
#define CLIENTCORE_TIMEAXISMODEL_H

#include <string>
#include <utility>
#include <vector>

namespace clientcore {

#define TIME_AXIS_LEFT 68   // x of the first major tick, the list's label column

class TimeAxisModel {
public:
    // Rebuilds the ticks for a client width (CalcTicks).
    void CalcTicks(int width);

    int Level() const { return m_nLevel; }
    int RightEdge() const { return m_nRightEdge; }
    int Step() const;                 // minutes per major interval
    int MinorSpacing() const { return m_nU; }
    const std::vector<int> &MajorTicks() const { return m_Majors; }
    const std::vector<int> &MinorTicks() const { return m_Minors; }
    // (x of the major tick, "hh:mm") from left to right.
    std::vector<std::pair<int, std::string>> Labels() const;
    void Set(int level, int rightEdge);

    // The tick position under x: 1 + (x - 68) / (6u), held to 1..13 (13 when
    // u is 0), so that the minute under the mouse stays where it is.
    double ZoomAnchor(int x) const;
    // One wheel step at x (delta >= 0 zooms in); true when level or edge
    // changed and the page must be told (0x503, then 0x504).
    bool Wheel(int delta, int x);
    // A drag released dx pixels from its press, which saw pressEdge. True
    // when 0x504 goes out (also for a drag shorter than one interval).
    bool DragRelease(int dx, int pressEdge);

private:
    int KeepAnchor(int edge, int stepChange, int x) const;

    int m_nLevel = 4;
    int m_nRightEdge = 1440;
    int m_nU = 0;
    std::vector<int> m_Majors;
    std::vector<int> m_Minors;
};

} // namespace clientcore

#endif

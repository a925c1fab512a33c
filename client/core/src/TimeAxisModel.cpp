/*
 * Models a time axis of 13 major ticks, 12 steps apart in total, whose last tick stands at the
 * minute m_nRightEdge. CalcTicks turns a width into tick positions and the unit m_nU, which
 * Labels, the wheel and the drag then rely on, so it has to run first and after each resize. The
 * level selects the minutes per step.
 */
#include "TimeAxisModel.h"

#include <stdio.h>

#include "TimeBarScale.h"

namespace clientcore {

namespace {

// The edge at which the first tick is 00:00; at a step of 60 that is 720.
int MinimumEdge(int level)
{
    return 12 * StepOfLevel(level);
}

} // namespace

// edge + (new step - old step) x (13 - a), truncated, in whole numbers: with
// 13 - a = (72u - X) / 6u (X the mouse's distance from the first tick, held
// to the ticks) no rounding of a fraction moves the minute under the mouse.
int TimeAxisModel::KeepAnchor(int edge, int stepChange, int x) const
{
    if (m_nU <= 0)
        return edge;
    long long span = 72LL * m_nU;
    long long X = x - TIME_AXIS_LEFT;
    X = X < 0 ? 0 : X > span ? span : X;
    // With a unit of 10, the mouse at X 360 and a step going from 60 to 30, this is -30 * 360 / 60
    // = -180. Edge 1440 becomes 1260, and the minute under the mouse is 1080 before and after.
    long long num = (long long)stepChange * (span - X), den = 6LL * m_nU;
    long long q = num / den;
    // Division cuts toward zero, so negative fractions are taken down: edge 1000 with -2.5 must
    // give 997, not 998.
    if (num % den != 0 && num < 0)
        q--;
    return (int)(edge + q);
}

int TimeAxisModel::Step() const
{
    return StepOfLevel(m_nLevel);
}

void TimeAxisModel::CalcTicks(int width)
{
    m_Majors.clear();
    m_Minors.clear();
    // Six units make a step and 72 the axis: width 808 gives a unit of 10 and a major tick each 60
    // pixels.
    m_nU = width > 88 ? (width - 88) / 72 : 0;
    if (m_nU <= 0)
        return;
    for (int j = 0; m_Majors.size() < 13; j++) {
        int x = TIME_AXIS_LEFT + m_nU * j;
        if (x >= width)
            break;
        if (j % 6 == 0)
            m_Majors.push_back(x);
        else
            m_Minors.push_back(x);
    }
}

std::vector<std::pair<int, std::string>> TimeAxisModel::Labels() const
{
    std::vector<std::pair<int, std::string>> labels(m_Majors.size());
    int minute = m_nRightEdge;
    for (size_t i = m_Majors.size(); i-- > 0;) {
        // Going left past 00:00 enters the previous day, starting at 24:00.
        if (minute < 0)
            minute = 1440;
        char text[16];
        snprintf(text, sizeof text, "%02d:%02d", minute / 60, minute % 60);
        labels[i] = {m_Majors[i], text};
        minute -= Step();
    }
    return labels;
}

void TimeAxisModel::Set(int level, int rightEdge)
{
    m_nLevel = level < 0 ? 0 : level > 4 ? 4 : level;
    m_nRightEdge = rightEdge < 1 || rightEdge > 1440 ? 1440 : rightEdge;
}

double TimeAxisModel::ZoomAnchor(int x) const
{
    if (m_nU <= 0)
        return 13.0;
    double a = 1.0 + double(x - TIME_AXIS_LEFT) / (6.0 * m_nU);
    return a < 1.0 ? 1.0 : a > 13.0 ? 13.0 : a;
}

bool TimeAxisModel::Wheel(int delta, int x)
{
    int level = m_nLevel < 0 ? 0 : m_nLevel > 4 ? 4 : m_nLevel;
    const int oldStep = StepOfLevel(level);
    int edge = m_nRightEdge;
    if (delta >= 0) {
        if (level == 0)
            return false;
        level--;
        edge = KeepAnchor(m_nRightEdge, StepOfLevel(level) - oldStep, x);
    } else {
        if (level == 4)
            return false;
        level++;
        // At the widest level 12 steps of 120 minutes are the whole day, so only 1440 fits.
        if (level == 4)
            edge = 1440;
        else if (m_nRightEdge < MinimumEdge(level) + 1)
            edge = MinimumEdge(level);
        else
            edge = KeepAnchor(m_nRightEdge, StepOfLevel(level) - oldStep, x);
    }
    if (edge < 1 || edge > 1440)
        edge = 1440;
    m_nLevel = level;
    m_nRightEdge = edge;
    return true;
}

bool TimeAxisModel::DragRelease(int dx, int pressEdge)
{
    const int step = Step();
    if ((dx < 0 && m_nRightEdge == 1440) || (dx > 0 && m_nRightEdge == 12 * step))
        return false;
    if (m_nU <= 0)
        return false;
    // Only whole steps count: with a unit of 10, a drag of 130 pixels to the right is 2 steps,
    // which at 60 minutes moves the edge from 1440 to 1320.
    int n = (dx / m_nU) / 6;
    int edge = pressEdge - n * step;
    if (edge < 1 || edge > 1440)
        edge = 1440;
    if (edge < 12 * step)
        edge = 12 * step;
    m_nRightEdge = edge;
    return true;
}

} // namespace clientcore

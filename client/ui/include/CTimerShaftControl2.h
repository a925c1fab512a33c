// The 24-hour ruler above the schedule editor's day rows
// (CTimerShaftControl2): labels every two hours from 00:00 to 24:00 and a
// minor tick every 20 minutes, at the positions ScheduleRules lays out. It
// only draws; it takes no mouse input.
#ifndef CLIENTUI_CTIMERSHAFTCONTROL2_H
#define CLIENTUI_CTIMERSHAFTCONTROL2_H

#include <QWidget>

#include "ScheduleRules.h"

namespace clientui {

class CTimerShaftControl2 : public QWidget {
    Q_OBJECT

public:
    explicit CTimerShaftControl2(QWidget *parent = nullptr);

    // Lays the ticks out for the current width (the editor calls it once it is sized).
    void InitScale();
    const clientcore::RulerLayout &Layout() const { return m_Layout; }
    int ZoomLevel() const { return m_nZoomLevel; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_nRangeEndMinutes;
    int m_nZoomLevel;
    clientcore::RulerLayout m_Layout;
};

} // namespace clientui

#endif

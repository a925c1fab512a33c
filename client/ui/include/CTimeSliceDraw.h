// One day row of the schedule editor (CTimeSliceDraw): the day as a bar from
// midnight at the left edge to midnight at the right; a left-button drag adds
// a period, a right-button drag cuts one out. The periods are held in seconds
// of the day (ScheduleRules), drawn scaled to the width. The row grabs the
// mouse while a button is down, so a drag that leaves it ends at its edge on
// the first move outside. Sends nothing: the editor reads Slices when it saves.
#ifndef CLIENTUI_CTIMESLICEDRAW_H
#define CLIENTUI_CTIMESLICEDRAW_H

#include <QPoint>
#include <QWidget>

#include "ScheduleRules.h"

namespace clientui {

class CTimeSliceDraw : public QWidget {
    Q_OBJECT

public:
    explicit CTimeSliceDraw(QWidget *parent = nullptr);

    // The slices in seconds of the day (scale 86400), in insertion order.
    const clientcore::DaySlices &Slices() const { return m_Slices; }
    // Replaces the day's slices (loaded rows, kept as read).
    void SetSlices(const clientcore::DaySlices &seconds);
    // Seconds of the day, joined or cut as the mouse does.
    void AddSlice(clientcore::DataSliceInfo seconds);
    void RemoveSlice(clientcore::DataSliceInfo seconds);
    void FreeSlices();

    // 0 alarm (red), 1 recording (blue), any other no fill; repaints.
    void SetType(int type);
    int Type() const { return m_nType; }
    bool Dragging() const { return m_bAdding || m_bErasing; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    // The drawn range [x1, x2] of the width at the press as seconds.
    clientcore::DataSliceInfo RangeOf(int x1, int x2) const;
    void EndDrag(int x, bool outside);

    clientcore::DaySlices m_Slices;
    int m_nType;
    bool m_bAdding;
    bool m_bErasing;
    QPoint m_Press;
    int m_nPressWidth;
    int m_nCursorX;
    QPoint m_LastMove;
};

} // namespace clientui

#endif

// The time-bar list under the Playback page's panes: the client's report list
// with a label column and a bar column in which each row's recordings are
// drawn as coloured segments on the axis's scale, a cursor at the play
// position, a click in a segment telling the page the time (0x502) and the
// time under the mouse as a tip. The rows' data are the page's TimeBarRow
// records (SetItemData); the scale is the core's. Window thread only.
#ifndef CLIENTUI_CTIMERLISTCTRL_H
#define CLIENTUI_CTIMERLISTCTRL_H

#include <QPixmap>

#include "CReportCtrl.h"
#include "TimeBarScale.h"

namespace clientcore {
struct TimeBarRow;
}

namespace clientui {

#define TIMEBAR_SEGMENT_CLICK 0x502
#define TIMEBAR_WHEEL 0x505
#define TIMEBAR_ROW_MENU 0x532
#define TIMEBAR_CELL_RGB 124, 130, 132

class CTimerListCtrl : public CReportCtrl {
    Q_OBJECT

public:
    explicit CTimerListCtrl(QWidget *parent = nullptr);

    void SetRightEdgeMinute(int minute) { m_Window.rightEdge = minute; viewport()->update(); }
    void SetScaleStep(int minutes) { m_Window.step = minutes; viewport()->update(); }
    const clientcore::TimeBarWindow &Window() const { return m_Window; }
    void SetCursorIcon(int resourceId);
    // The row's record, or NULL.
    const clientcore::TimeBarRow *RowData(int row) const;
    // The bar cell of a row in viewport coordinates (column 1).
    QRect BarCell(int row) const;
    int LabelWidth() const { return columnWidth(0); }
    // The tip text over a viewport point ("" off the bar column).
    QString TimeTipAt(const QPoint &point) const;
    // What the list reads as the failed row's text.
    static QString FailedText();

signals:
    void SegmentClicked(int row, QString time);          // 0x502
    void WheelTurned(int x, int delta);                  // 0x505, x in list coordinates
    void RowMenu(int row, QPoint point);                 // 0x532

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    friend class TimeBarDelegate;
    clientcore::TimeBarWindow m_Window;
    QPixmap m_CursorIcon;
    QPoint m_LastHover{-1, -1};
};

} // namespace clientui

#endif

// The time ruler above the time-bar list: 13 labelled major ticks over 12
// steps ending at the right-edge minute, dragged to scroll and wheeled to
// zoom around the mouse. It tells the page the zoom level (0x503) and the
// right-edge minute (0x504) after each change. Painted into an image;
// window thread only.
#ifndef CLIENTUI_CTIMERSHAFTCONTROL_H
#define CLIENTUI_CTIMERSHAFTCONTROL_H

#include <QColor>
#include <QWidget>

#include "TimeAxisModel.h"

namespace clientui {

#define TIMEAXIS_LEVEL_CHANGED 0x503
#define TIMEAXIS_EDGE_CHANGED 0x504
#define TIMEAXIS_BACK_RGB 42, 44, 46

class CTimerShaftControl : public QWidget {
    Q_OBJECT

public:
    explicit CTimerShaftControl(QWidget *parent = nullptr);

    void CalcTicks() { m_Model.CalcTicks(width()); update(); }
    // which 1 or 3: the tick colour.
    void SetColor(int which, const QColor &colour);
    clientcore::TimeAxisModel &Model() { return m_Model; }
    // The picture as it is painted (tests read its pixels).
    QImage Render() const;

signals:
    void LevelChanged(int level);     // 0x503
    void EdgeChanged(int minute);     // 0x504

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    clientcore::TimeAxisModel m_Model;
    QColor m_TickColour{255, 255, 255};
    bool m_bDragging = false;
    int m_nPressX = 0;
    int m_nPressEdge = 1440;
};

} // namespace clientui

#endif

// A slider that draws its own thumb and a sunken channel over its parent's
// background, and jumps to where it is clicked.
#ifndef CLIENTUI_CMYSLIDERCONTROL_H
#define CLIENTUI_CMYSLIDERCONTROL_H

#include <QColor>
#include <QSlider>

namespace clientui {

class CMySliderControl : public QSlider {
    Q_OBJECT

public:
    explicit CMySliderControl(Qt::Orientation orientation = Qt::Horizontal, QWidget *parent = nullptr);
    // An invalid colour stands for the system's (button face; highlight while dragged).
    void SetThumbColors(const QColor &normal, const QColor &selected);
    // The parent's picture under the slider is taken again at the next drawing.
    void ResetBackground(bool repaint);
    // The groove and thumb rectangles the slider draws.
    QRect ChannelRect() const;
    QRect ThumbRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QColor m_Thumb;
    QColor m_SelectedThumb;
};

} // namespace clientui

#endif

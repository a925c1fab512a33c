// The alarm screen's button bar along its top: its background picture, the
// title "Alarm Screen" in blue, six buttons for 1, 4, 6, 9, 13 and 16 tiles
// (hidden in the automatic mode) and the automatic mode's button. The buttons
// call into the alarm screen, which stores the choice.
//
// UI thread only.
#ifndef CLIENTUI_CALARMVIEWBAR_H
#define CLIENTUI_CALARMVIEWBAR_H

#include <QFont>
#include <QImage>
#include <QWidget>

class QPushButton;

namespace clientui {

class CMotionMonitor;

#define ALARM_BAR_TITLE_RGB 0, 0, 255
#define IDC_ALARM_VIEW1 1104
#define IDC_ALARM_VIEW16 1109
#define IDC_ALARM_AUTO 1066
#define ALARM_BAR_BUTTON 30

// The bar's background (bitmap 402), our own drawing.
QImage AlarmBarBackground();

class CAlarmViewBar : public QWidget {
    Q_OBJECT

public:
    explicit CAlarmViewBar(CMotionMonitor *owner);

    // Places the seven buttons for the bar's width.
    void LayoutButtons();
    // The count buttons shown (fixed mode) or hidden (automatic mode).
    void ShowCountButtons(bool on);
    QPushButton *Button(int id) const;
    // The tile count of a count button's id, 0 for another id.
    static int CountOfButton(int id);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CMotionMonitor *m_pOwner;
    QPushButton *m_Buttons[7];
    QImage m_Background;
    QFont m_Font;
};

} // namespace clientui

#endif

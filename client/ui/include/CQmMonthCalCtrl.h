// The month calendar that pops up over the recording search: a small
// top-most window, marked days in bold, and the chosen date told to the owner
// (0x1500 when a day was chosen, after hiding; 0x1501 when the selection
// moved). It hides when another window becomes active.
#ifndef CLIENTUI_CQMMONTHCALCTRL_H
#define CLIENTUI_CQMMONTHCALCTRL_H

#include <QDate>
#include <QWidget>

class QCalendarWidget;

namespace clientui {

#define CALENDAR_DAY_CHOSEN 0x1500
#define CALENDAR_SELECTION_CHANGED 0x1501

class CQmMonthCalCtrl : public QWidget {
    Q_OBJECT

public:
    explicit CQmMonthCalCtrl(QWidget *owner = nullptr);
    // Shows the pop-up at (x, y), 215 x 180, with the date of the text ("yyyy-MM-dd") selected.
    bool CreatePopup(int x, int y, QWidget *owner, const QString &dateText);
    // Position i of text set to '1' marks day i + 1 of the month shown; a
    // length below 1 clears every mark.
    void SetDayStates(const char *text, int length);
    bool IsDayBold(const QDate &date) const;
    QCalendarWidget *Calendar() const { return m_pCalendar; }

signals:
    void DayChosen(const QDate &date);          // 0x1500
    void SelectionChanged(const QDate &date);   // 0x1501

protected:
    bool event(QEvent *event) override;
    // The inner calendar fills the pop-up.
    void resizeEvent(QResizeEvent *event) override;

private:
    QCalendarWidget *m_pCalendar;
    QString m_DateText;
};

} // namespace clientui

#endif

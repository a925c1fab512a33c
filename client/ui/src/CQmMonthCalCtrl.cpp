/*
 * Shows a month calendar as a frameless popup that stays on top. CreatePopup places it and selects
 * a date, a picked day hides it and goes out as DayChosen, and losing activation hides it without
 * a choice. SetDayStates makes marked days bold, and IsDayBold reads that back from the calendar.
 */
#include "CQmMonthCalCtrl.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QTextCharFormat>

#include "ControlRules.h"
#include "UiCommon.h"

namespace clientui {

CQmMonthCalCtrl::CQmMonthCalCtrl(QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_pCalendar(new QCalendarWidget(this))
{
    SetCtrlId(m_pCalendar, 32930);
    QPalette palette = m_pCalendar->palette();
    palette.setColor(QPalette::Base, QColor(229, 237, 240));
    palette.setColor(QPalette::AlternateBase, QColor(229, 237, 240));
    palette.setColor(QPalette::Highlight, QColor(229, 237, 240));
    m_pCalendar->setPalette(palette);
    QTextCharFormat title;
    title.setForeground(QColor(255, 0, 0));
    title.setBackground(QColor(229, 237, 240));
    m_pCalendar->setHeaderTextFormat(title);
    connect(m_pCalendar, &QCalendarWidget::clicked, this, [this](const QDate &date) {
        hide();
        emit DayChosen(date);
    });
    connect(m_pCalendar, &QCalendarWidget::activated, this, [this](const QDate &date) {
        hide();
        emit DayChosen(date);
    });
    connect(m_pCalendar, &QCalendarWidget::selectionChanged, this,
            [this] { emit SelectionChanged(m_pCalendar->selectedDate()); });
}

bool CQmMonthCalCtrl::CreatePopup(int x, int y, QWidget *owner, const QString &dateText)
{
    // setParent with the parent alone would reset the window flags and turn the popup into a plain
    // child widget, so the flags are passed again.
    if (owner && parentWidget() != owner)
        setParent(owner, windowFlags());
    m_DateText = dateText;
    QDate date = QDate::fromString(dateText, "yyyy-MM-dd");
    if (date.isValid()) {
        // Without the blocker, selecting the date here would go out as SelectionChanged, like a
        // choice by the user.
        QSignalBlocker quiet(m_pCalendar);
        m_pCalendar->setSelectedDate(date);
    }
    SetDayStates("", 0);
    setGeometry(x, y, 215, 180);
    show();
    raise();
    activateWindow();
    return true;
}

void CQmMonthCalCtrl::SetDayStates(const char *text, int length)
{
    if (!text)
        return;
    // The months shown: the first cell may belong to the month before.
    QDate first(m_pCalendar->yearShown(), m_pCalendar->monthShown(), 1);
    // Weekdays run from Monday 1 to Sunday 7. With weeks starting on Sunday, 1 March 2023, a
    // Wednesday, gives (3 - 7 + 7) % 7 = 3, so the first cell is 26 February and the masks start
    // with February.
    int column = (first.dayOfWeek() - (int)m_pCalendar->firstDayOfWeek() + 7) % 7;
    QDate firstCell = first.addDays(-column);
    bool startsOnDay1 = firstCell.day() == 1;
    std::vector<uint32_t> masks = clientcore::DayStateMasks(text, length, startsOnDay1 ? 2 : 3, startsOnDay1);
    // A null date clears the formats of all dates, so marks from an earlier call do not remain.
    m_pCalendar->setDateTextFormat(QDate(), QTextCharFormat());
    QDate month(firstCell.year(), firstCell.month(), 1);
    for (size_t m = 0; m < masks.size(); m++, month = month.addMonths(1))
        for (int bit = 0; bit < 31; bit++)
            if ((masks[m] & (1u << bit)) && month.addDays(bit).month() == month.month()) {
                QTextCharFormat bold;
                bold.setFontWeight(QFont::Bold);
                m_pCalendar->setDateTextFormat(month.addDays(bit), bold);
            }
}

bool CQmMonthCalCtrl::IsDayBold(const QDate &date) const
{
    return m_pCalendar->dateTextFormat(date).fontWeight() == QFont::Bold;
}

void CQmMonthCalCtrl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_pCalendar->setGeometry(rect());
}

bool CQmMonthCalCtrl::event(QEvent *event)
{
    if (event->type() == QEvent::WindowDeactivate)
        hide();
    return QWidget::event(event);
}

} // namespace clientui

/*
 * Offers a panel for searching files by type and day. The chosen day is held in m_Day, and
 * SetChosenDay keeps the day button's text equal to it. The button opens a calendar popup, created
 * on the first press and reused later; picking a day or paging in it changes m_Day. Search carries
 * the type and the day, while MonthSearch covers a whole month and goes out when the calendar
 * opens or the month changes. ShowDayMarks passes marks for single days on to the calendar.
 */
#include "CPlaySearchOneDay.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "CCVButton.h"
#include "CQmMonthCalCtrl.h"
#include "ClientIcons.h"
#include "PlaybackNames.h"
#include "UiCommon.h"

namespace clientui {

CPlaySearchOneDay::CPlaySearchOneDay(QWidget *parent)
    : QWidget(parent),
      m_pTypeLabel(MakeCtrl<QLabel>(this, 1224, QString())),
      m_pType(new QComboBox(this)),
      m_pDayLabel(MakeCtrl<QLabel>(this, 1257, QString())),
      m_pDay(MakeCtrl<QPushButton>(this, 1104, QString())),
      m_pSearch(new CCVButton(this))
{
    SetCtrlId(m_pType, 1225);
    SetCtrlId(m_pSearch, 1227);
    m_pSearch->SetFlat(true);
    m_pSearch->SetIcons(24, 24, 251);
    connect(m_pSearch, &QPushButton::clicked, this, &CPlaySearchOneDay::OnSearch);
    connect(m_pDay, &QPushButton::clicked, this, &CPlaySearchOneDay::OnDayButton);
    SetChosenDay(QDate::currentDate());
    Place();
    ApplyLanguage();
}

void CPlaySearchOneDay::Place()
{
    m_pTypeLabel->setGeometry(10, 35, 75, 40);
    m_pType->setGeometry(90, 32, 90, 25);
    m_pDayLabel->setGeometry(10, 85, 80, 40);
    m_pDay->setGeometry(90, 80, 90, 25);
    m_pSearch->setGeometry(62, 160, 70, 30);
}

void CPlaySearchOneDay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Place();
}

void CPlaySearchOneDay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(PLAYSEARCH_PANEL_RGB));
}

void CPlaySearchOneDay::ApplyLanguage()
{
    // Filling starts from an empty list, so a repeated call adds no duplicates, but it puts the
    // choice back to the first entry. The order matters: TypeIndex hands out the position, such as
    // 2 for Schedule, not the text.
    m_pType->clear();
    m_pType->addItem(Prompt(L"600200", L"All"));
    m_pType->addItem(Prompt(L"600202", L"Motion"));
    m_pType->addItem(Prompt(L"600203", L"Schedule"));
    m_pType->setCurrentIndex(0);
    m_pSearch->setText(QString());
    m_pSearch->SetTooltipText(Prompt(L"900141", L"Search"));
    m_pTypeLabel->setText(Prompt(L"900110", L"File Type"));
    m_pDayLabel->setText(Prompt(L"900111", L"Search Time"));
}

int CPlaySearchOneDay::TypeIndex() const
{
    // currentIndex is -1 when nothing is selected; that counts as 0, the All entry.
    return m_pType->currentIndex() < 0 ? 0 : m_pType->currentIndex();
}

void CPlaySearchOneDay::SetChosenDay(const QDate &day)
{
    m_Day = day;
    // CreatePopup parses this text with the same yyyy-MM-dd pattern, so both must change together.
    m_pDay->setText(day.toString("yyyy-MM-dd"));
}

void CPlaySearchOneDay::OnSearch()
{
    // A year below 1900 counts as the first day of 1970.
    QDate day = m_Day.year() < 1900 ? QDate(1970, 1, 1) : m_Day;
    emit Search(TypeIndex(), day.toString("yyyy-MM-dd"));
}

QPoint CPlaySearchOneDay::CalendarPoint() const
{
    QPoint bottomLeft = m_pDay->mapToGlobal(QPoint(0, m_pDay->height()));
    // With the geometry from Place, the button's bottom left is at (90, 105) in the panel, so the
    // popup starts at (0, -5), level with the panel's left edge.
    return QPoint(bottomLeft.x() - 90, bottomLeft.y() - 110);
}

void CPlaySearchOneDay::OnDayButton()
{
    QPoint at = CalendarPoint();
    if (!m_pCalendar) {
        m_pCalendar = new CQmMonthCalCtrl(this);
        m_pCalendar->CreatePopup(at.x(), at.y(), this, m_pDay->text());
        connect(m_pCalendar, &CQmMonthCalCtrl::DayChosen, this, [this](const QDate &d) {
            SetChosenDay(d);
            m_pDay->setFocus();
        });
        connect(m_pCalendar, &CQmMonthCalCtrl::SelectionChanged, this, &CPlaySearchOneDay::OnCalendarSelection);
        // Paging the calendar shows another month as a selection in it would.
        connect(m_pCalendar->Calendar(), &QCalendarWidget::currentPageChanged, this, [this](int year, int month) {
            // The day is cut to the new month's length: from 31 January 2023, paging to February
            // gives 28, and paging on to March keeps 28.
            int day = std::min(m_Day.day(), clientcore::DaysOfMonth(year, month));
            OnCalendarSelection(QDate(year, month, day));
        });
    } else {
        m_pCalendar->CreatePopup(at.x(), at.y(), this, m_pDay->text());
    }
    m_pCalendar->setFocus();
    emit MonthSearch(TypeIndex(), m_Day.year(), m_Day.month(), clientcore::DaysOfMonth(m_Day.year(), m_Day.month()));
}

void CPlaySearchOneDay::OnCalendarSelection(const QDate &date)
{
    // Paging and selecting can report the same date in turn; the repeat is dropped here.
    if (!date.isValid() || date == m_Day)
        return;
    bool otherMonth = date.year() != m_Day.year() || date.month() != m_Day.month();
    SetChosenDay(date);
    if (otherMonth)
        emit MonthSearch(TypeIndex(), date.year(), date.month(), clientcore::DaysOfMonth(date.year(), date.month()));
}

void CPlaySearchOneDay::ShowDayMarks(const QString &marks, int count)
{
    if (!m_pCalendar)
        return;
    QByteArray text = marks.toLatin1();
    // Empty text goes with length 0, whatever count says.
    m_pCalendar->SetDayStates(text.constData(), text.isEmpty() ? 0 : count);
    if (m_pCalendar->isVisible()) {
        QPoint at = CalendarPoint();
        m_pCalendar->move(at);
        m_pCalendar->setFocus();
    }
}

} // namespace clientui

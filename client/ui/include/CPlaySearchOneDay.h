// The day search panel of the Playback page: the recording type, the day
// (a button that opens the month calendar with the days that have
// recordings in bold) and the search button. It does not search itself: it
// hands type and day to the page (Search) and asks it for a month's marks
// whenever the calendar opens or shows another month (MonthSearch).
#ifndef CLIENTUI_CPLAYSEARCHONEDAY_H
#define CLIENTUI_CPLAYSEARCHONEDAY_H

#include <QDate>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace clientui {

class CCVButton;
class CQmMonthCalCtrl;

#define PLAYSEARCH_PANEL_RGB 229, 237, 240

class CPlaySearchOneDay : public QWidget {
    Q_OBJECT

public:
    explicit CPlaySearchOneDay(QWidget *parent = nullptr);

    void ApplyLanguage();
    // The page's month marks ('1' per marked day).
    void ShowDayMarks(const QString &marks, int count);
    QDate ChosenDay() const { return m_Day; }
    void SetChosenDay(const QDate &day);
    int TypeIndex() const;

    QComboBox *TypeBox() const { return m_pType; }
    QPushButton *DayButton() const { return m_pDay; }
    CCVButton *SearchButton() const { return m_pSearch; }
    CQmMonthCalCtrl *Calendar() const { return m_pCalendar; }

    // The search button (1227) and the day button (1104).
    void OnSearch();
    void OnDayButton();

signals:
    void Search(int typeIndex, QString day);
    void MonthSearch(int typeIndex, int year, int month, int days);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void Place();
    QPoint CalendarPoint() const;
    void OnCalendarSelection(const QDate &date);

    QLabel *m_pTypeLabel;
    QComboBox *m_pType;
    QLabel *m_pDayLabel;
    QPushButton *m_pDay;
    CCVButton *m_pSearch;
    CQmMonthCalCtrl *m_pCalendar = nullptr;
    QDate m_Day;
};

} // namespace clientui

#endif

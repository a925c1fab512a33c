// The design both log viewers share: a time span and a kind of row, the
// list of matching qmlog rows, and Delete and Export on its menu. The client
// viewer reads the local database, a server's viewer that server's. A list
// row goes only when its table row is gone; the export is RFC 4180 CSV.
#ifndef CLIENTUI_CLOGVIEWPANEL_H
#define CLIENTUI_CLOGVIEWPANEL_H

#include <functional>

#include <QWidget>

#include "LogViewRows.h"
#include "ServerAccess.h"

class QComboBox;
class QDateEdit;
class QTimeEdit;

namespace clientui {

class CReportCtrl;

enum LogViewIds {
    IDC_LOG_START_DATE = 1276,
    IDC_LOG_START_TIME = 1274,
    IDC_LOG_END_DATE = 1277,
    IDC_LOG_END_TIME = 1275,
    IDC_LOG_KIND = 1185,
    IDC_LOG_SEARCH = 1007,
    IDC_LOG_LIST = 1020,
    IDC_LOG_START_LABEL = 1278,
    IDC_LOG_END_LABEL = 1279,
    ID_LOG_DELETE = 32842,
    ID_LOG_EXPORT = 32843,
};

class CLogViewPanel : public QWidget {
    Q_OBJECT

public:
    // database gives the database the rows come from and go to (none: the
    // search and the delete do nothing).
    CLogViewPanel(clientcore::LogViewer viewer, std::function<clientcore::ServerDB()> database,
                  QWidget *parent = nullptr);
    // Called once the window's texts are translated: kinds, columns, times.
    void Prepare();
    void Search();
    void Delete();
    void Export();
    CReportCtrl *List() const { return m_pList; }
    QDateEdit *StartDate() const { return m_pStartDate; }
    QTimeEdit *StartTime() const { return m_pStartTime; }
    QDateEdit *EndDate() const { return m_pEndDate; }
    QTimeEdit *EndTime() const { return m_pEndTime; }
    QComboBox *Kind() const { return m_pKind; }

private:
    void ShowMenu(const QPoint &at);
    const wchar_t *CaptionDefault() const;

    clientcore::LogViewer m_Viewer;
    std::function<clientcore::ServerDB()> m_Database;
    QDateEdit *m_pStartDate;
    QTimeEdit *m_pStartTime;
    QDateEdit *m_pEndDate;
    QTimeEdit *m_pEndTime;
    QComboBox *m_pKind;
    CReportCtrl *m_pList;
};

} // namespace clientui

#endif

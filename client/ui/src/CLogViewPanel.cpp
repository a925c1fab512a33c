/*
 * Lists log entries for a time span and kind, and lets the user delete selected ones or export the
 * list as CSV. The same panel serves the client's own log and a server's log; m_Viewer decides the
 * kind choices, column widths and captions. Prepare must run before the first Search, since it
 * creates the columns and kind entries that Search relies on. Search and Delete each ask the
 * m_Database callback for a handle and quietly stop if it is empty. Every listed row carries its
 * database id as item data, which is what Delete works from.
 */
#include "CLogViewPanel.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimeEdit>

#include "CMySQLConfig.h"
#include "CReportCtrl.h"
#include "RowList.h"
#include "ShellHooks.h"
#include "UiCommon.h"
#include "WindowHelpers.h"

using namespace clientcore;

namespace clientui {

CLogViewPanel::CLogViewPanel(LogViewer viewer, std::function<ServerDB()> database, QWidget *parent)
    : QWidget(parent), m_Viewer(viewer), m_Database(std::move(database))
{
    QGridLayout *grid = new QGridLayout(this);
    QLabel *start = MakeCtrl<QLabel>(this, IDC_LOG_START_LABEL, "Start Time:");
    QLabel *end = MakeCtrl<QLabel>(this, IDC_LOG_END_LABEL, "End Time:");
    m_pStartDate = new QDateEdit(this);
    SetCtrlId(m_pStartDate, IDC_LOG_START_DATE);
    m_pStartTime = new QTimeEdit(this);
    SetCtrlId(m_pStartTime, IDC_LOG_START_TIME);
    m_pEndDate = new QDateEdit(this);
    SetCtrlId(m_pEndDate, IDC_LOG_END_DATE);
    m_pEndTime = new QTimeEdit(this);
    SetCtrlId(m_pEndTime, IDC_LOG_END_TIME);
    m_pKind = new QComboBox(this);
    SetCtrlId(m_pKind, IDC_LOG_KIND);
    QPushButton *search = MakeCtrl<QPushButton>(this, IDC_LOG_SEARCH, "Search");
    search->setDefault(true);
    m_pList = new CReportCtrl(this);
    SetCtrlId(m_pList, IDC_LOG_LIST);
    m_pList->setContextMenuPolicy(Qt::CustomContextMenu);
    grid->addWidget(start, 0, 0);
    grid->addWidget(m_pStartDate, 0, 1);
    grid->addWidget(m_pStartTime, 0, 2);
    grid->addWidget(end, 0, 3);
    grid->addWidget(m_pEndDate, 0, 4);
    grid->addWidget(m_pEndTime, 0, 5);
    grid->addWidget(m_pKind, 0, 6);
    grid->addWidget(search, 0, 7);
    grid->addWidget(m_pList, 1, 0, 1, 8);
    connect(search, &QPushButton::clicked, this, &CLogViewPanel::Search);
    connect(m_pList, &QWidget::customContextMenuRequested, this, &CLogViewPanel::ShowMenu);
}

// Clears the kind entries and columns before adding them, so a repeated call does not double them.
void CLogViewPanel::Prepare()
{
    m_pStartDate->setDisplayFormat("yyyy-MM-dd");
    m_pEndDate->setDisplayFormat("yyyy-MM-dd");
    m_pStartTime->setDisplayFormat("HH:mm:ss");
    m_pEndTime->setDisplayFormat("HH:mm:ss");
    QDate today = QDate::currentDate();
    m_pStartDate->setDate(today);
    m_pEndDate->setDate(today);
    m_pStartTime->setTime(QTime(0, 0, 0));
    // Together with the start at 00:00:00 this makes the default span the whole of today.
    m_pEndTime->setTime(QTime(23, 59, 59));
    m_pKind->clear();
    // This extra entry moves the others down by one in server mode; Search subtracts it again, so
    // both places must change together.
    if (m_Viewer == LogViewer::Server)
        m_pKind->addItem(Prompt(L"600200", L"All"));
    m_pKind->addItem(Prompt(L"610000", L"Event Log"));
    m_pKind->addItem(Prompt(L"610001", L"Alarm Log"));
    m_pKind->setCurrentIndex(0);
    bool client = m_Viewer == LogViewer::Client;
    m_pList->DeleteAllColumns();
    m_pList->InsertColumn(0, Prompt(L"610002", L"Index"), Qt::AlignLeft, 60);
    m_pList->InsertColumn(1, Prompt(L"610003", L"Datetime"), Qt::AlignLeft, 160);
    m_pList->InsertColumn(2, Prompt(L"610004", L"User"), Qt::AlignLeft, client ? 120 : 180);
    m_pList->InsertColumn(3, Prompt(L"610005", L"Event/Alarm"), Qt::AlignLeft, client ? 150 : 140);
    m_pList->InsertColumn(4, Prompt(L"610006", L"Detail"), Qt::AlignLeft, client ? 350 : 320);
}

// The span check and the database lookup come before the list is cleared, so a search that cannot
// start leaves the previous results on screen.
void CLogViewPanel::Search()
{
    QDate startDate = m_pStartDate->date(), endDate = m_pEndDate->date();
    QTime startTime = m_pStartTime->time(), endTime = m_pEndTime->time();
    if (!LogSpanValid(startDate, startTime, endDate, endTime)) {
        ShowPromptBox(this, L"600023", L"Valid deadline is more less than start line!", nullptr, nullptr, BOX_OK);
        return;
    }
    ServerDB db = m_Database();
    if (!db)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_pList->DeleteAllItems();
    // Makes the kind independent of the viewer. In server mode the indexes 0, 1, 2 become -1, 0,
    // 1, with -1 for all kinds; in client mode 0 and 1 stay as they are. Event Log is thus 0 and
    // Alarm Log 1 in both.
    int kind = m_pKind->currentIndex() - (m_Viewer == LogViewer::Server ? 1 : 0);
    QByteArray from = LogSpanText(startDate, startTime).toUtf8();
    QByteArray to = LogSpanText(endDate, endTime).toUtf8();
    RowList rows;
    db->DBGetLogByTime(from.constData(), to.constData(), kind, rows.list, nullptr, nullptr);
    int number = 0;
    for (LogInfo *r : rows.RowPointers<LogInfo>()) {
        // The shown index counts from 1 while list rows count from 0, hence number + 1.
        QStringList cells = LogListRow(*r, number + 1, m_Viewer);
        int row = m_pList->InsertItem(number, cells[0]);
        for (int c = 1; c < cells.size(); c++)
            m_pList->SetItemText(row, c, cells[c]);
        // Delete reads this id back, so it must be set on every row that can be selected.
        m_pList->SetItemData(row, (quintptr)r->MLogID);
        number++;
    }
    QApplication::restoreOverrideCursor();
}

// Fallback text that goes with caption id 610009 in the message boxes of Delete and Export.
const wchar_t *CLogViewPanel::CaptionDefault() const
{
    return m_Viewer == LogViewer::Client ? L"QmLogManager" : L"LogManager";
}

void CLogViewPanel::Delete()
{
    ServerDB db = m_Database();
    if (!db)
        return;
    if (ShowPromptBox(this, L"610008", L"Are you sure to delete these items?", L"610009", CaptionDefault(),
                      BOX_YES_NO) != BOX_ANSWER_YES)
        return;
    // Stays -1 until a row has really been removed; afterwards it holds the lowest removed row,
    // where renumbering has to begin.
    int firstRemoved = -1;
    int kept = 0;
    int row = m_pList->GetNextSelectedItem(-1);
    while (row >= 0) {
        // A list row goes only with its table row: a failed delete stays listed.
        if (db->DBDeleteLogByID((int)m_pList->GetItemData(row)) != 0) {
            kept++;
            row = m_pList->GetNextSelectedItem(row);
            continue;
        }
        if (firstRemoved < 0 || row < firstRemoved)
            firstRemoved = row;
        m_pList->DeleteItem(row);
        // Removing a row moves the following ones up, so the search resumes one row earlier. With
        // rows 1 and 2 selected, deleting 1 puts the old row 2 at 1, and searching after row 0
        // finds it.
        row = m_pList->GetNextSelectedItem(row - 1);
    }
    // Rows above the first removed one still have correct numbers. If nothing was removed, the
    // start equals the item count and the loop does not run.
    for (int i = firstRemoved < 0 ? m_pList->GetItemCount() : firstRemoved; i < m_pList->GetItemCount(); i++)
        m_pList->SetItemText(i, 0, QString::number(i + 1));
    // Failures are counted and reported once at the end, not with one box per row.
    if (kept > 0)
        ShowPromptBox(this, L"680009", L"Fail!", L"610009", CaptionDefault(), BOX_OK);
}

// Writes what the list currently shows, all rows regardless of selection, without querying the
// database again. Column titles come from the header, so they appear in the language on display.
void CLogViewPanel::Export()
{
    QString path = ChooseFile(this, true, "Log Files (*.csv *.*)", "csv");
    if (path.isEmpty())
        return;
    QStringList header;
    for (int c = 0; c < m_pList->GetColumnCount(); c++)
        header << m_pList->headerItem()->text(c);
    std::vector<QStringList> rows;
    for (int r = 0; r < m_pList->GetItemCount(); r++) {
        QStringList cells;
        for (int c = 0; c < m_pList->GetColumnCount(); c++)
            cells << m_pList->GetItemText(r, c);
        rows.push_back(cells);
    }
    QString error;
    if (!WriteCsvFile(path, header, rows, &error)) {
        ShowTextBox(this, "", error, Prompt(L"610009", CaptionDefault()), BOX_OK);
        return;
    }
    ShowPromptBox(this, L"640094", L"Successfully.", L"610009", CaptionDefault(), BOX_OK);
}

void CLogViewPanel::ShowMenu(const QPoint &at)
{
    // exec blocks until the menu closes, so a menu on the stack outlives the action it triggers.
    QMenu menu(this);
    QAction *remove = menu.addAction("&Delete", this, &CLogViewPanel::Delete);
    SetCtrlId(remove, ID_LOG_DELETE);
    remove->setEnabled(m_pList->GetItemCount() > 0 && m_pList->GetSelectedCount() > 0);
    QAction *exportAll = menu.addAction("&Export", this, &CLogViewPanel::Export);
    SetCtrlId(exportAll, ID_LOG_EXPORT);
    exportAll->setEnabled(m_pList->GetItemCount() > 0);
    CLanguage::TranslateMenu(&menu, L"QMLOGPOPMENU", nullptr);
    // For a scrolling view the requested position is relative to its viewport, not to the whole
    // widget; mapping from the list itself would shift the menu by the header's height.
    menu.exec(m_pList->viewport()->mapToGlobal(at));
}

} // namespace clientui

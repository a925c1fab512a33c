/*
 * Shows the schedules of one server in a list and lets the user add, edit, delete, enable and
 * disable them. LoadSchedules() reads the database into m_Rows and fills the list in the same
 * order; the handlers then use list row numbers as indexes into m_Rows. A change first needs a
 * database handle and the rights tested by MayChange(), and most also need a selection. Deleting
 * and enabling write to the database first, then update list and m_Rows and notify the server; a
 * failed write reloads everything. Adding and editing are left to CScheduleConfigDlg, which saves
 * and notifies by itself.
 */
#include "CScheduleCfg.h"

#include <string.h>

#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "CMainFrame.h"
#include "CReportCtrl.h"
#include "CScheduleConfigDlg.h"
#include "ScheduleStore.h"
#include "SrvCfgHost.h"
#include "UiCommon.h"
#include "UserRights.h"
#include "WindowHelpers.h"

using namespace clientcore;

namespace clientui {

namespace {

// The change is a participle that completes the sentence, such as "deleted"; what comes from the
// store function and names the write that failed.
void SaysFailed(QWidget *parent, const char *change, const std::string &what)
{
    ShowTextBox(parent, "",
                QString("The schedules could not be %1: writing %2 failed. Nothing was changed.")
                    .arg(change, QString::fromStdString(what)),
                QString(), BOX_OK);
}

// Shared by ShowRow() and OnEnableSchedule(), so a row reads the same after loading and after
// switching.
QString StatusText(int enable)
{
    return enable != 0 ? Prompt(L"600038", L"Enable") : Prompt(L"600030", L"Unable");
}

} // namespace

// The columns come before LoadSchedules(), because the list takes no rows without them.
CScheduleCfg::CScheduleCfg(CMainFrame &frame, int serverId, QWidget *parent)
    : QWidget(parent), m_Frame(frame), m_nServerId(serverId), m_pHost(nullptr)
{
    m_pList = new CReportCtrl(this);
    SetCtrlId(m_pList, 1104);
    m_pList->InsertColumn(0, Prompt(L"600017", L"Index"), Qt::AlignLeft, 60);
    m_pList->InsertColumn(1, Prompt(L"600128", L"Name"), Qt::AlignLeft, 170);
    m_pList->InsertColumn(2, Prompt(L"600035", L"Type"), Qt::AlignLeft, 100);
    m_pList->InsertColumn(3, Prompt(L"600033", L"Start Data"), Qt::AlignLeft, 160);
    m_pList->InsertColumn(4, Prompt(L"600034", L"Stop Data"), Qt::AlignLeft, 160);
    m_pList->InsertColumn(5, Prompt(L"600036", L"Status"), Qt::AlignLeft, 80);
    m_pList->SetFullRowSelect(true);
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pList->setContextMenuPolicy(Qt::CustomContextMenu);
    QPushButton *add = MakeCtrl<QPushButton>(this, 941, "Add");
    QPushButton *edit = MakeCtrl<QPushButton>(this, 1105, "Edit");
    QPushButton *remove = MakeCtrl<QPushButton>(this, 1106, "Delete");
    QVBoxLayout *top = new QVBoxLayout(this);
    top->addWidget(m_pList);
    top->addLayout(ButtonRow({add, edit, remove}));
    connect(add, &QPushButton::clicked, this, &CScheduleCfg::OnAddSchedule);
    connect(edit, &QPushButton::clicked, this, &CScheduleCfg::OnEditSchedule);
    connect(remove, &QPushButton::clicked, this, &CScheduleCfg::OnDeleteSchedule);
    // The list reports items, while the handlers work with row numbers, so the item is turned into
    // its position here.
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item, int column) {
        OnDblClkList(m_pList->indexOfTopLevelItem(item), column);
    });
    connect(m_pList, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QTreeWidgetItem *item = m_pList->itemAt(at);
        // A click on the empty area passes -1, which gives a menu with just Add available.
        QMenu *menu = MakePopupMenu(item ? m_pList->indexOfTopLevelItem(item) : -1);
        menu->exec(m_pList->viewport()->mapToGlobal(at));
        // The chosen action's handler runs while exec() is still active, so the menu is no longer
        // needed here.
        delete menu;
    });
    TranslateWindow(this, L"SCHEDULEDLG");
    LoadSchedules();
}

CScheduleCfg::~CScheduleCfg() = default;

// Returning without the base call leaves the event accepted, so it does not travel on to the
// parent.
void CScheduleCfg::keyPressEvent(QKeyEvent *event)
{
    // The tabs swallow Enter and Escape.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape)
        return;
    QWidget::keyPressEvent(event);
}

// Returns 0 and leaves the old rows standing when there is no database, otherwise 1. It also
// serves as the slot for the editor's saveFailed signal.
int CScheduleCfg::LoadSchedules()
{
    CServerDatabases::Handle db = m_Frame.Databases().GetServerDB(m_nServerId, 0);
    if (!db)
        return 0;
    m_pList->DeleteAllItems();
    // Emptied together with the list, so that no old record is left for a row number to reach.
    m_Rows.clear();
    ReadAllSchedules(*db, &m_Rows);   // a failed read leaves the list empty
    for (int i = 0; i < (int)m_Rows.size(); ++i) {
        m_pList->InsertItem(i, QString::number(i + 1));
        ShowRow(i);
    }
    return 1;
}

// The row has to exist in m_Rows, which is not checked here, and in the list, since SetItemText()
// ignores a missing row. That is why LoadSchedules() calls InsertItem() first.
void CScheduleCfg::ShowRow(int row)
{
    const ScheduleInfo &s = m_Rows[row];
    m_pList->SetItemText(row, 0, QString::number(row + 1));
    m_pList->SetItemText(row, 1, QString::fromUtf8(s.MScheduleName));
    m_pList->SetItemText(row, 2, s.MAlarmOrRcd != 0 ? Prompt(L"600028", L"Record") : Prompt(L"600027 ", L"Alarm"));
    m_pList->SetItemText(row, 3, QString::fromUtf8(s.MRangeStart));
    m_pList->SetItemText(row, 4, QString::fromUtf8(s.MRangeStop));
    m_pList->SetItemText(row, 5, StatusText(s.MEnable));
}

// Two rights are needed: that of the CMS user and that of the account stored for this server.
// Without a database the answer is no.
bool CScheduleCfg::MayChange()
{
    CServerDatabases::Handle db = m_Frame.Databases().GetServerDB(m_nServerId, 0);
    if (!db)
        return false;
    NvrRow server;
    memset(&server, 0, sizeof server);
    UserInfo user;
    // The server's row is read first, as it supplies the user name for the second query; a failure
    // of either one leads to -1.
    memset(&user, 0, sizeof user);
    // An account whose row cannot be read has no rights (0 is the administrator's).
    if (m_Frame.LocalDB().DBGetNvrInfoByNvrID(m_nServerId, &server) != 0 ||
        db->DBGetUserByName(server.MNvrUser, &user) != 0)
        user.MAuthority = -1;
    return CheckCmsUserRight(this) && CheckUserRight(user.MAuthority, this);
}

// The rows come in rising order. OnDeleteSchedule() relies on that when it walks backwards, and
// front() is therefore the topmost selected row.
std::vector<int> CScheduleCfg::SelectedRows() const
{
    std::vector<int> rows;
    for (int i = m_pList->GetNextSelectedItem(-1); i >= 0; i = m_pList->GetNextSelectedItem(i))
        rows.push_back(i);
    return rows;
}

// Fills rows and asks the user to select something if there are none. Callers test it last, so the
// prompt appears only after database and rights have passed.
bool CScheduleCfg::Selected(std::vector<int> *rows)
{
    *rows = SelectedRows();
    if (rows->empty())
        ShowPromptBox(this, L"300003", L"Please select one schedule.", nullptr, nullptr, BOX_OK);
    return !rows->empty();
}

// An id of 0 opens the editor for a new schedule. The dialog informs the server itself, so just
// the list needs refreshing here.
void CScheduleCfg::RunEditor(int scheduleId)
{
    CScheduleConfigDlg dlg(m_Frame, m_nServerId, scheduleId, this);
    // Reloads the list behind the dialog, which stays open after a failed save.
    connect(&dlg, &CScheduleConfigDlg::saveFailed, this, &CScheduleCfg::LoadSchedules);
    if (dlg.exec() == QDialog::Accepted)
        LoadSchedules();
}

void CScheduleCfg::OnAddSchedule()
{
    CServerDatabases::Handle db = m_Frame.Databases().GetServerDB(m_nServerId, 0);
    if (!db || !MayChange())
        return;
    // Starts as Failed, so that a count is trusted only after the call has reported success; a
    // bare 0 could also mean no schedules.
    DBReadStatus status = DBReadStatus::Failed;
    const int count = db->DBGetScheduleCount(&status);
    if (status == DBReadStatus::Failed) {
        ShowTextBox(this, "", "The schedules could not be counted.", QString(), BOX_OK);
        return;
    }
    // The count comes from the database and not from m_Rows, which may be older. Reaching the
    // maximum already refuses another one.
    if (count >= SCHEDULE_MAX_COUNT) {
        ShowTextBox(this, "400009",
                    Prompt(L"400009", L"The count of schedules can  not be more than") +
                        QString(" %1.").arg(SCHEDULE_MAX_COUNT),
                    QString(), BOX_OK);
        return;
    }
    RunEditor(0);
}

// With several rows selected the topmost one is edited. The menu's Rename entry ends up here too.
void CScheduleCfg::OnEditSchedule()
{
    std::vector<int> rows;
    if (!m_Frame.Databases().GetServerDB(m_nServerId, 0) || !MayChange() || !Selected(&rows))
        return;
    RunEditor(m_Rows[rows.front()].MScheduleID);
}

// Uses the row that was clicked, not the selection. The range test also stops the -1 of an item
// that is not found.
void CScheduleCfg::OnDblClkList(int row, int column)
{
    if (row < 0 || column < 0 || row >= (int)m_Rows.size())
        return;
    if (!m_Frame.Databases().GetServerDB(m_nServerId, 0) || !MayChange())
        return;
    RunEditor(m_Rows[row].MScheduleID);
}

void CScheduleCfg::OnDeleteSchedule()
{
    CServerDatabases::Handle db = m_Frame.Databases().GetServerDB(m_nServerId, 0);
    std::vector<int> rows;
    if (!db || !MayChange() || !Selected(&rows))
        return;
    if (ShowPromptBox(this, L"300009", L"Are you sure to delete the selected schedule(s)?", nullptr, nullptr,
                      BOX_YES_NO) != BOX_ANSWER_YES)
        return;
    // Copies of the records, because the store function needs them whole while m_Rows stays
    // untouched until the write has succeeded.
    std::vector<ScheduleInfo> gone;
    for (int r : rows)
        gone.push_back(m_Rows[r]);
    std::string what;
    if (!DeleteSchedules(*db, gone, &what)) {
        SaysFailed(this, "deleted", what);
        LoadSchedules();
        return;
    }
    // Goes from the bottom up, since each removal shifts the rows below it. With rows 1 and 3
    // selected, removing 1 first would move row 3 to 2 and the next step would hit the wrong one.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        m_pList->DeleteItem(*it);
        m_Rows.erase(m_Rows.begin() + *it);
    }
    // Closes the gaps in the Index column, which counts from 1.
    for (int i = 0; i < (int)m_Rows.size(); ++i)
        m_pList->SetItemText(i, 0, QString::number(i + 1));
    m_Frame.Link().SendScheduleChangedMsgToServer(m_nServerId);
    m_Frame.Link().SendAlarmChangedMsgToServer(m_nServerId);
}

void CScheduleCfg::OnEnableSchedule()
{
    CServerDatabases::Handle db = m_Frame.Databases().GetServerDB(m_nServerId, 0);
    std::vector<int> rows;
    if (!db || !MayChange() || !Selected(&rows))
        return;
    // Decided once, by the first selected row.
    const int value = m_Rows[rows.front()].MEnable == 1 ? 0 : 1;
    // The whole selection gets that one value: with stored states 1, 0 and 0 the first gives 0,
    // and all three end up disabled.
    std::vector<ScheduleInfo> changed;
    for (int r : rows)
        changed.push_back(m_Rows[r]);
    std::string what;
    if (!SetSchedulesEnable(*db, changed, value, &what)) {
        SaysFailed(this, value ? "enabled" : "disabled", what);
        LoadSchedules();
        return;
    }
    for (int r : rows) {
        // The record is updated with the cell, because the menu caption and the next switch are
        // decided from m_Rows.
        m_Rows[r].MEnable = value;
        m_pList->SetItemText(r, 5, StatusText(value));
    }
    m_Frame.Link().SendScheduleChangedMsgToServer(m_nServerId);
    m_Frame.Link().SendAlarmChangedMsgToServer(m_nServerId);
}

// The caller deletes the menu. Row actions are available on a row and Add beside the rows, never
// both at once.
QMenu *CScheduleCfg::MakePopupMenu(int row)
{
    QMenu *menu = new QMenu(this);
    const bool onRow = row >= 0 && row < (int)m_Rows.size();
    std::vector<int> selected = SelectedRows();
    // Looks at the first selected row, as OnEnableSchedule() does, so the caption matches what the
    // click will do.
    const bool firstEnabled = !selected.empty() && m_Rows[selected.front()].MEnable == 1;
    QAction *enable = menu->addAction(firstEnabled && onRow ? Prompt(L"600030", L"Unable") : QString("&Enable"));
    enable->setData(SCHEDULE_MENU_ENABLE);
    menu->addSeparator();
    QAction *add = menu->addAction("&Add");
    add->setData(SCHEDULE_MENU_ADD);
    QAction *remove = menu->addAction("&Delete");
    remove->setData(SCHEDULE_MENU_DELETE);
    QAction *rename = menu->addAction("&Rename");
    rename->setData(SCHEDULE_MENU_RENAME);
    enable->setEnabled(onRow);
    remove->setEnabled(onRow);
    rename->setEnabled(onRow);
    add->setEnabled(!onRow);
    connect(enable, &QAction::triggered, this, &CScheduleCfg::OnEnableSchedule);
    connect(add, &QAction::triggered, this, &CScheduleCfg::OnAddSchedule);
    connect(remove, &QAction::triggered, this, &CScheduleCfg::OnDeleteSchedule);
    connect(rename, &QAction::triggered, this, &CScheduleCfg::OnEditSchedule);
    return menu;
}

} // namespace clientui

/*
 * Sends a probe to the network, lists the servers that answer, logs in to the ticked ones and
 * stores those that accept. Answers arrive as queued signals: OnSearchResult makes a SearchRow and
 * a list row, and OnLoginResult passes an accepted row to SaveServer, which tests the server's
 * database on a pool thread before AddServer writes it. m_Rows owns the records while the list
 * holds plain pointers to them, so the list must be emptied before m_Rows is. One QTimer drives
 * Poll, which hands out the search progress, the button state and the login wait. LoginDone then
 * decides whether the dialog closes.
 */
#include "CNvrDevSearchDlg.h"

#include <arpa/inet.h>
#include <string.h>

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

#include "CDeviceListForNvr.h"
#include "CMainFrame.h"
#include "CMySQLConfig.h"
#include "ClientDebugPrint.h"
#include "ClientSettings.h"
#include "GroupLists.h"
#include "RowList.h"
#include "ServerAddRules.h"
#include "ServerSearch.h"
#include "UiCommon.h"
#include "WindowHelpers.h"

using namespace clientcore;

namespace clientui {

// One found server: its controls (in the list's cells), what it will store,
// and where its login stands.
struct SearchRow : DeviceRowRecord {
    // The address is the key of a row: OnSearchResult drops a second answer with the same one, and
    // SaveServer's result finds its row by it.
    std::string name, address;
    int port = 0;
    int state = 0;          // 0 found, 1 added or known
    bool loginSent = false; // waiting for this row's answer
    // Set on the first answer, accepted or refused, so a repeated answer for the same round is
    // skipped. LoginDone lists rows that were sent a login and still have this false as silent.
    bool answered = false;
    // These three are the same widgets as control4 to control6 of the base record, kept here with
    // their real types so that the code can read and disable them.
    QComboBox *user = nullptr;
    QLineEdit *password = nullptr;
    QComboBox *group = nullptr;
};

namespace {

// Just the rate at which m_Timers is asked for due timers. When a timer is due is decided by the
// clock given to the constructor, so this sets the precision and not the periods.
const int kPollMs = 50;
const char *const kUsers[] = {"admin", "root", "operator"};

// Without extra text the box gets the id and the default text as they are. With extra text the
// prompt is looked up here, because the result must be joined with a second line, such as a
// server's name, before it is shown.
void Tell(QWidget *parent, const wchar_t *id, const wchar_t *text, const QString &extra = QString())
{
    if (extra.isEmpty()) {
        ShowPromptBox(parent, id, text, nullptr, nullptr, BOX_OK);
        return;
    }
    std::string textId = QString::fromWCharArray(id).toStdString();
    ShowTextBox(parent, textId.c_str(), Prompt(id, text) + "\n" + extra, QCoreApplication::applicationName(), BOX_OK);
}

} // namespace

// Builds the controls first, then connects the server events, and sends the probe last, so an
// answer cannot come before there is a list to hold it. The clock is moved into m_Timers and must
// not be used from the parameter afterwards.
CNvrDevSearchDlg::CNvrDevSearchDlg(QWidget *parent, CMainFrame &frame, IDeviceNotices &notices,
                                   CLivePageTimers::Clock clock)
    : QDialog(parent), m_Frame(frame), m_Notices(notices), m_Timers(std::move(clock))
{
    m_pGroups = std::make_unique<CServerGroups>(frame.LocalDB(), m_Notices, &frame.Context().QmLog());
    m_pProgress = new QProgressBar(this);
    SetCtrlId(m_pProgress, IDC_SEARCH_PROGRESS);
    m_pProgress->setRange(0, 100);
    m_pStop = MakeCtrl<QPushButton>(this, IDC_SEARCH_STOP, Prompt(L"900001", L"Stop"));
    m_pList = new CDeviceListForNvr(this);
    SetCtrlId(m_pList, IDC_SEARCH_LIST);
    m_pList->SetCheckboxes(true);
    m_pList->SetFullRowSelect(true);
    m_pList->SetItemHeight(24);
    m_pList->InsertColumn(0, "", Qt::AlignHCenter, 20);
    m_pList->InsertColumn(1, Prompt(L"710001", L"Station Name"), Qt::AlignLeft, 150);
    m_pList->InsertColumn(2, Prompt(L"710002", L"IP Address"), Qt::AlignLeft, 120);
    m_pList->InsertColumn(3, Prompt(L"710003", L"Port"), Qt::AlignLeft, 80);
    m_pList->InsertColumn(4, Prompt(L"600012", L"User Name"), Qt::AlignLeft, 140);
    m_pList->InsertColumn(5, Prompt(L"600013", L"Password"), Qt::AlignLeft, 120);
    m_pList->InsertColumn(6, Prompt(L"900126", L"Group"), Qt::AlignLeft, 120);
    m_pSelectAll = MakeCtrl<QPushButton>(this, IDC_SEARCH_SELECT_ALL, "Select All");
    m_pClearAll = MakeCtrl<QPushButton>(this, IDC_SEARCH_CLEAR_ALL, "Clear All");
    m_pPassword = new QLineEdit(this);
    SetCtrlId(m_pPassword, IDC_SEARCH_PASSWORD);
    m_pPassword->setEchoMode(QLineEdit::Password);
    m_pSetPassword = MakeCtrl<QPushButton>(this, IDC_SEARCH_SET_PASSWORD, "Set Password");
    m_pStatus = new QLabel(this);
    SetCtrlId(m_pStatus, IDC_SEARCH_STATUS);
    m_pOk = new QPushButton("OK", this);
    m_pCancel = new QPushButton("Cancel", this);

    QVBoxLayout *layout = new QVBoxLayout(this);
    QHBoxLayout *top = new QHBoxLayout;
    top->addWidget(m_pProgress, 1);
    top->addWidget(m_pStop);
    layout->addLayout(top);
    layout->addWidget(m_pList, 1);
    QHBoxLayout *tools = new QHBoxLayout;
    tools->addWidget(m_pSelectAll);
    tools->addWidget(m_pClearAll);
    tools->addWidget(m_pPassword);
    tools->addWidget(m_pSetPassword);
    layout->addLayout(tools);
    layout->addWidget(m_pStatus);
    layout->addLayout(ButtonRow({m_pOk, m_pCancel}));
    connect(m_pStop, &QPushButton::clicked, this, &CNvrDevSearchDlg::OnStopOrRescan);
    connect(m_pSelectAll, &QPushButton::clicked, this, &CNvrDevSearchDlg::OnSelectAll);
    connect(m_pClearAll, &QPushButton::clicked, this, &CNvrDevSearchDlg::OnClearAll);
    connect(m_pSetPassword, &QPushButton::clicked, this, &CNvrDevSearchDlg::OnSetPassword);
    connect(m_pOk, &QPushButton::clicked, this, &CNvrDevSearchDlg::OnOK);
    connect(m_pCancel, &QPushButton::clicked, this, &CNvrDevSearchDlg::reject);
    TranslateWindow(this, L"SEARCHDVRDLG");

    frame.Context().dialogs.Register(DialogSlot::SrvSearchDlg, this);
    // Queued, so the handler runs later from the event loop and not inside the code that emits the
    // answer. The signal's first argument is not needed here.
    connect(&frame.ServerEvents(), &CServerEvents::probeAnswer, this,
            [this](QString, ServerInfoAnswer a) { OnSearchResult(a); }, Qt::QueuedConnection);
    connect(&frame.ServerEvents(), &CServerEvents::serverLoginResult, this, &CNvrDevSearchDlg::OnLoginResult,
            Qt::QueuedConnection);
    m_Poll.setInterval(kPollMs);
    connect(&m_Poll, &QTimer::timeout, this, &CNvrDevSearchDlg::Poll);
    m_Poll.start();

    SetSearching(true);
    // In this first search Stop can be pressed at once, whereas a rescan keeps it disabled until
    // the second progress tick.
    m_pStop->setEnabled(true);
    m_Frame.Link().SendProbeMsg();
    m_Timers.Start(SEARCH_PROGRESS_TIMER, SEARCH_FIRST_TICK_MS);
    m_Timers.Start(SEARCH_BUTTONS_TIMER, 1000);
}

// Also covers a dialog destroyed in the middle of a login wait. The override cursor belongs to the
// whole application and is stacked, so the one pushed by StartLoginWait has to be popped here or
// the wait cursor would stay.
CNvrDevSearchDlg::~CNvrDevSearchDlg()
{
    Unregister();
    if (m_bCursor)
        QApplication::restoreOverrideCursor();
}

void CNvrDevSearchDlg::Unregister()
{
    m_Frame.Context().dialogs.Unregister(DialogSlot::SrvSearchDlg, this);
}

// Poll is stopped first, so no progress or login tick is handled once the dialog is closed. The
// slot is given up here and again in the destructor, since a rejected dialog may live on for a
// while.
void CNvrDevSearchDlg::reject()
{
    m_Poll.stop();
    Unregister();
    QDialog::reject();
}

// The cast holds because the records set on this list, in OnSearchResult and Sort, are SearchRow
// objects. The accessors below turn a missing record into -1 or a null pointer.
SearchRow *CNvrDevSearchDlg::Row(int row) const { return static_cast<SearchRow *>(m_pList->RowRecord(row)); }
int CNvrDevSearchDlg::RowState(int row) const { return Row(row) ? Row(row)->state : -1; }
QComboBox *CNvrDevSearchDlg::RowUser(int row) const { return Row(row) ? Row(row)->user : nullptr; }
QLineEdit *CNvrDevSearchDlg::RowPassword(int row) const { return Row(row) ? Row(row)->password : nullptr; }
QComboBox *CNvrDevSearchDlg::RowGroup(int row) const { return Row(row) ? Row(row)->group : nullptr; }
QString CNvrDevSearchDlg::StatusText() const { return m_pStatus->text(); }

// Runs the handler of each timer that has come due since the last call. The buttons timer has an
// effect just while there are no rows: it then disables the three buttons that work on rows, which
// SetSearching(false) would have enabled.
void CNvrDevSearchDlg::Poll()
{
    for (int id : m_Timers.Poll()) {
        if (id == SEARCH_PROGRESS_TIMER)
            OnProgressTick();
        else if (id == SEARCH_BUTTONS_TIMER && m_Rows.empty())
            for (QPushButton *b : {m_pSelectAll, m_pClearAll, m_pSetPassword})
                b->setEnabled(false);
        else if (id == SEARCH_LOGIN_TIMER)
            OnLoginTick();
    }
}

// OK, Cancel and the row buttons are locked during a search, which leaves Stop as the way out. The
// same button serves as Rescan afterwards, and OnStopOrRescan tells the two apart by m_bSearching
// and not by the button's text.
void CNvrDevSearchDlg::SetSearching(bool searching)
{
    m_bSearching = searching;
    for (QPushButton *b : {m_pOk, m_pCancel, m_pSelectAll, m_pClearAll, m_pSetPassword})
        b->setEnabled(!searching);
    m_pStop->setText(searching ? Prompt(L"900001", L"Stop") : Prompt(L"900000", L"Rescan"));
}

// Shows the current value and then raises it. After a rescan the first tick shows 0, the second
// shows 10 and raises the value to 20, which enables Stop, the tenth shows 90, and the eleventh
// finds 100 and ends the search with the totals.
void CNvrDevSearchDlg::OnProgressTick()
{
    if (m_nProgress < 100) {
        m_pProgress->setValue(m_nProgress);
        m_nProgress += 10;
        if (m_nProgress >= 20)
            m_pStop->setEnabled(true);
        return;
    }
    m_pProgress->setValue(100);
    m_Timers.Kill(SEARCH_PROGRESS_TIMER);
    SetSearching(false);
    int added = 0;
    for (const auto &r : m_Rows)
        added += r->state == 1;
    m_pStatus->setText(QString("%1%2   %3%4")
                           .arg(Prompt(L"900122", L"Total Server(s):"))
                           .arg(m_Rows.size())
                           .arg(Prompt(L"900123", L"Added Server(s):"))
                           .arg(added));
}

// Stopping ends the progress display and unlocks the buttons, but no message goes to the network
// and the list stays. OnSearchResult does not look at m_bSearching, so an answer that comes later
// still adds its row.
void CNvrDevSearchDlg::OnStopOrRescan()
{
    if (m_bSearching) {
        m_nProgress = 100;
        m_pProgress->setValue(100);
        m_Timers.Kill(SEARCH_PROGRESS_TIMER);
        SetSearching(false);
        return;
    }
    m_Frame.Link().SendProbeMsg();
    m_nProgress = 0;
    m_pProgress->setValue(0);
    SetSearching(true);
    m_pStop->setEnabled(false);
    m_pStatus->clear();
    // The list goes first because its items point to the records that m_Rows.clear() frees.
    m_pList->DeleteAllItems();
    m_Rows.clear();
    m_Timers.Start(SEARCH_PROGRESS_TIMER, SEARCH_RESCAN_TICK_MS);
}

// Builds the record with its controls, fills it from the local database if the address is already
// stored there, then puts it in the list. A known server starts ticked with state 1 and a locked
// user and password, so it is shown but gets no login.
void CNvrDevSearchDlg::OnSearchResult(const ServerInfoAnswer &answer)
{
    for (const auto &r : m_Rows)
        if (r->address == answer.szIP)
            return; // one row per address, whatever the port
    auto row = std::make_unique<SearchRow>();
    row->name = answer.szName;
    row->address = answer.szIP;
    // atoi gives 0 for a text that does not start with a number. The port is sent with the login
    // and compared again in OnLoginResult.
    row->port = atoi(answer.szPort);
    row->user = new QComboBox;
    row->user->setEditable(true);
    for (const char *u : kUsers)
        row->user->addItem(u);
    row->password = new QLineEdit;
    row->password->setEchoMode(QLineEdit::Password);
    row->group = new QComboBox;
    RowList groups;
    m_Frame.LocalDB().DBGetAllGroup(-1, groups.list);
    std::vector<NvrGroupRow> groupRows;
    for (NvrGroupRow *g : groups.RowPointers<NvrGroupRow>()) {
        // The group's id travels as the item's data and SaveServer reads it back from there.
        // groupRows is filled in the same loop, so its index is also the index in the combo box.
        row->group->addItem(QString::fromUtf8(g->MNvrGroupName), g->MNvrGroupID);
        groupRows.push_back(*g);
    }
    row->control4 = row->user;
    row->control5 = row->password;
    row->control6 = row->group;

    int known = m_Frame.LocalDB().DBGetNvrIDByIP(row->address.c_str());
    NvrRow stored;
    memset(&stored, 0, sizeof stored);
    if (known > 0 && m_Frame.LocalDB().DBGetNvrInfoByNvrID(known, &stored) == 0) {
        int entry = -1;
        for (int i = 0; i < int(std::size(kUsers)); i++)
            if (QString(kUsers[i]).compare(QString::fromUtf8(stored.MNvrUser), Qt::CaseInsensitive) == 0)
                entry = i;
        // Choosing the entry also puts its text in the edit field, so the stored text must be set
        // after it. A stored "Admin" matches entry 0 regardless of case, and the field then shows
        // "Admin" and not "admin".
        if (entry >= 0)
            row->user->setCurrentIndex(entry);
        row->user->setEditText(QString::fromUtf8(stored.MNvrUser));
        row->password->setText(QString::fromUtf8(stored.MNvrPassword));
        row->state = 1;
        row->fixed = row.get();
        row->user->setEnabled(false);
        row->password->setEnabled(false);
        for (size_t i = 0; i < groupRows.size(); i++)
            if (IsIDInIDList(groupRows[i].MNvrIdList, known)) {
                row->group->setCurrentIndex(int(i));
                row->group->setEnabled(false);
            }
    }
    int at = m_pList->InsertItem(m_pList->GetItemCount(), row->state == 1 ? "1" : "0");
    m_pList->SetItemText(at, 1, QString::fromUtf8(row->name.c_str()));
    m_pList->SetItemText(at, 2, QString::fromUtf8(row->address.c_str()));
    m_pList->SetItemText(at, 3, QString::number(row->port));
    m_pList->SetCheck(at, row->state == 1);
    // Must be set before Sort, which reads the rows back through the list. Moving the unique_ptr
    // into m_Rows leaves the record where it is, so the pointer stays good.
    m_pList->SetRowRecord(at, row.get());
    m_Rows.push_back(std::move(row));
    Sort();
}

// Rebuilds the list in the order SearchRowOrder gives. The ticks live in the list and not in the
// records, so they are copied into keys before the items are deleted. order[i] is the old index of
// the row that goes to place i: an order of 2, 0, 1 puts the former third row on top.
void CNvrDevSearchDlg::Sort()
{
    std::vector<SearchOrderKey> keys;
    std::vector<SearchRow *> rows;
    std::vector<QString> names;
    for (int i = 0; i < m_pList->GetItemCount(); i++) {
        keys.push_back({m_pList->GetCheck(i), Row(i)->state});
        rows.push_back(Row(i));
    }
    std::vector<int> order = SearchRowOrder(keys);
    // The rows' widgets are used again by SetRowRecord below, so they are taken out before the
    // items that show them are deleted.
    m_pList->TakeControlsOut();
    m_pList->DeleteAllItems();
    for (size_t i = 0; i < order.size(); i++) {
        SearchRow *r = rows[size_t(order[i])];
        int at = m_pList->InsertItem(int(i), r->state == 1 ? "1" : (keys[size_t(order[i])].ticked ? "1" : "0"));
        m_pList->SetItemText(at, 1, QString::fromUtf8(r->name.c_str()));
        m_pList->SetItemText(at, 2, QString::fromUtf8(r->address.c_str()));
        m_pList->SetItemText(at, 3, QString::number(r->port));
        m_pList->SetCheck(at, keys[size_t(order[i])].ticked);
        m_pList->SetRowRecord(at, r);
    }
    m_pList->scrollToTop();
}

void CNvrDevSearchDlg::OnSelectAll()
{
    for (int i = 0; i < m_pList->GetItemCount(); i++) {
        m_pList->SetCheck(i, true);
        m_pList->SetItemText(i, 0, "1");
    }
}

// Rows with state 1 keep their tick, which stands for a server that is already stored.
void CNvrDevSearchDlg::OnClearAll()
{
    for (int i = 0; i < m_pList->GetItemCount(); i++)
        if (Row(i)->state == 0) {
            m_pList->SetCheck(i, false);
            m_pList->SetItemText(i, 0, "0");
        }
}

// Copies the common password into the ticked rows that are not stored yet. Known rows are left
// alone, as their field shows the stored password.
void CNvrDevSearchDlg::OnSetPassword()
{
    if (m_Rows.empty())
        return;
    if (m_pPassword->text().isEmpty()) {
        Tell(this, L"400002", L"Please input the password.");
        return;
    }
    for (int i = 0; i < m_pList->GetItemCount(); i++)
        if (m_pList->GetCheck(i) && Row(i)->state == 0)
            Row(i)->password->setText(m_pPassword->text());
}

// Sends a login for each ticked row that is not stored and starts the wait. A press during a wait
// is ignored. That also protects the counters, because OnLoginTick keeps m_bWaiting set while a
// database test runs, so a test of an earlier round cannot lower the new count.
void CNvrDevSearchDlg::OnOK()
{
    if (m_bWaiting)
        return;
    m_nUnanswered = 0;
    m_bRefused = false;
    int ticked = 0, sent = 0;
    for (int i = 0; i < m_pList->GetItemCount(); i++) {
        if (!m_pList->GetCheck(i))
            continue;
        ticked++;
        SearchRow *r = Row(i);
        if (r->state == 1)
            continue;
        // The texts go out as typed; the statement layer escapes what it stores.
        std::string user = r->user->currentText().toStdString(), password = r->password->text().toStdString();
        r->loginSent = true;
        r->answered = false;
        m_Frame.Link().SendLoginMessageToServer(user.c_str(), password.c_str(), r->address.c_str(), r->port);
        m_nUnanswered++;
        sent++;
    }
    // With nothing sent, the message appears unless the whole list is ticked. Of three known rows,
    // one ticked gives 0 sent and 1 against 3, so the user is asked to select. Three ticked gives
    // 3 against 3, and the wait starts and ends on its first tick.
    if (sent == 0 && ticked != m_pList->GetItemCount()) {
        Tell(this, L"300013", L"Please select one server.");
        return;
    }
    StartLoginWait();
}

void CNvrDevSearchDlg::StartLoginWait()
{
    if (!m_bCursor) {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        m_bCursor = true;
    }
    m_nLoginTicks = 0;
    m_bWaiting = true;
    m_Timers.Start(SEARCH_LOGIN_TIMER, SEARCH_LOGIN_TICK_MS);
}

// A result counts for a ticked row with the same address and port that still waits for its answer.
// A refusal lowers m_nUnanswered here, while an accepted row stays counted until SaveServer is
// through with it.
void CNvrDevSearchDlg::OnLoginResult(const QString &address, int port, int accepted)
{
    if (!m_bWaiting)
        return;
    for (int i = 0; i < m_pList->GetItemCount(); i++) {
        SearchRow *r = Row(i);
        if (!m_pList->GetCheck(i) || r->state != 0 || !r->loginSent || r->answered ||
            address.toStdString() != r->address || port != r->port)
            continue;
        r->answered = true;
        if (accepted != 1) {
            m_nUnanswered--;
            m_bRefused = true;
            continue;
        }
        SaveServer(r);
    }
}

// Called after an accepted login. The slow part, opening the server's database, runs on a pool
// thread with copies of the row and settings, and the result goes back to the application's
// thread, where the dialog and the local database are used.
void CNvrDevSearchDlg::SaveServer(SearchRow *r)
{
    if (m_Frame.LocalDB().DBGetNvrIDByIP(r->address.c_str()) > 0) {
        // Known meanwhile: nothing to write.
        r->state = 1;
        r->fixed = r;
        m_nUnanswered--;
        return;
    }
    // Its database must answer at the port the row will name, else the server
    // would be added and never come on line.
    const ClientLinkSettings &link = m_Frame.Link().Settings();
    ServerFields fields;
    fields.name = r->name;
    fields.address = r->address;
    fields.port = std::to_string(r->port);
    // The two extra ports come from this client's own link settings, not from the probe answer,
    // which supplied just the server's own port.
    fields.sqlPort = std::to_string(link.lanSqlPort);
    fields.rtspPort = std::to_string(link.lanRtspPort);
    fields.user = r->user->currentText().toStdString();
    fields.password = r->password->text().toStdString();
    const NvrRow row = MakeServerRow(fields, nullptr, nullptr);   // a new server: enabled, type 0
    int groupId = r->group->currentData().toInt();
    m_nTesting++;
    QPointer<CNvrDevSearchDlg> self(this);
    ClientDBSettings settings = m_Frame.DBSettings();
    QThreadPool::globalInstance()->start([self, settings, row, groupId, address = r->address] {
        CMySQLConfig test;
        bool ok = OpenServerDatabase(test, row.MNvrIP, row.MSqlPort, settings);
        test.Close();
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [self, ok, row, groupId, address] {
                if (!self)
                    return;
                // Both counters go down before anything can return, so a failed test or a row
                // removed by a rescan still releases the wait. The record is then looked up by
                // address, as the pointer from before the test may have been freed.
                self->m_nTesting--;
                self->m_nUnanswered--;
                SearchRow *r = nullptr;
                for (auto &each : self->m_Rows)
                    if (each->address == address)
                        r = each.get();
                if (!r)
                    return;
                if (!ok) {
                    Tell(self, L"680003", L"Can not connect server database!", QString::fromUtf8(row.MNvrName));
                    return;
                }
                if (self->m_pGroups->AddServer(row, groupId) != GroupResult::Done) {
                    Tell(self, L"680009", L"Fail!", QString::fromUtf8(row.MNvrName));
                    return;
                }
                r->state = 1;
                r->fixed = r;
                r->user->setEnabled(false);
                r->password->setEnabled(false);
                r->group->setEnabled(false);
            }, Qt::QueuedConnection);
    });
}

// Ends the wait when no test is running and either the last answer is in or SEARCH_LOGIN_TICKS
// ticks have passed. With two logins sent, one refused and one silent, m_nUnanswered stays at 1
// and the tick limit ends it.
void CNvrDevSearchDlg::OnLoginTick()
{
    m_nLoginTicks++;
    // A test connection under way holds the wait: its row is not told yet.
    if (m_nTesting > 0 || (m_nUnanswered > 0 && m_nLoginTicks < SEARCH_LOGIN_TICKS))
        return;
    m_Timers.Kill(SEARCH_LOGIN_TIMER);
    m_bWaiting = false;
    if (m_bCursor) {
        QApplication::restoreOverrideCursor();
        m_bCursor = false;
    }
    LoginDone();
}

// Reports one outcome, in this order: a refusal, then silent servers by name, then rows that could
// not be stored. Any of them leaves the dialog open for another try, and it is accepted when none
// applies. Sorting comes first because saved rows have changed their state.
void CNvrDevSearchDlg::LoginDone()
{
    Sort();
    if (m_bRefused) {
        ShowTextBox(this, "", "Name or Password Error!", QCoreApplication::applicationName(), BOX_OK);
        return;
    }
    QStringList silent;
    for (const auto &r : m_Rows)
        if (r->loginSent && !r->answered && r->state == 0)
            silent << QString::fromUtf8(r->name.c_str());
    if (!silent.isEmpty()) {
        Tell(this, L"680010", L"Device authentication failed!", silent.join(", "));
        return;
    }
    for (const auto &r : m_Rows)
        if (r->loginSent && r->state == 0)
            return; // a row that could not be stored: said already, the dialog stays
    Unregister();
    accept();
}

} // namespace clientui

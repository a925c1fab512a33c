/*
 * Has a server search for cameras, lists what it found and adds the ticked devices. A search
 * starts with the dialog or with Rescan: a request goes to the server, the progress timer steps
 * m_Run, and when the run ends the result table is read into rows. OK then stores a check request
 * in the server's database for each ticked new row with a user and a password, and polls those
 * requests by id; an accepted one becomes a camera. m_pWait exists only while that poll runs and
 * blocks closing, rescanning and a second OK. The records belong to m_Rows and the list merely
 * points at them, so the list is cleared first.
 */
#include "CDeviceSearchDlg.h"

#include <string.h>

#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "CMainFrame.h"
#include "CameraDialogs.h"
#include "CameraSearchStatements.h"
#include "ClientDebugPrint.h"
#include "ServerSearch.h"
#include "UiCommon.h"
#include "WindowHelpers.h"

using namespace clientcore;

namespace clientui {

namespace {

// The real timer only drives the clock's timers; their periods are the clock's.
const int kPollMs = 10;
// Choices for each row's user box. The first is preset, and the box is editable, so other names
// can be typed.
const char *const kUsers[] = {"admin", "root", "operator"};
// What a stored password shows: never the password itself.
const char kStoredPassword[] = "********";

// Local time with milliseconds, used in the debug prints around an add.
QString Now()
{
    return QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss.zzz");
}

} // namespace

// The search goes out from here, before the dialog is shown. The controls, the registration and
// the event connection come first, so that the server's answer finds a receiver.
CDeviceSearchDlg::CDeviceSearchDlg(QWidget *parent, CMainFrame &frame, int serverId, CLivePageTimers::Clock clock)
    : QDialog(parent), m_Frame(frame), m_nSrvID(serverId), m_Timers(std::move(clock))
{
    m_pProgress = new QProgressBar(this);
    SetCtrlId(m_pProgress, IDC_DEVSEARCH_PROGRESS);
    m_pProgress->setRange(0, 100);
    m_pStop = MakeCtrl<QPushButton>(this, IDC_DEVSEARCH_STOP, Prompt(L"900001", L"Stop"));
    m_pList = new CDeviceList(this);
    SetCtrlId(m_pList, IDC_DEVSEARCH_LIST);
    m_pSelectAll = MakeCtrl<QPushButton>(this, IDC_DEVSEARCH_SELECT_ALL, "Select All");
    m_pClearAll = MakeCtrl<QPushButton>(this, IDC_DEVSEARCH_CLEAR_ALL, "Clear All");
    QLabel *passwordLabel = new QLabel("Password:", this);
    m_pPassword = new QLineEdit(this);
    SetCtrlId(m_pPassword, IDC_DEVSEARCH_PASSWORD);
    m_pPassword->setEchoMode(QLineEdit::Password);
    m_pPassword->setMaxLength(64);
    m_pSetPassword = MakeCtrl<QPushButton>(this, IDC_DEVSEARCH_SET_PASSWORD, "Set Password");
    m_pCounters = new QLabel(this);
    SetCtrlId(m_pCounters, IDC_DEVSEARCH_COUNTERS);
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
    tools->addWidget(passwordLabel);
    tools->addWidget(m_pPassword);
    tools->addWidget(m_pSetPassword);
    layout->addLayout(tools);
    layout->addWidget(m_pCounters);
    layout->addLayout(ButtonRow({m_pOk, m_pCancel}));
    resize(760, 420);
    connect(m_pStop, &QPushButton::clicked, this, &CDeviceSearchDlg::OnStopOrRescan);
    connect(m_pSelectAll, &QPushButton::clicked, this, &CDeviceSearchDlg::OnSelectAll);
    connect(m_pClearAll, &QPushButton::clicked, this, &CDeviceSearchDlg::OnClearAll);
    connect(m_pSetPassword, &QPushButton::clicked, this, &CDeviceSearchDlg::OnSetPassword);
    connect(m_pOk, &QPushButton::clicked, this, &CDeviceSearchDlg::OnOK);
    connect(m_pCancel, &QPushButton::clicked, this, &CDeviceSearchDlg::reject);
    connect(m_pList, &CDeviceList::rowDoubleClicked, this, &CDeviceSearchDlg::OnDblclkList);
    TranslateWindow(this, L"SEARCHDEVICEDLG");

    frame.Context().dialogs.Register(DialogSlot::CameraSearchDlg, this, serverId);
    // Queued, so OnSearchFinish runs later from the event loop and not inside the code that emits
    // the signal.
    connect(&frame.ServerEvents(), &CServerEvents::deviceSearchFinish, this, &CDeviceSearchDlg::OnSearchFinish,
            Qt::QueuedConnection);

    // The search goes out even when this client cannot read the server's
    // database; the list is then not prepared and nothing else runs.
    m_Run.Start();
    m_Frame.Link().SendDeviceSearchMsgToServer(serverId);
    // Only the fact that the database opens is kept. Later steps take a handle of their own and
    // test it again.
    m_bHaveDb = m_Frame.GetServerDB(serverId, 0) != nullptr;
    if (!m_bHaveDb) {
        ClientDebugPrint(1, "camera search: no database of server %d", serverId);
        return;
    }
    // The buttons stay off until the run ends or is stopped. The Stop button is separate and comes
    // on as soon as m_Run allows it.
    SetButtons(false);
    m_pList->Prepare();
    m_pCounters->clear();
    m_pStop->setEnabled(false);
    m_Poll.setInterval(kPollMs);
    connect(&m_Poll, &QTimer::timeout, this, &CDeviceSearchDlg::PollTimers);
    m_Poll.start();
    m_Timers.Start(CAMERA_SEARCH_PROGRESS_TIMER, CAMERA_SEARCH_PROGRESS_MS);
    m_Timers.Start(CAMERA_SEARCH_BUTTONS_TIMER, CAMERA_SEARCH_BUTTONS_MS);
}

CDeviceSearchDlg::~CDeviceSearchDlg()
{
    m_Poll.stop();
    // Covers a dialog destroyed without passing through reject() or an accepting OK.
    Unregister();
    // Does something only if the dialog goes while an add is still waiting.
    EndWaitCursor();
    // The controls go with the rows before their records do.
    m_pList->Clear();
}

void CDeviceSearchDlg::Unregister()
{
    m_Frame.Context().dialogs.Unregister(DialogSlot::CameraSearchDlg, this);
}

void CDeviceSearchDlg::reject()
{
    // Not while the checks run: their requests would be left behind.
    if (m_pWait)
        return;
    // Cancel, Escape and the window's close button all arrive here. A running search does not hold
    // the dialog open; its poll is simply stopped.
    m_Poll.stop();
    Unregister();
    QDialog::reject();
}

void CDeviceSearchDlg::PollTimers()
{
    for (int id : m_Timers.Poll()) {
        if (id == CAMERA_SEARCH_PROGRESS_TIMER) {
            OnProgressTick();
        } else if (id == CAMERA_SEARCH_BUTTONS_TIMER) {
            // SetButtons turns the row buttons on at the end of a run even when nothing was found.
            // This timer turns them off again while the list is empty, and leaves OK and Cancel
            // alone.
            if (m_pList->rowCount() == 0)
                for (QPushButton *b : {m_pSetPassword, m_pSelectAll, m_pClearAll})
                    b->setEnabled(false);
        } else if (id == CAMERA_SEARCH_ADD_TIMER) {
            OnAddPoll();
        }
    }
}

// Stop is not among these, because it has to work while the others are off.
void CDeviceSearchDlg::SetButtons(bool enabled)
{
    for (QPushButton *b : {m_pOk, m_pCancel, m_pSelectAll, m_pClearAll, m_pSetPassword})
        b->setEnabled(enabled);
}

QString CDeviceSearchDlg::CountersText() const
{
    return m_pCounters->text();
}

// With five devices found and two of them known, the English text reads "Total Camera(s):5   Added
// Camera(s):2".
void CDeviceSearchDlg::ShowCounters()
{
    m_pCounters->setText(QString("%1%2   %3%4")
                             .arg(Prompt(L"900152", L"Total Camera(s):"))
                             .arg(m_nTotal)
                             .arg(Prompt(L"900153", L"Added Camera(s):"))
                             .arg(m_nAdded));
}

// Compares the address alone, so of two devices on one address with different ports the upper row
// is returned. -1 if there is none.
int CDeviceSearchDlg::RowOf(const QString &address) const
{
    for (int r = 0; r < m_pList->rowCount(); r++)
        if (m_pList->Record(r) && QString::fromUtf8(m_pList->Record(r)->info.MOnvifIP) == address)
            return r;
    return -1;
}

// ---- the search run ------------------------------------------------------------------------

void CDeviceSearchDlg::OnSearchFinish(int serverId)
{
    // The event comes for other servers too, and an answer that arrives after Stop finds no run
    // and changes nothing.
    if (serverId == m_nSrvID && m_Run.Running())
        m_Run.ServerAnswered();
}

void CDeviceSearchDlg::OnProgressTick()
{
    // Each tick moves the run on by one step. While it is running, only the bar and the Stop
    // button change.
    if (m_Run.Tick() == CameraSearchRun::TickResult::Running) {
        m_pProgress->setValue(m_Run.Shown());
        if (m_Run.StopEnabled())
            m_pStop->setEnabled(true);
        return;
    }
    m_pProgress->setValue(100);
    // Killed before the result is loaded, so one run ends once.
    m_Timers.Kill(CAMERA_SEARCH_PROGRESS_TIMER);
    SetButtons(true);
    m_pStop->setEnabled(true);
    m_pStop->setText(Prompt(L"900000", L"Rescan"));
    // The run's result, read once; the table stays as the server wrote it,
    // for another client's search that reads it too.
    if (!m_bLoaded)
        LoadSearchResult();
    m_bLoaded = false;
}

// One button with two roles, chosen by whether a run is going: it stops the run, or starts a new
// one. Without a database, or while an add waits, it does nothing.
void CDeviceSearchDlg::OnStopOrRescan()
{
    if (!m_bHaveDb || m_pWait)
        return;
    if (m_Run.Running()) {
        // The server is not told; what it writes later is not loaded.
        m_Run.Stop();
        // Stopping loads no result. The list was emptied when the run began, so it stays empty
        // until a rescan.
        m_pProgress->setValue(100);
        m_Timers.Kill(CAMERA_SEARCH_PROGRESS_TIMER);
        SetButtons(true);
        m_pStop->setText(Prompt(L"900000", L"Rescan"));
        return;
    }
    // The server empties its result table itself when the search starts.
    m_Frame.Link().SendDeviceSearchMsgToServer(m_nSrvID);
    // Brings the dialog back to the state the constructor leaves: bar at 0, buttons off, counters
    // and rows gone, then the run and its timer started.
    m_pProgress->setValue(0);
    SetButtons(false);
    m_pStop->setText(Prompt(L"900001", L"Stop"));
    m_pCounters->clear();
    m_pStop->setEnabled(false);
    FreeRows();
    m_bLoaded = false;
    m_Run.Start();
    m_Timers.Start(CAMERA_SEARCH_PROGRESS_TIMER, CAMERA_SEARCH_PROGRESS_MS);
}

// The list goes first because it holds plain pointers to the records that m_Rows owns.
void CDeviceSearchDlg::FreeRows()
{
    m_pList->Clear();
    m_Rows.clear();
}

void CDeviceSearchDlg::LoadSearchResult()
{
    m_nTotal = 0;
    m_nAdded = 0;
    FreeRows();
    CServerDatabases::Handle db = m_Frame.GetServerDB(m_nSrvID, 0);
    std::vector<OnvifSearchInfo> found;
    // A failed open or read shows as an empty result with both counters at 0. It also means the
    // loop below, which uses db untested, runs only with a valid handle.
    if (!db || DBGetAllOnvifSearch(*db, &found) != 0)
        found.clear();
    for (const OnvifSearchInfo &info : found) {
        auto item = std::make_unique<SearchDeviceItem>();
        item->info = info;
        // Created without a parent; AddRow puts the controls into the row's cells, and they go
        // when the list is cleared. The record refers to them through QPointer, which turns null
        // then.
        item->user = new QComboBox;
        item->user->setEditable(true);
        SetCtrlId(item->user, DEVICE_LIST_USER_ID);
        for (const char *u : kUsers)
            item->user->addItem(u);
        item->user->setCurrentIndex(0);
        item->password = new QLineEdit;
        SetCtrlId(item->password, DEVICE_LIST_PASSWORD_ID);
        item->password->setEchoMode(QLineEdit::Password);
        int row = m_pList->AddRow(item.get());
        IpcDevInfo camera;
        memset(&camera, 0, sizeof camera);
        // A device counts as known only if address and ONVIF port both match a stored camera. The
        // same address on another port is a new row.
        if (db->DBGetIpcByIPandOnvifPort(info.MOnvifIP, info.MOnvifPort, &camera) == 0) {
            item->user->setEditText(QString::fromUtf8(camera.MUserName));
            item->user->lineEdit()->deselect();
            // Its stored password stays in the database.
            item->password->setPlaceholderText(kStoredPassword);
            // A known camera is not edited here, so its user and password are shown but locked.
            item->user->setEnabled(false);
            item->password->setEnabled(false);
            item->state = 1;
            m_pList->SetTicked(row, true);
            m_nAdded++;
        }
        // Moving the unique_ptr does not move the record, so the pointer handed to AddRow stays
        // good.
        m_Rows.push_back(std::move(item));
    }
    m_nTotal = int(m_Rows.size());
    ShowCounters();
    Sort();
}

// Takes each row's tick and state as its key and lets SearchRowOrder decide. The result holds old
// row numbers: 2, 0, 1 would put the third row on top. The records are collected before Reorder
// changes what a row number means.
void CDeviceSearchDlg::Sort()
{
    std::vector<SearchOrderKey> keys;
    std::vector<SearchDeviceItem *> records;
    for (int r = 0; r < m_pList->rowCount(); r++) {
        keys.push_back({m_pList->Ticked(r), m_pList->Record(r)->state});
        records.push_back(m_pList->Record(r));
    }
    std::vector<SearchDeviceItem *> order;
    for (int i : SearchRowOrder(keys))
        order.push_back(records[size_t(i)]);
    m_pList->Reorder(order);
    m_pList->scrollToTop();
}

// ---- the row buttons -----------------------------------------------------------------------

void CDeviceSearchDlg::OnSelectAll()
{
    for (int r = 0; r < m_pList->rowCount(); r++)
        m_pList->SetTicked(r, true);
}

// Known cameras keep their tick, since OnOK compares their number with the number of rows.
void CDeviceSearchDlg::OnClearAll()
{
    for (int r = 0; r < m_pList->rowCount(); r++)
        if (m_pList->Record(r)->state == 0)
            m_pList->SetTicked(r, false);
}

void CDeviceSearchDlg::OnSetPassword()
{
    if (m_pPassword->text().isEmpty()) {
        ShowPromptBox(this, L"400002", L"Please input the password.", nullptr, nullptr, BOX_OK);
        return;
    }
    // Only ticked new rows get the password. Unticked rows keep what was typed, and known ones
    // keep their placeholder.
    for (int r = 0; r < m_pList->rowCount(); r++)
        if (m_pList->Ticked(r) && m_pList->Record(r)->state == 0)
            m_pList->Record(r)->password->setText(m_pPassword->text());
}

void CDeviceSearchDlg::OnDblclkList(int row)
{
    SearchDeviceItem *record = m_pList->Record(row);
    if (record && record->state != 1)
        m_pList->SetTicked(row, !m_pList->Ticked(row));
}

// ---- adding the ticked cameras ---------------------------------------------------------------

void CDeviceSearchDlg::OnOK()
{
    // An add needs a readable database, no other add in progress and a finished search, because a
    // running search would replace the rows.
    if (!m_bHaveDb || m_pWait || m_Run.Running())
        return;
    CServerDatabases::Handle db = m_Frame.GetServerDB(m_nSrvID, 0);
    if (!db)
        return;
    const std::string clientIp = m_Frame.Context().localIP.Get().toStdString();
    // Leftovers of an earlier attempt are dropped, so the outcome at the end speaks for this batch
    // alone.
    m_OpenChecks.clear();
    m_bCameraAdded = false;
    m_bFailure = false;
    int tickedNew = 0, tickedKnown = 0;
    for (int r = 0; r < m_pList->rowCount(); r++) {
        SearchDeviceItem *record = m_pList->Record(r);
        if (!m_pList->Ticked(r))
            continue;
        if (record->state != 0) {
            tickedKnown++;
            continue;
        }
        // Counted before user and password are looked at, so a ticked row with an empty field does
        // not bring up the message to select a camera.
        tickedNew++;
        record->checkId = -1;
        const std::string user = record->user->currentText().toStdString();
        const std::string password = record->password->text().toStdString();
        // A row without a user or a password is passed over and gets the focus, while the other
        // rows go on.
        if (user.empty()) {
            record->user->setFocus();
            continue;
        }
        if (password.empty()) {
            record->password->setFocus();
            continue;
        }
        OnvifCheckInfo request = MakeSearchCheckRequest(clientIp.c_str(), record->info, user.c_str(), password.c_str());
        int id = db->DBAddOnvifCheckWithKey(&request);
        if (id <= 0) {
            // Told at the end like a refused check, never taken for an add.
            ClientDebugPrint(1, "camera search: the check request of %s was not stored", record->info.MOnvifIP);
            m_bFailure = true;
            continue;
        }
        // The id ties the row to its request; ApplyAccepted finds the row by it.
        record->checkId = id;
        m_OpenChecks.push_back(id);
    }
    if (tickedNew == 0) {
        // With five rows, three of them known and nothing else ticked, the user is asked to
        // select. With all five known the dialog closes. An empty list closes as well, since 0
        // equals 0.
        if (tickedKnown != m_pList->rowCount()) {
            ShowPromptBox(this, L"300011", L"Please select one camera.", nullptr, nullptr, BOX_OK);
            return;
        }
        // Every row is a camera already: nothing to add.
        Unregister();
        accept();
        return;
    }
    ClientDebugPrint(1, "camera search: adding %d camera(s) from %s", int(m_OpenChecks.size()),
                     Now().toUtf8().constData());
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    m_bCursor = true;
    // Ticks, users and passwords cannot be changed while their requests are being checked.
    // AddWaitDone enables the dialog again.
    setEnabled(false);
    m_pWait = std::make_unique<CameraAddWait>(int(m_OpenChecks.size()));
    // If the wait is already over when it is created, the closing steps run at once and the poll
    // timer is never started.
    if (m_pWait->Finished()) {
        AddWaitDone();
        return;
    }
    m_Timers.Start(CAMERA_SEARCH_ADD_TIMER, CAMERA_SEARCH_ADD_POLL_MS);
}

// Reads the requests in m_OpenChecks, so those of another client are left out. The flag tells a
// failed read from one that found no rows, as both can return an empty vector.
std::vector<OnvifCheckInfo> CDeviceSearchDlg::OpenRequests(bool *readFailed)
{
    std::vector<OnvifCheckInfo> rows;
    CServerDatabases::Handle db = m_Frame.GetServerDB(m_nSrvID, 0);
    bool failed = !db || DBGetOnvifChecksByIDs(*db, m_OpenChecks, &rows) != 0;
    if (readFailed)
        *readFailed = failed;
    return rows;
}

// Counts the requests whose result is still 0 and hands the number to m_pWait. Of three requests
// with one accepted and two untouched, the number is 2. If no request is left it is -1, which
// keeps that case apart from 0, where all have an answer.
void CDeviceSearchDlg::OnAddPoll()
{
    bool readFailed = false;
    std::vector<OnvifCheckInfo> open = OpenRequests(&readFailed);
    int unchecked = 0;
    for (const OnvifCheckInfo &c : open)
        unchecked += c.MCheckResult == 0;
    if (open.empty())
        unchecked = -1;
    // A failed read tells nothing new: the poll counts as unchanged.
    if (readFailed)
        unchecked = m_pWait->Total();
    // The loop runs over a copy of the rows, so ApplyAccepted may take ids out of m_OpenChecks
    // meanwhile.
    if (m_pWait->Poll(unchecked))
        for (const OnvifCheckInfo &c : open)
            if (c.MCheckResult == 1)
                ApplyAccepted(c);
    if (m_pWait->Finished()) {
        m_Timers.Kill(CAMERA_SEARCH_ADD_TIMER);
        AddWaitDone();
    }
}

// Turns an accepted request into a stored camera and its row into a known one. A camera that
// cannot be stored marks the batch as failed, and its row stays new.
void CDeviceSearchDlg::ApplyAccepted(const OnvifCheckInfo &check)
{
    CServerDatabases::Handle db = m_Frame.GetServerDB(m_nSrvID, 0);
    if (!db)
        return;
    // The request is used up either way: a later batch never writes it twice.
    db->DBDeleteOnvifCheckByID(check.MCheckID);
    // The id leaves the open list with its request, so the next poll no longer asks for it.
    m_OpenChecks.erase(std::remove(m_OpenChecks.begin(), m_OpenChecks.end(), check.MCheckID), m_OpenChecks.end());
    m_Frame.Context().QmLog().WriteLog(0, 9, 1, check.MOnvifIP);
    IpcDevInfo camera = MakeSearchedCameraRow(check);
    if (db->DBAddIpc(&camera) <= 0) {
        ClientDebugPrint(1, "camera search: the camera %s was not stored", check.MOnvifIP);
        m_bFailure = true;
        return;
    }
    m_bCameraAdded = true;
    for (int r = 0; r < m_pList->rowCount(); r++) {
        SearchDeviceItem *record = m_pList->Record(r);
        // Stored requests have ids above 0 and rows without one hold -1, so a row with no request
        // cannot match.
        if (record->checkId != check.MCheckID)
            continue;
        record->state = 1;
        record->checkId = -1;
        record->user->setEnabled(false);
        record->password->setEnabled(false);
        m_nAdded++;
    }
}

// Closes the batch. It looks at the remaining requests once more, passes on what was added, and
// either accepts the dialog or keeps it open with a message.
void CDeviceSearchDlg::AddWaitDone()
{
    // Gone before anything else, because reject() and OnOK refuse to work while it exists.
    m_pWait.reset();
    bool readFailed = false;
    std::vector<OnvifCheckInfo> open = OpenRequests(&readFailed);
    int unchecked = 0;
    for (const OnvifCheckInfo &c : open) {
        // A refusal needs both the status 1 and the result -1. A request with result 0 is counted
        // as unchecked instead.
        if (c.MCheckStatus == 1 && c.MCheckResult == -1)
            m_bFailure = true;
        unchecked += c.MCheckResult == 0;
    }
    if (open.empty())
        unchecked = -1;
    if (readFailed)
        m_bFailure = true;
    // Done once for the whole batch, and also when other cameras failed, since the ones already
    // stored are there to stay.
    if (m_bCameraAdded) {
        m_Frame.Devices().ReloadDevInfo(m_nSrvID);
        m_Frame.Link().SendIpcChangedMsgToServer(m_nSrvID);
    }
    Sort();
    setEnabled(true);
    EndWaitCursor();
    ClientDebugPrint(1, "camera search: done at %s, failure %d, added %d, unchecked %d", Now().toUtf8().constData(),
                     m_bFailure ? 1 : 0, m_bCameraAdded ? 1 : 0, unchecked);
    // Closes only on a full success. Both 0 and -1 pass as unchecked; if two of three were
    // accepted and one still has no result, the number is 1 and the dialog stays open.
    if (!m_bFailure && m_bCameraAdded && unchecked < 1) {
        Unregister();
        accept();
        return;
    }
    ShowPromptBox(this, L"400000", L"There is a problem when adding devices.Please check the user and password.",
                  nullptr, nullptr, BOX_OK);
    // Only this dialog's own requests go: another add of this client stays.
    if (CServerDatabases::Handle db = m_Frame.GetServerDB(m_nSrvID, 0))
        for (int id : m_OpenChecks)
            db->DBDeleteOnvifCheckByID(id);
    m_OpenChecks.clear();
    // The remaining requests have just been deleted, so no row may keep an id that a later batch
    // could match.
    for (const auto &record : m_Rows)
        record->checkId = -1;
    ShowCounters();
}

// Called from AddWaitDone and again from the destructor. The flag makes the second call do
// nothing, so another holder's override cursor is not taken off the stack.
void CDeviceSearchDlg::EndWaitCursor()
{
    if (m_bCursor) {
        QApplication::restoreOverrideCursor();
        m_bCursor = false;
    }
}

// Runs the dialog modally and returns when it has closed. No outcome is handed back, so the caller
// has to read the cameras again.
void RunCameraSearch(CMainFrame &frame, int serverId, QWidget *parent)
{
    CDeviceSearchDlg dialog(parent, frame, serverId);
    dialog.exec();
}

} // namespace clientui

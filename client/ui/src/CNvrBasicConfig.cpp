/*
 * Shows and saves the basic settings of one server: name, port, deletion rules, log periods and
 * recording drives. Load reads them from the server's database into m_Stored, which stays the
 * reference for the next save. The drive list is refreshed by partition scans, requested on a
 * schedule or by button and answered through a queued event. Save checks the fields, writes the
 * server's settings first, then updates the client's own row and tells the server and the device
 * service. m_bFilling keeps the page's own filling from counting as a user's change, and m_bLoaded
 * keeps an unread page from being saved.
 */
#include "CNvrBasicConfig.h"

#include <string.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "CMainFrame.h"
#include "ClientDebugPrint.h"
#include "ClientProtocol.h"
#include "QmLogRow.h"
#include "SrvCfgHost.h"
#include "UiCommon.h"
#include "WindowHelpers.h"
#include "CNasConfigDlg.h"

using namespace clientcore;

namespace clientui {

namespace {

// Only the tick of the timer. m_Schedule decides whether a scan is due, so a scan starts up to
// about one tick after its time.
const int kPollMs = 50;
// How long the server is given to move to a new port before the link logs in anew.
const int kPortMoveMs = 2000;

// Trimming happens before the checks, so a name made of spaces reaches CheckBasicFields as an
// empty one.
std::string Utf8(const QLineEdit *edit)
{
    return edit->text().trimmed().toStdString();
}

// The pattern also accepts an empty text, so the user can clear the field before typing a new
// number. The validator belongs to the edit and goes with it.
QLineEdit *DigitsEdit(QWidget *parent, unsigned id, int maxLength)
{
    QLineEdit *e = new QLineEdit(parent);
    SetCtrlId(e, id);
    e->setMaxLength(maxLength);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
    return e;
}

// For the strategy and the two log lists the position of an entry is the stored value, so
// reordering or inserting items changes what existing settings mean.
QComboBox *Combo(QWidget *parent, unsigned id, std::initializer_list<QString> items)
{
    QComboBox *c = new QComboBox(parent);
    SetCtrlId(c, id);
    for (const QString &t : items)
        c->addItem(t);
    return c;
}

} // namespace

CNvrBasicConfig::CNvrBasicConfig(CMainFrame &frame, int serverId, QWidget *parent)
    : QWidget(parent), m_Frame(frame), m_nServerId(serverId)
{
    BuildControls();
    TranslateWindow(this, L"QMBASICCONFIG");
    m_Frame.Context().dialogs.Register(DialogSlot::CurDlg, this, serverId);
    // Connected before the first scan request, so its answer can't be missed. It is queued, so it
    // is handled from the event loop and not inside the emitting call.
    connect(&m_Frame.ServerEvents(), &CServerEvents::diskList, this,
            [this](int id, QString totalDir) {
                if (id == m_nServerId)
                    UpdateDiskList(totalDir);
            },
            Qt::QueuedConnection);
    RequestDiskList();
    Load();
    // Starts the schedule from now, because the constructor has already sent the first scan
    // request.
    m_Schedule.Start(Now());
    m_Poll.setInterval(kPollMs);
    connect(&m_Poll, &QTimer::timeout, this, &CNvrBasicConfig::PollTimers);
    m_Poll.start();
}

CNvrBasicConfig::~CNvrBasicConfig()
{
    // Stopped before anything else is taken down, so no further poll asks for a scan.
    m_Poll.stop();
    m_Frame.Context().dialogs.Unregister(DialogSlot::CurDlg, this);
}

// Lays out the controls and connects their signals last. Adding the first item to a combo box
// already changes its index, which would otherwise report a change while the page is being built.
void CNvrBasicConfig::BuildControls()
{
    QVBoxLayout *top = new QVBoxLayout(this);
    QFormLayout *form = new QFormLayout;
    top->addLayout(form);

    m_pName = new QLineEdit(this);
    SetCtrlId(m_pName, IDC_BASIC_NAME);
    m_pName->setMaxLength(kServerNameChars);
    form->addRow(Prompt(L"600124", L"Station Name:"), m_pName);
    m_pPort = DigitsEdit(this, IDC_BASIC_PORT, kPortChars);
    form->addRow(Prompt(L"600125", L"Port:"), m_pPort);

    m_pStrategy = Combo(this, IDC_BASIC_DELETE_STRATEGY,
                        {Prompt(L"100010", L"Never delete file"), Prompt(L"100011", L"Auto delete file(Normal)"),
                         Prompt(L"100012", L"Auto delete file(Quick)")});
    form->addRow(Prompt(L"600126", L"Delete strategy:"), m_pStrategy);
    m_pFreeSpace = DigitsEdit(this, IDC_BASIC_FREE_SPACE, kFreeSpaceChars);
    QHBoxLayout *free = new QHBoxLayout;
    free->addWidget(m_pFreeSpace);
    // The three escaped bytes are the UTF-8 form of the greater-or-equal sign. The literal is
    // split after them because the digits of 500 would otherwise be read as part of the last hex
    // escape.
    free->addWidget(new QLabel(QString::fromUtf8("(\xE2\x89\xA5" "500)MB"), this));
    form->addRow(Prompt(L"600128", L"Free space:"), free);

    m_pKeepRecord = MakeCtrl<QCheckBox>(this, IDC_BASIC_KEEP_RECORD, Prompt(L"600129", L"Keep record file"));
    m_pKeepDays = DigitsEdit(this, IDC_BASIC_KEEP_DAYS, 3);
    QHBoxLayout *keep = new QHBoxLayout;
    keep->addWidget(m_pKeepRecord);
    keep->addWidget(m_pKeepDays);
    keep->addWidget(new QLabel("(1-120)day(s)", this));
    form->addRow(keep);

    m_pRecordLength = new QComboBox(this);
    SetCtrlId(m_pRecordLength, IDC_BASIC_RECORD_LENGTH);
    // Unlike the log lists, this one is saved by its text and not by its index, so the entries may
    // be reordered but their wording is stored.
    for (const char *len : kRecordLengths)
        m_pRecordLength->addItem(len);
    form->addRow(Prompt(L"600131", L"Record length(min):"), m_pRecordLength);
    QString always = Prompt(L"600043", L"Always");
    // The index is what gets stored: choosing 30 days saves 4, and Always saves 0.
    m_pEventLog = Combo(this, IDC_BASIC_EVENT_LOG, {always, "3", "7", "15", "30", "60"});
    form->addRow(Prompt(L"600132", L"Event log(days):"), m_pEventLog);
    m_pAlarmLog = Combo(this, IDC_BASIC_ALARM_LOG, {always, "3", "7", "15", "30", "60"});
    form->addRow(Prompt(L"600134", L"Alarm log(days):"), m_pAlarmLog);

    m_pDrives = new QTreeWidget(this);
    SetCtrlId(m_pDrives, IDC_BASIC_DRIVES);
    m_pDrives->setColumnCount(4);
    m_pDrives->setHeaderLabels({"", Prompt(L"600006", L"Drivers"), Prompt(L"600007", L"Capacity(GB)"),
                                Prompt(L"600008", L"Free Space(GB)")});
    m_pDrives->setRootIsDecorated(false);
    m_pDrives->setSelectionBehavior(QAbstractItemView::SelectRows);
    const int widths[] = {40, 100, 120, 160};
    for (int i = 0; i < 4; ++i)
        m_pDrives->setColumnWidth(i, widths[i]);
    top->addWidget(m_pDrives);
    m_pRefresh = MakeCtrl<QPushButton>(this, IDC_BASIC_REFRESH, Prompt(L"600135", L"Refresh"));
    m_pNas = MakeCtrl<QPushButton>(this, IDC_BASIC_NAS, Prompt(L"600136", L"Network Storage"));
    top->addLayout(ButtonRow({m_pRefresh, m_pNas}));

    // Automatic log-on of the server's computer has no counterpart on Linux:
    // shown disabled, never asked for or set.
    QGroupBox *autoGroup = new QGroupBox(this);
    QFormLayout *autoForm = new QFormLayout(autoGroup);
    m_pAutoLogin =
        MakeCtrl<QCheckBox>(autoGroup, IDC_BASIC_AUTOLOGIN, Prompt(L"600137", L"Enable auto login to windows"));
    m_pAutoUser = new QLineEdit(autoGroup);
    SetCtrlId(m_pAutoUser, IDC_BASIC_AUTOLOGIN_USER);
    m_pAutoPassword = new QLineEdit(autoGroup);
    SetCtrlId(m_pAutoPassword, IDC_BASIC_AUTOLOGIN_PASSWORD);
    m_pAutoPassword->setEchoMode(QLineEdit::Password);
    autoForm->addRow(m_pAutoLogin);
    autoForm->addRow(m_pAutoUser);
    autoForm->addRow(m_pAutoPassword);
    m_pNote = new QLabel("Automatic log-on is not available on this server's system.", autoGroup);
    autoForm->addRow(m_pNote);
    autoGroup->setEnabled(false);
    top->addWidget(autoGroup);

    // These edits report only typing, so setText in Load passes unnoticed. The combo boxes, the
    // check box and the tree below also signal changes made by code, which is why Changed looks at
    // m_bFilling.
    for (QLineEdit *e : {m_pName, m_pPort, m_pFreeSpace, m_pKeepDays})
        connect(e, &QLineEdit::textEdited, this, &CNvrBasicConfig::Changed);
    for (QComboBox *c : {m_pStrategy, m_pRecordLength, m_pEventLog, m_pAlarmLog})
        connect(c, qOverload<int>(&QComboBox::currentIndexChanged), this, &CNvrBasicConfig::Changed);
    connect(m_pKeepRecord, &QCheckBox::toggled, this, [this](bool on) {
        m_pKeepDays->setEnabled(on);
        Changed();
    });
    // Fires for each text or tick set on a row, including those UpdateDiskList sets while it
    // builds the list.
    connect(m_pDrives, &QTreeWidget::itemChanged, this, &CNvrBasicConfig::Changed);
    // setText does not raise textEdited, so the correction can't call itself again. The comparison
    // avoids an unneeded setText, which would move the cursor to the end while the user types in
    // the middle.
    connect(m_pFreeSpace, &QLineEdit::textEdited, this, [this](const QString &t) {
        QString fixed = QString::fromStdString(FreeSpaceOnEdit(t.toStdString()));
        if (fixed != t)
            m_pFreeSpace->setText(fixed);
    });
    connect(m_pKeepDays, &QLineEdit::textEdited, this, [this](const QString &t) {
        QString fixed = QString::fromStdString(KeepDaysOnEdit(t.toStdString()));
        if (fixed != t)
            m_pKeepDays->setText(fixed);
    });
    // Limits that make sense only for a finished number are applied on leaving the field, which
    // eventFilter watches for.
    m_pFreeSpace->installEventFilter(this);
    m_pKeepDays->installEventFilter(this);
    connect(m_pRefresh, &QPushButton::clicked, this, &CNvrBasicConfig::RequestDiskList);
    connect(m_pNas, &QPushButton::clicked, this, &CNvrBasicConfig::OnNetworkStorage);
}

// Tidies the two number fields when they lose the focus. The event is passed on afterwards, so the
// edit still does its own focus handling.
bool CNvrBasicConfig::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_pFreeSpace)
            m_pFreeSpace->setText(QString::fromStdString(FreeSpaceOnLeave(m_pFreeSpace->text().toStdString())));
        else if (watched == m_pKeepDays)
            m_pKeepDays->setText(QString::fromStdString(KeepDaysOnLeave(m_pKeepDays->text().toStdString())));
    }
    return QWidget::eventFilter(watched, event);
}

void CNvrBasicConfig::keyPressEvent(QKeyEvent *event)
{
    // Enter and Escape would close the hosting page.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        // Accepting the key without acting on it keeps it from travelling up to the parent.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CNvrBasicConfig::Changed()
{
    // The page may have no host yet, and filling the fields is not a change to apply.
    if (!m_bFilling && m_pHost)
        m_pHost->EnableApply(true);
}

// On success it fills the page and opens it for saving. If the database is unavailable or the read
// fails, the page is disabled and m_bLoaded is not set, so Save won't write.
void CNvrBasicConfig::Load()
{
    CServerDatabases::Handle db = m_Frame.GetServerDB(m_nServerId, 1);
    if (!db) {
        setEnabled(false);   // server offline: nothing shown
        return;
    }
    std::vector<std::pair<std::string, std::string>> corrections;
    if (ReadNvrBasicSettings(*db, &m_Stored, &corrections) != 0) {
        ClientDebugPrint(1, "basic settings: the settings of server %d cannot be read", m_nServerId);
        ShowTextBox(this, "", "The server's settings cannot be read; nothing will be saved.",
                    Prompt(L"600121", L"Warnning"), BOX_OK);
        setEnabled(false);
        return;
    }
    // Values that had to be corrected while reading are written back at once, without waiting for
    // a save. If that write fails it is only logged, and the page still opens.
    if (!corrections.empty() && WriteParams(*db, corrections) != 0)
        ClientDebugPrint(1, "basic settings: the corrected limits of server %d were not written", m_nServerId);
    m_bLoaded = true;
    m_bFilling = true;
    m_pName->setText(QString::fromStdString(m_Stored.serverName));
    m_pPort->setText(QString::fromStdString(m_Stored.serverPort));
    // An index outside the list would leave the combo box without a selection, and Save would then
    // store -1. A stored 3 is therefore shown as entry 0, and the log lists below do the same.
    m_pStrategy->setCurrentIndex(m_Stored.autoDelete >= 0 && m_Stored.autoDelete < 3 ? m_Stored.autoDelete : 0);
    m_pFreeSpace->setText(QString::fromStdString(m_Stored.freeSpace));
    m_pKeepRecord->setChecked(m_Stored.timedDeletion != 0);
    // Set directly and not left to the toggled handler: if the box is already unchecked and the
    // stored value is 0, no toggled signal comes and the days field would stay enabled.
    m_pKeepDays->setEnabled(m_Stored.timedDeletion != 0);
    m_pKeepDays->setText(QString::fromStdString(m_Stored.keepDays));
    m_pRecordLength->setCurrentIndex(RecordLengthIndex(m_Stored.recordLength));
    m_pEventLog->setCurrentIndex(m_Stored.eventLogDays >= 0 && m_Stored.eventLogDays < 6 ? m_Stored.eventLogDays : 0);
    m_pAlarmLog->setCurrentIndex(m_Stored.alarmLogDays >= 0 && m_Stored.alarmLogDays < 6 ? m_Stored.alarmLogDays : 0);
    m_bFilling = false;
    // Shows the drives as last stored until the answer to the scan replaces them. It comes after
    // the flag is cleared because UpdateDiskList sets and clears the same flag itself.
    UpdateDiskList(QString::fromStdString(m_Stored.totalDir));
}

// Builds the rows anew from a drive description, either the stored one or that of a scan. The
// ticks come from the stored save directories, not from the rows being replaced.
void CNvrBasicConfig::UpdateDiskList(const QString &totalDir)
{
    CServerDatabases::Handle db = m_Frame.GetServerDB(m_nServerId, 0);
    if (!db)
        return;
    char saveDir[256] = {0};
    // Read again each time, so the ticks follow the database. If the read fails, the last known
    // value is kept.
    if (db->DBGetParam("MSaveDir", saveDir) == 0)
        m_Stored.saveDir = saveDir;
    m_bFilling = true;
    m_pDrives->clear();
    for (const DriveRow &d : ParseTotalDir(totalDir.toStdString())) {
        QTreeWidgetItem *item = new QTreeWidgetItem(m_pDrives);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Column 0 holds just the tick. Giving it a check state is what makes the box appear.
        item->setCheckState(0, SaveDirHasDrive(m_Stored.saveDir, d.drive) ? Qt::Checked : Qt::Unchecked);
        item->setText(1, QString::fromStdString(d.drive));
        item->setText(2, QString::fromStdString(d.total));
        item->setText(3, QString::fromStdString(d.free));
        item->setTextAlignment(0, Qt::AlignCenter);
    }
    m_bFilling = false;
}

// Only sends the request. The result comes back as the diskList event and ends in UpdateDiskList.
void CNvrBasicConfig::RequestDiskList()
{
    m_Frame.Link().SendPartitionScanMsgToServer(m_nServerId);
}

void CNvrBasicConfig::RescanSoon()
{
    m_Schedule.RescanSoon(Now());
}

void CNvrBasicConfig::SetClock(CLivePageTimers::Clock clock)
{
    m_Clock = std::move(clock);
    // Times already noted by the schedule came from the former clock and can't be compared with
    // the new one, so the schedule starts over.
    m_Schedule.Start(Now());
}

std::chrono::steady_clock::time_point CNvrBasicConfig::Now() const
{
    // Without a clock set, the steady clock is used, which doesn't jump when the system time is
    // changed.
    return m_Clock ? m_Clock() : std::chrono::steady_clock::now();
}

void CNvrBasicConfig::PollTimers()
{
    if (m_Schedule.Due(Now()))
        RequestDiskList();
}

// Takes the drive names from the text of column 1, so that column must keep the name exactly as
// UpdateDiskList wrote it.
std::vector<std::string> CNvrBasicConfig::TickedDrives() const
{
    std::vector<std::string> drives;
    for (int i = 0; i < m_pDrives->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_pDrives->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            drives.push_back(item->text(1).toStdString());
    }
    return drives;
}

void CNvrBasicConfig::OnNetworkStorage()
{
    // Without the server's database the list is not opened at all.
    if (!m_Frame.GetServerDB(m_nServerId, 0))
        return;
    std::vector<std::string> drives;
    for (const std::string &d : TickedDrives())
        drives.push_back(d.substr(0, 3));
    CNasConfigDlg list(m_Frame, m_nServerId, this);
    list.SetRecordDrives(drives);
    // Blocks until the list is closed. A new scan is then scheduled whatever the user did there,
    // since units may have come or gone.
    list.exec();
    RescanSoon();
}

// Shows the reason and withdraws the host's mark for a good save, so the host doesn't treat the
// refused page as saved.
void CNvrBasicConfig::Refuse(const QString &text, const char *textId)
{
    ShowTextBox(this, textId, text, Prompt(L"600121", L"Warnning"), BOX_OK);
    if (m_pHost)
        m_pHost->ClearSaveOk();
}

// Returns 1 once the server's settings are written and 0 if nothing was saved. The steps after
// that write are only logged on failure, or not checked, and don't change the result.
int CNvrBasicConfig::Save()
{
    CServerDatabases::Handle db = m_Frame.GetServerDB(m_nServerId, 0);
    // A page that was never filled holds the controls' defaults, and saving it would put them over
    // the server's real settings.
    if (!db || !m_bLoaded) {
        if (m_pHost)
            m_pHost->ClearSaveOk();
        return 0;
    }
    // Filled in by CheckBasicFields and used further down, after the check has returned Ok.
    int port = 0;
    switch (CheckBasicFields(Utf8(m_pName), Utf8(m_pPort), &port)) {
    case BasicCheck::ReservedPort:
        Refuse(Prompt(L"600130", L"Server port can not be equal to 23606 and 43606!"), "600130");
        return 0;
    case BasicCheck::Blank:
        Refuse(Prompt(L"600127", L"Station name or station port can't be blank!"), "600127");
        return 0;
    case BasicCheck::PortRange:
        Refuse(Prompt(L"200002", L"Please input the port between 1 and 65535."), "200002");
        return 0;
    case BasicCheck::NameTooLong:
        Refuse(QString("Station Name: the name is too long (at most %1 characters, %2 bytes).")
                   .arg(kServerNameChars)
                   .arg(kServerNameBytes),
               "");
        return 0;
    case BasicCheck::Ok:
        break;
    }

    // Starts from the stored values, so whatever the page doesn't set stays as it was. That
    // includes serverPort: a new port is not entered here but requested by message at the end.
    NvrBasicSettings page = m_Stored;
    page.serverName = Utf8(m_pName);
    page.autoDelete = m_pStrategy->currentIndex();
    page.freeSpace = m_pFreeSpace->text().toStdString();
    page.timedDeletion = m_pKeepRecord->isChecked() ? 1 : 0;
    page.keepDays = m_pKeepDays->text().toStdString();
    page.recordLength = m_pRecordLength->currentText().toStdString();
    page.eventLogDays = m_pEventLog->currentIndex();
    page.alarmLogDays = m_pAlarmLog->currentIndex();
    std::vector<std::string> ticked = TickedDrives();
    page.saveDir = JoinSaveDir(ticked);
    // Gets the new and the stored settings together. m_Stored must therefore stay untouched until
    // the write has succeeded.
    if (WriteParams(*db, BasicSaveParams(page, m_Stored)) != 0) {
        Refuse("The server's settings could not be saved; they are as they were.", "");
        return 0;
    }
    // With no drive ticked, the copy kept in memory holds on to the former drives. The user is
    // asked to select a disk at the end, after the rest has been saved.
    if (ticked.empty())
        page.saveDir = m_Stored.saveDir;
    m_Stored = page;

    // The client's own row follows once the server's keys are committed.
    NvrRow row;
    memset(&row, 0, sizeof row);
    CMySQLConfig &local = m_Frame.LocalDB();
    bool movePort = false;
    if (local.DBGetNvrInfoByNvrID(m_nServerId, &row) == 0) {
        // Cut to the size of the field if needed and always terminated.
        snprintf(row.MNvrName, sizeof row.MNvrName, "%s", page.serverName.c_str());
        m_Frame.Context().QmLog().WriteLog(LOG_TYPE_OPERATION, LOG_FUN_MODIFY, LOG_OBJ_SERVER, row.MNvrName);
        if (local.DBModifyNvrInfoByNvrID(m_nServerId, &row) != 0)
            ClientDebugPrint(1, "basic settings: the local row of server %d keeps its old name", m_nServerId);
        // The new port is compared with the one in the client's own row. If that row can't be
        // read, no port move is asked for.
        movePort = port != row.MNvrPort;
    }
    m_Frame.Link().SendSaveDirChangedMsgToServer(m_nServerId);
    if (!movePort) {
        m_Frame.Devices().ModifyDevice(m_nServerId);
    } else {
        // The device change logs out and in again: the server acts on a port
        // request on its control thread, and one whose login is gone by then
        // is dropped. So the change follows once the server has moved (its
        // answer moves the row to the new port meanwhile). The row keeps the
        // old port until the server answers from the new one.
        m_Frame.Link().SendServerPortMsgToServer(m_nServerId, EncodeSetServerPort(port));
        // The page may be closed before the delay is over, so the timer hangs on the server events
        // object, and the lambda copies the service pointer and the id instead of using the page.
        clientcore::CDeviceService *devices = &m_Frame.Devices();
        int id = m_nServerId;
        QTimer::singleShot(kPortMoveMs, &m_Frame.ServerEvents(), [devices, id] { devices->ModifyDevice(id); });
    }
    if (ticked.empty())
        ShowPromptBox(this, L"900160", L"Please select a disk first.", nullptr, nullptr, BOX_OK);
    return 1;
}

} // namespace clientui

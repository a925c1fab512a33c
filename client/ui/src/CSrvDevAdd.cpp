/*
 * Adds a server to the local database or edits a stored one, writing the row only after the server
 * has answered. OnOK checks the fields and has a pool thread open the server's database as a test;
 * OnTestConnection then calls StartLogin, and OnLoginResult writes the row once the login is
 * accepted. OnTick, driven by a polling timer, ends the wait and closes the dialog or reports a
 * failure. m_nTesting marks an open test and m_bPending an open login. The fields stay disabled
 * throughout, so each stage can read them again and get the values that were checked.
 */
#include "CSrvDevAdd.h"

#include <string.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QThreadPool>

#include "CClientContext.h"
#include "CMainFrame.h"
#include "CMySQLConfig.h"
#include "ClientDebugPrint.h"
#include "ClientSettings.h"
#include "HostAddress.h"
#include "RowList.h"
#include "UiCommon.h"
#include "WindowHelpers.h"

using namespace clientcore;

namespace clientui {

namespace {

// How often, in milliseconds, m_Timers is asked for due timers. The login tick has its own period,
// SRV_LOGIN_TICK_MS.
const int kPollMs = 50;

QLineEdit *Edit(QWidget *parent, unsigned id, int maxChars)
{
    QLineEdit *edit = new QLineEdit(parent);
    SetCtrlId(edit, id);
    edit->setMaxLength(maxChars);
    return edit;
}

std::string Trimmed(const QLineEdit *edit) { return edit->text().trimmed().toStdString(); }

void Tell(QWidget *parent, const wchar_t *id, const wchar_t *text)
{
    ShowPromptBox(parent, id, text, nullptr, nullptr, BOX_OK);
}

} // namespace

CSrvDevAdd::CSrvDevAdd(QWidget *parent, int groupId, int serverId, CMainFrame &frame, IDeviceNotices &notices)
    : QDialog(parent), m_Frame(frame), m_Notices(notices), m_nGroupId(groupId), m_nServerId(serverId)
{
    // In add mode the row stays zeroed and MakeServerRow gets a null pointer instead of it.
    memset(&m_Stored, 0, sizeof m_Stored);
    m_pGroups = std::make_unique<CServerGroups>(frame.LocalDB(), m_Notices, &frame.Context().QmLog());

    m_pEnable = MakeCtrl<QCheckBox>(this, IDC_SRV_ENABLE, "Enable");
    m_pGroup = new QComboBox(this);
    SetCtrlId(m_pGroup, IDC_SRV_GROUP);
    m_pType = new QComboBox(this);
    SetCtrlId(m_pType, IDC_SRV_TYPE);
    m_pName = Edit(this, IDC_SRV_NAME, SERVER_NAME_MAX_CHARS);
    m_pIp = Edit(this, IDC_SRV_IP, SERVER_ADDRESS_MAX_CHARS);
    m_pPort = Edit(this, IDC_SRV_PORT, SERVER_PORT_MAX_CHARS);
    m_pSqlPort = Edit(this, IDC_SRV_SQL_PORT, SERVER_PORT_MAX_CHARS);
    m_pRtspPort = Edit(this, IDC_SRV_RTSP_PORT, SERVER_PORT_MAX_CHARS);
    m_pUser = Edit(this, IDC_SRV_USER, SERVER_USER_MAX_CHARS);
    m_pPassword = Edit(this, IDC_SRV_PASSWORD, SERVER_PASSWORD_MAX_CHARS);
    // Shown as dots: it can be neither copied nor dragged out.
    m_pPassword->setEchoMode(QLineEdit::Password);
    // The pattern admits digits only but also an empty field, and sets no upper limit;
    // CheckServerFields finds those cases in OnOK. Each validator is owned by its field and goes
    // with it.
    for (QLineEdit *port : {m_pPort, m_pSqlPort, m_pRtspPort})
        port->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), port));

    QFormLayout *form = new QFormLayout;
    form->addRow(m_pEnable);
    form->addRow("Device Group", m_pGroup);
    form->addRow("Device Type", m_pType);
    form->addRow("Name", m_pName);
    form->addRow("IP", m_pIp);
    form->addRow("Port", m_pPort);
    form->addRow("Database Port", m_pSqlPort);
    form->addRow("RTSP Port", m_pRtspPort);
    form->addRow("User Name", m_pUser);
    form->addRow("Password", m_pPassword);
    QDialogButtonBox *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSrvDevAdd::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSrvDevAdd::reject);
    QVBoxLayout *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    RowList groups;
    frame.LocalDB().DBGetAllGroup(-1, groups.list);
    // The group id travels as the item's data, which OnTick reads back to see whether the server
    // has to move.
    for (NvrGroupRow *g : groups.RowPointers<NvrGroupRow>()) {
        m_pGroup->addItem(QString::fromUtf8(g->MNvrGroupName), g->MNvrGroupID);
        if (g->MNvrGroupID == groupId)
            m_pGroup->setCurrentIndex(m_pGroup->count() - 1);
    }
    m_pType->addItem(Prompt(L"711000", L"deskhub"), 0);
    // Connected before the edit branch fills the combo box, so OnTypeChosen may already run while
    // the constructor is still setting values. It needs only m_pType and the two port fields,
    // which exist by now.
    connect(m_pType, qOverload<int>(&QComboBox::currentIndexChanged), this, &CSrvDevAdd::OnTypeChosen);

    if (IsEditMode()) {
        frame.LocalDB().DBGetNvrInfoByNvrID(serverId, &m_Stored);
        m_pEnable->setChecked(m_Stored.MStatus == 1 || m_Stored.MStatus == -1);
        // A stored type other than 0 gets a second entry that carries its number. With MDevType 3
        // the entries hold 0 and 3 and index 1 is chosen, so ReadFields returns 3 and the edit
        // keeps the type.
        if (m_Stored.MDevType != 0)
            m_pType->addItem(Prompt(L"711001", L"Others"), m_Stored.MDevType);
        m_pType->setCurrentIndex(m_Stored.MDevType == 0 ? 0 : 1);
        m_pType->setEnabled(false);
        m_pName->setText(QString::fromUtf8(m_Stored.MNvrName));
        m_pIp->setText(QString::fromUtf8(m_Stored.MNvrIP));
        m_pPort->setText(QString::number(m_Stored.MNvrPort));
        m_pSqlPort->setText(QString::number(m_Stored.MSqlPort));
        m_pRtspPort->setText(QString::number(m_Stored.MRtspPort));
        m_pUser->setText(QString::fromUtf8(m_Stored.MNvrUser));
        m_pPassword->setText(QString::fromUtf8(m_Stored.MNvrPassword));
        TranslateWindow(this, L"DVREDITDLG");
    } else {
        // Adding uses the group given to the constructor, so the combo box is only shown, not
        // read. The hidden rows still take part in ReadFields: enable is true and the name is
        // empty.
        m_pEnable->setChecked(true);
        form->setRowVisible(m_pEnable, false);
        form->setRowVisible(m_pName, false);
        m_pGroup->setEnabled(false);
        m_pPort->setText(SERVER_DEFAULT_PORT);
        m_pSqlPort->setText(SERVER_DEFAULT_SQL_PORT);
        m_pRtspPort->setText(SERVER_DEFAULT_RTSP_PORT);
        m_pUser->setText(SERVER_DEFAULT_USER);
        TranslateWindow(this, L"DVRADDDLG");
    }
    // Needed even with the signal connected, because currentIndexChanged is not sent when the
    // index stays at 0.
    OnTypeChosen();

    frame.Context().dialogs.Register(DialogSlot::SrvAddDlg, this, serverId);
    // Queued, so the slot runs on a later turn of the event loop and not inside the code that
    // emits the signal.
    connect(&frame.ServerEvents(), &CServerEvents::serverLoginResult, this, &CSrvDevAdd::OnLoginResult,
            Qt::QueuedConnection);
    m_Poll.setInterval(kPollMs);
    connect(&m_Poll, &QTimer::timeout, this, [this] {
        for (int id : m_Timers.Poll())
            if (id == SRV_LOGIN_TIMER)
                OnTick();
    });
}

CSrvDevAdd::~CSrvDevAdd()
{
    Unregister();
    // Override cursors form one stack for the whole application. A dialog cancelled while busy
    // still has its wait cursor there, since reject() does not take it off.
    if (m_bCursor)
        QApplication::restoreOverrideCursor();
}

void CSrvDevAdd::Unregister()
{
    m_Frame.Context().dialogs.Unregister(DialogSlot::SrvAddDlg, this);
}

void CSrvDevAdd::reject()
{
    // Cancel at any time: an open test connection or a login answer that
    // comes later finds nobody.
    m_nTesting = 0;
    // With the poll stopped OnTick cannot accept a cancelled dialog, and with m_bPending false
    // OnLoginResult returns before it stores anything.
    m_Poll.stop();
    m_bPending = false;
    Unregister();
    QDialog::reject();
}

// The database port can be edited only for type 0. SetBusy calls this again after enabling all
// fields, so the rule has to stay here and not in the constructor.
void CSrvDevAdd::OnTypeChosen()
{
    m_pSqlPort->setEnabled(m_pType->currentData().toInt() == 0);
    m_pRtspPort->setEnabled(false);
}

// Ports stay text here so that an empty field can still be told from a number; they become
// integers only after the checks. Surrounding spaces are dropped from each text, the password
// included.
ServerFields CSrvDevAdd::ReadFields() const
{
    ServerFields f;
    f.name = Trimmed(m_pName);
    f.address = Trimmed(m_pIp);
    f.port = Trimmed(m_pPort);
    f.sqlPort = Trimmed(m_pSqlPort);
    f.rtspPort = Trimmed(m_pRtspPort);
    f.user = Trimmed(m_pUser);
    f.password = Trimmed(m_pPassword);
    f.enable = m_pEnable->isChecked();
    f.devType = m_pType->currentData().toInt();
    return f;
}

// findChildren also returns nested widgets. The button box and its buttons are left out because
// disabling the box would disable Cancel too, which must work during a wait; OK is switched
// separately below.
void CSrvDevAdd::SetBusy(bool busy)
{
    for (QWidget *w : findChildren<QWidget *>())
        if (w != this && !qobject_cast<QDialogButtonBox *>(w) && !qobject_cast<QPushButton *>(w))
            w->setEnabled(!busy);
    // The loop has just enabled every field, including those the mode or the type keeps locked, so
    // these locks are set again.
    if (!busy) {
        m_pType->setEnabled(!IsEditMode());
        m_pGroup->setEnabled(IsEditMode());
        OnTypeChosen();
    }
    if (QPushButton *ok = findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok))
        ok->setEnabled(!busy);
    // m_bCursor pairs each push with one pop, so a repeated call with the same value leaves the
    // cursor stack as it is.
    if (busy && !m_bCursor) {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        m_bCursor = true;
    } else if (!busy && m_bCursor) {
        QApplication::restoreOverrideCursor();
        m_bCursor = false;
    }
}

void CSrvDevAdd::OnOK()
{
    // One attempt at a time: a second OK during the test or the login is ignored.
    if (m_bPending || m_nTesting)
        return;
    ServerFields f = ReadFields();
    switch (CheckServerFields(f)) {
    case ServerFieldError::Empty:
        return Tell(this, L"900056", L"IP、port、username or password is empty.");
    case ServerFieldError::PortRange:
        return Tell(this, L"200002", L"Please input the port between 1 and 65535.");
    case ServerFieldError::EqualPorts:
        return Tell(this, L"200004",
                    L"Error! Server mutual port, database port and rtsp port can not be equal to each other...");
    default:
        break;
    }
    switch (CheckServerAddress(m_Frame.LocalDB(), f.address, m_nServerId)) {
    case ServerFieldError::Exists:
        return Tell(this, L"200003", L"The device has already existed!");
    case ServerFieldError::Failed:
        return Tell(this, L"680009", L"Fail!");
    default:
        break;
    }
    // The test connection may take its whole connect bound: on a worker,
    // the fields disabled meanwhile.
    SetBusy(true);
    // Each test gets a fresh number. If Cancel sets m_nTesting to 0, or a later test replaces it,
    // the old answer no longer matches and is dropped.
    int generation = m_nTesting = ++m_nGeneration;
    // The dialog may be destroyed while the worker runs. The worker therefore uses only its own
    // copies, and the pointer is tested on the application's thread, where the dialog lives.
    QPointer<CSrvDevAdd> self(this);
    ClientDBSettings settings = m_Frame.DBSettings();
    std::string address = f.address;
    int sqlPort = atoi(f.sqlPort.c_str());
    QThreadPool::globalInstance()->start([self, generation, settings, address, sqlPort] {
        CMySQLConfig test;
        bool ok = OpenServerDatabase(test, address.c_str(), sqlPort, settings);
        test.Close();
        // The worker can outlast the application object; then there is nobody to tell and the
        // result is dropped.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [self, generation, ok] {
                if (self)
                    self->OnTestConnection(generation, ok);
            }, Qt::QueuedConnection);
    });
}

void CSrvDevAdd::OnTestConnection(int generation, bool ok)
{
    if (generation != m_nTesting)
        return;
    // Cleared before either outcome, so that after a failure OK can start another test.
    m_nTesting = 0;
    if (!ok) {
        ClientDebugPrint(1, "server dialog: the test connection to the server's database failed");
        SetBusy(false);
        Tell(this, L"680003", L"Can not connect server database!");
        return;
    }
    StartLogin(ReadFields());
}

// Opens the second wait. The caller has left the dialog busy, and it stays so until EndWait.
void CSrvDevAdd::StartLogin(const ServerFields &f)
{
    m_nTicks = 0;
    m_bDone = false;
    // The answer names the address it came from: the one the name resolves to.
    m_LoginAddress = ResolveIPv4(f.address.c_str());
    m_nLoginPort = atoi(f.port.c_str());
    // Two timers work together: m_Timers decides when a login tick is due, and m_Poll makes the
    // event loop ask it. Both must run for the wait to end.
    m_Timers.Start(SRV_LOGIN_TIMER, SRV_LOGIN_TICK_MS);
    m_Poll.start();
    m_bPending = true;
    m_Frame.Link().SendLoginMessageToServer(f.user.c_str(), f.password.c_str(), f.address.c_str(), m_nLoginPort);
}

// Takes the first matching answer and stores the server here, but leaves closing to OnTick. Once
// m_bDone is set, further answers are ignored, so one login cannot store the row twice.
void CSrvDevAdd::OnLoginResult(const QString &address, int port, int accepted)
{
    if (!m_bPending || m_bDone)
        return;
    if (address.toStdString() != m_LoginAddress || port != m_nLoginPort)
        return; // another server's answer
    // A refusal is only recorded; the next tick ends the wait and tells the user.
    if (accepted != 1) {
        m_bFailed = true;
        m_bDone = true;
        return;
    }
    ServerFields f = ReadFields();
    // Stays -1 unless MakeServerRow sets it; only a value of 0 or more is passed on as a state
    // change after the save.
    int changed = -1;
    NvrRow row = MakeServerRow(f, IsEditMode() ? &m_Stored : nullptr, &changed);
    GroupResult saved = IsEditMode() ? m_pGroups->ModifyServer(m_nServerId, row)
                                     : m_pGroups->AddServer(row, m_nGroupId, &m_nServerId);
    if (saved != GroupResult::Done) {
        // Nothing stored and nothing told: said at once, the dialog stays.
        m_bFailed = true;
        EndWait();
        Tell(this, L"680009", L"Fail!");
        return;
    }
    if (IsEditMode() && changed >= 0 && notifyServerState)
        notifyServerState(m_nServerId, changed);
    m_bDone = true;
    m_bFailed = false;
}

// Comes before the message boxes, so that no further tick can arrive while one is open, and leaves
// the dialog ready for another try.
void CSrvDevAdd::EndWait()
{
    m_Timers.Kill(SRV_LOGIN_TIMER);
    m_Poll.stop();
    m_bPending = false;
    SetBusy(false);
}

void CSrvDevAdd::OnTick()
{
    // The wait ends at the first tick after an answer, or after SRV_LOGIN_TICKS ticks without one.
    m_nTicks++;
    if (!m_bDone && m_nTicks < SRV_LOGIN_TICKS)
        return;
    EndWait();
    if (m_bFailed) {
        Tell(this, L"680010", L"Device authentication failed!");
        return;
    }
    int newGroup = m_pGroup->currentData().toInt();
    // An empty combo box gives 0, which is no group to move to. The edited row is already stored
    // at this point, so a failed move only keeps the dialog open.
    if (IsEditMode() && newGroup > 0 && newGroup != m_nGroupId &&
        m_pGroups->MoveServerToGroup(m_nServerId, m_nGroupId, newGroup) != GroupResult::Done) {
        Tell(this, L"680009", L"Fail!");
        return;
    }
    Unregister();
    accept();
}

} // namespace clientui

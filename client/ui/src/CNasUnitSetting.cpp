/*
 * Shows the dialog that adds or edits one network storage unit of a server, with mode 0 for an
 * add. Opening it fills the fields: an add asks the server for its free drive letters, an edit
 * reads the stored row into m_Stored. Saving checks the input and looks for clashes in the
 * server's database, then sends a request. The outcome arrives later through the shared server
 * events, queued to the dialog's thread and filtered by server id. The dialog stays registered
 * under its slot from construction to destruction.
 */
#include "CNasUnitSetting.h"

#include <QPointer>
#include <QTimer>

#include <string.h>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "CMainFrame.h"
#include "CMySQLConfig.h"
#include "NasUnits.h"
#include "UiCommon.h"
#include "WindowHelpers.h"

namespace clientui {

namespace {

const wchar_t kWarning[] = L"Warnning";

// The text is taken as typed, with surrounding spaces kept.
std::string Utf8(const QLineEdit *edit)
{
    return edit->text().toStdString();
}

} // namespace

CNasUnitSetting::CNasUnitSetting(clientcore::CMainFrame &frame, int serverId, int mode, int nasId, QWidget *parent)
    : QDialog(parent), m_Frame(frame), m_nServerID(serverId), m_nMode(mode), m_nNasID(nasId)
{
    // Zeroed first, so every text in it reads as empty when no row is loaded, as in an add.
    memset(&m_Stored, 0, sizeof m_Stored);
    SetCtrlId(this, IDD_NAS_UNIT_SETTING);
    setWindowTitle("Network Unit Setting");
    QGridLayout *grid = new QGridLayout(this);
    m_pHidden = new QLineEdit(this);
    SetCtrlId(m_pHidden, IDC_NAS_HIDDEN);
    m_pDrive = new QComboBox(this);
    SetCtrlId(m_pDrive, IDC_NAS_DRIVE);
    m_pPath = new QLineEdit(this);
    SetCtrlId(m_pPath, IDC_NAS_PATH);
    m_pUser = new QLineEdit(this);
    SetCtrlId(m_pUser, IDC_NAS_USER);
    m_pPassword = new QLineEdit(this);
    SetCtrlId(m_pPassword, IDC_NAS_PASSWORD);
    m_pPassword->setEchoMode(QLineEdit::Password);
    grid->addWidget(m_pHidden, 0, 1);
    grid->addWidget(new QLabel("Device Name: (Example: H:)", this), 1, 0);
    grid->addWidget(m_pDrive, 1, 1);
    grid->addWidget(new QLabel("Access Path:", this), 2, 0);
    grid->addWidget(m_pPath, 2, 1);
    grid->addWidget(new QLabel("User for Authentication:", this), 3, 0);
    grid->addWidget(m_pUser, 3, 1);
    grid->addWidget(new QLabel("Password for Authentication:", this), 4, 0);
    grid->addWidget(m_pPassword, 4, 1);
    m_pOk = MakeCtrl<QPushButton>(this, IDC_NAS_UNIT_OK, "OK");
    m_pOk->setDefault(true);
    QPushButton *cancel = MakeCtrl<QPushButton>(this, IDC_NAS_UNIT_CANCEL, "Cancel");
    // Created with its control id but kept out of the layout and hidden, so it takes no space.
    QPushButton *hidden = MakeCtrl<QPushButton>(this, IDC_NAS_UNIT_HIDDEN_BUTTON, "");
    hidden->hide();
    grid->addLayout(ButtonRow({m_pOk, cancel}), 5, 0, 1, 2);
    // OK is the default button, so Enter saves as well.
    connect(m_pOk, &QPushButton::clicked, this, [this] { OnSave(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // textEdited fires for the user's typing and not for setText, so the flag means that the user
    // really entered something, even if the field was emptied again.
    connect(m_pPassword, &QLineEdit::textEdited, this, [this] { m_bPasswordEdited = true; });

    // The consumer thread emits; the dialog takes the answers on its own thread.
    clientcore::CServerEvents *events = &frame.ServerEvents();
    // The receiver context is the dialog, so the connection ends with it and an answer that comes
    // after closing calls nothing.
    connect(events, &clientcore::CServerEvents::nasSaveDone, this,
            [this](int id, int code, int result) { OnSaveNasDone(id, code, result); }, Qt::QueuedConnection);
    connect(events, &clientcore::CServerEvents::logicalDrives, this,
            [this](int id, LogicalDrivesAnswer a) { FillFreeDriveLetters(id, a); }, Qt::QueuedConnection);
    frame.Context().dialogs.Register(clientcore::DialogSlot::NasUnitDlg, this, serverId);

    // Runs after the signals are connected, because an add sends its first letter request from
    // here.
    LoadUnit();
    TranslateWindow(this, L"QMNASUNITSETTING");
}

CNasUnitSetting::~CNasUnitSetting()
{
    m_Frame.Context().dialogs.Unregister(clientcore::DialogSlot::NasUnitDlg, this);
}

void CNasUnitSetting::LoadUnit()
{
    clientcore::CServerDatabases::Handle db = m_Frame.GetServerDB(m_nServerID, 0);
    if (!db) {
        // Without the server's database neither the clash checks nor an edit's fields are
        // possible, so saving is blocked from the start.
        m_pOk->setEnabled(false);
        return;
    }
    m_pHidden->hide();
    // An add starts with an empty drive list, which FillFreeDriveLetters fills when the answer
    // comes.
    if (m_nMode == 0) {
        RequestFreeLetters(5);
        return;
    }
    // An edit may change only the user and the password. The letter and path are shown but fixed,
    // and OnSave relies on that when it skips the letter check.
    m_pDrive->setEnabled(false);
    m_pPath->setEnabled(false);
    if (db->DBGetNasMapByID(m_nNasID, &m_Stored) != 0) {
        // Nothing to edit: a modify would send empty texts over the stored ones.
        m_pOk->setEnabled(false);
        ShowTextBox(this, "", "The network unit could not be read.", QString(), BOX_OK);
        return;
    }
    // The stored letter is the only entry, so currentText in OnSave gives it back unchanged. No
    // free letters are requested here, since a letter in use would not be expected among them.
    m_pDrive->addItem(QString::fromUtf8(m_Stored.MUnit));
    m_pDrive->setCurrentIndex(0);
    m_pPath->setText(QString::fromUtf8(m_Stored.MMapPath));
    m_pUser->setText(QString::fromUtf8(m_Stored.MMapUserName));
    // The field itself stays empty and only hints that a password exists. OnSave puts the stored
    // one back unless the user typed.
    if (m_Stored.MMapPassword[0])
        m_pPassword->setPlaceholderText("(unchanged)");
}

// The request and its answer are single datagrams: asked again, a second
// apart, while no answer has filled the list.
void CNasUnitSetting::RequestFreeLetters(int triesLeft)
{
    // Called with 5, it sends at about 0, 1, 2, 3 and 4 seconds while the list stays empty. The
    // call with 1 sends the last request and sets no further timer.
    m_Frame.Link().SendGetLogicalDrivesMsgToServer(m_nServerID);
    if (triesLeft <= 1)
        return;
    // The guarded pointer turns null when the dialog is destroyed, so the delayed call never
    // reaches a dead object.
    QPointer<CNasUnitSetting> self(this);
    QTimer::singleShot(1000, this, [self, triesLeft] {
        if (self && self->m_pDrive->count() == 0)
            self->RequestFreeLetters(triesLeft - 1);
    });
}

void CNasUnitSetting::FillFreeDriveLetters(int serverId, const LogicalDrivesAnswer &answer)
{
    // The events are shared by all servers, so answers for another one are dropped. In an edit an
    // answer would replace the stored letter, so it is dropped there too.
    if (serverId != m_nServerID || m_nMode != 0)
        return;
    // Repeated requests can bring more than one answer. Clearing first keeps the letters from
    // being listed twice.
    m_pDrive->clear();
    for (const std::string &letter : clientcore::FreeDriveLetters(answer))
        m_pDrive->addItem(QString::fromStdString(letter));
    if (m_pDrive->count() > 0)
        m_pDrive->setCurrentIndex(0);
}

// Returns true only if the request was sent, not if the server carried it out. The dialog stays
// open either way until OnSaveNasDone hears the result.
bool CNasUnitSetting::OnSave()
{
    clientcore::CServerDatabases::Handle db = m_Frame.GetServerDB(m_nServerID, 0);
    if (!db)
        return false;
    clientcore::NasUnitInput in;
    in.unit = m_pDrive->currentText().toStdString();
    in.path = Utf8(m_pPath);
    in.user = Utf8(m_pUser);
    // In an edit with an untouched password field, the check sees an empty password and the stored
    // one is filled in only afterwards. Without that second step the modify request would carry an
    // empty password.
    bool keepStored = m_nMode == 1 && !m_bPasswordEdited;
    in.password = keepStored ? std::string() : Utf8(m_pPassword);
    clientcore::NasUnitCheck check = clientcore::CheckNasUnit(&in);
    if (keepStored)
        in.password = m_Stored.MMapPassword;
    if (check.error != clientcore::NasUnitError::None) {
        // Two errors have a translated text id. Any other gets an empty id and relies on the
        // message alone.
        const char *id = check.error == clientcore::NasUnitError::UserBlank   ? "150027"
                         : check.error == clientcore::NasUnitError::PathBlank ? "150001"
                                                                              : "";
        ShowTextBox(this, id, clientcore::NasUnitCheckMessage(check, Prompt), QString(), BOX_OK);
        if (check.field == "user")
            m_pUser->setFocus();
        else if (check.field == "path")
            m_pPath->setFocus();
        return false;
    }
    NasMapInfo found;
    memset(&found, 0, sizeof found);
    if (m_nMode == 0) {
        // A return of 0 means that a row was found, which here is a clash. Only the return value
        // matters, the contents of found are not used.
        if (db->DBGetNasMapByPath(in.path.c_str(), &found, -1) == 0) {
            ShowPromptBox(this, L"150002", L"The access path already exists!", L"600121", kWarning);
            m_pPath->setFocus();
            return false;
        }
        if (db->DBGetNasMapByUnit(in.unit.c_str(), &found) == 0) {
            ShowPromptBox(this, L"150003", L"The driver name already exists!", L"600121", kWarning);
            return false;
        }
        // The unit has no id yet, so the add sends 0. A send result of 0 counts as success.
        return m_Frame.Link().SendNasMapMsgToServer(m_nServerID,
                                                    clientcore::BuildNasRequest(clientcore::NAS_OP_ADD, 0, in)) == 0;
    }
    // The unit's own id is passed where the add passes -1, so its unchanged path is not taken for
    // a clash with itself.
    if (db->DBGetNasMapByPath(in.path.c_str(), &found, m_nNasID) == 0) {
        ShowPromptBox(this, L"150002", L"The access path already exists!", nullptr, nullptr);
        m_pPath->setFocus();
        return false;
    }
    return m_Frame.Link().SendNasMapMsgToServer(
               m_nServerID, clientcore::BuildNasRequest(clientcore::NAS_OP_MODIFY, m_nNasID, in)) == 0;
}

void CNasUnitSetting::OnSaveNasDone(int serverId, int code, int result)
{
    // Answers to other requests and from other servers come through the same signal and are
    // ignored.
    if (serverId != m_nServerID || (code != SRV_ADD_NAS_DONE && code != SRV_MODIFY_NAS_DONE))
        return;
    clientcore::NasText t = clientcore::NasAnswerText(code, result);
    ShowTextBox(this, QString::fromWCharArray(t.id).toStdString().c_str(),
                clientcore::NasAnswerMessage(code, result, Prompt), QString(), BOX_OK);
    // A failed add stays open for correction; an edit closes whatever came.
    if ((code == SRV_ADD_NAS_DONE && result == 0) || code == SRV_MODIFY_NAS_DONE)
        close();
    // Emitted after failed answers as well, so a receiver can't take it as proof that something
    // changed.
    emit unitsChanged();
}

} // namespace clientui

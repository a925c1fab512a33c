/*
 * Shows one camera's settings and, on Apply, adds or changes its row in the server's database.
 * OnInitDialog picks add or edit mode from the sheet and fills the controls; OnApply checks the
 * rights, copies the controls into m_Fields, checks those and hands over to AddDevice or
 * ModifyDevice. Both first look for a clash of name or address, then wait in RunCheck for the
 * server's verdict on the credentials, write the row and finish in EndWrite. What differs between
 * the camera kinds comes from m_Traits. m_Stored holds the camera as last read or written, and
 * m_bCredChanged decides whether an edit needs the check.
 */
#include "CQmPage.h"

#include <time.h>

#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "CEditName.h"
#include "CMainFrame.h"
#include "CameraDialogs.h"
#include "ClientDebugPrint.h"
#include "ConfigPageRules.h"
#include "QmLogRow.h"
#include "UiCommon.h"
#include "UserRights.h"
#include "WindowHelpers.h"

using clientcore::CameraFieldError;
using clientcore::CCredentialCheck;

namespace clientui {

namespace {

std::string Utf8(const QString &text)
{
    return text.toUtf8().toStdString();
}

// Takes UTF-8, as Utf8 gives it, so a text read from a row and written back keeps its signs.
QString Text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A refused read counts as a failure: nothing is written on a guess.
bool ReadFailed(DBReadStatus status)
{
    return status == DBReadStatus::Failed;
}

} // namespace

CQmPage::CQmPage(CCameraSheet &sheet, clientcore::CMainFrame &frame, int serverId)
    : CQmPage(sheet, frame, serverId, clientcore::CAMERA_KIND_OWN)
{
}

// m_Traits is a reference, so the traits must outlive the page. The controls are built here and
// not in OnInitDialog, which already works on them.
CQmPage::CQmPage(CCameraSheet &sheet, clientcore::CMainFrame &frame, int serverId, clientcore::CameraPageKind kind)
    : CCameraPage(sheet, frame, serverId), m_Traits(clientcore::CameraTraitsOf(kind))
{
    SetCtrlId(this, kind == clientcore::CAMERA_KIND_ONVIF ? IDD_ONVIF_PAGE : IDD_QM_PAGE);
    BuildControls();
}

QString CQmPage::Caption() const
{
    return Text(m_Traits.caption);
}

void CQmPage::BuildControls()
{
    m_pEnable = MakeCtrl<QCheckBox>(this, IDC_CAMERA_ENABLE, "");
    // Makes an edit field of the CEditName kind with its control id; the page is its parent and
    // deletes it.
    auto edit = [this](unsigned id) {
        CEditName *e = new CEditName(this);
        SetCtrlId(e, id);
        return e;
    };
    m_pName = edit(IDC_CAMERA_NAME);
    m_pCompany = edit(IDC_CAMERA_COMPANY);
    m_pAddress = edit(IDC_CAMERA_ADDRESS);
    m_pPort = edit(IDC_CAMERA_PORT);
    m_pUser = edit(IDC_CAMERA_USER);
    // Camera passwords may hold any sign the camera takes, the apostrophe too:
    // the statements carry them as they are.
    m_pPassword = new QLineEdit(this);
    SetCtrlId(m_pPassword, IDC_CAMERA_PASSWORD);
    m_pPassword->setEchoMode(QLineEdit::Password);
    m_pMemo = edit(IDC_CAMERA_MEMO);
    m_pUdp = MakeCtrl<QRadioButton>(this, IDC_CAMERA_UDP, "UDP");
    m_pTcp = MakeCtrl<QRadioButton>(this, IDC_CAMERA_TCP, "TCP");
    m_pStream = new QComboBox(this);
    SetCtrlId(m_pStream, IDC_CAMERA_STREAM);
    m_pVideoSetting = MakeCtrl<QPushButton>(this, IDC_CAMERA_VIDEO_SETTING, "Video Setting");

    QHBoxLayout *protocol = new QHBoxLayout;
    protocol->addWidget(m_pUdp);
    protocol->addWidget(m_pTcp);
    protocol->addStretch();
    QFormLayout *form = new QFormLayout;
    form->addRow("Enable:", m_pEnable);
    form->addRow("Name*:", m_pName);
    form->addRow("Company:", m_pCompany);
    form->addRow("IP Address*:", m_pAddress);
    form->addRow("Port*:", m_pPort);
    form->addRow("User Name*:", m_pUser);
    form->addRow("Password*:", m_pPassword);
    form->addRow("Protocol:", protocol);
    form->addRow("Stream Mode:", m_pStream);
    form->addRow("Memo:", m_pMemo);
    QVBoxLayout *all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addWidget(m_pVideoSetting, 0, Qt::AlignLeft);
    all->addStretch();

    // User and password have a handler of their own because a change there also calls for a new
    // credential check; the other fields only mark the page as modified. The connections exist
    // before OnInitDialog runs, so filling the fields by code fires them too.
    for (QLineEdit *e : {m_pUser, m_pPassword})
        connect(e, &QLineEdit::textChanged, this, [this] { OnCredentialChanged(); });
    for (QLineEdit *e : {m_pName, m_pCompany, m_pAddress, m_pPort, m_pMemo})
        connect(e, &QLineEdit::textChanged, this, [this] { OnFieldChanged(); });
    connect(m_pEnable, &QCheckBox::toggled, this, [this] { OnFieldChanged(); });
    // UDP and TCP share the page as parent and so exclude each other: choosing either one toggles
    // the UDP button, and one connection covers both.
    connect(m_pUdp, &QRadioButton::toggled, this, [this] { OnFieldChanged(); });
    connect(m_pStream, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { OnFieldChanged(); });
    connect(m_pVideoSetting, &QPushButton::clicked, this, &CQmPage::OnVideoSetting);
}

bool CQmPage::OnInitDialog()
{
    m_bCredChanged = 0;
    m_bEdit = m_Sheet.AddIpc() == 1 ? 0 : 1;
    // Id 0 stands for a camera not yet stored; CheckBeforeWrite relies on it in add mode.
    m_nIpcId = m_bEdit ? m_Sheet.EditIpcId() : 0;
    auto db = m_Frame.GetServerDB(m_nSrvID, 0);
    if (!db)
        return false;

    // Without the camera's main-stream information the server is asked for
    // it; Video Setting waits for a camera of the maker's with it.
    bool videoSetting = false;
    if (m_nIpcId == 0 || !db->DBGetIpcInfoIDByIpcIDandStream(m_nIpcId, 0)) {
        m_Frame.Link().SendGetIpcInfoMsgToServer(m_nSrvID, m_nIpcId);
    } else {
        IpcDevInfo row = {};
        videoSetting = db->DBGetIpcByID(m_nIpcId, &row) == 0 && clientcore::CameraModelHasVideoSetting(row.MModel);
    }
    m_pVideoSetting->setEnabled(videoSetting);

    m_pName->setMaxLength(m_Traits.nameLimit);
    m_pCompany->setMaxLength(m_Traits.companyLimit);
    m_pAddress->setMaxLength(m_Traits.addressLimit);
    m_pPort->setMaxLength(m_Traits.portLimit);
    m_pUser->setMaxLength(m_Traits.userLimit);
    m_pPassword->setMaxLength(m_Traits.passwordLimit);
    m_pMemo->setMaxLength(m_Traits.memoLimit);
    // Clearing and refilling the list moves its index and fires OnFieldChanged; the flag keeps
    // that from marking the page as modified.
    m_bFilling = true;
    m_pStream->clear();
    // The order of the entries is the stored value: FillFromCamera and ReadFields use the index as
    // MStreamType, 0 primary, 1 secondary, 2 automatch. Moving an entry would change the meaning
    // of rows already written.
    m_pStream->addItem(Prompt(L"900003", L"Primary Stream"));
    m_pStream->addItem(Prompt(L"900004", L"Secondary Stream"));
    m_pStream->addItem(Prompt(L"900005", L"Automatch"));
    m_pStream->setCurrentIndex(2);
    m_bFilling = false;

    // Texts first: the fields' contents are the camera's, never the language file's.
    TranslateWindow(this, m_Traits.languageSection);
    // Filling the fields marks the page as modified. With modifiedAfterFill the flag is cleared
    // before the fill, so the mark stays and an edited camera opens as modified; without it the
    // flag is cleared after the fill instead.
    if (m_Traits.modifiedAfterFill)
        SetModified(false);
    if (m_bEdit) {
        if (db->DBGetIpcByID(m_nIpcId, &m_Stored) == 0)
            FillFromCamera(m_Stored);
    } else {
        FillForNewCamera();
    }
    m_pCompany->setReadOnly(!m_Traits.companyEditable);
    m_pCompany->setEnabled(m_Traits.companyEditable);
    if (!m_Traits.modifiedAfterFill)
        SetModified(false);
    return true;
}

// Used when the page opens in add mode and again after each camera added, so it must set every
// field the previous camera may have left behind.
void CQmPage::FillForNewCamera()
{
    m_pEnable->setChecked(true);
    m_pPort->setText("80");
    for (QLineEdit *e : {m_pName, m_pAddress, m_pUser, m_pPassword, m_pMemo})
        e->clear();
    m_pPassword->setPlaceholderText(QString());
    m_pCompany->setText(Text(m_Traits.newCompany));
    m_pUdp->setChecked(true);
    m_pStream->setCurrentIndex(2);
}

void CQmPage::FillFromCamera(const IpcDevInfo &row)
{
    m_pAddress->setText(Text(row.MIPCIP));
    m_pUser->setText(Text(row.MUserName));
    // The stored password stays in the database: an untouched field keeps it.
    m_pPassword->clear();
    m_pPassword->setPlaceholderText(row.MPassword[0] ? "(unchanged)" : QString());
    m_pCompany->setText(Text(row.MCompany));
    m_pPort->setText(QString::number(row.MOnvifPort));
    m_pEnable->setChecked(row.MEnable == 1);
    // A stored value outside 0 to 2 leaves the list at Automatch, which OnInitDialog selected
    // before; a value of 7, for example, shows as index 2.
    if (row.MStreamType >= 0 && row.MStreamType <= 2)
        m_pStream->setCurrentIndex(row.MStreamType);
    (row.MProtocol == 1 ? m_pTcp : m_pUdp)->setChecked(true);
    m_pName->setText(Text(row.MIPCName));
    m_pMemo->setText(Text(row.MRemarks));
    // Putting the stored user into its field reports a change, as typing does.
    OnCredentialChanged();
}

// Sets m_bCredChanged, which makes ModifyDevice ask the server before it writes. Nothing but
// OnInitDialog sets it back to 0.
void CQmPage::OnCredentialChanged()
{
    m_bCredChanged = 1;
    SetModified(true);
}

void CQmPage::OnFieldChanged()
{
    if (!m_bFilling)
        SetModified(true);
}

void CQmPage::ReadFields()
{
    clientcore::CameraFields &f = m_Fields;
    f.enable = m_pEnable->isChecked() ? 1 : 0;
    f.name = Utf8(m_pName->text().trimmed());
    f.company = Utf8(m_pCompany->text().trimmed());
    f.address = Utf8(m_pAddress->text().trimmed());
    f.portText = Utf8(m_pPort->text().trimmed());
    f.user = Utf8(m_pUser->text().trimmed());
    f.password = Utf8(m_pPassword->text());
    // Done before the field checks, so that they and the check request get the stored password and
    // not an empty one.
    if (m_bEdit && f.password.empty())
        f.password = m_Stored.MPassword;
    f.memo = Utf8(m_pMemo->text());
    f.protocol = m_pTcp->isChecked() ? 1 : 0;
    // A list without a selection reports -1, which is read as 2, Automatch.
    f.streamType = m_pStream->currentIndex() < 0 ? 2 : m_pStream->currentIndex();
}

// Puts the trimmed texts back after a refusal, so the user sees what was checked: " cam1 " comes
// back as "cam1".
void CQmPage::ShowFields()
{
    // The fields as entered stay; only the password placeholder is kept.
    m_pName->setText(Text(m_Fields.name.c_str()));
    m_pAddress->setText(Text(m_Fields.address.c_str()));
    m_pPort->setText(Text(m_Fields.portText.c_str()));
    m_pUser->setText(Text(m_Fields.user.c_str()));
}

// The result is false in every case, so a method returning bool can show the box and refuse in one
// statement.
bool CQmPage::Refuse(const wchar_t *id, const wchar_t *text)
{
    ShowPromptBox(this, id, text, nullptr, nullptr, BOX_OK);
    return false;
}

void CQmPage::ShowFailed()
{
    ShowPromptBox(this, L"400000", L"There is a problem when adding devices.Please check the user and password.",
                  nullptr, nullptr, BOX_OK);
}

// Also shown when a read fails in CheckBeforeWrite, since the write is then not tried.
void CQmPage::ShowNotWritten()
{
    ShowTextBox(this, "", "The camera could not be written to the server's database.", QString(), BOX_OK);
}

// Two gates, both needed: the right of the client's own user, then the authority of the account on
// this server. Each shows its refusal over this page.
bool CQmPage::MayChange()
{
    if (!CheckCmsUserRight(this))
        return false;
    // An account that cannot be read refuses as a viewer would.
    clientcore::SrvPageFacts facts = clientcore::ReadSrvPageFacts(m_Frame, m_nSrvID);
    return CheckUserRight(facts.accountRead ? facts.authority : -1, this) != 0;
}

bool CQmPage::OnApply()
{
    auto db = m_Frame.GetServerDB(m_nSrvID, 0);
    if (!db)
        return false;
    // An edit acts on tab 0, or on any tab with editAlways; an add acts only on the tab of its own
    // kind, addIndex. With addIndex 1 and tab 0 active, for example, this page returns true and
    // writes nothing, so it does not hold up the Apply.
    const int index = m_Sheet.GetActiveIndex();
    const bool acts = m_bEdit ? (m_Traits.editAlways || index == 0) : index == m_Traits.addIndex;
    if (!acts)
        return true;
    if (!MayChange())
        return false;
    ReadFields();
    // The checks work on m_Fields alone, so ReadFields must come first. Each refusal returns false
    // before any request reaches the server.
    clientcore::CameraFieldCheck check = clientcore::CheckCameraFields(m_Traits, m_Fields);
    switch (check.error) {
    case CameraFieldError::NameEmpty:
        ShowFields();
        return Refuse(L"900055", L"The name of device is empty.");
    case CameraFieldError::NameSigns:
        ShowFields();
        return Refuse(L"900162", L"The name of device can not contain these characters:  _ + - /");
    case CameraFieldError::Required:
        ShowFields();
        return Refuse(L"900056", L"IP\u3001port\u3001username or password is empty.");
    case CameraFieldError::Port:
        return Refuse(L"200002", L"Please input the port between 1 and 65535.");
    case CameraFieldError::TooLong:
        ShowTextBox(this, "", QString("The text of %1 is too long.").arg(check.field), QString(), BOX_OK);
        return false;
    case CameraFieldError::None:
        break;
    }
    if (m_bEdit)
        return ModifyDevice() == 1;
    if (AddDevice() == 0)
        return false;
    // Ready for the next camera.
    m_bFilling = true;
    FillForNewCamera();
    m_bFilling = false;
    m_pCompany->setEnabled(m_Traits.companyEditable);
    return true;
}

// Blocks its caller until the check is answered or gives up, while timers and other events go on
// being handled. The caller must still call Finish on the check whatever the result, which
// EndWrite does.
CQmPage::CheckEnd CQmPage::RunCheck(CCredentialCheck &check, const OnvifCheckInfo &request)
{
    m_nLastPolls = 0;
    // Without an inserted request there is nothing to wait for; leaving here keeps the sheet
    // enabled and the poll count at 0.
    if (!check.Begin({request}))
        return CheckEnd::NotInserted;
    clientcore::ClientDebugPrint(1, "camera check of %s:%d started at %ld", request.MOnvifIP, request.MOnvifPort,
                     (long)time(nullptr));
    // The wait keeps the window thread running: timer steps in a loop of
    // its own that takes no user input, the sheet disabled meanwhile.
    WaitCursor cursor;
    m_Sheet.setEnabled(false);
    QEventLoop loop;
    QTimer timer;
    timer.setInterval(m_nPollMs);
    // The lambda holds check and loop by reference; both outlive it, as exec returns before this
    // method does. Any state but Waiting ends the loop, and the state is read again below to tell
    // an answer from a timeout.
    connect(&timer, &QTimer::timeout, &loop, [&] {
        if (check.Step() != CCredentialCheck::State::Waiting)
            loop.quit();
    });
    timer.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();
    m_Sheet.setEnabled(true);
    m_nLastPolls = check.Polls();
    clientcore::ClientDebugPrint(1, "camera check ended at %ld after %d polls", (long)time(nullptr), m_nLastPolls);
    return check.state() == CCredentialCheck::State::Answered ? CheckEnd::Answered : CheckEnd::TimedOut;
}

// Returns the database handle, or null once the user has been told why or when the server has no
// database. The callers write through this same handle.
clientcore::CServerDatabases::Handle CQmPage::CheckBeforeWrite(const wchar_t *nameRefused,
                                                               const wchar_t *addressTaken)
{
    if (clientcore::CameraNameRefused(m_Fields.name)) {
        Refuse(L"400008", nameRefused);
        m_pName->setFocus();
        return nullptr;
    }
    auto db = m_Frame.GetServerDB(m_nSrvID, 0);
    if (!db)
        return nullptr;
    // Another camera (in add mode any camera) of the name, or of the address and port.
    int found = 0;
    // Starts as Failed, so a lookup that leaves the status unset is taken as refused and not as
    // "no such camera".
    DBReadStatus status = DBReadStatus::Failed;
    int other = db->DBGetIpcByName(m_Fields.name.c_str(), &found, &status);
    if (ReadFailed(status)) {
        ShowNotWritten();
        return nullptr;
    }
    // A match on the camera itself is no clash: when camera 7 is edited, a find of 7 passes and a
    // find of 9 is refused. In add mode m_nIpcId is 0, so the id of a stored camera differs from
    // it. The comma drops Refuse's false and returns null.
    if (found && other != m_nIpcId)
        return Refuse(L"900058", L"The Name has exist."), nullptr;
    other = db->DBGetIpcIDByIPandOnvifPort(m_Fields.address.c_str(), clientcore::CameraPortOf(m_Fields.portText),
                                           &found, &status);
    if (ReadFailed(status)) {
        ShowNotWritten();
        return nullptr;
    }
    if (found && other != m_nIpcId)
        return Refuse(L"200000", addressTaken), nullptr;
    return db;
}

// Both callers end here once their check object exists, also after a timeout, so that Finish is
// called on each path. When both flags are set, only the credential message is shown.
int CQmPage::EndWrite(CCredentialCheck &check, bool wrote, bool failed, bool notWritten)
{
    if (wrote)
        m_Frame.Devices().ReloadDevInfo(m_nSrvID);
    check.Finish();
    if (failed)
        ShowFailed();
    else if (notWritten)
        ShowNotWritten();
    return failed || notWritten ? 0 : 1;
}

int CQmPage::AddDevice()
{
    auto db = CheckBeforeWrite(m_Traits.addNameRefused, L"The IP has exist.");
    if (!db)
        return 0;
    CCredentialCheck check(*db);
    const OnvifCheckInfo request =
        clientcore::MakeCameraCheckRequest(Utf8(m_Frame.Context().localIP.Get()), m_Fields);
    // A request not inserted and one that timed out end alike: nothing is written and the user is
    // asked to check user and password.
    if (RunCheck(check, request) != CheckEnd::Answered)
        return EndWrite(check, false, true, false);
    bool added = false, failed = false, notWritten = false;
    // The answers are judged one by one: MCheckResult 1 leads to a row, anything else counts as
    // failed. A row already added stays and still causes the reload, even if another answer
    // failed.
    for (const OnvifCheckInfo &answer : check.Answers()) {
        if (answer.MCheckResult != 1) {
            failed = true;
            continue;
        }
        IpcDevInfo row = clientcore::MakeAddedCameraRow(m_Traits, m_Fields, answer);
        m_Frame.Context().QmLog().WriteLog(0, LOG_FUN_ADD, LOG_OBJ_CAMERA, m_Fields.name.c_str());
        if (db->DBAddIpc(&row) <= 0) {
            notWritten = true;
            continue;
        }
        m_Sheet.SetIpcChanged(1);
        added = true;
    }
    return EndWrite(check, added, failed, notWritten);
}

int CQmPage::ModifyDevice()
{
    auto db = CheckBeforeWrite(L"The device name can not contain these character: \\ / : * ? \" < > |",
                               m_Traits.modifyAddressTaken);
    if (!db)
        return 0;
    CCredentialCheck check(*db);
    const OnvifCheckInfo request =
        clientcore::MakeCameraCheckRequest(Utf8(m_Frame.Context().localIP.Get()), m_Fields);
    // With the credentials unchanged, the first operand is 0 and RunCheck is skipped, so no
    // request is made and the row is written without an answer.
    if (m_bCredChanged && RunCheck(check, request) != CheckEnd::Answered)
        return EndWrite(check, false, true, false);
    bool failed = false, notWritten = false;
    // Reads the row again just before writing, so the new row is built on what the database holds
    // now and not on the copy from when the page opened. If that read fails, nothing is written.
    auto write = [&](const OnvifCheckInfo *answer) {
        IpcDevInfo stored = {};
        if (db->DBGetIpcByID(m_nIpcId, &stored) != 0) {
            notWritten = true;
            return;
        }
        IpcDevInfo row = clientcore::MakeModifiedCameraRow(m_Traits, stored, m_Fields, answer);
        m_Frame.Context().QmLog().WriteLog(0, LOG_FUN_MODIFY, LOG_OBJ_CAMERA, m_Fields.name.c_str());
        if (db->DBModifyIpcByID(m_nIpcId, &row) != 0) {
            notWritten = true;
            return;
        }
        // Keeps the copy in step with the database, because the next ReadFields takes the password
        // from it when the field is left empty.
        m_Stored = row;
        m_Sheet.SetIpcChanged(1);
    };
    if (m_bCredChanged) {
        for (const OnvifCheckInfo &answer : check.Answers()) {
            if (answer.MCheckResult == 1)
                write(&answer);
            else
                failed = true;
        }
    } else {
        // Null tells MakeModifiedCameraRow that there is no check answer to draw on.
        write(nullptr);
    }
    return EndWrite(check, !failed && !notWritten, failed, notWritten);
}

// OnInitDialog enables the button only for a stored camera whose row could be read, so a click
// comes with a camera id other than 0.
void CQmPage::OnVideoSetting()
{
    RunVideoSetting(m_Frame, m_nSrvID, m_nIpcId, this);
    emit m_Frame.LiveEvents().liveReopenStreams();
}

} // namespace clientui

/*
 * Lets the user enter or change one camera source that is reached by its stream addresses and
 * writes it straight to the server's database. OnInitDialog takes the mode from the sheet and
 * fills the controls from the stored row or with defaults. OnApply tests the database object, the
 * rights and the fields, in that order, and then goes through AddDevice or ModifyDevice to
 * WriteSource. Both the check and the write get their data from ReadFields, so they see the same
 * trimmed values. After a successful write the sheet is marked as changed and the server's devices
 * are read again.
 */
#include "CRTSPPage.h"

#include <string.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>

#include "CClientContext.h"
#include "CEditName.h"
#include "CMainFrame.h"
#include "CMySQLConfig.h"
#include "CameraRights.h"
#include "ClientDebugPrint.h"
#include "UiCommon.h"
#include "WindowHelpers.h"

using namespace clientcore;

namespace clientui {

namespace {

// Put into both address fields for a new source, so the user types just what follows the scheme.
const char kScheme[] = "rtsp://";
// Stands in the password field for the stored password, which is never shown
// (characters no keyboard types); left as it is, the stored one stays.
const QString kStoredPasswordMark(8, QChar(0x7f));

// The limit counts UTF-16 units, not the bytes that are stored. An address of 100 Chinese
// characters fits a limit of 256 but takes 300 bytes in UTF-8, which is why a length refusal in
// bytes is still needed at Apply.
QLineEdit *MakeEdit(QWidget *parent, unsigned id, int limit, bool password = false)
{
    CEditName *edit = new CEditName(parent);
    SetCtrlId(edit, id);
    edit->setMaxLength(limit);
    if (password) {
        edit->setEchoMode(QLineEdit::Password);
        edit->BlockPaste();
    }
    return edit;
}

// UTF-8, to match the fromUtf8 calls that fill the fields from the row.
std::string Text(const QLineEdit *edit)
{
    return edit->text().toUtf8().toStdString();
}

} // namespace

// The change handlers are connected last, but they also fire for values set by code. Whoever fills
// the controls has to clear the modified state afterwards.
CRTSPPage::CRTSPPage(CCameraSheet &sheet, CMainFrame &frame, int serverId, QWidget *parent)
    : CCameraPage(sheet, frame, serverId, parent)
{
    m_pEnable = MakeCtrl<QCheckBox>(this, IDC_RTSP_ENABLE, "");
    m_pName = MakeEdit(this, IDC_RTSP_NAME, 30);
    m_pCompany = MakeEdit(this, IDC_RTSP_COMPANY, 64);
    m_pUser = MakeEdit(this, IDC_RTSP_USER, 64);
    m_pPassword = MakeEdit(this, IDC_RTSP_PASSWORD, 32, true);
    m_pUdp = MakeCtrl<QRadioButton>(this, IDC_RTSP_UDP, "UDP");
    m_pTcp = MakeCtrl<QRadioButton>(this, IDC_RTSP_TCP, "TCP");
    m_pStream = new QComboBox(this);
    SetCtrlId(m_pStream, IDC_RTSP_STREAM);
    m_pMemo = MakeEdit(this, IDC_RTSP_MEMO, 256);
    m_pPrimary = MakeEdit(this, IDC_RTSP_PRIMARY, 256);
    m_pSecondary = MakeEdit(this, IDC_RTSP_SECONDARY, 256);

    QHBoxLayout *protocol = new QHBoxLayout;
    protocol->addWidget(m_pUdp);
    protocol->addWidget(m_pTcp);
    protocol->addStretch();
    QFormLayout *form = new QFormLayout;
    form->addRow("Enable:", m_pEnable);
    form->addRow("Name*:", m_pName);
    form->addRow("Company:", m_pCompany);
    form->addRow("User Name:", m_pUser);
    form->addRow("Password:", m_pPassword);
    form->addRow("Protocol:", protocol);
    form->addRow("Stream Mode:", m_pStream);
    form->addRow("Memo:", m_pMemo);
    QGroupBox *rtsp = new QGroupBox("RTSP", this);
    QFormLayout *addresses = new QFormLayout(rtsp);
    addresses->addRow("Primary*:", m_pPrimary);
    addresses->addRow("Secondary:", m_pSecondary);
    QVBoxLayout *all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addWidget(rtsp);
    all->addStretch();

    // Any change may be applied.
    for (QLineEdit *edit : {m_pName, m_pCompany, m_pUser, m_pPassword, m_pMemo, m_pPrimary, m_pSecondary})
        connect(edit, &QLineEdit::textChanged, this, [this] { SetModified(); });
    connect(m_pEnable, &QCheckBox::toggled, this, [this] { SetModified(); });
    // One connection serves both buttons: they share a parent and so exclude each other, and
    // choosing TCP switches UDP off, which toggles it.
    connect(m_pUdp, &QRadioButton::toggled, this, [this] { SetModified(); });
    connect(m_pStream, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { SetModified(); });
}

void CRTSPPage::ApplyLanguage()
{
    TranslateWindow(this, L"RTSPPAGE");
}

// Returns false when the row of an edited camera cannot be read; the controls then keep what they
// had, apart from the stream list, which is set to Automatch.
bool CRTSPPage::OnInitDialog()
{
    m_bEdit = m_Sheet.AddIpc() == 0;
    m_nIpcId = m_bEdit ? m_Sheet.EditIpcId() : 0;
    m_pStream->clear();
    // The position in this list is the stored stream type: 0 primary, 1 secondary, 2 automatch.
    // Another order would change the meaning of the rows already stored.
    m_pStream->addItem(Prompt(L"900003", L"Primary Stream"));
    m_pStream->addItem(Prompt(L"900004", L"Secondary Stream"));
    m_pStream->addItem(Prompt(L"900005", L"Automatch"));
    m_pStream->setCurrentIndex(2);
    bool filled = true;
    if (m_bEdit) {
        IpcDevInfo row;
        memset(&row, 0, sizeof row);
        CServerDatabases::Handle db = m_Frame.GetServerDB(m_nSrvID, 0);
        if (db && db->DBGetIpcByID(m_nIpcId, &row) == 0) {
            m_pUser->setText(QString::fromUtf8(row.MUserName));
            // The mark tells the user that a password exists; a camera stored without one shows an
            // empty field.
            m_pPassword->setText(row.MPassword[0] ? kStoredPasswordMark : QString());
            m_pCompany->setText(QString::fromUtf8(row.MCompany));
            m_pEnable->setChecked(row.MEnable == 1);
            // A value outside the list, such as 5, leaves the Automatch entry chosen above.
            if (row.MStreamType >= 0 && row.MStreamType <= 2)
                m_pStream->setCurrentIndex(row.MStreamType);
            m_pPrimary->setText(QString::fromUtf8(row.MRTSPURL1));
            m_pSecondary->setText(QString::fromUtf8(row.MRTSPURL2));
            (row.MProtocol == 1 ? m_pTcp : m_pUdp)->setChecked(true);
            m_pName->setText(QString::fromUtf8(row.MIPCName));
            m_pMemo->setText(QString::fromUtf8(row.MRemarks));
        } else {
            filled = false;
            ClientDebugPrint(1, "RTSP page: camera %d of server %d cannot be read", m_nIpcId, m_nSrvID);
        }
    } else {
        ResetForNextSource();
    }
    ApplyLanguage();
    // Filling the controls has fired their change signals, so without this an untouched page would
    // count as modified.
    SetModified(false);
    return filled;
}

// The defaults of the add mode, used when the page opens and again after each source added. It
// sets off the change signals too, so both callers clear the modified state after it.
void CRTSPPage::ResetForNextSource()
{
    m_pEnable->setChecked(true);
    for (QLineEdit *edit : {m_pName, m_pCompany, m_pUser, m_pPassword, m_pMemo})
        edit->clear();
    m_pUdp->setChecked(true);
    m_pPrimary->setText(kScheme);
    m_pSecondary->setText(kScheme);
    m_pStream->setCurrentIndex(2);
}

RtspFields CRTSPPage::ReadFields() const
{
    RtspFields f;
    f.name = Text(m_pName);
    f.company = Text(m_pCompany);
    f.user = Text(m_pUser);
    // The mark has a meaning in edit mode alone. A field the user has emptied does not equal it,
    // so an empty password is then passed on as a new value instead of the stored one being kept.
    f.keepStoredPassword = m_bEdit && m_pPassword->text() == kStoredPasswordMark;
    f.password = f.keepStoredPassword ? std::string() : Text(m_pPassword);
    f.memo = Text(m_pMemo);
    f.primary = Text(m_pPrimary);
    f.secondary = Text(m_pSecondary);
    f.enable = m_pEnable->isChecked() ? 1 : 0;
    // A combo box without a selection reports -1, which is read as 2, Automatch.
    f.streamType = m_pStream->currentIndex() < 0 ? 2 : m_pStream->currentIndex();
    // UDP is the fallback here as it is on loading, where any stored protocol but 1 selects UDP.
    f.protocol = m_pTcp->isChecked() ? 1 : 0;
    TrimRtspFields(&f);
    return f;
}

// Returns false in every case, so that OnApply can return its result directly. The field name is
// used just for the length message, the one refusal that can concern several fields.
bool CRTSPPage::Refuse(RtspCheck check, const std::string &field)
{
    switch (check) {
    case RtspCheck::NameEmpty:
        ShowPromptBox(this, L"900055", L"The name of device is empty.", nullptr, nullptr, BOX_OK);
        break;
    case RtspCheck::NameSigns:
        ShowPromptBox(this, L"900162", L"The name of device can not contain these characters:  _ + - /", nullptr,
                      nullptr, BOX_OK);
        break;
    case RtspCheck::BadPrimary:
        ShowPromptBox(this, L"900057", L"The primary is lawless.", nullptr, nullptr, BOX_OK);
        break;
    case RtspCheck::NameChars:
        ShowPromptBox(this, L"400008",
                      L"The device name can not contain these character:\\ / : * ? \" < > |", nullptr, nullptr,
                      BOX_OK);
        m_pName->setFocus();
        break;
    case RtspCheck::TooLong:
        ShowTextBox(this, "", QString("%1: the text is too long (at most 255 bytes).").arg(QString::fromStdString(field)),
                    QString(), BOX_OK);
        break;
    case RtspCheck::Ok:
        break;
    }
    return false;
}

bool CRTSPPage::OnApply()
{
    // In an add sheet only the page shown adds: the other pages' Apply never
    // makes this one write.
    if (!m_bEdit && m_Sheet.GetActiveIndex() != RTSP_PAGE_ADD_INDEX)
        return true;
    // Just a test that the object is there; WriteSource gets its own handle later.
    if (!m_Frame.GetServerDB(m_nSrvID, 0))
        return false;
    if (!MayChangeServerCameras(m_Frame, m_nSrvID, this))
        return false;
    std::string field;
    // Checked before the write is tried, though WriteSource checks again: AddDevice and
    // ModifyDevice are public and can be called without passing through here.
    RtspCheck check = CheckRtspFields(ReadFields(), &field);
    if (check != RtspCheck::Ok)
        return Refuse(check, field);
    if (m_bEdit)
        return ModifyDevice() == 1;
    if (AddDevice() != 1)
        return false;
    // An add sheet stays usable for the next source, so the form is emptied. The modified state is
    // cleared after that, because emptying the form sets it.
    ResetForNextSource();
    SetModified(false);
    return true;
}

namespace {

// Turns the result of a write into the page's 1 or 0 and shows the message for a failure. The text
// in what names the part that could not be written.
int Written(QWidget *page, RtspWrite result, const std::string &what)
{
    switch (result) {
    case RtspWrite::Done:
        return 1;
    case RtspWrite::Duplicate:
        ShowPromptBox(page, L"900058", L"The Name has exist.", nullptr, nullptr, BOX_OK);
        return 0;
    case RtspWrite::Failed:
        ShowTextBox(page, "", QString("The source was not stored: %1 could not be written.").arg(QString::fromStdString(what)),
                    QString(), BOX_OK);
        return 0;
    }
    return 0;
}

} // namespace

int CRTSPPage::AddDevice()
{
    return WriteSource();
}

int CRTSPPage::ModifyDevice()
{
    return WriteSource();
}

int CRTSPPage::WriteSource()
{
    RtspFields f = ReadFields();
    std::string field;
    RtspCheck check = CheckRtspFields(f, &field);
    // Refuse gives a bool, so the comma expression shows the message first and then returns the 0
    // this method promises.
    if (check != RtspCheck::Ok)
        return Refuse(check, field), 0;
    CServerDatabases::Handle db = m_Frame.GetServerDB(m_nSrvID, 0);
    if (!db)
        return 0;
    std::string what;
    CClientContext *context = CClientContext::Get();
    // Without a client context the write goes ahead with a null log.
    CQmLog *log = context ? &context->QmLog() : nullptr;
    RtspWrite result = m_bEdit ? ModifyRtspSource(*db, log, m_nIpcId, f, &what)
                               : AddRtspSource(*db, log, f, nullptr, &what);
    if (!Written(this, result, what))
        return 0;
    // Reached after a successful write only. RunSheet reads this mark when the sheet has closed,
    // so a source added with Apply is reported even if the user then cancels.
    m_Sheet.SetIpcChanged(1);
    m_Frame.Devices().ReloadDevInfo(m_nSrvID);
    return 1;
}

} // namespace clientui

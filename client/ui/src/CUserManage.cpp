/*
 * Runs the dialog that adds a user to one server or edits an existing one, working on that
 * server's own database. SetUser comes before the first show, because the first show event calls
 * Open, which gets the database handle, reads the account and fills the controls from m_User. If
 * that fails, m_Server stays empty and OnOK does nothing. OnOK gathers the fields into a form, has
 * CheckServerUserForm judge it, writes the record and then tells the server that its users
 * changed. A position in the type box is also an index into m_Authorities, so the two must be
 * filled together and in the same order.
 */
#include "CUserManage.h"

#include <string.h>

#include <algorithm>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "CClientContext.h"
#include "CEditName.h"
#include "ClientIcons.h"
#include "RowList.h"
#include "UiCommon.h"
#include "WindowHelpers.h"

using namespace clientcore;

namespace clientui {

namespace {

// Holds the camera's database id on its tree item, so the id stays with the item when the tree is
// sorted by name.
const int kCameraIdRole = Qt::UserRole + 1;

// The limit counts characters of the edit's text, not bytes of UTF-8, which is why OnOK measures
// the converted text again before it copies it.
CEditName *NameEdit(QWidget *parent, unsigned id, int maxLength, bool password)
{
    CEditName *edit = new CEditName(parent);
    SetCtrlId(edit, id);
    edit->setMaxLength(maxLength);
    if (password) {
        edit->setEchoMode(QLineEdit::Password);
        edit->BlockPaste();
    }
    return edit;
}

} // namespace

CUserManage::CUserManage(int serverId, QWidget *parent) : QDialog(parent), m_nServerId(serverId)
{
    // In add mode nothing else fills m_User, and OnOK uses it as the base of the new record, so
    // fields without a control here are written as zero.
    memset(&m_User, 0, sizeof m_User);
    setWindowTitle("User");
    QGridLayout *grid = new QGridLayout(this);
    m_pName = NameEdit(this, IDC_USER_NAME, SERVER_USER_NAME_MAX_CHARS, false);
    m_pOld = NameEdit(this, IDC_USER_OLD, SERVER_USER_PASSWORD_MAX_CHARS, true);
    m_pNew = NameEdit(this, IDC_USER_NEW, SERVER_USER_PASSWORD_MAX_CHARS, true);
    m_pConfirm = NameEdit(this, IDC_USER_CONFIRM, SERVER_USER_PASSWORD_MAX_CHARS, true);
    m_pOldLabel = MakeCtrl<QLabel>(this, IDC_USER_OLD_LABEL, "Old Password:");
    m_pType = new QComboBox(this);
    SetCtrlId(m_pType, IDC_USER_TYPE);
    m_pCameras = new QTreeWidget(this);
    SetCtrlId(m_pCameras, IDC_USER_CAMERAS);
    m_pCameras->setHeaderHidden(true);
    m_pCameras->setIconSize(QSize(20, 20));
    grid->addWidget(MakeCtrl<QLabel>(this, IDC_USER_NAME_LABEL, "User Name:"), 0, 0);
    grid->addWidget(m_pName, 0, 1);
    grid->addWidget(m_pOldLabel, 1, 0);
    grid->addWidget(m_pOld, 1, 1);
    grid->addWidget(MakeCtrl<QLabel>(this, IDC_USER_NEW_LABEL, "New Password:"), 2, 0);
    grid->addWidget(m_pNew, 2, 1);
    grid->addWidget(MakeCtrl<QLabel>(this, IDC_USER_CONFIRM_LABEL, "Confirm Password:"), 3, 0);
    grid->addWidget(m_pConfirm, 3, 1);
    grid->addWidget(MakeCtrl<QLabel>(this, IDC_USER_TYPE_LABEL, "User Type:"), 4, 0);
    grid->addWidget(m_pType, 4, 1);
    grid->addWidget(m_pCameras, 0, 2, 6, 1);
    QPushButton *ok = MakeCtrl<QPushButton>(this, 1, "OK");
    QPushButton *cancel = MakeCtrl<QPushButton>(this, 2, "Cancel");
    grid->addLayout(ButtonRow({ok, cancel}), 6, 0, 1, 3);
    connect(ok, &QPushButton::clicked, this, &CUserManage::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // These connections exist before Open fills the controls, so Open has to block signals while
    // it does so.
    connect(m_pType, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CUserManage::OnTypeChosen);
    connect(m_pCameras, &QTreeWidget::itemChanged, this, &CUserManage::OnCameraChanged);
}

// A null user selects add mode. Otherwise the record is copied, so the caller's object need not
// outlive the call.
void CUserManage::SetUser(const UserInfo *user)
{
    m_bAdd = user == nullptr;
    if (user)
        m_User = *user;
}

void CUserManage::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A show event comes again after each hide, and a second Open would overwrite what has been
    // typed.
    if (m_bOpened)
        return;
    m_bOpened = true;
    Open();
}

// The account is read first because the offered types, the old password field and the state of the
// camera tree all depend on its authority. The tree is built before the stored ticks are applied
// to it.
void CUserManage::Open()
{
    TranslateWindow(this, L"QMUSERCFG");
    IServerAccess *access = GetServerAccess();
    m_Server = access ? access->GetServerDB(m_nServerId, 0) : ServerDB();
    NvrRow server;
    if (!m_Server || !ReadServerAccount(CClientContext::Get()->DB(), *m_Server, m_nServerId, &m_Account, &server)) {
        // The empty handle is what OnOK tests, so a dialog that could not load its account cannot
        // write a user either.
        m_Server.reset();
        return;
    }
    BuildCameraTree(*m_Server);
    std::set<int> allowed;
    if (!m_bAdd) {
        UserInfo current;
        memset(&current, 0, sizeof current);
        // Reads the row again by id, as the copy given to SetUser may be out of date. If the read
        // fails, that copy stays in use.
        if (m_Server->DBGetUserByID(m_User.MUserID, &current) == 0) {
            current.MUserID = m_User.MUserID;
            m_User = current;
        }
        m_pName->setText(QString::fromUtf8(m_User.MUsername));
        allowed = ParseCameraIdList(m_User.MIPCIDList);
    }
    EditorTypes types = ServerEditorTypes(m_Account.authority, m_bAdd, m_User.MAuthority);
    m_Authorities = types.authorities;
    {
        // Clearing and filling the box would emit currentIndexChanged and run OnTypeChosen on a
        // half-built list. Open calls it once at the end instead.
        QSignalBlocker quiet(m_pType);
        m_pType->clear();
        for (int authority : m_Authorities)
            m_pType->addItem(Prompt(ServerAuthorityTextId(authority), ServerAuthorityText(authority, false)));
        int shown = 0;
        if (!m_bAdd) {
            auto at = std::find(m_Authorities.begin(), m_Authorities.end(), m_User.MAuthority);
            // The iterator distance is the box position: if the list held 2 and 3, an authority of
            // 3 would select entry 1. An authority that is not offered falls back to entry 0.
            shown = at == m_Authorities.end() ? 0 : (int)(at - m_Authorities.begin());
        }
        m_pType->setCurrentIndex(shown);
        m_pType->setEnabled(types.enabled);
    }
    m_pName->setEnabled(!types.nameLocked);
    // Kept as a member because OnOK hands the same answer to the form check.
    m_bOldAsked = !m_bAdd && ServerEditorAsksOldPassword(m_Account.authority, m_User.MAuthority);
    m_pOld->setVisible(!m_bAdd);
    m_pOldLabel->setVisible(!m_bAdd);
    m_pOld->clear();
    m_pOld->setEnabled(m_bOldAsked);
    QTreeWidgetItem *root = m_pCameras->topLevelItem(0);
    // Setting the ticks from code would otherwise emit itemChanged for the cameras.
    QSignalBlocker quiet(m_pCameras);
    for (int i = 0; root && i < root->childCount(); i++) {
        QTreeWidgetItem *camera = root->child(i);
        // A new user starts with every listed camera ticked. For an existing one, IsCameraTicked
        // decides from the stored authority and id list.
        bool ticked = m_bAdd || IsCameraTicked(m_User.MAuthority, allowed, camera->data(0, kCameraIdRole).toInt());
        camera->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
    }
    // The box's signals were blocked while it was filled, so the tree's enabled state is brought
    // in line by hand.
    OnTypeChosen(m_pType->currentIndex());
}

// Joins two databases: the local one lists the channels of this server, and the server's own gives
// each camera's name and enabled flag. A channel whose camera cannot be read there, or whose
// MEnable is not 1, gets no item, so its id cannot be saved by OnOK.
void CUserManage::BuildCameraTree(CMySQLConfig &serverDb)
{
    QSignalBlocker quiet(m_pCameras);
    m_pCameras->clear();
    NvrRow server;
    // Zeroed because the result of the read below is not checked; a failed read should leave an
    // empty name, not stray bytes.
    memset(&server, 0, sizeof server);
    CMySQLConfig &local = CClientContext::Get()->DB();
    local.DBGetNvrInfoByNvrID(m_nServerId, &server);
    QTreeWidgetItem *root = new QTreeWidgetItem(m_pCameras, {QString::fromUtf8(server.MNvrName)});
    root->setFlags(root->flags() | Qt::ItemIsUserCheckable);
    root->setCheckState(0, Qt::Checked);
    RowList channels;
    local.DBGetNvrChannelsByNvrID(m_nServerId, channels.list);
    for (NvrChannelRow *c : channels.RowPointers<NvrChannelRow>()) {
        IpcDevInfo camera;
        memset(&camera, 0, sizeof camera);
        if (serverDb.DBGetIpcByID(c->MNvrIpcID, &camera) != 0 || camera.MEnable != 1)
            continue;
        QTreeWidgetItem *item = new QTreeWidgetItem(root, {QString::fromUtf8(camera.MIPCName)});
        item->setData(0, kCameraIdRole, c->MNvrIpcID);
        item->setIcon(0, QIcon(ClientIcon(c->MStatus ? 1 : 4, 20)));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Checked);
    }
    root->sortChildren(0, Qt::AscendingOrder);
    root->setExpanded(true);
}

// The index is a position in the box, not an authority value; the rule receives it next to the
// account's own authority.
void CUserManage::OnTypeChosen(int index)
{
    m_pCameras->setEnabled(ServerEditorCamerasEnabled(m_Account.authority, index));
}

// A change to a camera returns at once, so the root's box does not follow its children. For the
// root, blocking signals keeps the child updates from calling back into this slot.
void CUserManage::OnCameraChanged(QTreeWidgetItem *item, int)
{
    if (item->parent())
        return;
    // The root ticks or clears every camera below it.
    QSignalBlocker quiet(m_pCameras);
    for (int i = 0; i < item->childCount(); i++)
        item->child(i)->setCheckState(0, item->checkState(0));
}

// Returns ids in the tree's name order, not in number order, and an empty list if nothing is
// ticked. The root carries no id and is not counted.
std::vector<int> CUserManage::TickedCameras() const
{
    std::vector<int> ids;
    QTreeWidgetItem *root = m_pCameras->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); i++)
        if (root->child(i)->checkState(0) == Qt::Checked)
            ids.push_back(root->child(i)->data(0, kCameraIdRole).toInt());
    return ids;
}

// Returning void lets OnOK write "return Fail(...)", which shows the message and leaves the dialog
// open with its input intact.
void CUserManage::Fail(const wchar_t *id, const wchar_t *text)
{
    QString caption = Prompt(L"600121", L"Warnning");
    ShowTextBox(this, QString::fromWCharArray(id).toUtf8().constData(), Prompt(id, text), caption, BOX_OK);
}

void CUserManage::OnOK()
{
    if (!m_Server)
        return;
    ServerUserForm form;
    form.adding = m_bAdd;
    form.name = m_pName->text();
    form.originalName = QString::fromUtf8(m_User.MUsername);
    form.oldPassword = m_pOld->text();
    form.newPassword = m_pNew->text();
    form.confirm = m_pConfirm->text();
    form.oldAsked = m_bOldAsked;
    form.storedPassword = QString::fromUtf8(m_User.MPassword);
    ServerDB server = m_Server;
    // The lambda says yes on a return of 0, the same value that Open takes as success when it
    // reads a user.
    ServerUserError error = CheckServerUserForm(form, [&server](const QString &name) {
        return server->DBHasUserByName(name.toUtf8().constData()) == 0;
    });
    switch (error) {
    case ServerUserError::MissingInput:
        return Fail(L"600122", L"Input infomation error!");
    case ServerUserError::NameExists:
        return Fail(L"600124", L"User already exists!");
    case ServerUserError::PasswordTooShort:
        return Fail(L"900144", L"Password should be at least 6 characters!");
    case ServerUserError::OldInvalid:
        return Fail(L"600129", L"The old password is invalid!");
    case ServerUserError::Mismatch:
        return Fail(L"600123", L"Input different password!");
    case ServerUserError::None:
        break;
    }
    // Starting from the stored record keeps the fields that this dialog does not edit.
    UserInfo user = m_User;
    std::string ids = JoinCameraIdList(TickedCameras());
    QByteArray name = form.name.toUtf8();
    QByteArray password = form.newPassword.toUtf8();
    // The columns hold UTF-8 bytes, so ten letters "é" need 20 bytes. Using >= keeps room for the
    // terminator: a 32-byte field would take 31 bytes and refuse 32. The id list grows with the
    // number of ticks and is checked the same way, so that no id is cut off in the copy.
    if ((size_t)name.size() >= sizeof user.MUsername || (size_t)password.size() >= sizeof user.MPassword ||
        ids.size() >= sizeof user.MIPCIDList)
        return Fail(L"600122", L"Input infomation error!");
    cv_strncpy(user.MUsername, name.constData(), sizeof user.MUsername);
    cv_strncpy(user.MPassword, password.constData(), sizeof user.MPassword);
    cv_strncpy(user.MIPCIDList, ids.c_str(), sizeof user.MIPCIDList);
    int entry = m_pType->currentIndex();
    // An entry outside the list, such as the -1 of an empty box, gives the viewer authority.
    user.MAuthority = entry >= 0 && entry < (int)m_Authorities.size() ? m_Authorities[entry] : SERVER_AUTHORITY_VIEWER;
    int rc = m_bAdd ? m_Server->DBAddUser(&user) : m_Server->DBModifyUserByID(m_User.MUserID, &user);
    // Only a negative result counts as failure for these writes, while the reads above expect
    // exactly 0.
    if (rc < 0)
        return Fail(L"680009", L"Fail!");
    // Sent only after the write has succeeded. Without server access the row is still saved and
    // the dialog still closes.
    if (IServerAccess *access = GetServerAccess())
        access->SendUserChangedMsgToServer(m_nServerId);
    accept();
}

} // namespace clientui

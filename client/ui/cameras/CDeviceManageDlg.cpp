/*
 * Shows one server's cameras as a list and runs the commands on them. The toolbar and the context
 * menu are built from one command table, and the handlers read the selection, open a sheet or work
 * on the server's database, then reload the rows. Each row carries an index into m_Cameras, which
 * is refilled together with the rows, so a camera pointer is good only until the next reload. A
 * network change is sent to the server instead and stays open, with the wait cursor held, until an
 * answer event, a failed send or the time limit ends it. One QTimer polls the logical timers for
 * both the periodic refresh and that limit.
 */
#include "CDeviceManageDlg.h"

#include <string.h>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>

#include "CClientContext.h"
#include "CEditName.h"
#include "CLanguage.h"
#include "CMainFrame.h"
#include "CMySQLConfig.h"
#include "CReportCtrl.h"
#include "CameraDialogs.h"
#include "CameraListRules.h"
#include "CameraRights.h"
#include "ClientDebugPrint.h"
#include "QmLogRow.h"
#include "RowList.h"
#include "SrvCfgHost.h"
#include "UiCommon.h"
#include "WindowHelpers.h"

using namespace clientcore;

namespace clientui {

namespace {

// A logical timer can fire late by about this much, which is little beside periods of 1000 and
// 15000 ms.
const int kPollMs = 50;

// A command in both its places: button and menu entry share text and handler but carry different
// control ids. The picture and the separator are used by the toolbar alone.
struct Command {
    unsigned toolbarId, menuId;
    const char *text;
    void (CDeviceManageDlg::*run)();
    QStyle::StandardPixmap picture;
    bool separatorAfter;
};
// The order here is the order on the toolbar and in the menu, so moving a line moves the command
// in both.
const Command kCommands[] = {
    {ID_DEVICE_TB_SEARCH, ID_DEVICE_MENU_SEARCH, "Search Device", &CDeviceManageDlg::OnSearchDevice,
     QStyle::SP_FileDialogContentsView, true},
    {ID_DEVICE_TB_ADD, ID_DEVICE_MENU_ADD, "Add Device", &CDeviceManageDlg::OnAddDevice,
     QStyle::SP_FileDialogNewFolder, false},
    {ID_DEVICE_TB_EDIT, ID_DEVICE_MENU_EDIT, "Edit Device", &CDeviceManageDlg::OnEditDevice,
     QStyle::SP_FileDialogDetailedView, false},
    {ID_DEVICE_TB_DELETE, ID_DEVICE_MENU_DELETE, "Delete Device", &CDeviceManageDlg::OnDeleteDevice,
     QStyle::SP_TrashIcon, true},
    {ID_DEVICE_TB_WEB, ID_DEVICE_MENU_WEB, "Browse Web", &CDeviceManageDlg::OnBrowseWeb, QStyle::SP_DriveNetIcon,
     false},
};

void AskForACamera(QWidget *parent)
{
    ShowPromptBox(parent, L"300011", L"Please select one camera.", nullptr, nullptr, BOX_OK);
}

// The application's wait cursor while a network change waits; at most one.
void HoldWaitCursor(bool hold)
{
    // Qt stacks override cursors, so each hold needs exactly one release. m_bWaiting keeps the two
    // paired.
    if (hold)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

} // namespace

// Creates the controls before ApplyLanguage translates them and fills the list, and starts the
// poll last, when everything OnTimer reads exists.
CDeviceManageDlg::CDeviceManageDlg(CMainFrame &frame, int serverId, QWidget *parent)
    : QWidget(parent), m_Frame(frame), m_nServerId(serverId)
{
    m_pToolBar = new QToolBar(this);
    m_pToolBar->setIconSize(QSize(24, 20));
    m_pToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (const Command &c : kCommands) {
        QAction *action = m_pToolBar->addAction(style()->standardIcon(c.picture), QString::fromUtf8(c.text), this, c.run);
        SetCtrlId(action, c.toolbarId);
        // The tip's prompt number is the button's id plus 800000: Search, 32772, asks for
        // "832772".
        std::wstring tip = std::to_wstring(c.toolbarId + 800000);
        action->setToolTip(Prompt(tip.c_str(), QString::fromUtf8(c.text).toStdWString().c_str()));
        if (c.separatorAfter)
            m_pToolBar->addSeparator();
    }

    m_pList = new CReportCtrl(this);
    SetCtrlId(m_pList, IDC_DEVICE_LIST);
    m_pList->SetFullRowSelect(true);
    m_pList->SetExtraRowHeight(6);
    // Several rows can be selected for Delete. Edit, Browse Web and Modify work on the first
    // selected one.
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pList, &QWidget::customContextMenuRequested, this, &CDeviceManageDlg::ShowMenu);
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { OnDblclkList(m_pList->indexOfTopLevelItem(item)); });
    connect(m_pList, &QTreeWidget::itemSelectionChanged, this, [this] {
        // The selected camera's address and netmask; the gateway stays.
        const IpcDevInfo *camera = Camera(m_pList->GetNextSelectedItem(-1));
        // With no camera selected the fields keep their text, so typed values are not wiped when
        // the selection goes.
        if (!camera)
            return;
        m_pAddress->setText(QString::fromUtf8(camera->MIPCIP));
        m_pNetmask->setText(QString::fromUtf8(camera->MNetMask));
    });

    QLabel *address = new QLabel("IP Address:", this);
    SetCtrlId(address, 1104);
    QLabel *netmask = new QLabel("Netmask:", this);
    SetCtrlId(netmask, 1171);
    QLabel *gateway = new QLabel("Gateway:", this);
    SetCtrlId(gateway, 1172);
    auto edit = [this](unsigned id) {
        CEditName *e = new CEditName(this);
        SetCtrlId(e, id);
        e->setMaxLength(16);
        return e;
    };
    m_pAddress = edit(IDC_DEVICE_ADDRESS);
    m_pNetmask = edit(IDC_DEVICE_NETMASK);
    m_pGateway = edit(IDC_DEVICE_GATEWAY);
    m_pModify = MakeCtrl<QPushButton>(this, IDC_DEVICE_MODIFY, "Modify");
    // Stays off until OnTimer finds all three fields filled and at least one row in the list.
    m_pModify->setEnabled(false);
    connect(m_pModify, &QPushButton::clicked, this, &CDeviceManageDlg::OnModifyNetwork);

    QHBoxLayout *network = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{address, m_pAddress, netmask, m_pNetmask, gateway, m_pGateway,
                                                        m_pModify})
        network->addWidget(w);
    network->addStretch();
    QVBoxLayout *all = new QVBoxLayout(this);
    all->addWidget(m_pToolBar);
    all->addWidget(m_pList, 1);
    all->addLayout(network);

    ApplyLanguage();
    UpdateDeviceList();

    m_Frame.Context().dialogs.Register(DialogSlot::CameraListDlg, this, m_nServerId);
    // The signal carries the server it is about, and other servers' answers must not end this
    // page's wait.
    connect(&m_Frame.ServerEvents(), &CServerEvents::ipcNetworkDone, this, [this](int server, int result) {
        if (server == m_nServerId)
            OnNetworkDone(result);
    });
    m_Timers.Start(DEVICE_LIST_TIMER, DEVICE_LIST_TIMER_MS);
    m_Poll.setInterval(kPollMs);
    connect(&m_Poll, &QTimer::timeout, this, [this] {
        // Poll returns the ids that are due. The m_bWaiting test drops a time limit whose wait has
        // already ended.
        for (int id : m_Timers.Poll()) {
            if (id == DEVICE_LIST_TIMER) {
                OnTimer();
            } else if (id == DEVICE_NETWORK_TIMER && m_bWaiting) {
                // Ended before the message is shown, so that the box does not come up under a wait
                // cursor.
                EndNetworkWait();
                ShowTextBox(this, "", "The server did not answer the network change in time.", QString(), BOX_OK);
            }
        }
    });
    m_Poll.start();
}

CDeviceManageDlg::~CDeviceManageDlg()
{
    m_Poll.stop();
    // The override cursor belongs to the whole application and would outlive this page if a change
    // were still open.
    if (m_bWaiting)
        HoldWaitCursor(false);
    m_Frame.Context().dialogs.Unregister(DialogSlot::CameraListDlg, this);
}

// Rebuilds the columns and then the rows, because the Status cells hold translated words too and
// would otherwise stay in the former language.
void CDeviceManageDlg::ApplyLanguage()
{
    TranslateWindow(this, L"DEVICEDLG");
    m_pList->DeleteAllColumns();
    m_pList->InsertColumn(0, Prompt(L"600015", L"Name"), Qt::AlignLeft, 180);
    m_pList->InsertColumn(1, Prompt(L"600010", L"IP Address"), Qt::AlignLeft, 200);
    m_pList->InsertColumn(2, Prompt(L"600016", L"Model"), Qt::AlignLeft, 140);
    m_pList->InsertColumn(3, Prompt(L"600014", L"Type"), Qt::AlignLeft, 120);
    m_pList->InsertColumn(4, Prompt(L"600000", L"Status"), Qt::AlignLeft, 60);
    m_pList->SetEmptyText(Prompt(L"600020", L"There are no items yet!"));
    UpdateDeviceList();
}

void CDeviceManageDlg::UpdateDeviceList()
{
    // Rows and records are cleared before the database is tried, so a failed open or read leaves
    // an empty list and not rows pointing at old records.
    m_pList->DeleteAllItems();
    m_Cameras.clear();
    CServerDatabases::Handle db = m_Frame.GetServerDB(m_nServerId, 0);
    if (!db)
        return;
    RowList list;
    if (db->DBGetAllIpc(list.list) != 0)
        return;
    m_Cameras = list.Rows<IpcDevInfo>();
    for (size_t i = 0; i < m_Cameras.size(); i++) {
        const IpcDevInfo &c = m_Cameras[i];
        int row = m_pList->InsertItem(int(i), QString::fromUtf8(c.MIPCName));
        m_pList->SetItemText(row, 1, QString::fromUtf8(c.MIPCIP));
        m_pList->SetItemText(row, 2, QString::fromUtf8(c.MModel));
        m_pList->SetItemText(row, 3, QString::fromUtf8(CameraTypeText(c.MIPCType)));
        // Only 1 counts as enabled; any other value shows as "Unable".
        m_pList->SetItemText(row, 4, c.MEnable == 1 ? Prompt(L"600031", L"Normal") : Prompt(L"600030", L"Unable"));
        // The row keeps the index plus one: m_Cameras[0] is stored as 1, which leaves 0 to mean no
        // camera.
        m_pList->SetItemData(row, i + 1);
    }
}

// Turns a row into its record through the row's data, not its position. With three cameras, data 1
// to 3 gives m_Cameras[0] to [2], while 0 or 4 gives null. The pointer goes into the vector, so
// use it or copy it before UpdateDeviceList runs.
const IpcDevInfo *CDeviceManageDlg::Camera(int row) const
{
    if (!m_pList->IsValidIndex(row))
        return nullptr;
    quintptr data = m_pList->GetItemData(row);
    return data >= 1 && data <= m_Cameras.size() ? &m_Cameras[data - 1] : nullptr;
}

// Asked first by the commands that change cameras, before they look at the selection. Anything but
// 1 stops the command. Browse Web changes nothing and does not ask.
bool CDeviceManageDlg::MayChange()
{
    return MayChangeServerCameras(m_Frame, m_nServerId, this) == 1;
}

// A row returned from here has a camera, which lets callers dereference Camera(row) without
// testing it. Otherwise the result is -1, with a message to the user if tell is set.
int CDeviceManageDlg::FirstSelectedRow(bool tell)
{
    int row = m_pList->GetNextSelectedItem(-1);
    if (!Camera(row)) {
        if (tell)
            AskForACamera(this);
        return -1;
    }
    return row;
}

void CDeviceManageDlg::TellIpcChanged()
{
    m_Frame.Link().SendIpcChangedMsgToServer(m_nServerId);
}

void CDeviceManageDlg::OnSearchDevice()
{
    if (!MayChange())
        return;
    // The search dialog reloads the channels and tells the server itself when it added a camera,
    // so only the list is read again here.
    RunCameraSearch(m_Frame, m_nServerId, this);
    UpdateDeviceList();
}

void CDeviceManageDlg::OnAddDevice()
{
    if (!MayChange())
        return;
    CameraSheetOutcome outcome = RunCameraAddSheet(m_Frame, m_nServerId, this);
    UpdateDeviceList();
    // A Cancel after an Apply that added still counts.
    if (outcome.result != QDialog::Rejected || outcome.ipcChanged)
        TellIpcChanged();
}

void CDeviceManageDlg::OnEditDevice()
{
    if (!MayChange())
        return;
    int row = FirstSelectedRow(true);
    if (row < 0)
        return;
    WaitCursor wait;
    EditRow(row, false);
}

void CDeviceManageDlg::OnDblclkList(int row)
{
    // The page checks the rights when it applies.
    if (Camera(row))
        EditRow(row, true);
}

// The row must have a camera, as both callers make sure. fromList marks a double click, which
// leaves the list and its selection alone when nothing was changed.
void CDeviceManageDlg::EditRow(int row, bool fromList)
{
    // A copy and not the pointer, because a reload replaces the contents of m_Cameras.
    const IpcDevInfo camera = *Camera(row);
    CameraSheetOutcome outcome = RunCameraEditSheet(m_Frame, m_nServerId, camera.MIPCID, camera.MIPCType, this);
    const bool changed = outcome.result != QDialog::Rejected || outcome.ipcChanged;
    if (!fromList || changed)
        UpdateDeviceList();
    m_Frame.Devices().ReloadDevInfo(m_nServerId);
    if (changed)
        TellIpcChanged();
    // The host is set from outside through SetHost and may be null.
    if (m_pHost)
        m_pHost->RequestLiveRefresh();
}

void CDeviceManageDlg::OnDeleteDevice()
{
    if (!MayChange())
        return;
    if (m_pList->GetSelectedCount() == 0) {
        AskForACamera(this);
        return;
    }
    if (ShowPromptBox(this, L"300006", L"Are you sure to delete the selected camera(s)?", nullptr, nullptr,
                      BOX_YES_NO) != BOX_ANSWER_YES)
        return;
    CServerDatabases::Handle db = m_Frame.GetServerDB(m_nServerId, 0);
    if (!db)
        return;
    // Ids and names are collected before the delete: the reload afterwards drops the records they
    // come from, and the log still needs the names.
    std::vector<int> ids;
    std::vector<std::string> names;
    for (int row = 0; row < m_pList->GetItemCount(); row++)
        if (m_pList->IsItemSelected(row) && Camera(row)) {
            ids.push_back(Camera(row)->MIPCID);
            names.push_back(Camera(row)->MIPCName);
        }
    std::string what;
    bool deleted;
    {
        WaitCursor wait;
        // On failure, what receives the name that goes into the debug line and the message.
        deleted = DeleteCameras(*db, ids, &what);
    }
    if (!deleted) {
        // Nothing went: every table is as it was.
        ClientDebugPrint(1, "camera list of server %d: delete of %zu cameras failed at %s", m_nServerId, ids.size(),
                         what.c_str());
        ShowTextBox(this, "",
                    QString("The cameras were not deleted: %1 could not be changed. Nothing was deleted.")
                        .arg(QString::fromStdString(what)),
                    QString(), BOX_OK);
        UpdateDeviceList();
        return;
    }
    // Written after the delete has succeeded, one entry per camera, so a failed delete leaves no
    // entries.
    if (CClientContext *context = CClientContext::Get())
        for (const std::string &name : names)
            context->QmLog().WriteLog(LOG_TYPE_OPERATION, LOG_FUN_DELETE, LOG_OBJ_CAMERA, name.c_str());
    UpdateDeviceList();
    // These two fields showed a selected camera that may now be gone. The gateway is not taken
    // from a camera and stays. With the fields empty, the next OnTimer turns Modify off.
    m_pAddress->clear();
    m_pNetmask->clear();
    m_Frame.Devices().ReloadDevInfo(m_nServerId);
    TellIpcChanged();
}

void CDeviceManageDlg::OnBrowseWeb()
{
    int row = FirstSelectedRow(true);
    if (row < 0)
        return;
    const IpcDevInfo *camera = Camera(row);
    if (!camera->MIPCIP[0]) {
        ShowTextBox(this, "", "The camera has no address: it has no web page.", QString(), BOX_OK);
        return;
    }
    QUrl url;
    url.setScheme("http");
    url.setHost(QString::fromUtf8(camera->MIPCIP));
    // A port outside 1 to 65535 is left out of the URL, and http then means port 80: 8080 is used
    // as it is, 0 and 70000 are not.
    if (camera->MHttpPort > 0 && camera->MHttpPort <= 65535)
        url.setPort(camera->MHttpPort);
    // QUrl becomes invalid when setHost is given text that cannot be a host, so a bad stored
    // address stops here.
    if (!url.isValid()) {
        ShowTextBox(this, "", "The camera's address is no host name.", QString(), BOX_OK);
        return;
    }
    if (openUrl)
        openUrl(url);
    else
        QDesktopServices::openUrl(url);
}

void CDeviceManageDlg::OnModifyNetwork()
{
    if (!MayChange())
        return;
    // The texts as they are now, read at the click.
    NetworkTexts texts{m_pAddress->text().toStdString(), m_pNetmask->text().toStdString(),
                       m_pGateway->text().toStdString()};
    // Usually the button is off in this state, but it follows the fields with a delay of up to
    // about a second, so a click can still arrive.
    if (texts.address.empty() || texts.netmask.empty() || texts.gateway.empty())
        return;
    int row = FirstSelectedRow(true);
    if (row < 0)
        return;
    // The check gets a pointer to the texts, and what is sent below is the texts as it leaves
    // them.
    switch (CheckNetworkTexts(&texts)) {
    case NetworkCheck::Empty:
        return;
    case NetworkCheck::BadAddress:
        ShowPromptBox(this, L"900147", L"The IP address is not invalid.", nullptr, nullptr, BOX_OK);
        return;
    case NetworkCheck::BadMask:
        ShowPromptBox(this, L"900148", L"Netmask is not invalid.", nullptr, nullptr, BOX_OK);
        return;
    case NetworkCheck::BadGateway:
        ShowPromptBox(this, L"900149", L"Gateway is not invalid.", nullptr, nullptr, BOX_OK);
        return;
    case NetworkCheck::Ok:
        break;
    }
    // One change at a time: the answer names the server and a result but no camera, so two open
    // changes could not be told apart.
    if (m_bWaiting)
        return;
    const int ipcId = Camera(row)->MIPCID;
    // The flag, the cursor and the time limit are in place before the send, so that EndNetworkWait
    // has a complete state to undo whichever way the wait ends.
    m_bWaiting = true;
    HoldWaitCursor(true);
    m_Timers.Start(DEVICE_NETWORK_TIMER, DEVICE_NETWORK_WAIT_MS);
    if (m_Frame.Link().SendIpcNetworkMsgToServer(m_nServerId, ipcId, texts.address.c_str(), texts.netmask.c_str(),
                                                 texts.gateway.c_str()) != 0) {
        // No answer will follow a failed send, so the wait ends now and not after 15 seconds.
        EndNetworkWait();
        ShowPromptBox(this, L"680009", L"Failed!", nullptr, nullptr, BOX_OK);
    }
}

// The answer, the time limit and a failed send all end the wait here. Whichever comes second finds
// the flag down and returns, so the cursor is not restored twice.
void CDeviceManageDlg::EndNetworkWait()
{
    if (!m_bWaiting)
        return;
    m_bWaiting = false;
    m_Timers.Kill(DEVICE_NETWORK_TIMER);
    HoldWaitCursor(false);
}

// An answer that comes after the time limit is still shown: ending the wait then does nothing, but
// the result box and the pending refresh follow as usual.
void CDeviceManageDlg::OnNetworkDone(int result)
{
    EndNetworkWait();
    if (result == 0) {
        // OnTimer does the reload on its next tick, about a second later at most.
        m_bRefreshPending = true;
        ShowPromptBox(this, L"680008", L"Success!", nullptr, nullptr, BOX_OK);
    } else {
        ShowPromptBox(this, L"680009", L"Failed!", nullptr, nullptr, BOX_OK);
    }
}

void CDeviceManageDlg::OnTimer()
{
    // The selection is not part of the condition. It is checked at the click, where the user can
    // be told to select a camera.
    m_pModify->setEnabled(!m_pAddress->text().isEmpty() && !m_pNetmask->text().isEmpty() &&
                          !m_pGateway->text().isEmpty() && m_pList->GetItemCount() > 0);
    if (m_bRefreshPending) {
        m_bRefreshPending = false;
        UpdateDeviceList();
    }
}

// Builds a fresh menu for each right click. On empty space only Search and Add are enabled, as the
// others need a camera. On a row Add is the one disabled.
QMenu *CDeviceManageDlg::MakeMenu(int row)
{
    QMenu *menu = new QMenu(this);
    for (const Command &c : kCommands) {
        QAction *action = menu->addAction(QString::fromUtf8(c.text), this, c.run);
        SetCtrlId(action, c.menuId);
        if (row < 0)
            action->setEnabled(c.menuId == ID_DEVICE_MENU_SEARCH || c.menuId == ID_DEVICE_MENU_ADD);
        else if (c.menuId == ID_DEVICE_MENU_ADD)
            action->setEnabled(false);
    }
    CLanguage::TranslateMenu(menu, L"DEVICEPOPMENU", nullptr);
    return menu;
}

void CDeviceManageDlg::ShowMenu(const QPoint &at)
{
    QTreeWidgetItem *item = m_pList->itemAt(at);
    // exec returns once the menu has closed, so the pointer can delete it here and menus do not
    // pile up as children of the page.
    std::unique_ptr<QMenu> menu(MakeMenu(item ? m_pList->indexOfTopLevelItem(item) : -1));
    // The position is in the viewport's coordinates, as itemAt expects, so the viewport does the
    // mapping to the screen.
    menu->exec(m_pList->viewport()->mapToGlobal(at));
}

// An event returned from early stays accepted and does not travel on to the parent widgets.
void CDeviceManageDlg::keyPressEvent(QKeyEvent *event)
{
    // Enter and Escape do not close the tab.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape)
        return;
    QWidget::keyPressEvent(event);
}

} // namespace clientui

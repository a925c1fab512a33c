/*
 * Lists the network units of one server and lets the user add, modify, delete, map and unmap them.
 * Refresh copies the stored rows into m_Units, and the actions find their unit through the index
 * kept in each list row. Delete, map and unmap only send a request; the outcome comes back later
 * as a queued CServerEvents signal, is filtered by server id, and refreshes the list on success.
 * Deletes are also counted in m_Wait, which m_pWaitTimer polls in case no answer comes.
 */
#include "CNasConfigDlg.h"

#include <string.h>

#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "CMainFrame.h"
#include "CMySQLConfig.h"
#include "CNasUnitSetting.h"
#include "CReportCtrl.h"
#include "ConfigPageRules.h"
#include "RowList.h"
#include "UiCommon.h"
#include "UserRights.h"
#include "WindowHelpers.h"

namespace clientui {

namespace {

void ShowPrompt(QWidget *parent, const wchar_t *id, const wchar_t *text)
{
    ShowPromptBox(parent, id, text, nullptr, nullptr, BOX_OK);
}

} // namespace

CNasConfigDlg::CNasConfigDlg(clientcore::CMainFrame &frame, int serverId, QWidget *parent)
    : QDialog(parent), m_Frame(frame), m_nServerID(serverId),
      m_Clock([] { return std::chrono::steady_clock::now(); })
{
    SetCtrlId(this, IDD_NAS_CONFIG);
    QVBoxLayout *layout = new QVBoxLayout(this);
    m_pList = new CReportCtrl(this);
    SetCtrlId(m_pList, IDC_NAS_LIST);
    QPushButton *add = MakeCtrl<QPushButton>(this, IDC_NAS_ADD, "Add");
    QPushButton *modify = MakeCtrl<QPushButton>(this, IDC_NAS_MODIFY, "Modify");
    QPushButton *remove = MakeCtrl<QPushButton>(this, IDC_NAS_DELETE, "Delete");
    layout->addLayout(ButtonRow({add, modify, remove}));
    layout->addWidget(m_pList);
    resize(702, 423);
    connect(add, &QPushButton::clicked, this, &CNasConfigDlg::OnAdd);
    // The lambda calls OnModify with its default row; connected directly, the bool of clicked
    // would arrive as a row number.
    connect(modify, &QPushButton::clicked, this, [this] { OnModify(); });
    connect(remove, &QPushButton::clicked, this, &CNasConfigDlg::OnDelete);
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item, int) { OnModify(m_pList->indexOfTopLevelItem(item)); });
    m_pList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pList, &QWidget::customContextMenuRequested, this, &CNasConfigDlg::OnContextMenu);

    // The consumer thread emits; the list takes the answers on its own thread.
    clientcore::CServerEvents *events = &frame.ServerEvents();
    connect(events, &clientcore::CServerEvents::nasDeleteDone, this,
            [this](int id, int result) { OnDeleteNasDone(id, result); }, Qt::QueuedConnection);
    connect(events, &clientcore::CServerEvents::nasMapDone, this,
            [this](int id, int result) { OnMapNasDone(id, result); }, Qt::QueuedConnection);
    connect(events, &clientcore::CServerEvents::nasUnmapDone, this,
            [this](int id, int result) { OnUnmapNasDone(id, result); }, Qt::QueuedConnection);
    m_pWaitTimer = new QTimer(this);
    // The timer runs only while deletes are awaited. An expired wait is noticed at the next tick,
    // so up to about half a second late.
    m_pWaitTimer->setInterval(500);
    connect(m_pWaitTimer, &QTimer::timeout, this, &CNasConfigDlg::CheckDeleteWait);
    frame.Context().dialogs.Register(clientcore::DialogSlot::NasConfigDlg, this, serverId);

    TranslateWindow(this, L"QMNASCONFIG");
    m_pList->SetFullRowSelect(true);
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pList->SetExtraRowHeight(4);
    m_pList->InsertColumn(0, Prompt(L"100013", L"Unit"), Qt::AlignLeft, 100);
    m_pList->InsertColumn(1, Prompt(L"100014", L"Mapped"), Qt::AlignLeft, 100);
    m_pList->InsertColumn(2, Prompt(L"100015", L"Mapped in"), Qt::AlignLeft, 450);
    // The first fill comes last, because the rows put text into the three columns inserted above.
    Refresh();
}

CNasConfigDlg::~CNasConfigDlg()
{
    m_Frame.Context().dialogs.Unregister(clientcore::DialogSlot::NasConfigDlg, this);
}

void CNasConfigDlg::Refresh()
{
    m_pList->DeleteAllItems();
    m_Units.clear();
    // The list and m_Units are already empty here, so a missing database leaves an empty list and
    // not old rows.
    clientcore::CServerDatabases::Handle db = m_Frame.GetServerDB(m_nServerID, 0);
    if (!db)
        return;
    clientcore::RowList rows;
    if (!rows.list)
        return;
    db->DBGetAllNasMap(rows.list, nullptr, nullptr);
    // Copies are kept because rows lives only for this call.
    for (NasMapInfo *u : rows.RowPointers<NasMapInfo>())
        m_Units.push_back(*u);
    for (size_t i = 0; i < m_Units.size(); i++) {
        const NasMapInfo &u = m_Units[i];
        int row = m_pList->InsertItem(m_pList->GetItemCount(), QString::fromUtf8(u.MUnit));
        m_pList->SetItemText(row, 1, u.MMapped == 1 ? Prompt(L"600021", L"YES") : Prompt(L"600022", L"NO"));
        m_pList->SetItemText(row, 2, QString::fromUtf8(u.MMapPath));
        // Stored as index plus one, which leaves 0 to mean "no unit" in Unit.
        m_pList->SetItemData(row, (quintptr)(i + 1));
    }
}

// Turns a list row into its unit, or null for an invalid row or index. With three units, item data
// 3 gives m_Units[2], while 0 and 4 give null. The pointer leads into m_Units, so the next Refresh
// makes it invalid.
const NasMapInfo *CNasConfigDlg::Unit(int row) const
{
    quintptr index = m_pList->IsValidIndex(row) ? m_pList->GetItemData(row) : 0;
    return index > 0 && index <= m_Units.size() ? &m_Units[index - 1] : nullptr;
}

bool CNasConfigDlg::MayChange()
{
    // Both checks must pass: the right of the local user first, then the authority of the account
    // on this server.
    if (!CheckCmsUserRight(this))
        return false;
    // An account that cannot be read refuses as a viewer would.
    clientcore::SrvPageFacts facts = clientcore::ReadSrvPageFacts(m_Frame, m_nServerID);
    return CheckUserRight(facts.accountRead ? facts.authority : -1, this) != 0;
}

void CNasConfigDlg::RunUnitDialog(int mode, int nasId)
{
    CNasUnitSetting dialog(m_Frame, m_nServerID, mode, nasId, this);
    // The list is refreshed while the dialog is still open, so m_Units may be replaced before this
    // method returns.
    connect(&dialog, &CNasUnitSetting::unitsChanged, this, &CNasConfigDlg::Refresh);
    if (m_Runner)
        m_Runner(dialog);
    else
        dialog.exec();
}

void CNasConfigDlg::OnAdd()
{
    if (!m_Frame.GetServerDB(m_nServerID, 0) || !MayChange())
        return;
    RunUnitDialog(0, 0);
}

void CNasConfigDlg::OnModify(int row)
{
    if (!m_Frame.GetServerDB(m_nServerID, 0) || !MayChange())
        return;
    // The button gives no row, so the first selected one is used. A double click passes its own
    // row.
    if (row < 0)
        row = m_pList->GetNextSelectedItem(-1);
    const NasMapInfo *unit = Unit(row);
    if (!unit) {
        ShowPrompt(this, L"150014", L"Please select one network unit");
        return;
    }
    // The id is passed by value, so it outlives the unit pointer when the dialog causes a Refresh.
    RunUnitDialog(1, unit->MNasID);
}

void CNasConfigDlg::OnDelete()
{
    if (!m_Frame.GetServerDB(m_nServerID, 0) || !MayChange())
        return;
    // Copies, not pointers: while a message box is open, a queued answer can run Refresh and clear
    // m_Units.
    std::vector<NasMapInfo> chosen;
    for (int row = m_pList->GetNextSelectedItem(-1); row >= 0; row = m_pList->GetNextSelectedItem(row))
        if (const NasMapInfo *u = Unit(row))
            chosen.push_back(*u);
    if (chosen.empty()) {
        ShowPrompt(this, L"150014", L"Please select one network unit");
        return;
    }
    // One record drive in the selection stops the whole delete: with three units chosen and one of
    // them in use, no request is sent.
    for (const NasMapInfo &u : chosen)
        if (clientcore::IsRecordDrive(u.MUnit, m_RecordDrives)) {
            ShowPrompt(this, L"150026", L"The selected unit is configured as a record path, please cancel it first!");
            return;
        }
    if (ShowPromptBox(this, L"150015", L"Are you sure to delete the selected network unit(s)?", nullptr, nullptr,
                      BOX_YES_NO) != BOX_ANSWER_YES)
        return;
    // The rows stay until the server answers: it may refuse.
    for (const NasMapInfo &u : chosen)
        if (SendRequest(clientcore::NAS_OP_DELETE, u) == 0)
            m_Wait.Sent(m_Clock());
    // Only requests that were sent successfully are counted, so the timer stays off when none went
    // out.
    if (m_Wait.Waiting() > 0)
        m_pWaitTimer->start();
}

// Repeats the stored fields of the row in the request. The callers take 0 as sent; it does not
// mean that the server has done the work.
int CNasConfigDlg::SendRequest(int operation, const NasMapInfo &row)
{
    return m_Frame.Link().SendNasMapMsgToServer(
        m_nServerID, clientcore::BuildNasRequest(operation, row.MNasID, clientcore::NasInputOf(row)));
}

int CNasConfigDlg::MapUnit(int row)
{
    return SendMapChange(row, true);
}

int CNasConfigDlg::UnmapUnit(int row)
{
    return SendMapChange(row, false);
}

// Returns 0 when the request was sent, 1 when the unit is already in the wanted state, and -1 when
// the change is refused, the row has no unit or sending fails. With MMapped at 1, asking to map
// gives 1, while asking to unmap sends NAS_OP_UNMAP.
int CNasConfigDlg::SendMapChange(int row, bool map)
{
    if (!m_Frame.GetServerDB(m_nServerID, 0) || !MayChange())
        return -1;
    const NasMapInfo *unit = Unit(row);
    if (!unit)
        return -1;
    // Already in the asked state: nothing is sent.
    if ((unit->MMapped == 1) == map)
        return 1;
    return SendRequest(map ? clientcore::NAS_OP_MAP : clientcore::NAS_OP_UNMAP, *unit) == 0 ? 0 : -1;
}

void CNasConfigDlg::OnContextMenu(const QPoint &at)
{
    QTreeWidgetItem *item = m_pList->itemAt(at);
    if (!item)
        return;
    int row = m_pList->indexOfTopLevelItem(item);
    QMenu menu(this);
    QAction *map = menu.addAction(Prompt(L"569", L"Map Network Unit"));
    QAction *unmap = menu.addAction(Prompt(L"32935", L"Unmap Network Unit"));
    // An item view reports the position in viewport coordinates, so the viewport has to map it. A
    // dismissed menu returns null, which matches neither action.
    QAction *chosen = menu.exec(m_pList->viewport()->mapToGlobal(at));
    if (chosen == map)
        MapUnit(row);
    else if (chosen == unmap)
        UnmapUnit(row);
}

void CNasConfigDlg::ShowAnswer(int code, int result)
{
    clientcore::NasText t = clientcore::NasAnswerText(code, result);
    ShowTextBox(this, QString::fromWCharArray(t.id).toStdString().c_str(),
                clientcore::NasAnswerMessage(code, result, Prompt), QString(), BOX_OK);
}

void CNasConfigDlg::OnDeleteNasDone(int serverId, int result)
{
    // The server id is tested first, so an answer from another server does not use up one of the
    // awaited deletes.
    if (serverId != m_nServerID || !m_Wait.Answered())
        return;
    // After two deletes the first answer leaves the timer running, and the second stops it.
    if (m_Wait.Waiting() == 0)
        m_pWaitTimer->stop();
    if (result == 0) {
        // The list is refreshed before the prompt, so it is already up to date while the box is
        // open.
        Refresh();
        ShowPrompt(this, L"150021", L"Effect after reboot computer of server run!");
    } else {
        ShowAnswer(SRV_DELETE_NAS_DONE, result);
    }
}

void CNasConfigDlg::OnMapNasDone(int serverId, int result)
{
    // Map and unmap answers are not counted in m_Wait, so the server id is the only filter. A
    // failure shows its message and leaves the list as it is.
    if (serverId != m_nServerID)
        return;
    ShowAnswer(SRV_MAPPED_NAS_DONE, result);
    if (result == 0)
        Refresh();
}

void CNasConfigDlg::OnUnmapNasDone(int serverId, int result)
{
    if (serverId != m_nServerID)
        return;
    ShowAnswer(SRV_UNMAPPED_NAS_DONE, result);
    if (result == 0)
        Refresh();
}

void CNasConfigDlg::CheckDeleteWait()
{
    if (!m_Wait.Expired(m_Clock()))
        return;
    // Stopped before the box opens, because the box runs an event loop in which further ticks
    // would arrive.
    m_pWaitTimer->stop();
    Refresh();
    ShowTextBox(this, "", "The server did not answer the delete; the list shows its units as stored.", QString(),
                BOX_OK);
}

} // namespace clientui

/*
 * Shows a camera's patrols and lets the user start, stop, edit or delete the selected one. A
 * request goes out through the base page, its answer comes back as a queued tourList signal, and
 * FillPatrolList turns it into m_Rows, which ShowRows copies to the list. List row i stands for
 * m_Rows[i], so the button handlers look up the patrol there. Call, Stop and Delete change m_Rows
 * at once without waiting for a reply, while Set reloads the list from the server.
 */
#include "PtzPatrolDlg.h"

#include "PtzPatrolEditDlg.h"
#include "UiCommon.h"
#include "WindowHelpers.h"

namespace clientui {


PtzPatrolDlg::PtzPatrolDlg(clientcore::CMainFrame &frame, QWidget *parent)
    : PtzListPage(frame, IDC_PATROL_LIST, parent)
{
    m_pCall = MakeButton(IDC_PATROL_CALL, 15, "Call");
    m_pStop = MakeButton(IDC_PATROL_STOP, 61, "Stop");
    m_pSet = MakeButton(IDC_PATROL_SET, 107, "Set");
    m_pDelete = MakeButton(IDC_PATROL_DELETE, 153, "Del");
    m_pList->InsertColumn(0, "No.", Qt::AlignLeft, 40);
    m_pList->InsertColumn(1, "Path", Qt::AlignLeft, 136);
    connect(m_pList, &QTreeWidget::itemSelectionChanged, this, &PtzPatrolDlg::OnRowSelected);
    // Clicking the row that is already selected raises no selection change, so the click is
    // connected too and brings the buttons up to date.
    connect(m_pList, &QTreeWidget::itemClicked, this, [this] { OnRowSelected(); });
    connect(m_pCall, &QPushButton::clicked, this, &PtzPatrolDlg::OnCall);
    connect(m_pStop, &QPushButton::clicked, this, &PtzPatrolDlg::OnStop);
    connect(m_pSet, &QPushButton::clicked, this, &PtzPatrolDlg::OnSet);
    connect(m_pDelete, &QPushButton::clicked, this, &PtzPatrolDlg::OnDelete);
    // The queued connection runs the lambda from this page's event loop, and using the page as
    // context drops the connection when it is destroyed.
    connect(&frame.ServerEvents(), &clientcore::CServerEvents::tourList, this,
            [this](int serverId, TourListAnswer a) { FillPatrolList(serverId, a); }, Qt::QueuedConnection);
    frame.Context().dialogs.Register(clientcore::DialogSlot::PatrolDlg, this);
    ApplyLanguage();
    LayoutList();
}

PtzPatrolDlg::~PtzPatrolDlg()
{
    m_Frame.Context().dialogs.Unregister(clientcore::DialogSlot::PatrolDlg, this);
}

QPushButton *PtzPatrolDlg::Button(int id) const
{
    switch (id) {
    case IDC_PATROL_CALL: return m_pCall;
    case IDC_PATROL_STOP: return m_pStop;
    case IDC_PATROL_SET: return m_pSet;
    case IDC_PATROL_DELETE: return m_pDelete;
    default: return nullptr;
    }
}

void PtzPatrolDlg::HideButtons()
{
    m_pCall->hide();
    m_pStop->hide();
    m_pSet->hide();
    m_pDelete->hide();
}

void PtzPatrolDlg::ApplyLanguage()
{
    m_pCall->setToolTip(Prompt(L"900104", L"Call"));
    m_pStop->setToolTip(Prompt(L"690002", L"Stop"));
    m_pSet->setToolTip(Prompt(L"900105", L"Set"));
    m_pDelete->setToolTip(Prompt(L"900106", L"Delete"));
    // The translated path label is written into each row's text, so a language change has to
    // rebuild the rows as well as the tooltips. The constructor relies on this call for its first
    // list.
    if (m_nCameraId > 0 && m_nServerId > 0)
        RequestPatrolList();
    else
        ShowDefaultList();
    ApplyFont();
}

void PtzPatrolDlg::ShowDefaultList()
{
    // Forgetting the outstanding requests keeps a late answer from replacing the default rows.
    m_Track.Forget();
    HideButtons();
    m_Rows = clientcore::DefaultPatrolRows();
    ShowRows();
}

void PtzPatrolDlg::RequestPatrolList(bool force)
{
    HideButtons();
    if (!m_bPtz) {
        ShowDefaultList();
        return;
    }
    SendListRequest(PTZ_KIND_TOURS, force);
}

void PtzPatrolDlg::FillPatrolList(int serverId, const TourListAnswer &a)
{
    // The check comes before Completed changes the tracking state. An outdated answer is still
    // counted as completed but leaves the rows alone.
    bool newest = m_Track.IsNewest(serverId);
    m_Track.Completed(serverId);
    if (!newest)
        return;
    m_Track.ClearPending();
    if (a.nResult != 0)
        HideButtons();
    m_Rows = clientcore::PatrolRowsOf(a);
    ShowRows();
}

void PtzPatrolDlg::ShowRows()
{
    QString label = Prompt(L"951000", L"Path");
    m_pList->DeleteAllItems();
    int i = 0;
    for (const clientcore::PtzPatrolRow &r : m_Rows) {
        m_pList->InsertItem(i, QString::number(r.nPatrol));
        m_pList->SetItemText(i, 1, QString("%1 %2").arg(label).arg(r.nPatrol));
        m_pList->SetItemData(i, (quintptr)(i + 1));
        i++;
    }
}

// Returns an index into m_Rows, or -1 when there is nothing to act on. A lost connection only
// hides the buttons; the prompt to select a patrol appears only while connected.
int PtzPatrolDlg::SelectedRow()
{
    if (!Connected()) {
        HideButtons();
        return -1;
    }
    int row = m_pList->GetNextSelectedItem(-1);
    if (row < 0 || row >= (int)m_Rows.size()) {
        ShowPromptBox(this, L"951001", L"Please select one patrol.", nullptr, nullptr);
        return -1;
    }
    return row;
}

void PtzPatrolDlg::OnRowSelected()
{
    if (!Connected()) {
        HideButtons();
        return;
    }
    int row = m_pList->GetNextSelectedItem(-1);
    if (row < 0 || row >= (int)m_Rows.size() || m_nCameraId < 0 || m_nServerId < 0 || !m_bPtz)
        return;
    const clientcore::PtzPatrolRow &r = m_Rows[(size_t)row];
    // A running patrol shows Stop, Del and Set; an existing idle one shows Call, Del and Set; an
    // empty slot shows Set alone.
    m_pStop->setVisible(r.bExists && r.bRunning);
    m_pCall->setVisible(r.bExists && !r.bRunning);
    m_pDelete->setVisible(r.bExists);
    m_pSet->show();
}

void PtzPatrolDlg::OnCall()
{
    int row = SelectedRow();
    if (row < 0)
        return;
    clientcore::SendPtzCommand(m_Frame.Link(), {m_nServerId, m_nCameraId, clientcore::PTZ_START_PATROL, m_Rows[(size_t)row].nPatrol});
    m_pCall->hide();
    m_pStop->show();
    // Keeping the flag in step with the buttons makes a later click on this row offer Stop again,
    // as OnRowSelected reads it from here.
    m_Rows[(size_t)row].bRunning = true;
}

void PtzPatrolDlg::OnStop()
{
    int row = SelectedRow();
    if (row < 0)
        return;
    clientcore::SendPtzCommand(m_Frame.Link(), {m_nServerId, m_nCameraId, clientcore::PTZ_STOP_PATROL, m_Rows[(size_t)row].nPatrol});
    m_pCall->show();
    m_pStop->hide();
    m_Rows[(size_t)row].bRunning = false;
}

void PtzPatrolDlg::OnSet()
{
    int row = SelectedRow();
    if (row < 0)
        return;
    {
        // The inner scope destroys the editor, and so unregisters it, before the list is requested
        // again. Its event loop can deliver a list answer that replaces m_Rows, so row must not be
        // used after exec.
        CEditPatrolDlg editor(m_Frame, m_nCameraId, m_nServerId, m_Rows[(size_t)row].nPatrol,
                              m_Rows[(size_t)row].bExists ? 1 : 0, this);
        if (m_EditorHook)
            m_EditorHook(editor);
        editor.exec();
    }
    // However the editor ended, the list shows the server's state after it.
    m_Track.ClearPending();
    RequestPatrolList(true);
}

void PtzPatrolDlg::OnDelete()
{
    int row = SelectedRow();
    if (row < 0)
        return;
    clientcore::PtzPatrolRow &r = m_Rows[(size_t)row];
    if (r.bExists) {
        clientcore::SendPtzCommand(m_Frame.Link(), {m_nServerId, m_nCameraId, clientcore::PTZ_DELETE_PATROL, r.nPatrol});
        // The row stays in the list as an empty slot, and Set stays as it was, so the patrol can
        // be created again.
        r.bExists = false;
        r.bRunning = false;
    }
    m_pCall->hide();
    m_pStop->hide();
    m_pDelete->hide();
}

} // namespace clientui

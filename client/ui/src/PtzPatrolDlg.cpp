#include "PtzPatrolDlg.h"

#include <QPainter>

#include "PtzPatrolEditDlg.h"
#include "UiCommon.h"
#include "WindowHelpers.h"

namespace clientui {

namespace {

const QColor kBackground(229, 237, 240);

QPushButton *MakeButton(QWidget *parent, unsigned id, int x, const char *text)
{
    QPushButton *b = new QPushButton(QString::fromUtf8(text), parent);
    SetCtrlId(b, id);
    b->setGeometry(x, 30, 38, 30);
    b->hide();
    return b;
}

} // namespace

PtzPatrolDlg::PtzPatrolDlg(clientcore::CMainFrame &frame, QWidget *parent)
    : QWidget(parent), m_Frame(frame), m_Clock([] { return std::chrono::steady_clock::now(); })
{
    m_pCall = MakeButton(this, IDC_PATROL_CALL, 15, "Call");
    m_pStop = MakeButton(this, IDC_PATROL_STOP, 61, "Stop");
    m_pSet = MakeButton(this, IDC_PATROL_SET, 107, "Set");
    m_pDelete = MakeButton(this, IDC_PATROL_DELETE, 153, "Del");
    m_pList = new CReportCtrl(this);
    SetCtrlId(m_pList, IDC_PATROL_LIST);
    m_pList->SetFullRowSelect(true);
    m_pList->InsertColumn(0, "No.", Qt::AlignLeft, 40);
    m_pList->InsertColumn(1, "Path", Qt::AlignLeft, 136);
    connect(m_pList, &QTreeWidget::itemSelectionChanged, this, &PtzPatrolDlg::OnRowSelected);
    connect(m_pList, &QTreeWidget::itemClicked, this, [this] { OnRowSelected(); });
    connect(m_pCall, &QPushButton::clicked, this, &PtzPatrolDlg::OnCall);
    connect(m_pStop, &QPushButton::clicked, this, &PtzPatrolDlg::OnStop);
    connect(m_pSet, &QPushButton::clicked, this, &PtzPatrolDlg::OnSet);
    connect(m_pDelete, &QPushButton::clicked, this, &PtzPatrolDlg::OnDelete);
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

bool PtzPatrolDlg::Connected()
{
    return m_nServerId > 0 && m_Frame.GetServerDB(m_nServerId, 1) != nullptr;
}

void PtzPatrolDlg::HideButtons()
{
    m_pCall->hide();
    m_pStop->hide();
    m_pSet->hide();
    m_pDelete->hide();
}

void PtzPatrolDlg::SetServerId(int serverId, int quiet)
{
    m_nServerId = serverId;
    if (quiet != 0)
        return;
    if (m_nCameraId < 1 || m_nServerId <= 0) {
        m_bPtz = false;
        ShowDefaultList();
    } else {
        RequestPatrolList(true);
    }
}

void PtzPatrolDlg::ApplyLanguage()
{
    m_pCall->setToolTip(Prompt(L"900104", L"Call"));
    m_pStop->setToolTip(Prompt(L"690002", L"Stop"));
    m_pSet->setToolTip(Prompt(L"900105", L"Set"));
    m_pDelete->setToolTip(Prompt(L"900106", L"Delete"));
    if (m_nCameraId > 0 && m_nServerId > 0)
        RequestPatrolList();
    else
        ShowDefaultList();
    if (CLanguage::GetLangID() == KOREAN_LANGUAGE_ID)
        for (QWidget *w : findChildren<QWidget *>())
            w->setFont(AppFont());
}

void PtzPatrolDlg::LayoutList()
{
    m_pList->setGeometry(0, 30 + 30 + 10, width(), std::max(0, height() - 70));
}

void PtzPatrolDlg::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayoutList();
}

void PtzPatrolDlg::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), kBackground);
}

void PtzPatrolDlg::ShowDefaultList()
{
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
    auto now = m_Clock();
    if (!force && m_Track.Blocks(now))
        return;
    if (m_Frame.Link().SendGetPtzListMsgToServer(m_nServerId, PTZ_KIND_TOURS, m_nCameraId) != 0) {
        ShowDefaultList();
        return;
    }
    m_Track.Sent(m_nServerId, now);
}

void PtzPatrolDlg::FillPatrolList(int serverId, const TourListAnswer &a)
{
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
    m_Frame.Link().SendIpcControlMsgToServer(m_nServerId, clientcore::PTZ_START_PATROL, m_nCameraId,
                                             m_Rows[(size_t)row].nPatrol, "");
    m_pCall->hide();
    m_pStop->show();
    m_Rows[(size_t)row].bRunning = true;
}

void PtzPatrolDlg::OnStop()
{
    int row = SelectedRow();
    if (row < 0)
        return;
    m_Frame.Link().SendIpcControlMsgToServer(m_nServerId, clientcore::PTZ_STOP_PATROL, m_nCameraId,
                                             m_Rows[(size_t)row].nPatrol, "");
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
        m_Frame.Link().SendIpcControlMsgToServer(m_nServerId, clientcore::PTZ_DELETE_PATROL, m_nCameraId, r.nPatrol,
                                                 "");
        r.bExists = false;
        r.bRunning = false;
    }
    m_pCall->hide();
    m_pStop->hide();
    m_pDelete->hide();
}

} // namespace clientui

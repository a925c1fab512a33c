/*
 * Shows a camera's presets and lets the user call, store, delete or rename them. Answers can
 * arrive in several parts, which FillPresetList feeds to m_Model until it reports a rebuilt list
 * for ShowRows to display. Each row carries a pointer to its own heap PresetRecord, which tells
 * the handlers whether the preset is stored. Storing, deleting or renaming a preset is followed by
 * a forced request, so the list again comes from the server.
 */
#include "PtzPresetDlg.h"

#include <QMenu>

#include "RenamePtzPresetDlg.h"
#include "UiCommon.h"
#include "WindowHelpers.h"

namespace clientui {

namespace {

// Allocated for each row by ShowRows and kept only as a number in the item data. The list does not
// free it; FreeRecords does.
struct PresetRecord {
    int nPreset;
    int bSet;
};

} // namespace

PtzPresetDlg::PtzPresetDlg(clientcore::CMainFrame &frame, QWidget *parent)
    : PtzListPage(frame, IDC_PRESET_LIST, parent)
{
    m_pCall = MakeButton(IDC_PRESET_CALL, 35, "Call");
    m_pSet = MakeButton(IDC_PRESET_SET, 85, "Set");
    m_pDelete = MakeButton(IDC_PRESET_DELETE, 135, "Del");
    m_pList->InsertColumn(0, "No.", Qt::AlignLeft, 40);
    m_pList->InsertColumn(1, "Name", Qt::AlignLeft, 136);
    m_pList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pList, &QTreeWidget::itemSelectionChanged, this, &PtzPresetDlg::OnRowSelected);
    connect(m_pList, &QTreeWidget::itemClicked, this, [this] { OnRowSelected(); });
    connect(m_pList, &QWidget::customContextMenuRequested, this, &PtzPresetDlg::OnContextMenu);
    connect(m_pCall, &QPushButton::clicked, this, &PtzPresetDlg::OnCall);
    connect(m_pSet, &QPushButton::clicked, this, &PtzPresetDlg::OnSet);
    connect(m_pDelete, &QPushButton::clicked, this, &PtzPresetDlg::OnDelete);
    // The consumer thread emits; the page takes the answer on its own thread.
    connect(&frame.ServerEvents(), &clientcore::CServerEvents::presetList, this,
            [this](int serverId, PresetListAnswer a) { FillPresetList(serverId, a); }, Qt::QueuedConnection);
    frame.Context().dialogs.Register(clientcore::DialogSlot::PresetDlg, this);
    ApplyLanguage();
    LayoutList();
}

PtzPresetDlg::~PtzPresetDlg()
{
    m_Frame.Context().dialogs.Unregister(clientcore::DialogSlot::PresetDlg, this);
    // The list is a child widget that the QWidget destructor deletes after this body, so its item
    // data can still be read here.
    FreeRecords();
}

// Leaves the freed pointers in the items. The rows, or the list itself, must go right afterwards,
// before anything reads their data.
void PtzPresetDlg::FreeRecords()
{
    for (int i = 0; i < m_pList->GetItemCount(); i++)
        delete reinterpret_cast<PresetRecord *>(m_pList->GetItemData(i));
}

QPushButton *PtzPresetDlg::Button(int id) const
{
    switch (id) {
    case IDC_PRESET_CALL: return m_pCall;
    case IDC_PRESET_SET: return m_pSet;
    case IDC_PRESET_DELETE: return m_pDelete;
    default: return nullptr;
    }
}

clientcore::PtzPresetTexts PtzPresetDlg::Texts() const
{
    clientcore::PtzPresetTexts t;
    t.label = Prompt(L"950003", L"Preset").toStdString();
    t.ownModelName = [](int index) {
        // The first own-model index gives text id 955001, the next one 955002, and so on.
        std::wstring id = std::to_wstring(955000 + index - (clientcore::PTZ_OWN_MODEL_FIRST - 1));
        return Prompt(id.c_str(), L"Preset").toStdString();
    };
    return t;
}

void PtzPresetDlg::HideButtons()
{
    m_pCall->hide();
    m_pSet->hide();
    m_pDelete->hide();
}

void PtzPresetDlg::ApplyLanguage()
{
    m_pCall->setToolTip(Prompt(L"900104", L"Call"));
    m_pSet->setToolTip(Prompt(L"900105", L"Set"));
    m_pDelete->setToolTip(Prompt(L"900106", L"Delete"));
    if (m_nCameraId > 0 && m_nServerId > 0)
        RequestPresetList();
    else
        ShowDefaultList();
    ApplyFont();
}

void PtzPresetDlg::ShowDefaultList()
{
    // A late answer for an earlier selection is not this list's any more.
    m_Track.Forget();
    m_Model.Reset();
    m_Model.SetDefault(Texts());
    HideButtons();
    ShowRows();
}

// The names are cleared only when a request can go out, using the same condition as
// SendListRequest. A repeat that is held back therefore leaves alone what earlier parts have
// already delivered.
void PtzPresetDlg::RequestPresetList(bool force)
{
    HideButtons();
    if (!m_bPtz) {
        ShowDefaultList();
        return;
    }
    // Every request starts its names from nothing: no earlier camera's or
    // deleted preset's name survives into the new list.
    if (force || !m_Track.Blocks(m_Clock()))
        m_Model.Reset();
    SendListRequest(PTZ_KIND_PRESETS, force);
}

void PtzPresetDlg::FillPresetList(int serverId, const PresetListAnswer &a)
{
    // An answer ends with part 2 or with any error. Completed is called only then, so a request
    // answered in several parts counts once, even when it is outdated and its contents are
    // ignored.
    bool complete = a.nResult != 0 || a.nPart == 2;
    if (!m_Track.IsNewest(serverId)) {
        if (complete)
            m_Track.Completed(serverId);
        return;
    }
    m_Track.ClearPending();
    // Feed returns false while the rows are not ready, and the old list stays on screen. Rows that
    // do not come from a reply hide the buttons, as with the default list.
    bool rebuilt = m_Model.Feed(a, m_bOwnModel, Texts());
    if (complete)
        m_Track.Completed(serverId);
    if (rebuilt) {
        if (!m_Model.FromReply())
            HideButtons();
        ShowRows();
    }
}

void PtzPresetDlg::ShowRows()
{
    // The records go first, since the item data holds the only pointers to them and deleting the
    // items would leak them.
    FreeRecords();
    m_pList->setUpdatesEnabled(false);
    m_pList->DeleteAllItems();
    int i = 0;
    for (const clientcore::PtzPresetRow &r : m_Model.Rows()) {
        m_pList->InsertItem(i, QString::asprintf("%03d", r.nPreset));
        m_pList->SetItemText(i, 1, QString::fromUtf8(r.name.c_str()));
        m_pList->SetItemData(i, reinterpret_cast<quintptr>(new PresetRecord{r.nPreset, r.bSet ? 1 : 0}));
        i++;
    }
    m_pList->setUpdatesEnabled(true);
}

// Set is offered for any selected row, but Call and Del need a preset that is already stored.
void PtzPresetDlg::OnRowSelected()
{
    if (!Connected()) {
        HideButtons();
        return;
    }
    int row = m_pList->GetNextSelectedItem(-1);
    if (row < 0 || m_nCameraId < 0 || m_nServerId < 0 || !m_bPtz)
        return;
    const PresetRecord *rec = reinterpret_cast<const PresetRecord *>(m_pList->GetItemData(row));
    m_pSet->show();
    m_pCall->setVisible(rec && rec->bSet);
    m_pDelete->setVisible(rec && rec->bSet);
}

// Returns the preset number, or -1 without a connection or a selection. rowOut is optional and is
// written only on success.
int PtzPresetDlg::SelectedPreset(int *rowOut)
{
    if (!Connected()) {
        HideButtons();
        return -1;
    }
    int row = m_pList->GetNextSelectedItem(-1);
    if (row < 0) {
        ShowPromptBox(this, L"950006", L"Please select one preset.", nullptr, nullptr);
        return -1;
    }
    if (rowOut)
        *rowOut = row;
    // The number is read back from the padded first column: "007" gives 7.
    return m_pList->GetItemText(row, 0).toInt();
}

void PtzPresetDlg::OnCall()
{
    int preset = SelectedPreset();
    if (preset > 0)
        clientcore::SendPtzCommand(m_Frame.Link(), {m_nServerId, m_nCameraId, clientcore::PTZ_GOTO_PRESET, preset});
}

void PtzPresetDlg::OnSet()
{
    int preset = SelectedPreset();
    if (preset <= 0)
        return;
    clientcore::SendPtzCommand(m_Frame.Link(), {m_nServerId, m_nCameraId, clientcore::PTZ_SET_PRESET, preset});
    m_pCall->show();
    m_pDelete->show();
    m_Track.ClearPending();
    // The request follows the command directly, without waiting for a reply to it. It is forced
    // because a recent request could otherwise hold it back.
    RequestPresetList(true);
}

void PtzPresetDlg::OnDelete()
{
    int preset = SelectedPreset();
    if (preset <= 0)
        return;
    clientcore::SendPtzCommand(m_Frame.Link(), {m_nServerId, m_nCameraId, clientcore::PTZ_DELETE_PRESET, preset});
    m_pCall->hide();
    m_pDelete->hide();
    m_pSet->show();
    m_Track.ClearPending();
    RequestPresetList(true);
}

void PtzPresetDlg::OnContextMenu(const QPoint &at)
{
    OnRowSelected();
    int row = m_pList->GetNextSelectedItem(-1);
    const PresetRecord *rec = row >= 0 ? reinterpret_cast<const PresetRecord *>(m_pList->GetItemData(row)) : nullptr;
    if (!rec || !rec->bSet)
        return;
    QMenu menu(this);
    QAction *rename = menu.addAction(Prompt(L"32938", L"Rename"));
    SetCtrlId(rename, ID_PRESET_RENAME);
    CLanguage::TranslateMenu(&menu, L"PTZPRESETPOPMENU", nullptr);
    // A dismissed menu returns null and so never equals rename. Only the row number is passed on,
    // because an answer arriving while the menu is open may have replaced the records.
    if (menu.exec(m_pList->viewport()->mapToGlobal(at)) == rename)
        RenameRow(row);
}

// Returns true once the rename dialog has been shown, even if the user cancels it. The row is
// checked here again, so an invalid index or a preset that is not stored gives false.
bool PtzPresetDlg::RenameRow(int row)
{
    const PresetRecord *rec =
        m_pList->IsValidIndex(row) ? reinterpret_cast<const PresetRecord *>(m_pList->GetItemData(row)) : nullptr;
    if (!rec || !rec->bSet)
        return false;
    RenamePtzPresetDlg dlg(m_Frame, m_nCameraId, m_nServerId, rec->nPreset, this);
    // The dialog's event loop can deliver a list answer that frees rec, so it must not be read
    // from here on.
    if (dlg.exec() == QDialog::Accepted) {
        m_Track.ClearPending();
        RequestPresetList(true);
    }
    return true;
}

} // namespace clientui

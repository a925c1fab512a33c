/*
 * Modal editor for the points of one patrol. The constructor asks the server for the points, and
 * FillPatrolPoints loads them into m_Points, with m_TimeTexts holding the displayed time text of
 * each point. The list is a view of these two, and the controls under it edit the selected row and
 * redraw it through ShowRow. Any change to the number or order of points must be made in both
 * containers. OK sends the points as one request, and the dialog then stays open until
 * OnModifyPatrolReply reports the result.
 */
#include "PtzPatrolEditDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>

#include "UiCommon.h"
#include "WindowHelpers.h"

namespace clientui {

namespace {

QPushButton *MakeButton(QWidget *parent, unsigned id, const QString &caption, const QString &tip)
{
    QPushButton *b = new QPushButton(caption, parent);
    SetCtrlId(b, id);
    b->setToolTip(tip);
    return b;
}

} // namespace

CEditPatrolDlg::CEditPatrolDlg(clientcore::CMainFrame &frame, int cameraId, int serverId, int patrol, int exists,
                               QWidget *parent)
    : QDialog(parent), m_Frame(frame), m_nCameraId(cameraId), m_nServerId(serverId), m_nPatrol(patrol),
      m_bExists(exists)
{
    setWindowTitle("Edit Patrol");
    QGridLayout *grid = new QGridLayout(this);
    m_pList = new CReportCtrl(this);
    SetCtrlId(m_pList, IDC_PATROL_POINTS);
    m_pList->SetFullRowSelect(true);
    m_pList->InsertColumn(0, Prompt(L"960007", L"No."), Qt::AlignLeft, 60);
    m_pList->InsertColumn(1, Prompt(L"960004", L"Preset"), Qt::AlignLeft, 65);
    m_pList->InsertColumn(2, Prompt(L"960005", L"Time"), Qt::AlignLeft, 70);
    m_pList->InsertColumn(3, Prompt(L"960006", L"Speed"), Qt::AlignLeft, 70);
    grid->addWidget(m_pList, 0, 0, 1, 4);
    m_pNumber = new QLabel(this);
    SetCtrlId(m_pNumber, IDC_PATROL_POINT_NO);
    m_pPreset = new QComboBox(this);
    SetCtrlId(m_pPreset, IDC_PATROL_PRESET);
    m_pSpeed = new QComboBox(this);
    SetCtrlId(m_pSpeed, IDC_PATROL_SPEED);
    m_pTime = new QLineEdit(this);
    SetCtrlId(m_pTime, IDC_PATROL_TIME);
    // Nine digits give at most 999999999, which still fits a 32-bit int.
    m_pTime->setMaxLength(9);
    grid->addWidget(m_pNumber, 1, 0);
    grid->addWidget(m_pPreset, 1, 1);
    grid->addWidget(m_pTime, 1, 2);
    grid->addWidget(m_pSpeed, 1, 3);
    m_pAdd = MakeButton(this, IDC_PATROL_ADD, "+", Prompt(L"960000", L"Add"));
    m_pDelete = MakeButton(this, IDC_PATROL_REMOVE, QString::fromUtf8("\xC3\x97"), Prompt(L"960001", L"Delete"));
    m_pUp = MakeButton(this, IDC_PATROL_UP, QString::fromUtf8("\xE2\x86\x91"), Prompt(L"960002", L"Up"));
    m_pDown = MakeButton(this, IDC_PATROL_DOWN, QString::fromUtf8("\xE2\x86\x93"), Prompt(L"960003", L"Down"));
    QHBoxLayout *edit = new QHBoxLayout;
    for (QPushButton *b : {m_pAdd, m_pDelete, m_pUp, m_pDown})
        edit->addWidget(b);
    grid->addLayout(edit, 2, 0, 1, 4);
    QPushButton *ok = MakeCtrl<QPushButton>(this, 1, "OK");
    QPushButton *cancel = MakeCtrl<QPushButton>(this, 2, "Cancel");
    grid->addLayout(ButtonRow({ok, cancel}), 3, 0, 1, 4);

    // Selected returns -1 when the selection becomes empty; SelectRow then returns early and the
    // edit controls keep their last contents.
    connect(m_pList, &QTreeWidget::itemSelectionChanged, this, [this] { SelectRow(Selected()); });
    connect(m_pPreset, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CEditPatrolDlg::OnPresetChosen);
    connect(m_pSpeed, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CEditPatrolDlg::OnSpeedChosen);
    connect(m_pTime, &QLineEdit::textEdited, this, &CEditPatrolDlg::OnTimeEdited);
    connect(m_pAdd, &QPushButton::clicked, this, &CEditPatrolDlg::OnAdd);
    connect(m_pDelete, &QPushButton::clicked, this, &CEditPatrolDlg::OnDelete);
    connect(m_pUp, &QPushButton::clicked, this, &CEditPatrolDlg::OnUp);
    connect(m_pDown, &QPushButton::clicked, this, &CEditPatrolDlg::OnDown);
    connect(ok, &QPushButton::clicked, this, &CEditPatrolDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    TranslateWindow(this, L"QMEDITPATROLDLG");

    auto &events = frame.ServerEvents();
    connect(&events, &clientcore::CServerEvents::tourPoints, this,
            [this](int serverId, TourPointsAnswer a) { FillPatrolPoints(serverId, a); }, Qt::QueuedConnection);
    connect(&events, &clientcore::CServerEvents::setTourDone, this,
            [this](int serverId, int result) { OnModifyPatrolReply(serverId, result); }, Qt::QueuedConnection);
    frame.Context().dialogs.Register(clientcore::DialogSlot::EditPatrolDlg, this, serverId);
    // The points are requested last, after the signals are connected, so that the answer finds a
    // receiver.
    frame.Link().SendGetTourPointsMsgToServer(serverId, cameraId, patrol);
}

CEditPatrolDlg::~CEditPatrolDlg()
{
    m_Frame.Context().dialogs.Unregister(clientcore::DialogSlot::EditPatrolDlg, this);
}

QPushButton *CEditPatrolDlg::Button(int id) const
{
    switch (id) {
    case IDC_PATROL_ADD: return m_pAdd;
    case IDC_PATROL_REMOVE: return m_pDelete;
    case IDC_PATROL_UP: return m_pUp;
    case IDC_PATROL_DOWN: return m_pDown;
    default: return nullptr;
    }
}

int CEditPatrolDlg::Selected() const
{
    return m_pList->GetNextSelectedItem(-1);
}

// An answer from another server, or one that m_Points does not accept, leaves the current edits
// untouched. Otherwise the time texts are rebuilt before ShowPoints, because ShowRow indexes them
// by row.
void CEditPatrolDlg::FillPatrolPoints(int serverId, const TourPointsAnswer &a)
{
    if (serverId != m_nServerId || !m_Points.Fill(a))
        return;
    m_TimeTexts.clear();
    for (const TourPoint &p : m_Points.Points())
        m_TimeTexts.push_back(QString::number(p.nTime));
    ShowPoints();
}

// Result 0 closes the dialog through reject; the patrol page ignores the dialog code and reloads
// its list either way. With any other result the dialog stays open with the edits in place, so the
// user can try again.
void CEditPatrolDlg::OnModifyPatrolReply(int serverId, int result)
{
    if (serverId != m_nServerId)
        return;
    m_bWaiting = false;
    if (result == 0) {
        reject();
        return;
    }
    ShowPromptBox(this, L"951002", L"Failed to modify patrol information.", nullptr, nullptr);
}

// Needs an existing list item, a point and a time text at this row. The time column shows the
// stored text, not the number held in the point.
void CEditPatrolDlg::ShowRow(int row)
{
    const TourPoint &p = m_Points.At(row);
    m_pList->SetItemText(row, 0, QString::number(row + 1));
    m_pList->SetItemText(row, 1, QString::number(p.nPreset));
    m_pList->SetItemText(row, 2, m_TimeTexts[(size_t)row]);
    m_pList->SetItemText(row, 3, QString::number(p.nSpeed));
}

void CEditPatrolDlg::ShowPoints()
{
    int keep = Selected();
    // Clearing and refilling the list would otherwise raise selection changes and run SelectRow
    // against a half-built list.
    m_pList->blockSignals(true);
    m_pList->DeleteAllItems();
    for (int i = 0; i < m_Points.Count(); i++) {
        m_pList->InsertItem(i, QString::number(i + 1));
        ShowRow(i);
    }
    m_pList->blockSignals(false);
    // The selection is restored by index, not by point. It is skipped when nothing was selected or
    // the list has become too short.
    if (keep >= 0 && keep < m_Points.Count())
        SelectRow(keep);
}

void CEditPatrolDlg::Renumber()
{
    for (int i = 0; i < m_pList->GetItemCount(); i++)
        m_pList->SetItemText(i, 0, QString::number(i + 1));
}

// Makes the row current and loads its point into the edit controls. It is both the handler of
// selection changes and a direct call from the move and refill code.
void CEditPatrolDlg::SelectRow(int row)
{
    if (row < 0 || row >= m_Points.Count())
        return;
    // When the row is already the first selected one, the selection is left alone, so a multiple
    // selection survives for OnDelete. Otherwise signals are blocked, or changing the selection
    // would call this method again.
    if (Selected() != row) {
        m_pList->blockSignals(true);
        m_pList->clearSelection();
        m_pList->SetItemSelected(row, true);
        m_pList->blockSignals(false);
    }
    const TourPoint &p = m_Points.At(row);
    // Clearing and filling the combo boxes raises currentIndexChanged. Without this flag, adding
    // the first entry "1" to the empty preset box would write preset 1 into the point being shown.
    m_bFilling = true;
    m_pNumber->setText(Prompt(L"960007", L"No.") + QString::number(row + 1));
    m_pPreset->clear();
    for (int n = 1; n <= clientcore::PTZ_PRESET_COUNT; n++)
        m_pPreset->addItem(QString::number(n));
    int at = m_pPreset->findText(QString::number(p.nPreset));
    // A preset outside the offered range shows the first entry, but the point keeps its own value
    // until the user picks another.
    m_pPreset->setCurrentIndex(at < 0 ? 0 : at);
    m_pSpeed->clear();
    for (int n = clientcore::PATROL_SPEED_MIN; n <= clientcore::PATROL_SPEED_MAX; n++)
        m_pSpeed->addItem(QString::number(n));
    at = m_pSpeed->findText(QString::number(p.nSpeed));
    m_pSpeed->setCurrentIndex(at < 0 ? 0 : at);
    // Works on a copy: "15s" is shown as "15" while the stored text keeps its suffix. setText does
    // not raise textEdited, so this never reaches OnTimeEdited.
    m_pTime->setText(QString(m_TimeTexts[(size_t)row]).remove('s'));
    m_bFilling = false;
    m_pUp->setEnabled(row > 0);
    // With three points, row 2 is the last: 2 < 2 is false, so Down is disabled.
    m_pDown->setEnabled(row < m_Points.Count() - 1);
}

void CEditPatrolDlg::OnPresetChosen()
{
    int row = Selected();
    if (m_bFilling || row < 0)
        return;
    m_Points.SetPreset(row, m_pPreset->currentText().toInt());
    ShowRow(row);
}

void CEditPatrolDlg::OnSpeedChosen()
{
    int row = Selected();
    if (m_bFilling || row < 0)
        return;
    m_Points.SetSpeed(row, m_pSpeed->currentText().toInt());
    ShowRow(row);
}

// The point gets the parsed number, while the text is kept exactly as typed for the list. The edit
// box is not rewritten, so the cursor stays where the user is typing.
void CEditPatrolDlg::OnTimeEdited(const QString &text)
{
    int row = Selected();
    if (m_bFilling || row < 0)
        return;
    m_Points.SetTime(row, clientcore::PatrolTimeOf(text));
    m_TimeTexts[(size_t)row] = text;
    ShowRow(row);
}

// Appends a point at the end without selecting it. The button is disabled as soon as the limit is
// reached, and also when m_Points refuses the point.
void CEditPatrolDlg::OnAdd()
{
    if (!m_Points.Add()) {
        m_pAdd->setEnabled(false);
        return;
    }
    m_pDelete->setEnabled(true);
    // The text must be added before ShowRow, which reads it at the new index.
    m_TimeTexts.push_back(QString::number(clientcore::PATROL_TIME_DEFAULT));
    int row = m_Points.Count() - 1;
    m_pList->InsertItem(row, QString::number(row + 1));
    ShowRow(row);
    if (m_Points.Count() >= clientcore::PATROL_POINTS_MAX)
        m_pAdd->setEnabled(false);
}

void CEditPatrolDlg::OnDelete()
{
    if (m_Points.Count() == 0) {
        m_pDelete->setEnabled(false);
        return;
    }
    m_pAdd->setEnabled(true);
    std::vector<int> rows;
    // Each call continues after the row found last, which collects every selected row until -1
    // ends the loop.
    for (int r = m_pList->GetNextSelectedItem(-1); r >= 0; r = m_pList->GetNextSelectedItem(r))
        rows.push_back(r);
    if (rows.empty()) {
        ShowPromptBox(this, L"960008", L"Please select one preset.", nullptr, nullptr);
        return;
    }
    if (ShowPromptBox(this, L"960009", L"Are you sure to delete the selected preset(s)?", nullptr, nullptr,
                      BOX_YES_NO) != BOX_ANSWER_YES)
        return;
    m_Points.Remove(rows);
    std::sort(rows.begin(), rows.end());
    // Erasing from the highest index down keeps the remaining ones valid. For rows 1 and 3,
    // erasing 1 first would move the text of row 3 to index 2.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        m_TimeTexts.erase(m_TimeTexts.begin() + *it);
    // Without this, ShowPoints would restore the old index and select whichever point has moved
    // into it.
    m_pList->clearSelection();
    ShowPoints();
}

// The first row and an empty selection are ignored. The time text is swapped along with the point,
// and selecting the new row lets repeated clicks carry the same point upward and updates the arrow
// buttons.
void CEditPatrolDlg::OnUp()
{
    int row = Selected();
    if (row <= 0)
        return;
    int to = m_Points.MoveUp(row);
    std::swap(m_TimeTexts[(size_t)row], m_TimeTexts[(size_t)to]);
    ShowRow(row);
    ShowRow(to);
    Renumber();
    SelectRow(to);
}

void CEditPatrolDlg::OnDown()
{
    int row = Selected();
    if (row < 0 || row >= m_Points.Count() - 1)
        return;
    int to = m_Points.MoveDown(row);
    std::swap(m_TimeTexts[(size_t)row], m_TimeTexts[(size_t)to]);
    ShowRow(row);
    ShowRow(to);
    Renumber();
    SelectRow(to);
}

// An empty list ends the dialog directly, and for a patrol that never existed nothing is sent.
// Otherwise the existence flag goes into the request, and a send result of 0 means that a reply is
// now awaited.
void CEditPatrolDlg::OnOK()
{
    if (m_Points.Count() == 0) {
        // An emptied patrol is deleted at once; no reply is awaited.
        if (m_bExists)
            clientcore::SendPtzCommand(m_Frame.Link(), {m_nServerId, m_nCameraId, clientcore::PTZ_DELETE_PATROL, m_nPatrol});
        accept();
        return;
    }
    if (m_Frame.Link().SendTourMsgToServer(m_nServerId, m_Points.Request(m_bExists != 0, m_nCameraId, m_nPatrol)) == 0)
        m_bWaiting = true;
}

} // namespace clientui

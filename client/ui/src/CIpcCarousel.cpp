/*
 * Lists the stored carousel plans and lets the user add, edit, delete, start or stop them. The
 * table behind m_Plans is the truth: Refill rebuilds the list from it after each accepted edit and
 * after a delete, and every row carries its plan id as item data. Starting and stopping go out
 * through the optional callbacks in m_Carousel, and both close the dialog as accepted.
 */
#include "CIpcCarousel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "CMainFrame.h"
#include "CPollingDlg.h"
#include "CReportCtrl.h"
#include "ClientDebugPrint.h"
#include "UiCommon.h"
#include "WindowHelpers.h"

using namespace clientcore;

namespace clientui {

CIpcCarousel::CIpcCarousel(CMainFrame &frame, Carousel carousel, QWidget *parent)
    : QDialog(parent), m_Frame(frame), m_Plans(frame.LocalDB()), m_Carousel(std::move(carousel)),
      m_pList(new CReportCtrl(this))
{
    setWindowTitle("Carousel Setting");
    SetCtrlId(m_pList, IDC_CAROUSEL_LIST);
    QVBoxLayout *layout = new QVBoxLayout(this);
    layout->addWidget(m_pList);
    QPushButton *add = MakeCtrl<QPushButton>(this, IDC_CAROUSEL_NEW, "New");
    QPushButton *edit = MakeCtrl<QPushButton>(this, IDC_CAROUSEL_EDIT, "Edit");
    QPushButton *del = MakeCtrl<QPushButton>(this, IDC_CAROUSEL_DEL, "Del");
    QPushButton *start = MakeCtrl<QPushButton>(this, IDC_CAROUSEL_START, "Start");
    QPushButton *stop = MakeCtrl<QPushButton>(this, IDC_CAROUSEL_STOP, "Stop");
    layout->addLayout(ButtonRow({add, edit, del, start, stop}));
    connect(add, &QPushButton::clicked, this, &CIpcCarousel::OnNew);
    // -1 means the button was used, so OnEdit takes the selected row; a double click passes its
    // own row.
    connect(edit, &QPushButton::clicked, this, [this] { OnEdit(-1); });
    connect(del, &QPushButton::clicked, this, &CIpcCarousel::OnDelete);
    connect(start, &QPushButton::clicked, this, &CIpcCarousel::OnStart);
    connect(stop, &QPushButton::clicked, this, &CIpcCarousel::OnStop);
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { OnEdit(m_pList->indexOfTopLevelItem(item)); });
    resize(600, 360);

    m_pList->InsertColumn(0, Prompt(L"640000", L"Index"), Qt::AlignLeft, 50);
    m_pList->InsertColumn(1, Prompt(L"640001", L"Carousel Name"), Qt::AlignLeft, 200);
    // The interval is stored and used in seconds.
    m_pList->InsertColumn(2, Prompt(L"640002", L"Interval(s)"), Qt::AlignLeft, 150);
    m_pList->InsertColumn(3, Prompt(L"640003", L"Enable"), Qt::AlignLeft, 130);
    m_pList->SetFullRowSelect(true);
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pList->SetEmptyText(Prompt(L"600020", L"There are no items yet!"));
    Refill();
    TranslateWindow(this, L"CAROUSELCFGDLG");
}

// Turns a list row into its plan id, or -1 for a row that does not exist. The Index column is no
// id: plans 4 and 9 are shown as 1 and 2, and PlanAt(1) gives 9.
int CIpcCarousel::PlanAt(int row) const
{
    return m_pList->IsValidIndex(row) ? int(m_pList->GetItemData(row)) : -1;
}

void CIpcCarousel::Refill()
{
    m_pList->DeleteAllItems();
    int number = 1;
    for (const CarouselRow &plan : m_Plans.All()) {
        const int row = m_pList->InsertItem(m_pList->GetItemCount(), QString::number(number++));
        m_pList->SetItemText(row, 1, QString::fromUtf8(plan.MCarouselName));
        m_pList->SetItemText(row, 2, QString::asprintf("%d", plan.MInterval));
        m_pList->SetItemText(row, 3, plan.MIsDefault == 1 ? Prompt(L"600021", L"YES") : Prompt(L"600022", L"NO"));
        m_pList->SetItemData(row, quintptr(plan.MCarouselID));
    }
}

void CIpcCarousel::OnNew()
{
    // Plan id 0 opens the setup dialog for a new plan.
    CPollingDlg setup(m_Frame, 0, this);
    if (setup.exec() == QDialog::Accepted)
        Refill();
}

// With several rows selected and no row given, the first selected one is edited.
void CIpcCarousel::OnEdit(int row)
{
    if (row < 0) {
        row = m_pList->GetNextSelectedItem(-1);
        if (row < 0) {
            ShowPromptBox(this, L"300003", L"Please select one item.", nullptr, nullptr, BOX_OK);
            return;
        }
    }
    // An id of 0 would open the dialog for a new plan instead, so only positive ids go on.
    const int id = PlanAt(row);
    if (id <= 0)
        return;
    CPollingDlg setup(m_Frame, id, this);
    if (setup.exec() == QDialog::Accepted)
        Refill();
}

void CIpcCarousel::OnDelete()
{
    if (m_pList->GetSelectedCount() == 0) {
        ShowPromptBox(this, L"300003", L"Please select one item.", nullptr, nullptr, BOX_OK);
        return;
    }
    if (ShowPromptBox(this, L"300001", L"Are you sure to delete these items?", nullptr, nullptr, BOX_YES_NO) !=
        BOX_ANSWER_YES)
        return;
    // Rows stay in the list while the loop runs, so PlanAt still finds the id for the log line;
    // Delete returns 0 on success.
    for (int row = m_pList->GetItemCount() - 1; row >= 0; row--)
        if (m_pList->IsItemSelected(row) && m_Plans.Delete(PlanAt(row)) != 0)
            ClientDebugPrint(1, "carousel plan %d could not be deleted", PlanAt(row));
    // What the table holds now, so a failed delete is not shown as done.
    Refill();
}

// Starts the first selected plan after marking it enabled in the table. With nothing selected, or
// when the selected plan can no longer be read, the general start callback runs instead, without a
// plan.
void CIpcCarousel::OnStart()
{
    const int row = m_pList->GetNextSelectedItem(-1);
    CarouselRow plan = {};
    const bool chosen = row >= 0 && m_Plans.Get(PlanAt(row), &plan);
    if (chosen) {
        m_Plans.Enable(plan.MCarouselID);
        if (m_Carousel.startPlan)
            m_Carousel.startPlan(m_Plans.StartOf(plan));
    } else if (m_Carousel.start) {
        m_Carousel.start();
    }
    m_pList->DeleteAllItems();
    accept();
}

void CIpcCarousel::OnStop()
{
    if (m_Carousel.stop)
        m_Carousel.stop();
    m_pList->DeleteAllItems();
    accept();
}

} // namespace clientui

/*
 * Shows found devices as table rows, each with a tick, text cells and the record's own user name
 * and password controls. The record's address is kept in the tick cell, and both Record and the
 * click handling find their way back from a row through it. Prepare has to run before rows are
 * added, because it creates the columns that FillRow writes to. Reorder rebuilds the rows around
 * the same controls, so what was typed in them stays.
 */
#include "CDeviceList.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>

#include "UiCommon.h"

namespace clientui {

namespace {

struct Column {
    const wchar_t *id;
    const wchar_t *text;
    int width;
};
// The order here is the column order: FillRow addresses cells by position, and kUserColumn and
// kPasswordColumn must match it. A null id gives an empty header.
const Column kColumns[] = {
    {nullptr, L"", 20},
    {L"600010", L"IP Address", 120},
    {L"600011", L"Port", 80},
    {L"600012", L"User Name", 140},
    {L"600013", L"Password", 120},
    {L"000000", L"MAC", 120},
    {L"600016", L"Model", 100},
};
const int kUserColumn = 3;
const int kPasswordColumn = 4;

// A cell's widget holding one of the row's controls. The view deletes its
// cell widgets with their rows (later, whatever their parent then), so the
// control sits in a holder and leaves it before the rows go.
QWidget *Holder(QWidget *control)
{
    QWidget *holder = new QWidget;
    QHBoxLayout *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(control);
    // A control coming back from Reorder was hidden there, and a hidden widget stays hidden in its
    // new parent until shown.
    control->show();
    return holder;
}

QTableWidgetItem *Cell(const QString &text)
{
    QTableWidgetItem *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

CDeviceList::CDeviceList(QWidget *parent) : QTableWidget(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    verticalHeader()->hide();
}

void CDeviceList::Prepare()
{
    setColumnCount(int(std::size(kColumns)));
    for (int c = 0; c < columnCount(); c++) {
        const Column &col = kColumns[c];
        QTableWidgetItem *header = new QTableWidgetItem(col.id ? Prompt(col.id, col.text) : QString());
        header->setTextAlignment(c == 0 ? Qt::AlignHCenter : Qt::AlignLeft);
        setHorizontalHeaderItem(c, header);
        setColumnWidth(c, col.width);
    }
    // The tick column keeps its width.
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(DEVICE_LIST_ROW_HEIGHT);
}

int CDeviceList::AddRow(SearchDeviceItem *item)
{
    int row = rowCount();
    insertRow(row);
    FillRow(row, item);
    return row;
}

void CDeviceList::FillRow(int row, SearchDeviceItem *item)
{
    // Not user-checkable: the list's own press handling toggles it once.
    QTableWidgetItem *tick = Cell("0");
    tick->setCheckState(Qt::Unchecked);
    // Only the address is stored, so the record must stay alive as long as its row can be asked
    // for it.
    tick->setData(Qt::UserRole, QVariant::fromValue(quintptr(item)));
    setItem(row, 0, tick);
    setItem(row, 1, Cell(QString::fromUtf8(item->info.MOnvifIP)));
    setItem(row, 2, Cell(QString::number(item->info.MOnvifPort)));
    setItem(row, 5, Cell(QString::fromUtf8(item->info.MMac)));
    setItem(row, 6, Cell(QString::fromUtf8(item->info.MModel)));
    // A record without a control leaves that cell empty.
    if (item->user)
        setCellWidget(row, kUserColumn, Holder(item->user));
    if (item->password)
        setCellWidget(row, kPasswordColumn, Holder(item->password));
}

SearchDeviceItem *CDeviceList::Record(int row) const
{
    QTableWidgetItem *tick = item(row, 0);
    return tick ? reinterpret_cast<SearchDeviceItem *>(tick->data(Qt::UserRole).value<quintptr>()) : nullptr;
}

bool CDeviceList::Ticked(int row) const
{
    QTableWidgetItem *tick = item(row, 0);
    return tick && tick->checkState() == Qt::Checked;
}

void CDeviceList::SetTicked(int row, bool ticked)
{
    // The check state and the cell text are changed together, so a ticked row reads "1" and an
    // unticked one "0", the text FillRow starts with. A row without a tick cell is ignored.
    if (QTableWidgetItem *tick = item(row, 0)) {
        tick->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
        tick->setText(ticked ? "1" : "0");
    }
}

// Ticks live only in the rows, so they are collected by record before the rows go. With A ticked
// and B not, the order B, A collects false, true and the new rows get them in that sequence. A
// record that had no row comes back unticked, and a row whose record is not in the order is
// dropped.
void CDeviceList::Reorder(const std::vector<SearchDeviceItem *> &order)
{
    std::vector<bool> ticks;
    for (SearchDeviceItem *record : order) {
        bool ticked = false;
        for (int r = 0; r < rowCount(); r++)
            if (Record(r) == record)
                ticked = Ticked(r);
        ticks.push_back(ticked);
        // Out of their holders first: the removed rows take the holders.
        for (QWidget *control : {(QWidget *)record->user.data(), (QWidget *)record->password.data()})
            if (control) {
                control->hide();
                // The list itself becomes the parent for the moment, so the control has an owner
                // between its old holder and the new one.
                control->setParent(this);
            }
    }
    setRowCount(0);
    for (size_t i = 0; i < order.size(); i++)
        SetTicked(AddRow(order[i]), ticks[i]);
}

void CDeviceList::Clear()
{
    // Controls still in their holders are deleted along with the rows; unlike Reorder, nothing is
    // taken out first.
    setRowCount(0);
}

void CDeviceList::mousePressEvent(QMouseEvent *event)
{
    // Other buttons give row -1 and so never change a tick, but they still reach the base class
    // for selection.
    int row = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint().y()) : -1;
    if (SearchDeviceItem *record = row >= 0 ? Record(row) : nullptr) {
        // A row of an existing camera stays ticked; any other click toggles.
        SetTicked(row, record->state == 1 ? true : !Ticked(row));
        viewport()->update();
    }
    QTableWidget::mousePressEvent(event);
}

void CDeviceList::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The row is looked up before the base class runs, since slots on its double-click signals may
    // change the rows.
    int row = rowAt(event->position().toPoint().y());
    QTableWidget::mouseDoubleClickEvent(event);
    if (row >= 0)
        emit rowDoubleClicked(row);
}

} // namespace clientui

#include "CDeviceListForNvr.h"

#include <QHeaderView>
#include <QResizeEvent>

namespace clientui {

namespace {

// The cell widget: exactly the cell, holding one of the row's controls at the
// list's place for it. It asks for no height of its own, so the row height
// stays the list's, and it gives the control back before a sort takes the
// row out (the view deletes cell widgets with their row).
class CellHolder : public QWidget {
public:
    CellHolder(QWidget *control, int column) : m_pControl(control), m_nColumn(column)
    {
        control->setParent(this);
        control->show();
    }
    QSize sizeHint() const override { return QSize(0, 0); }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (!m_pControl)
            return;
        // One pixel up and left over the grid line; column 5's control a row
        // line shorter than the combo boxes, whose lists drop below the cell.
        QSize cell = event->size();
        int height = m_nColumn == 5 ? cell.height() - 1 : cell.height();
        m_pControl->setGeometry(-1, -1, cell.width() - 1, height);
    }

private:
    QPointer<QWidget> m_pControl;
    int m_nColumn;
};

const int kControlColumns[] = {4, 5, 6};

QPointer<QWidget> &Control(DeviceRowRecord &record, int column)
{
    return column == 4 ? record.control4 : column == 5 ? record.control5 : record.control6;
}

} // namespace

CDeviceListForNvr::CDeviceListForNvr(QWidget *parent) : CConfigList(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    header()->setMinimumSectionSize(0);
    connect(header(), &QHeaderView::sectionCountChanged, this, [this](int, int count) {
        if (count > 0)
            header()->setSectionResizeMode(0, QHeaderView::Fixed);
    });
}

void CDeviceListForNvr::SetItemHeight(int height)
{
    m_nItemHeight = height;
    doItemsLayout();
}

int CDeviceListForNvr::RowHeight() const
{
    return m_nItemHeight >= 1 ? m_nItemHeight : CConfigList::RowHeight();
}

bool CDeviceListForNvr::SetRowRecord(int row, DeviceRowRecord *record)
{
    if (!SetItemData(row, quintptr(record)))
        return false;
    PlaceControls(row);
    return true;
}

void CDeviceListForNvr::PlaceControls(int row)
{
    DeviceRowRecord *record = RowRecord(row);
    if (!record)
        return;
    for (int column : kControlColumns) {
        QWidget *control = Control(*record, column);
        if (control && column < GetColumnCount())
            setItemWidget(topLevelItem(row), column, new CellHolder(control, column));
    }
}

void CDeviceListForNvr::PressCheck(int row)
{
    DeviceRowRecord *record = RowRecord(row);
    if (record && record->fixed) {
        SetItemText(row, 0, "1");
        return;
    }
    CConfigList::PressCheck(row);
    SetItemText(row, 0, GetCheck(row) ? "1" : "0");
}

void CDeviceListForNvr::RowsAboutToMove()
{
    for (int row = 0; row < GetItemCount(); row++) {
        DeviceRowRecord *record = RowRecord(row);
        for (int column : kControlColumns) {
            QWidget *control = record ? Control(*record, column).data() : nullptr;
            if (control) {
                control->hide();
                control->setParent(viewport());
            }
        }
    }
}

void CDeviceListForNvr::RowsMoved()
{
    for (int row = 0; row < GetItemCount(); row++)
        PlaceControls(row);
}

} // namespace clientui

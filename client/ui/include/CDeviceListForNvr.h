// The device search dialogs' list: a check per row, shown also as the text
// "1" or "0" of column 0, which cannot be resized, and up to three live
// controls in each row over the cells of columns 4, 5 and 6 (combo boxes over
// 4 and 6). The controls ride on their cells as Qt's cell widgets, so
// scrolling, the wheel, sorting and column resizes never leave one at an old
// place.
#ifndef CLIENTUI_CDEVICELISTFORNVR_H
#define CLIENTUI_CDEVICELISTFORNVR_H

#include <QPointer>
#include <QWidget>

#include "CConfigList.h"

namespace clientui {

// A row's record (its user data): the owning dialog makes the controls and
// the record and frees the record; the list takes the controls into the row's
// cells, so they go with the row.
struct DeviceRowRecord {
    QPointer<QWidget> control4, control5, control6;
    const void *fixed = nullptr; // non-null: the user cannot change the row's check
};

class CDeviceListForNvr : public CConfigList {
    Q_OBJECT

public:
    explicit CDeviceListForNvr(QWidget *parent = nullptr);

    // At least 1: every row that high, whatever the font.
    void SetItemHeight(int height);
    int RowHeight() const override;

    // Sets the row's user data to the record and puts its controls over
    // their cells.
    bool SetRowRecord(int row, DeviceRowRecord *record);
    DeviceRowRecord *RowRecord(int row) const { return reinterpret_cast<DeviceRowRecord *>(GetItemData(row)); }
    // Before rows are taken out to be put back in another order: their
    // controls leave the cells (SetRowRecord places them again).
    void TakeControlsOut() { RowsAboutToMove(); }

protected:
    void PressCheck(int row) override;
    void RowsAboutToMove() override;
    void RowsMoved() override;

private:
    void PlaceControls(int row);

    int m_nItemHeight = 0;
};

} // namespace clientui

#endif

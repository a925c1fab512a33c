// The camera search's list: a table with a tick per row (column 0, whose
// text is "1" or "0" as the tick) and each row's user box and password edit
// as the cells of columns 3 and 4. A row found already among the server's
// cameras (state 1) stays ticked whatever is clicked. UI thread only.
#ifndef CLIENTUI_CDEVICELIST_H
#define CLIENTUI_CDEVICELIST_H

#include <vector>

#include <QPointer>
#include <QTableWidget>

#include "DBRecords.h"

class QComboBox;
class QLineEdit;

namespace clientui {

// One found device: the row's record, owned by the dialog. The list holds
// its controls in the row's cells.
struct SearchDeviceItem {
    QPointer<QComboBox> user;      // 3001: editable, "admin", "root", "operator"
    QPointer<QLineEdit> password;  // 3002: password style
    int state = 0;                 // 0 new, 1 already a camera of the server
    int checkId = -1;              // the MCheckID of this row's request while one is open
    OnvifSearchInfo info = {};
};

enum {
    DEVICE_LIST_USER_ID = 3001,
    DEVICE_LIST_PASSWORD_ID = 3002,
    DEVICE_LIST_ROW_HEIGHT = 24,
};

class CDeviceList : public QTableWidget {
    Q_OBJECT

public:
    explicit CDeviceList(QWidget *parent = nullptr);

    // The columns, row height and styles (the dialog's InitList).
    void Prepare();
    // A row at the end for the record, its controls in their cells.
    int AddRow(SearchDeviceItem *item);
    SearchDeviceItem *Record(int row) const;
    bool Ticked(int row) const;
    void SetTicked(int row, bool ticked);
    // The rows again in this order (records already in the list).
    void Reorder(const std::vector<SearchDeviceItem *> &order);
    // Every row gone, its controls with it.
    void Clear();

signals:
    // A double click on a row, for the dialog's toggle.
    void rowDoubleClicked(int row);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void FillRow(int row, SearchDeviceItem *item);
};

} // namespace clientui

#endif

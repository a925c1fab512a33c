// The report list of the configuration lists: it never draws the focus cell
// in column 0 (the check column).
#ifndef CLIENTUI_CCONFIGLIST_H
#define CLIENTUI_CCONFIGLIST_H

#include "CReportCtrl.h"

namespace clientui {

class CConfigList : public CReportCtrl {
    Q_OBJECT

public:
    explicit CConfigList(QWidget *parent = nullptr) : CReportCtrl(parent) {}
    bool DrawsFocusCell(int column) const override { return column != 0 && CReportCtrl::DrawsFocusCell(column); }
};

} // namespace clientui

#endif

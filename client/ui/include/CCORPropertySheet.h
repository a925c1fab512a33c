// The sheet of the main view's pages and of the PTZ pages: pages under the
// gradient tab bar, each tab's caption retitled keeping its "(...)" part.
#ifndef CLIENTUI_CCORPROPERTYSHEET_H
#define CLIENTUI_CCORPROPERTYSHEET_H

#include <QTabWidget>

#include "CExTabCtrl.h"

namespace clientui {

class CCORPropertySheet : public QTabWidget {
    Q_OBJECT

public:
    explicit CCORPropertySheet(QWidget *parent = nullptr);
    CExTabCtrl *TabCtrl() const { return m_pTabs; }
    // A new caption for the tab: the title, followed by the old caption's part
    // from its first "(" when it has one. An index outside the tabs does nothing.
    void SetPageTitle(int index, const QString &title);

private:
    CExTabCtrl *m_pTabs;
};

} // namespace clientui

#endif

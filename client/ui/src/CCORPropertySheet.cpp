/*
 * A tab widget that uses its own coloured tab bar and lets a page be retitled by index.
 */
#include "CCORPropertySheet.h"

#include "ControlRules.h"

namespace clientui {

CCORPropertySheet::CCORPropertySheet(QWidget *parent) : QTabWidget(parent), m_pTabs(new CExTabCtrl(this))
{
    setTabBar(m_pTabs);
    m_pTabs->SetBkColor(QColor(162, 184, 207));
    m_pTabs->SetTabColors(QColor(216, 232, 255), QColor(130, 160, 190));
    m_pTabs->setUsesScrollButtons(true);
    setDocumentMode(true);
}

void CCORPropertySheet::SetPageTitle(int index, const QString &title)
{
    // An index outside the pages is ignored; otherwise PageTitle combines the current and new
    // titles.
    if (index < 0 || index >= count())
        return;
    setTabText(index, clientcore::PageTitle(tabText(index), title));
}

} // namespace clientui

/*
 * Runs a dialog of pages that are opened lazily and applied together. A row change in the list and
 * a direct SetActivePage call take the same path, which opens the page on first showing and keeps
 * the list and the stack in step. Pages report edits through SetModified, which makes the sheet
 * recompute its Apply button. Apply and OK both go through ApplyPages, and OK closes the dialog
 * only when it returns true.
 */
#include "CCameraSheet.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace clientui {

CCameraPage::CCameraPage(CCameraSheet &sheet, clientcore::CMainFrame &frame, int serverId, QWidget *parent)
    : QWidget(parent), m_Sheet(sheet), m_Frame(frame), m_nSrvID(serverId)
{
}

void CCameraPage::SetModified(bool modified)
{
    m_bModified = modified;
    m_Sheet.PageModified();
}

CCameraSheet::CCameraSheet(const QString &title, int addIpc, int editIpcId, bool withApply, QWidget *parent)
    : QDialog(parent), m_nAddIpc(addIpc), m_nEditIpcId(editIpcId)
{
    setWindowTitle(title);
    m_pList = new QListWidget(this);
    m_pList->setFixedWidth(120);
    m_pStack = new QStackedWidget(this);
    QDialogButtonBox *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    if (withApply) {
        m_pApply = buttons->addButton(QDialogButtonBox::Apply);
        m_pApply->setEnabled(false);
        connect(m_pApply, &QPushButton::clicked, this, [this] { ApplyPages(); });
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &CCameraSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CCameraSheet::reject);
    connect(m_pList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            SetActivePage(row);
    });

    QHBoxLayout *pages = new QHBoxLayout;
    pages->addWidget(m_pList);
    pages->addWidget(m_pStack, 1);
    QVBoxLayout *all = new QVBoxLayout(this);
    all->addLayout(pages, 1);
    all->addWidget(buttons);
}

void CCameraSheet::AddPage(CCameraPage *page)
{
    page->setParent(m_pStack);
    m_Pages.append(page);
    m_pStack->addWidget(page);
    m_pList->addItem(page->Caption());
}

CCameraPage *CCameraSheet::Page(int index) const
{
    return index >= 0 && index < m_Pages.size() ? m_Pages[index] : nullptr;
}

void CCameraSheet::SetActivePage(int index)
{
    CCameraPage *page = Page(index);
    if (!page)
        return;
    m_nActive = index;
    if (!page->m_bOpened) {
        // Set before the call, so a SetActivePage for this page from within OnInitDialog doesn't
        // open it a second time.
        page->m_bOpened = true;
        page->OnInitDialog();
    }
    m_pStack->setCurrentWidget(page);
    // Selecting the row emits currentRowChanged, which re-enters this method; by then the row
    // equals index, so it stops there.
    if (m_pList->currentRow() != index)
        m_pList->setCurrentRow(index);
}

void CCameraSheet::PageModified()
{
    if (!m_pApply)
        return;
    bool any = false;
    for (CCameraPage *page : m_Pages)
        any = any || page->m_bModified;
    m_pApply->setEnabled(any);
}

bool CCameraSheet::ApplyPages()
{
    for (int i = 0; i < m_Pages.size(); i++) {
        CCameraPage *page = m_Pages[i];
        if (!page->m_bOpened)
            continue;
        // Pages before a refusing one have already applied and later ones are not asked. If page 1
        // of 0 to 2 refuses, the modified flags stay as they are and the next try starts again at
        // page 0.
        if (!page->OnApply()) {
            SetActivePage(i);
            return false;
        }
    }
    for (CCameraPage *page : m_Pages)
        page->m_bModified = false;
    PageModified();
    return true;
}

void CCameraSheet::accept()
{
    if (ApplyPages())
        QDialog::accept();
}

} // namespace clientui

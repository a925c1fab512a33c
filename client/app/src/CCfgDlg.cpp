/*
 * Stands in the window tree as a placeholder until Host puts the real configuration page in its
 * place. Calls are first recorded or handled by the placeholder base and then passed on to the
 * page if there is one, so they are valid before Host and after Unhost. Show and hide events take
 * the same path and tell the page when it becomes active or inactive.
 */
#include "CCfgDlg.h"

#include "CConfigPage.h"
#include "CMainFrame.h"
#include "CSrvCfgPage.h"

namespace deskview {

CCfgDlg::CCfgDlg(QWidget *parent)
    : CTreePagePlaceholder("Config", "the device and server configuration work", parent)
{
}

CCfgDlg::~CCfgDlg()
{
    // Deletes the page while this object's own members still exist, instead of leaving it to the
    // base class's clean-up of child widgets. After an earlier Unhost this does nothing.
    Unhost();
}

void CCfgDlg::Host(clientcore::CMainFrame &frame)
{
    // A repeated call keeps the existing page, with its state and its signal connections.
    if (m_pPage)
        return;
    m_pPage = new clientui::CConfigPage(frame, frame.Devices(), this);
    // Signal is chained to signal, so listeners connect to this dialog and need not know whether a
    // page exists. The links end when the page is deleted, so hosting again does not double them.
    connect(m_pPage, &clientui::CConfigPage::liveReopenStreams, this, &CCfgDlg::liveReopenStreams);
    connect(m_pPage, &clientui::CConfigPage::liveRefreshRequested, this, &CCfgDlg::liveRefreshRequested);
    ShowInstead(m_pPage);
}

void CCfgDlg::Unhost()
{
    delete m_pPage;
    // The null pointer turns forwarding off and lets Host build a new page.
    m_pPage = nullptr;
}

void CCfgDlg::UpdateTreeCtrl(int kind, int id)
{
    Record("UpdateTreeCtrl", kind, id);
    if (m_pPage)
        m_pPage->UpdateTreeCtrl(kind, id);
}

void CCfgDlg::ShowSrvCfgPage(int serverId)
{
    Record("ShowSrvCfgPage", serverId);
    if (m_pPage)
        m_pPage->ShowSrvCfgPage(serverId);
}

void CCfgDlg::ShowNvrDevManagement(int argument)
{
    Record("ShowNvrDevManagement", argument);
    if (m_pPage)
        m_pPage->ShowNvrDevManagement(argument);
}

void CCfgDlg::RefreshCurrentPage(int serverId)
{
    // The request is recorded even when it goes no further: with server 4 shown, a call for server
    // 7 stops at the comparison below.
    Record("RefreshCurrentPage", serverId);
    // Only the shown server's page reads its cameras again: another
    // server's reload leaves the operator's unsaved edits alone.
    clientui::CSrvCfgPage *page = m_pPage ? m_pPage->ServerPage() : nullptr;
    if (page && page->Server() == serverId)
        page->RefreshCurrentPage();
}

// Null when no page is hosted or the page has no server page at the moment, so callers must check
// the result. ApplyButton follows the same rule.
clientui::CMotionDecDlg *CCfgDlg::MotionPage() const
{
    return m_pPage && m_pPage->ServerPage() ? m_pPage->ServerPage()->MotionPage() : nullptr;
}

QPushButton *CCfgDlg::ApplyButton() const
{
    return m_pPage && m_pPage->ServerPage() ? m_pPage->ServerPage()->ApplyButton() : nullptr;
}

void CCfgDlg::ApplyLanguage()
{
    Record("ApplyLanguage");
    if (m_pPage)
        m_pPage->ApplyLanguage();
}

void CCfgDlg::ServerManagementCommand(int command)
{
    Record("ServerManagementCommand", command);
    if (m_pPage)
        m_pPage->ServerManagementCommand(command);
}

void CCfgDlg::AddGroupToTree(int groupId, const QString &name)
{
    // The base is told first, page or no page, so its record of the tree does not depend on when
    // Host runs. The other tree edits below keep this order.
    CTreePagePlaceholder::AddGroupToTree(groupId, name);
    if (m_pPage)
        m_pPage->AddGroupToTree(groupId, name);
}

void CCfgDlg::RenameGroupInTree(int groupId, const QString &name)
{
    CTreePagePlaceholder::RenameGroupInTree(groupId, name);
    if (m_pPage)
        m_pPage->RenameGroupInTree(groupId, name);
}

void CCfgDlg::DeleteGroupFromTree(int groupId)
{
    CTreePagePlaceholder::DeleteGroupFromTree(groupId);
    if (m_pPage)
        m_pPage->DeleteGroupFromTree(groupId);
}

void CCfgDlg::AddServerToTree(int groupId, int serverId, const QString &name)
{
    CTreePagePlaceholder::AddServerToTree(groupId, serverId, name);
    if (m_pPage)
        m_pPage->AddServerToTree(groupId, serverId, name);
}

void CCfgDlg::RenameServerInTree(int serverId, const QString &name)
{
    CTreePagePlaceholder::RenameServerInTree(serverId, name);
    if (m_pPage)
        m_pPage->RenameServerInTree(serverId, name);
}

void CCfgDlg::DeleteServerFromTree(int groupId, int serverId)
{
    CTreePagePlaceholder::DeleteServerFromTree(groupId, serverId);
    if (m_pPage)
        m_pPage->DeleteServerFromTree(groupId, serverId);
}

void CCfgDlg::MoveServerInTree(int serverId, int oldGroupId, int newGroupId)
{
    CTreePagePlaceholder::MoveServerInTree(serverId, oldGroupId, newGroupId);
    if (m_pPage)
        m_pPage->MoveServerInTree(serverId, oldGroupId, newGroupId);
}

void CCfgDlg::showEvent(QShowEvent *event)
{
    CTreePagePlaceholder::showEvent(event);
    if (m_pPage)
        m_pPage->OnSetActive();
}

void CCfgDlg::hideEvent(QHideEvent *event)
{
    // Counterpart of showEvent: the page hears OnKillActive when the dialog is hidden, after the
    // base has handled the event.
    CTreePagePlaceholder::hideEvent(event);
    if (m_pPage)
        m_pPage->OnKillActive();
}

} // namespace deskview

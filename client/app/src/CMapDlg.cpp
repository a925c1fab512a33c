/*
 * Passes the frame's and view's calls on to a Map page that exists only between Host and Unhost.
 * Tree changes go to the placeholder base class first and then to the page, while the refresh,
 * alarm and icon calls are recorded here before they are forwarded. All of them test the one page
 * pointer, so calls outside that span stop at the base or the record, and nothing here replays
 * them to a page hosted later.
 */
#include "CMapDlg.h"

#include "CMainFrame.h"
#include "CMapPage.h"

namespace deskview {

CMapDlg::CMapDlg(QWidget *parent) : CTreePagePlaceholder("Map", "the maps and alarm views work", parent) {}

CMapDlg::~CMapDlg()
{
    // Deletes the page while this object is still whole, rather than leaving it to the parent
    // widget's cleanup of its children. After an earlier Unhost the pointer is null and this does
    // nothing.
    Unhost();
}

void CMapDlg::Host(clientcore::CMainFrame &frame)
{
    // A second call keeps the existing page and ignores the frame passed in.
    if (m_pPage)
        return;
    m_pPage = new clientui::CMapPage(frame, this);
    ShowInstead(m_pPage);
}

void CMapDlg::Unhost()
{
    delete m_pPage;
    // Cleared so that later tree calls and show or hide events skip the deleted page, and a
    // repeated Unhost deletes null, which is harmless.
    m_pPage = nullptr;
}

void CMapDlg::UpdateTreeCtrl(int kind, int id)
{
    Record("UpdateTreeCtrl", kind, id);
    if (m_pPage)
        m_pPage->UpdateTreeCtrl(kind, id);
}

void CMapDlg::SetCameraAlarmState(int channelId, int on)
{
    Record("SetCameraAlarmState", channelId, on);
    if (m_pPage)
        m_pPage->SetCameraAlarmState(channelId, on);
}

void CMapDlg::SetCameraStatusIcon(int channelId, int image)
{
    Record("SetCameraStatusIcon", channelId, image);
    if (m_pPage)
        m_pPage->SetCameraStatusIcon(channelId, image);
}

void CMapDlg::AddGroupToTree(int groupId, const QString &name)
{
    CTreePagePlaceholder::AddGroupToTree(groupId, name);
    if (m_pPage)
        m_pPage->AddGroupToTree(groupId, name);
}

void CMapDlg::RenameGroupInTree(int groupId, const QString &name)
{
    CTreePagePlaceholder::RenameGroupInTree(groupId, name);
    if (m_pPage)
        m_pPage->RenameGroupInTree(groupId, name);
}

void CMapDlg::DeleteGroupFromTree(int groupId)
{
    CTreePagePlaceholder::DeleteGroupFromTree(groupId);
    if (m_pPage)
        m_pPage->DeleteGroupFromTree(groupId);
}

void CMapDlg::AddServerToTree(int groupId, int serverId, const QString &name)
{
    CTreePagePlaceholder::AddServerToTree(groupId, serverId, name);
    if (m_pPage)
        m_pPage->AddServerToTree(groupId, serverId, name);
}

void CMapDlg::RenameServerInTree(int serverId, const QString &name)
{
    CTreePagePlaceholder::RenameServerInTree(serverId, name);
    if (m_pPage)
        m_pPage->RenameServerInTree(serverId, name);
}

void CMapDlg::DeleteServerFromTree(int groupId, int serverId)
{
    CTreePagePlaceholder::DeleteServerFromTree(groupId, serverId);
    if (m_pPage)
        m_pPage->DeleteServerFromTree(groupId, serverId);
}

void CMapDlg::MoveServerInTree(int serverId, int oldGroupId, int newGroupId)
{
    CTreePagePlaceholder::MoveServerInTree(serverId, oldGroupId, newGroupId);
    if (m_pPage)
        m_pPage->MoveServerInTree(serverId, oldGroupId, newGroupId);
}

void CMapDlg::AddCameraToTree(int serverId, int channelId, int image)
{
    CTreePagePlaceholder::AddCameraToTree(serverId, channelId, image);
    if (m_pPage)
        m_pPage->AddCameraToTree(serverId, channelId, image);
}

void CMapDlg::DeleteCameraFromTree(int channelId)
{
    CTreePagePlaceholder::DeleteCameraFromTree(channelId);
    if (m_pPage)
        m_pPage->DeleteCameraFromTree(channelId);
}

void CMapDlg::showEvent(QShowEvent *event)
{
    CTreePagePlaceholder::showEvent(event);
    if (m_pPage)
        m_pPage->OnSetActive();
}

void CMapDlg::hideEvent(QHideEvent *event)
{
    CTreePagePlaceholder::hideEvent(event);
    // Null once Unhost has run, so hiding the tab during the close reaches only the base class.
    if (m_pPage)
        m_pPage->OnKillActive();
}

} // namespace deskview

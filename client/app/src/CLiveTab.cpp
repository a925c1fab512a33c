/*
 * Lets the main window call the live page whether or not it exists yet. Commands and device
 * notices are recorded and then passed to the page or to its side bar, favourites or paging;
 * before Host and after Unhost they go no further and give false or -1 where a result is due. Tree
 * changes go to the base class and then make the page reload its own tree. Showing and hiding the
 * tab activates and deactivates the page.
 */
#include "CLiveTab.h"

#include <QPointer>

#include <CLiveDlg.h>
#include <CLiveFavorites.h>
#include <CLivePaging.h>
#include <CToolbarDlg.h>
#include <CLiveSideBar.h>

namespace deskview {

CLiveTab::CLiveTab(QWidget *parent)
    : CTreePagePlaceholder("Live View", "the live view's side bar, favourites, paging and carousel", parent)
{
}

void CLiveTab::Host(clientcore::CMainFrame &frame, std::function<int()> paneCount, clientui::CToolbarDlg *toolbar,
                    std::function<void(int)> setPaneCount)
{
    // A second call changes nothing: the first page and its callbacks stay until Unhost.
    if (m_pPage)
        return;
    m_pPage = new clientui::CLiveDlg(frame, std::move(paneCount), this);
    if (toolbar) {
        // The sink is kept by the page and may be called after the toolbar is gone; the guarded
        // pointer is null by then and the call does nothing.
        QPointer<clientui::CToolbarDlg> bar(toolbar);
        m_pPage->Paging().SetButtonSink([bar](const clientcore::LivePageButtons &buttons) {
            if (!bar)
                return;
            bar->SetPageButtons(buttons);
            // The carousel button's tip follows the running flag.
            bar->ReloadLanguage();
        });
    }
    m_pPage->Favorites().SetPaneCountSetter(std::move(setPaneCount));
    ShowInstead(m_pPage);
    // A page made on a tab that is not visible would get no hide event to tell it so; it is told
    // here that it is not the active one.
    if (!isVisible())
        m_pPage->OnKillActive();
}

void CLiveTab::Unhost()
{
    // A page in full screen is a window of its own: it goes all the same.
    delete m_pPage;
    // Cleared so that later calls are only recorded, and so that Host would make a new page.
    m_pPage = nullptr;
}

void CLiveTab::SetRunning(int running)
{
    Record("SetRunning", running);
    // Only 0 reaches the page, where it stops the workers; another value is just recorded.
    if (m_pPage && !running)
        m_pPage->StopWorkers();
}

void CLiveTab::NotifyDeviceChange(int kind, int id)
{
    Record("NotifyDeviceChange", kind, id);
    if (m_pPage)
        m_pPage->SideBar()->NotifyDeviceChange(kind, id);
}

void CLiveTab::SetCameraIndicatorState(int channelId, int state)
{
    Record("SetCameraIndicatorState", channelId, state);
    if (m_pPage)
        m_pPage->SideBar()->SetCameraIndicatorState(channelId, state);
}

void CLiveTab::SetCameraTreeState(int channelId, int image)
{
    Record("SetCameraTreeState", channelId, image);
    if (m_pPage)
        m_pPage->SideBar()->SetCameraTreeState(channelId, image);
}

void CLiveTab::ReloadLanguage()
{
    Record("ReloadLanguage");
    if (m_pPage)
        m_pPage->SideBar()->ReloadLanguage();
}

void CLiveTab::OnCameraAlarm(int channelId, int on)
{
    Record("OnCameraAlarm", channelId, on);
    if (m_pPage)
        m_pPage->OnCameraAlarm(channelId, on);
}

bool CLiveTab::StartCarousel()
{
    Record("StartCarousel");
    // Only a result of 1 counts as started; without a page the test stops early and gives false.
    return m_pPage && m_pPage->Paging().StartCarousel() == 1;
}

bool CLiveTab::StartCarouselPlan(const std::vector<int> &channels, int seconds)
{
    Record("StartCarouselPlan", int(channels.size()), seconds);
    return m_pPage && m_pPage->Paging().StartCarouselPlan(channels, seconds) == 1;
}

void CLiveTab::StopCarousel()
{
    Record("StopCarousel");
    if (m_pPage)
        m_pPage->Paging().StopCarousel();
}

void CLiveTab::NextPage()
{
    Record("NextPage");
    if (m_pPage)
        m_pPage->Paging().NextPage();
}

void CLiveTab::PrevPage()
{
    Record("PrevPage");
    if (m_pPage)
        m_pPage->Paging().PrevPage();
}

int CLiveTab::AddNewFavorites()
{
    Record("AddNewFavorites");
    return m_pPage ? m_pPage->Favorites().AddNewFavorites() : -1;
}

void CLiveTab::MarkFavoritesItem(int item, int mark)
{
    Record("MarkFavoritesItem", item, mark);
    if (m_pPage)
        m_pPage->Favorites().MarkFavoritesItem(item, mark != 0);
}

// MakeCurrent runs only when the save reports success, so after a failed save the current
// favourite stays as it was.
void CLiveTab::SaveViewToFavorites(int item)
{
    Record("SaveViewToFavorites", item);
    // A favourite just made: nothing to lose, no question.
    if (m_pPage && m_pPage->Favorites().SaveViewToFavorites(item, false))
        m_pPage->Favorites().MakeCurrent(item);
}

void CLiveTab::ClearMaximizedPane()
{
    Record("ClearMaximizedPane");
    if (m_pPage)
        m_pPage->ClearMaximizedPane();
}

void CLiveTab::PositionControls()
{
    Record("PositionControls");
    if (m_pPage)
        m_pPage->PositionControls();
}

void CLiveTab::LayoutSideBar()
{
    Record("LayoutSideBar");
    if (m_pPage) {
        // The side bar comes first, so that the panes are laid out beside it in its new state.
        m_pPage->SideBar()->LayoutSideBar();
        m_pPage->RelayoutPanes(false);
    }
}

void CLiveTab::EnterFullScreen()
{
    Record("EnterFullScreen");
    if (m_pPage)
        m_pPage->EnterFullScreen();
}

void CLiveTab::ExitFullScreen()
{
    Record("ExitFullScreen");
    if (m_pPage)
        m_pPage->ExitFullScreen();
}

void CLiveTab::ReloadTree()
{
    if (m_pPage)
        m_pPage->ReloadTree();
}

// The base class handles the change with its arguments, then the page reads its whole tree again
// instead of being told what changed. The other tree methods below keep the same order.
void CLiveTab::AddGroupToTree(int groupId, const QString &name)
{
    CTreePagePlaceholder::AddGroupToTree(groupId, name);
    ReloadTree();
}

void CLiveTab::RenameGroupInTree(int groupId, const QString &name)
{
    CTreePagePlaceholder::RenameGroupInTree(groupId, name);
    ReloadTree();
}

void CLiveTab::DeleteGroupFromTree(int groupId)
{
    CTreePagePlaceholder::DeleteGroupFromTree(groupId);
    ReloadTree();
}

void CLiveTab::AddServerToTree(int groupId, int serverId, const QString &name)
{
    CTreePagePlaceholder::AddServerToTree(groupId, serverId, name);
    ReloadTree();
}

void CLiveTab::RenameServerInTree(int serverId, const QString &name)
{
    CTreePagePlaceholder::RenameServerInTree(serverId, name);
    ReloadTree();
}

void CLiveTab::DeleteServerFromTree(int groupId, int serverId)
{
    CTreePagePlaceholder::DeleteServerFromTree(groupId, serverId);
    ReloadTree();
}

void CLiveTab::MoveServerInTree(int serverId, int oldGroupId, int newGroupId)
{
    CTreePagePlaceholder::MoveServerInTree(serverId, oldGroupId, newGroupId);
    ReloadTree();
}

void CLiveTab::AddCameraToTree(int serverId, int channelId, int image)
{
    CTreePagePlaceholder::AddCameraToTree(serverId, channelId, image);
    ReloadTree();
}

void CLiveTab::DeleteCameraFromTree(int channelId)
{
    CTreePagePlaceholder::DeleteCameraFromTree(channelId);
    ReloadTree();
}

// The sheet shows only its current page, so showing is activation.
void CLiveTab::showEvent(QShowEvent *event)
{
    CTreePagePlaceholder::showEvent(event);
    // The tab can be shown while the main window is still being set up, so the page is not
    // activated until SetInitialised has been called.
    if (m_pPage && m_bInitialised)
        m_pPage->OnSetActive();
}

void CLiveTab::hideEvent(QHideEvent *event)
{
    CTreePagePlaceholder::hideEvent(event);
    // In full screen the page is a window of its own and can stay in use while this tab is hidden,
    // so it must not be deactivated then.
    if (m_pPage && !m_pPage->IsFullScreen())
        m_pPage->OnKillActive();
}

} // namespace deskview

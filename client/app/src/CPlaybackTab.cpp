/*
 * Routes the calls of the frame and the view to a hosted page, if there is one, and records them
 * either way. Host makes the page and Unhost deletes it; in between, showing and hiding the tab
 * activate and deactivate it with the same toolbar. With no page, calls leave only their record.
 */
#include "CPlaybackTab.h"

#include <CPlayDlg.h>

#include "CPlaybackPage.h"

namespace deskview {

CPlaybackTab::CPlaybackTab(QWidget *parent)
    : CPagePlaceholder("Playback", "the playback panes work: pane video, pane toolbar and play requests", parent)
{
}

void CPlaybackTab::Host(clientcore::CMainFrame &frame, clientui::CToolbarDlg *toolbar, std::function<int()> paneCount)
{
    // A second call is ignored until Unhost has cleared the pointer.
    if (m_pPage)
        return;
    m_pToolbar = toolbar;
    m_PaneCount = std::move(paneCount);
    m_pPage = new clientui::CPlayDlg(frame, this);
    ShowInstead(m_pPage);
    // If the tab was already showing, its show event came before the page existed, so the
    // activation is made up for here.
    if (isVisible())
        m_pPage->OnSetActive(m_pToolbar);
}

void CPlaybackTab::Unhost()
{
    delete m_pPage;
    m_pPage = nullptr;
}

void CPlaybackTab::UpdateTreeCtrl(int kind, int id)
{
    Record("UpdateTreeCtrl", kind, id);
    // The page hears a channel's update and a server's state from the frame
    // itself; a second update would redo its tree.
    bool heard = kind == clientcore::DEV_NOTIFY_CHANNEL_CHANGED ||
                 (kind >= clientcore::DEV_NOTIFY_SERVER_OFFLINE && kind <= clientcore::DEV_NOTIFY_SERVER_ONLINE);
    if (m_pPage && !heard)
        m_pPage->UpdateTreeCtrl(kind, id);
}

void CPlaybackTab::PositionControls()
{
    Record("PositionControls");
    // An empty std::function would throw when called, so the pane count is left alone without one.
    if (m_pPage && m_PaneCount)
        m_pPage->SetPaneCount(m_PaneCount());
}

void CPlaybackTab::ApplyLanguage()
{
    Record("ApplyLanguage");
    if (m_pPage)
        m_pPage->ApplyLanguage();
}

int CPlaybackTab::StopPlayBackView(int id)
{
    Record("StopPlayBackView", id);
    // A single id is only recorded; a negative one stops all playback.
    if (m_pPage && id < 0)
        m_pPage->Core().StopAllPlay();
    return 0;
}

void CPlaybackTab::ResumeAndStopPlayingPanes()
{
    Record("ResumeAndStopPlayingPanes");
    if (m_pPage) {
        m_pPage->Core().SetSyncMode(true);
        m_pPage->Core().StopAllPlay();
    }
}

void CPlaybackTab::StopSyncPlayer()
{
    Record("StopSyncPlayer");
    if (m_pPage)
        m_pPage->Core().SetSyncMode(false);
}

// The sheet shows only its current page, so showing is activation.
void CPlaybackTab::showEvent(QShowEvent *event)
{
    CPagePlaceholder::showEvent(event);
    if (m_pPage)
        m_pPage->OnSetActive(m_pToolbar);
}

void CPlaybackTab::hideEvent(QHideEvent *event)
{
    CPagePlaceholder::hideEvent(event);
    if (m_pPage)
        m_pPage->OnKillActive(m_pToolbar);
}

} // namespace deskview

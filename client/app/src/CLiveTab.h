// The Live tab: hosts the Live page (device tree, pane grid, paging and
// carousel, favourites, the page's workers) once the main window has its
// core frame, and records what the frame and the view call on it.
#ifndef DESKVIEW_CLIVETAB_H
#define DESKVIEW_CLIVETAB_H

#include <functional>
#include <vector>

#include "CPagePlaceholder.h"

namespace clientcore {
class CMainFrame;
}

namespace clientui {
class CLiveDlg;
class CToolbarDlg;
}

namespace deskview {

class CLiveTab : public CTreePagePlaceholder {
    Q_OBJECT

public:
    explicit CLiveTab(QWidget *parent = nullptr);

    // The page made over the frame; paneCount reads the live pane count,
    // setPaneCount sets it (a favourite loaded); toolbar shows the page buttons.
    void Host(clientcore::CMainFrame &frame, std::function<int()> paneCount, clientui::CToolbarDlg *toolbar = nullptr,
              std::function<void(int)> setPaneCount = nullptr);
    // The page ends (its workers joined first, then its panes) before the frame closes.
    void Unhost();
    clientui::CLiveDlg *Page() const { return m_pPage; }

    void NotifyDeviceChange(int kind, int id);
    void OnCameraAlarm(int channelId, int on);
    void SetCameraIndicatorState(int channelId, int state);
    void SetCameraTreeState(int channelId, int image);
    // True when the carousel started (the page has views to show).
    bool StartCarousel();
    bool StartCarouselPlan(const std::vector<int> &channels, int seconds);
    void StopCarousel();
    void NextPage();
    void PrevPage();
    void ClearMaximizedPane();
    void PositionControls();
    void LayoutSideBar();
    void EnterFullScreen();
    void ExitFullScreen();
    // The new favourite's tree item, -1 when none was made.
    int AddNewFavorites();
    void MarkFavoritesItem(int item, int mark);
    void SaveViewToFavorites(int item);
    void SetRefreshOnActivation() { Record("SetRefreshOnActivation"); }
    void ReloadLanguage();
    // The flag that lets its activation handler run; the running flag its threads watch.
    void SetInitialised() { Record("SetInitialised"); m_bInitialised = true; }
    void SetRunning(int running);

    // The tree follows the frame's device events.
    void AddGroupToTree(int groupId, const QString &name);
    void RenameGroupInTree(int groupId, const QString &name);
    void DeleteGroupFromTree(int groupId);
    void AddServerToTree(int groupId, int serverId, const QString &name);
    void RenameServerInTree(int serverId, const QString &name);
    void DeleteServerFromTree(int groupId, int serverId);
    void MoveServerInTree(int serverId, int oldGroupId, int newGroupId);
    void AddCameraToTree(int serverId, int channelId, int image);
    void DeleteCameraFromTree(int channelId);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void ReloadTree();

    clientui::CLiveDlg *m_pPage = nullptr;
    bool m_bInitialised = false;
};

} // namespace deskview

#endif

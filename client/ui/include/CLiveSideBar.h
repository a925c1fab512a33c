// The Live page's side bar: an outlook bar (QToolBox, window id 32936) of
// three folders, the device tree (control 906), the PTZ pad and the image
// panel (its camera follows the PTZ pad's). The tree is a view of the
// device registry with the favourites in front; the side bar carries out
// the device notifications on the page's panes, the tree's context menus,
// the cameras' alarms (the pane's red frame and sound, the pop-ups of
// cameras not shown, the main window brought forward) and the recording
// state of the tiles.
//
// UI thread only. Owned by its page, which it calls back for panes.
#ifndef CLIENTUI_CLIVESIDEBAR_H
#define CLIENTUI_CLIVESIDEBAR_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "LiveTree.h"

class QMenu;
class QToolBox;
class QTreeWidgetItem;

namespace clientui {

class CDragTreeCtrl;
class CLiveDlg;
class CLiveViewDlg;
class CMapIconCamera;
class ImageCfgDlg;
class PtzCtrlDlg;

#define IDC_LIVE_OUTBAR 32936
#define IDC_LIVE_PTZ_PLACE 1232
#define IDC_LIVE_IMAGE_PLACE 1235
#define LIVE_TREE_RGB 229, 237, 240
#define LIVE_POPUP_CASCADE 20
#define LIVE_POPUP_SECONDS 30

// The tree items' data roles (kind as LiveNodeKind, id, icon number).
#define LIVE_KIND_ROLE (Qt::UserRole + 1)
#define LIVE_ID_ROLE (Qt::UserRole + 2)
#define LIVE_ICON_ROLE (Qt::UserRole + 3)

class CLiveSideBar : public QWidget, public clientcore::ILiveTreeHost {
    Q_OBJECT

public:
    explicit CLiveSideBar(CLiveDlg &page);
    ~CLiveSideBar() override;

    CDragTreeCtrl *TreeCtrl() const { return m_pTree; }
    QToolBox *OutBar() const { return m_pBar; }
    int CurrentFolder() const { return m_nFolder; }
    // 0x1600: the folder chosen in the outlook bar.
    void OnFolderChange(int folder);
    // "Hide PTZ": the flag alone (the control page is not offered).
    void LayoutSideBar();
    void ReloadLanguage();

    // ---- the PTZ pad ------------------------------------------------------------
    // The preset and patrol pages go into its sheet through PtzCtrlDlg::SetPages.
    PtzCtrlDlg *PtzPad() const { return m_pPtz; }
    ImageCfgDlg *ImagePanel() const { return m_pImage; }
    // The pane's camera to the pad and the image panel (none: they steer nothing).
    void SelectPtzCamera(CLiveViewDlg *pane);
    // The selected pane's channel changed or went: the pad follows.
    void FollowPtzSelection();

    // ---- the tree -------------------------------------------------------------
    // The items brought in line with the registry and the favourites.
    void Refresh();
    void ReloadFavorites();
    // The favourites shown (icon 13), -1 for none.
    void SetCurrentFavorite(int favoriteId);
    int CurrentFavorite() const { return m_nCurrentFavorite; }
    // The favourites' commands and the state of the Save entry come from
    // the page's favourites (favourite id, -1 for the root); unset, the
    // commands are recorded as stand-ins and Save is always offered.
    struct FavoriteLink {
        std::function<void(int command, int favoriteId)> run;
        std::function<bool(int favoriteId)> saveOffered;
    };
    void SetFavoriteLink(FavoriteLink link) { m_Favorite = std::move(link); }
    QTreeWidgetItem *FindItem(clientcore::LiveNodeKind kind, int id) const;

    // ---- what the frame and the view send --------------------------------------
    void NotifyDeviceChange(int code, int id);
    // A stream state's image (1 or 2); an item in alarm or switched off keeps its own.
    void SetCameraTreeState(int channelId, int image);
    // 1 when the channel's camera item was found.
    int OnCameraAlarm(int channelId, int on);
    // Server code 112: the camera object keeps the state its tiles draw.
    void SetCameraIndicatorState(int channelId, int state);
    clientcore::CLiveTreeState &State() { return m_State; }

    // ---- menus ---------------------------------------------------------------------
    void BuildMenu(QTreeWidgetItem *item, QMenu &menu);
    void RunMenuCommand(QTreeWidgetItem *item, int command);
    void ShowTreeMenu(const QPoint &global);
    // Tests answer the tree menu: the chosen command, 0 for none.
    static void SetMenuChooser(std::function<int(QMenu &)> chooser);

    // ---- what lies outside the page (set by the program's view) -----------------
    struct Hooks {
        std::function<void(int code, int id)> notify;         // the view's broadcast of a notification
        std::function<void(int serverId)> gotoServerConfig;
        std::function<void(int argument)> gotoServerManagement;
    };
    void SetHooks(Hooks hooks) { m_Hooks = std::move(hooks); }
    // The dialogs that are not built yet: each call, in order.
    const std::vector<std::string> &StandInCalls() const { return m_StandIns; }

    // ---- alarm pop-ups ---------------------------------------------------------------
    // Milliseconds of a monotonic clock (tests step their own), the pop-ups' too.
    void SetClock(std::function<qint64()> clock) { m_Clock = std::move(clock); }
    // The pop-ups' timers now (each polls its own as well): those whose time is up close.
    void Tick();
    std::vector<CMapIconCamera *> Popups() const;
    int CascadeOffset() const { return m_nCascade; }
    // Every pop-up gone at once (the page closes), without 0xD05.
    void ClosePopups();
    // 0xD05 from a closing pop-up.
    void OnAlarmPopupClosed(int channelId);

    // ---- ILiveTreeHost -----------------------------------------------------------------
    int PaneStreamType(int channelId) override;
    void ClearPane(int channelId) override;
    void ReleaseElsewhere(int channelId) override;
    void SetPaneTitle(int channelId, const std::string &name) override;
    void RestartPane(int channelId, int streamType, bool audio) override;
    void ClearAlarmMarks(int channelId) override;
    void AddCamera(int channelId, const std::string &name, const std::string &ip) override;
    void RenameCamera(int channelId, const std::string &name) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void JoinPtzPages();
    void ApplyTexts();
    void StandIn(const std::string &call);
    void Notify(int code, int id);
    bool Allowed(clientcore::LiveRight right, int serverId);
    // Every enabled camera of the servers into free panes (Play All).
    void PlayAll(const std::vector<int> &servers);
    void StopAll(const std::vector<int> &servers);
    void PlayCamera(int channelId);
    void CameraInformation(int channelId);
    void PopUp(int channelId, const QString &name);
    void RaiseMainWindow();
    std::vector<int> ServersOf(QTreeWidgetItem *item) const;
    CLiveViewDlg *ViewOf(int channelId) const;

    CLiveDlg &m_Page;
    clientcore::CLiveTreeState m_State;
    QToolBox *m_pBar;
    CDragTreeCtrl *m_pTree;
    PtzCtrlDlg *m_pPtz;
    int m_nPtzChannel = 0;
    ImageCfgDlg *m_pImage;
    int m_nFolder = 0;
    bool m_bFirstPtz = true;
    std::vector<clientcore::LiveFavorite> m_Favorites;
    int m_nCurrentFavorite = -1;
    FavoriteLink m_Favorite;
    std::string m_RootText;
    Hooks m_Hooks;
    std::vector<std::string> m_StandIns;
    std::vector<QPointer<CMapIconCamera>> m_Popups;
    int m_nCascade = 0;
    std::function<qint64()> m_Clock;
};

} // namespace clientui

#endif

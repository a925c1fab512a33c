// The Live page's stand-in until the live view's work brings the page (the
// pane grid, the side bar, paging, carousel and favourites): what the frame
// and the view call on it.
#ifndef DESKVIEW_CLIVEDLG_H
#define DESKVIEW_CLIVEDLG_H

#include "CPagePlaceholder.h"

namespace deskview {

class CLiveDlg : public CTreePagePlaceholder {
    Q_OBJECT

public:
    explicit CLiveDlg(QWidget *parent = nullptr)
        : CTreePagePlaceholder("Live View", "the live view's pane grid, side bar and workers", parent)
    {
    }
    void NotifyDeviceChange(int kind, int id) { Record("NotifyDeviceChange", kind, id); }
    void OnCameraAlarm(int channelId, int on) { Record("OnCameraAlarm", channelId, on); }
    void SetCameraIndicatorState(int channelId, int state) { Record("SetCameraIndicatorState", channelId, state); }
    void SetCameraTreeState(int channelId, int image) { Record("SetCameraTreeState", channelId, image); }
    // True when the carousel started (a plan with views is needed: none here).
    bool StartCarousel() { Record("StartCarousel"); return false; }
    void StopCarousel() { Record("StopCarousel"); }
    void NextPage() { Record("NextPage"); }
    void PrevPage() { Record("PrevPage"); }
    void ClearMaximizedPane() { Record("ClearMaximizedPane"); }
    void PositionControls() { Record("PositionControls"); }
    void LayoutSideBar() { Record("LayoutSideBar"); }
    void EnterFullScreen() { Record("EnterFullScreen"); }
    void ExitFullScreen() { Record("ExitFullScreen"); }
    // The new favourite's tree item, -1 when none was made.
    int AddNewFavorites() { Record("AddNewFavorites"); return -1; }
    void MarkFavoritesItem(int item, int mark) { Record("MarkFavoritesItem", item, mark); }
    void SaveViewToFavorites(int item) { Record("SaveViewToFavorites", item); }
    void SetRefreshOnActivation() { Record("SetRefreshOnActivation"); }
    void ReloadLanguage() { Record("ReloadLanguage"); }
    // The flag that lets its activation handler run; the running flag its threads watch.
    void SetInitialised() { Record("SetInitialised"); }
    void SetRunning(int running) { Record("SetRunning", running); }
};

} // namespace deskview

#endif

// The Playback tab: hosts the Playback page (device tree, day search, time
// bars) once the main window has its core frame, and records what the frame
// and the view call, since pane video and play requests come later.
#ifndef DESKVIEW_CPLAYDLG_H
#define DESKVIEW_CPLAYDLG_H

#include <functional>

#include "CPagePlaceholder.h"

namespace clientcore {
class CMainFrame;
}

namespace clientui {
class CPlayDlg;
class CToolbarDlg;
}

namespace deskview {

class CPlaybackTab : public CPagePlaceholder {
    Q_OBJECT

public:
    explicit CPlaybackTab(QWidget *parent = nullptr);

    // The page made over the frame; paneCount reads the Playback pane count.
    void Host(clientcore::CMainFrame &frame, clientui::CToolbarDlg *toolbar, std::function<int()> paneCount);
    // The page ends (its threads joined) before the frame closes.
    void Unhost();
    clientui::CPlayDlg *Page() const { return m_pPage; }

    void UpdateTreeCtrl(int kind, int id);
    void SetCameraAlarmState(int channelId, int on) { Record("SetCameraAlarmState", channelId, on); }
    void SetCameraStatusIcon(int channelId, int image) { Record("SetCameraStatusIcon", channelId, image); }
    void SearchRecordFiles(int a, int b, int c) { Record(QString("SearchRecordFiles %1 %2 %3").arg(a).arg(b).arg(c)); }
    void RequestMonthSearch(int a, int b, int c, int d)
    {
        Record(QString("RequestMonthSearch %1 %2 %3 %4").arg(a).arg(b).arg(c).arg(d));
    }
    void ResetMaximizedView() { Record("ResetMaximizedView"); }
    void PositionControls();
    void EnterFullScreen() { Record("EnterFullScreen"); }
    void ExitFullScreen() { Record("ExitFullScreen"); }
    void ApplyLanguage();
    // A playback id, or a negative value for all.
    int StopPlayBackView(int id);
    int EnterFrameStepMode(int id) { Record("EnterFrameStepMode", id); return 0; }
    // Synchronised mode on: every playing pane resumed when paused, then stopped.
    void ResumeAndStopPlayingPanes();
    // Synchronised mode off: the synchronised player stops all.
    void StopSyncPlayer();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    clientui::CPlayDlg *m_pPage = nullptr;
    clientui::CToolbarDlg *m_pToolbar = nullptr;
    std::function<int()> m_PaneCount;
};

} // namespace deskview

#endif

// The Playback page's stand-in: the Playback page widget of the playback work
// takes its place in the Playback tab. What the frame and the view call on it.
#ifndef DESKVIEW_CPLAYDLG_H
#define DESKVIEW_CPLAYDLG_H

#include "CPagePlaceholder.h"

namespace deskview {

class CPlayDlg : public CPagePlaceholder {
    Q_OBJECT

public:
    explicit CPlayDlg(QWidget *parent = nullptr)
        : CPagePlaceholder("Playback", "the playback work's page: device tree, day search and time bars", parent)
    {
    }
    void UpdateTreeCtrl(int kind, int id) { Record("UpdateTreeCtrl", kind, id); }
    void SetCameraAlarmState(int channelId, int on) { Record("SetCameraAlarmState", channelId, on); }
    void SetCameraStatusIcon(int channelId, int image) { Record("SetCameraStatusIcon", channelId, image); }
    void SearchRecordFiles(int a, int b, int c) { Record(QString("SearchRecordFiles %1 %2 %3").arg(a).arg(b).arg(c)); }
    void RequestMonthSearch(int a, int b, int c, int d)
    {
        Record(QString("RequestMonthSearch %1 %2 %3 %4").arg(a).arg(b).arg(c).arg(d));
    }
    void ResetMaximizedView() { Record("ResetMaximizedView"); }
    void PositionControls() { Record("PositionControls"); }
    void EnterFullScreen() { Record("EnterFullScreen"); }
    void ExitFullScreen() { Record("ExitFullScreen"); }
    void ApplyLanguage() { Record("ApplyLanguage"); }
    // A playback id, or a negative value for all.
    int StopPlayBackView(int id) { Record("StopPlayBackView", id); return 0; }
    int EnterFrameStepMode(int id) { Record("EnterFrameStepMode", id); return 0; }
    // Synchronised mode on: every playing pane resumed when paused, then stopped.
    void ResumeAndStopPlayingPanes() { Record("ResumeAndStopPlayingPanes"); }
    // Synchronised mode off: the synchronised player stops all.
    void StopSyncPlayer() { Record("StopSyncPlayer"); }
};

} // namespace deskview

#endif

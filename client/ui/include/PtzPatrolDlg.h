// The patrol page of the PTZ pad's sheet (g_pPatrolDlg): patrols 1 to 8 of the
// selected pane's camera with Call, Stop, Set (the editor) and Delete. The pad
// hands it the selection through the setters; the answers 171 come from the
// frame as queued signals while the page is registered. UI thread only.
#ifndef PTZPATROLDLG_H
#define PTZPATROLDLG_H

#include <functional>

#include <QPushButton>
#include <QWidget>

#include "CMainFrame.h"
#include "CReportCtrl.h"
#include "PtzLists.h"

namespace clientui {

class CEditPatrolDlg;

enum {
    IDC_PATROL_CALL = 1240,
    IDC_PATROL_STOP = 1241,
    IDC_PATROL_SET = 1242,
    IDC_PATROL_DELETE = 1104,
    IDC_PATROL_LIST = 1246,
};

class PtzPatrolDlg : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit PtzPatrolDlg(clientcore::CMainFrame &frame, QWidget *parent = nullptr);
    ~PtzPatrolDlg() override;

    // ---- what the pad calls ---------------------------------------------------------
    void SetCameraId(int cameraId) { m_nCameraId = cameraId; }
    void SetServerId(int serverId, int quiet);
    void SetPtzFlag(bool on) { m_bPtz = on; }
    void ApplyLanguage();
    void LayoutList();
    void RequestPatrolList(bool force = false);
    void FillPatrolList(int serverId, const TourListAnswer &answer);

    // ---- for the pad and tests ---------------------------------------------------------
    int CameraId() const { return m_nCameraId; }
    int ServerId() const { return m_nServerId; }
    bool PtzFlag() const { return m_bPtz; }
    CReportCtrl *List() const { return m_pList; }
    QPushButton *Button(int id) const;
    const std::vector<clientcore::PtzPatrolRow> &Rows() const { return m_Rows; }
    void SetClock(Clock clock) { m_Clock = std::move(clock); }
    // Called with the editor before it runs modally (tests drive it there).
    void SetEditorHook(std::function<void(CEditPatrolDlg &)> hook) { m_EditorHook = std::move(hook); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool Connected();
    void HideButtons();
    void ShowDefaultList();
    void ShowRows();
    void OnRowSelected();
    int SelectedRow();
    void OnCall();
    void OnStop();
    void OnSet();
    void OnDelete();

    clientcore::CMainFrame &m_Frame;
    int m_nCameraId = -1;
    int m_nServerId = -1;
    bool m_bPtz = false;
    clientcore::CPtzRequestTrack m_Track;
    std::vector<clientcore::PtzPatrolRow> m_Rows;
    Clock m_Clock;
    std::function<void(CEditPatrolDlg &)> m_EditorHook;
    QPushButton *m_pCall = nullptr;
    QPushButton *m_pStop = nullptr;
    QPushButton *m_pSet = nullptr;
    QPushButton *m_pDelete = nullptr;
    CReportCtrl *m_pList = nullptr;
};

} // namespace clientui

#endif

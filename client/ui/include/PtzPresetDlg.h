// The preset page of the PTZ pad's sheet (g_ppPresetDlg): the presets of the
// selected pane's camera as its server reports them, with Call, Set, Delete
// and Rename. The pad hands it the selection through the setters; the answers
// 170 come from the frame as queued signals while the page is registered.
// Everything runs on the UI thread.
#ifndef PTZPRESETDLG_H
#define PTZPRESETDLG_H

#include <functional>

#include <QPushButton>
#include <QWidget>

#include "CMainFrame.h"
#include "CReportCtrl.h"
#include "PtzLists.h"

namespace clientui {

enum {
    IDC_PRESET_CALL = 1127,
    IDC_PRESET_SET = 1126,
    IDC_PRESET_DELETE = 1128,
    IDC_PRESET_LIST = 1239,
    ID_PRESET_RENAME = 32938,
};

class PtzPresetDlg : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit PtzPresetDlg(clientcore::CMainFrame &frame, QWidget *parent = nullptr);
    ~PtzPresetDlg() override;

    // ---- what the pad calls ---------------------------------------------------------
    void SetCameraId(int cameraId) { m_nCameraId = cameraId; }
    // With quiet 0: no camera or no server shows the default list; both set
    // ask the server for the list (a new selection always asks).
    void SetServerId(int serverId, int quiet);
    // Set by the pad's capability check.
    void SetPtzFlag(bool on) { m_bPtz = on; }
    void SetOwnModel(bool on) { m_bOwnModel = on; }
    // Tool tips; then the list again (or the default one).
    void ApplyLanguage();
    void LayoutList();
    // Hides the buttons; the default list without PTZ, else a list request
    // unless one is pending (always with force).
    void RequestPresetList(bool force = false);
    // One answer datagram of serverId's.
    void FillPresetList(int serverId, const PresetListAnswer &answer);

    // ---- for the pad and tests ---------------------------------------------------------
    int CameraId() const { return m_nCameraId; }
    int ServerId() const { return m_nServerId; }
    bool PtzFlag() const { return m_bPtz; }
    bool OwnModel() const { return m_bOwnModel; }
    bool Pending() const { return m_Track.Pending(); }
    CReportCtrl *List() const { return m_pList; }
    QPushButton *Button(int id) const;
    // The rows as shown (number, name, set).
    const std::vector<clientcore::PtzPresetRow> &Rows() const { return m_Model.Rows(); }
    void SetClock(Clock clock) { m_Clock = std::move(clock); }
    // The right click's menu command on a row: opens the rename dialog
    // modally for a set preset; false (no menu) for any other row.
    bool RenameRow(int row);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool Connected();
    void HideButtons();
    void ShowDefaultList();
    void ShowRows();
    // Frees the rows' records (the list is emptied or the page goes).
    void FreeRecords();
    void OnRowSelected();
    void OnContextMenu(const QPoint &at);
    // The selected row's preset number, -1 after the prompt (or hidden buttons).
    int SelectedPreset(int *row = nullptr);
    void OnCall();
    void OnSet();
    void OnDelete();
    clientcore::PtzPresetTexts Texts() const;

    clientcore::CMainFrame &m_Frame;
    int m_nCameraId = -1;
    int m_nServerId = -1;
    bool m_bPtz = false;
    bool m_bOwnModel = false;
    clientcore::CPtzRequestTrack m_Track;
    clientcore::CPresetListModel m_Model;
    Clock m_Clock;
    QPushButton *m_pCall = nullptr;
    QPushButton *m_pSet = nullptr;
    QPushButton *m_pDelete = nullptr;
    CReportCtrl *m_pList = nullptr;
};

} // namespace clientui

#endif

// The patrol page of the PTZ pad's sheet (g_pPatrolDlg): patrols 1 to 8 of the
// selected pane's camera with Call, Stop, Set (the editor) and Delete. The pad
// hands it the selection through the setters; the answers 171 come from the
// frame as queued signals while the page is registered. UI thread only.
#ifndef PTZPATROLDLG_H
#define PTZPATROLDLG_H

#include <functional>

#include "PtzListPage.h"

namespace clientui {

class CEditPatrolDlg;

enum {
    IDC_PATROL_CALL = 1240,
    IDC_PATROL_STOP = 1241,
    IDC_PATROL_SET = 1242,
    IDC_PATROL_DELETE = 1104,
    IDC_PATROL_LIST = 1246,
};

class PtzPatrolDlg : public PtzListPage {
    Q_OBJECT
public:
    explicit PtzPatrolDlg(clientcore::CMainFrame &frame, QWidget *parent = nullptr);
    ~PtzPatrolDlg() override;

    // ---- what the pad calls (and the shared setters) ---------------------------------
    void ApplyLanguage();
    void RequestPatrolList(bool force = false);
    void FillPatrolList(int serverId, const TourListAnswer &answer);

    // ---- for the pad and tests ---------------------------------------------------------
    QPushButton *Button(int id) const;
    const std::vector<clientcore::PtzPatrolRow> &Rows() const { return m_Rows; }
    // Called with the editor before it runs modally (tests drive it there).
    void SetEditorHook(std::function<void(CEditPatrolDlg &)> hook) { m_EditorHook = std::move(hook); }

private:
    void HideButtons() override;
    void ShowDefaultList() override;
    void RequestList(bool force) override { RequestPatrolList(force); }
    void ShowRows();
    void OnRowSelected();
    int SelectedRow();
    void OnCall();
    void OnStop();
    void OnSet();
    void OnDelete();

    std::vector<clientcore::PtzPatrolRow> m_Rows;
    std::function<void(CEditPatrolDlg &)> m_EditorHook;
    QPushButton *m_pCall = nullptr;
    QPushButton *m_pStop = nullptr;
    QPushButton *m_pSet = nullptr;
    QPushButton *m_pDelete = nullptr;
};

} // namespace clientui

#endif

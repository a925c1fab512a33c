// The preset page of the PTZ pad's sheet (g_ppPresetDlg): the presets of the
// selected pane's camera as its server reports them, with Call, Set, Delete
// and Rename. The pad hands it the selection through the setters; the answers
// 170 come from the frame as queued signals while the page is registered.
// Everything runs on the UI thread.
#ifndef PTZPRESETDLG_H
#define PTZPRESETDLG_H

#include "PtzListPage.h"

namespace clientui {

enum {
    IDC_PRESET_CALL = 1127,
    IDC_PRESET_SET = 1126,
    IDC_PRESET_DELETE = 1128,
    IDC_PRESET_LIST = 1239,
    ID_PRESET_RENAME = 32938,
};

class PtzPresetDlg : public PtzListPage {
    Q_OBJECT
public:
    explicit PtzPresetDlg(clientcore::CMainFrame &frame, QWidget *parent = nullptr);
    ~PtzPresetDlg() override;

    // ---- what the pad calls (and the shared setters) ---------------------------------
    void SetOwnModel(bool on) { m_bOwnModel = on; }
    // Tool tips; then the list again (or the default one).
    void ApplyLanguage();
    // Hides the buttons; the default list without PTZ, else a list request
    // unless one is pending (always with force).
    void RequestPresetList(bool force = false);
    // One answer datagram of serverId's.
    void FillPresetList(int serverId, const PresetListAnswer &answer);

    // ---- for the pad and tests ---------------------------------------------------------
    bool OwnModel() const { return m_bOwnModel; }
    QPushButton *Button(int id) const;
    // The rows as shown (number, name, set).
    const std::vector<clientcore::PtzPresetRow> &Rows() const { return m_Model.Rows(); }
    // The right click's menu command on a row: opens the rename dialog
    // modally for a set preset; false (no menu) for any other row.
    bool RenameRow(int row);

private:
    void HideButtons() override;
    void ShowDefaultList() override;
    void RequestList(bool force) override { RequestPresetList(force); }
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

    bool m_bOwnModel = false;
    clientcore::CPresetListModel m_Model;
    QPushButton *m_pCall = nullptr;
    QPushButton *m_pSet = nullptr;
    QPushButton *m_pDelete = nullptr;
};

} // namespace clientui

#endif

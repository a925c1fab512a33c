// The motion page of one server (CMotionDecDlg): the server's enabled
// cameras in a tree, the selected camera's live picture in a video tile with
// its 32 x 24 motion grid drawn over it and edited with the mouse, the
// detection interval and the sensitivity level. Apply (the owning page's
// button) writes the camera's qmmotion row into the server's database and
// tells the server its alarm settings changed.
//
// The owner connects applyEnable to its Apply button and reads MayClose after
// SaveMotionSettings. UI thread only.
#ifndef CLIENTUI_MOTIONGRIDPAGE_H
#define CLIENTUI_MOTIONGRIDPAGE_H

#include <map>
#include <memory>
#include <string>

#include <QTimer>
#include <QWidget>

#include "DBRecords.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace clientcore {
class CMainFrame;
class CMotionGridPreview;
} // namespace clientcore

namespace clientui {

class CMySliderControl;
class CVEdit;
class CVideoTile;

enum {
    MOTION_TILE_WIDTH = 640,
    MOTION_TILE_HEIGHT = 360,
    MOTION_DECODE_TIMER_MS = 1000,    // timer 1001
    MOTION_CONTROLS_TIMER_MS = 500,   // timer 1002
};

class CMotionDecDlg : public QWidget {
    Q_OBJECT

public:
    CMotionDecDlg(clientcore::CMainFrame &frame, int serverId, QWidget *parent = nullptr);
    ~CMotionDecDlg() override;

    // Shows the selected camera in the tile; the owner calls it again when
    // the page is shown again.
    void OpenPreview();
    // Apply: 0 stored; -1 refused (no server database, no rights), MayClose
    // false then.
    int SaveMotionSettings();
    void ReloadLanguage();
    // Tree order: 1 when b's MStatus is greater than a's (active channels first).
    static int CompareTreeItemStatus(const NvrChannelRow &a, const NvrChannelRow &b);

    bool MayClose() const { return m_bMayClose; }
    int ServerId() const { return m_nServerId; }
    int SelectedChannel() const { return m_nChannelId; }
    // 1 while the selected camera's main stream decodes here.
    int Ready() const { return m_bReady; }
    CVideoTile *Tile() const { return m_pTile; }
    QTreeWidget *Tree() const { return m_pTree; }

signals:
    // The owner's Apply button: on after a change while ready, off while not ready.
    void applyEnable(bool on);

private:
    void BuildTree();
    // A tree item chosen: the grid of the camera before is dropped unsaved.
    void OnSelectItem(QTreeWidgetItem *item);
    void ShowMotionRow();
    void LeaveCamera();
    void OnDecodeTimer();
    void OnControlsTimer();
    void OnChange();
    void ApplyDisplayGrid();

    clientcore::CMainFrame &m_Frame;
    const int m_nServerId;
    int m_nChannelId = 0;
    int m_bReady = 0;
    bool m_bMayClose = true;
    std::map<int, NvrChannelRow> m_Channels;   // the tree's item data, by channel id
    std::string m_Grid;                        // the selected camera's stored grid (tile order)
    std::unique_ptr<clientcore::CMotionGridPreview> m_pPreview;

    QTreeWidget *m_pTree = nullptr;
    QGroupBox *m_pCameraArea = nullptr;
    CVideoTile *m_pTile = nullptr;
    QCheckBox *m_pDisplayGrid = nullptr;
    QPushButton *m_pSelectAll = nullptr;
    QPushButton *m_pClearAll = nullptr;
    CVEdit *m_pInterval = nullptr;
    CMySliderControl *m_pLevel = nullptr;
    QTimer m_DecodeTimer;     // 1001
    QTimer m_ControlsTimer;   // 1002
};

} // namespace clientui

#endif

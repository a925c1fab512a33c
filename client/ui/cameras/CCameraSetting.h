// A camera's video encoder and on-screen text settings, for its primary and
// its secondary stream, with the camera's live picture beside them. The
// lists come from what the server last read from the camera (its qmipcinfo
// rows) and from the camera's model, asked of the camera off the UI thread:
// the lists stay disabled until it answers or its time-out passes. Apply
// sends command 52; the server's answer 107 restarts the picture. Closing
// asks the server to read the camera's settings again (command 51).
//
// Modal, UI thread only. While open the dialog holds the camera-settings
// slot of the frame's dialog registry with its server id, so 107 from that
// server reaches it and no other window.
#ifndef CLIENTUI_CCAMERASETTING_H
#define CLIENTUI_CCAMERASETTING_H

#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QTimer>

#include "DBRecords.h"
#include "VideoSettingRules.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace clientcore {
class CMainFrame;
class CMotionGridPreview;
} // namespace clientcore

namespace clientui {

class CVideoTile;

enum {
    IDC_VIDEO_PREVIEW = 1160,
    IDC_VIDEO_STREAM = 1263,
    IDC_VIDEO_CODEC = 928,
    IDC_VIDEO_FRAME_SIZE = 929,
    IDC_VIDEO_FRAME_RATE = 930,
    IDC_VIDEO_BIT_RATE = 931,
    IDC_VIDEO_TITLE_SHOWN = 1066,
    IDC_VIDEO_TITLE = 1058,
    IDC_VIDEO_TITLE_POS = 1193,
    IDC_VIDEO_TIME_SHOWN = 1067,
    IDC_VIDEO_DATE_FORMAT = 1194,
    IDC_VIDEO_DATE_POS = 1195,
    IDC_VIDEO_APPLY = 3,
    VIDEO_WAIT_INFO_MS = 100,     // timer 1001
    VIDEO_PREVIEW_START_MS = 100, // the preview's start once its streams are open
    VIDEO_TILE_WIDTH = 480,
    VIDEO_TILE_HEIGHT = 270,
};

class CCameraSetting : public QDialog {
    Q_OBJECT

public:
    // Reads the camera's row and starts asking the camera for its model.
    CCameraSetting(clientcore::CMainFrame &frame, int serverId, int ipcId, QWidget *parent = nullptr);
    ~CCameraSetting() override;

    // Opens or reuses the camera's streams in the live camera manager and
    // shows the stream chosen in the tile.
    void OpenPreview();
    void ClosePreview();
    // Apply: checks the title, then sends command 52; ApplyResult says how it went.
    void ApplySettings();

    // Timer 1001's step: while the camera has no primary-stream row, looks
    // again; once it has one, the lists are filled from it.
    void WaitInfoTick();

    int ServerId() const { return m_nServerId; }
    int IpcId() const { return m_nIpcId; }
    // The camera's model once known (its answer, else the row's).
    bool ModelKnown() const { return m_bModelKnown; }
    const std::string &Model() const { return m_Model; }
    int ModelClass() const { return m_nModelClass; }
    int WaitInfo() const { return m_nWaitInfo; }
    int ApplyResult() const { return m_nApplyResult; }
    CVideoTile *Tile() const { return m_pTile; }
    QTimer &WaitInfoTimer() { return m_WaitInfoTimer; }

    void done(int result) override;

signals:
    // The model query answered (or timed out) and the lists are filled.
    void modelKnown();

private:
    void OnInitDialog();
    // The model's answer on the UI thread.
    void OnModelAnswer(const std::string &model);
    bool Connected();
    bool ReadRow(int stream, IpcStreamInfo *row);
    bool HasSubRow();
    int ShownStream() const;

    void OnStreamChanged();
    void LoadMainStream();
    void LoadSubStream();
    void LoadMainOsd();
    void LoadSubOsd();
    void LoadOsd(const IpcStreamInfo &row);
    void LoadMainResolutions();
    void LoadMainRates();
    void LoadMainBitrates();
    void LoadSubResolutions();
    void LoadSubRates();
    void LoadSubBitrates();
    void OnSubCodecChanged();
    void OnCodecChanged();
    void OnFrameSizeChanged();
    void SelectCodec(const IpcStreamInfo &row, bool waiting);
    void EnableOsdControls();
    void EnableApply();
    void StartShownStream();
    void OnPreviewStartTick();
    void OnOk();
    // Command 51, the preview closed, the registration given back; once.
    void Finish();

    clientcore::CMainFrame &m_Frame;
    const int m_nServerId;
    const int m_nIpcId;
    IpcDevInfo m_Camera;
    bool m_bCameraRead = false;
    std::string m_Model;
    bool m_bModelKnown = false;
    clientcore::ModelKind m_Kind = clientcore::ModelKind::Plain;
    int m_nModelClass = -1;
    int m_nWaitInfo = 0;
    int m_nApplyResult = 1;
    bool m_bFinished = false;
    bool m_bLoading = false;    // lists being refilled: their changes are not the user's
    IpcStreamInfo m_MainRow;
    IpcStreamInfo m_SubRow;
    std::unique_ptr<clientcore::CMotionGridPreview> m_pPreview;

    CVideoTile *m_pTile = nullptr;
    QComboBox *m_pStream = nullptr;
    QComboBox *m_pCodec = nullptr;
    QComboBox *m_pFrameSize = nullptr;
    QComboBox *m_pFrameRate = nullptr;
    QComboBox *m_pBitRate = nullptr;
    QCheckBox *m_pTitleShown = nullptr;
    QLineEdit *m_pTitle = nullptr;
    QComboBox *m_pTitlePos = nullptr;
    QCheckBox *m_pTimeShown = nullptr;
    QComboBox *m_pDateFormat = nullptr;
    QComboBox *m_pDatePos = nullptr;
    QPushButton *m_pOk = nullptr;
    QPushButton *m_pCancel = nullptr;
    QPushButton *m_pApply = nullptr;
    QTimer m_WaitInfoTimer;       // 1001
    QTimer m_PreviewStartTimer;
};

} // namespace clientui

#endif

// What the preset and patrol pages of the PTZ pad's sheet share: the
// selection the pad hands them, the list under a row of buttons, the
// server's connection, and one list request at a time to the selected
// camera's server. UI thread only.
#ifndef PTZLISTPAGE_H
#define PTZLISTPAGE_H

#include <functional>

#include <QPushButton>
#include <QWidget>

#include "CMainFrame.h"
#include "CReportCtrl.h"
#include "PtzLists.h"

namespace clientui {

class PtzListPage : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // ---- what the pad calls ---------------------------------------------------------
    void SetCameraId(int cameraId) { m_nCameraId = cameraId; }
    // With quiet 0: no camera or no server shows the default list; both set
    // ask the server for the list (a new selection always asks).
    void SetServerId(int serverId, int quiet);
    // Set by the pad's capability check.
    void SetPtzFlag(bool on) { m_bPtz = on; }
    void LayoutList();

    int CameraId() const { return m_nCameraId; }
    int ServerId() const { return m_nServerId; }
    bool PtzFlag() const { return m_bPtz; }
    bool Pending() const { return m_Track.Pending(); }
    CReportCtrl *List() const { return m_pList; }
    void SetClock(Clock clock) { m_Clock = std::move(clock); }

protected:
    PtzListPage(clientcore::CMainFrame &frame, unsigned listId, QWidget *parent);

    // The page's own lists.
    virtual void ShowDefaultList() = 0;
    virtual void RequestList(bool force) = 0;
    virtual void HideButtons() = 0;

    // A hidden image button of the row above the list.
    QPushButton *MakeButton(unsigned id, int x, const char *text);
    // True while the page's server is connected (its database open).
    bool Connected();
    // Sends the list request of kind unless one is pending (always with
    // force); the default list when the server is not in the link's table.
    void SendListRequest(int kind, bool force);
    // The application font under the Korean language.
    void ApplyFont();

    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    clientcore::CMainFrame &m_Frame;
    int m_nCameraId = -1;
    int m_nServerId = -1;
    bool m_bPtz = false;
    clientcore::CPtzRequestTrack m_Track;
    Clock m_Clock;
    CReportCtrl *m_pList = nullptr;
};

} // namespace clientui

#endif

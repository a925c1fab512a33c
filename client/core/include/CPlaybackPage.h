// The Playback page without its windows: the device tree, the panes' records
// with their time-bar rows, the day search, the month search thread, the
// download folder, and the page's threads. The page widget (client/ui) shows
// what this says and passes the user's actions in; tests drive it directly.
//
// Threads: everything runs on the window thread (the thread that made the
// object) except the month search, the check loop and the FTP loop, each on
// a cv_ thread of its own with a run flag. The month search hands its marks
// to the window thread as a queued call and waits for "handled" while it
// watches its flag, so closing never waits on the window thread. Close
// clears every flag and joins every thread; nothing is terminated.
#ifndef CLIENTCORE_CPLAYBACKPAGE_H
#define CLIENTCORE_CPLAYBACKPAGE_H

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "CPlaybackTree.h"
#include "PlaybackLayout.h"
#include "PlaybackNames.h"
#include "cv_common.h"

namespace clientcore {

class CMySQLConfig;
class CPlaybackSource;

// One time-bar row: the segments of its pane's camera on the searched day.
struct TimeBarRow {
    bool hasList = false;                 // searched (the list may be empty)
    bool failed = false;                  // the read failed: the row says so
    std::vector<RecordFileInfo> segments;
    int cursorShown = 0;
    int cursorSecond = 0;
};

// What MFtpDLDir's default came to.
enum class DownloadFolderResult { Ready, Created, Unmapped, Failed };

class CPlaybackPage : public QObject, public PlayTreeHost {
    Q_OBJECT
public:
    // localDb: the client's own database (settings); source: everything the
    // page reads.
    CPlaybackPage(CPlaybackSource &source, CMySQLConfig *localDb, QObject *parent = nullptr);
    ~CPlaybackPage() override;

    // Initialisation: the download folder (programFolder locates its drive),
    // the tree, the panes of the current count, the month state and the
    // threads.
    void Init(const std::string &programFolder, const std::string &localRootText);
    // Destruction's order: the month, check and FTP threads end and are
    // joined; the panes and rows go. Called again, it does nothing.
    void Close();
    bool ThreadsRunning() const;

    // ---- the download folder ---------------------------------------------------------
    // MFtpDLDir, given its default "<L>:\ORV Client\Playback\" when it is
    // missing, empty or "0" (L: the letter whose folder holds programFolder,
    // else C), made with all its levels in the letter's mapped folder.
    DownloadFolderResult PrepareDownloadFolder(const std::string &programFolder);
    const std::string &DownloadFolder() const { return m_szFtpDLDir; }

    // ---- panes ---------------------------------------------------------------------------
    int PaneCount() const { return m_nPaneCount; }
    void SetPaneCount(int n) { m_nPaneCount = n; }
    bool SyncMode() const { return m_bSyncMode; }
    void SetSyncMode(bool on) { m_bSyncMode = on; }
    const std::vector<PlayPane *> &ViewList() const { return m_ViewList; }
    const std::vector<PlayPane *> &PlayViewList() const { return m_PlayViewList; }
    TimeBarRow &Row(int index) { return m_Rows[index < 0 || index >= PLAYBACK_MAX_PANES ? 0 : index]; }
    static std::string RowLabel(const std::string &paneText, int index);

    void PositionControls(int searchAgain);
    void RemoveAllViews();
    void StopPlay(PlayPane *pane);
    void StopPlayOfIpc(int ipcId, int serverId = -1) override;
    void StopAllPlay();
    PlayPane *GetViewByPaneIndex(int index) const;
    PlayPane *GetViewByPlayViewIndex(int playId) const;
    PlayPane *GetViewByIpcID(int ipcId) const;
    bool IsPlayIdUsed(int playId) const;
    void ResetMaximizedView() { m_bMaxView = false; }
    void SetActive(bool active);
    bool Active() const { return m_bActive; }

    // Play requests and pane work of the panes still to come, in call order
    // ("RequestPlay 0 10:00:00", "StopPlay 2", "StartPlay 1", ...).
    const std::vector<std::string> &Calls() const { return m_Calls; }
    void ClearCalls() { m_Calls.clear(); }
    // A click in a segment (0x502).
    void RequestPlay(int row, const std::string &time);

    // ---- search -------------------------------------------------------------------------
    void SearchRecordFiles(int fileType, const std::string &date, int noLayout);
    // Fills every pane's row again; 1 when at least one was read.
    int ResearchViews(const std::string &date, int fileType);
    int SearchType() const { return m_nSearchType; }
    const std::string &SearchDate() const { return m_szSearchDateW; }

    void RequestMonthSearch(int fileType, int year, int month, int days);
    // Month searches that reached a database (tests count them).
    int MonthQueries() const { return m_nMonthQueries.load(); }

    // ---- tree -----------------------------------------------------------------------------
    CPlaybackTree &Tree() { return m_Tree; }
    void UpdateTreeCtrl(int code, int id);
    void DeleteCameraFromTree(int channelId);
    bool SetCameraAlarmState(int channelId, int on);
    void SetCameraStatusIcon(int channelId, int icon);

signals:
    void treeChanged();
    void rowsChanged();
    void panesChanged();
    // The month's marks ('0'/'1' per day) for the calendar (0x1502).
    void monthMarks(QString marks, int days);
    // A message box: "500005" (no camera) or "monthfailed".
    void message(QString id);

private:
    static void *MonthThread(void *context);
    static void *CheckThread(void *context);
    static void *FtpThread(void *context);
    void RunMonth();
    // Sleeps ms or until the flag drops; false when it dropped.
    bool Sleep(int ms, const std::atomic<int> &flag);
    void DeliverMonthMarks();
    void SearchRow(int serverId, int ipcId, int row, const std::string &date, int fileType,
                   const std::string &backupFolder);
    void SwapRows(int a, int b);
    void DestroyViews(bool keepPlaying);
    PlayPane *NewPane();
    void DeletePane(PlayPane *pane);

    CPlaybackSource &m_Source;
    CMySQLConfig *m_pLocalDb;
    CPlaybackTree m_Tree;

    std::vector<std::unique_ptr<PlayPane>> m_Panes;   // every pane alive
    std::vector<PlayPane *> m_ViewList;
    std::vector<PlayPane *> m_PlayViewList;
    TimeBarRow m_Rows[PLAYBACK_MAX_PANES];
    int m_nPaneCount = 4;
    bool m_bSyncMode = false;
    bool m_bMaxView = false;
    bool m_bActive = false;
    int m_nCurViewIndex = 0;
    PlayPane *m_pCurView = nullptr;
    std::vector<std::string> m_Calls;

    int m_nSearchType = 0;
    std::string m_szSearchDateW;
    std::string m_szSearchDay;
    std::string m_szFtpDLDir;

    // The month search: the request is written by the window thread and
    // taken by the month thread under m_MonthLock.
    std::mutex m_MonthLock;              // guards the request, the marks and m_bMonthHandled
    std::condition_variable m_MonthWake; // the handler's "handled", and Close's wake-up
    bool m_bMonthRequest = false;
    bool m_bMonthHandled = false;
    int m_nMonthType = 0, m_nMonthYear = 0, m_nMonth = 0, m_nMonthDays = 0;
    std::vector<CameraPair> m_MonthCameras;
    char m_szMonthMarks[32] = {0};
    bool m_bMonthFailed = false;
    std::atomic<int> m_nMonthQueries{0};

    std::atomic<int> m_bMonthRun{0};
    std::atomic<int> m_bCheckRun{0};
    std::atomic<int> m_bFtpRun{0};
    cv_thread_t *m_pMonthThread = nullptr;
    cv_thread_t *m_pCheckThread = nullptr;
    cv_thread_t *m_pFtpThread = nullptr;
    bool m_bClosed = false;
};

} // namespace clientcore

#endif

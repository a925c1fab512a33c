// The Playback page without its windows: the device tree, the panes' records
// with their time-bar rows, the day search, the month search thread, the
// download folder, play requests and their streams, and the page's threads. The page widget (client/ui) shows
// what this says and passes the user's actions in; tests drive it directly.
//
// Threads: everything runs on the window thread (the thread that made the
// object) except the month search and the check loop, each on a cv_ thread
// of its own with a run flag, the download queue's worker (its own), and the check loop's opening
// workers (one per pane whose stream opens, joined before its camera closes). The month search hands its marks
// to the window thread as a queued call and waits for "handled" while it
// watches its flag, so closing never waits on the window thread. Close
// clears every flag and joins every thread; nothing is terminated.
#ifndef CLIENTCORE_CPLAYBACKPAGE_H
#define CLIENTCORE_CPLAYBACKPAGE_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "CPlaybackTree.h"
#include "PlaybackLayout.h"
#include "CRetryList.h"
#include "LivePaneRules.h"
#include "PlaybackNames.h"
#include "PlaybackStreams.h"
#include "RecordDownload.h"
#include "cv_common.h"

struct PlaybackTimeAnswer;

namespace clientcore {

class CMySQLConfig;
class CPlaybackSource;
class CServerEvents;
class CCameraCtrl;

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
    // The download queue and its worker (started by Init, stopped by Close).
    CRecordDownload &Downloads() { return *m_pDownload; }
    // The client's own database the page reads its settings from.
    CMySQLConfig *LocalDB() const { return m_pLocalDb; }

    // ---- backups (the "Local File" subtree's menus) -------------------------------------------
    // "&Import": the folder's Info.db applied to the client database, then
    // the backups listed again. 0, 900210 without an Info.db, -1 when the
    // folder cannot be a backup's (its path does not fit MImpPath).
    int ImportBackup(const std::string &folder);
    // "&Delete" (after the user said yes): every pane playing the backup
    // stops, its qmimport and qmrecordfile rows go, its items leave the
    // tree; the folder stays. false when there is no such import.
    bool DeleteBackup(int importId);
    // "Open local path": the backup's MImpPath as a local folder ("" when none).
    std::string BackupFolder(int importId);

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
    bool MaxView() const { return m_bMaxView; }
    PlayPane *CurrentView() const { return m_pCurView; }
    // A pane's tile, set by its widget (NULL when the widget goes), under the view lock.
    void BindTile(PlayPane *pane, CCameraCtrl *tile);
    // A click or a drag start on a pane.
    void SetCurrentView(PlayPane *pane);
    // A double click: with more than one pane and a pane holding a playback
    // id, it fills the pane area or the layout comes back; true when it changed.
    bool ToggleMaximizeView(PlayPane *pane);
    // A drop: two different panes, at least one with a camera, change places
    // (rows, slot marks and pane indexes); true when they did.
    bool SwapViews(PlayPane *a, PlayPane *b);
    void SetActive(bool active);
    bool Active() const { return m_bActive; }

    // The pane work done, in call order ("RequestPlay 0 10:00:00",
    // "StopPlay 2", "StartPlay 1", ...): what a test reads back.
    const std::vector<std::string> &Calls() const { return m_Calls; }
    void ClearCalls() { m_Calls.clear(); }

    // ---- play requests and streams (set before Init) -------------------------------
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // The server link's senders and the playback camera manager; without
    // them a click only records its call.
    void SetPlayback(const PlaybackLink &link, IPlaybackCameras *cameras);
    // The check thread's clock (steady_clock by default); checkThread false:
    // Init starts no check thread and tests call CheckPass themselves.
    void SetCheckClock(Clock clock, bool checkThread = true);
    void SetLoggedIn(bool on) { m_bLoggedIn = on ? 1 : 0; }
    // The frame's replies 120, 121, 122 and 124 (queued to this thread).
    void ConnectServerEvents(CServerEvents &events);

    // A click in a segment (0x502): 70 for the row's pane, or 71 for the
    // synchronised panes; backups play their file.
    void RequestPlay(int row, const std::string &time);
    // Replies: the pane's stream URL (120 and each pair of 121), its time
    // (122), its end (124; -1 all four synchronised panes).
    void BuildPlayUrl(int serverId, int session, int playId, int sync);
    void OnPlayTimeNotify(int speed, int sync, int playId, const std::string &time);
    void StopPlayBackView(int playId);
    void EnterFrameStepMode(int playId);
    // The stop request to the server and the row cleared; the camera queued for closing.
    void ReleasePlayID(int playId);
    // Operation op of command 74 for one pane (its toolbar, single mode).
    void PaneControl(PlayPane *pane, int op);
    // The control bar's operation for the panes 0 .. count - 1: each server
    // of them once (the server applies it to all its synchronised players),
    // local files directly.
    void ControlAll(int op);
    // A pane toolbar's button (PTB_PLAY ... PTB_NEXT_FRAME; sound, zoom and
    // record switch the pane's flags): true when the pane changed.
    bool ToolbarCommand(PlayPane *pane, int command);
    // The control bar's button over the panes 0 .. count - 1 (PTB_ ids of
    // play, pause, stop, next frame, slower, faster); its level and text.
    void ControlBarCommand(int command);
    int BarLevel() const { return m_nBarLevel; }
    const std::string &BarSpeedText() const { return m_szBarText; }
    // Local recording of a server pane's stream into "<drive>\ORV Client\Playback":
    // the flag follows what the tile's recorder answered. 0 or -1.
    int StartRecord(PlayPane *pane, const std::string &drive);
    void StopRecord(PlayPane *pane);
    // A picture of what the pane shows (the stream's, or the file player's
    // frame) under "<drive>\ORV Client\Playback": 0 or -1.
    int Snapshot(PlayPane *pane, const std::string &drive);
    // The folder a snapshot lands in, mapped for the file browser ("" for a
    // drive that is no folder here).
    static std::wstring SnapshotFolder(const std::string &drive, int playMode);

    // ---- the pane's context menu ------------------------------------------------------
    bool LoggedIn() const { return m_bLoggedIn.load() != 0; }
    // Its items and their states: a pane holding a camera (bound, or a
    // camera id) may play when stopped or ended, else stop.
    static std::vector<LivePaneMenuItem> PaneMenu(const PlayPane &pane, int aspectMode, bool muteAll,
                                                  bool fullScreen);
    // Resize ALL (0) and Original ALL (-1): every pane whose tile differs
    // takes the mode and stores it with its local channel.
    void SetAllViewType(int mode);
    // Listening on or off for the panes 0 .. count - 1.
    void SetAllSound(bool on);
    // Listening off for the panes of other cameras, on for those of ipcId.
    void MuteOtherViews(int ipcId);
    // The local file player's level and the clock's speed that goes with it.
    void SetLocalSpeed(PlayPane *pane, int level);
    // Timer 1003 of a pane: the clock caption's text; the row's cursor follows.
    std::string ClockTick(PlayPane *pane);

    // One 50 ms pass of the check thread: closes, and once a second of the
    // check clock CheckConnect. Tests without the thread call it.
    void CheckPass();
    void CheckConnect(bool onlyFresh = false);
    // Opens tried so far (tests), and the playback cameras that exist.
    int OpenAttempts() const { return m_nOpens.load(); }
    std::vector<int> CameraIds();
    // The back-off count of a playback id (0 without an entry).
    int RetryCount(int playId);
    // Waits (up to ms) until no opening worker runs; false when one still does.
    bool WaitOpeners(int ms);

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
    // A pane's tile, clock or captions changed (its pane index).
    void paneChanged(int viewIndex);
    // A pane record is about to be deleted: its widget goes with it.
    void paneGone(PlayPane *pane);

private:
    static void *MonthThread(void *context);
    static void *CheckThread(void *context);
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

    // Play requests and streams.
    void RequestServerPlay(PlayPane *pane, const std::string &when);
    bool PlayBackupAt(PlayPane *pane, const std::string &when, bool sync);
    // The pane's camera object: made, or taken back out of the close list. True when it existed
    // and was not queued (a seek).
    bool BindPlayCamera(PlayPane *pane);
    void PlayLocalFile(PlayPane *pane, const RecordFileDBInfo &record, int offset);
    void StopPaneVideo(PlayPane *pane);
    void StopOnePane(PlayPane *pane, bool all);
    void QueueClose(int playId);
    void AdvanceLocal();
    void StartOpen(int playId, const std::string &url, int format);
    void OpenDone(int playId, uint64_t generation, int result);
    void SetPaneClock(PlayPane *pane, const std::string &date, int second, int speed);
    // A bad reply: logged once per kind.
    void BadInput(const char *kind, const char *format, ...) __attribute__((format(printf, 3, 4)));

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
    cv_thread_t *m_pMonthThread = nullptr;
    cv_thread_t *m_pCheckThread = nullptr;
    std::unique_ptr<CRecordDownload> m_pDownload;
    bool m_bClosed = false;

    // m_hViewMutex: the pane lists and records as the check thread and the
    // opening workers see them, the close list, the cameras' states and the
    // back-off. Taken before a pane's own lock.
    std::recursive_mutex m_ViewLock;
    PlaybackLink m_Link;
    IPlaybackCameras *m_pCameras = nullptr;
    Clock m_Clock;
    bool m_bCheckThread = true;
    std::atomic<int> m_bLoggedIn{1};
    // A close names the camera object by its generation, so a close queued for
    // an earlier object of the id never takes a newer one.
    struct CloseEntry {
        int playId;
        uint64_t generation;
    };
    std::vector<CloseEntry> m_CloseIdList;
    struct PlayCameraState;
    // Waits for a camera's opening worker and frees it (none: nothing).
    static void JoinOpener(PlayCameraState &c);
    struct PlayCameraState {
        bool exists = false;
        bool closing = false;          // stopped: queued for closing
        uint64_t generation = 0;
        std::string openedUrl;         // the URL its stream was opened with
        std::atomic<bool> opening{false};
        cv_thread_t *opener = nullptr;
        std::string openUrl;           // the worker's
        int openFormat = 0;
        CPlaybackPage *page = nullptr;
        int playId = 0;
        uint64_t openGeneration = 0;
    };
    PlayCameraState m_Cameras[PLAYBACK_MAX_PANES];
    uint64_t m_nGenerations = 0;
    CRetryList m_RetryList{kPlaybackRetries};
    std::chrono::steady_clock::time_point m_NextConnect{};
    bool m_bConnectStarted = false;
    bool m_bWake = false;              // under m_MonthLock: a URL came
    std::atomic<int> m_nOpens{0};
    int m_nBarLevel = 4;
    std::string m_szBarText;
    std::vector<std::string> m_BadSeen;
};

} // namespace clientcore

#endif

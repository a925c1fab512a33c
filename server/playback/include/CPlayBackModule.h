// Recorded playback for clients. A client asks for a camera's recording at a
// point in time, for one pane (single playback) or for up to four panes in
// step (synchronised playback). The module finds the file in the recording
// index, plays it in a server-side CRecordPlayer, publishes the player on the
// RTSP server as "single%d" or "sync%d" of its slot and returns the slot.
// Afterwards it carries playback from file to file, carries out the clients'
// controls, reports play times every 3 s and the end of a single playback
// through the server's control-message queue (types 30 and 32), and removes a
// client's players when it leaves.
//
// Threads: the caller's (requests, controls, logout: the server's control
// thread), the check thread (50 ms ticks) and the 2 ms pacing thread.
// Lock order: single lock or sync lock (never both), then a manager's list
// lock, then the play-time lock. No player lock is held while a session is
// published or deleted, and the 2 ms tick takes no lock the database
// look-ups hold.
#ifndef CPLAYBACKMODULE_H
#define CPLAYBACKMODULE_H

#include <stdint.h>

#include <atomic>

#include "CCtrlMsgContainer.h"
#include "SrvCtrlMsg.h"
#include "PlaybackTime.h"
#include "RecordPlayer.h"
#include "RecordPlayerManager.h"
#include "StreamrelayNames.h"
#include "cv_common.h"

class CMySQLConfig;
class PacingTimer;
struct RecordFileDBInfo;
struct PlaybackBook;

// One single-playback pane of a client.
struct PlayClientRecord {
    int nClientID;
    int nViewID;
    int nPlayerID;
};

// The request of a synchronised playback is the type-14 payload
// (SyncPlaybackPayload: count; four {camera id, view index}; time text).
// The answer: the count acted on and {slot, view index} in request order.
struct SyncPlayAnswer {
    int nCount;
    PlaybackEntry entries[MAX_SYNC_CAMERAS];
};

class CPlayBackModule {
public:
    // The RTSP server that publishes the players, the queue that takes the
    // play-time and end notices (NULL: none are sent) and the database.
    CPlayBackModule(CLiveTransmit *pTransmit, CCtrlMsgContainer *pCtrlQueue, CMySQLConfig *pDB);
    virtual ~CPlayBackModule();
    CPlayBackModule(const CPlayBackModule &) = delete;
    CPlayBackModule &operator=(const CPlayBackModule &) = delete;

    // 0; -1 when already initialised or without an RTSP server.
    int Init();
    // Deletes every published session and player. 0; -1 when not initialised.
    int Uninit();

    // Type 13. The slot (0 and up), or -1: no answer is to be sent.
    int SinglePlayFile(int nClientID, int nViewID, int nIPCID, const char *szTime);
    int SinglePlayFile(int nClientID, const OpenPlaybackPayload *pRequest)
    {
        return pRequest ? SinglePlayFile(nClientID, pRequest->nView, pRequest->nIPCID, pRequest->szStartTime) : -1;
    }
    // Type 14. 0 with the answer filled, or -1 (refused, or no slot free).
    int SyncPlayFile(int nClientID, const SyncPlaybackPayload *pRequest, SyncPlayAnswer *pAnswer);
    int SyncPlayFile(int nClientID, const SyncPlaybackPayload *pRequest, int *pCount, PlaybackEntry *pResult)
    {
        SyncPlayAnswer answer{};
        int r = SyncPlayFile(nClientID, pRequest, &answer);
        if (r == 0 && pCount != nullptr && pResult != nullptr) {
            *pCount = answer.nCount;
            for (int i = 0; i < MAX_SYNC_CAMERAS; i++)
                pResult[i] = answer.entries[i];
        }
        return r;
    }
    // Type 17, sync flag 0 / other. 0, or -1 when the pane has no player.
    int SinglePlayBackCtrl(int nClientID, int nViewID, int nAction);
    int SYNCPlayBackCtrl(int nClientID, int nAction, int nViewID);
    // Type 34: the client logged out or was dropped.
    int DelPlayerByClientID(int nClientID);

    // Counts, for the server's own checks and for tests.
    int GetSinglePlayerCount();
    int GetSyncPlayerCount();
    int GetPlayClientCount();
    int GetPublishedCount();
    int64_t GetPacingTicks();
    // The play time of a client's synchronised pane into szOut (256 bytes); 0, or -1 without a player.
    int GetSyncPlayTime(int nClientID, int nViewID, char *szOut);

    // Called from the pacing thread every 2 ms.
    static void TimerProc(void *pModule);
    // The play-timer callback of synchronised players: one second of play time.
    static int AdvanceSyncPlayerTime(CRecordPlayer *pPlayer);

    // Members in the order of the module's record.
    CRecordPlayerManager *m_pSinglePlayers;
    cv_thread_t *m_hCheckThread;
    std::atomic<int> m_bRunning;
    cv_list_t *m_pPlayClientList;
    cv_mutex_t *m_hPlayClientMutex;
    cv_mutex_t *m_hSingleMutex;
    cv_mutex_t *m_hSyncMutex;
    CRecordPlayerManager *m_pSyncPlayers;
    int m_bInit;
    PacingTimer *m_pTimer;

private:
    static void *CheckThread(void *pModule);
    void ReportPlaybackTimes();
    void CheckSinglePlayers();
    void CheckSyncPlayers();

    // Recording that serves a requested time: the row covering it, else the
    // first starting within 5 minutes after it. *pCovers tells which.
    bool FindRecordAt(const char *szTime, int nIPCID, RecordFileDBInfo *pRow, bool *pCovers);
    int OpenRow(CRecordPlayer *pPlayer, const RecordFileDBInfo &row);
    bool FindNextRecord(CRecordPlayer *pPlayer, int nCurrentFileID, RecordFileDBInfo *pRow);
    int Publish(CRecordPlayer *pPlayer, bool bSync);
    void Unpublish(CRecordPlayer *pPlayer, bool bSync);
    // After the player switched files: publish again when the stream differs
    // from the published one (or publish when nothing is published).
    int RefreshPublication(CRecordPlayer *pPlayer, bool bSync);
    void DeleteSinglePlayer(CRecordPlayer *pPlayer);
    void DeleteSyncPlayer(CRecordPlayer *pPlayer);

    PlayClientRecord *FindPlayClient(int nClientID, int nViewID);
    void RemovePlayClient(int nClientID, int nViewID);
    void QueueMessage(int nType, int nClientID, const void *pPayload, int nSize);
    void ReadPlayTime(CRecordPlayer *pPlayer, char *szOut);
    void WritePlayTime(CRecordPlayer *pPlayer, const char *szTime);

    CLiveTransmit *m_pTransmit;
    CCtrlMsgContainer *m_pCtrlQueue;
    CMySQLConfig *m_pDB;
    // Guards the play time (m_szText2) of synchronised players: the 2 ms tick
    // moves it on, so it must not wait behind a player's file switch.
    cv_mutex_t *m_hPlayTimeMutex;
    // What is published and which recording each player has open; guarded
    // by the kind's lock.
    struct PlaybackBook *m_pBook;
};

#endif

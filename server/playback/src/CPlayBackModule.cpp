/*
 * Plays recorded files back to clients as named streams, either one recording per pane or several
 * cameras together on a shared start time. A request finds a recording in the database, opens it
 * in a player, seeks into it and publishes the player's stream under a name built from its slot. A
 * check thread then moves finished players on to the next recording or ends them, and queues play
 * time reports, while a timer paces both player managers. Each mode has its own mutex, which
 * guards its players and its half of the book; code here never holds both at once.
 */
#include "CPlayBackModule.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <map>
#include <string>
#include <vector>

#include "CMySQLConfig.h"
#include "DriveMap.h"
#include "LiveTransmit.h"
#include "PacingTimer.h"
#include "PlaybackRequest.h"
#include "PlaybackSpeed.h"
#include "PlayerSlots.h"
#include "StreamInfo.h"
#include "StreamrelayNames.h"

namespace {

// Player ids of each kind count up from 1 for the life of the process.
std::atomic<int> g_nNextSinglePlayerID{1};
std::atomic<int> g_nNextSyncPlayerID{1};

const int kCheckTickMs = 50;
// Has to stay a multiple of kCheckTicks, because the report resets the shared tick counter to 0.
// With 60 and 20 the checks fall evenly on ticks 20, 40 and 60; with 50 they would fall on 20, 40
// and 50.
const int kReportTicks = 60;   // 3 s
const int kCheckTicks = 20;    // 1 s
const int kPacingPeriodUs = 2000;

// Seeks only where the file reader's 5 s rounding lands at or before the
// position; nearer the start the file plays from its beginning.
void SeekInto(CRecordPlayer *player, int secondsIntoFile)
{
    if (NeedsSeek(secondsIntoFile))
        player->SeekTime(secondsIntoFile);
}

const char *Prefix(bool bSync) { return bSync ? "sync" : "single"; }

// The slot makes the name, so a player keeps its name across file changes: slot 3 gives "single3"
// or "sync3". The longest prefix plus the longest int takes 17 characters, well inside the buffer.
std::string SessionName(const CRecordPlayer *player, bool bSync)
{
    char name[32];
    snprintf(name, sizeof(name), "%s%d", Prefix(bSync), player->m_nSlot);
    return name;
}

// Copies what was published, so that a later file can be compared with it after the player has
// moved on. A negative extra data length counts as empty.
PlaybackStreamInfo InfoOfTransmit(const CTransmitSession &t)
{
    PlaybackStreamInfo info;
    info.nVideoCodec = t.m_nVideoCodec;
    info.nAudioCodec = t.m_nAudioCodec;
    info.extraData.assign(t.m_ExtraData, t.m_ExtraData + (t.m_nExtraDataLen > 0 ? t.m_nExtraDataLen : 0));
    return info;
}

// Reads the same three properties as InfoOfTransmit, but from the file that is open now. If the
// extra data can't be read or has no length, it stays empty and the comparison works with that.
PlaybackStreamInfo InfoOfOpenFile(CRecordPlayer *player)
{
    PlaybackStreamInfo info;
    info.nVideoCodec = player->m_FileSession.GetVideoCodec();
    info.nAudioCodec = player->m_FileSession.GetAudioCodec();
    std::vector<unsigned char> extra(TRANSMIT_MAX_EXTRADATA);
    int length = 0;
    if (player->m_FileSession.GetExtraData(extra.data(), &length, int(extra.size())) == 0 && length > 0)
        info.extraData.assign(extra.begin(), extra.begin() + length);
    return info;
}

// Snapshot of a synchronised player, filled by CheckSyncPlayers while it walks the list. The
// database look-ups then work from the copy, and the player is fetched again by its id.
struct PlayerView {
    int nPlayerID;
    int nKind;
    int nSlot;
    int nClientID;
    int nViewID;
    int bPlaying;
    bool bFinished;
    char szText1[256];
    char szText2[256];
};

// The manager's players are the only record of which slots are taken, so deleting a player is what
// frees its slot. Call it with the mode's mutex held, up to the point where the new player is
// added, or two requests could pick the same slot.
std::vector<SlotUse> SlotsInUse(CRecordPlayerManager *manager)
{
    std::vector<SlotUse> uses;
    manager->ForEachPlayer([&](CRecordPlayer *player) { uses.push_back({player->m_nSlot, player->m_nClientID}); });
    return uses;
}

// Collects pointers first so that callers can delete players without changing the list during its
// walk. The pointers hold only while the caller keeps the mode's mutex. With bAll set, nClientID
// is ignored.
std::vector<CRecordPlayer *> PlayersOfClient(CRecordPlayerManager *manager, int nClientID, bool bAll)
{
    std::vector<CRecordPlayer *> players;
    manager->ForEachPlayer([&](CRecordPlayer *player) {
        if (bAll || player->m_nClientID == nClientID)
            players.push_back(player);
    });
    return players;
}

} // namespace

// One stream as it was announced: the name is needed to withdraw it, the info to decide whether a
// following file can go out through the same session.
struct Publication {
    std::string name;
    PlaybackStreamInfo info;
};

// Single and sync ids both start at 1, so player 1 can exist in both modes; separate maps keep
// them apart. Index 0 is guarded by the single mutex and index 1 by the sync mutex.
struct PlaybackBook {
    std::map<int, Publication> published[2];   // [0] single, [1] sync; by player id
    // An entry is erased when its recording is closed or its player deleted. Look-ups turn a
    // missing entry into -1, meaning that no recording is open.
    std::map<int, int> fileID[2];              // the open recording's MFileID by player id
};

// Only stores the pointers. The transmitter, queue and database stay the caller's and are not
// deleted here; the transmitter must outlive this object, because Uninit still withdraws sessions
// through it.
CPlayBackModule::CPlayBackModule(CLiveTransmit *pTransmit, CCtrlMsgContainer *pCtrlQueue, CMySQLConfig *pDB)
    : m_pSinglePlayers(nullptr), m_hCheckThread(nullptr), m_bRunning(0), m_pPlayClientList(nullptr),
      m_hPlayClientMutex(nullptr), m_hSingleMutex(nullptr), m_hSyncMutex(nullptr), m_pSyncPlayers(nullptr),
      m_bInit(0), m_pTimer(nullptr), m_pTransmit(pTransmit), m_pCtrlQueue(pCtrlQueue), m_pDB(pDB),
      m_hPlayTimeMutex(nullptr), m_pBook(nullptr)
{
}

// Uninit returns at once when Init never succeeded or Uninit has already run, so an explicit call
// before destruction does no harm.
CPlayBackModule::~CPlayBackModule() { Uninit(); }

// Needs a transmitter and a database; the control queue may be null, in which case messages are
// dropped. A second call without Uninit in between returns -1 and changes nothing.
int CPlayBackModule::Init()
{
    if (m_bInit || m_pTransmit == nullptr || m_pDB == nullptr)
        return -1;
    m_pSinglePlayers = new CRecordPlayerManager();
    m_pSyncPlayers = new CRecordPlayerManager();
    m_pBook = new PlaybackBook();
    // Set before the thread is created, since CheckThread leaves its loop as soon as it reads 0.
    m_bRunning = 1;
    m_pPlayClientList = static_cast<cv_list_t *>(cv_malloc(sizeof(cv_list_t)));
    cv_list_init(m_pPlayClientList);
    m_hPlayClientMutex = cv_mutex_create();
    m_hSingleMutex = cv_mutex_create();
    m_hSyncMutex = cv_mutex_create();
    m_hPlayTimeMutex = cv_mutex_create();
    // Comes after the managers, the book and the mutexes, all of which the new thread uses. The
    // same holds for the timer, whose callback dereferences both managers.
    m_hCheckThread = cv_thread_create(0, CheckThread, this);
    m_pTimer = new PacingTimer();
    // A failed start is only logged: Init goes on and still returns 0.
    if (m_pTimer->Start(kPacingPeriodUs, TimerProc, this) != 0)
        cv_debug_print("playback: the 2 ms pacing timer did not start\n");
    m_bInit = 1;
    return 0;
}

int CPlayBackModule::Uninit()
{
    if (!m_bInit)
        return -1;
    // The check thread notices this at its next wake-up, so the join can last one 50 ms tick plus
    // any check already running.
    m_bRunning = 0;
    if (m_hCheckThread != nullptr) {
        cv_thread_join(m_hCheckThread);
        cv_free(m_hCheckThread);
        m_hCheckThread = nullptr;
    }
    // TimerProc uses both managers without testing them, so the timer is stopped before either is
    // deleted.
    m_pTimer->Stop();
    delete m_pTimer;
    m_pTimer = nullptr;

    // Sessions go before their players: a published descriptor must never
    // outlive the player it reads from.
    cv_mutex_lock(m_hSingleMutex);
    for (CRecordPlayer *player : PlayersOfClient(m_pSinglePlayers, 0, true))
        Unpublish(player, false);
    cv_mutex_unlock(m_hSingleMutex);
    cv_mutex_lock(m_hSyncMutex);
    for (CRecordPlayer *player : PlayersOfClient(m_pSyncPlayers, 0, true))
        Unpublish(player, true);
    cv_mutex_unlock(m_hSyncMutex);

    delete m_pSinglePlayers;
    m_pSinglePlayers = nullptr;
    delete m_pSyncPlayers;
    m_pSyncPlayers = nullptr;
    delete m_pBook;
    m_pBook = nullptr;
    cv_list_free(m_pPlayClientList);
    m_pPlayClientList = nullptr;
    cv_mutex_destroy(m_hPlayClientMutex);
    cv_mutex_destroy(m_hSingleMutex);
    cv_mutex_destroy(m_hSyncMutex);
    cv_mutex_destroy(m_hPlayTimeMutex);
    m_hPlayClientMutex = m_hSingleMutex = m_hSyncMutex = m_hPlayTimeMutex = nullptr;
    m_bInit = 0;
    return 0;
}

// ---- the pacing and check threads -----------------------------------------------

void CPlayBackModule::TimerProc(void *pModule)
{
    // Takes none of the module's own mutexes, so a check that holds one during slow database work
    // does not hold up the pacing.
    auto *self = static_cast<CPlayBackModule *>(pModule);
    self->m_pSinglePlayers->SendSignal();
    self->m_pSyncPlayers->SendSignal();
}

// Moves a synchronised player's clock on by one second, so 10:59:59 becomes 11:00:00. In sync mode
// m_szText2 holds this running play time, while in single mode it holds the open file's stop time.
// The callback avoids the sync mutex, which a check may hold for long, and takes only the play
// time mutex.
int CPlayBackModule::AdvanceSyncPlayerTime(CRecordPlayer *pPlayer)
{
    auto *self = static_cast<CPlayBackModule *>(pPlayer->m_pPlayTimerUser);
    if (self == nullptr)
        return -1;
    cv_mutex_lock(self->m_hPlayTimeMutex);
    DateTimeIncrease(pPlayer->m_szText2, 1, pPlayer->m_szText2);
    cv_mutex_unlock(self->m_hPlayTimeMutex);
    return 0;
}

void *CPlayBackModule::CheckThread(void *pModule)
{
    auto *self = static_cast<CPlayBackModule *>(pModule);
    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    int ticks = 0;
    while (self->m_bRunning) {
        // The deadline is absolute and grows by a fixed step, so the time spent on checks does not
        // add up as drift. The carry keeps tv_nsec below one second: 980,000,000 + 50,000,000
        // becomes one more second and 30,000,000 ns.
        next.tv_nsec += kCheckTickMs * 1000000L;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_sec++;
            next.tv_nsec -= 1000000000L;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        // A long check must not be followed by a run of short ticks.
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Compares whole seconds only. A deadline of 10.9 s reached at 12.0 s starts afresh from
        // now, whereas 10.0 s reached at 11.9 s is still caught up tick by tick.
        if (now.tv_sec > next.tv_sec + 1)
            next = now;
        if (!self->m_bRunning)
            break;
        ticks++;
        if (ticks >= kReportTicks) {
            self->ReportPlaybackTimes();
            // The reset to 0 also satisfies the modulo test below, so the tick that reports runs
            // the checks too.
            ticks = 0;
        }
        if (ticks % kCheckTicks == 0) {
            self->CheckSinglePlayers();
            self->CheckSyncPlayers();
        }
    }
    return nullptr;
}

// ---- helpers ---------------------------------------------------------------------

bool CPlayBackModule::FindRecordAt(const char *szTime, int nIPCID, RecordFileDBInfo *pRow, bool *pCovers)
{
    // Prefers a recording that contains the time and otherwise takes one that starts up to 5
    // minutes later. pCovers tells the two apart, because only the first needs a seek. On failure
    // pCovers is left unset. The row is cleared before each query so that nothing from a failed
    // one remains.
    memset(pRow, 0, sizeof(*pRow));
    if (m_pDB->DBGetRecordFileAtTime(szTime, nIPCID, pRow) == 0) {
        *pCovers = true;
        return true;
    }
    memset(pRow, 0, sizeof(*pRow));
    if (m_pDB->DBGetRecordFileInSpan(szTime, nIPCID, 5, pRow) == 0) {
        *pCovers = false;
        return true;
    }
    return false;
}

// The file that follows a finished one: the first starting within 30 minutes
// after its end. A recorder that opens the next file a moment before the
// stored end of the last one (the stored length is rounded up) leaves a start
// a few seconds before that end; such a file is taken as well.
bool CPlayBackModule::FindNextRecord(CRecordPlayer *pPlayer, int nCurrentFileID, RecordFileDBInfo *pRow)
{
    char early[256];
    // Searches from 5 s before the stored end. With an end of 10:00:00 and a next file starting at
    // 09:59:57, the search begins at 09:59:55 and finds it; a search from the end would miss it.
    if (DateTimeIncrease(pPlayer->m_szText2, -5, early) == 0) {
        memset(pRow, 0, sizeof(*pRow));
        // The earlier search start can also hit the recording just played or an older one. Hence
        // the row must have another id and start later than the current file; otherwise the plain
        // search from the end decides.
        if (m_pDB->DBGetRecordFileInSpan(early, pPlayer->m_nKind, 30, pRow) == 0 && pRow->MFileID != nCurrentFileID &&
            GetTimeTextDiffSeconds(pPlayer->m_szText1, pRow->MStartDate) > 0)
            return true;
    }
    memset(pRow, 0, sizeof(*pRow));
    return m_pDB->DBGetRecordFileInSpan(pPlayer->m_szText2, pPlayer->m_nKind, 30, pRow) == 0 &&
           pRow->MFileID != nCurrentFileID;
}

// Translates the stored path to a local one and opens it. A player that already has a file open
// switches with PlayNextFile, an idle one begins with PlayFile. Callers save the speed level
// beforehand and set it again afterwards.
int CPlayBackModule::OpenRow(CRecordPlayer *pPlayer, const RecordFileDBInfo &row)
{
    std::string path = DriveToLocalPath(row.MFilePath);
    if (path.empty()) {
        cv_debug_print("playback: recording %d has no readable path\n", row.MFileID);
        return -1;
    }
    return pPlayer->m_bPlaying ? pPlayer->PlayNextFile(path.c_str()) : pPlayer->PlayFile(path.c_str());
}

// Announces the player's stream and notes it in the book. A player that is already listed returns
// 0 untouched, so calling it twice does not create a second session. The mode's mutex must be
// held.
int CPlayBackModule::Publish(CRecordPlayer *pPlayer, bool bSync)
{
    auto &book = m_pBook->published[bSync ? 1 : 0];
    if (book.count(pPlayer->m_nPlayerID))
        return 0;
    if (pPlayer->TransmitFile() != 0)
        return -1;
    std::string name = SessionName(pPlayer, bSync);
    // The session receives a pointer into the player itself, which is why each deletion of a
    // published player is preceded by Unpublish.
    if (m_pTransmit->AddServerMediaSession(&pPlayer->m_Transmit, name.c_str()) != 0) {
        cv_debug_print("playback: publishing %s failed\n", name.c_str());
        return -1;
    }
    // Written only after the session was added, so the book lists no stream whose announcement
    // failed.
    book[pPlayer->m_nPlayerID] = Publication{name, InfoOfTransmit(pPlayer->m_Transmit)};
    return 0;
}

// Does nothing for a player that isn't in the book, which lets callers use it on cleanup paths
// without checking first.
void CPlayBackModule::Unpublish(CRecordPlayer *pPlayer, bool bSync)
{
    auto &book = m_pBook->published[bSync ? 1 : 0];
    auto it = book.find(pPlayer->m_nPlayerID);
    if (it == book.end())
        return;
    m_pTransmit->DeleteServerMediaSession(it->second.name.c_str());
    book.erase(it);
}

// Called after a player has opened another file. If codecs and extra data match what was
// announced, the session stays and viewers carry on; otherwise it is withdrawn and announced again
// under the same name, as the slot has not changed. A player without a session gets one. On
// failure the player is left unpublished, and the caller decides what becomes of it.
int CPlayBackModule::RefreshPublication(CRecordPlayer *pPlayer, bool bSync)
{
    auto &book = m_pBook->published[bSync ? 1 : 0];
    auto it = book.find(pPlayer->m_nPlayerID);
    if (it != book.end()) {
        if (SameStreamInfo(it->second.info, InfoOfOpenFile(pPlayer)))
            return 0;
        cv_debug_print("===Player=is==finished====StreanmInfo=is=wrong=======\n");
        Unpublish(pPlayer, bSync);
    }
    int r = Publish(pPlayer, bSync);
    if (r == 0)
        pPlayer->SetStreamInfomation();
    return r;
}

void CPlayBackModule::DeleteSinglePlayer(CRecordPlayer *pPlayer)
{
    // The id is copied first because the player is gone after DelPlayer, and the session is
    // withdrawn before that because it points into the player. The client's pane record is not
    // touched; callers remove it themselves.
    int id = pPlayer->m_nPlayerID;
    Unpublish(pPlayer, false);
    m_pBook->fileID[0].erase(id);
    m_pSinglePlayers->DelPlayer(id);
}

void CPlayBackModule::DeleteSyncPlayer(CRecordPlayer *pPlayer)
{
    int id = pPlayer->m_nPlayerID;
    Unpublish(pPlayer, true);
    m_pBook->fileID[1].erase(id);
    m_pSyncPlayers->DelPlayer(id);
}

// The list mutex is released before the record is returned, so the pointer stays valid only while
// the caller holds the single mutex: records are freed under that mutex. Returns null when the
// pane has no record.
PlayClientRecord *CPlayBackModule::FindPlayClient(int nClientID, int nViewID)
{
    PlayClientRecord *found = nullptr;
    cv_mutex_lock(m_hPlayClientMutex);
    cv_list_iter_t it;
    for (void *p = cv_list_first(m_pPlayClientList, &it); p != nullptr && found == nullptr; p = cv_list_next(&it)) {
        auto *rec = static_cast<PlayClientRecord *>(p);
        if (rec->nClientID == nClientID && rec->nViewID == nViewID)
            found = rec;
    }
    cv_mutex_unlock(m_hPlayClientMutex);
    return found;
}

// A negative nViewID removes all of the client's panes. Any pointer obtained from FindPlayClient
// for a removed record is dead afterwards.
void CPlayBackModule::RemovePlayClient(int nClientID, int nViewID)
{
    cv_mutex_lock(m_hPlayClientMutex);
    cv_list_iter_t it;
    void *p = cv_list_first(m_pPlayClientList, &it);
    while (p != nullptr) {
        auto *rec = static_cast<PlayClientRecord *>(p);
        if (rec->nClientID == nClientID && (nViewID < 0 || rec->nViewID == nViewID)) {
            // Removing the current item already yields the following one; calling cv_list_next as
            // well would skip a record.
            p = cv_list_remove_current(&it);
            cv_free(rec);
        } else {
            p = cv_list_next(&it);
        }
    }
    cv_mutex_unlock(m_hPlayClientMutex);
}

// Copies the payload into the message, so callers may pass the address of a local variable.
void CPlayBackModule::QueueMessage(int nType, int nClientID, const void *pPayload, int nSize)
{
    if (m_pCtrlQueue == nullptr)
        return;
    SrvCtrlMsg *msg = NewSrvCtrlMsg(nType, nClientID, 0, nSize);
    if (msg == nullptr)
        return;
    memcpy(msg->pData, pPayload, size_t(nSize));
    // A successful push hands the message over to the queue; after a failed one it still belongs
    // to this method and is freed here.
    if (m_pCtrlQueue->PushCtrlMsg(msg) != 0)
        FreeSrvCtrlMsg(msg);
}

// szOut must have room for 256 bytes. The play time mutex is always the last one taken: no code
// here acquires another lock while holding it, so it can be used inside a player walk.
void CPlayBackModule::ReadPlayTime(CRecordPlayer *pPlayer, char *szOut)
{
    cv_mutex_lock(m_hPlayTimeMutex);
    cv_strncpy(szOut, pPlayer->m_szText2, 256);
    cv_mutex_unlock(m_hPlayTimeMutex);
}

void CPlayBackModule::WritePlayTime(CRecordPlayer *pPlayer, const char *szTime)
{
    cv_mutex_lock(m_hPlayTimeMutex);
    cv_strncpy(pPlayer->m_szText2, szTime, sizeof(pPlayer->m_szText2));
    // Ticks counted towards the old time are dropped together with it, under the same lock that
    // AdvanceSyncPlayerTime takes.
    pPlayer->m_nTimerTickCount = 0;
    cv_mutex_unlock(m_hPlayTimeMutex);
}

// ---- single playback -------------------------------------------------------------

int CPlayBackModule::SinglePlayFile(int nClientID, int nViewID, int nIPCID, const char *szTime)
{
    char when[256];
    if (!m_bInit || !IsSingleViewIndex(nViewID) || !NormaliseTimeText(szTime, when, sizeof(when)))
        return -1;
    RecordFileDBInfo row;
    bool covers = false;
    int slot = -1;
    cv_mutex_lock(m_hSingleMutex);
    PlayClientRecord *rec = FindPlayClient(nClientID, nViewID);
    if (rec != nullptr) {
        // A repeated request (a seek) reuses the pane's player, slot and session.
        CRecordPlayer *player = m_pSinglePlayers->GetPlayer(rec->nPlayerID);
        if (player == nullptr) {
            // The pane record points to a player that no longer exists. It is dropped, so that the
            // next request for this pane takes the path for a new player.
            RemovePlayClient(nClientID, nViewID);
            cv_mutex_unlock(m_hSingleMutex);
            return -1;
        }
        // Looked up before the player is changed: when nothing is found the pane keeps playing
        // what it had.
        if (!FindRecordAt(when, nIPCID, &row, &covers)) {
            cv_mutex_unlock(m_hSingleMutex);
            return -1;
        }
        player->m_nKind = nIPCID;
        // FindNextRecord and the time reports work from these two texts, so they have to describe
        // the file that is opened next.
        cv_strncpy(player->m_szText1, row.MStartDate, sizeof(player->m_szText1));
        cv_strncpy(player->m_szText2, row.MStopDate, sizeof(player->m_szText2));
        int level = player->m_nSpeedLevel;
        bool playing = OpenRow(player, row) == 0;
        if (playing) {
            player->SetSpeedLevel(level);
            playing = RefreshPublication(player, false) == 0;
        }
        if (!playing) {
            // The pane's player and session are gone: the client is told, as
            // at the end of a playback, so it does not keep a dead pane.
            DeleteSinglePlayer(player);
            RemovePlayClient(nClientID, nViewID);
            int payload = nViewID;
            QueueMessage(SRV_CTRL_PLAYBACK_END, nClientID, &payload, sizeof(payload));
            cv_mutex_unlock(m_hSingleMutex);
            return -1;
        }
        m_pBook->fileID[0][player->m_nPlayerID] = row.MFileID;
        // A recording from 10:00:00 asked for at 10:02:30 is entered 150 s in. One that only
        // starts after the requested time plays from its beginning.
        if (covers)
            SeekInto(player, GetTimeTextDiffSeconds(row.MStartDate, when));
        slot = player->m_nSlot;
        cv_mutex_unlock(m_hSingleMutex);
        return slot;
    }

    slot = PickPlayerSlot(SlotsInUse(m_pSinglePlayers), nClientID, PLAYBACK_SINGLE_SLOTS, PLAYBACK_SINGLE_PER_CLIENT);
    if (slot < 0) {
        cv_debug_print("======no=available=Port===========\n");
        cv_mutex_unlock(m_hSingleMutex);
        return -1;
    }
    if (!FindRecordAt(when, nIPCID, &row, &covers)) {
        cv_mutex_unlock(m_hSingleMutex);
        return -1;
    }
    // Ids are not reused, even if the player can't be created or its file doesn't open.
    int id = g_nNextSinglePlayerID++;
    CRecordPlayer *player =
        m_pSinglePlayers->AddRecordPlayer(id, nIPCID, nClientID, nViewID, row.MStartDate, row.MStopDate, slot);
    if (player == nullptr) {
        cv_mutex_unlock(m_hSingleMutex);
        return -1;
    }
    // A player that cannot play is deleted at once, so its slot is free again.
    if (OpenRow(player, row) != 0) {
        m_pSinglePlayers->DelPlayer(id);
        cv_mutex_unlock(m_hSingleMutex);
        return -1;
    }
    player->SetStreamInfomation();
    if (covers)
        SeekInto(player, GetTimeTextDiffSeconds(row.MStartDate, when));
    // Deleting the player is enough here: a failed Publish leaves no book entry, and the file id
    // is stored only afterwards.
    if (Publish(player, false) != 0) {
        m_pSinglePlayers->DelPlayer(id);
        cv_mutex_unlock(m_hSingleMutex);
        return -1;
    }
    m_pBook->fileID[0][id] = row.MFileID;
    // The pane record comes last, so a pane refers only to a player that is open and published.
    // The list owns the record until RemovePlayClient frees it.
    auto *entry = static_cast<PlayClientRecord *>(cv_malloc(sizeof(PlayClientRecord)));
    entry->nClientID = nClientID;
    entry->nViewID = nViewID;
    entry->nPlayerID = id;
    cv_mutex_lock(m_hPlayClientMutex);
    cv_list_insert(m_pPlayClientList, entry, -1);
    cv_mutex_unlock(m_hPlayClientMutex);
    cv_mutex_unlock(m_hSingleMutex);
    return slot;
}

// Applies an action to one pane. Returns -1 if the pane has no player, clearing a leftover record
// on the way, and 0 otherwise, including for an action that is neither listed nor a speed.
int CPlayBackModule::SinglePlayBackCtrl(int nClientID, int nViewID, int nAction)
{
    if (!m_bInit || !IsSingleViewIndex(nViewID))
        return -1;
    cv_mutex_lock(m_hSingleMutex);
    PlayClientRecord *rec = FindPlayClient(nClientID, nViewID);
    CRecordPlayer *player = rec ? m_pSinglePlayers->GetPlayer(rec->nPlayerID) : nullptr;
    if (player == nullptr) {
        if (rec != nullptr)
            RemovePlayClient(nClientID, nViewID);
        cv_mutex_unlock(m_hSingleMutex);
        return -1;
    }
    int level = ActionToSpeedLevel(nAction);
    switch (nAction) {
    case PLAYBACK_ACTION_RESUME: player->Resume(); break;
    case PLAYBACK_ACTION_PAUSE: player->Pause(); break;
    case PLAYBACK_ACTION_STOP:
        // The player pointer is dead after this call. No end message is queued, since the client
        // asked for the stop itself.
        DeleteSinglePlayer(player);
        RemovePlayClient(nClientID, nViewID);
        break;
    case PLAYBACK_ACTION_STEP: player->NextStep(); break;
    default:
        // A negative level means that the action does not stand for a speed, and it is ignored.
        if (level >= 0)
            player->SetSpeedLevel(level);
        break;
    }
    cv_mutex_unlock(m_hSingleMutex);
    return 0;
}

void CPlayBackModule::CheckSinglePlayers()
{
    cv_mutex_lock(m_hSingleMutex);
    // The list lock (which the 2 ms tick needs) only for the walk; the
    // database look-ups and file switches come after it.
    std::vector<int> finished;
    m_pSinglePlayers->ForEachPlayer([&](CRecordPlayer *player) {
        if (player->IsPlayFinish())
            finished.push_back(player->m_nPlayerID);
    });

    for (int id : finished) {
        CRecordPlayer *player = m_pSinglePlayers->GetPlayer(id);
        if (player == nullptr)
            continue;
        RecordFileDBInfo row;
        auto current = m_pBook->fileID[0].find(id);
        int currentID = current != m_pBook->fileID[0].end() ? current->second : -1;
        // Gaps are skipped in single mode. After a file ending at 10:00:00, one starting at
        // 10:12:00 follows at once, while one starting at 10:40:00 is out of reach and the
        // playback ends.
        if (FindNextRecord(player, currentID, &row)) {
            cv_strncpy(player->m_szText1, row.MStartDate, sizeof(player->m_szText1));
            cv_strncpy(player->m_szText2, row.MStopDate, sizeof(player->m_szText2));
            int level = player->m_nSpeedLevel;
            if (OpenRow(player, row) == 0) {
                player->SetSpeedLevel(level);
                if (RefreshPublication(player, false) == 0) {
                    m_pBook->fileID[0][id] = row.MFileID;
                    // Anything that fails before this point, be it the search, the opening or the
                    // publishing, falls through to the deletion below.
                    continue;
                }
            }
        }
        cv_debug_print("delete record play is finish ID = %d\n", id);
        // Copied before the player is deleted, because the message and the pane look-up still need
        // them.
        int client = player->m_nClientID, view = player->m_nViewID;
        DeleteSinglePlayer(player);
        PlayClientRecord *rec = FindPlayClient(client, view);
        // The client is told only if the pane still belongs to this player, so a pane tied to
        // another player keeps its record.
        if (rec != nullptr && rec->nPlayerID == id) {
            int payload = view;
            QueueMessage(SRV_CTRL_PLAYBACK_END, client, &payload, sizeof(payload));
            RemovePlayClient(client, view);
        }
    }
    cv_mutex_unlock(m_hSingleMutex);
}

// ---- synchronised playback ------------------------------------------------------

int CPlayBackModule::SyncPlayFile(int nClientID, const SyncPlaybackPayload *pRequest, SyncPlayAnswer *pAnswer)
{
    if (!m_bInit || pRequest == nullptr || pAnswer == nullptr)
        return -1;
    int count = SyncCameraCount(pRequest->nCount);
    if (count < 0)
        return -1;
    for (int i = 0; i < count; i++)
        if (!IsSyncViewIndex(pRequest->entries[i].nView))
            return -1;
    char when[256];
    if (!NormaliseTimeText(pRequest->szStartTime, when, sizeof(when)))
        return -1;

    memset(pAnswer, 0, sizeof(*pAnswer));
    pAnswer->nCount = count;
    cv_mutex_lock(m_hSyncMutex);
    cv_debug_print("========SyncPlayFile=====%d===============\n", count);
    for (int i = 0; i < count; i++) {
        int camera = pRequest->entries[i].nFirst;
        int view = pRequest->entries[i].nView;
        RecordFileDBInfo row;
        memset(&row, 0, sizeof(row));
        // Only a recording that contains the time counts here, without the look-ahead used in
        // single mode. A pane that jumped ahead to a later file would no longer match the others.
        bool covered = m_pDB->DBGetRecordFileAtTime(when, camera, &row) == 0;
        CRecordPlayer *player = m_pSyncPlayers->GetPlayerByClientViewID(nClientID, view);
        if (player != nullptr) {
            player->m_nKind = camera;
            // Goes through the play time mutex because the clock callback may be changing the same
            // text.
            WritePlayTime(player, when);
            pAnswer->entries[i].nFirst = player->m_nSlot;
            pAnswer->entries[i].nView = view;
            int level = player->m_nSpeedLevel;
            if (covered && OpenRow(player, row) == 0) {
                m_pBook->fileID[1][player->m_nPlayerID] = row.MFileID;
                player->SetSpeedLevel(level);
                SeekInto(player, GetTimeTextDiffSeconds(row.MStartDate, when));
                if (RefreshPublication(player, true) != 0)
                    Unpublish(player, true);
            } else {
                // Nothing to play at this time: the check reopens the pane
                // when the play time reaches a recording.
                Unpublish(player, true);
                player->StopPlayFile();
                m_pBook->fileID[1].erase(player->m_nPlayerID);
            }
            continue;
        }
        int slot = PickPlayerSlot(SlotsInUse(m_pSyncPlayers), nClientID, PLAYBACK_SYNC_SLOTS, PLAYBACK_SYNC_PER_CLIENT);
        if (slot < 0) {
            cv_mutex_unlock(m_hSyncMutex);
            return -1;
        }
        pAnswer->entries[i].nFirst = slot;
        pAnswer->entries[i].nView = view;
        // The requested time is passed as both start and stop text, so the player's clock begins
        // there whether or not a recording is open.
        player = m_pSyncPlayers->AddRecordPlayer(g_nNextSyncPlayerID++, camera, nClientID, view, when, when, slot);
        if (player == nullptr) {
            cv_mutex_unlock(m_hSyncMutex);
            return -1;
        }
        if (covered && OpenRow(player, row) == 0) {
            m_pBook->fileID[1][player->m_nPlayerID] = row.MFileID;
            player->SetSpeedLevel(player->m_nSpeedLevel);
            SeekInto(player, GetTimeTextDiffSeconds(row.MStartDate, when));
            Publish(player, true);
        }
        // Installed even when no recording covers the time: the clock is what later brings the
        // pane to its next recording, where CheckSyncPlayers opens it.
        player->SetPlayTimerCallBack(AdvanceSyncPlayerTime, this);
    }
    cv_mutex_unlock(m_hSyncMutex);
    return 0;
}

// Actions apply to all of the client's synchronised panes, which keeps them together; nViewID
// matters only for stopping a single pane.
int CPlayBackModule::SYNCPlayBackCtrl(int nClientID, int nAction, int nViewID)
{
    if (!m_bInit)
        return -1;
    int result = 0;
    cv_mutex_lock(m_hSyncMutex);
    cv_debug_print("======SYNCPlayBackCtrl=================\n");
    int level = ActionToSpeedLevel(nAction);
    switch (nAction) {
    case PLAYBACK_ACTION_RESUME: m_pSyncPlayers->RusumePlayer(nClientID); break;
    case PLAYBACK_ACTION_PAUSE: m_pSyncPlayers->PausePlayer(nClientID); break;
    case PLAYBACK_ACTION_STEP: m_pSyncPlayers->NextStep(nClientID); break;
    case PLAYBACK_ACTION_STOP:
        // Withdraws the sessions and erases the file ids one by one before the manager deletes all
        // the client's players in a single call, as the manager knows nothing of the book.
        for (CRecordPlayer *player : PlayersOfClient(m_pSyncPlayers, nClientID, false)) {
            Unpublish(player, true);
            m_pBook->fileID[1].erase(player->m_nPlayerID);
        }
        m_pSyncPlayers->DelPlayerByClientID(nClientID);
        break;
    case PLAYBACK_ACTION_STOP_PANE: {
        CRecordPlayer *player = m_pSyncPlayers->GetPlayerByClientViewID(nClientID, nViewID);
        if (player == nullptr)
            result = -1;
        else
            DeleteSyncPlayer(player);
        break;
    }
    default:
        if (level >= 0)
            m_pSyncPlayers->SetPlayerSpeed(nClientID, level);
        break;
    }
    cv_mutex_unlock(m_hSyncMutex);
    return result;
}

// Keeps each pane's open file in line with its clock. Unlike single mode, a finished file does not
// end the player: the pane waits through gaps until its play time reaches another recording, and
// no end message is sent.
void CPlayBackModule::CheckSyncPlayers()
{
    cv_mutex_lock(m_hSyncMutex);
    std::vector<PlayerView> views;
    m_pSyncPlayers->ForEachPlayer([&](CRecordPlayer *player) {
        PlayerView v{};
        v.nPlayerID = player->m_nPlayerID;
        v.nKind = player->m_nKind;
        v.bPlaying = player->m_bPlaying;
        v.bFinished = player->IsPlayFinish();
        ReadPlayTime(player, v.szText2);
        views.push_back(v);
    });

    for (const PlayerView &v : views) {
        RecordFileDBInfo row;
        memset(&row, 0, sizeof(row));
        bool covered = m_pDB->DBGetRecordFileAtTime(v.szText2, v.nKind, &row) == 0;
        CRecordPlayer *player = m_pSyncPlayers->GetPlayer(v.nPlayerID);
        if (player == nullptr)
            continue;
        auto current = m_pBook->fileID[1].find(v.nPlayerID);
        int currentID = current != m_pBook->fileID[1].end() ? current->second : -1;
        // The clock has run into a gap, so the stream is withdrawn and the file closed, even if
        // the file has not played out yet.
        if (!covered) {
            if (player->m_bPlaying) {
                Unpublish(player, true);
                player->StopPlayFile();
                m_pBook->fileID[1].erase(v.nPlayerID);
            }
            continue;
        }
        // Open when nothing is open; move on when the open file has played
        // out and the play time has reached the next recording.
        if (player->m_bPlaying && !(v.bFinished && currentID != row.MFileID))
            continue;
        int level = player->m_nSpeedLevel;
        if (OpenRow(player, row) != 0) {
            Unpublish(player, true);
            m_pBook->fileID[1].erase(v.nPlayerID);
            continue;
        }
        m_pBook->fileID[1][v.nPlayerID] = row.MFileID;
        player->SetSpeedLevel(level);
        char now[256];
        // Read again because the clock may have moved on during the look-ups and the opening. With
        // a file from 10:10:00 and a clock at 10:25:00 the seek goes to 900 s.
        ReadPlayTime(player, now);
        SeekInto(player, GetTimeTextDiffSeconds(row.MStartDate, now));
        if (RefreshPublication(player, true) != 0)
            Unpublish(player, true);
    }
    cv_mutex_unlock(m_hSyncMutex);
}

// ---- reports and departures -------------------------------------------------------

void CPlayBackModule::ReportPlaybackTimes()
{
    std::vector<PlaybackTimePayload> single, sync;
    std::vector<int> singleClient, syncClient;

    cv_mutex_lock(m_hSingleMutex);
    m_pSinglePlayers->ForEachPlayer([&](CRecordPlayer *player) {
        PlaybackTimePayload report{};
        report.nSync = 0;
        report.nView = player->m_nViewID;
        int current = player->GetCurrTime();
        // The time shown is the file's start plus the seconds played: 10:00:00 and 95 s give
        // 10:01:35. As long as nothing has been played, the text stays empty.
        if (current > 0)
            DateTimeIncrease(player->m_szText1, current, report.szTime);
        report.nSpeed = SpeedLevelToCode(player->GetSpeedLevel());
        single.push_back(report);
        singleClient.push_back(player->m_nClientID);
    });
    cv_mutex_unlock(m_hSingleMutex);

    cv_mutex_lock(m_hSyncMutex);
    m_pSyncPlayers->ForEachPlayer([&](CRecordPlayer *player) {
        int code = SpeedLevelToCode(player->GetSpeedLevel());
        // Leaves only the lambda: this player is passed over and the walk goes on. Single players
        // are reported whatever their speed code is.
        if (code == -1)
            return;
        PlaybackTimePayload report{};
        report.nSync = 1;
        report.nView = player->m_nViewID;
        ReadPlayTime(player, report.szTime);
        report.nSpeed = code;
        cv_debug_print("send sync playback time to client====time=%s======\n", report.szTime);
        sync.push_back(report);
        syncClient.push_back(player->m_nClientID);
    });
    cv_mutex_unlock(m_hSyncMutex);

    for (size_t i = 0; i < single.size(); i++)
        QueueMessage(SRV_CTRL_PLAYBACK_TIME, singleClient[i], &single[i], sizeof(single[i]));
    for (size_t i = 0; i < sync.size(); i++)
        QueueMessage(SRV_CTRL_PLAYBACK_TIME, syncClient[i], &sync[i], sizeof(sync[i]));
}

// Clears everything a departing client holds in both modes. The -1 drops all its pane records at
// once, and no end messages are queued.
int CPlayBackModule::DelPlayerByClientID(int nClientID)
{
    if (!m_bInit)
        return -1;
    cv_mutex_lock(m_hSingleMutex);
    for (CRecordPlayer *player : PlayersOfClient(m_pSinglePlayers, nClientID, false))
        DeleteSinglePlayer(player);
    RemovePlayClient(nClientID, -1);
    cv_mutex_unlock(m_hSingleMutex);

    cv_mutex_lock(m_hSyncMutex);
    for (CRecordPlayer *player : PlayersOfClient(m_pSyncPlayers, nClientID, false))
        DeleteSyncPlayer(player);
    cv_mutex_unlock(m_hSyncMutex);
    return 0;
}

// ---- counts ---------------------------------------------------------------------

int CPlayBackModule::GetSinglePlayerCount()
{
    if (!m_bInit)
        return 0;
    return m_pSinglePlayers->GetPlayerCount();
}

int CPlayBackModule::GetSyncPlayerCount()
{
    if (!m_bInit)
        return 0;
    return m_pSyncPlayers->GetPlayerCount();
}

int CPlayBackModule::GetPlayClientCount()
{
    if (!m_bInit)
        return 0;
    // The single mutex isn't held here, so the list's own mutex is what keeps the count apart from
    // an insertion or removal in progress.
    cv_mutex_lock(m_hPlayClientMutex);
    int n = cv_list_count(m_pPlayClientList);
    cv_mutex_unlock(m_hPlayClientMutex);
    return n;
}

int CPlayBackModule::GetPublishedCount()
{
    if (!m_bInit)
        return 0;
    // The two halves are read one after the other under their own mutexes, so the sum may mix two
    // slightly different moments.
    cv_mutex_lock(m_hSingleMutex);
    int n = int(m_pBook->published[0].size());
    cv_mutex_unlock(m_hSingleMutex);
    cv_mutex_lock(m_hSyncMutex);
    n += int(m_pBook->published[1].size());
    cv_mutex_unlock(m_hSyncMutex);
    return n;
}

// Gives 0 before Init and after Uninit, when there is no timer.
int64_t CPlayBackModule::GetPacingTicks() { return m_pTimer ? m_pTimer->TickCount() : 0; }

int CPlayBackModule::GetSyncPlayTime(int nClientID, int nViewID, char *szOut)
{
    if (!m_bInit || szOut == nullptr)
        return -1;
    // The sync mutex keeps the player from being deleted, while ReadPlayTime guards the text
    // against the clock callback. szOut needs 256 bytes and is left untouched if the pane has no
    // player.
    cv_mutex_lock(m_hSyncMutex);
    CRecordPlayer *player = m_pSyncPlayers->GetPlayerByClientViewID(nClientID, nViewID);
    if (player != nullptr)
        ReadPlayTime(player, szOut);
    cv_mutex_unlock(m_hSyncMutex);
    return player != nullptr ? 0 : -1;
}

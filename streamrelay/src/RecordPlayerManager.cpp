/*
 * Owns the record players in one list, finds them by player, client or view, and passes playback
 * commands to the players of a client. SendSignal is their clock: each call runs the callbacks and
 * advances the pacing by one tick. Walks hold the list mutex from start to end, whereas the delete
 * methods unlink under it and destroy the players afterwards. AddRecordPlayer calls GetPlayer with
 * the mutex held, so the mutex must let the same thread lock it twice.
 */
#include "RecordPlayerManager.h"

#include <vector>

#include "RelayLog.h"

namespace streamrelay {

CRecordPlayerManager::CRecordPlayerManager()
    : m_pPlayerList(static_cast<cv_list_t *>(cv_malloc(sizeof(cv_list_t)))), m_hListMutex(cv_mutex_create())
{
    cv_list_init(m_pPlayerList);
}

CRecordPlayerManager::~CRecordPlayerManager()
{
    // The players go first, as DelAllPlayer still needs both the list and its mutex.
    DelAllPlayer();
    cv_free(m_pPlayerList);
    cv_mutex_destroy(m_hListMutex);
}

int CRecordPlayerManager::ListLock() { return cv_mutex_lock(m_hListMutex); }
int CRecordPlayerManager::ListUnlock() { return cv_mutex_unlock(m_hListMutex); }

// fn runs with the list mutex held, so it should be brief and must not remove players, which would
// disturb the iterator.
int CRecordPlayerManager::ForEachPlayer(const std::function<void(CRecordPlayer *)> &fn)
{
    ListLock();
    cv_list_iter_t it;
    for (void *p = cv_list_first(m_pPlayerList, &it); p != nullptr; p = cv_list_next(&it))
        fn(static_cast<CRecordPlayer *>(p));
    ListUnlock();
    return 0;
}

int CRecordPlayerManager::GetPlayerCount()
{
    ListLock();
    int n = cv_list_count(m_pPlayerList);
    ListUnlock();
    return n;
}

// Returns null when the ID is taken. The manager keeps ownership: the caller may use the player
// but must remove it through a Del method.
CRecordPlayer *CRecordPlayerManager::AddRecordPlayer(int nPlayerID, int nKind, int nClientID, int nViewID,
                                                     const char *szText1, const char *szText2, int nSlot)
{
    ListLock();
    // The check and the insertion share one lock, so two threads cannot both add the same ID.
    if (GetPlayer(nPlayerID) != nullptr) {
        ListUnlock();
        return nullptr;
    }
    auto *player = new CRecordPlayer(nPlayerID, nKind, nClientID, nViewID, szText1, szText2, nSlot);
    cv_list_insert(m_pPlayerList, player, -1);
    ListUnlock();
    return player;
}

// The mutex is released before the pointer is returned, so the pointer is good only until a Del
// method removes that player.
CRecordPlayer *CRecordPlayerManager::GetPlayer(int nPlayerID)
{
    CRecordPlayer *found = nullptr;
    ListLock();
    cv_list_iter_t it;
    for (void *p = cv_list_first(m_pPlayerList, &it); p != nullptr && found == nullptr; p = cv_list_next(&it))
        if (static_cast<CRecordPlayer *>(p)->m_nPlayerID == nPlayerID)
            found = static_cast<CRecordPlayer *>(p);
    ListUnlock();
    return found;
}

// Answers 0 when the client has a player and -1 when it has none, so the result must not be read
// as a boolean.
int CRecordPlayerManager::CheckPlayerExist(int nClientID)
{
    int result = -1;
    ListLock();
    cv_list_iter_t it;
    for (void *p = cv_list_first(m_pPlayerList, &it); p != nullptr; p = cv_list_next(&it))
        if (static_cast<CRecordPlayer *>(p)->m_nClientID == nClientID)
            result = 0;
    ListUnlock();
    return result;
}

CRecordPlayer *CRecordPlayerManager::GetPlayerByClientViewID(int nClientID, int nViewID)
{
    CRecordPlayer *found = nullptr;
    ListLock();
    cv_list_iter_t it;
    for (void *p = cv_list_first(m_pPlayerList, &it); p != nullptr && found == nullptr; p = cv_list_next(&it)) {
        auto *player = static_cast<CRecordPlayer *>(p);
        if (player->m_nClientID == nClientID && player->m_nViewID == nViewID)
            found = player;
    }
    ListUnlock();
    return found;
}

namespace {

// Runs fn on each player of the client with the list mutex held. The players' own results are
// dropped, and 0 comes back even when no player matches.
template <class F>
int ForClient(CRecordPlayerManager *m, int client, F fn)
{
    m->ListLock();
    cv_list_iter_t it;
    for (void *p = cv_list_first(m->m_pPlayerList, &it); p != nullptr; p = cv_list_next(&it)) {
        auto *player = static_cast<CRecordPlayer *>(p);
        if (player->m_nClientID == client)
            fn(player);
    }
    m->ListUnlock();
    return 0;
}

} // namespace

int CRecordPlayerManager::RusumePlayer(int nClientID)
{
    return ForClient(this, nClientID, [](CRecordPlayer *p) { p->Resume(); });
}

int CRecordPlayerManager::PausePlayer(int nClientID)
{
    return ForClient(this, nClientID, [](CRecordPlayer *p) { p->Pause(); });
}

int CRecordPlayerManager::NextStep(int nClientID)
{
    return ForClient(this, nClientID, [](CRecordPlayer *p) { p->NextStep(); });
}

int CRecordPlayerManager::SetPlayerSpeed(int nClientID, int nLevel)
{
    return ForClient(this, nClientID, [nLevel](CRecordPlayer *p) { p->SetSpeedLevel(nLevel); });
}

// One pass is one tick for each player. The pacing figures assume a pass every 2 ms; calling at
// another rate changes playback speed in proportion.
int CRecordPlayerManager::SendSignal()
{
    ListLock();
    cv_list_iter_t it;
    for (void *p = cv_list_first(m_pPlayerList, &it); p != nullptr; p = cv_list_next(&it)) {
        auto *player = static_cast<CRecordPlayer *>(p);
        // Callbacks run under the list mutex, and the player is used again below, so a callback
        // must not delete it.
        if (player->m_CheckFinishCallBack)
            player->m_CheckFinishCallBack(player);
        if (!player->m_bPaused && player->m_PlayTimerCallBack) {
            // At the normal period of 500 the callback comes on every 500th pass; SetSpeedLevel
            // restarts the count.
            if (++player->m_nTimerTickCount >= player->m_nTimerPeriod) {
                player->m_nTimerTickCount = 0;
                player->m_PlayTimerCallBack(player);
            }
        }
        player->OnPaceTick();
    }
    ListUnlock();
    return 0;
}

int CRecordPlayerManager::DelPlayer(int nPlayerID)
{
    CRecordPlayer *found = nullptr;
    ListLock();
    cv_list_iter_t it;
    for (void *p = cv_list_first(m_pPlayerList, &it); p != nullptr; p = cv_list_next(&it)) {
        if (static_cast<CRecordPlayer *>(p)->m_nPlayerID == nPlayerID) {
            found = static_cast<CRecordPlayer *>(p);
            cv_list_remove_current(&it);
            // Leaving at once means the iterator is not used after the removal.
            break;
        }
    }
    ListUnlock();
    if (found == nullptr)
        return -1;
    RelayLog("===really==delete=player==id=%d==============\n", nPlayerID);
    // Destroying a player stops its file and waits for the reader. Done outside the list mutex,
    // this does not hold up SendSignal or lookups for other players.
    delete found;
    return 0;
}

int CRecordPlayerManager::DelPlayerByClientID(int nClientID)
{
    std::vector<CRecordPlayer *> gone;
    ListLock();
    cv_list_iter_t it;
    void *p = cv_list_first(m_pPlayerList, &it);
    while (p != nullptr) {
        auto *player = static_cast<CRecordPlayer *>(p);
        if (player->m_nClientID == nClientID) {
            gone.push_back(player);
            // The removal already yields the following entry; calling cv_list_next as well would
            // skip a player.
            p = cv_list_remove_current(&it);
        } else {
            p = cv_list_next(&it);
        }
    }
    ListUnlock();
    for (CRecordPlayer *player : gone)
        delete player;
    return 0;
}

// Empties the list in one locked walk, then destroys the players without the mutex, so other
// threads see an empty list while the files are still closing.
int CRecordPlayerManager::DelAllPlayer()
{
    std::vector<CRecordPlayer *> gone;
    ListLock();
    cv_list_iter_t it;
    void *p = cv_list_first(m_pPlayerList, &it);
    while (p != nullptr) {
        gone.push_back(static_cast<CRecordPlayer *>(p));
        p = cv_list_remove_current(&it);
    }
    ListUnlock();
    for (CRecordPlayer *player : gone)
        delete player;
    return 0;
}

} // namespace streamrelay

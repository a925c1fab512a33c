// The server's players of one kind (single or synchronised playback). The
// server ticks every manager every 2 ms through SendSignal.
#ifndef STREAMRELAY_RECORD_PLAYER_MANAGER_H
#define STREAMRELAY_RECORD_PLAYER_MANAGER_H

#include <functional>

#include "RecordPlayer.h"
#include "StreamrelayExport.h"
#include "cv_common.h"

namespace streamrelay {

class STREAMRELAY_API CRecordPlayerManager {
public:
    CRecordPlayerManager();
    virtual ~CRecordPlayerManager();

    // NULL when a player with that id exists.
    CRecordPlayer* AddRecordPlayer(int nPlayerID, int nKind, int nClientID, int nViewID, const char* szText1,
                                   const char* szText2, int nSlot);
    CRecordPlayer* GetPlayer(int nPlayerID);
    // 0 when the client has a player, -1 otherwise.
    int CheckPlayerExist(int nClientID);
    CRecordPlayer* GetPlayerByClientViewID(int nClientID, int nViewID);
    int RusumePlayer(int nClientID);
    int PausePlayer(int nClientID);
    int NextStep(int nClientID);
    int SetPlayerSpeed(int nClientID, int nLevel);
    // One pacing tick for every player (the server's 2 ms timer).
    int SendSignal();
    int DelPlayer(int nPlayerID);
    int DelPlayerByClientID(int nClientID);
    int DelAllPlayer();

    // Calls fn with every player in list order, under the list lock, which the
    // 2 ms tick also takes: fn only reads or copies what it needs, and neither
    // deletes a player nor calls back into this manager's list operations.
    int ForEachPlayer(const std::function<void(CRecordPlayer* pPlayer)>& fn);
    int GetPlayerCount();

    // The list lock, for callers that walk m_pPlayerList themselves.
    int ListLock();
    int ListUnlock();

    cv_list_t* m_pPlayerList;
    cv_mutex_t* m_hListMutex;
};

} // namespace streamrelay

#endif

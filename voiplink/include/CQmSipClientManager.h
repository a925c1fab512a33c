// The process-wide owner of the SIP clients; it also starts and stops the RTP
// library. Made at the first GetInstance, gone after DeleteInstance.
#ifndef VOIPLINK_CQMSIPCLIENTMANAGER_H
#define VOIPLINK_CQMSIPCLIENTMANAGER_H

#include "CQmSipClient.h"
#include "VoipLinkExport.h"
#include "cv_common.h"

namespace voiplink {

class VOIPLINK_EXPORT CQmSipClientManager {
public:
    // NULL when the manager cannot be made. Not to be raced with DeleteInstance.
    static CQmSipClientManager *GetInstance();
    static void DeleteInstance();
    // The manager while it exists, else NULL; never makes one.
    static CQmSipClientManager *pInstance;

    // NULL when a client with this id or this local port exists, or it cannot
    // be allocated; otherwise the new client (not yet initialised), owned by
    // the manager.
    CQmSipClient *AddClient(int clientId, int localSipPort, const char *userName, const char *password,
                            const char *authId, const char *sipServer, int sipServerPort);
    // The first client whose id or local SIP port matches; NULL when none.
    CQmSipClient *GetClient(int clientId, int localSipPort);
    int DelClient(int clientId);           // 0, or -1 when none
    int DelAllClient();                    // 0
    // Every client in list order sends the buffer (those not in a call send
    // nothing); always 0. Called from the talk thread.
    int SendAudioData(const char *data, int length);

    virtual ~CQmSipClientManager();

private:
    CQmSipClientManager();
    CQmSipClientManager(const CQmSipClientManager &) = delete;
    CQmSipClientManager &operator=(const CQmSipClientManager &) = delete;

    cv_list_t *m_pClientList = nullptr;    // CQmSipClient*, in the order added
    cv_mutex_t *m_pListLock = nullptr;     // held for every walk or change of the list
};

} // namespace voiplink

#endif

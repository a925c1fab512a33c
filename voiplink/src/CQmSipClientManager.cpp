/*
 * Keeps a process-wide list of SIP clients and fans outgoing audio out to them. GetInstance builds
 * the single manager on first use, and DeleteInstance tears it down with the clients still listed.
 * The list owns its clients: AddClient creates them, DelClient and DelAllClient delete them. Every
 * walk or change of the list happens under m_pListLock, while deletion happens after the lock is
 * released.
 */
#include "CQmSipClientManager.h"

#include <new>

#include "RtpSender.h"
#include "SipDebug.h"

namespace voiplink {

CQmSipClientManager *CQmSipClientManager::pInstance = nullptr;

CQmSipClientManager *CQmSipClientManager::GetInstance()
{
    if (!pInstance) {
        CQmSipClientManager *m = new (std::nothrow) CQmSipClientManager();
        // The constructor can't report failure, so a missing list or lock is detected here.
        // pInstance then stays null and the next call tries again.
        if (m && (!m->m_pClientList || !m->m_pListLock)) {
            delete m;
            m = nullptr;
        }
        pInstance = m;
    }
    return pInstance;
}

void CQmSipClientManager::DeleteInstance()
{
    CQmSipClientManager *m = pInstance;
    // Cleared before the delete, so pInstance never points at a manager that is being destroyed.
    pInstance = nullptr;
    delete m;
}

CQmSipClientManager::CQmSipClientManager()
{
    m_pClientList = static_cast<cv_list_t *>(cv_malloc(sizeof(cv_list_t)));
    if (m_pClientList)
        cv_list_init(m_pClientList);
    m_pListLock = cv_mutex_create();
    RtpLibraryStart();
}

CQmSipClientManager::~CQmSipClientManager()
{
    // Also runs for a half-built manager, where either pointer may be null. Without a lock no
    // client was ever added.
    if (m_pClientList && m_pListLock)
        DelAllClient();
    if (m_pClientList)
        cv_list_special_free(m_pClientList, nullptr);
    if (m_pListLock)
        cv_mutex_destroy(m_pListLock);
    RtpLibraryPrintStats();
    RtpLibraryStop();
}

CQmSipClient *CQmSipClientManager::AddClient(int clientId, int localSipPort, const char *userName,
                                             const char *password, const char *authId, const char *sipServer,
                                             int sipServerPort)
{
    // Held from the duplicate check to the insert, so two callers can't both pass the check with
    // the same id or port.
    cv_mutex_lock(m_pListLock);
    cv_list_iter_t it;
    for (void *e = cv_list_first(m_pClientList, &it); e; e = cv_list_next(&it)) {
        CQmSipClient *c = static_cast<CQmSipClient *>(e);
        // Either match refuses the new client: with id 1 on port 5060 listed, both (2, 5060) and
        // (1, 5070) return null.
        if (c->GetClientId() == clientId || c->GetLocalSipPort() == localSipPort) {
            cv_mutex_unlock(m_pListLock);
            return nullptr;
        }
    }
    CQmSipClient *client = new (std::nothrow)
        CQmSipClient(clientId, localSipPort, userName, password, authId, sipServer, sipServerPort);
    if (client && cv_list_insert(m_pClientList, client, -1) < 0) {
        delete client;
        client = nullptr;
    }
    cv_mutex_unlock(m_pListLock);
    return client;
}

CQmSipClient *CQmSipClientManager::GetClient(int clientId, int localSipPort)
{
    CQmSipClient *found = nullptr;
    cv_mutex_lock(m_pListLock);
    cv_list_iter_t it;
    for (void *e = cv_list_first(m_pClientList, &it); e; e = cv_list_next(&it)) {
        CQmSipClient *c = static_cast<CQmSipClient *>(e);
        // One matching value is enough and the first hit wins, so an id and a port from different
        // clients yield whichever is listed earlier.
        if (c->GetClientId() == clientId || c->GetLocalSipPort() == localSipPort) {
            found = c;
            break;
        }
    }
    cv_mutex_unlock(m_pListLock);
    return found;
}

int CQmSipClientManager::DelClient(int clientId)
{
    cv_mutex_lock(m_pListLock);
    cv_list_iter_t it;
    for (void *e = cv_list_first(m_pClientList, &it); e; e = cv_list_next(&it)) {
        CQmSipClient *c = static_cast<CQmSipClient *>(e);
        if (c->GetClientId() == clientId) {
            cv_list_remove_current(&it);
            cv_mutex_unlock(m_pListLock);
            // Out of the list no sender reaches it; its end waits for its loop.
            delete c;
            return 0;
        }
    }
    cv_mutex_unlock(m_pListLock);
    return -1;
}

int CQmSipClientManager::DelAllClient()
{
    // Detaches one client per round, so the lock is free while that client is being destroyed.
    for (;;) {
        cv_mutex_lock(m_pListLock);
        CQmSipClient *c = static_cast<CQmSipClient *>(cv_list_get(m_pClientList, 0));
        if (c)
            cv_list_remove(m_pClientList, 0);
        cv_mutex_unlock(m_pListLock);
        if (!c)
            return 0;
        delete c;
    }
}

int CQmSipClientManager::SendAudioData(const char *data, int length)
{
    // Holding the lock for the whole walk keeps DelClient from deleting a client in the middle of
    // its send.
    cv_mutex_lock(m_pListLock);
    cv_list_iter_t it;
    for (void *e = cv_list_first(m_pClientList, &it); e; e = cv_list_next(&it))
        static_cast<CQmSipClient *>(e)->SendAudioData(data, length);
    cv_mutex_unlock(m_pListLock);
    return 0;
}

} // namespace voiplink

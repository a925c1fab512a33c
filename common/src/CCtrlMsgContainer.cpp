/*
 * A mutex-guarded queue of untyped message pointers. Messages are popped from index 0 and handed
 * to the caller, while those dropped by clearing or by a matching removal go through
 * ReleaseCtrlMsg instead. If the list or mutex could not be created, the methods report failure or
 * emptiness.
 */
#include "CCtrlMsgContainer.h"

CCtrlMsgContainer::CCtrlMsgContainer()
{
    m_pMutex = cv_mutex_create();
    m_pList = (cv_list_t *)cv_malloc(sizeof(cv_list_t));
    if (m_pList)
        cv_list_init(m_pList);
}

CCtrlMsgContainer::~CCtrlMsgContainer()
{
    ClearCtrlMsg();
    cv_free(m_pList);
    m_pList = NULL;
    cv_mutex_destroy(m_pMutex);
    m_pMutex = NULL;
}

int CCtrlMsgContainer::PushCtrlMsg(void *pMsg)
{
    return PushCtrlMsgLimited(pMsg, -1);
}

// A negative limit means unlimited, and 0 refuses everything. Count and insert share one lock, so
// two threads cannot both take the last place. After -1 the message is not queued and remains the
// caller's.
int CCtrlMsgContainer::PushCtrlMsgLimited(void *pMsg, int limit)
{
    if (!pMsg || !m_pList || !m_pMutex)
        return -1;
    cv_mutex_lock(m_pMutex);
    if (limit >= 0 && cv_list_count(m_pList) >= limit) {
        cv_mutex_unlock(m_pMutex);
        return -1;
    }
    int rc = cv_list_insert(m_pList, pMsg, -1);
    cv_mutex_unlock(m_pMutex);
    if (rc < 0) {
        cv_debug_print("PushCtrlMsg: no memory for a queue node, message not queued");
        return -1;
    }
    return 0;
}

// NULL means there was nothing to pop; it cannot be a queued message, because pushing NULL is
// refused.
void *CCtrlMsgContainer::PopCtrlMsg()
{
    if (!m_pList || !m_pMutex)
        return NULL;
    cv_mutex_lock(m_pMutex);
    void *pMsg = NULL;
    if (cv_list_count(m_pList) > 0) {
        pMsg = cv_list_get(m_pList, 0);
        cv_list_remove(m_pList, 0);
    }
    cv_mutex_unlock(m_pMutex);
    return pMsg;
}

int CCtrlMsgContainer::GetCtrlMsgCount()
{
    if (!m_pList || !m_pMutex)
        return 0;
    cv_mutex_lock(m_pMutex);
    int n = cv_list_count(m_pList);
    cv_mutex_unlock(m_pMutex);
    return n;
}

void CCtrlMsgContainer::ClearCtrlMsg()
{
    if (!m_pList || !m_pMutex)
        return;
    cv_mutex_lock(m_pMutex);
    while (cv_list_count(m_pList) > 0) {
        void *pMsg = cv_list_get(m_pList, 0);
        cv_list_remove(m_pList, 0);
        // Runs with the mutex held, after the node has left the list.
        ReleaseCtrlMsg(pMsg);
    }
    cv_mutex_unlock(m_pMutex);
}

int CCtrlMsgContainer::RemoveCtrlMsgIf(bool (*match)(void *pMsg, void *context), void *context)
{
    if (!m_pList || !m_pMutex || !match)
        return 0;
    int removed = 0;
    cv_mutex_lock(m_pMutex);
    cv_list_iter_t it;
    void *pMsg = cv_list_first(m_pList, &it);
    while (pMsg) {
        if (match(pMsg, context)) {
            // Removal already yields the following message; advancing the iterator as well would
            // skip one.
            void *next = cv_list_remove_current(&it);
            ReleaseCtrlMsg(pMsg);
            removed++;
            pMsg = next;
        } else {
            pMsg = cv_list_next(&it);
        }
    }
    cv_mutex_unlock(m_pMutex);
    return removed;
}

void CCtrlMsgContainer::ReleaseCtrlMsg(void *)
{
}

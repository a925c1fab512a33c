// First-in, first-out queue of control messages between the threads that
// receive network requests and the one thread that carries them out. Each
// program keeps one global instance.
#ifndef CCTRLMSGCONTAINER_H
#define CCTRLMSGCONTAINER_H

#include "cv_common.h"

// The queue holds message pointers and never looks into a message, except
// when it is cleared with messages still queued: ReleaseCtrlMsg is then called
// for each one, and a program that queues its own record type overrides it.
//
// Ownership: a message belongs to the queue from a successful PushCtrlMsg until
// PopCtrlMsg hands it (and its payload) back to the caller. When PushCtrlMsg
// returns -1 the caller still owns the message.
//
// A subclass that overrides ReleaseCtrlMsg must call ClearCtrlMsg in its own
// destructor: by the time this class's destructor runs, the override is gone
// and queued messages would only be unlinked.
class CCtrlMsgContainer {
public:
    CCtrlMsgContainer();
    virtual ~CCtrlMsgContainer();

    CCtrlMsgContainer(const CCtrlMsgContainer &) = delete;
    CCtrlMsgContainer &operator=(const CCtrlMsgContainer &) = delete;

    // Called by any producer thread. Appends at the end; 0, or -1 when the
    // message is NULL or could not be queued (the caller keeps it).
    int PushCtrlMsg(void *pMsg);
    // The same unless limit messages are queued already (checked under the
    // queue's lock, so several producers never pass it): 0, or -1.
    int PushCtrlMsgLimited(void *pMsg, int limit);

    // Called by the consumer thread. The first queued message, or NULL when
    // the queue is empty; the caller frees the message and its payload.
    void *PopCtrlMsg();

    int GetCtrlMsgCount();

    // Releases every queued message through ReleaseCtrlMsg and empties the queue.
    void ClearCtrlMsg();

    // Releases and removes every queued message that match accepts (called
    // under the queue's lock; it must not touch the queue); the others keep
    // their order. The number removed.
    int RemoveCtrlMsgIf(bool (*match)(void *pMsg, void *context), void *context);

protected:
    // Called by ClearCtrlMsg, under the queue's lock, once per queued message
    // already unlinked from the queue. It must not touch the queue. The default
    // frees nothing: it has no idea what the message is.
    virtual void ReleaseCtrlMsg(void *pMsg);

private:
    cv_list_t *m_pList;
    cv_mutex_t *m_pMutex;
};

#endif

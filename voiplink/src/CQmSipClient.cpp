// The client's public operations and its loop. Every call into the SIP stack
// happens on the loop thread (the stack is single-threaded); the RTP side is
// reached through RtpSender.h only.
#include "CQmSipClient.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <re.h>

#include "LocalAddress.h"
#include "RtpSender.h"
#include "SipDebug.h"
#include "SipRules.h"
#include "SipTexts.h"
#include "cv_common.h"

namespace voiplink {

namespace {

// A public method fills a LoopRequest with one of these, Post or FreeClient pushes it into the
// loop's message queue, and OnQueue carries it out on the loop thread and answers through Finish.
// Values start at 1, so a request whose op was left at 0 matches no case in Run and gives -1. The
// request kept in SipLoop::start has op 0, since it is never queued and serves only to report how
// startup went.
enum LoopOp { OP_CALL = 1, OP_CANCEL, OP_LIVENESS, OP_QUIT };

// Bounds of a caller's wait for the loop's answer.
enum { START_WAIT_MS = 5000, CALL_WAIT_MS = 5000, QUIT_WAIT_MS = 10000, CLOSE_GRACE_MS = 2000 };

// One posted operation. The caller and the loop share it, so a caller that
// gave up waiting leaves nothing dangling.
struct LoopRequest {
    int op = 0;
    std::string callee;
    // Stays empty in registered mode, where Call uses the server's address instead.
    std::string hostIp;   // numeric, resolved by the caller
    int port = 0;

    std::mutex mutex;
    std::condition_variable cond;
    bool finished = false;
    // Holds -1 until Finish runs, so a request nobody answered never reads as a success.
    int result = -1;

    // The result is stored before the flag and both under the mutex, so a waiter that sees
    // finished also sees the final result. When the caller has already given up, this only updates
    // the shared request.
    void Finish(int r)
    {
        std::lock_guard<std::mutex> lock(mutex);
        result = r;
        finished = true;
        cond.notify_all();
    }
    // false when the loop did not answer in time
    bool Wait(int ms, int *r)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers an answer that came before the wait began as well as spurious
        // wake-ups. On a time-out *r is left as the caller set it.
        if (!cond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return finished; }))
            return false;
        *r = result;
        return true;
    }
};

// libre is initialised once per process, however many clients there are. The result is kept beside
// the flag because call_once does not run the lambda again: after a failure every later Start sees
// the same error.
std::once_flag g_LibreInit;
int g_nLibreInitResult = -1;

const char *StatusName(int status)
{
    switch (status) {
    case SIP_STATUS_REGISTRATION_SUCCESS: return "EXOSIP_REGISTRATION_SUCCESS";
    case SIP_STATUS_REGISTRATION_FAILURE: return "EXOSIP_REGISTRATION_FAILURE";
    case SIP_STATUS_CALL_INVITE: return "EXOSIP_CALL_INVITE";
    case SIP_STATUS_CALL_REINVITE: return "EXOSIP_CALL_REINVITE";
    case SIP_STATUS_CALL_PROCEEDING: return "EXOSIP_CALL_PROCEEDING";
    case SIP_STATUS_CALL_RINGING: return "EXOSIP_CALL_RINGING";
    case SIP_STATUS_CALL_ANSWERED: return "EXOSIP_CALL_ANSWERED";
    case SIP_STATUS_CALL_REDIRECTED: return "EXOSIP_CALL_REDIRECTED";
    case SIP_STATUS_CALL_REQUESTFAILURE: return "EXOSIP_CALL_REQUESTFAILURE";
    case SIP_STATUS_CALL_SERVERFAILURE: return "EXOSIP_CALL_SERVERFAILURE";
    case SIP_STATUS_CALL_GLOBALFAILURE: return "EXOSIP_CALL_GLOBALFAILURE";
    case SIP_STATUS_CALL_MESSAGE_NEW: return "EXOSIP_CALL_MESSAGE_NEW";
    case SIP_STATUS_CALL_MESSAGE_ANSWERED: return "EXOSIP_CALL_MESSAGE_ANSWERED";
    case SIP_STATUS_CALL_CLOSED: return "EXOSIP_CALL_CLOSED";
    case SIP_STATUS_MESSAGE_NEW: return "EXOSIP_MESSAGE_NEW";
    default: return "EXOSIP_UNKNOWN";
    }
}

std::string PlText(const struct pl &p) { return std::string(p.p ? p.p : "", p.p ? p.l : 0); }

// The comparison is exact and case-sensitive, as SIP method names are.
bool MethodIs(const struct sip_msg *msg, const char *method) { return pl_strcmp(&msg->met, method) == 0; }

} // namespace

// The state of the SIP stack; every member but the hand-over fields at the top
// is touched on the loop thread only.
struct SipLoop {
    explicit SipLoop(CQmSipClient *owner) : client(owner)
    {
        // Both timers must be initialised here, because Cleanup cancels them even when Start
        // failed before arming either.
        tmr_init(&livenessTimer);
        tmr_init(&closeTimer);
    }

    CQmSipClient *client;

    // Set before the thread starts.
    int livenessStepMs = 2000;
    std::string userAgent;
    std::shared_ptr<LoopRequest> start;   // answered once the stack runs or failed
    std::shared_ptr<LoopRequest> quit;    // answered after the loop ended

    // Written before threadSet turns true. OnLoopThread reads the flag first and so never compares
    // with an unset thread id.
    pthread_t thread{};
    std::atomic<bool> threadSet{false};
    bool reThread = false;                // the stack's per-thread state exists
    struct mqueue *mq = nullptr;          // written before start is answered, read by callers

    struct sip *sip = nullptr;
    struct sipsess_sock *sessSock = nullptr;
    struct sipsess *sess = nullptr;
    struct sipreg *reg = nullptr;
    struct sip_lsnr *lsnr = nullptr;
    struct tmr livenessTimer;
    struct tmr closeTimer;
    std::vector<std::string> transports;  // local addresses bound, in stack order
    // The port really bound, which may lie above the one asked for. Call puts it in the From
    // address and PreferTransport binds it again.
    int port = 0;
    std::string serverIp;                 // registered mode: the SIP server's address
    std::string remoteIp;                 // where the call's RTP goes
    std::string callIdText;               // Call-ID of the current session
    // Raised before use, so the first call gets id 1 and 0 can stand for no call.
    int callCounter = 0;

    bool OnLoopThread() const { return threadSet.load() && pthread_equal(pthread_self(), thread); }

    // Traces the status, then calls the user's callback. The callback may itself call CancelACall
    // or MakeACall, which run inline on this thread, so the session can be gone or replaced when
    // Event returns. A handler that goes on working with the call has to check Current again.
    void Event(int status)
    {
        char line[160];
        snprintf(line, sizeof line, "====QMSIP=========%s==========================\n", StatusName(status));
        SipTrace(line);
        SipStatusCallBack cb;
        void *user;
        {
            // Function and user value are copied as a pair under the lock, and the call is made
            // after releasing it. A callback can therefore call SetSipStatusCallBack without
            // blocking on itself.
            std::lock_guard<std::mutex> lock(client->m_CallbackMutex);
            cb = client->m_pStatusCallBack;
            user = client->m_pStatusUser;
        }
        if (cb)
            cb(user, status);
    }

    // True when msg belongs to the session we hold (events of a session we
    // already let go are ignored).
    bool Current(const struct sip_msg *msg) const
    {
        // The Call-ID tells the calls apart: once EndCall has cleared the text or a new INVITE has
        // replaced it, a late answer to the earlier call no longer matches.
        return sess && msg && pl_strcmp(&msg->callid, callIdText.c_str()) == 0;
    }

    // Binds port p on all the local addresses or on none. With two addresses of which the second
    // is taken, the first is flushed again and -1 returned, so Start can try the next port from an
    // empty transport list.
    int BindTransports(const std::string &first, int p)
    {
        std::vector<std::string> addrs = LocalAddresses(first);
        if (addrs.empty())
            return -1;
        for (const std::string &a : addrs) {
            struct sa laddr;
            int err = sa_set_str(&laddr, a.c_str(), (uint16_t)p);
            if (!err)
                err = sip_transp_add(sip, SIP_TRANSP_UDP, &laddr);
            if (err) {
                SipDebugPrint("SIP port %s:%d: %s", a.c_str(), p, strerror(err));
                sip_transp_flush(sip);
                transports.clear();
                return -1;
            }
        }
        MarkPortCloseOnExec(p);
        // Recorded only after the last bind succeeded, so transports and port describe what the
        // stack holds.
        transports = addrs;
        port = p;
        return 0;
    }

    // The stack sends from its first transport and names that address in Via
    // and Contact: make it the source address of the route to the peer.
    int PreferTransport(const std::string &addr)
    {
        // Already first in the list: nothing is closed, and repeated calls over the same route
        // keep their sockets.
        if (!transports.empty() && transports.front() == addr)
            return 0;
        // Remembered before the list is cleared, as the address to go back to if the new order
        // cannot be bound.
        std::string before = transports.empty() ? addr : transports.front();
        // The old sockets have to go first, because the same port is about to be bound again on
        // the same addresses.
        sip_transp_flush(sip);
        transports.clear();
        if (BindTransports(addr, port) == 0)
            return 0;
        SipDebugPrint("rebinding SIP port %d for %s failed", port, addr.c_str());
        // Falling back to the previous order still counts as success, so the call goes ahead. -1
        // means neither order could be bound and the stack is left without a transport.
        return BindTransports(before, port) == 0 ? 0 : -1;
    }

    void EndCall()
    {
        // Letting the session go sends CANCEL while it rings and BYE once
        // answered; the stack finishes that transaction on its own.
        if (sess)
            sess = (struct sipsess *)mem_deref(sess);
        // With the text empty and sess null, Current rejects whatever still arrives for this call.
        // The rest of the method also works without a session, which Quit relies on.
        callIdText.clear();
        client->DestroyRtpSession();
        client->m_bInCall = 0;
        client->m_nCallId = 0;
        client->m_nDialogId = 0;
    }

    int Run(LoopRequest &req)
    {
        switch (req.op) {
        case OP_CALL: return Call(req);
        case OP_CANCEL:
            // No session means that no call was placed or that it has already ended, and the
            // caller gets -1.
            if (!sess)
                return -1;
            EndCall();
            return 0;
        case OP_LIVENESS: return Liveness();
        case OP_QUIT: Quit(); return 0;
        }
        return -1;
    }

    int Call(LoopRequest &req);
    int Liveness();
    void Quit();
    int Start();
    void Cleanup();

    // libre handlers
    static void OnQueue(int id, void *data, void *arg);
    static void OnLivenessTimer(void *arg);
    static void OnCloseTimer(void *arg);
    static void OnExit(void *arg);
    static int OnAuth(char **user, char **pass, const char *realm, void *arg);
    static bool OnRequest(const struct sip_msg *msg, void *arg);
    static void OnIncomingInvite(const struct sip_msg *msg, void *arg);
    static int OnOffer(struct mbuf **desc, const struct sip_msg *msg, void *arg);
    static int OnAnswer(const struct sip_msg *msg, void *arg);
    static void OnProgress(const struct sip_msg *msg, void *arg);
    static void OnEstablished(const struct sip_msg *msg, void *arg);
    static void OnInfo(struct sip *sip, const struct sip_msg *msg, void *arg);
    static void OnClose(int err, const struct sip_msg *msg, void *arg);
    static void OnOptionsResponse(int err, const struct sip_msg *msg, void *arg);
    static void OnRegisterResponse(int err, const struct sip_msg *msg, void *arg);
    static void *Thread(void *arg);
    static int Post(CQmSipClient *client, const std::shared_ptr<LoopRequest> &req);
};

// ---- loop-side work ----------------------------------------------------------

int SipLoop::Call(LoopRequest &req)
{
    // Builds the addresses, opens an RTP port, writes it into the SDP offer and sends the INVITE.
    // A return of 0 means only that the INVITE went out; m_bInCall stays 0 until OnAnswer finds an
    // audio stream. Until the sender is stored in the client it is owned here, so each failing
    // step has to destroy it.
    CQmSipClient *c = client;
    if (sess) {
        // A call still ringing or running: end it, or the peer holds two calls.
        SipDebugPrint("MakeACall: ending the call in progress first");
        EndCall();
    }
    std::string to, from, contactUser, localIp;
    if (c->m_bRegister) {
        // In registered mode both the signalling and the call's RTP go to the SIP server's
        // address; the host given to MakeACall plays no part.
        remoteIp = serverIp;
        c->m_nRemoteSipPort = c->m_nSipServerPort;
        localIp = c->m_szLocalIP;
        if (BuildSipUri(req.callee, serverIp, c->m_nSipServerPort, &to) != 0 ||
            BuildSipUri(c->m_szAuthId, serverIp, c->m_nSipServerPort, &from) != 0)
            return -1;
        contactUser = c->m_szAuthId;
    } else {
        remoteIp = req.hostIp;
        c->m_nRemoteSipPort = req.port;
        localIp = RouteSourceAddress(req.hostIp);
        if (localIp.empty())
            localIp = c->m_szLocalIP;
        // A direct call has no account, so the client id serves as the user part: client 7 calls
        // as user "7".
        contactUser = std::to_string(c->m_nClientId);
        if (BuildSipUri(req.callee, req.hostIp, req.port, &to) != 0 ||
            BuildSipUri(contactUser, localIp, port, &from) != 0)
            return -1;
        // Has to come before the INVITE, so that the address the stack sends from agrees with the
        // one written into From and into the offer.
        if (PreferTransport(localIp) != 0)
            return -1;
        cv_strncpy(c->m_szLocalIP, localIp.c_str(), sizeof c->m_szLocalIP - 1);
    }
    cv_strncpy(c->m_szRemoteHost, remoteIp.c_str(), sizeof c->m_szRemoteHost - 1);

    // Created before the SDP because the offer names its local port.
    RtpSender *rtp = RtpSenderCreate();
    if (!rtp) {
        SipDebugPrint("MakeACall: no RTP port could be bound");
        return -1;
    }
    std::string sdp;
    if (BuildOfferSdp(userAgent, localIp, RtpSenderLocalPort(rtp), &sdp) != 0) {
        RtpSenderDestroy(rtp);
        return -1;
    }
    struct mbuf *body = mbuf_alloc(sdp.size());
    if (!body || mbuf_write_str(body, sdp.c_str()) != 0) {
        mem_deref(body);
        RtpSenderDestroy(rtp);
        return -1;
    }
    // Writing moved the position to the end of the buffer; without the rewind the stack would find
    // nothing left to send.
    body->pos = 0;
    int err = sipsess_connect(&sess, sessSock, to.c_str(), nullptr, from.c_str(), contactUser.c_str(), nullptr, 0,
                              "application/sdp", body, OnAuth, this, false, OnOffer, OnAnswer, OnProgress,
                              OnEstablished, OnInfo, nullptr, OnClose, this,
                              "Subject: This si a call for a conversation\r\n");
    // The session holds its own reference to the body, so ours is dropped whether or not the
    // INVITE went out.
    mem_deref(body);
    if (err) {
        SipDebugPrint("MakeACall: INVITE to %s not sent: %s", to.c_str(), strerror(err));
        sess = nullptr;
        RtpSenderDestroy(rtp);
        return -1;
    }
    // Stored before control returns to the loop. Answers are handled on this same thread, so none
    // can reach Current while the text is still empty.
    callIdText = sip_dialog_callid(sipsess_dialog(sess));
    // The sender and its timestamp change together under the lock, so the talk thread cannot pair
    // the new sender with the old count. The previous sender is destroyed after the lock is
    // released, to keep that thread from waiting on it.
    cv_mutex_lock(c->m_pRtpLock);
    RtpSender *old = c->m_pRtpSession;
    c->m_pRtpSession = rtp;
    c->m_nRtpTimestamp = 0;
    cv_mutex_unlock(c->m_pRtpLock);
    RtpSenderDestroy(old);
    c->m_nCallId = ++callCounter;
    c->m_nDialogId = 0;
    c->m_nRemoteRtpPort = 0;
    c->m_nLivenessCounter = 0;
    return 0;
}

// One step of the peer check, reached from the loop's timer and from CheckServerLiveness.
// LivenessStep takes the counter and gives back an action and the next value, while a 2xx to our
// OPTIONS puts the counter back to 0 in OnOptionsResponse. Outside an answered call it returns -1
// and leaves the counter alone.
int SipLoop::Liveness()
{
    CQmSipClient *c = client;
    if (!c->m_bInCall)
        return -1;
    int next = 0;
    switch (LivenessStep(c->m_nLivenessCounter, &next)) {
    case LivenessAction::EndCall:
        SipTrace("=========QMSIP===Time======Out======terminate=====call====\n");
        EndCall();
        break;
    case LivenessAction::SendOptions:
        if (sess)
            sip_drequestf(nullptr, sip, true, "OPTIONS", sipsess_dialog(sess), 0, nullptr, nullptr,
                          OnOptionsResponse, this, "Content-Length: 0\r\n\r\n");
        SipTrace("==========send==option=======\n");
        break;
    case LivenessAction::None:
        break;
    }
    c->m_nLivenessCounter = next;
    return 0;
}

void SipLoop::Quit()
{
    // Stopped first, so that no further OPTIONS starts while the stack is closing.
    tmr_cancel(&livenessTimer);
    // Letting the registration go sends the REGISTER of expiry 0.
    reg = (struct sipreg *)mem_deref(reg);
    EndCall();
    sessSock = (struct sipsess_sock *)mem_deref(sessSock);
    lsnr = (struct sip_lsnr *)mem_deref(lsnr);
    // Let the BYE, CANCEL and un-REGISTER finish, for a short while.
    tmr_start(&closeTimer, CLOSE_GRACE_MS, OnCloseTimer, this);
    // Closes gently: the stack calls OnExit once its transactions are done. If the grace time runs
    // out first, OnCloseTimer forces the close. Either way re_cancel ends re_main, and Thread goes
    // on to Cleanup.
    sip_close(sip, false);
}

int SipLoop::Start()
{
    // Builds the stack step by step on the loop thread and returns -1 at the first failure.
    // Whatever exists by then is left for Cleanup, which Thread calls.
    CQmSipClient *c = client;
    std::call_once(g_LibreInit, [] { g_nLibreInitResult = libre_init(); });
    if (g_nLibreInitResult != 0 || re_thread_init() != 0) {
        SipDebugPrint("=======InitClient====Failed=============3333333333==========\n");
        return -1;
    }
    // Set as soon as the per-thread state exists, so Thread closes it after a later failure but
    // not when it was never made.
    reThread = true;
    // The stack refuses descriptors above its table; size it to the process limit.
    struct rlimit rl;
    // A limit of 4096 gives 4096, one of 1048576 is cut to 65536, and an unlimited or unreadable
    // one leaves 1024.
    int maxFds = 1024;
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
        maxFds = (int)(rl.rlim_cur < 65536 ? rl.rlim_cur : 65536);
    fd_setsize(maxFds);

    if (sip_alloc(&sip, nullptr, 32, 32, 32, userAgent.c_str(), OnExit, this) != 0) {
        SipDebugPrint("=======InitClient====Failed=============22222222==========\n");
        return -1;
    }
    std::string localIp;
    if (c->m_bRegister) {
        // The local address is the one the route to the server uses. A server name that does not
        // resolve leaves it empty, and startup fails at the check below.
        serverIp = ResolveIPv4(c->m_szSipServer);
        if (!serverIp.empty())
            localIp = RouteSourceAddress(serverIp);
    } else {
        localIp = DefaultLocalAddress();
    }
    if (localIp.empty()) {
        SipDebugPrint("=======InitClient====Failed=============4444444444==========\n");
        return -1;
    }
    cv_strncpy(c->m_szLocalIP, localIp.c_str(), sizeof c->m_szLocalIP - 1);

    int first = c->m_nLocalSipPort.load();
    int bound = -1;
    // Tries up to 30 ports: 5060 asks for 5060 to 5089, while 65530 stops at 65535. Values of 0
    // and below are passed over.
    for (int p = first; p < first + 30 && p <= 65535; p++) {
        if (p > 0 && BindTransports(localIp, p) == 0) {
            bound = p;
            break;
        }
    }
    if (bound < 0) {
        SipDebugPrint("=======InitClient====Failed=============5555555555==========\n");
        return -1;
    }
    // From here on GetLocalSipPort reports the bound port rather than the requested one, and a
    // later InitClient starts its search there.
    c->m_nLocalSipPort = bound;

    // Ours first: the stack hands a request to its listeners in order, and a
    // re-INVITE, an in-dialog OPTIONS or a stray request are ours to answer.
    if (sip_listen(&lsnr, sip, true, OnRequest, this) != 0 ||
        sipsess_listen(&sessSock, sip, 32, OnIncomingInvite, this) != 0 || mqueue_alloc(&mq, OnQueue, this) != 0) {
        SipDebugPrint("=======InitClient====Failed=============3333333333==========\n");
        return -1;
    }
    if (c->m_bRegister) {
        std::string regUri, identity;
        int err = -1;
        // Success here means that the REGISTER was handed to the stack, with an expiry of 1800
        // seconds. The server's verdict comes later through OnRegisterResponse, so InitClient can
        // return 0 for a registration that is then refused.
        if (!serverIp.empty() && BuildServerUri(serverIp, c->m_nSipServerPort, &regUri) == 0 &&
            BuildIdentityUri(c->m_szAuthId, localIp, &identity) == 0)
            err = sipreg_register(&reg, sip, regUri.c_str(), identity.c_str(), nullptr, identity.c_str(), 1800,
                                  c->m_szAuthId, nullptr, 0, 0, OnAuth, this, false, OnRegisterResponse, this,
                                  nullptr, nullptr);
        if (err != 0) {
            reg = nullptr;
            c->m_nRegisterId = -1;
            SipDebugPrint("=======InitClient====Failed=============666666666666==========\n");
            return -1;
        }
        c->m_nRegisterId = 1;
    }
    // Armed last, once nothing can fail any more. It runs with or without a call, and Liveness
    // returns at once when there is none.
    tmr_start(&livenessTimer, (uint64_t)livenessStepMs, OnLivenessTimer, this);
    return 0;
}

void SipLoop::Cleanup()
{
    // Serves both a failed Start and the normal end. Members that were never made are null, which
    // mem_deref accepts, and each pointer is cleared as it goes. It has to run on the loop thread
    // before re_thread_close, since the timers and sockets belong to that thread's state.
    tmr_cancel(&livenessTimer);
    tmr_cancel(&closeTimer);
    reg = (struct sipreg *)mem_deref(reg);
    if (sess)
        sess = (struct sipsess *)mem_deref(sess);
    sessSock = (struct sipsess_sock *)mem_deref(sessSock);
    lsnr = (struct sip_lsnr *)mem_deref(lsnr);
    if (sip) {
        // Forced this time: transactions still open are dropped instead of waited for, because the
        // loop no longer runs to finish them.
        sip_close(sip, true);
        sip = (struct sip *)mem_deref(sip);
    }
    mq = (struct mqueue *)mem_deref(mq);
    transports.clear();
    client->DestroyRtpSession();
    client->m_bInCall = 0;
}

void *SipLoop::Thread(void *arg)
{
    SipLoop *loop = static_cast<SipLoop *>(arg);
    // The id goes in before the flag that lets other threads read it.
    loop->thread = pthread_self();
    loop->threadSet = true;
    if (loop->Start() != 0) {
        loop->Cleanup();
        if (loop->reThread)
            re_thread_close();
        // Answered only after everything has been torn down, so InitClient can join the thread and
        // delete the loop.
        loop->start->Finish(-1);
        return nullptr;
    }
    loop->start->Finish(0);
    // Blocks here for the client's whole life, running timers, sockets and the queue, until
    // re_cancel is called.
    re_main(nullptr);
    loop->Cleanup();
    re_thread_close();
    // The last use of the loop object on this thread. FreeClient still joins the thread before it
    // deletes the object.
    if (loop->quit)
        loop->quit->Finish(0);
    return nullptr;
}

void SipLoop::OnQueue(int id, void *data, void *arg)
{
    (void)id;
    SipLoop *loop = static_cast<SipLoop *>(arg);
    // The queue carries a bare pointer, so each request travels in a heap-allocated shared_ptr.
    // This takes over that holder and frees it on return, while the request lives on for as long
    // as the caller or the loop refers to it.
    std::unique_ptr<std::shared_ptr<LoopRequest>> holder(static_cast<std::shared_ptr<LoopRequest> *>(data));
    std::shared_ptr<LoopRequest> req = *holder;
    if (req->op == OP_QUIT) {
        // Finishing it here would report the end while re_main still has the closing transactions
        // to run.
        loop->quit = req;   // answered when the loop has ended
        loop->Quit();
        return;
    }
    req->Finish(loop->Run(*req));
}

void SipLoop::OnLivenessTimer(void *arg)
{
    SipLoop *loop = static_cast<SipLoop *>(arg);
    loop->Liveness();
    // A libre timer fires once, so it is armed again after each step. Steps made through
    // CheckServerLiveness come on top of these.
    tmr_start(&loop->livenessTimer, (uint64_t)loop->livenessStepMs, OnLivenessTimer, loop);
}

void SipLoop::OnCloseTimer(void *arg)
{
    SipLoop *loop = static_cast<SipLoop *>(arg);
    SipDebugPrint("SIP transactions still open at close: dropped");
    sip_close(loop->sip, true);
    re_cancel();
}

void SipLoop::OnExit(void *arg)
{
    (void)arg;
    re_cancel();
}

int SipLoop::OnAuth(char **user, char **pass, const char *realm, void *arg)
{
    (void)realm;
    SipLoop *loop = static_cast<SipLoop *>(arg);
    CQmSipClient *c = loop->client;
    // Refusing here makes a challenged direct call fail instead of sending an account's name and
    // password to the peer.
    if (!c->m_bRegister)
        return EAUTH;   // direct calls carry no credentials
    const char *name = c->m_szAuthId[0] ? c->m_szAuthId : c->m_szUserName;
    // The stack releases both strings itself, so it is given copies. The errors are combined, and
    // a failure of either copy refuses the login.
    int err = str_dup(user, name);
    err |= str_dup(pass, c->m_szPassword);
    return err;
}

bool SipLoop::OnRequest(const struct sip_msg *msg, void *arg)
{
    // Sees each incoming request before the session layer does. Returning true means it has been
    // answered here; false passes it on to the next listener, so a request must not be both
    // answered and passed on.
    SipLoop *loop = static_cast<SipLoop *>(arg);
    bool inCall = loop->sess && sip_dialog_cmp(sipsess_dialog(loop->sess), msg);
    if (MethodIs(msg, "INVITE")) {
        if (!inCall)
            return false;   // a new INVITE: the session layer hands it to OnIncomingInvite
        loop->Event(SIP_STATUS_CALL_REINVITE);
        // Turning down a re-INVITE leaves the running call as it was agreed. The reply goes
        // through a server transaction, which resends it and takes in the ACK.
        sip_treply(nullptr, loop->sip, msg, 486, "Busy Here");
        return true;
    }
    if (MethodIs(msg, "OPTIONS") && inCall) {
        loop->Event(SIP_STATUS_CALL_MESSAGE_NEW);
        SipTrace("=======QMSIP====OPTION=====EXOSIP_CALL_MESSAGE_NEW============\n");
        sip_reply(loop->sip, msg, 200, "OK");
        return true;
    }
    // A To tag marks a request as part of an existing dialog. What gets past this test, such as a
    // MESSAGE without a tag, is reported and answered 200.
    if (pl_isset(&msg->to.tag) || MethodIs(msg, "ACK") || MethodIs(msg, "BYE") || MethodIs(msg, "CANCEL") ||
        MethodIs(msg, "INFO"))
        return false;   // dialogs and transactions of the session layer
    // A request outside any call, whatever its method.
    if (MethodIs(msg, "OPTIONS"))
        SipTrace("=QMSIP=======GET==OPTION==MESSAGE==========\n");
    loop->Event(SIP_STATUS_MESSAGE_NEW);
    sip_reply(loop->sip, msg, 200, "OK");
    return true;
}

void SipLoop::OnIncomingInvite(const struct sip_msg *msg, void *arg)
{
    SipLoop *loop = static_cast<SipLoop *>(arg);
    // Reached for an INVITE that is not part of our call, since OnRequest passes those on. No
    // session is accepted for it, so a call of our own goes on undisturbed.
    loop->Event(SIP_STATUS_CALL_INVITE);
    sip_treply(nullptr, loop->sip, msg, 486, "Busy Here");
}

int SipLoop::OnOffer(struct mbuf **desc, const struct sip_msg *msg, void *arg)
{
    // We only offer; an offer from the peer in an answer-less exchange is refused.
    (void)desc;
    (void)msg;
    (void)arg;
    return EPROTO;
}

int SipLoop::OnAnswer(const struct sip_msg *msg, void *arg)
{
    // Reports the answer, reads the peer's audio port from its SDP, points the RTP sender at it
    // and only then opens the way for SendAudioData.
    SipLoop *loop = static_cast<SipLoop *>(arg);
    if (!loop->Current(msg))
        return 0;
    CQmSipClient *c = loop->client;
    loop->Event(SIP_STATUS_CALL_ANSWERED);
    if (!loop->Current(msg))
        return 0;   // the callback ended the call
    // The answer's audio port; its media address is not used, RTP goes to the
    // host the call was addressed to. Returning 0 whatever: the stack sends
    // the ACK either way.
    int rport = 0;
    struct sdp_session *sdp = nullptr;
    struct sdp_media *media = nullptr;
    struct sa laddr;
    sa_set_str(&laddr, c->m_szLocalIP, 0);
    // A local description with one PCMU stream is needed for the decoder to match the answer
    // against. If a step fails, or the answer turns the stream down with port 0, rport stays 0 and
    // the call gets no RTP.
    if (sdp_session_alloc(&sdp, &laddr) == 0 && sdp_media_add(&media, sdp, sdp_media_audio, 0, sdp_proto_rtpavp) == 0 &&
        sdp_format_add(nullptr, media, false, "0", "PCMU", 8000, 1, nullptr, nullptr, nullptr, false, nullptr) == 0 &&
        msg->mb && mbuf_get_left(msg->mb) > 0) {
        // Decoding moves the buffer's position, so it works on a copy and leaves the stack's
        // message as it was.
        struct mbuf *copy = mbuf_alloc(mbuf_get_left(msg->mb));
        if (copy && mbuf_write_mem(copy, mbuf_buf(msg->mb), mbuf_get_left(msg->mb)) == 0) {
            copy->pos = 0;
            // Parsed as an offer: the stack's answer rules expect an offer it
            // encoded itself, and ours is our own text.
            if (sdp_decode(sdp, copy, true) == 0 && sa_isset(sdp_media_raddr(media), SA_ADDR))
                rport = sdp_media_rport(media);
        }
        mem_deref(copy);
    }
    mem_deref(sdp);

    c->m_nDialogId = c->m_nCallId;
    c->m_nLivenessCounter = 0;
    int ok = -1;
    if (rport > 0) {
        cv_mutex_lock(c->m_pRtpLock);
        // For an answer with "m=audio 4000 RTP/AVP 0" the packets go to port 4000 at remoteIp,
        // whatever address the answer names.
        if (c->m_pRtpSession && RtpSenderSetRemote(c->m_pRtpSession, loop->remoteIp.c_str(), rport) == 0) {
            const char *ssrc = getenv("SSRC");
            if (ssrc) {
                // Base 0 lets the variable be decimal, hexadecimal or octal: "0x10" sets 16.
                // Without the variable the sender keeps the SSRC it has.
                RtpSenderSetSsrc(c->m_pRtpSession, (uint32_t)strtoul(ssrc, nullptr, 0));
                printf("using SSRC=%i.\n", (int)strtoul(ssrc, nullptr, 0));
                fflush(stdout);
            }
            ok = 0;
        }
        cv_mutex_unlock(c->m_pRtpLock);
    }
    c->m_nRemoteRtpPort = rport;
    if (ok == 0) {
        // Set last, after the sender knows its destination, because this flag is what lets the
        // talk thread through in SendAudioData.
        c->m_bInCall = 1;
    } else {
        SipDebugPrint("answer without an audio stream: no RTP");
        // Only the RTP side goes. The SIP session is kept, so CancelACall can still end the call
        // with a BYE.
        c->DestroyRtpSession();
    }
    return 0;
}

void SipLoop::OnProgress(const struct sip_msg *msg, void *arg)
{
    SipLoop *loop = static_cast<SipLoop *>(arg);
    if (loop->Current(msg))
        loop->Event(StatusForInviteResponse(msg->scode));
}

void SipLoop::OnEstablished(const struct sip_msg *msg, void *arg)
{
    (void)msg;
    (void)arg;
}

void SipLoop::OnInfo(struct sip *sip, const struct sip_msg *msg, void *arg)
{
    SipLoop *loop = static_cast<SipLoop *>(arg);
    loop->Event(SIP_STATUS_CALL_MESSAGE_NEW);
    SipTrace("=======QMSIP====INFO=====EXOSIP_CALL_MESSAGE_NEW============\n");
    sip_reply(sip, msg, 200, "OK");
}

void SipLoop::OnClose(int err, const struct sip_msg *msg, void *arg)
{
    SipLoop *loop = static_cast<SipLoop *>(arg);
    // Letting a session go in EndCall clears sess, so a close that arrives afterwards stops here
    // and is not reported.
    if (!loop->sess || (msg && !loop->Current(msg)))
        return;
    // A request means the peer hung up; a final answer of 300 or more, such as 486, means the
    // INVITE was turned down. An end without either, such as a time-out, is only logged and gives
    // the callback no status.
    if (msg && msg->req)
        loop->Event(SIP_STATUS_CALL_CLOSED);
    else if (msg && msg->scode >= 300)
        loop->Event(StatusForInviteResponse(msg->scode));
    else
        SipDebugPrint("call ended: %s", err ? strerror(err) : "closed");
    if (loop->sess)
        loop->EndCall();
}

void SipLoop::OnOptionsResponse(int err, const struct sip_msg *msg, void *arg)
{
    SipLoop *loop = static_cast<SipLoop *>(arg);
    // Only a 2xx for the current call counts as a sign of life. An error, a 481 or an answer to an
    // earlier call leaves the counter running.
    if (err || !msg || msg->scode < 200 || msg->scode >= 300 || !loop->Current(msg))
        return;
    loop->Event(SIP_STATUS_CALL_MESSAGE_ANSWERED);
    if (loop->client->m_bInCall)
        loop->client->m_nLivenessCounter = 0;
}

void SipLoop::OnRegisterResponse(int err, const struct sip_msg *msg, void *arg)
{
    SipLoop *loop = static_cast<SipLoop *>(arg);
    // Provisional answers are not a verdict yet. After them, a 2xx counts as success, and an error
    // or any other final answer as failure.
    if (!err && msg && msg->scode < 200)
        return;
    if (!err && msg && msg->scode < 300)
        loop->Event(SIP_STATUS_REGISTRATION_SUCCESS);
    else
        loop->Event(SIP_STATUS_REGISTRATION_FAILURE);
}

// ---- caller side -------------------------------------------------------------

// Runs req on the client's loop: inline when already there (a status
// callback), else posted, one caller at a time, with a bounded wait. -1 when
// the client is not running, or the loop could not be reached or did not
// answer in time.
int SipLoop::Post(CQmSipClient *client, const std::shared_ptr<LoopRequest> &req)
{
    SipLoop *loop = client->m_pLoop.load();
    // Queueing from the loop thread would make it wait for itself until the time-out. This path
    // also skips the caller mutex, which another thread may be holding while it waits for this
    // very loop.
    if (loop && loop->OnLoopThread())
        return loop->Run(*req);
    std::lock_guard<std::mutex> caller(client->m_CallerMutex);
    // Read again under the mutex: FreeClient may have deleted the loop while this caller was
    // waiting its turn.
    loop = client->m_pLoop.load();
    if (!client->m_bInitialised || !loop || !loop->mq)
        return -1;
    auto *holder = new std::shared_ptr<LoopRequest>(req);
    // After a successful push the holder belongs to OnQueue. It is freed here only when it never
    // entered the queue.
    if (mqueue_push(loop->mq, req->op, holder) != 0) {
        delete holder;
        return -1;
    }
    int result = -1;
    // The request stays queued after a time-out and is still carried out when the loop gets to it,
    // so -1 from here does not prove that nothing was done.
    if (!req->Wait(CALL_WAIT_MS, &result)) {
        SipDebugPrint("the SIP loop did not answer within %d ms", (int)CALL_WAIT_MS);
        return -1;
    }
    return result;
}

CQmSipClient::CQmSipClient()
{
    // May come back null; InitClient then refuses to start, and DestroyRtpSession returns early.
    m_pRtpLock = cv_mutex_create();
}

CQmSipClient::CQmSipClient(int clientId, int localSipPort, const char *userName, const char *password,
                           const char *authId, const char *sipServer, int sipServerPort)
    : CQmSipClient()
{
    m_nClientId = clientId;
    m_nLocalSipPort = localSipPort;
    // The limit of 255 leaves the last byte of each 256-byte array for the terminating zero.
    cv_strncpy(m_szUserName, userName ? userName : "", 255);
    cv_strncpy(m_szPassword, password ? password : "", 255);
    cv_strncpy(m_szAuthId, authId ? authId : "", 255);
    cv_strncpy(m_szSipServer, sipServer ? sipServer : "", 255);
    m_nSipServerPort = sipServerPort;
}

CQmSipClient::~CQmSipClient()
{
    // The call is ended while the loop still runs, then the loop is stopped. The lock goes last,
    // since DestroyRtpSession takes it.
    CancelACall();
    FreeClient();
    DestroyRtpSession();
    cv_mutex_destroy(m_pRtpLock);
}

int CQmSipClient::LivenessStepMs()
{
    const char *v = getenv("VOIPLINK_LIVENESS_STEP_MS");
    int ms = v ? atoi(v) : 0;
    // A value out of range is replaced by the default, not clamped: "500" gives 500, while "5",
    // "70000" and "abc" all give 2000.
    return ms >= 10 && ms <= 60000 ? ms : 2000;
}

int CQmSipClient::InitClient(int registerFlag)
{
    std::lock_guard<std::mutex> caller(m_CallerMutex);
    if (m_bInitialised) {
        SipDebugPrint("=======InitClient====Failed=============1111111==========\n");
        return -1;
    }
    if (!m_pRtpLock) {
        SipDebugPrint("=======InitClient====Failed=============22222222==========\n");
        return -1;
    }
    // Set before the thread is created, because Start reads it to choose between registering and
    // direct calls.
    m_bRegister = registerFlag;
    SipLoop *loop = new SipLoop(this);
    loop->livenessStepMs = LivenessStepMs();
    loop->userAgent = UserAgentText();
    loop->start = std::make_shared<LoopRequest>();
    m_pLoop = loop;
    // Paired with one RtpLibraryStop, either in the failure path below or in FreeClient.
    RtpLibraryStart();
    m_pEventThread = cv_thread_create(0, SipLoop::Thread, loop);
    int result = -1;
    if (!m_pEventThread) {
        SipDebugPrint("=======InitClient====Failed=============3333333333==========\n");
    } else {
        // The thread's state cannot be left behind: wait for its answer.
        while (!loop->start->Wait(START_WAIT_MS, &result))
            SipDebugPrint("InitClient: the SIP loop is slow to start");
    }
    if (result != 0) {
        if (m_pEventThread) {
            // The thread may still be on its way out after answering, so it is joined before the
            // loop object it uses is deleted.
            cv_thread_join(m_pEventThread);
            cv_free(m_pEventThread);
            m_pEventThread = nullptr;
        }
        m_pLoop = nullptr;
        delete loop;
        RtpLibraryStop();
        return -1;
    }
    m_nCallId = 0;
    m_nDialogId = 0;
    // Set last: the public operations return -1 until now. The loop is already running, so a
    // registration status can reach the callback before this, and a MakeACall made from there is
    // still refused.
    m_bInitialised = 1;
    return 0;
}

int CQmSipClient::FreeClient()
{
    std::lock_guard<std::mutex> caller(m_CallerMutex);
    if (!m_bInitialised)
        return -1;
    SipLoop *loop = m_pLoop;
    if (loop->OnLoopThread())
        return -1;   // the loop cannot wait for its own end
    auto req = std::make_shared<LoopRequest>();
    req->op = OP_QUIT;
    auto *holder = new std::shared_ptr<LoopRequest>(req);
    // If the push fails nothing has been torn down, and the client stays initialised.
    if (mqueue_push(loop->mq, OP_QUIT, holder) != 0) {
        delete holder;
        SipDebugPrint("FreeClient: the SIP loop cannot be reached");
        return -1;
    }
    int result = -1;
    if (!req->Wait(QUIT_WAIT_MS, &result))
        SipDebugPrint("FreeClient: the SIP loop is slow to end; waiting for it");
    // The loop must be gone before its state is: join whatever the wait said.
    cv_thread_join(m_pEventThread);
    cv_free(m_pEventThread);
    m_pEventThread = nullptr;
    m_pLoop = nullptr;
    delete loop;
    RtpLibraryStop();
    m_nRegisterId = -1;
    m_nCallId = 0;
    m_nDialogId = 0;
    m_bInCall = 0;
    // The caller mutex is held throughout, so a request waiting in Post gets in only after this
    // and finds the client stopped.
    m_bInitialised = 0;
    return 0;
}

int CQmSipClient::MakeACall(const char *callee, const char *host, int port)
{
    if (!m_bInitialised)
        return -1;
    auto req = std::make_shared<LoopRequest>();
    req->op = OP_CALL;
    req->callee = callee ? callee : "";
    req->port = port;
    if (req->callee.empty() || req->callee.size() > SIP_TEXT_MAX) {
        SipDebugPrint("MakeACall: bad callee");
        return -1;
    }
    // The host and port are checked and used for direct calls only.
    if (!m_bRegister) {
        std::string h = host ? host : "";
        if (h.empty() || h.size() > SIP_TEXT_MAX || port <= 0 || port > 65535) {
            SipDebugPrint("MakeACall: bad host or port");
            return -1;
        }
        // Resolved on the caller's thread, so a slow name lookup does not hold up the loop and its
        // timers.
        req->hostIp = ResolveIPv4(h);
        if (req->hostIp.empty()) {
            SipDebugPrint("MakeACall: %s does not resolve", h.c_str());
            return -1;
        }
    }
    return SipLoop::Post(this, req);
}

int CQmSipClient::CancelACall()
{
    if (!m_bInitialised)
        return -1;
    auto req = std::make_shared<LoopRequest>();
    req->op = OP_CANCEL;
    return SipLoop::Post(this, req);
}

int CQmSipClient::CheckServerLiveness()
{
    // A quick refusal without a trip through the queue. Liveness checks again on the loop, since
    // the call can end in between.
    if (!m_bInitialised || !m_bInCall)
        return -1;
    auto req = std::make_shared<LoopRequest>();
    req->op = OP_LIVENESS;
    return SipLoop::Post(this, req);
}

int CQmSipClient::SendAudioData(const char *data, int length)
{
    if (!m_bInitialised || !m_bInCall)
        return -1;
    // An empty block is no audio: it must not move the timestamp.
    if (!data || length <= 0)
        return -1;
    cv_mutex_lock(m_pRtpLock);
    // The call may have ended between the flag test above and taking the lock, leaving no sender.
    if (m_pRtpSession)
        RtpSenderSend(m_pRtpSession, reinterpret_cast<const uint8_t *>(data), length, m_nRtpTimestamp);
    // Moves by 320 whatever the block's length and whether or not the packet went out: the first
    // three blocks carry 0, 320 and 640.
    m_nRtpTimestamp += 320;
    cv_mutex_unlock(m_pRtpLock);
    return 0;
}

int CQmSipClient::SetSipStatusCallBack(SipStatusCallBack callback, void *user)
{
    // The pair is replaced as a whole. An event that had already copied the old one may still call
    // it after this returns, so the old user value has to stay valid that long.
    std::lock_guard<std::mutex> lock(m_CallbackMutex);
    m_pStatusCallBack = callback;
    m_pStatusUser = user;
    return 0;
}

void CQmSipClient::DestroyRtpSession()
{
    if (!m_pRtpLock)
        return;
    // The pointer is detached under the lock, which waits for a send in progress to finish and
    // hides the sender from later ones. Destroying it can then happen outside the lock.
    cv_mutex_lock(m_pRtpLock);
    RtpSender *s = m_pRtpSession;
    m_pRtpSession = nullptr;
    cv_mutex_unlock(m_pRtpLock);
    RtpSenderDestroy(s);
}

} // namespace voiplink

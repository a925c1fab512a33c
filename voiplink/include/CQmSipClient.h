// One SIP identity on one local UDP port with at most one outgoing,
// audio-only call that sends G.711 mu-law to the callee over RTP.
//
// The SIP stack runs on the client's own loop thread, started by InitClient
// and ended by FreeClient; every SIP operation happens there. MakeACall,
// CancelACall, CheckServerLiveness and FreeClient are posted to the loop and
// wait a bounded time for its answer; the loop never waits on a caller.
// SendAudioData runs on the caller's thread (the talk thread) under the RTP
// lock, which the loop also takes when it creates or destroys the session.
#ifndef VOIPLINK_CQMSIPCLIENT_H
#define VOIPLINK_CQMSIPCLIENT_H

#include <stdint.h>

#include <atomic>
#include <mutex>

#include "VoipLinkExport.h"

struct cv_thread;
struct cv_mutex;

namespace voiplink {

// Called on the client's loop thread with no lock held; the result is ignored.
typedef int (*SipStatusCallBack)(void *user, int status);

// The status values a callback receives.
enum SipStatus {
    SIP_STATUS_REGISTRATION_SUCCESS = 0,
    SIP_STATUS_REGISTRATION_FAILURE = -1,
    SIP_STATUS_CALL_INVITE = 1,            // an incoming INVITE, answered 486
    SIP_STATUS_CALL_REINVITE = 2,          // an incoming re-INVITE, answered 486
    SIP_STATUS_CALL_PROCEEDING = 4,        // 100, 183 and other provisional answers
    SIP_STATUS_CALL_RINGING = 5,           // 180
    SIP_STATUS_CALL_ANSWERED = 6,
    SIP_STATUS_CALL_REDIRECTED = 7,
    SIP_STATUS_CALL_REQUESTFAILURE = 8,    // 4xx
    SIP_STATUS_CALL_SERVERFAILURE = 9,     // 5xx
    SIP_STATUS_CALL_GLOBALFAILURE = 10,    // 6xx
    SIP_STATUS_CALL_MESSAGE_NEW = 13,      // INFO or OPTIONS inside the call, answered 200
    SIP_STATUS_CALL_MESSAGE_ANSWERED = 15, // our in-dialog OPTIONS got its 2xx
    SIP_STATUS_CALL_CLOSED = 20,           // the peer's BYE
    SIP_STATUS_MESSAGE_NEW = 22,           // a request outside any call, answered 200
};

struct SipLoop;
struct RtpSender;

class VOIPLINK_EXPORT CQmSipClient {
public:
    CQmSipClient();
    // Each text is copied bounded to 255 characters; NULL counts as empty.
    CQmSipClient(int clientId, int localSipPort, const char *userName, const char *password,
                 const char *authId, const char *sipServer, int sipServerPort);
    virtual ~CQmSipClient();
    CQmSipClient(const CQmSipClient &) = delete;
    CQmSipClient &operator=(const CQmSipClient &) = delete;

    // registerFlag 0: direct calls only; otherwise register with the SIP server.
    // 0, or -1 when already initialised or the stack could not be started.
    int InitClient(int registerFlag);
    // Un-registers, ends a call, stops the loop. -1 when not initialised.
    // Never from the status callback (it waits for the loop to end).
    int FreeClient();
    // Ends a call that is still in progress, then sends the INVITE. 0 when it
    // went out; -1 when not initialised, on bad input (a host that does not
    // resolve, texts too long) or when it could not be sent.
    int MakeACall(const char *callee, const char *host, int port);
    // Ends any call that has been placed: CANCEL while it rings, BYE once
    // answered. -1 when not initialised or no call was placed.
    int CancelACall();
    // One RTP packet with the call's timestamp, then the timestamp moves by
    // 320. -1 when not initialised or not in an answered call. Called from
    // the talk thread.
    int SendAudioData(const char *data, int length);
    // One liveness step now (the loop also steps on its own timer).
    // -1 when not in a call.
    int CheckServerLiveness();
    int SetSipStatusCallBack(SipStatusCallBack callback, void *user);

    int GetClientId() const { return m_nClientId; }
    int GetLocalSipPort() const { return m_nLocalSipPort.load(); }

    // The liveness step of the loop in ms (2000 unless VOIPLINK_LIVENESS_STEP_MS
    // says otherwise, read at InitClient).
    static int LivenessStepMs();

private:
    friend struct SipLoop;

    void DestroyRtpSession();

    std::atomic<int> m_bInitialised{0};
    int m_nClientId = 0;
    std::atomic<int> m_nLocalSipPort{0};
    std::atomic<int> m_bInCall{0};
    uint32_t m_nRtpTimestamp = 0;          // under the RTP lock
    struct cv_mutex *m_pRtpLock = nullptr; // guards m_pRtpSession and m_nRtpTimestamp
    std::atomic<SipLoop *> m_pLoop{nullptr}; // the stack context, lives on the loop thread
    struct cv_thread *m_pEventThread = nullptr;
    char m_szLocalIP[256] = {0};           // loop thread only
    char m_szRemoteHost[256] = {0};        // loop thread only
    int m_nRemoteSipPort = 0;
    int m_nCallId = 0;                     // 0 when no call
    int m_nDialogId = 0;
    int m_nRemoteRtpPort = 0;
    RtpSender *m_pRtpSession = nullptr;    // under the RTP lock
    int m_nRegisterId = -1;
    char m_szSipServer[256] = {0};
    char m_szUserName[256] = {0};
    char m_szPassword[256] = {0};
    char m_szAuthId[256] = {0};
    int m_nSipServerPort = 0;
    int m_bRegister = 0;
    int m_nLivenessCounter = 0;            // loop thread only

    std::mutex m_CallerMutex;              // one caller at a time posts to the loop
    std::mutex m_CallbackMutex;            // guards the callback and its user value
    SipStatusCallBack m_pStatusCallBack = nullptr;
    void *m_pStatusUser = nullptr;
};

} // namespace voiplink

#endif

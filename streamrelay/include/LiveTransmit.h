// The relay's RTSP server. The server program creates one, starts it on its
// port, makes every server user an RTSP user and publishes one named stream
// per relayed camera stream ("main%d", "sub%d") and per player ("single%d",
// "sync%d"). Every client of one name shares one source.
#ifndef STREAMRELAY_LIVE_TRANSMIT_H
#define STREAMRELAY_LIVE_TRANSMIT_H

#include <atomic>
#include <functional>
#include <memory>

#include "StreamrelayExport.h"
#include "TransmitSession.h"
#include "cv_common.h"

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GstRTSPServer GstRTSPServer;
typedef struct _GstRTSPAuth GstRTSPAuth;

namespace streamrelay {

class APPROInput;
class FrameSourceHub;

// One published stream.
struct _InputContext {
    char szName[256];
    APPROInput* pInput;
};

class STREAMRELAY_API CLiveTransmit {
public:
    CLiveTransmit();
    virtual ~CLiveTransmit();

    // Starts the server on the port with its own loop thread. -1 when already
    // started or when the port cannot be served.
    int Init(int nPort);
    // Stops the loop, closes every client and deletes every stream. A call of
    // any other member during or after Free returns -1 and touches nothing.
    int Free();

    // Digest users; a removed user's clients are cut off at once.
    int AddRTSPUser(const char* szUser, const char* szPassword);
    int DelRTSPUser(const char* szUser);

    // Publishes the descriptor under the name. -1 when the name is published
    // already (the first stays), for a video codec the server cannot carry,
    // or before Init.
    int AddServerMediaSession(CTransmitSession* pSession, const char* szName);
    // Closes the name's clients and frees the name (matched without regard to
    // case). When it returns no frame source reads the descriptor or calls its
    // callback again. -1 for an unknown name.
    int DeleteServerMediaSession(const char* szName);

    // Device list of published streams, each under the device-list mutex.
    int AddDeviceIntoList(_InputContext* pEntry);
    int DelDeiveFromList(const char* szName);
    int DeleteAllDeive();

    int GetPort() const { return m_nPort; }
    int IsInit() const { return m_bInit; }

private:
    static void* RelayThreadProc(void* pContext);
    // Runs fn on the server's loop thread and waits for it.
    void RunOnContext(const std::function<void()>& fn);
    void CloseClientsWhere(const std::function<bool(void* client)>& match);

    GMainContext* m_pContext;
    GMainLoop* m_pLoop;
    GstRTSPServer* m_pServer;
    GstRTSPAuth* m_pAuth;
    cv_mutex_t* m_hSessionMutex;       // serialises Init, Free, publish, delete and users; lives as long as the object
    volatile int m_bStop;
    cv_thread_t* m_hRelayThread;
    cv_list_t* m_pDeviceList;
    cv_mutex_t* m_hDeviceListMutex;
    std::atomic<int> m_bInit;           // changed under m_hSessionMutex only
    int m_nPort;
    unsigned int m_nServerSource;
    std::shared_ptr<FrameSourceHub> m_pHub;
};

} // namespace streamrelay

#endif

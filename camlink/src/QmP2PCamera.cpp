/*
 * Connects one camera through the IOTC and AV calls and keeps its session and channel ids, sharing
 * them through the session table so that a later open of the same MAC can take them over.
 * connectTo runs the chain: platform and AV start, session, channel, then the stream requests. It
 * and its helpers read the text members without locking, so m_pLock has to be held around them.
 * The receive methods take that lock themselves, while AbortConnect works without it through the
 * atomic ids and flags. A stop normally leaves the session open for reuse; CloseSession ends it.
 */
#include "QmP2PCamera.h"

#include <time.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>

#include "P2PApi.h"
#include "P2PSessionTable.h"
#include "P2PUidLookup.h"
#include "StreamContext.h"

namespace camlink {

namespace {

constexpr int kMaxAvChannels = 12;
constexpr int kChannelStartSeconds = 20;
constexpr int kNotReadyPauseMs = 80;

// Guards the flag below for all cameras in the process. A failed start leaves the flag false, so
// the next connect tries again.
std::mutex g_PlatformLock;
bool g_PlatformReady = false;

// A null src leaves dst as it was. Longer text is cut to size - 1 bytes and is still terminated.
void CopyText(char *dst, size_t size, const char *src)
{
    if (!src)
        return;
    strncpy(dst, src, size - 1);
    dst[size - 1] = 0;
}

bool SessionEnded(int result)
{
    return result == AV_ER_SESSION_CLOSE_BY_REMOTE || result == AV_ER_REMOTE_TIMEOUT_DISCONNECT;
}

} // namespace

CQmP2PCamera::CQmP2PCamera() : m_pLock(cv_mutex_create()) {}

CQmP2PCamera::CQmP2PCamera(const char *mac, const char *user, const char *password) : CQmP2PCamera()
{
    setP2PCamMac(mac);
    setP2PCamUsername(user);
    setP2PCamPassword(password);
}

CQmP2PCamera::~CQmP2PCamera()
{
    memset(m_szPassword, 0, sizeof m_szPassword);
    cv_mutex_destroy(m_pLock);
}

void CQmP2PCamera::setP2PCamMac(const char *mac)
{
    cv_mutex_lock(m_pLock);
    CopyText(m_szMac, sizeof m_szMac, mac);
    cv_mutex_unlock(m_pLock);
}

void CQmP2PCamera::setP2PCamUID(const char *uid)
{
    cv_mutex_lock(m_pLock);
    CopyText(m_szUid, sizeof m_szUid, uid);
    cv_mutex_unlock(m_pLock);
}

void CQmP2PCamera::setP2PCamUsername(const char *user)
{
    cv_mutex_lock(m_pLock);
    CopyText(m_szUser, sizeof m_szUser, user);
    cv_mutex_unlock(m_pLock);
}

void CQmP2PCamera::setP2PCamPassword(const char *password)
{
    cv_mutex_lock(m_pLock);
    CopyText(m_szPassword, sizeof m_szPassword, password);
    cv_mutex_unlock(m_pLock);
}

// EstablishP2PConnection calls GetUID, which locks again, while it holds this lock, so the mutex
// must be one that the same thread can take twice.
int CQmP2PCamera::P2PCamLock()
{
    cv_mutex_lock(m_pLock);
    return 0;
}

int CQmP2PCamera::P2PCamUnLock()
{
    cv_mutex_unlock(m_pLock);
    return 0;
}

int64_t CQmP2PCamera::getTickCount()
{
    return EngineNowMs();
}

// out must have room for 64 bytes, as in the other three getters.
void CQmP2PCamera::GetMac(char *out) const
{
    cv_mutex_lock(m_pLock);
    CopyText(out, 64, m_szMac);
    cv_mutex_unlock(m_pLock);
}

void CQmP2PCamera::GetUser(char *out) const
{
    cv_mutex_lock(m_pLock);
    CopyText(out, 64, m_szUser);
    cv_mutex_unlock(m_pLock);
}

void CQmP2PCamera::GetPassword(char *out) const
{
    cv_mutex_lock(m_pLock);
    CopyText(out, 64, m_szPassword);
    cv_mutex_unlock(m_pLock);
}

void CQmP2PCamera::GetUID(char *out) const
{
    cv_mutex_lock(m_pLock);
    CopyText(out, 64, m_szUid);
    cv_mutex_unlock(m_pLock);
}

int CQmP2PCamera::initP2pPlatform()
{
    // The argument falls between 10000 and 19999, picked by the millisecond clock.
    return IOTC_Initialize2(uint16_t(10000 + getTickCount() % 10000));
}

int CQmP2PCamera::initAvModule(int maxChannels)
{
    return avInitialize(maxChannels);
}

int CQmP2PCamera::checkSessionInfo()
{
    P2PSessionInfo info;
    int r = IOTC_Session_Check(m_nSessionId.load(), &info);
    if (r == 0)
        m_nSessionMode = info.mode;
    return r;
}

int CQmP2PCamera::get_p2p_uid(char *uid, int size, const char *mac)
{
    // The leading :: reaches the free function; without it the method would call itself.
    return ::get_p2p_uid(uid, size, mac);
}

int CQmP2PCamera::getDeviceUID()
{
    // Length is the sole test: a UID of P2P_UID_LENGTH characters is kept with no lookup, anything
    // else is looked up by MAC.
    if (strlen(m_szUid) == P2P_UID_LENGTH) {
        EngineLog("Old UID:%s! Not neccessary to get from network", m_szUid);
        return 0;
    }
    EngineLog("Old UID:%s is illegal! Now to get uid from network", m_szUid);
    char uid[64] = {0};
    int r = get_p2p_uid(uid, sizeof uid, m_szMac);
    if (r == 0 && uid[0]) {
        CopyText(m_szUid, sizeof m_szUid, uid);
        // A null entry just asks whether the MAC is known.
        if (P2PTableGet(m_szMac, nullptr))
            EngineLog("macID:%s already exist!", m_szMac);
        else {
            EngineLog("macID:%s not found, Now to insert!", m_szMac);
            P2PTableInsert(m_szMac);
        }
    }
    return r;
}

// Call with m_pLock held. exchange takes each id out as it reads it, so a repeated call finds -1
// and closes nothing twice. Resetting the entry also drops the learnt codecs and size, which the
// next open must learn again.
void CQmP2PCamera::ForgetSessionLocked(bool resetEntry)
{
    int channel = m_nChannelId.exchange(-1);
    int session = m_nSessionId.exchange(-1);
    if (channel >= 0)
        avClientStop(channel);
    if (session >= 0)
        IOTC_Session_Close(session);
    m_nSessionMode = -1;
    if (resetEntry)
        P2PTableReset(m_szMac);
}

// Reuses the table's session when the check returns 0, otherwise connects by UID. Either way the
// resulting id goes to both the member and the table.
int CQmP2PCamera::connectToDevive()
{
    P2PTableEntry entry;
    bool have = P2PTableGet(m_szMac, &entry);
    if (have)
        EngineLog("old session ID=%d", entry.sessionId);
    int sid;
    if (have && entry.sessionId >= 0) {
        if (IOTC_Session_Check(entry.sessionId, nullptr) != 0) {
            EngineLog("Session ID=%d isn't alive, now to get sessionID again", entry.sessionId);
            m_nSessionMode = -1;
            IOTC_Session_Close(entry.sessionId);
            if (entry.channelId >= 0)
                avClientStop(entry.channelId);
            // The old channel belonged to the dead session. Clearing its id here makes startClient
            // open a new one instead of reusing it.
            entry = P2PTableEntry();
            sid = IOTC_Connect_ByUID(m_szUid);
        } else {
            EngineLog("Session ID=%d is Alive", entry.sessionId);
            sid = entry.sessionId;
        }
    } else {
        sid = IOTC_Connect_ByUID(m_szUid);
        EngineLog("new session ID=%d", sid);
    }
    m_nSessionId = sid;
    // A failed connect stores its negative id too, which the next call reads as no session.
    entry.sessionId = sid;
    P2PTablePut(m_szMac, entry);
    return sid;
}

int CQmP2PCamera::startClient()
{
    P2PTableEntry entry;
    P2PTableGet(m_szMac, &entry);
    // Relies on connectToDevive having run first: a channel id still in the table then belongs to
    // a session found alive.
    if (entry.channelId >= 0) {
        EngineLog("old channel ID=%d", entry.channelId);
        m_nChannelId = entry.channelId;
        return entry.channelId;
    }
    int channel = avClientStart2(m_nSessionId.load(), m_szUser, m_szPassword, kChannelStartSeconds, 0);
    if (channel >= 0) {
        EngineLog("new channel ID=%d", channel);
        m_nChannelId = channel;
        entry.channelId = channel;
        P2PTablePut(m_szMac, entry);
    }
    return channel;
}

int CQmP2PCamera::startDeviceStream()
{
    int channel = m_nChannelId.load();
    if (channel < 0)
        return -1;
    // One zeroed block serves all three requests; the first sends 2 bytes of it, the others 8.
    const char zeros[8] = {0};
    const struct {
        uint32_t type;
        int size;
        const char *failed;
    } requests[] = {
        {255, 2, "startDeviceStream1 failed[%d]"},
        {511, 8, "startDeviceStream2 failed[%d]"},
        {768, 8, "startDeviceStream3 failed[%d]"},
    };
    for (const auto &r : requests) {
        int result = avSendIOCtrl(channel, r.type, zeros, r.size);
        if (result < 0) {
            EngineLog(r.failed, result);
            // One refused request gives up the whole connection, so the next connect starts from a
            // new session rather than reusing this one.
            ForgetSessionLocked(true);
            return -1;
        }
    }
    return 0;
}

int CQmP2PCamera::connectTo()
{
    {
        std::lock_guard<std::mutex> g(g_PlatformLock);
        if (!g_PlatformReady) {
            int r = initP2pPlatform();
            if (r != 0)
                return r;
            EngineLog("Init IOTC module OK ");
            g_PlatformReady = true;
        } else {
            EngineLog("Has Init p2p platform");
        }
    }
    // Unlike the platform start, this runs at every connect, and only a negative result counts as
    // failure.
    int r = initAvModule(kMaxAvChannels);
    if (r < 0)
        return r;
    EngineLog("before connectToDevive %s %ld", m_szUid, long(time(nullptr)));
    int sid = connectToDevive();
    EngineLog("after connectToDevive %s %ld", m_szUid, long(time(nullptr)));
    if (sid < 0) {
        EngineLog("Connect To Device:%s get SessionID Error, ret = %d", m_szUid, sid);
        return sid;
    }
    // AbortConnect reads the session id after raising its flag: one of the two sees the other.
    if (m_bAbort.load()) {
        ForgetSessionLocked(true);
        return P2P_ER_SESSION_CLOSED;
    }
    EngineLog("Connect To Device OK, sessionID = %d", sid);
    // A mode already known from an earlier connect is kept; -1 means it has yet to be asked for.
    if (m_nSessionMode.load() < 0)
        checkSessionInfo();
    int channel = startClient();
    if (channel < 0) {
        EngineLog("Start client Error, ret = %d", channel);
        // There is no channel to stop at this point, so the session alone is closed and the table
        // entry is reset with it.
        IOTC_Session_Close(sid);
        m_nSessionId = -1;
        P2PTableReset(m_szMac);
        return channel;
    }
    EngineLog("Start client OK, channelID = %d", channel);
    // Checked again because an abort may have come while startClient was waiting; by now there is
    // a channel to stop as well.
    if (m_bAbort.load()) {
        ForgetSessionLocked(true);
        return P2P_ER_SESSION_CLOSED;
    }
    return startDeviceStream();
}

// The lock is held across the receive, so CloseSession cannot stop the channel in the middle of
// it. An ended session is forgotten here, but the caller still gets the layer's result and decides
// what to do.
int CQmP2PCamera::recvVideoData(char *buffer, struct _FRAMEINFO *info, unsigned int *frameIndex)
{
    cv_mutex_lock(m_pLock);
    int channel = m_nChannelId.load();
    if (channel < 0) {
        cv_mutex_unlock(m_pLock);
        return -1;
    }
    int r = avRecvFrameData2(channel, buffer, kP2PVideoBufferSize, info, frameIndex);
    if (SessionEnded(r)) {
        EngineLog("[thread_ReceiveVideo] AV_ER_SESSION_CLOSE_BY_REMOTE || AV_ER_REMOTE_TIMEOUT_DISCONNECT");
        ForgetSessionLocked(true);
    }
    cv_mutex_unlock(m_pLock);
    // The pause comes after the unlock so that other calls can get in. LearnVideoCodec adds 50 ms
    // of its own: 80 tries without data take about 80 x 130 ms, or 10.4 s.
    if (r == AV_ER_DATA_NOT_READY)
        usleep(kNotReadyPauseMs * 1000);
    return r;
}

int CQmP2PCamera::recvAudioData(char *buffer, struct _FRAMEINFO *info, unsigned int *frameIndex)
{
    cv_mutex_lock(m_pLock);
    int channel = m_nChannelId.load();
    int waiting = channel < 0 ? -1 : avCheckAudioBuf(channel);
    cv_mutex_unlock(m_pLock);
    // A result below 3 is a count or an error and leaves buffer and info unfilled; callers must
    // treat only 3 and above as a block length.
    if (waiting < 3)
        return waiting;
    cv_mutex_lock(m_pLock);
    // The lock was released after the count, so the channel may have been closed since and is read
    // again.
    channel = m_nChannelId.load();
    int r = channel < 0 ? -1 : avRecvAudioData(channel, buffer, kP2PAudioBufferSize, info, frameIndex);
    cv_mutex_unlock(m_pLock);
    return r;
}

// Asks the device to stop sending but leaves session and channel open and in the table, unless the
// first request times out. Any other failure of that request still lets the second one go out.
void CQmP2PCamera::stopP2pClient()
{
    int channel = m_nChannelId.load();
    if (channel < 0)
        return;
    const char zeros[8] = {0};
    int r = avSendIOCtrl(channel, 769, zeros, sizeof zeros);
    if (r == 0)
        EngineLog("Stop channel Audio OK");
    if (r == P2P_ER_TIMEOUT) {
        // The device does not answer: the session is not worth keeping for the next open.
        EngineLog("Stop channel: the device does not answer, session %d closed", m_nSessionId.load());
        ForgetSessionLocked(true);
        return;
    }
    if (avSendIOCtrl(channel, 767, zeros, sizeof zeros) == 0)
        EngineLog("Stop channel OK");
}

void CQmP2PCamera::stopP2pConnection()
{
    EngineLog("before stopP2pConn");
    stopP2pClient();
    EngineLog("after stopP2pConn");
}

// Takes no lock, so it does not wait behind a thread that holds it during a connect. The flag goes
// up before the id is read, which is the order connectTo's check depends on.
void CQmP2PCamera::AbortConnect()
{
    m_bAbort = 1;
    if (m_bConnecting.load()) {
        int sid = m_nSessionId.load();
        if (sid >= 0)
            IOTC_Session_Close(sid);
    }
}

// Until this runs, connectTo gives up any session it obtains.
void CQmP2PCamera::ClearAbort()
{
    m_bAbort = 0;
}

void CQmP2PCamera::CloseSession()
{
    cv_mutex_lock(m_pLock);
    ForgetSessionLocked(true);
    cv_mutex_unlock(m_pLock);
}

} // namespace camlink

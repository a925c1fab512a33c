// One P2P camera's connection: its MAC, the UID the UID service gives for it,
// the login, and the P2P session and AV channel the camera is reached through.
// Sessions and channels outlive the stream contexts: they are kept in a
// process-wide table by MAC and reused when the camera is opened again.
//
// Every call into the P2P layer for this camera runs under the camera's lock,
// each receive taking it per call, so that a reopen and a close can
// interleave with the reader. The one exception is AbortConnect: it closes a
// session that a connect (which holds the lock through the channel start) is
// waiting on, without the lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "CamlinkExport.h"
#include "cv_common.h"

struct _FRAMEINFO;

namespace camlink {

constexpr int kP2PVideoBufferSize = 2000000;
constexpr int kP2PAudioBufferSize = 1024;

class CAMLINK_API CQmP2PCamera {
public:
    CQmP2PCamera();
    CQmP2PCamera(const char *mac, const char *user, const char *password);
    ~CQmP2PCamera();
    CQmP2PCamera(const CQmP2PCamera &) = delete;
    CQmP2PCamera &operator=(const CQmP2PCamera &) = delete;

    // Copy at most 31 (MAC, UID) or 63 (user, password) characters; NULL ignored.
    void setP2PCamMac(const char *mac);
    void setP2PCamUID(const char *uid);
    void setP2PCamUsername(const char *user);
    void setP2PCamPassword(const char *password);
    int P2PCamLock();
    int P2PCamUnLock();
    static int64_t getTickCount();

    // IOTC_Initialize2 on UDP port 10000 + (tick count mod 10000); a taken port
    // gives way to a free one.
    int initP2pPlatform();
    int initAvModule(int maxChannels);
    // IOTC_Session_Check; on success the session mode is learnt. 0 or the layer's error.
    int checkSessionInfo();
    // A UID of 20 characters is kept; otherwise it is asked for by the MAC. 0 or -1.
    int getDeviceUID();
    // The UID service's UID for mac into uid. 0 or -1.
    int get_p2p_uid(char *uid, int size, const char *mac);
    // The session: the table's when it is still alive, else a new one. The session id or an error.
    int connectToDevive();
    // The AV channel: the table's, else a new one logged in with the user and password.
    int startClient();
    // IO controls 255, 511 and 768; a refused one stops the channel, closes the
    // session and forgets both. 0 or -1.
    int startDeviceStream();
    // Platform and AV module once, session, channel, streams. >= 0, or an error.
    int connectTo();
    int establishConnection() { return connectTo(); }

    // One video frame into buffer (kP2PVideoBufferSize bytes): its length, or the
    // layer's result (-20012 nothing yet, after 80 ms; -20015/-20016 the session
    // ended, which forgets it); -1 without a channel.
    int recvVideoData(char *buffer, struct _FRAMEINFO *info, unsigned int *frameIndex);
    // One audio block into buffer (kP2PAudioBufferSize bytes) when at least 3 are
    // waiting: its length; else the count waiting (below 3) or an error; -1 without a channel.
    int recvAudioData(char *buffer, struct _FRAMEINFO *info, unsigned int *frameIndex);
    // Closing a stream: the stop requests 769 and 767; session and channel stay.
    void stopP2pClient();
    void stopP2pConnection();

    // Closes, without the camera lock, the session a connect in progress waits
    // on, and makes that connect give up; until ClearAbort no connect proceeds.
    void AbortConnect();
    void ClearAbort();
    // The engine's open of this camera is under way (AbortConnect acts only then).
    void SetOpening(bool opening) { m_bConnecting = opening ? 1 : 0; }
    bool IsAborted() const { return m_bAbort.load() != 0; }
    // Stops the channel and closes the session when open, forgets both and
    // resets the table entry of the current MAC.
    void CloseSession();

    // Copies of the texts (buffers of 64 bytes) and the ids, for the owner.
    void GetMac(char *out) const;
    void GetUser(char *out) const;
    void GetPassword(char *out) const;
    void GetUID(char *out) const;
    int GetSessionId() const { return m_nSessionId.load(); }
    int GetChannelId() const { return m_nChannelId.load(); }
    int GetSessionMode() const { return m_nSessionMode.load(); }

private:
    void ForgetSessionLocked(bool resetEntry);

    char m_szMac[32] = {0};
    char m_szUid[32] = {0};
    char m_szUser[64] = {0};
    char m_szPassword[64] = {0};
    std::atomic<int> m_nSessionId{-1};
    std::atomic<int> m_nChannelId{-1};
    std::atomic<int> m_nSessionMode{-1};
    cv_mutex_t *m_pLock = nullptr;
    std::atomic<int> m_bAbort{0};
    std::atomic<int> m_bConnecting{0};
};

} // namespace camlink

// Our P2P camera layer: the session calls (IOTC_...) and the AV channel calls
// (av...) the camera media library makes to reach a P2P camera by its UID, over
// a small UDP protocol of our own (see README.md). No real P2P camera speaks it;
// the test device in tests/peers/p2pdevice does.
//
// Every call is safe from any thread. Calls that wait (connect, channel start,
// IO control) wait on their own thread only and give up at their bound, or at
// once when the session they wait on is closed (IOTC_Session_Close from another
// thread) or the layer is shut down. Receives never wait.
//
// Bounds:
//   - IOTC_Connect_ByUID: P2P_CONNECT_LIMIT_MS for the locate and the hello.
//   - a session that hears nothing from its device for P2P_SILENCE_LIMIT_MS is
//     timed out; receives then report AV_ER_REMOTE_TIMEOUT_DISCONNECT, so a
//     silent or killed device is noticed within 5 s. Both ends send a keepalive
//     every P2P_KEEPALIVE_MS.
//   - avClientStart2: the caller's time-out (seconds); avSendIOCtrl:
//     P2P_IOCTRL_LIMIT_MS.
//
// The password given to avClientStart2 never crosses the wire: the device sends
// a challenge and the client answers with a keyed hash of it under the password.
#ifndef P2P_API_H
#define P2P_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    P2P_CONNECT_LIMIT_MS = 5000,
    P2P_SILENCE_LIMIT_MS = 4000,
    P2P_KEEPALIVE_MS = 1000,
    P2P_IOCTRL_LIMIT_MS = 5000,
    P2P_UID_LENGTH = 20,
    P2P_MAX_FRAME = 2000000,       // largest video frame a device may send
    P2P_MAX_IOCTRL_DATA = 1024,
    P2P_MAX_SESSIONS = 128,
};

// Results. The three AV_ER_ codes are the ones the media library acts on; the
// others are this layer's own.
enum {
    P2P_OK = 0,
    AV_ER_DATA_NOT_READY = -20012,            // nothing received yet: try again later
    AV_ER_SESSION_CLOSE_BY_REMOTE = -20015,   // the device closed the session
    AV_ER_REMOTE_TIMEOUT_DISCONNECT = -20016, // the device fell silent (or was killed)
    P2P_ER_NOT_INITIALIZED = -30001,
    P2P_ER_INVALID_ARG = -30002,
    P2P_ER_NO_SERVER = -30003,                // no P2P server set, or its name does not resolve
    P2P_ER_UNKNOWN_DEVICE = -30004,           // the server or the device does not know the UID
    P2P_ER_TIMEOUT = -30005,
    P2P_ER_INVALID_SID = -30006,
    P2P_ER_SESSION_CLOSED = -30007,           // closed by this side (or the layer shut down)
    P2P_ER_NO_FREE_SLOT = -30008,
    P2P_ER_WRONG_PASSWORD = -30009,
    P2P_ER_INVALID_CHANNEL = -30010,
    P2P_ER_IOCTRL_REFUSED = -30011,
    P2P_ER_BUFFER_TOO_SMALL = -30012,         // the frame is dropped
    P2P_ER_SOCKET = -30013,
    P2P_ER_CHANNEL_IN_USE = -30014,
    P2P_ER_DEVICE_BUSY = -30015,              // the device refused the session (it is full)
};

// Codec numbers in the first field of a frame's information.
enum {
    P2P_CODEC_MPEG4 = 76,
    P2P_CODEC_H264 = 78,
    P2P_CODEC_MJPEG = 79,
    P2P_CODEC_H265 = 80,
    P2P_CODEC_G711U = 144,
    P2P_CODEC_G711A = 145,
    P2P_CODEC_AAC = 146,
};

enum { P2P_FRAME_KEY = 0x01 };

// What a device tells about each video frame or audio block.
typedef struct _FRAMEINFO {
    uint16_t codec_id;       // P2P_CODEC_...
    uint8_t flags;           // P2P_FRAME_KEY for a video key frame
    uint8_t channels;        // audio channels (1 = mono); 0 for video
    uint32_t sample_rate;    // audio samples per second; 0 for video
    uint32_t timestamp;      // milliseconds since the device started this stream
} FRAMEINFO_t;

// Session modes (the first byte of the session information).
enum { P2P_MODE_DIRECT = 0 };

typedef struct P2PSessionInfo {
    uint8_t mode;                 // P2P_MODE_DIRECT: the device answered at the address the server gave
    char uid[P2P_UID_LENGTH + 1];
    char remote_ip[16];
    uint16_t remote_port;
    uint16_t local_port;
} P2PSessionInfo;

// ---- sessions ---------------------------------------------------------------

// Opens the layer's UDP socket on udpPort (0: any), or on a free port when
// udpPort is taken, and starts its network thread. 0, also when already
// initialised; P2P_ER_SOCKET.
int IOTC_Initialize2(uint16_t udpPort);
// Closes every session and channel (their waiters return P2P_ER_SESSION_CLOSED),
// stops the thread and the socket.
void IOTC_DeInitialize(void);

// Asks the P2P server (setting ORV_P2P_SERVER, see P2PUidLookup.h) where the
// device with this UID is and opens a session with it. The session id (> 0;
// ids are not reused within a process), or a negative result.
int IOTC_Connect_ByUID(const char *uid);
// 0 with info filled (NULL allowed) while the session is alive;
// AV_ER_SESSION_CLOSE_BY_REMOTE, AV_ER_REMOTE_TIMEOUT_DISCONNECT, P2P_ER_INVALID_SID.
int IOTC_Session_Check(int sessionId, P2PSessionInfo *info);
// Tells the device, ends the session's channels and forgets the session; wakes
// every call waiting on it. 0, or P2P_ER_INVALID_SID.
int IOTC_Session_Close(int sessionId);

// ---- AV channels ------------------------------------------------------------

// Sets how many AV channels the process may have open at once. Returns that
// number (also on a repeated call, which changes it), or P2P_ER_NOT_INITIALIZED.
int avInitialize(int maxChannels);
// Stops every AV channel.
void avDeInitialize(void);

// Opens AV channel channelNumber of the session, logging in with user and
// password by challenge and response; waits at most timeoutSeconds (0: 20 s).
// The channel id (> 0, not reused), or P2P_ER_WRONG_PASSWORD, P2P_ER_TIMEOUT,
// P2P_ER_SESSION_CLOSED (the session was closed meanwhile), the session's end
// result, P2P_ER_NO_FREE_SLOT, P2P_ER_CHANNEL_IN_USE, P2P_ER_INVALID_SID.
int avClientStart2(int sessionId, const char *user, const char *password, uint32_t timeoutSeconds,
                   uint8_t channelNumber);
// Tells the device and forgets the channel. Unknown ids are ignored.
void avClientStop(int channelId);

// Sends an IO control request and waits for the device's answer. 0 when the
// device accepted it; P2P_ER_IOCTRL_REFUSED, P2P_ER_TIMEOUT, P2P_ER_INVALID_ARG
// (size beyond P2P_MAX_IOCTRL_DATA), P2P_ER_INVALID_CHANNEL, or the session's end.
int avSendIOCtrl(int channelId, uint32_t type, const char *data, int size);

// The oldest complete video frame: its length, with info and the device's frame
// index filled (either may be NULL). Never waits. AV_ER_DATA_NOT_READY when none
// is there; once the queue is empty, the session's end (AV_ER_...); a frame larger
// than bufferSize is dropped with P2P_ER_BUFFER_TOO_SMALL.
int avRecvFrameData2(int channelId, char *buffer, int bufferSize, FRAMEINFO_t *info, uint32_t *frameIndex);
// The same for the oldest audio block.
int avRecvAudioData(int channelId, char *buffer, int bufferSize, FRAMEINFO_t *info, uint32_t *frameIndex);
// The number of audio blocks waiting, or P2P_ER_INVALID_CHANNEL, or the
// session's end once none are waiting.
int avCheckAudioBuf(int channelId);

#ifdef __cplusplus
}
#endif

#endif

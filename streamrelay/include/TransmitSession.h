// What the relay's RTSP server publishes for one stream: the codecs, the video
// extradata, the audio parameters and the pull callback through which the
// stream's frame sources take packets from the relay (a camera or a player).
#ifndef STREAMRELAY_TRANSMIT_SESSION_H
#define STREAMRELAY_TRANSMIT_SESSION_H

#include <stdint.h>

#include "StreamrelayExport.h"

namespace streamrelay {

// Codec numbers as they cross every interface of the relay; mapped to the
// decoder library's identifiers in one internal place only.
enum {
    RELAY_CODEC_NONE = 0,
    RELAY_CODEC_MJPEG = 8,
    RELAY_CODEC_MPEG4 = 13,
    RELAY_CODEC_H264 = 28,
    RELAY_CODEC_H265 = 0x48323635,   // the letters "H265"
    RELAY_CODEC_PCM_MULAW = 0x10006,
    RELAY_CODEC_PCM_ALAW = 0x10007,
    RELAY_CODEC_AAC = 0x15002,
};

// Stream types of a transmit session and of the get-data callback.
enum {
    TRANSMIT_STREAM_MAIN = 0,
    TRANSMIT_STREAM_SUB = 1,
    TRANSMIT_STREAM_FILE = 2,
};

// Media kinds of the store's cursor operations.
enum {
    RELAY_MEDIA_VIDEO = 0,
    RELAY_MEDIA_AUDIO = 1,
    RELAY_MEDIA_VIDEO_KEY_SEARCH = 2,
};

// Largest video extradata kept; longer extradata is refused, never cut.
#define TRANSMIT_MAX_EXTRADATA 4096
// Largest audio configuration kept (an AAC AudioSpecificConfig is 2-5 bytes).
#define TRANSMIT_MAX_AUDIO_CONFIG 64

// A consumer's cursor while it is not yet positioned.
#define RELAY_CURSOR_UNSET 0xFFFFFFFFu

// One packet handed out of a session's store. The receiver owns pData (a
// plain malloc of nLength bytes) and frees it with free().
typedef struct _av_data {
    int32_t nSerial;       // serial number (file sessions: low 32 bits of the byte position)
    int32_t nLength;       // payload length in bytes
    int32_t bKeyFrame;     // the demuxer's packet flags, 1 for a key frame
    int32_t nStreamIndex;  // the demuxer's stream index
    unsigned char* pData;  // the payload
} _av_data;

// Pull callback: owner, stream type, record to fill, media kind, the
// consumer's cursor (RELAY_CURSOR_UNSET until positioned). 0 when the record
// was filled, -1 when no packet was delivered. Called from the RTSP server's
// loop thread whenever a frame source wants its next packet.
typedef int (*GetDataCallBack)(void* pOwner, int nStreamType, _av_data* pData,
                               int nMediaKind, uint32_t* pCursor);

class STREAMRELAY_API CTransmitSession {
public:
    CTransmitSession();
    virtual ~CTransmitSession();

    // Called by the owner when its stream opens. -1 when already initialised,
    // or when the extradata is longer than TRANSMIT_MAX_EXTRADATA (refused,
    // with a log line). Audio parameters start at 8000 Hz, 1 channel, no
    // configuration; SetAudioParameters gives the real ones.
    int Init(void* pOwner, int nStreamType, int nVideoCodec, int nAudioCodec,
             const unsigned char* pExtraData, int nExtraDataLen);
    // -1 when not initialised. Leaves any published RTSP session alone: the
    // publisher deletes that first.
    int Free();
    void SetGetDataCallBack(GetDataCallBack callback);
    // The stream's real audio parameters; the AAC configuration is the
    // AudioSpecificConfig from the demuxer. -1 for a rate or channel count
    // not above 0, or a configuration longer than TRANSMIT_MAX_AUDIO_CONFIG.
    int SetAudioParameters(int nSampleRate, int nChannels,
                           const unsigned char* pConfig, int nConfigLen);

    int m_bInit;
    int m_nStreamType;
    int m_nVideoCodec;
    int m_nAudioCodec;
    unsigned char m_ExtraData[TRANSMIT_MAX_EXTRADATA];
    int m_nExtraDataLen;
    void* m_pOwner;
    GetDataCallBack m_GetDataCallBack;
    // Audio parameters the RTSP server needs for its SDP.
    int m_nAudioSampleRate;
    int m_nAudioChannels;
    unsigned char m_AudioConfig[TRANSMIT_MAX_AUDIO_CONFIG];
    int m_nAudioConfigLen;
};

} // namespace streamrelay

#endif

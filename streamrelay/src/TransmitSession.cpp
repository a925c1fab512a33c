/*
 * Holds the description of one transmitted stream: its codecs, extradata, audio parameters, owner
 * and data callback. Init fills it and sets the audio back to 8000 Hz, one channel and no config,
 * so SetAudioParameters has to follow Init to have a lasting effect. Free only clears the init
 * flag, which lets Init run again.
 */
#include "TransmitSession.h"

#include <string.h>

#include "RelayLog.h"

namespace streamrelay {

CTransmitSession::CTransmitSession()
    : m_bInit(0),
      m_nStreamType(TRANSMIT_STREAM_FILE),
      m_nVideoCodec(0),
      m_nAudioCodec(0),
      m_nExtraDataLen(0),
      m_pOwner(nullptr),
      m_GetDataCallBack(nullptr),
      m_nAudioSampleRate(8000),
      m_nAudioChannels(1),
      m_nAudioConfigLen(0)
{
    memset(m_ExtraData, 0, sizeof(m_ExtraData));
    memset(m_AudioConfig, 0, sizeof(m_AudioConfig));
}

CTransmitSession::~CTransmitSession() {}

int CTransmitSession::Init(void* pOwner, int nStreamType, int nVideoCodec, int nAudioCodec,
                           const unsigned char* pExtraData, int nExtraDataLen)
{
    if (m_bInit)
        return -1;
    // Bounds the length before the memcpy into the fixed array. Exactly TRANSMIT_MAX_EXTRADATA
    // bytes are accepted, and so is a null pointer with length 0.
    if (nExtraDataLen < 0 || nExtraDataLen > TRANSMIT_MAX_EXTRADATA ||
        (nExtraDataLen > 0 && pExtraData == nullptr)) {
        RelayLog("transmit session: extradata of %d bytes refused (at most %d)\n", nExtraDataLen,
                 TRANSMIT_MAX_EXTRADATA);
        return -1;
    }
    m_pOwner = pOwner;
    m_nStreamType = nStreamType;
    m_nVideoCodec = nVideoCodec;
    m_nAudioCodec = nAudioCodec;
    memset(m_ExtraData, 0, sizeof(m_ExtraData));
    if (nExtraDataLen > 0)
        memcpy(m_ExtraData, pExtraData, nExtraDataLen);
    m_nExtraDataLen = nExtraDataLen;
    m_nAudioSampleRate = 8000;
    m_nAudioChannels = 1;
    m_nAudioConfigLen = 0;
    m_bInit = 1;
    return 0;
}

int CTransmitSession::Free()
{
    if (!m_bInit)
        return -1;
    m_bInit = 0;
    return 0;
}

// Neither Init nor Free touches the callback, so it may be set before Init and stays in place
// across a restart.
void CTransmitSession::SetGetDataCallBack(GetDataCallBack callback)
{
    m_GetDataCallBack = callback;
}

int CTransmitSession::SetAudioParameters(int nSampleRate, int nChannels,
                                         const unsigned char* pConfig, int nConfigLen)
{
    // Everything is checked before anything is stored, so a refused call leaves the earlier
    // parameters whole.
    if (nSampleRate <= 0 || nChannels <= 0 || nConfigLen < 0 ||
        nConfigLen > TRANSMIT_MAX_AUDIO_CONFIG || (nConfigLen > 0 && pConfig == nullptr))
        return -1;
    m_nAudioSampleRate = nSampleRate;
    m_nAudioChannels = nChannels;
    if (nConfigLen > 0)
        memcpy(m_AudioConfig, pConfig, nConfigLen);
    m_nAudioConfigLen = nConfigLen;
    return 0;
}

} // namespace streamrelay

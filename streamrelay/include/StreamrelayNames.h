// The library's names for code that uses streamrelay alone (the server). Where
// streamrelay and camlink meet, use the qualified names instead.
#ifndef STREAMRELAY_NAMES_H
#define STREAMRELAY_NAMES_H

#include "AviRemux.h"
#include "LiveTransmit.h"
#include "MotionDetector.h"
#include "RecordPlayer.h"
#include "RecordPlayerManager.h"
#include "Streamrelay.h"
#include "StreamrelayManager.h"
#include "TimeManager.h"
#include "TransmitSession.h"
#include "VideoDisplayer.h"
#include "VideoSession.h"

using streamrelay::_av_data;
using streamrelay::_InputContext;
using streamrelay::_record_time_t;
using streamrelay::AudioBufCallBack;
using streamrelay::CameraGetDataCallback;
using streamrelay::CFilePlayOwner;
using streamrelay::CFileVideoSession;
using streamrelay::CLiveTransmit;
using streamrelay::CMotionDetector;
using streamrelay::CRecordPlayer;
using streamrelay::CRecordPlayerManager;
using streamrelay::CStreamrelay;
using streamrelay::CStreamrelayManager;
using streamrelay::CTimeManager;
using streamrelay::CTransmitSession;
using streamrelay::CUrlVideoSession;
using streamrelay::CVideoDisplayer;
using streamrelay::CVideoSession;
using streamrelay::GetDataCallBack;
using streamrelay::PlayerAudioBufCallBack;
using streamrelay::PlayerEventCallBack;
using streamrelay::PlayerGetDataCallback;
using streamrelay::PlayerVideoBufCallBack;
using streamrelay::RECORD_ALARM;
using streamrelay::RECORD_ALL;
using streamrelay::RECORD_MANUAL;
using streamrelay::RECORD_SCHEDULE;
using streamrelay::RecordReason;
using streamrelay::RemuxUnfinishedAvi;
using streamrelay::SaveFileCallBack;
using streamrelay::VideoBufCallBack;
using streamrelay::RELAY_CODEC_AAC;
using streamrelay::RELAY_CODEC_H264;
using streamrelay::RELAY_CODEC_H265;
using streamrelay::RELAY_CODEC_MJPEG;
using streamrelay::RELAY_CODEC_MPEG4;
using streamrelay::RELAY_CODEC_NONE;
using streamrelay::RELAY_CODEC_PCM_ALAW;
using streamrelay::RELAY_CODEC_PCM_MULAW;
using streamrelay::RELAY_MEDIA_AUDIO;
using streamrelay::RELAY_MEDIA_VIDEO;
using streamrelay::RELAY_MEDIA_VIDEO_KEY_SEARCH;
using streamrelay::TRANSMIT_STREAM_FILE;
using streamrelay::TRANSMIT_STREAM_MAIN;
using streamrelay::TRANSMIT_STREAM_SUB;

#endif

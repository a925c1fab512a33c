// The library's names for code that uses camlink alone. Where camlink and
// streamrelay meet, use the qualified names instead.
#pragma once

#include "EngineDebugLog.h"
#include "FileVideoSession.h"
#include "IpCamera.h"
#include "IpCameraManager.h"
#include "MotionDetector.h"
#include "QmP2PCamera.h"
#include "RecordPlayer.h"
#include "TimeManager.h"
#include "UrlVideoSession.h"
#include "VideoDisplayer.h"
#include "VideoSession.h"

using camlink::_record_time_t;
using camlink::AudioBufCallBack;
using camlink::AudioSampleCallBack;
using camlink::CFileVideoSession;
using camlink::CIpCamera;
using camlink::CIpCameraManager;
using camlink::CMotionDetector;
using camlink::CQmP2PCamera;
using camlink::CRecordPlayer;
using camlink::CTimeManager;
using camlink::CUrlVideoSession;
using camlink::CVideoDisplayer;
using camlink::CVideoSession;
using camlink::DataBufCallBack;
using camlink::DisplayBitmapHeader;
using camlink::EngineDebugFormat;
using camlink::EngineDebugLog;
using camlink::InterfaceForm;
using camlink::ScheduleOwner;
using camlink::VideoBufCallBack;
using camlink::VideoSessionOwner;

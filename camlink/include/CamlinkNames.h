// The library's names for code that uses camlink alone. Where camlink and
// streamrelay meet, use the qualified names instead.
#pragma once

#include "EngineDebugLog.h"
#include "FileVideoSession.h"
#include "MotionDetector.h"
#include "UrlVideoSession.h"
#include "VideoDisplayer.h"
#include "VideoSession.h"

using camlink::CFileVideoSession;
using camlink::CMotionDetector;
using camlink::CUrlVideoSession;
using camlink::CVideoDisplayer;
using camlink::CVideoSession;
using camlink::DisplayBitmapHeader;
using camlink::EngineDebugFormat;
using camlink::EngineDebugLog;
using camlink::VideoSessionOwner;

// The camera object's log line: "Camera(id:%d  name:%s) ..." through the
// library's debug line, with the name in UTF-8.
#pragma once

#include <string>

#include "EngineDebugLog.h"
#include "WideText.h"

#define CAMERA_LOG(fmt, ...)                                                                                    \
    CAMLINK_LOG("Camera(id:%d  name:%s) " fmt, m_nId, WideToUtf8(m_wszName).c_str(), ##__VA_ARGS__)

// The camera object's log line: "Camera(id:%d  name:%s) ..." with the name in
// UTF-8, through the library's debug line (earlier form) or into the program's
// log file and the debug output (later form).
#pragma once

#include <string>

#include "DebugLog.h"
#include "EngineDebugLog.h"
#include "WideText.h"

#define CAMERA_LOG(fmt, ...)                                                                                    \
    do {                                                                                                        \
        if (Later())                                                                                            \
            WriteDebugLog("Camera(id:%d  name:%s) " fmt, m_nId, WideToUtf8(Name()).c_str(), ##__VA_ARGS__);      \
        else                                                                                                    \
            CAMLINK_LOG("Camera(id:%d  name:%s) " fmt, m_nId, WideToUtf8(Name()).c_str(), ##__VA_ARGS__);        \
    } while (0)

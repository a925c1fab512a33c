/*
 * Turns a "name=hex" text answer into two alarm flags, reading the value after the first equals
 * sign.
 */
#include "AlarmAnswer.h"

#include <stdio.h>
#include <string.h>

namespace streamrelay {

bool ParseAlarmAnswer(const char* text, bool bCameraMotionMode, AlarmFlags* pFlags)
{
    // Cleared first, so every false return leaves both flags false.
    pFlags->bAlarmInput = false;
    pFlags->bCameraMotion = false;
    if (text == nullptr)
        return false;
    char value[256] = {0};
    if (sscanf(text, "%*[^=]= %255[^\r\n]", value) != 1)
        return false;
    char hex[260];
    snprintf(hex, sizeof(hex), "0x%s", value);
    unsigned int bits = 0;
    if (sscanf(hex, "%x", &bits) != 1)
        return false;
    // The mode changes what bit 0 means: "a=1" sets bCameraMotion here, but bAlarmInput otherwise.
    if (bCameraMotionMode) {
        pFlags->bCameraMotion = (bits & 1) != 0;
        pFlags->bAlarmInput = (bits & 2) != 0;
    } else {
        pFlags->bAlarmInput = (bits & 0x1F) != 0;
    }
    return true;
}

} // namespace streamrelay

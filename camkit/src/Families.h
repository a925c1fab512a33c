// Family calls that other families chain, on a login already looked up.
#pragma once

#include "CgiTransport.h"
#include "camkit.h"

namespace camkit {

int GetSystemInfo(const CameraLogin &login, CameraSystemInfo *info);
int GetMotionConfig(const CameraLogin &login, MotionConfig *config);
int SetMotionConfig(const CameraLogin &login, Platform platform, const MotionConfig *config);
int GetSchedule(const CameraLogin &login, Platform platform, WeekSchedule *schedule);
int SetSchedule(const CameraLogin &login, Platform platform, const WeekSchedule *schedule);

} // namespace camkit

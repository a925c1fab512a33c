// The client calls over camlink's camera of a login: live play, the RTSP URL,
// local recording and snapshots, and the local motion detector. The watchdog
// (LiveMedia.cpp) opens the streams; these calls set up what it opens.
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <string>

#include "CgiTransport.h"
#include "IpCameraManager.h"
#include "LiveMedia.h"
#include "SdkState.h"
#include "WideText.h"
#include "camkit.h"

using camlink::CIpCamera;

namespace camkit {

namespace {

// The text is cut to fit and closed with a NUL: "main" into a size of 4 gives "mai". A null or
// zero-sized out is skipped, so a caller may do without the text.
void CopyOut(char *out, int outSize, const std::string &text)
{
    if (!out || outSize <= 0)
        return;
    size_t n = std::min(text.size(), (size_t)outSize - 1);
    memcpy(out, text.data(), n);
    out[n] = 0;
}

// Runs work(camera) on the login's camlink camera; failure when the login has
// none yet (with code 9 when noCameraCode: the motion calls).
template <class Work> int WithCamera(int handle, bool argumentsGiven, int failure, bool noCameraCode, Work work)
{
    // failure serves both as WithLogin's failure result and as the answer when there is no camera.
    // It is 0 for StopSaveLiveData, whose success is 1, and -1 for the other users here.
    return WithLogin(handle, argumentsGiven, failure, [&](MediaGuard &guard) {
        CIpCamera *camera = guard.Camera();
        if (!camera) {
            if (noCameraCode)
                SetLastError(CAMKIT_ERR_LIVE_STATE);
            return failure;
        }
        return work(camera);
    });
}

camlink::_record_time_t WeeklySlot(const MotionPeriod &period)
{
    camlink::_record_time_t slot;
    memset(&slot, 0, sizeof slot);
    // One period covers one day: weekday 3 sets nWeekDay[3] and the memset keeps the others 0. A
    // weekday above 6 lands on 6, inside the array.
    slot.nWeekDay[std::min<int>(period.weekday, 6)] = 1;
    slot.nStartHour = period.startHour;
    slot.nStartMin = period.startMinute;
    slot.nEndHour = period.endHour;
    slot.nEndMin = period.endMinute;
    return slot;
}

} // namespace

} // namespace camkit

using namespace camkit;

extern "C" {

int Qm_IpcClient_LivePlay(int handle, const LiveOptions *options, LiveDataCallBack callback, void *user)
{
    return WithLogin(handle, options != nullptr, -1, [&](MediaGuard &guard) {
        const LiveOptions opts = *options;
        // Filled in before the camera is touched, because the watchdog opens the stream from what
        // is set up here. liveOpen is also the mark by which StopLivePlay, SetLiveDataCallBack and
        // CaptureImage tell whether live play is on.
        guard.Update([&](CameraLoginSlot &slot) {
            slot.rtspOverTcp = opts.rtspOverTcp;
            slot.noDecode = opts.noDecode;
            slot.liveWindow = opts.window;
            slot.liveCallback = callback;
            slot.liveUser = user;
            slot.liveOpen = 1;
        });
        CIpCamera *camera = guard.Camera();
        if (camera) {
            // A camera that already exists takes over the new decode choice and window at once.
            camera->SetDecodeEnable(opts.noDecode == 0, true);
            if (opts.window)
                StartWindow(camera, opts.window);
        } else {
            // The login has no camera yet, so one is added under its handle, name and address. If
            // the library refuses, liveOpen is taken back so that the login does not count as
            // playing; the other live fields keep their new values.
            const CameraLoginSlot &slot = guard.slot();
            camera = CameraManager()->AddIpCamera(handle, slot.name, slot.ip, 0);
            if (!camera) {
                SdkLog(1, "LivePlay %s: the media library took no camera %d.", slot.name, handle);
                guard.Update([](CameraLoginSlot &s) { s.liveOpen = 0; });
                return -1;
            }
        }
        // The watchdog opens the stream.
        camera->SetVideoBufCallBack(LiveVideoShim, HandleAsUser(handle));
        // Both shims are registered with the handle as their user pointer. The caller's own
        // callback and user pointer stay in the slot.
        camera->SetAudioBufCallBack(LiveAudioShim, HandleAsUser(handle));
        return 0;
    });
}

int Qm_IpcClient_StopLivePlay(int handle)
{
    return WithLogin(handle, true, 0, [](MediaGuard &guard) {
        // Stopping when nothing plays still returns 1, but sets a last-error code.
        if (!guard.slot().liveOpen) {
            SetLastError(CAMKIT_ERR_LIVE_STATE);
            return 1;
        }
        // The slot says closed before the streams are stopped, and the caller's callback and user
        // pointer are dropped with it.
        guard.Update([](CameraLoginSlot &slot) {
            slot.liveOpen = 0;
            slot.liveWindow = nullptr;
            slot.liveCallback = nullptr;
            slot.liveUser = nullptr;
        });
        if (CIpCamera *camera = guard.Camera())
            StopLiveStreams(camera);
        return 1;
    });
}

int Qm_IpcClient_SetLiveDataCallBack(int handle, LiveDataCallBack callback, void *user)
{
    return WithLogin(handle, true, -1, [&](MediaGuard &guard) {
        // The callback can be changed only while live play is off. A later LivePlay replaces both
        // fields with its own arguments, even with a null callback.
        if (guard.slot().liveOpen) {
            SetLastError(CAMKIT_ERR_LIVE_STATE);
            return -1;
        }
        guard.Update([&](CameraLoginSlot &slot) {
            slot.liveCallback = callback;
            slot.liveUser = user;
        });
        return 0;
    });
}

int Qm_IpcClient_GetRtspUrl(int handle, uint8_t stream, char *out, int outSize)
{
    CameraLogin login;
    if (!BeginCall(handle, out != nullptr && outSize > 0, &login))
        return -1;
    // The port is asked from the camera on each call, so this takes a network round trip. Port 554
    // with stream 1 ends the URL in ":554/sub"; stream 0 gives "/main".
    int port = GetMainRtspPort(login);
    if (port < 0)
        return -1;
    CopyOut(out, outSize, "rtsp://" + login.ip + ":" + std::to_string(port) + (stream == 0 ? "/main" : "/sub"));
    return 0;
}

int Qm_IpcClient_SetSaveDir(int handle, const char *dir)
{
    return WithCamera(handle, dir != nullptr, -1, false, [&](CIpCamera *camera) { return camera->SetSaveDir(dir); });
}

int Qm_IpcClient_SaveLiveData(int handle, const char *dir)
{
    // An empty dir skips SetSaveDir, so recording starts with the folder unchanged.
    return WithCamera(handle, dir != nullptr, -1, false, [&](CIpCamera *camera) {
        // A folder that cannot be made, or a file that does not start, is told.
        if (dir[0] && camera->SetSaveDir(dir) != 0)
            return -1;
        return camera->StartSaveAvi(camlink::SAVE_TYPE_MANUAL, nullptr) == 0 ? 0 : -1;
    });
}

int Qm_IpcClient_StopSaveLiveData(int handle)
{
    // Success is 1 and failure 0 here, unlike the 0 and -1 of SaveLiveData.
    return WithCamera(handle, true, 0, false, [](CIpCamera *camera) {
        camera->StopSaveAvi(camlink::SAVE_TYPE_MANUAL);
        return 1;
    });
}

int Qm_IpcClient_CaptureImage(int handle, char *out, int outSize, const char *dir)
{
    return WithLogin(handle, dir != nullptr, -1, [&](MediaGuard &guard) {
        if (!guard.slot().liveOpen) {
            SetLastError(CAMKIT_ERR_LIVE_STATE);
            return -1;
        }
        CIpCamera *camera = guard.Camera();
        // An empty dir again leaves the folder alone. A folder that is refused ends the call
        // before an image is taken.
        if (!camera || (dir[0] && camera->SetSaveDir(dir) != 0))
            return -1;
        wchar_t path[256] = {0};
        if (camera->SaveImage(camlink::SAVE_TYPE_MANUAL, 1, path) != 0)
            return -1;
        // The image is saved by now; a null out only means that its path is not handed back.
        CopyOut(out, outSize, WideToUtf8(path));
        return 0;
    });
}

int Qm_IpcClient_DrawGrid(int handle, int reserved, const uint8_t *cells)
{
    (void)reserved;
    return WithCamera(handle, cells != nullptr, -1, true, [&](CIpCamera *camera) {
        // The library gets 768 characters and a NUL. Cells are numbers, so 0 becomes '0' and 1
        // becomes '1'; the caller's array must hold all 768.
        unsigned char map[769];
        for (int i = 0; i < 768; i++)
            map[i] = (unsigned char)('0' + cells[i]);
        map[768] = 0;
        camera->SetMotionDetectMap(map);
        return 0;
    });
}

int Qm_IpcClient_SetMotionSettings(int handle, const MotionSettings *settings)
{
    return WithCamera(handle, settings != nullptr, -1, true, [&](CIpCamera *camera) {
        unsigned char map[769];
        // This map is passed on byte for byte, without the '0' that DrawGrid adds, so it must
        // already hold characters. The copy only makes room for the NUL.
        memcpy(map, settings->map, 768);
        map[768] = 0;
        camera->SetMotionDetectLevel(settings->level);
        camera->SetMotionSpaceTime(settings->spaceTime);
        camera->SetMotionDetectMap(map);
        // Only upper limits are applied: 8 snapshots become 5 and 4000 seconds become 1800, while
        // smaller values pass unchanged.
        camera->SetMotionSaveType(settings->saveType, std::min(settings->snapshotCount, 5),
                                  std::min(settings->recordSeconds, 1800));
        return 0;
    });
}

int Qm_IpcClient_AddMotionSchedule(int handle, const MotionPeriod *period)
{
    return WithCamera(handle, period != nullptr, -1, true, [&](CIpCamera *camera) {
        camlink::_record_time_t slot = WeeklySlot(*period);
        return camera->AddMotionSaveTime(&slot) == 0 ? 0 : -1;
    });
}

int Qm_IpcClient_AddAutoSaveSchedule(int handle, const MotionPeriod *period)
{
    return WithCamera(handle, period != nullptr, -1, true, [&](CIpCamera *camera) {
        // Same conversion as for the motion schedule, but the slot goes to the library's auto-save
        // times.
        camlink::_record_time_t slot = WeeklySlot(*period);
        return camera->AddAutoSaveTime(&slot) == 0 ? 0 : -1;
    });
}

} // extern "C"

// Local file playback of a login: one camlink player per login, replaced by
// each Qm_IpcClient_PlayBack, its frames through the login's playback callback.
#include "LiveMedia.h"
#include "SdkState.h"
#include "camkit.h"

using camlink::CRecordPlayer;

namespace camkit {

namespace {

// The speed levels of the player for PlayBackControl's type and value; -1
// when the value changes nothing.
int SpeedLevel(int type, int value)
{
    static const int faster[5] = {0, 101, 102, 103, 104};
    static const int slower[5] = {0, 4, 3, 2, 1};
    if (type != 1 && type != 2)
        return 0;
    if (value < 0 || value > 4)
        return -1;
    return type == 1 ? faster[value] : slower[value];
}

// Runs work on the login's player under its media lock; failure (code 10)
// when the login plays no file.
template <class Work> int WithPlayer(int handle, int failure, Work work)
{
    return WithLogin(handle, true, failure, [&](MediaGuard &guard) {
        CRecordPlayer *player = guard.Player();
        if (!player) {
            SetLastError(CAMKIT_ERR_NO_PLAYER);
            return failure;
        }
        return work(guard, player);
    });
}

} // namespace

} // namespace camkit

using namespace camkit;

extern "C" {

int Qm_IpcClient_SetPlayDataCallBack(int handle, LiveDataCallBack callback, void *user)
{
    (void)callback;
    (void)user;
    CameraLogin login;
    return BeginCall(handle, true, &login) ? 0 : -1;
}

int Qm_IpcClient_PlayBack(int handle, const char *path, CDisplaySink *window, LiveDataCallBack callback, void *user)
{
    return WithLogin(handle, path != nullptr, -1, [&](MediaGuard &guard) {
        guard.Update([&](CameraLoginSlot &slot) {
            slot.playCallback = callback;
            slot.playWindow = window;
            slot.playUser = user;
        });
        if (CRecordPlayer *old = guard.Player()) {
            guard.SetPlayer(nullptr);
            DeletePlayer(old);
        }
        CRecordPlayer *player = new CRecordPlayer();
        player->SetVideoBufCallBack(PlayVideoShim, HandleAsUser(handle));
        player->SetAudioBufCallBack(PlayAudioShim, HandleAsUser(handle));
        guard.SetPlayer(player);
        // Bottom-up BGR24, the layout and length the playback callback promises;
        // the player draws nothing itself (the window is the caller's).
        if (player->PlayFile(path, window, 0, 0, 0) != 0) {
            SdkLog(1, "PlayBack: %s does not play.", path);
            guard.SetPlayer(nullptr);
            DeletePlayer(player);
            return -1;
        }
        return 0;
    });
}

int Qm_IpcClient_StopPlayBack(int handle)
{
    return WithPlayer(handle, 0, [](MediaGuard &guard, CRecordPlayer *player) {
        guard.SetPlayer(nullptr);
        DeletePlayer(player);
        return 1;
    });
}

int Qm_IpcClient_PlayBackPause(int handle)
{
    return WithPlayer(handle, 0, [](MediaGuard &, CRecordPlayer *player) {
        player->Pause();
        return 1;
    });
}

int Qm_IpcClient_PlayBackResume(int handle)
{
    return WithPlayer(handle, 0, [](MediaGuard &, CRecordPlayer *player) {
        player->Resume();
        return 1;
    });
}

int Qm_IpcClient_PlayBackControl(int handle, int type, int value)
{
    return WithPlayer(handle, -1, [type, value](MediaGuard &, CRecordPlayer *player) {
        int level = SpeedLevel(type, value);
        if (level >= 0)
            player->SetSpeedLevel(level);
        return 0;
    });
}

int Qm_IpcClient_GetCurrentTime(int handle)
{
    return WithPlayer(handle, -1, [](MediaGuard &, CRecordPlayer *player) { return player->GetCurrTime(); });
}

int Qm_IpcClient_GetFileDuration(int handle)
{
    return WithPlayer(handle, -1, [](MediaGuard &, CRecordPlayer *player) { return player->GetDuration(); });
}

int Qm_IpcClient_SeekPlayTime(int handle, int seconds)
{
    return WithPlayer(handle, -1,
                      [seconds](MediaGuard &, CRecordPlayer *player) { return player->SeekTime(seconds); });
}

int Qm_IpcClient_IsPlayFinished(int handle)
{
    return WithPlayer(handle, -1, [](MediaGuard &, CRecordPlayer *player) { return player->IsPlayFinish() ? 1 : 0; });
}

} // extern "C"

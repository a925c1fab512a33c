/*
 * Adapts the camera and player objects of the camlink library to the interfaces a tile works with.
 * CamlinkTileCamera passes its calls to the one camera it was given, converting folder names to
 * wide text and flags to the library's form on the way. CamlinkTilePlayer does the same for file
 * playback, but holds its player inside itself. AddTileCamera obtains a camera from a manager, and
 * CreateTilePlayer hands out a player behind its interface.
 */
#include "CamlinkTileCamera.h"

#include <string.h>

#include "IpCamera.h"
#include "IpCameraManager.h"
#include "RecordPlayer.h"
#include "WideText.h"

namespace clientcore {

// The camera must not be null: the methods use m_pCamera without a test. AddTileCamera can return
// null, so its result has to be checked before it is wrapped here.
CamlinkTileCamera::CamlinkTileCamera(camlink::CIpCamera *camera) : m_pCamera(camera)
{
}

CamlinkTileCamera::~CamlinkTileCamera() = default;

int CamlinkTileCamera::SetVideoBufCallBack(TileVideoCallBack callback, void *user)
{
    // The shapes are the library's own: the tile's callbacks are registered as they are.
    return m_pCamera->SetVideoBufCallBack(callback, callback ? user : nullptr);
}

int CamlinkTileCamera::SetAudioBufCallBack(TileAudioCallBack callback, void *user)
{
    // Clearing the callback also drops the user pointer, so the camera is not left with a pointer
    // to a viewer that has gone.
    if (!callback)
        return m_pCamera->SetAudioBufCallBack(nullptr, nullptr);
    return m_pCamera->SetAudioBufCallBack(static_cast<camlink::AudioSampleCallBack>(callback), user);
}

bool CamlinkTileCamera::HasVideoBufCallBack()
{
    return m_pCamera->HasVideoBufCallBack();
}

int CamlinkTileCamera::AddCallback(TileVideoCallBack callback, void *user)
{
    return m_pCamera->AddCallback(callback, user);
}

int CamlinkTileCamera::RemoveCallback(void *user)
{
    return m_pCamera->RemoveCallback(user);
}

bool CamlinkTileCamera::IsExistCallback()
{
    return m_pCamera->IsExistCallback();
}

int CamlinkTileCamera::SetDecodeEnable(bool main, bool enable)
{
    return m_pCamera->SetDecodeEnable(main, enable);
}

bool CamlinkTileCamera::IsSingleStream()
{
    return m_pCamera->IsSingleStream();
}

int CamlinkTileCamera::SetFrameGate(bool on)
{
    return m_pCamera->SetFrameGate(on ? 1 : 0);
}

bool CamlinkTileCamera::IsMainVideoFinish()
{
    return m_pCamera->IsMainVideoFinish();
}

int CamlinkTileCamera::GetMotionCount()
{
    return m_pCamera->GetMotionCount();
}

bool CamlinkTileCamera::DecMotionCount()
{
    // One step that says whether it took a frame: two viewers never take the
    // count below 0 nor both flash for its last frame.
    int n = m_pCamera->m_nMotionState.load();
    // A failed exchange loads the current count into n, so the loop tests a fresh value each time.
    // If two viewers both read 1, one swaps it to 0 and gets true; the other's exchange fails, n
    // becomes 0 and it gets false. The weak form may also fail for no reason, which only costs
    // another turn.
    while (n > 0)
        if (m_pCamera->m_nMotionState.compare_exchange_weak(n, n - 1))
            return true;
    return false;
}

void CamlinkTileCamera::SetRecordState(int state)
{
    m_pCamera->SetRecordState(state);
}

int CamlinkTileCamera::GetRecordState()
{
    return m_pCamera->GetRecordState();
}

int CamlinkTileCamera::GetCameraId()
{
    return m_pCamera->GetCameraId();
}

std::string CamlinkTileCamera::GetIpText()
{
    return std::string(m_pCamera->GetIpText());
}

std::string CamlinkTileCamera::GetMainUrl()
{
    return m_pCamera->GetMainUrl();
}

float CamlinkTileCamera::getNetRate()
{
    return m_pCamera->getNetRate();
}

int CamlinkTileCamera::GetMainVideoCodec()
{
    return m_pCamera->GetMainVideoCodec();
}

int CamlinkTileCamera::SetSmoothStream(int mode)
{
    return m_pCamera->SetSmoothStream(mode);
}

int CamlinkTileCamera::OpenMainStreamVideo(const char *url, int outputFormat)
{
    return m_pCamera->OpenMainStreamVideo(url, outputFormat);
}

int CamlinkTileCamera::SetSaveDir(const std::string &folder, int mode)
{
    // The wide text is a temporary, so the pointer passed on is valid only until this call
    // returns.
    return m_pCamera->SetSaveDir(Utf8ToWide(folder).c_str(), mode);
}

int CamlinkTileCamera::StartSaveAvi(int type)
{
    return m_pCamera->StartSaveAvi(type);
}

int CamlinkTileCamera::StopSaveAvi(int mask)
{
    return m_pCamera->StopSaveAvi(mask);
}

int CamlinkTileCamera::SaveImage(int type, int count)
{
    return m_pCamera->SaveImage(type, count);
}

namespace {

// Playback counterpart of the camera adapter, reached only through ITilePlayer because the class
// is local to this file.
class CamlinkTilePlayer : public ITilePlayer {
public:
    CamlinkTilePlayer() : m_Player(camlink::InterfaceForm::Later) {}
    // Playback is stopped and both callbacks are cleared while m_Player still exists; the member
    // itself is destroyed after this body.
    ~CamlinkTilePlayer() override
    {
        m_Player.Stop();
        m_Player.SetVideoBufCallBack(nullptr, nullptr);
        m_Player.SetAudioBufCallBack(nullptr, nullptr);
    }

    int PlayFile(const char *path, int width, int height, int outputFormat) override
    {
        return m_Player.PlayFile(path, nullptr, width, height, outputFormat);
    }
    int Stop() override { return m_Player.Stop(); }
    int Pause() override { return m_Player.Pause(); }
    int Resume() override { return m_Player.Resume(); }
    int SetSpeedLevel(int level) override { return m_Player.SetSpeedLevel(level); }
    int SeekTime(int seconds) override { return m_Player.SeekTime(seconds); }
    int NextStep(int n, int inSeconds) override { return m_Player.NextStep(n, inSeconds); }
    int CurrentTime() override { return m_Player.GetCurrTime(); }
    bool IsPlayFinish() override { return m_Player.IsPlayFinish(); }
    int SetVideoBufCallBack(TileVideoCallBack callback, void *user) override
    {
        // Without a callback the user pointer is dropped too, as in the camera adapter.
        return m_Player.SetVideoBufCallBack(callback, callback ? user : nullptr);
    }
    int SetAudioBufCallBack(TileAudioCallBack callback, void *user) override
    {
        if (!callback)
            return m_Player.SetAudioBufCallBack(nullptr, nullptr);
        return m_Player.SetAudioBufCallBack(static_cast<camlink::AudioSampleCallBack>(callback), user);
    }
    int SetSaveDir(const std::string &folder) override
    {
        return m_Player.SetSaveDir(Utf8ToWide(folder).c_str());
    }
    int SaveImage() override { return m_Player.SaveImage(); }

private:
    camlink::CRecordPlayer m_Player;
};

} // namespace

// The caller owns the player. Deleting it through ITilePlayer runs the destructor above, which
// stops playback first.
std::unique_ptr<ITilePlayer> CreateTilePlayer()
{
    return std::make_unique<CamlinkTilePlayer>();
}

camlink::CIpCamera *AddTileCamera(camlink::CIpCameraManager *manager, int id, const wchar_t *name,
                                   const char *ip)
{
    // The manager is null when it comes from LiveCameraManager or PlayCameraManager before
    // StartCameraManagers has run or after StopCameraManagers. The caller then gets null, the same
    // answer as for a missing name or address.
    if (!manager || !name || !ip)
        return nullptr;
    return manager->AddIpCamera(id, name, ip);
}

} // namespace clientcore

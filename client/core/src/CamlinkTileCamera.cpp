#include "CamlinkTileCamera.h"

#include <string.h>

#include "IpCamera.h"
#include "IpCameraManager.h"
#include "RecordPlayer.h"
#include "WideText.h"

namespace clientcore {

CamlinkTileCamera::CamlinkTileCamera(camlink::CIpCamera *camera) : m_pCamera(camera)
{
    Bind();
    m_pCamera->SetAudioBufCallBack(&DispatchAudio, this);
}

CamlinkTileCamera::~CamlinkTileCamera()
{
    // Waits for a dispatch in progress: nothing reaches this object afterwards.
    m_pCamera->SetVideoBufCallBack(nullptr, nullptr);
    m_pCamera->SetAudioBufCallBack(nullptr, nullptr);
}

void CamlinkTileCamera::Bind()
{
    if (m_pCamera->GetVideoBufCallBack() != &DispatchVideo)
        m_pCamera->SetVideoBufCallBack(&DispatchVideo, this);
}

int CamlinkTileCamera::DispatchVideo(void *, void *self, unsigned char *frame, int width, int height)
{
    CamlinkTileCamera *me = static_cast<CamlinkTileCamera *>(self);
    {
        std::lock_guard<std::recursive_mutex> g(me->m_ViewerLock);
        for (int i = 0; i < me->m_nViewers; i++)
            me->m_Viewers[i].callback(me, me->m_Viewers[i].user, frame, width, height);
    }
    me->m_Exclusive.Call(me, frame, width, height);
    return 0;
}

int CamlinkTileCamera::DispatchAudio(void *, void *self, unsigned short *pcm, int count, int)
{
    CamlinkTileCamera *me = static_cast<CamlinkTileCamera *>(self);
    me->m_Audio.Call(me, pcm, count);
    return 0;
}

int CamlinkTileCamera::SetVideoBufCallBack(TileVideoCallBack callback, void *user)
{
    m_Exclusive.Set(callback, callback ? user : nullptr);
    if (callback)
        Bind();
    return 0;
}

int CamlinkTileCamera::SetAudioBufCallBack(TileAudioCallBack callback, void *user)
{
    m_Audio.Set(callback, callback ? user : nullptr);
    return 0;
}

bool CamlinkTileCamera::HasVideoBufCallBack()
{
    return m_Exclusive.IsSet();
}

int CamlinkTileCamera::AddCallback(TileVideoCallBack callback, void *user)
{
    if (!callback)
        return -1;
    {
        std::lock_guard<std::recursive_mutex> g(m_ViewerLock);
        if (m_nViewers >= MAX_EXTRA_VIEWERS)
            return -1;
        m_Viewers[m_nViewers++] = Viewer{callback, user};
    }
    Bind();
    return 0;
}

int CamlinkTileCamera::RemoveCallback(void *user)
{
    std::lock_guard<std::recursive_mutex> g(m_ViewerLock);
    for (int i = 0; i < m_nViewers; i++)
        if (m_Viewers[i].user == user) {
            memmove(&m_Viewers[i], &m_Viewers[i + 1], sizeof(Viewer) * size_t(m_nViewers - i - 1));
            m_Viewers[--m_nViewers] = Viewer{};
            break;
        }
    return 0;
}

bool CamlinkTileCamera::IsExistCallback()
{
    std::lock_guard<std::recursive_mutex> g(m_ViewerLock);
    return m_nViewers > 0;
}

int CamlinkTileCamera::SetDecodeEnable(bool main, bool enable)
{
    if (!enable && IsExistCallback())
        return -1;
    return m_pCamera->SetDecodeEnable(main, enable);
}

bool CamlinkTileCamera::IsSingleStream()
{
    return m_pCamera->IsSingleStream();
}

int CamlinkTileCamera::SetFrameGate(bool on)
{
    m_pCamera->m_nFrameGate = on ? 1 : 0;
    return 0;
}

bool CamlinkTileCamera::IsMainVideoFinish()
{
    return m_pCamera->IsMainVideoFinish();
}

int CamlinkTileCamera::GetMotionCount()
{
    return m_pCamera->m_nMotionState.load();
}

bool CamlinkTileCamera::DecMotionCount()
{
    int n = m_pCamera->m_nMotionState.load();
    while (n > 0)
        if (m_pCamera->m_nMotionState.compare_exchange_weak(n, n - 1))
            return true;
    return false;
}

int CamlinkTileCamera::GetCameraId()
{
    return m_pCamera->m_nId;
}

std::string CamlinkTileCamera::GetIpText()
{
    return std::string(m_pCamera->m_szIpAddr);
}

std::string CamlinkTileCamera::GetMainUrl()
{
    return std::string(m_pCamera->m_szMainUrl);
}

float CamlinkTileCamera::getNetRate()
{
    // This library measures no network rate yet.
    return -1.0f;
}

int CamlinkTileCamera::GetMainVideoCodec()
{
    switch (m_pCamera->m_MainVideoSession.GetVideoCodec()) {
    case 28: return 0;
    case 13: return 1;
    case 8: return 2;
    case 0x48323635: return 3;
    default: return -1;
    }
}

int CamlinkTileCamera::SetSmoothStream(int mode)
{
    return m_pCamera->SetSmoothStream(mode);
}

int CamlinkTileCamera::OpenMainStreamVideo(const char *url, int outputFormat)
{
    const int r = m_pCamera->OpenMainStreamVideo(url, outputFormat);
    Bind();
    m_pCamera->SetAudioBufCallBack(&DispatchAudio, this);
    return r;
}

int CamlinkTileCamera::SetSaveDir(const std::string &folder, int)
{
    // This library names the camera folder with its id in every mode.
    return m_pCamera->SetSaveDir(folder.c_str());
}

int CamlinkTileCamera::StartSaveAvi(int type)
{
    return m_pCamera->StartSaveAvi(type, nullptr);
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

class CamlinkTilePlayer : public ITilePlayer {
public:
    CamlinkTilePlayer()
    {
        m_Player.SetVideoBufCallBack(&DispatchVideo, this);
        m_Player.SetAudioBufCallBack(&DispatchAudio, this);
    }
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
    bool IsPlayFinish() override { return m_Player.IsPlayFinish(); }
    int SetVideoBufCallBack(TileVideoCallBack callback, void *user) override
    {
        m_Video.Set(callback, user);
        return 0;
    }
    int SetAudioBufCallBack(TileAudioCallBack callback, void *user) override
    {
        m_Audio.Set(callback, user);
        return 0;
    }
    int SetSaveDir(const std::string &folder) override
    {
        return m_Player.SetSaveDir(Utf8ToWide(folder).c_str());
    }
    int SaveImage() override { return m_Player.SaveImage(); }

private:
    static int DispatchVideo(void *, void *self, unsigned char *frame, int width, int height)
    {
        CamlinkTilePlayer *me = static_cast<CamlinkTilePlayer *>(self);
        me->m_Video.Call(me, frame, width, height);
        return 0;
    }
    static int DispatchAudio(void *, void *self, unsigned short *pcm, int count, int)
    {
        CamlinkTilePlayer *me = static_cast<CamlinkTilePlayer *>(self);
        me->m_Audio.Call(me, pcm, count);
        return 0;
    }

    camlink::CallbackSlot<TileVideoCallBack> m_Video;
    camlink::CallbackSlot<TileAudioCallBack> m_Audio;
    camlink::CRecordPlayer m_Player;
};

} // namespace

std::unique_ptr<ITilePlayer> CreateTilePlayer()
{
    return std::make_unique<CamlinkTilePlayer>();
}

camlink::CIpCamera *AddTileCamera(camlink::CIpCameraManager *manager, int id, const wchar_t *name,
                                   const char *ip)
{
    if (!manager || !name || !ip)
        return nullptr;
    return manager->AddIpCamera(id, WideToUtf8(name).c_str(), ip, 0);
}

} // namespace clientcore

/*
 * Maps playback speed levels, zoom and toolbar state to display values, keeps the time text shown
 * for a pane, and ties playback to the server link and the camera library. The speed helpers share
 * one scale of levels 5 to 13 with 9 in the middle, and level 4 counts as 9 where it is accepted.
 * The clock is given a start by Set and then moves one step with each Tick. The camera class keeps
 * one adapter per id in a map behind a mutex: Add creates it, the other calls look it up by id,
 * and Delete or the destructor removes it.
 */
#include "PlaybackStreams.h"

#include <stdio.h>

#include "CServerMutualModule.h"
#include "CameraManagers.h"
#include "CamlinkTileCamera.h"
#include "IpCamera.h"
#include "IpCameraManager.h"
#include "WideText.h"

namespace clientcore {

// Each level from 5 to 13 doubles the one before, with 16 at level 9, so level 11 gives 64 and
// level 7 gives 4. Any level outside 4 to 13 gives -1.
int LocalClockSpeed(int level)
{
    switch (level) {
    case 4:
    case 9:
        return 16;
    case 5: return 1;
    case 6: return 2;
    case 7: return 4;
    case 8: return 8;
    case 10: return 32;
    case 11: return 64;
    case 12: return 128;
    case 13: return 256;
    default: return -1;
    }
}

// Slow levels 5 to 8 become 1 to 4 and fast levels 10 to 13 become 101 to 104. Levels 4 and 9
// share the result 0 with out-of-range input.
int PlayerSpeedLevel(int level)
{
    if (level >= 5 && level <= 8)
        return level - 4;
    if (level >= 10 && level <= 13)
        return 91 + level;
    return 0;
}

namespace {
struct SpeedText {
    const char *id, *text;
};
// Indexed by level - 5, so the order matters and the empty pair must stay at index 4, which is
// level 9.
const SpeedText kSpeedTexts[] = {
    {"900038", "Slow down*4"}, {"900039", "Slow down*3"}, {"900040", "Slow down*2"}, {"900041", "Slow down*1"},
    {"", ""},                  {"900042", "Speed up*1"},  {"900043", "Speed up*2"},  {"900044", "Speed up*3"},
    {"900045", "Speed up*4"},
};
} // namespace

const char *SpeedTextId(int level)
{
    return level >= 5 && level <= 13 ? kSpeedTexts[level - 5].id : "";
}

const char *SpeedTextDefault(int level)
{
    return level >= 5 && level <= 13 ? kSpeedTexts[level - 5].text : "";
}

// Returns 0 when there is no further step: level 13 going faster gives 14, which is out of range.
// Level 4 is first taken as 9, so faster gives 10 and slower gives 8.
int SpeedStep(int level, bool faster)
{
    if (level == 4)
        level = 9;
    if (level < 5 || level > 13)
        return 0;
    const int next = faster ? level + 1 : level - 1;
    return next < 5 || next > 13 ? 0 : next;
}

double ZoomStep(double factor, bool up)
{
    if (up)
        return factor < PLAYBACK_ZOOM_MAX ? factor * 1.2 : factor;
    if (factor <= 1.0)
        return factor;
    // The factor is 1/1.2, so a step down undoes a step up. The result is held at 1.0: 1.1 would
    // fall to about 0.92 and comes back as 1.0.
    factor *= 0.8333333333333334;
    return factor < 1.0 ? 1.0 : factor;
}

const int kToolbarCommands[12] = {PTB_PLAY,    PTB_PAUSE, PTB_STOP,     PTB_NEXT_FRAME, PTB_SLOWER, PTB_FASTER,
                                  PTB_SOUND,   PTB_ZOOM,  PTB_SNAPSHOT, PTB_RECORD,     PTB_EXPORT, PTB_FULL_SCREEN};

int ToolbarBitmap(bool recording, bool sound, bool zoom)
{
    static const int strips[2][2][2] = {{{305, 314}, {1, 309}}, {{312, 315}, {310, 311}}};
    // The flags index as 0 or 1, so recording with zoom but no sound picks strips[1][0][1], which
    // is 315.
    return strips[recording][sound][zoom];
}

// ---- the pane clock ---------------------------------------------------------------------

void PaneClock::Set(const std::string &date, int second, int speed)
{
    m_nSeconds = second;
    m_szDate = date;
    // Forgets the position of an earlier file, which Tick would otherwise add to the new start
    // time.
    m_nLastPosition = -1;
    SetSpeed(speed);
}

void PaneClock::SetSpeed(int speed)
{
    if (!m_bRunning) {
        m_nSpeed = speed;
        m_bArmed = speed > 0;
        m_bRunning = true;
    } else if (speed != m_nSpeed || !m_bArmed) {
        m_nSpeed = speed;
        m_bArmed = speed > 0;
    }
}

void PaneClock::Reset()
{
    m_nSeconds = 0;
    m_szDate.clear();
    m_bRunning = false;
    m_bArmed = false;
    m_nSpeed = 1;
    m_nLastPosition = -1;
    m_nShown = 0;
}

void PaneClock::Stop()
{
    m_bArmed = false;
    m_nSpeed = 1;
}

std::string PaneClock::Format(int second) const
{
    char text[320];
    // Hours are not wrapped at 24: 3725 gives 01:02:05, while 90000 gives 25:00:00.
    snprintf(text, sizeof text, "%s %02d:%02d:%02d", m_szDate.c_str(), second / 3600, (second % 3600) / 60,
             second % 60);
    return text;
}

// Changes no state, so it can be called between ticks without moving the clock.
std::string PaneClock::Text(bool localFile, int position) const
{
    return Format(localFile && position >= 0 ? m_nSeconds + position : m_nSeconds);
}

std::string PaneClock::Tick(bool localFile, int position)
{
    if (localFile) {
        if (position >= 0) {
            m_nLastPosition = position;
            m_nShown = m_nSeconds + position;
            return Format(m_nShown);
        }
        // The file has ended: the clock goes on from where it stood.
        if (m_nLastPosition >= 0) {
            m_nSeconds += m_nLastPosition;
            m_nLastPosition = -1;
        }
        m_nShown = ++m_nSeconds;
        return Format(m_nShown);
    }
    // Without a local file the current second is shown before it is advanced, so the first tick
    // after Set shows the start time itself.
    m_nShown = m_nSeconds;
    std::string text = Format(m_nSeconds);
    m_nSeconds++;
    return text;
}

// ---- the link ---------------------------------------------------------------------------------

PlaybackLink PlaybackLink::Of(CServerMutualModule &link)
{
    PlaybackLink l;
    l.sendPlay = [&link](int id, const Datagram &r) { return link.SendPlaybackMsgToServer(id, r); };
    l.sendSyncPlay = [&link](int id, const Datagram &r) { return link.SendSyncPlaybackMsgToServer(id, r); };
    l.sendCtrl = [&link](int id, const Datagram &r) { return link.SendPlaybackCtrlMsgToServer(id, r); };
    return l;
}

// ---- the camera library's playback cameras ---------------------------------------------------

CamlinkPlaybackCameras::CamlinkPlaybackCameras(camlink::CIpCameraManager *manager) : m_pManager(manager) {}

CamlinkPlaybackCameras::~CamlinkPlaybackCameras()
{
    // Ids returns a copy, so Delete can erase from the map and take the lock during the loop.
    for (int id : Ids())
        Delete(id);
}

// The lock covers the lookup only; the returned pointer is valid until Delete is called for that
// id.
CamlinkTileCamera *CamlinkPlaybackCameras::Find(int id)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    auto it = m_Cameras.find(id);
    return it == m_Cameras.end() ? nullptr : it->second.get();
}

ITileCamera *CamlinkPlaybackCameras::Get(int id)
{
    return Find(id);
}

camlink::CIpCameraManager *CamlinkPlaybackCameras::Manager()
{
    return m_pManager ? m_pManager : PlayCameraManager();
}

// Returns null if there is no manager, the id is already present or the library gives no camera.
ITileCamera *CamlinkPlaybackCameras::Add(int id, const std::string &name, const std::string &address)
{
    if (!Manager() || Find(id))
        return nullptr;
    camlink::CIpCamera *camera = AddTileCamera(Manager(), id, Utf8ToWide(name).c_str(), address.c_str());
    if (!camera)
        return nullptr;
    std::lock_guard<std::mutex> hold(m_Lock);
    auto &slot = m_Cameras[id];
    slot = std::make_unique<CamlinkTileCamera>(camera);
    return slot.get();
}

bool CamlinkPlaybackCameras::IsOpen(int id)
{
    CamlinkTileCamera *c = Find(id);
    return c && c->Camera()->IsMainVideoOpenSuc();
}

bool CamlinkPlaybackCameras::IsFinished(int id)
{
    CamlinkTileCamera *c = Find(id);
    return c && c->Camera()->IsMainVideoFinish();
}

int CamlinkPlaybackCameras::Open(int id, const std::string &url, int outputFormat)
{
    CamlinkTileCamera *c = Find(id);
    if (!c)
        return -1;
    // A reopen replaces the session that ended.
    c->Camera()->CloseMainStreamVideo();
    return c->Camera()->OpenMainStreamVideo(url.c_str(), outputFormat);
}

// Ends saving and display before closing the streams. The adapter stays in the map, so Open can be
// called for the id again.
void CamlinkPlaybackCameras::Close(int id)
{
    CamlinkTileCamera *c = Find(id);
    if (!c)
        return;
    c->Camera()->StopSaveAvi(camlink::SAVE_TYPE_ALL);
    c->Camera()->StopDisplay();
    c->Camera()->CloseSubStreamVideo();
    c->Camera()->CloseMainStreamVideo();
}

void CamlinkPlaybackCameras::Delete(int id)
{
    std::unique_ptr<CamlinkTileCamera> adapter;
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        auto it = m_Cameras.find(id);
        if (it == m_Cameras.end())
            return;
        adapter = std::move(it->second);
        m_Cameras.erase(it);
    }
    // The adapter is destroyed outside the lock and before DelIpCamera, while the camera it points
    // to still exists.
    adapter.reset();
    if (Manager())
        Manager()->DelIpCamera(id);
}

void CamlinkPlaybackCameras::SetClosing(int id, bool on)
{
    if (CamlinkTileCamera *c = Find(id))
        c->Camera()->SetClosing(on);
}

std::vector<int> CamlinkPlaybackCameras::Ids()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    std::vector<int> ids;
    for (const auto &c : m_Cameras)
        ids.push_back(c.first);
    return ids;
}

} // namespace clientcore

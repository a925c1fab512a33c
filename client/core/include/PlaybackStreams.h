// What the Playback page's panes play with: the pane clock (timer 1003 without
// its timer), the speed levels and what they mean to the clock, the server
// link's three playback senders, and the playback camera manager as the page
// uses it (cameras by playback id, opened, closed and deleted by the page's
// threads).
#ifndef CLIENTCORE_PLAYBACKSTREAMS_H
#define CLIENTCORE_PLAYBACKSTREAMS_H

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ClientProtocol.h"

namespace camlink {
class CIpCameraManager;
}

namespace clientcore {

class CServerMutualModule;
class CamlinkTileCamera;
class ITileCamera;

// Speed levels: 4 (initial) and 9 normal, 5..8 slower, 10..13 faster.
enum { SPEED_INITIAL = 4, SPEED_SLOWEST = 5, SPEED_NORMAL = 9, SPEED_FASTEST = 13 };

// The clock's sixteenths of real time for a level: 4 and 9 give 16, 5..8 give
// 1, 2, 4, 8, 10..13 give 32, 64, 128, 256; any other level -1.
int LocalClockSpeed(int level);
// The camera library's file player level for a page level: 4 and 9 give 0
// (normal), 5..8 give 1..4 (1/16 .. 1/2), 10..13 give 101..104 (2 .. 16
// times); any other level 0.
int PlayerSpeedLevel(int level);
// A level's speed text id and English default; "" for 4, 9 and the others.
const char *SpeedTextId(int level);
const char *SpeedTextDefault(int level);

// One step of the speed level: Slower (down) or Faster (up) from level, the
// pane toolbar's and the control bar's rule (4 counts as 9). 0 at the end
// (5 down, 13 up).
int SpeedStep(int level, bool faster);

// The digital zoom factor after one wheel step: up multiplies by 1.2 below
// 1.2^20, down by 1/1.2 above 1 (not below 1).
double ZoomStep(double factor, bool up);
#define PLAYBACK_ZOOM_MAX 38.33759992447473

// The pane toolbar's commands and the control bar's.
enum {
    PTB_PLAY = 32900, PTB_PAUSE = 32901, PTB_STOP = 32902, PTB_SLOWER = 32903, PTB_FASTER = 32904, PTB_SOUND = 32905,
    PTB_ZOOM = 32906, PTB_SNAPSHOT = 32907, PTB_RECORD = 32908, PTB_EXPORT = 32909, PTB_FULL_SCREEN = 32910,
    PTB_NEXT_FRAME = 32911,
};
// The twelve buttons in their order on the strip.
extern const int kToolbarCommands[12];
// The strip (bitmap number) for the three switches: 305 none, 1 sound,
// 309 sound and zoom, 314 zoom, 310 recording and sound, 311 all three, 312
// recording, 315 recording and zoom.
int ToolbarBitmap(bool recording, bool sound, bool zoom);

// The pane clock: a date, a second of the day and a speed in sixteenths. The
// pane's widget arms its timer 1003 with PeriodMs and calls Tick on it; tests
// call Tick themselves.
class PaneClock {
public:
    // SetPlayClock once the pane plays: the second and date taken; the timer
    // armed (speed above 0) when the clock was not running, re-armed when the
    // speed changed.
    void Set(const std::string &date, int second, int speed);
    // The same arming rule with a speed alone (a local file's new level).
    void SetSpeed(int speed);
    // ResetPlayClock: 0, no date, stopped, speed 1.
    void Reset();
    // StopPlayClock (frame stepping): the timer stopped, speed 1, still marked running.
    void Stop();
    // One period of timer 1003. Server streams (position < -1 ignored): the
    // text of the second, then one second on. Local files: position is the
    // player's (seconds, -1 once it has finished): the file's start second
    // plus the position while it plays; after its end the clock counts on
    // from the last position shown.
    std::string Tick(bool localFile, int position);
    // The text without counting on.
    std::string Text(bool localFile, int position) const;
    // The second Tick showed last (the time-bar cursor is this minus 12).
    int ShownSecond() const { return m_nShown; }
    // 16000 / speed while armed, else 0.
    int PeriodMs() const { return m_bArmed && m_nSpeed > 0 ? 16000 / m_nSpeed : 0; }
    bool Running() const { return m_bRunning; }
    int Seconds() const { return m_nSeconds; }
    int Speed() const { return m_nSpeed; }
    const std::string &Date() const { return m_szDate; }
    static const char *IdleText() { return "0000-00-00 00:00:00"; }

private:
    std::string Format(int second) const;

    std::string m_szDate;
    int m_nSeconds = 0;
    int m_nSpeed = 1;
    bool m_bRunning = false;
    bool m_bArmed = false;
    int m_nLastPosition = -1;
    int m_nShown = 0;
};

// The server link's playback senders: 0 sent, -1 not.
struct PlaybackLink {
    std::function<int(int serverId, const Datagram &record)> sendPlay;       // 70
    std::function<int(int serverId, const Datagram &record)> sendSyncPlay;   // 71
    std::function<int(int serverId, const Datagram &record)> sendCtrl;       // 74
    // The three senders of a server link.
    static PlaybackLink Of(CServerMutualModule &link);
};

// The playback camera manager as the page uses it. Get and Add run on the
// window thread, Open on an opening worker, Close and Delete on the check
// thread; every call is safe against the others for different ids, and the
// page never runs two of them on one id at once.
class IPlaybackCameras {
public:
    virtual ~IPlaybackCameras() = default;
    virtual ITileCamera *Get(int id) = 0;
    // A new camera object of the id; NULL when it cannot be made.
    virtual ITileCamera *Add(int id, const std::string &name, const std::string &address) = 0;
    // The main stream is open; its reader has ended.
    virtual bool IsOpen(int id) = 0;
    virtual bool IsFinished(int id) = 0;
    // Blocks for up to the library's open bound. 0 or -1.
    virtual int Open(int id, const std::string &url, int outputFormat) = 0;
    // Recording of all kinds stopped, display stopped, sub and main stream closed.
    virtual void Close(int id) = 0;
    virtual void Delete(int id) = 0;
    virtual std::vector<int> Ids() = 0;
    // The camera is going (on) or serves again (off): an open in progress
    // gives up at once and opens fail until it is cleared. Any thread.
    virtual void SetClosing(int id, bool on) = 0;
};

// Over a camera library manager: the program's playback manager
// (PlayCameraManager(), looked up at each use) when manager is NULL.
class CamlinkPlaybackCameras : public IPlaybackCameras {
public:
    explicit CamlinkPlaybackCameras(camlink::CIpCameraManager *manager = nullptr);
    ~CamlinkPlaybackCameras() override;
    ITileCamera *Get(int id) override;
    ITileCamera *Add(int id, const std::string &name, const std::string &address) override;
    bool IsOpen(int id) override;
    bool IsFinished(int id) override;
    int Open(int id, const std::string &url, int outputFormat) override;
    void Close(int id) override;
    void Delete(int id) override;
    std::vector<int> Ids() override;
    void SetClosing(int id, bool on) override;

private:
    CamlinkTileCamera *Find(int id);
    camlink::CIpCameraManager *Manager();

    camlink::CIpCameraManager *m_pManager;
    std::mutex m_Lock;   // guards m_Cameras (not held during an open or close)
    std::map<int, std::unique_ptr<CamlinkTileCamera>> m_Cameras;
};

} // namespace clientcore

#endif

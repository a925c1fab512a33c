// The frame's handlers of server and device-tree events, on one thread of
// their own (the device service): server state changes, servers and groups
// added, edited, moved and removed, the reload of a server's cameras, and the
// camera events the pages show. Opening a server's database takes up to 5 s,
// so none of this runs on the window thread or the control-message consumer;
// they post here and never wait.
//
// Every handler runs on the service thread, one at a time, in the order
// posted; only this thread changes the device registry. After each handler
// the removals it queued are carried out.
#ifndef CDEVICESERVICE_H
#define CDEVICESERVICE_H

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "DeviceNotices.h"

namespace clientcore {

class CMainFrame;

class CDeviceService : public IDeviceNotices {
public:
    explicit CDeviceService(CMainFrame &frame);
    ~CDeviceService() override;
    CDeviceService(const CDeviceService &) = delete;
    CDeviceService &operator=(const CDeviceService &) = delete;

    void Start();
    // Ends after the handler that runs; what is still posted is dropped.
    void Stop();
    // Called from any thread; never waits. Dropped while stopped.
    void Post(std::function<void()> job);
    // Waits until everything posted before the call has run; false on time-out.
    bool WaitIdle(int ms);
    bool OnServiceThread() const { return std::this_thread::get_id() == m_Thread.get_id(); }

    // ---- posting the frame's messages (any thread) -----------------------------
    void NvrReconnect(int serverId, const std::string &ip, int port);        // WM_NVR_RECONNECT
    void NvrConnectNormal(int serverId, const std::string &ip, int port);    // WM_NVR_CONNECT_NORMAL
    void ServerPortChanged(const std::string &ip, int newPort, int oldPort);
    void AddDevice(int serverId, int groupId) override;                      // WM_ADD_DEVICE
    void ModifyDevice(int serverId) override;                                // WM_MODIFY_DEVICE
    void DeleteDevice(int serverId, int groupId) override;                   // WM_DELETE_DEVICE
    void MoveDevice(int serverId, int oldGroupId, int newGroupId) override;  // WM_MOVE_DEVICE
    void AddGroup(int groupId, const std::string &name) override;            // WM_ADD_GROUP
    void RenameGroup(int groupId, const std::string &name) override;         // WM_RENAME_GROUP
    void DeleteGroup(int groupId) override;                                  // WM_DELETE_GROUP
    void ReloadDevInfo(int serverId);                                        // WM_RELOAD_DEVINFO
    void CameraAlarm(int channelId, int on);                                 // WM_CAMERA_ALARM
    void RecordState(int channelId, int state);                              // WM_RECORD_STATE
    void ChannelNotify(int channelId);                                       // WM_CHANNEL_NOTIFY
    void ChannelUpdate(int channelId);                                       // WM_CHANNEL_UPDATE
    void RestoreViewStream(int id);                                          // WM_RESTORE_VIEW_STREAM
    void LiveChannelState(int state, int channelId);                         // WM_LIVE_CHANNEL_STATE

    // ---- the handlers (the service thread; tests call them directly) ----------
    int OnNvrReconnect(int serverId, const std::string &ip, int port);
    int OnNvrConnectNormal(int serverId, const std::string &ip, int port);
    int OnServerPortChanged(const std::string &ip, int newPort, int oldPort);
    int OnAddDevice(int serverId, int groupId);
    int OnModifyDevice(int serverId);
    int OnDeleteDevice(int serverId, int groupId);
    int OnMoveDevice(int serverId, int oldGroupId, int newGroupId);
    int OnAddGroup(int groupId, const std::string &name);
    int OnRenameGroup(int groupId, const std::string &name);
    int OnDeleteGroup(int groupId);
    int OnReloadDevInfo(int serverId);
    int OnCameraAlarm(int channelId, int on);
    int OnRecordState(int channelId, int state);
    int OnChannelUpdate(int channelId);
    int OnLiveChannelState(int state, int channelId);

private:
    void Run();
    // The server a state message is about: its id when the link gave one,
    // else the link entry of that address and port.
    int ServerOf(int serverId, const std::string &ip, int port);
    void RemoveChannel(int serverId, int channelId, int ipcId);

    CMainFrame &m_Frame;
    std::mutex m_Lock;                 // guards m_Jobs, m_nPosted, m_nDone
    std::condition_variable m_Wake;
    std::condition_variable m_Idle;
    std::deque<std::function<void()>> m_Jobs;
    long m_nPosted = 0;
    long m_nDone = 0;
    std::atomic<bool> m_bRunning{false};
    std::thread m_Thread;
};

} // namespace clientcore

#endif

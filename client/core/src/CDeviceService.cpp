/*
 * Carries out changes to servers, groups and channels one after another on a single worker thread,
 * so two jobs of this service never overlap. The public calls wrap their arguments in a job and
 * queue it with Post; Run takes the jobs in posting order and calls the matching handler. Handlers
 * bring the local database, the registry and the removal queue up to date and emit signals for the
 * listeners. m_Lock guards the queue and the two counters by which WaitIdle learns that earlier
 * jobs are finished. Start has to come before the first Post, since a stopped service drops its
 * jobs.
 */
#include "CDeviceService.h"

#include <string.h>
#include <time.h>

#include "ChannelRows.h"
#include "RowList.h"
#include "CMainFrame.h"
#include "CameraManagers.h"
#include "CamlinkTileCamera.h"
#include "ClientDebugPrint.h"
#include "GroupLists.h"
#include "QmLogRow.h"
#include "WideText.h"

namespace clientcore {

namespace {

// The reload's notice (text 680007 and the server's address).
const char *kCamerasChangedText = "Cameras of the server has changed! Press OK to update the device list..";


} // namespace

CDeviceService::CDeviceService(CMainFrame &frame) : m_Frame(frame) {}

CDeviceService::~CDeviceService()
{
    // Joins the worker before the members go, because the queued jobs hold a bare this.
    Stop();
}

void CDeviceService::Start()
{
    // The exchange lets one caller through; assigning to m_Thread while it still holds a running
    // thread would end the process through std::terminate.
    if (m_bRunning.exchange(true))
        return;
    m_Thread = std::thread(&CDeviceService::Run, this);
}

// Ends the worker after the job it is busy with; jobs still queued are dropped, not run. It must
// not be called from a job, as the worker would then join itself. A second call returns at the
// flag.
void CDeviceService::Stop()
{
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        if (!m_bRunning)
            return;
        // Changed under m_Lock, so the worker cannot miss it between testing its wait condition
        // and going to sleep.
        m_bRunning = false;
    }
    m_Wake.notify_all();
    if (m_Thread.joinable())
        m_Thread.join();
    std::lock_guard<std::mutex> hold(m_Lock);
    // Dropped jobs count as done, or a WaitIdle in progress would sit out its whole timeout. With
    // 5 posted, 3 done, 1 running and 1 queued, the join brings m_nDone to 4 and this line brings
    // it to 5.
    m_nDone += (long)m_Jobs.size();
    m_Jobs.clear();
    m_Idle.notify_all();
}

// A job posted while the service is not running disappears without being counted, and the caller
// gets no sign of it.
void CDeviceService::Post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        if (!m_bRunning)
            return;
        m_Jobs.push_back(std::move(job));
        m_nPosted++;
    }
    m_Wake.notify_one();
}

// Waits up to ms milliseconds for the jobs posted before the call and gives false on timeout. The
// target is fixed at entry, so later jobs do not prolong the wait. Inside a job it can only time
// out, because that job is counted after it returns.
bool CDeviceService::WaitIdle(int ms)
{
    std::unique_lock<std::mutex> hold(m_Lock);
    long target = m_nPosted;
    return m_Idle.wait_for(hold, std::chrono::milliseconds(ms), [&] { return m_nDone >= target; });
}

void CDeviceService::Run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> hold(m_Lock);
            m_Wake.wait(hold, [&] { return !m_Jobs.empty() || !m_bRunning; });
            // A stop wins over jobs still in the queue; Stop clears and counts those itself.
            if (!m_bRunning)
                return;
            job = std::move(m_Jobs.front());
            m_Jobs.pop_front();
        }
        // Runs without m_Lock, so a job may call Post and other threads can post during slow
        // database work. A job must not throw, since nothing on this thread catches it.
        job();
        // Without the live page's workers (which serve them on their next
        // turn) the removals are carried out here.
        if (!m_Frame.Removals().ServedByWorkers() && !m_Frame.Removals().Empty())
            m_Frame.Removals().Serve();
        std::lock_guard<std::mutex> hold(m_Lock);
        // Counted after the removals above, so a WaitIdle that gives true covers them too when
        // they are served on this thread.
        m_nDone++;
        m_Idle.notify_all();
    }
}

// ---- posting ------------------------------------------------------------------------

void CDeviceService::NvrReconnect(int serverId, const std::string &ip, int port)
{
    // The capture copies ip, so the job does not depend on the caller's string still existing when
    // the worker gets to it. The other calls that take strings rely on the same.
    Post([=] { OnNvrReconnect(serverId, ip, port); });
}
void CDeviceService::NvrConnectNormal(int serverId, const std::string &ip, int port)
{
    Post([=] { OnNvrConnectNormal(serverId, ip, port); });
}
void CDeviceService::ServerPortChanged(const std::string &ip, int newPort, int oldPort)
{
    Post([=] { OnServerPortChanged(ip, newPort, oldPort); });
}
void CDeviceService::AddDevice(int serverId, int groupId) { Post([=] { OnAddDevice(serverId, groupId); }); }
void CDeviceService::ModifyDevice(int serverId) { Post([=] { OnModifyDevice(serverId); }); }
void CDeviceService::DeleteDevice(int serverId, int groupId) { Post([=] { OnDeleteDevice(serverId, groupId); }); }
void CDeviceService::MoveDevice(int serverId, int oldGroupId, int newGroupId)
{
    Post([=] { OnMoveDevice(serverId, oldGroupId, newGroupId); });
}
void CDeviceService::AddGroup(int groupId, const std::string &name) { Post([=] { OnAddGroup(groupId, name); }); }
void CDeviceService::RenameGroup(int groupId, const std::string &name) { Post([=] { OnRenameGroup(groupId, name); }); }
void CDeviceService::DeleteGroup(int groupId) { Post([=] { OnDeleteGroup(groupId); }); }
void CDeviceService::ReloadDevInfo(int serverId) { Post([=] { OnReloadDevInfo(serverId); }); }
void CDeviceService::CameraAlarm(int channelId, int on) { Post([=] { OnCameraAlarm(channelId, on); }); }
void CDeviceService::RecordState(int channelId, int state) { Post([=] { OnRecordState(channelId, state); }); }
void CDeviceService::ChannelNotify(int channelId)
{
    // Even a bare signal goes through the queue, so it follows the changes posted before it. It is
    // emitted on the worker thread.
    Post([=] { emit m_Frame.DeviceEvents().deviceNotify(3, channelId); });
}
void CDeviceService::ChannelUpdate(int channelId) { Post([=] { OnChannelUpdate(channelId); }); }
void CDeviceService::RestoreViewStream(int id) { Post([=] { emit m_Frame.DeviceEvents().restoreViewStream(id); }); }
void CDeviceService::LiveChannelState(int state, int channelId)
{
    Post([=] { OnLiveChannelState(state, channelId); });
}

// ---- server state -------------------------------------------------------------------

int CDeviceService::ServerOf(int serverId, const std::string &ip, int port)
{
    // A positive id only has to be known to the link; otherwise the server is looked up by address
    // and port. So id 7 gives 7 or -1, while id 0 gives whatever server the link has at ip and
    // port, or -1.
    SrvInfo e;
    if (serverId > 0)
        return m_Frame.Link().GetSrvInfoByID(serverId, &e) ? serverId : -1;
    return m_Frame.Link().GetSrvInfoByAddress(ip.c_str(), port, &e) ? e.nServerID : -1;
}

// Takes a server from state 1 to -1 in the local database and the registry, then tells the
// listeners. In another state, or with an unreadable row, it returns 0 with nothing done, so
// repeated reports of one loss leave a single log row. An unknown server gives -1.
int CDeviceService::OnNvrReconnect(int serverId, const std::string &ip, int port)
{
    int id = ServerOf(serverId, ip, port);
    if (id < 0)
        return -1;
    CMySQLConfig &db = m_Frame.LocalDB();
    NvrRow row;
    memset(&row, 0, sizeof row);
    if (db.DBGetNvrInfoByNvrID(id, &row) != 0 || row.MStatus != 1)
        return 0;
    row.MStatus = -1;
    m_Frame.Context().QmLog().WriteLog(LOG_TYPE_ALARM, LOG_FUN_DISCONNECT, LOG_OBJ_SERVER, row.MNvrName);
    ClientDebugPrint(1, ">>>>>>>>MainFrm OnReconnect Before DBModifyNvrInfoByNvrID Srvid:%d=====", id);
    db.DBModifyNvrInfoByNvrID(id, &row);
    ClientDebugPrint(1, ">>>>>>>>MainFrm OnReconnect After DBModifyNvrInfoByNvrID Srvid:%d=====", id);
    m_Frame.Registry().SetServerState(id, -1);
    emit m_Frame.ServerEvents().serverState(id, -1);
    return 0;
}

// The counterpart of OnNvrReconnect: it acts only on state -1 and leads back to 1. A connect
// report for a server already at 1 ends early, without opening the database again or reloading the
// cameras.
int CDeviceService::OnNvrConnectNormal(int serverId, const std::string &ip, int port)
{
    int id = ServerOf(serverId, ip, port);
    if (id < 0)
        return -1;
    CMySQLConfig &db = m_Frame.LocalDB();
    NvrRow row;
    memset(&row, 0, sizeof row);
    if (db.DBGetNvrInfoByNvrID(id, &row) != 0 || row.MStatus != -1)
        return 0;
    // Connected means usable: the state turns 1 only once the database is
    // open, so a server whose database stays shut is tried again at its next
    // login answer without a log row or a flap.
    ClientDebugPrint(1, ">>>>>>>>MainFrm OnNvrConnectNormal Before InitDBInfo Srvid:%d=====", id);
    int opened = m_Frame.InitDBInfo(id);
    ClientDebugPrint(1, ">>>>>>>>MainFrm OnNvrConnectNormal After InitDBInfo Srvid:%d=====", id);
    if (!opened)
        return 0;
    m_Frame.Context().QmLog().WriteLog(LOG_TYPE_ALARM, LOG_FUN_RECONNECT, LOG_OBJ_SERVER, row.MNvrName);
    row.MStatus = 1;
    db.DBModifyNvrInfoByNvrID(id, &row);
    m_Frame.Registry().SetServerState(id, 1);
    emit m_Frame.ServerEvents().serverState(id, 1);
    // Its channels may differ from what was kept while it was away.
    OnReloadDevInfo(id);
    return 0;
}

// Moves a server to a new port, first in its local row and then in the link. The lookup has to use
// oldPort, as the link hears of newPort only at the end. UpdateServer gets the address stored in
// the row, not the one passed in.
int CDeviceService::OnServerPortChanged(const std::string &ip, int newPort, int oldPort)
{
    SrvInfo e;
    if (!m_Frame.Link().GetSrvInfoByAddress(ip.c_str(), oldPort, &e))
        return -1;
    CMySQLConfig &db = m_Frame.LocalDB();
    NvrRow row;
    memset(&row, 0, sizeof row);
    if (db.DBGetNvrInfoByNvrID(e.nServerID, &row) != 0)
        return -1;
    row.MNvrPort = newPort;
    db.DBModifyNvrInfoByNvrID(e.nServerID, &row);
    m_Frame.Link().UpdateServer(e.nServerID, row.MNvrIP, newPort);
    ClientDebugPrint(1, "server %d moved from port %d to %d", e.nServerID, oldPort, newPort);
    return 0;
}

// ---- servers and groups ------------------------------------------------------------

int CDeviceService::OnAddDevice(int serverId, int groupId)
{
    CMySQLConfig &db = m_Frame.LocalDB();
    NvrRow row;
    NvrGroupRow group;
    memset(&row, 0, sizeof row);
    memset(&group, 0, sizeof group);
    // Both rows must exist before anything is set up; a missing server or group gives -1 with
    // nothing changed.
    if (db.DBGetNvrInfoByNvrID(serverId, &row) != 0 || db.DBGetGroupByID(groupId, &group) != 0)
        return -1;
    ClientDebugPrint(1, ">>>>>>>>MainFrm OnAddDevice Before InitServerMutual nvrid:%d=====", serverId);
    m_Frame.InitServerMutual(serverId);
    ClientDebugPrint(1, ">>>>>>>>MainFrm OnAddDevice After InitServerMutual; Before InitDBInfo nvrid:%d=====",
                     serverId);
    // The result is not tested, because a database that stays shut does not keep the server off
    // the list. It then appears under its stored name, and the reload at the end returns as soon
    // as it gets no handle.
    m_Frame.InitDBInfo(serverId);
    ClientDebugPrint(1, ">>>>>>>>MainFrm OnAddDevice After InitDBInfo nvrid:%d=====", serverId);
    char name[256] = {0};
    CServerDatabases::Handle server = m_Frame.GetServerDB(serverId, 0);
    if (server)
        server->DBGetParam("MServerName", name);
    ClientDebugPrint(1, ">>>>>>>>MainFrm OnAddDevice After GetServerDB nvrid:%d==SrvDB:%p==SrvName:%s=", serverId,
                     (void *)server.get(), name);
    // An empty name, from a missing database or parameter, keeps the stored one. A name too long
    // for the row's field is cut to fit.
    if (name[0]) {
        snprintf(row.MNvrName, sizeof row.MNvrName, "%s", name);
        db.DBModifyNvrInfoByNvrID(serverId, &row);
    }
    if (m_Frame.Registry().AddServerToGroupNamed(group.MNvrGroupName, {serverId, row.MNvrName, row.MStatus, row})) {
        // The group was matched by name, so the signal carries the group the registry reports for
        // the server instead of groupId.
        int shownIn = m_Frame.Registry().GroupOfServer(serverId);
        emit m_Frame.DeviceEvents().serverAdded(shownIn, serverId, QString::fromUtf8(row.MNvrName));
    }
    OnReloadDevInfo(serverId);
    return 0;
}

// Applies an edited server row. Without the row or a handle on the server's database it changes
// nothing and still returns 0. The link and database set-up run again before the reload, which
// works through that database.
int CDeviceService::OnModifyDevice(int serverId)
{
    NvrRow row;
    memset(&row, 0, sizeof row);
    if (m_Frame.LocalDB().DBGetNvrInfoByNvrID(serverId, &row) != 0 || !m_Frame.GetServerDB(serverId, 0))
        return 0;
    m_Frame.Registry().SetServerRow(serverId, row);
    if (m_Frame.Registry().RenameServer(serverId, row.MNvrName))
        emit m_Frame.DeviceEvents().serverRenamed(serverId, QString::fromUtf8(row.MNvrName));
    m_Frame.InitServerMutual(serverId);
    m_Frame.InitDBInfo(serverId);
    OnReloadDevInfo(serverId);
    return 0;
}

int CDeviceService::OnDeleteDevice(int serverId, int groupId)
{
    m_Frame.UnInitServerMutual(serverId);
    // Only queued here. Run serves the queue after this job, unless the live page's workers do it.
    m_Frame.Removals().Queue(serverId, DEV_DEL_SERVER);
    // The Playback page stops the panes of the server's cameras (StopPlayOfIpc)
    // when it hears serverRemoved: it is the page's, made by the window.
    if (m_Frame.Registry().RemoveServerFromGroup(groupId, serverId))
        emit m_Frame.DeviceEvents().serverRemoved(groupId, serverId);
    // Has to follow the removal from the group, since until then the server still belongs to one.
    m_Frame.Registry().DropServerIfUngrouped(serverId);
    CleanGroupNvrIdList(m_Frame.LocalDB(), CLEAN_GROUP_SERVER, groupId, serverId);
    return 0;
}

// The signal goes out only if the registry really moved the server, so listeners never copy a move
// that was refused. OnRenameGroup and OnDeleteGroup keep the same rule, while OnAddGroup emits in
// every case.
int CDeviceService::OnMoveDevice(int serverId, int oldGroupId, int newGroupId)
{
    if (!m_Frame.Registry().MoveServer(serverId, oldGroupId, newGroupId))
        return 0;
    emit m_Frame.DeviceEvents().serverMoved(serverId, oldGroupId, newGroupId);
    return 0;
}

int CDeviceService::OnAddGroup(int groupId, const std::string &name)
{
    m_Frame.Registry().AddGroup(groupId, name);
    emit m_Frame.DeviceEvents().groupAdded(groupId, QString::fromUtf8(name.c_str()));
    return 0;
}

int CDeviceService::OnRenameGroup(int groupId, const std::string &name)
{
    if (m_Frame.Registry().RenameGroup(groupId, name))
        emit m_Frame.DeviceEvents().groupRenamed(groupId, QString::fromUtf8(name.c_str()));
    return 0;
}

int CDeviceService::OnDeleteGroup(int groupId)
{
    m_Frame.Removals().Queue(groupId, DEV_DEL_GROUP);
    if (m_Frame.Registry().RemoveGroup(groupId))
        emit m_Frame.DeviceEvents().groupRemoved(groupId);
    return 0;
}

// ---- the reload of a server's cameras ---------------------------------------------

void CDeviceService::RemoveChannel(int serverId, int channelId, int ipcId)
{
    // The local row goes first, so a later read of the table no longer finds the channel.
    // Listeners hear of it last, and only if the registry still had the channel.
    m_Frame.LocalDB().DBDeleteNvrChannelByID(channelId);
    m_Frame.Removals().Queue(channelId, DEV_DEL_CHANNEL);
    // The Playback page stops the camera's panes on channelRemoved.
    if (m_Frame.Registry().RemoveChannel(channelId))
        emit m_Frame.DeviceEvents().channelRemoved(serverId, channelId);
}

// Brings the local channels of a server into line with the cameras its database lists and its
// account may see. The first pass adds channels for new cameras, the second removes channels whose
// camera is gone. With permitted cameras 5 and 7 on the server and local channels for 7 and 9,
// camera 5 is added, 7 only gets a notice and 9 is removed. It gives -1 when it stops before
// touching a channel.
int CDeviceService::OnReloadDevInfo(int serverId)
{
    ClientDebugPrint(1, "=======OnReloadDevInfo ===========%ld==========", (long)time(NULL));
    // Taken first, so a reload that finds no database does not keep the
    // server's later notices out for good.
    bool announce = m_Frame.TakeReloadPending(serverId);
    CServerDatabases::Handle server = m_Frame.GetServerDB(serverId, 0);
    if (!server)
        return -1;
    CMySQLConfig &db = m_Frame.LocalDB();
    NvrRow row;
    memset(&row, 0, sizeof row);
    if (db.DBGetNvrInfoByNvrID(serverId, &row) != 0)
        return -1;
    // The notice goes out before the cameras are read, so it can appear even if the reload then
    // stops on a failed read.
    if (announce) {
        std::string text = std::string(kCamerasChangedText) + "\nServer IP: " + row.MNvrIP;
        emit m_Frame.DeviceEvents().reloadNotice(serverId, QString::fromUtf8(text.c_str()));
    }
    // Nothing is deleted or written back on what a failed read gave.
    UserInfo account;
    memset(&account, 0, sizeof account);
    // The statuses start as Failed, so a read that does not report back counts as failed.
    DBReadStatus st = DBReadStatus::Failed;
    server->DBGetUserByName(row.MNvrUser, &account, &st);
    // A missing account stops the reload just as a failed read does, because each camera's
    // permission is judged by this row.
    if (st != DBReadStatus::Rows) {
        ClientDebugPrint(1, "reload of server %d: its account could not be read; nothing changed", serverId);
        return -1;
    }
    RowList cameraList;
    DBReadStatus camerasRead = DBReadStatus::Failed;
    server->DBGetAllIpc(cameraList.list, nullptr, nullptr, &camerasRead);
    // Only a failed read stops here. A good read without rows goes on and leads to the emptied
    // account list below.
    if (camerasRead == DBReadStatus::Failed) {
        ClientDebugPrint(1, "reload of server %d: its cameras could not be read; nothing changed", serverId);
        return -1;
    }
    std::vector<IpcDevInfo> cameras = cameraList.Rows<IpcDevInfo>();
    for (const IpcDevInfo &camera : cameras) {
        if (!IsCameraPermitted(account, camera))
            continue;
        DBReadStatus cs = DBReadStatus::Failed;
        int channelId = db.DBGetNvrChannelIDByIpcIDandNvrID(camera.MIPCID, serverId, &cs);
        // A failed lookup must not pass for a missing channel, or the camera would be added a
        // second time.
        if (cs == DBReadStatus::Failed)
            continue;
        if (channelId > 0) {
            emit m_Frame.DeviceEvents().deviceNotify(4, channelId);
            continue;
        }
        NvrChannelRow channel = NewChannelRow(db, camera, serverId);
        channel.MStreamMode = camera.MStreamType;
        if (db.DBAddNvrChannel(&channel) != 0)
            continue;
        // The 0 above only means success, so the new id is read back by camera and server. The
        // registry, the signal and the tile camera all need it.
        channel.MNvrChannelID = db.DBGetNvrChannelIDByIpcIDandNvrID(camera.MIPCID, serverId);
        int image = ChannelImage(channel);
        m_Frame.Registry().AddChannel(channel, image);
        emit m_Frame.DeviceEvents().channelAdded(channel, image);
        // The live view's camera of the new channel (none before the managers start).
        AddTileCamera(LiveCameraManager(), channel.MNvrChannelID, Utf8ToWide(camera.MIPCName).c_str(), camera.MIPCIP);
    }
    // Comes after the new channels are in the registry, but before the vanished ones are removed
    // below.
    if (camerasRead == DBReadStatus::Rows)
        emit m_Frame.DeviceEvents().serverCamerasReloaded(serverId);
    else {
        // The server has no camera at all: its account's list goes empty.
        account.MIPCIDList[0] = '\0';
        // The whole row is written, with its other fields as they were read; this relies on the
        // account read above having succeeded.
        server->DBModifyUserByID(account.MUserID, &account);
    }

    RowList channelList;
    DBReadStatus chs = DBReadStatus::Failed;
    // Read after the additions, so channels added just now are checked as well; they stay as long
    // as the server still has their camera.
    db.DBGetNvrChannelsByNvrID(serverId, channelList.list, &chs);
    // The additions are already done, so this returns 0, and the removals are left to a later
    // reload.
    if (chs == DBReadStatus::Failed)
        return 0;
    for (const NvrChannelRow &channel : channelList.Rows<NvrChannelRow>()) {
        IpcDevInfo camera;
        memset(&camera, 0, sizeof camera);
        DBReadStatus cs = DBReadStatus::Failed;
        server->DBGetIpcByID(channel.MNvrIpcID, &camera, &cs);
        // A camera that cannot be read at the moment keeps its channel.
        if (cs == DBReadStatus::Failed)
            continue;
        bool gone = cs == DBReadStatus::NoRow;
        // Permission counts only when the camera list had rows; after an empty list, only a camera
        // reported as NoRow costs its channel. The short circuit keeps the zeroed struct of a
        // missing camera from being judged.
        if (camerasRead == DBReadStatus::Rows)
            gone = gone || !IsCameraPermitted(account, camera);
        if (gone)
            RemoveChannel(serverId, channel.MNvrChannelID, channel.MNvrIpcID);
    }
    return 0;
}

// ---- camera events ----------------------------------------------------------------------

int CDeviceService::OnCameraAlarm(int channelId, int on)
{
    // Any value but 0 is an alarm; 0 sets the ON image, whatever image the channel had before.
    int image = on ? IMAGE_CHANNEL_ALARM : IMAGE_CHANNEL_ON;
    if (m_Frame.Registry().SetChannelImage(channelId, image))
        emit m_Frame.DeviceEvents().channelImage(channelId, image);
    // Sent even if the image did not change, so a repeated alarm still reaches the listeners.
    emit m_Frame.DeviceEvents().cameraAlarm(channelId, on);
    return 0;
}

int CDeviceService::OnRecordState(int channelId, int state)
{
    emit m_Frame.DeviceEvents().recordState(channelId, state);
    return 0;
}

int CDeviceService::OnChannelUpdate(int channelId)
{
    NvrChannelRow row;
    memset(&row, 0, sizeof row);
    DeviceChannel shown;
    // Only a channel the registry already knows gets the fresh row, under its present image, so an
    // update neither brings in a channel nor resets its picture. The notice below goes out either
    // way.
    if (m_Frame.LocalDB().DBGetNvrChannelByID(channelId, &row) == 0 && m_Frame.Registry().Channel(channelId, &shown))
        m_Frame.Registry().AddChannel(row, shown.image);
    emit m_Frame.DeviceEvents().deviceNotify(4, channelId);
    return 0;
}

int CDeviceService::OnLiveChannelState(int state, int channelId)
{
    DeviceChannel c;
    if (!m_Frame.Registry().Channel(channelId, &c))
        return 0;
    // An alarmed or switched-off item keeps its image.
    if (c.image == IMAGE_CHANNEL_ALARM || c.image == IMAGE_CHANNEL_OFF)
        return 0;
    // State 1 gives the ON image and any other, such as 2, the FAILED one.
    int image = state == 1 ? IMAGE_CHANNEL_ON : IMAGE_CHANNEL_FAILED;
    // An unchanged image causes no signal, which matters as live states repeat:
    // CLiveConnect::RunChannel emits 1 on each run that finds the main stream open.
    if (image != c.image && m_Frame.Registry().SetChannelImage(channelId, image))
        emit m_Frame.DeviceEvents().channelImage(channelId, image);
    return 0;
}

} // namespace clientcore

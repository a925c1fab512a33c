/*
 * Ties the client's parts together and turns control messages from the servers into device updates
 * and UI signals. Start launches a consumer thread that pops messages from the context's queue;
 * while the gate bCtrlMsgEnabled is open they are decoded and passed to m_Devices or emitted, and
 * in either case they are freed. Many cases first ask whether the dialog concerned is registered,
 * so answers nobody waits for are dropped. Close runs once and stops the users of the databases
 * before the databases themselves.
 */
#include "CMainFrame.h"

#include <string.h>
#include <time.h>

#include "CStartupSync.h"
#include "CameraManagers.h"
#include "CamlinkTileCamera.h"
#include "IpCameraManager.h"
#include "ClientDebugPrint.h"
#include "GroupLists.h"
#include "HostAddress.h"
#include "ServerSearch.h"
#include "cv_common.h"

namespace clientcore {

namespace {

const int kConsumerIdleMs = 50;
const int kDrainSteps = 100;      // the close waits at most 100 x 50 ms for the queue

void SleepMs(int ms)
{
    struct timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&ts, NULL);
}

} // namespace

// m_Removals is handed m_Databases, m_Retries and m_LiveEvents, so those members have to outlive
// it. m_Devices receives the frame while it is still being built.
CMainFrame::CMainFrame(CClientContext &context, const Options &options)
    : m_Context(context),
      m_Options(options),
      m_Databases(context.DB(), context.CtrlMsgs(), options.db),
      m_Link(context.DB(), context.CtrlMsgs(), options.link),
      m_Removals(context.DB(), m_Databases, m_Retries, context.QmLog(), m_LiveEvents),
      m_Devices(*this)
{
    // The address the network wait found is kept; without one (no wait ran)
    // the frame takes this computer's first address.
    if (context.localIP.Get().isEmpty())
        context.localIP.Set(QString::fromStdString(FirstHostAddress(true)));
    // Gives the operation log a camera's name, or an empty one when the server's database or the
    // camera cannot be found. The callback captures this, so the link must not call it after the
    // frame is gone.
    m_Link.SetOperationLog(&context.QmLog(), [this](int serverId, int ipcId) {
        CServerDatabases::Handle db = m_Databases.GetServerDB(serverId, 0);
        IpcDevInfo camera;
        memset(&camera, 0, sizeof camera);
        if (!db || db->DBGetIpcByID(ipcId, &camera) != 0)
            return std::string();
        return std::string(camera.MIPCName);
    });
}

CMainFrame::~CMainFrame()
{
    Close();
}

void CMainFrame::Start(bool sync, bool openGate)
{
    // Set before the thread starts, as its loop ends at once when the flag is zero.
    m_bConsumerRunning = 1;
    m_Consumer = std::thread(&CMainFrame::CtrlMsgThread, this);
    m_Devices.Start();
    // The consumer already runs during this step. As long as the gate is shut it frees what
    // arrives without handling it.
    if (sync)
        CStartupSync(*this).Run();
    else
        m_Link.Init();
    m_Registry.Load(LocalDB());
    if (openGate)
        m_Context.bCtrlMsgEnabled = 1;
}

void CMainFrame::Close()
{
    // The exchange lets only the first call through, so the destructor may follow an explicit
    // Close.
    if (m_bClosed.exchange(true))
        return;
    // The gate shuts first: what comes now is freed unhandled.
    m_Context.bCtrlMsgEnabled = 0;
    // With the gate shut, the consumer frees the next message and sets consumed, which ends the
    // wait below early. Whatever is still queued then is left to ClearCtrlMsg.
    consumed = 0;
    for (int step = 0; step < kDrainSteps && m_bConsumerRunning && m_Context.CtrlMsgs().GetCtrlMsgCount() > 0 &&
                       consumed == 0;
         step++)
        SleepMs(kConsumerIdleMs);
    // Then everything that may still use a database stops, and only then
    // do the databases close.
    m_bConsumerRunning = 0;
    // The join waits for a message already being handled, which may still be reading a database.
    if (m_Consumer.joinable())
        m_Consumer.join();
    m_Devices.Stop();
    UnInitServerMutual(-1);
    m_Databases.UnInitDBInfo(-1);
    m_Context.CtrlMsgs().ClearCtrlMsg();
    ClientDebugPrint(1, "MainFrm ~constructor end!!!");
}

bool CMainFrame::MarkReloadPending(int serverId)
{
    std::lock_guard<std::mutex> hold(m_PendingLock);
    // insert reports true only for the first mark. Three notices for server 7 give true, false,
    // false, so a single reload is started.
    return m_ReloadPending.insert(serverId).second;
}

bool CMainFrame::TakeReloadPending(int serverId)
{
    std::lock_guard<std::mutex> hold(m_PendingLock);
    // Removing the mark lets the next notice for this server start a reload again; the result
    // tells whether there was one.
    return m_ReloadPending.erase(serverId) > 0;
}

// ---- the server link ------------------------------------------------------------------

int CMainFrame::InitServerMutual(int serverId)
{
    CMySQLConfig &db = LocalDB();
    // Zero or less means all servers of the groups. They are added first, and m_Link.Init follows
    // once for all of them. Servers whose row cannot be read or has status 0 are passed over.
    if (serverId <= 0) {
        for (int id : AllGroupServerIds(db, nullptr)) {
            NvrRow row;
            memset(&row, 0, sizeof row);
            if (db.DBGetNvrInfoByNvrID(id, &row) == 0 && row.MStatus != 0)
                m_Link.AddServer(id, row.MNvrIP, row.MNvrPort);
        }
        m_Link.Init();
        return 1;
    }
    // The old link goes first, so that an address or port changed in the row takes effect.
    UnInitServerMutual(serverId);
    NvrRow row;
    memset(&row, 0, sizeof row);
    if (db.DBGetNvrInfoByNvrID(serverId, &row) != 0)
        return 0;
    // Login follows only a successful add. The result is 1 even when the server has status 0 or
    // was not added; 0 means that its row could not be read.
    if (row.MStatus != 0 && m_Link.AddServer(serverId, row.MNvrIP, row.MNvrPort) == 1)
        m_Link.LoginServer(serverId);
    return 1;
}

int CMainFrame::UnInitServerMutual(int serverId)
{
    // -1 ends all links and a positive id only that one; 0 and other negative numbers change
    // nothing. The logout message is sent before the removal, while the server is still known to
    // the link.
    if (serverId == -1) {
        m_Link.LogoutAllServers();
        m_Link.UnInit();
    } else if (serverId > 0) {
        m_Link.SendLogoutMessageToServer(serverId);
        m_Link.RemoveServer(serverId);
    }
    return 1;
}

// ---- the control-message consumer ------------------------------------------------------

void CMainFrame::CtrlMsgThread()
{
    // The queue is polled: an empty one costs a 50 ms sleep, while waiting messages are handled
    // back to back. A popped message belongs to ProcessCtrlMessage, which frees it.
    while (m_bConsumerRunning) {
        ClientCtrlMsg *msg = (ClientCtrlMsg *)m_Context.CtrlMsgs().PopCtrlMsg();
        if (msg)
            ProcessCtrlMessage(msg);
        else
            SleepMs(kConsumerIdleMs);
    }
}

int CMainFrame::ServerIdOf(const ClientCtrlMsg *msg)
{
    // A message without a server id is matched by address and port. Callers must expect that no
    // server is found.
    if (msg->nServerID > 0)
        return msg->nServerID;
    return LocalDB().DBGetNvrIDByIPandPort(msg->szIP, msg->nPort);
}

// Maps a camera id of the sending server to the local channel id. enabled becomes true only when
// the channel row was read and has status 1, so callers can test it alone.
int CMainFrame::ChannelOfCamera(const ClientCtrlMsg *msg, int ipcId, bool *enabled)
{
    *enabled = false;
    int serverId = ServerIdOf(msg);
    if (serverId < 0)
        return -1;
    int channelId = LocalDB().DBGetNvrChannelIDByIpcIDandNvrID(ipcId, serverId);
    NvrChannelRow channel;
    memset(&channel, 0, sizeof channel);
    if (channelId > 0 && LocalDB().DBGetNvrChannelByID(channelId, &channel) == 0)
        *enabled = channel.MStatus == 1;
    return channelId;
}

void CMainFrame::FindOrAddLiveCamera(int channelId)
{
    camlink::CIpCameraManager *manager = LiveCameraManager();
    // Looking in the manager first spares a database read for each alarm of a camera that already
    // exists.
    if (!manager || manager->GetIpCamera(channelId))
        return;
    NvrChannelRow channel;
    memset(&channel, 0, sizeof channel);
    if (LocalDB().DBGetNvrChannelByID(channelId, &channel) != 0)
        return;
    // The row holds the name as UTF-8, while the manager is given wide characters.
    const std::wstring name = QString::fromUtf8(channel.MNvrIpcName).toStdWString();
    // Another thread may have made it meanwhile: the manager keeps one per id.
    if (!AddTileCamera(manager, channelId, name.c_str(), channel.MNvrIpcIp) && !manager->GetIpCamera(channelId))
        ClientDebugPrint(1, "alarm screen: camera of channel %d cannot be made", channelId);
}

int CMainFrame::ProcessCtrlMessage(ClientCtrlMsg *msg)
{
    if (!msg)
        return 0;
    // Before the views exist and once the close has begun nothing is kept.
    if (!m_Context.bCtrlMsgEnabled) {
        FreeClientCtrlMsg(msg);
        consumed = 1;
        return 0;
    }
    // This points into the message and may be used only until the free at the end. The cases leave
    // by break and not by return, so that the free is reached.
    const uint8_t *data = msg->pData;
    int len = msg->nLen;
    std::string ip = msg->szIP;
    int dialogServer = 0;
    switch (msg->nType) {
    case MSG_CTRL_IPC_CHANGED: {
        // One reload per burst: later notices wait for the pending one.
        int serverId = ServerIdOf(msg);
        if (serverId > 0 && MarkReloadPending(serverId))
            m_Devices.ReloadDevInfo(serverId);
        break;
    }
    case MSG_CTRL_PLAYBACK_OPENED: {
        PlaybackOpenedAnswer a;
        // The registration is asked first, so the answer is decoded only while the page is there.
        if (Registered(DialogSlot::PlaybackPage) && DecodePlaybackOpened(data, len, &a) == DECODE_OK)
            emit m_ServerEvents.playbackOpened(ServerIdOf(msg), a.nSlot, a.nView, 0);
        break;
    }
    case MSG_CTRL_SYNC_PLAYBACK_OPENED: {
        SyncPlaybackOpenedAnswer a;
        // One answer can carry several views, and each gets its own signal. The last argument is 1
        // here and 0 for a single playback. The loop relies on the decoder to keep nCount within
        // the entries.
        if (Registered(DialogSlot::PlaybackPage) && DecodeSyncPlaybackOpened(data, len, &a) == DECODE_OK)
            for (int i = 0; i < a.nCount; i++)
                emit m_ServerEvents.playbackOpened(ServerIdOf(msg), a.entries[i].nFirst, a.entries[i].nView, 1);
        break;
    }
    case MSG_CTRL_IPC_ALARM_START:
    case MSG_CTRL_IPC_ALARM_STOP: {
        ResultAnswer a;
        if (DecodeResultAnswer(data, len, &a) != DECODE_OK)
            break;
        bool enabled = false;
        // nValue is the camera's id on the sending server. Alarms of cameras without an enabled
        // local channel are ignored.
        int channelId = ChannelOfCamera(msg, a.nValue, &enabled);
        if (!enabled)
            break;
        bool start = msg->nType == MSG_CTRL_IPC_ALARM_START;
        // The device state is updated even without an alarm screen; only the signals below need
        // one.
        m_Devices.CameraAlarm(channelId, start ? 1 : 0);
        if (Registered(DialogSlot::AlarmScreen)) {
            if (start) {
                // The consumer only makes sure the camera exists; the alarm
                // screen looks it up on the UI thread when a tile shows it.
                FindOrAddLiveCamera(channelId);
                emit m_LiveEvents.motionAlarm(channelId);
            } else {
                emit m_LiveEvents.removePendingAlarm(channelId);
            }
        }
        break;
    }
    case MSG_CTRL_IPC_RECORD_STATE: {
        RecordStateAnswer a;
        bool enabled = false;
        if (DecodeRecordState(data, len, &a) != DECODE_OK)
            break;
        int channelId = ChannelOfCamera(msg, a.nIPCID, &enabled);
        // No dialog is asked for here: the state is kept for any enabled channel, whatever is
        // open.
        if (enabled)
            m_Devices.RecordState(channelId, a.nState);
        break;
    }
    case MSG_CTRL_PLAYBACK_STOP: {
        ResultAnswer a;
        if (Registered(DialogSlot::PlaybackPage) && DecodeResultAnswer(data, len, &a) == DECODE_OK)
            emit m_ServerEvents.playbackStop(a.nValue);
        break;
    }
    case MSG_CTRL_LOGIN_SUCCESS:
    case MSG_CTRL_LOGIN_FAIL: {
        bool accepted = msg->nType == MSG_CTRL_LOGIN_SUCCESS;
        // Only a success changes the device state, but both outcomes are reported to a registered
        // search or add dialog.
        if (accepted)
            m_Devices.NvrConnectNormal(msg->nServerID, ip, msg->nPort);
        if (Registered(DialogSlot::SrvSearchDlg) || Registered(DialogSlot::SrvAddDlg))
            emit m_ServerEvents.serverLoginResult(QString::fromUtf8(msg->szIP), msg->nPort, accepted ? 1 : 0);
        break;
    }
    case MSG_CTRL_SYNC_PLAYBACK_TIME: {
        PlaybackTimeAnswer a;
        if (Registered(DialogSlot::PlaybackPage) && DecodePlaybackTime(data, len, &a) == DECODE_OK)
            emit m_ServerEvents.playbackTime(a);
        break;
    }
    case MSG_CTRL_PARTITION_SCAN_DONE: {
        PartitionScanDoneAnswer a;
        // The answer only tells that a scan has ended. For MTotalDir the list itself is then read
        // from the database of the server that the current dialog belongs to.
        if (!Registered(DialogSlot::PlaybackPage) || !Registered(DialogSlot::CurDlg, &dialogServer) ||
            DecodePartitionScanDone(data, len, &a) != DECODE_OK || strcmp(a.szName, "MTotalDir") != 0)
            break;
        CServerDatabases::Handle db = GetServerDB(dialogServer, 0);
        char value[256] = {0};
        if (db && db->DBGetParam("MTotalDir", value) == 0)
            emit m_ServerEvents.diskList(dialogServer, QString::fromUtf8(value));
        break;
    }
    case MSG_CTRL_SERVER_DEAD:
        m_Devices.NvrReconnect(msg->nServerID, ip, msg->nPort);
        break;
    case MSG_CTRL_SERVER_INFO: {
        ServerInfoAnswer a;
        // Answers without a waiting dialog are dropped before the check, so m_nBadProbeAnswers
        // counts only unusable ones that a dialog was waiting for.
        if (!Registered(DialogSlot::CurDlg) && !Registered(DialogSlot::SrvSearchDlg))
            break;
        if (UsableServerInfo(data, len, &a))
            emit m_ServerEvents.probeAnswer(QString::fromUtf8(msg->szIP), a);
        else
            m_nBadProbeAnswers++;
        break;
    }
    case MSG_CTRL_SET_IPC_NETWORK_DONE: {
        ResultAnswer a;
        int dialogServer = 0;
        // The sender must be the server the dialog was opened for, and results other than 0 and -1
        // are not passed on.
        if (Registered(DialogSlot::CameraListDlg, &dialogServer) && dialogServer == ServerIdOf(msg) &&
            DecodeResultAnswer(data, len, &a) == DECODE_OK && (a.nValue == 0 || a.nValue == -1))
            emit m_ServerEvents.ipcNetworkDone(dialogServer, a.nValue);
        break;
    }
    case MSG_CTRL_SET_VIDEO_ENCODER_DONE: {
        ResultAnswer a;
        int dialogServer = 0;
        // Unlike the network case above, only the result 0 is signalled; any other result ends
        // here without a signal.
        if (Registered(DialogSlot::CameraSettingDlg, &dialogServer) && dialogServer == ServerIdOf(msg) &&
            DecodeResultAnswer(data, len, &a) == DECODE_OK && a.nValue == 0)
            emit m_ServerEvents.videoEncoderDone(dialogServer);
        break;
    }
    case MSG_CTRL_SERVER_PORT_CHANGED: {
        ServerPortChangedAnswer a;
        // Address and msg->nPort say which server is meant, and a.nPort is its new port. A nonzero
        // result leaves the devices as they are.
        if (DecodeServerPortChanged(data, len, &a) == DECODE_OK && a.nResult == 0)
            m_Devices.ServerPortChanged(ip, msg->nPort, a.nPort);
        break;
    }
    case MSG_CTRL_DEVICE_SEARCH_FINISH: {
        int dialogServer = 0;
        QObject *dialog = m_Context.dialogs.Get(DialogSlot::CameraSearchDlg, &dialogServer);
        ClientDebugPrint(1, "==ProcessCtrlMessage===MSG_CTRL_DEVICE_SEARCH_FINISH=msg: %p==dlg: %p=", (void *)msg,
                         (void *)dialog);
        // Another server's search result is not this dialog's.
        if (dialog && dialogServer == ServerIdOf(msg))
            emit m_ServerEvents.deviceSearchFinish(dialogServer);
        break;
    }
    case MSG_CTRL_ADD_NAS_DONE:
    case MSG_CTRL_MODIFY_NAS_DONE: {
        ResultAnswer a;
        // Adding and modifying end in the same signal, with nCode passed along beside the result.
        if (Registered(DialogSlot::NasUnitDlg) && DecodeResultAnswer(data, len, &a) == DECODE_OK)
            emit m_ServerEvents.nasSaveDone(ServerIdOf(msg), a.nCode, a.nValue);
        break;
    }
    case MSG_CTRL_DELETE_NAS_DONE:
    case MSG_CTRL_MAPPED_NAS_DONE:
    case MSG_CTRL_UNMAPPED_NAS_DONE: {
        ResultAnswer a;
        if (!Registered(DialogSlot::NasConfigDlg) || DecodeResultAnswer(data, len, &a) != DECODE_OK)
            break;
        // The three types share one decoding and differ only in the signal, so the last branch
        // stands for the unmapped one.
        if (msg->nType == MSG_CTRL_DELETE_NAS_DONE)
            emit m_ServerEvents.nasDeleteDone(ServerIdOf(msg), a.nValue);
        else if (msg->nType == MSG_CTRL_MAPPED_NAS_DONE)
            emit m_ServerEvents.nasMapDone(ServerIdOf(msg), a.nValue);
        else
            emit m_ServerEvents.nasUnmapDone(ServerIdOf(msg), a.nValue);
        break;
    }
    case MSG_CTRL_SET_AUTOLOGIN_DONE: {
        ResultAnswer a;
        if (Registered(DialogSlot::CurDlg) && DecodeResultAnswer(data, len, &a) == DECODE_OK)
            emit m_ServerEvents.autoLoginSet(a.nValue);
        break;
    }
    case MSG_CTRL_AUTOLOGIN_INFO: {
        AutoLoginInfoAnswer a;
        if (Registered(DialogSlot::CurDlg) && DecodeAutoLoginInfo(data, len, &a) == DECODE_OK)
            emit m_ServerEvents.autoLoginInfo(a);
        break;
    }
    case MSG_CTRL_LOGICAL_DRIVES: {
        LogicalDrivesAnswer a;
        if (Registered(DialogSlot::NasUnitDlg) && DecodeLogicalDrives(data, len, &a) == DECODE_OK)
            emit m_ServerEvents.logicalDrives(ServerIdOf(msg), a);
        break;
    }
    case MSG_CTRL_PRESET_LIST: {
        if (!Registered(DialogSlot::PresetDlg))
            break;
        // The decoded list lives on the heap and not on this thread's stack, and the pointer frees
        // it whether or not decoding succeeds.
        std::unique_ptr<PresetListAnswer> a(new PresetListAnswer());
        int rc = DecodePresetList(data, len, a.get());
        if (rc == DECODE_OK)
            emit m_ServerEvents.presetList(ServerIdOf(msg), *a);
        else
            ClientDebugPrint(1, "preset list from %s:%d refused: no series carries its total", msg->szIP, msg->nPort);
        break;
    }
    case MSG_CTRL_TOUR_LIST: {
        TourListAnswer a;
        if (Registered(DialogSlot::PatrolDlg) && DecodeTourList(data, len, &a) == DECODE_OK)
            emit m_ServerEvents.tourList(ServerIdOf(msg), a);
        break;
    }
    case MSG_CTRL_TOUR_POINTS: {
        TourPointsAnswer a;
        if (Registered(DialogSlot::EditPatrolDlg) && DecodeTourPoints(data, len, &a) == DECODE_OK)
            emit m_ServerEvents.tourPoints(ServerIdOf(msg), a);
        break;
    }
    case MSG_CTRL_SET_TOUR_DONE: {
        ResultAnswer a;
        // Success and failure are both passed on; nValue reaches the dialog unjudged.
        if (Registered(DialogSlot::EditPatrolDlg) && DecodeResultAnswer(data, len, &a) == DECODE_OK)
            emit m_ServerEvents.setTourDone(ServerIdOf(msg), a.nValue);
        break;
    }
    // An unknown type is not an error: the message is simply freed below.
    default:
        break;
    }
    FreeClientCtrlMsg(msg);
    // Set after the free, so a Close that sees it knows that one message is completely done with.
    consumed = 1;
    return 0;
}

} // namespace clientcore

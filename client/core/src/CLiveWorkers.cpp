/*
 * Runs the live view's two background threads: one loads views, serves queued removals and checks
 * connections, the other runs the storage pass and keeps the watchdog started. Both idle until
 * login succeeds and are paced by clocks that the options can replace. Start builds the connect
 * object and installs the removal hooks before the threads run, and Stop joins the threads before
 * it takes either away. RequestLoadViews only sets a flag, which the view thread picks up.
 * MakeLiveWorkers bundles all this with the camera layer and the storage.
 */
#include "CLiveWorkers.h"

#include <time.h>

#include "CMainFrame.h"
#include "CameraManagers.h"
#include "ClientDebugPrint.h"
#include "ClientSettings.h"
#include "LiveCameraLayer.h"
#include "LiveStorage.h"

namespace clientcore {

namespace {

class CRealTurnClock : public ILiveTurnClock {
public:
    // A full turn is 5 x 10 ms = 50 ms, the unit behind the tick counts in both threads.
    void Turn(const std::atomic<int> &run) override
    {
        // Five steps, so a close waits at most 10 ms for the turn to end.
        for (int i = 0; i < 5 && run.load(); i++) {
            struct timespec t = {0, 10 * 1000000L};
            nanosleep(&t, nullptr);
        }
    }
};

int OpenerCount(CMainFrame &frame, int asked)
{
    // The option wins over the stored parameter, and the built-in default serves when neither
    // gives a positive number.
    if (asked > 0)
        return asked;
    int value = 0;
    if (frame.LocalDB().DBGetParamInt("MLiveOpenThreads", &value) == 0 && value > 0)
        return value;
    return CLiveConnect::DEFAULT_OPENERS;
}

} // namespace

// Both clock pointers can fall back to m_pRealClock, so the class must declare that member before
// them.
CLiveWorkers::CLiveWorkers(CMainFrame &frame, ILivePanes &panes, ILiveCameraLayer &cameras,
                           const LiveWorkersOptions &options)
    : m_Frame(frame), m_Panes(panes), m_Cameras(cameras), m_Options(options), m_pRealClock(new CRealTurnClock),
      m_pViewClock(options.viewClock ? options.viewClock : m_pRealClock.get()),
      m_pTaskClock(options.taskClock ? options.taskClock : m_pRealClock.get()), m_Watchdog(options.watchdogOptions)
{
}

CLiveWorkers::~CLiveWorkers()
{
    Stop();
}

void CLiveWorkers::Start()
{
    // m_pConnect stays set until Stop has finished, so a second Start does nothing while the first
    // is in effect.
    if (m_bRun.load() || m_pConnect)
        return;
    LiveConnectParts parts{m_Frame.Context(), m_Frame.LocalDB(), m_Frame.Databases(), m_Frame.Retries(),
                           m_Frame.Removals(),  m_Frame.Context().QmLog(), m_Frame.LiveEvents(), m_Cameras,
                           m_Panes};
    m_pConnect.reset(new CLiveConnect(parts, OpenerCount(m_Frame, m_Options.openers)));
    LiveRemovalHooks hooks;
    hooks.paneWork = [this](int kind, int id) { return PaneWork(kind, id); };
    // Called once PaneWork has emptied the panes and left the channel on hold. The camera is
    // deleted under m_CameraLock, and only then is the hold released, so no open can meet a
    // half-removed camera.
    hooks.cameraGone = [this](int channelId) {
        {
            std::lock_guard<std::mutex> hold(m_CameraLock);
            m_Cameras.DelCamera(channelId);
        }
        m_pConnect->Release(channelId);
    };
    m_Frame.Removals().SetHooks(hooks);
    // The hooks and this flag come before the threads, which would otherwise serve removals
    // without hooks or leave their loops at once.
    m_bRun = 1;
    m_TaskThread = std::thread([this] { LiveTaskThread(); });
    m_ViewThread = std::thread([this] { LiveViewThread(); });
}

void CLiveWorkers::Stop()
{
    m_bRun = 0;
    // An open in progress gives up first, so the join below is short.
    if (m_pConnect)
        m_pConnect->Stop();
    if (m_ViewThread.joinable())
        m_ViewThread.join();
    if (m_TaskThread.joinable())
        m_TaskThread.join();
    if (m_pConnect) {
        // The hooks use m_pConnect, so they are taken out before it is destroyed. Both threads,
        // which use it too, have been joined by now.
        m_Frame.Removals().SetHooks(LiveRemovalHooks());
        m_pConnect.reset();
    }
    // This comes last, because the task thread could have started the watchdog again while it
    // still ran.
    m_Watchdog.Stop();
}

void CLiveWorkers::RequestLoadViews()
{
    m_bLoadViews = 1;
}

int CLiveWorkers::GetRetryNum(int channelId)
{
    return m_Frame.Retries().GetRetryNum(channelId);
}

bool CLiveWorkers::PaneWork(int kind, int id)
{
    switch (kind) {
    case 1: {
        // No open of the camera may run while its object goes.
        m_pConnect->HoldChannel(id);
        bool done = m_Panes.RunOnUiThread([this, id] { m_Panes.RemoveChannelFromPanes(id); }, m_bRun);
        // On success the hold stays until cameraGone releases it after the delete. On failure the
        // camera is kept, so it must be possible to open it again.
        if (!done)
            m_pConnect->Release(id);
        return done;
    }
    case 0:
        return m_Panes.RunOnUiThread([this, id] { m_Panes.RemoveServerFromTree(id); }, m_bRun);
    case -1:
        return m_Panes.RunOnUiThread([this, id] { m_Panes.RemoveGroupFromTree(id); }, m_bRun);
    default:
        return false;
    }
}

void CLiveWorkers::LiveViewThread()
{
    CClientContext &context = m_Frame.Context();
    long tick = 1;
    while (m_bRun.load()) {
        viewTurns++;
        if (context.bLoginSuccess.load() == 0) {
            m_pViewClock->Turn(m_bRun);
            continue;
        }
        // The exchange clears the request as it is taken, so one made during LoadViews is served
        // on a later turn and not lost.
        if (m_bLoadViews.exchange(0)) {
            ClientDebugPrint(1, "===============Live Load View Start");
            m_pConnect->LoadViews(m_bRun);
            ClientDebugPrint(1, "===============Live Load View End");
            if (m_bRun.load())
                m_pConnect->CheckConnect(0);
        }
        if (m_bRun.load() && !m_Frame.Removals().Empty())
            m_Frame.Removals().Serve();
        if (m_bRun.load() && m_bLoadViews.load() == 0) {
            // At 50 ms a turn this comes about every 5 seconds. A waiting load request skips the
            // check and does not advance the tick.
            if (tick % 100 == 0)
                m_pConnect->CheckConnect(1);
            tick++;
        }
        m_pViewClock->Turn(m_bRun);
    }
    ClientDebugPrint(1, "==========CheckConnect end==========");
}

void CLiveWorkers::LiveTaskThread()
{
    CClientContext &context = m_Frame.Context();
    long storageTick = 1, watchdogTick = 1;
    // Runs once on this thread, without waiting for login, so it does not hold up Start.
    if (m_Options.storageStart)
        m_Options.storageStart();
    while (m_bRun.load()) {
        taskTurns++;
        if (context.bLoginSuccess.load() == 0) {
            m_pTaskClock->Turn(m_bRun);
            continue;
        }
        // The storage tick stands still while a load request is waiting; otherwise a pass comes
        // about every 5 seconds.
        if (m_bLoadViews.load() == 0) {
            if (storageTick % 100 == 0 && m_Options.storagePass)
                m_Options.storagePass();
            storageTick++;
        }
        // With 50 ms turns this is about every 10 seconds. While the watchdog is alive the call
        // starts nothing, so it serves as the restart check.
        if (watchdogTick % 200 == 0 && m_Options.watchdog)
            LaunchWatchdog();
        watchdogTick++;
        m_pTaskClock->Turn(m_bRun);
    }
}

void CLiveWorkers::LaunchWatchdog()
{
    std::string user, password;
    if (!m_Frame.Context().LoginAccount(&user, &password))
        return;
    m_Watchdog.LaunchWatchdog(user, password);
    password.assign(password.size(), '\0');
}

namespace {

// The workers over the live camera manager, which they own the adapter of.
class CLiveWorkersOnManager : public ILiveWorkers {
public:
    // m_pCameras is declared first because the workers and the storage both refer to it. Options
    // runs before m_Storage exists, which works because its lambdas only keep this and are not
    // called until the task thread runs.
    CLiveWorkersOnManager(CMainFrame &frame, ILivePanes &panes)
        : m_pCameras(LiveCameraLayerOf(LiveCameraManager())), m_Workers(frame, panes, *m_pCameras, Options()),
          m_Storage(LiveStorageParts{frame.LocalDB(), *m_pCameras, frame.LiveEvents(),
                                     frame.Context().currentRecordDrive, frame.Context().bToolbarWide,
                                     &m_Workers.CameraLock()},
                    StorageOptions())
    {
    }
    // The pass may be running: the workers stop before the storage goes.
    ~CLiveWorkersOnManager() override { m_Workers.Stop(); }
    LiveWorkersOptions Options()
    {
        LiveWorkersOptions o;
        o.watchdog = ReadClientWatchdogEnabled();
        o.storageStart = [this] { m_Storage.ChooseRecordDrive(); };
        o.storagePass = [this] { m_Storage.OpenMainThread(); };
        return o;
    }
    LiveStorageOptions StorageOptions()
    {
        LiveStorageOptions o;
        // The stage is asked for at each call and not copied now, when no connect object has been
        // made yet.
        o.stage = [this] { return m_Workers.Connect().stage.load(); };
        return o;
    }
    void Start() override { m_Workers.Start(); }
    void Stop() override { m_Workers.Stop(); }
    void RequestLoadViews() override { m_Workers.RequestLoadViews(); }
    int GetRetryNum(int channelId) override { return m_Workers.GetRetryNum(channelId); }

private:
    std::unique_ptr<ILiveCameraLayer> m_pCameras;
    CLiveWorkers m_Workers;
    CLiveStorage m_Storage;
};

} // namespace

std::unique_ptr<ILiveWorkers> MakeLiveWorkers(CMainFrame &frame, ILivePanes &panes)
{
    return std::make_unique<CLiveWorkersOnManager>(frame, panes);
}

} // namespace clientcore

// The live page's workers: LiveViewThread (the views' loading, the removal
// queue served first, the connection check every 100 turns) and
// LiveTaskThread (the storage pass every 100 turns, the watchdog every 200),
// both in 50 ms turns on an injected clock, under one run flag.
//
// The page starts them when it is made and stops them before it goes (Stop:
// the run flag cleared, every open in progress stopped, both threads and the
// openers joined, the watchdog ended). Neither thread touches a widget.
#ifndef CLIENTCORE_CLIVEWORKERS_H
#define CLIENTCORE_CLIVEWORKERS_H

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "CLiveConnect.h"
#include "CLiveWatchdog.h"
#include "LivePanes.h"

namespace clientcore {

class CMainFrame;
class ILiveCameraLayer;

// One turn of a worker: 50 ms, or less when run is cleared.
class ILiveTurnClock {
public:
    virtual ~ILiveTurnClock() = default;
    virtual void Turn(const std::atomic<int> &run) = 0;
};

struct LiveWorkersOptions {
    int openers = 0;                          // 0: the setting "MLiveOpenThreads", else 8
    ILiveTurnClock *viewClock = nullptr;      // NULL: real 50 ms turns
    ILiveTurnClock *taskClock = nullptr;
    std::function<void()> storageStart;       // once, as the task worker starts: the record root's choice
    std::function<void()> storagePass;        // the recording storage's housekeeping
    bool watchdog = true;
    LiveWatchdogOptions watchdogOptions;
};

class CLiveWorkers : public ILiveWorkers {
public:
    // frame, panes and cameras outlive Stop().
    CLiveWorkers(CMainFrame &frame, ILivePanes &panes, ILiveCameraLayer &cameras,
                 const LiveWorkersOptions &options = LiveWorkersOptions());
    ~CLiveWorkers() override;

    void Start() override;
    void Stop() override;
    void RequestLoadViews() override;
    int GetRetryNum(int channelId) override;

    CLiveConnect &Connect() { return *m_pConnect; }
    CLiveWatchdog &Watchdog() { return m_Watchdog; }
    // Held while a camera object goes and while the storage pass uses them.
    std::mutex &CameraLock() { return m_CameraLock; }
    // Worker turns counted so far (tests).
    std::atomic<long> viewTurns{0};
    std::atomic<long> taskTurns{0};

private:
    void LiveViewThread();
    void LiveTaskThread();
    void LaunchWatchdog();
    bool PaneWork(int kind, int id);

    CMainFrame &m_Frame;
    ILivePanes &m_Panes;
    ILiveCameraLayer &m_Cameras;
    LiveWorkersOptions m_Options;
    std::unique_ptr<ILiveTurnClock> m_pRealClock;
    ILiveTurnClock *m_pViewClock;
    ILiveTurnClock *m_pTaskClock;
    std::unique_ptr<CLiveConnect> m_pConnect;
    CLiveWatchdog m_Watchdog;
    std::mutex m_CameraLock;
    std::atomic<int> m_bRun{0};
    std::atomic<int> m_bLoadViews{0};
    std::thread m_ViewThread;
    std::thread m_TaskThread;
};

} // namespace clientcore

#endif

// Start and stop of the server, its worker threads, and the network wait.
#include "CNVRControl.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>

#include "CClientMutualModule.h"
#include "CIPCControlModule.h"
#include "CLanguage.h"
#include "CMySQLConfig.h"
#include "CPlayBackModule.h"
#include "CQMLogModule.h"
#include "CSmtp.h"
#include "DebugLog.h"
#include "LiveTransmit.h"
#include "MailQueuePolicy.h"
#include "NasMounter.h"
#include "ServerSettings.h"
#include "SrvCtrlQueue.h"
#include "StreamrelayNames.h"

// Filled by WaitForNetWork with the address as text, always terminated; it keeps its old value
// when no address is found.
char g_szServerIP[256];
// Shared by the camera and playback modules. InitControl starts it before either module exists,
// and it is freed only after both are gone.
CLiveTransmit g_LiveTransmit;

namespace {
ServerMessageBox g_MessageBox = NULL;

// Turns each wide character into one to four UTF-8 bytes by its size: the first byte carries the
// length mark and the top bits, each later one 0x80 plus six bits. U+00E9 gives C3 A9, U+20AC
// gives E2 82 AC. A NULL pointer gives an empty string.
std::string Utf8(const wchar_t *w)
{
    std::string out;
    for (; w && *w; w++) {
        unsigned c = (unsigned)*w;
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xF0 | (c >> 18));
            out += (char)(0x80 | ((c >> 12) & 0x3F));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}
} // namespace

// Passing NULL sends later messages to the debug log again.
void SetServerMessageBox(ServerMessageBox show)
{
    g_MessageBox = show;
}

// Looks up both texts by id, with the given defaults, and hands them over as UTF-8. Without a box
// only the text is logged; the caption is dropped.
void ShowServerMessage(const wchar_t *id, const wchar_t *def, const wchar_t *captionId, const wchar_t *captionDef)
{
    wchar_t text[512], caption[128];
    CLanguage::GetPromptString(id, text, 512, def);
    CLanguage::GetPromptString(captionId, caption, 128, captionDef);
    std::string t = Utf8(text), c = Utf8(caption);
    // The program's box writes the text to the log itself.
    if (g_MessageBox)
        g_MessageBox(t.c_str(), c.c_str());
    else
        WriteDebugLog("message box: %s", t.c_str());
}

namespace {

void SleepMs(int ms)
{
    // The nanosecond part must stay below one second, hence the split: 1500 ms becomes 1 s and
    // 500000000 ns. A signal may end the sleep early, which the polling loops tolerate.
    struct timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&ts, NULL);
}

void Step(const char *step)
{
    cv_debug_print("[QMNVR Server]=============InitControl==========%s==============", step);
}

// Blocks until the thread returns, so the caller clears that thread's run flag first. A NULL
// handle is skipped, and the handle is set to NULL so that a second call does nothing.
void JoinAndFree(cv_thread_t **thread)
{
    if (*thread) {
        cv_thread_join(*thread);
        cv_free(*thread);
        *thread = NULL;
    }
}

} // namespace

// Returns 1 on success and 0 on failure, unlike the neighbouring methods, where 0 means success.
// The overload it calls does the waiting, with the number of tries taken from the settings.
int WaitForNetWork()
{
    const ServerSettings &s = GetServerSettings();
    std::string address;
    if (!WaitForNetWork(s.networkWaitTries, s.allowLoopback, &address))
        return 0;
    cv_debug_print("====Server WaitForNetWork try get Ip %s", address.c_str());
    // An address longer than 255 characters is cut here, so the second log line shows what was
    // really kept.
    snprintf(g_szServerIP, sizeof g_szServerIP, "%s", address.c_str());
    cv_debug_print("====Server WaitForNetWork finally get Ip %s", g_szServerIP);
    return 1;
}

// Asks for the address again instead of using g_szServerIP. Needs an open database; with no
// address the stored MServerIP stays as it was and -1 is returned.
int SaveServerIP()
{
    std::string address = FirstHostAddress(GetServerSettings().allowLoopback);
    if (address.empty())
        return -1;
    g_DBConfig.DBSetParam("MServerIP", address.c_str());
    return 0;
}

// Starts nothing. The NULL handles and zero pids set here are what the stop paths read as "not
// running".
CNVRControl::CNVRControl()
    : m_bProcessMsgRun(0), m_bOnTimerRun(0), m_bOnvifInfoRun(0), m_hQueueMutex(NULL), m_bMailRun(0),
      m_bMailStop(0), m_hMailThread(NULL), m_hNasMapThread(NULL), m_IPCControl(NULL), m_pClientMutual(NULL),
      m_hOnvifInfoThread(NULL), m_hProcessMsgThread(NULL), m_hOnTimerThread(NULL), m_PlayBackModule(NULL),
      m_bInited(0), m_pUserList(NULL), m_hUserListMutex(NULL), m_pNoticeClients(NULL),
      m_MailPolicy(new MailQueuePolicy()), m_DdnsPid(0), m_WatchdogPid(0), m_FtpPid(0)
{
    m_Smtp.reset(new CSmtp());
    memset(m_szMailBody, 0, sizeof m_szMailBody);
}

CNVRControl::~CNVRControl()
{
    // UninitControl does not end the dynamic DNS client and returns early when the server never
    // came up, so the client is ended here first.
    RunDDNS(1);
    UninitControl();
}

// Brings the parts up in order of need: network, database, RTSP server, camera and playback
// modules, client module, users, threads, companion programs. Returns 0 when running; -1 on a
// failed step or when already started.
int CNVRControl::InitControl()
{
    Step("1");
    if (m_bInited)
        return -1;
    if (!WaitForNetWork()) {
        ShowServerMessage(L"100102", L"Network initialization failed!\n", L"100103", L"Error\n");
        // A start without network is a failed start: the caller reports it.
        return -1;
    }

    // Up to here nothing has been created, so the failing returns for network and database need no
    // teardown.
    Step("2");
    ServerDBSettings db = ServerDBSettingsFromEnvironment();
    if (!g_DBConfig.Open(db)) {
        Step("3");
        cv_debug_print("===========connect=DB=fail========\n");
        WriteDebugLog("InitControl: connect database %s:%s failed", db.host.c_str(), db.port.c_str());
        return -1;
    }
    Step("3");

    Step("4");
    SaveServerIP();
    Step("5");
    g_DBConfig.DBClearIpcInfo();
    Step("6");
    // A port that cannot be served leaves the server without live streams
    // but does not stop the start.
    if (g_LiveTransmit.Init(GetServerSettings().rtspPort) != 0)
        WriteDebugLog("InitControl: RTSP server on port %d not started", GetServerSettings().rtspPort);
    Step("7");
    m_IPCControl = new CIPCControlModule(this);
    // The stream server and the hooks are handed over before Init, so the module already has them
    // when it starts its work.
    m_IPCControl->SetLiveTransmit(&g_LiveTransmit);
    m_IPCControl->SetHooks(CameraHooks());
    Step("7.5");
    m_IPCControl->Init();
    Step("8");
    m_PlayBackModule = new CPlayBackModule(&g_LiveTransmit, &g_CtrlMsgContainer, &g_DBConfig);
    Step("9");
    m_PlayBackModule->Init();
    Step("10");
    m_pClientMutual = new CClientMutualModule();
    Step("11");
    // From here a failure must undo the RTSP server and both media modules. UninitControl cannot
    // do it, because m_bInited is still 0.
    if (m_pClientMutual->Init() != 0) {
        Step("12");
        TearDownAfterClientModuleFailure();
        return -1;
    }
    // Until this call the camera hooks find a NULL pointer and drop their notices, so no notice
    // reaches a client module that has not finished its Init.
    SetNoticeClients(m_pClientMutual);

    Step("13");
    m_pUserList = (cv_list_t *)cv_malloc(sizeof(cv_list_t));
    m_hUserListMutex = cv_mutex_create();
    m_hQueueMutex = cv_mutex_create();
    int count = 0;
    // Users with an empty password get the configured default, in the list and in the database.
    // This comes before AddRTSPUsers, which takes the passwords from the same list.
    if (g_DBConfig.DBGetAllUser(m_pUserList, m_hUserListMutex, &count) == 0) {
        const std::string &def = GetServerSettings().defaultUserPassword;
        cv_list_iter_t it;
        for (UserInfo *u = (UserInfo *)cv_list_first(m_pUserList, &it); u; u = (UserInfo *)cv_list_next(&it)) {
            if (u->MPassword[0] == '\0') {
                snprintf(u->MPassword, sizeof u->MPassword, "%s", def.c_str());
                g_DBConfig.DBModifyUserByID(u->MUserID, u);
            }
        }
    }

    Step("14");
    AddRTSPUsers();

    Step("15");
    // Each run flag is set before its thread is created: the loop tests the flag on entry, and a
    // thread that saw 0 would return at once.
    m_bProcessMsgRun = 1;
    m_hProcessMsgThread = cv_thread_create(0, ProcessMsgThread, this);
    m_bOnTimerRun = 1;
    m_hOnTimerThread = cv_thread_create(0, OnTimerThread, this);
    m_bOnvifInfoRun = 1;
    m_hOnvifInfoThread = cv_thread_create(0, OnvifInfoThread, this);
    m_bMailStop = 0;
    m_bMailRun = 1;
    m_hMailThread = cv_thread_create(0, MailThread, this);
    m_hNasMapThread = cv_thread_create(0, ReconnectNasMapThread, this);

    Step("16");
    PartitionScan();
    Step("17");
    // Every failing return lies above, so a failed start leaves no companion program behind. Their
    // own failures are logged or ignored and do not fail the start.
    RunDDNS(0);
    Step("18");
    StartWatchdog();
    StartFtpService();
    Step("19");
    // Set last, because it is what allows UninitControl to run, and that method uses the modules,
    // threads, list and mutexes made above.
    m_bInited = 1;
    WriteDebugLog("server started: protocol port %d", m_pClientMutual->GetPort());
    return 0;
}

// Undoes a start that stopped at the client module. Worker threads, user list and mutexes do not
// exist yet, so only the modules, the RTSP server and the database are released. Both media
// modules must exist, as they are used without a check.
void CNVRControl::TearDownAfterClientModuleFailure()
{
    delete m_pClientMutual;
    m_pClientMutual = NULL;
    m_bProcessMsgRun = 0;
    m_bOnTimerRun = 0;
    m_bOnvifInfoRun = 0;
    m_bMailStop = 1;
    m_bMailRun = 0;
    // The camera and playback modules stop before the RTSP server is freed:
    // see StopMediaModulesAndRtspServer.
    StopMediaModulesAndRtspServer("CIPCControlModule InitControl() CNVRControl::g_LiveTransmit.Free()... ");
    g_DBConfig.Close();
}

void CNVRControl::StopMediaModulesAndRtspServer(const char *freeLine)
{
    // Each module unpublishes its sessions from the running RTSP server before
    // it deletes what they read from, and its threads are joined there. Only
    // then is the server freed: a publish or unpublish from a camera or
    // playback thread while the server is being freed would wait on a loop
    // that is gone.
    cv_debug_print("UninitControl: camera module");
    m_IPCControl->Uninit();
    delete m_IPCControl;
    m_IPCControl = NULL;

    cv_debug_print("UninitControl: playback module");
    m_PlayBackModule->Uninit();
    delete m_PlayBackModule;
    m_PlayBackModule = NULL;

    g_LiveTransmit.Free();
    WriteDebugLog("%s", freeLine);
}

// Stops in an order where nothing still running can reach what is being freed. Returns -1 without
// touching anything when the server is not up, so a second call is harmless.
int CNVRControl::UninitControl()
{
    if (!m_bInited)
        return -1;
    cv_debug_print("==============StartExit================\n");

    // The client module stops first, so no new control message is queued;
    // the object itself goes only after every thread that may call its
    // senders (the control thread, the camera and playback modules) has ended.
    cv_debug_print("UninitControl: client module");
    // Waits for a notice being sent at this moment, as the hooks hold the same lock; afterwards no
    // hook can reach the client module.
    SetNoticeClients(NULL);
    m_pClientMutual->Uninit();

    cv_debug_print("UninitControl: control-message thread");
    m_bProcessMsgRun = 0;
    // The thread looks at its flag between messages, so the join may last as long as the message
    // being handled. What is left in the queue is cleared next.
    JoinAndFree(&m_hProcessMsgThread);
    // Requests still queued belong to clients of this run: drop them.
    g_CtrlMsgContainer.ClearCtrlMsg();

    cv_debug_print("UninitControl: ONVIF-info thread");
    m_bOnvifInfoRun = 0;
    // This thread empties its camera queue before it looks at the flag again, so ids already
    // queued are still loaded before the join returns.
    JoinAndFree(&m_hOnvifInfoThread);

    cv_debug_print("UninitControl: timer thread");
    m_bOnTimerRun = 0;
    JoinAndFree(&m_hOnTimerThread);

    cv_debug_print("UninitControl: mail thread");
    // m_bMailStop ends the pass after the current mail; m_bMailRun ends the loop and is also the
    // run flag given to the SMTP client. The join waits for both to be noticed.
    m_bMailStop = 1;
    m_bMailRun = 0;
    JoinAndFree(&m_hMailThread);

    cv_debug_print("UninitControl: NAS reconnect thread");
    JoinAndFree(&m_hNasMapThread);

    // The watchdog first: it must not start the server again while it stops.
    cv_debug_print("UninitControl: watchdog");
    KillWatchdog();
    StopFtpService();

    StopMediaModulesAndRtspServer("CIPCControlModule CNVRControl::UninitControl g_LiveTransmit.Free()... ");
    // Play-time and end notices the playback module queued after the
    // control thread stopped have no one to go to.
    g_CtrlMsgContainer.ClearCtrlMsg();

    delete m_pClientMutual;
    m_pClientMutual = NULL;

    cv_debug_print("UninitControl: user list");
    // The threads and modules are gone by now, so the list is freed without taking its mutex.
    cv_list_free(m_pUserList);
    m_pUserList = NULL;
    cv_mutex_destroy(m_hUserListMutex);
    m_hUserListMutex = NULL;
    // The list owns its entries, so each is freed before the pointers are cleared.
    for (FileForDel *f : m_FileDelList)
        cv_free(f);
    m_FileDelList.clear();
    m_IpcInfoList.clear();
    cv_mutex_destroy(m_hQueueMutex);
    m_hQueueMutex = NULL;

    cv_debug_print("UninitControl: database");
    g_DBConfig.Close();
    m_bInited = 0;
    WriteDebugLog("server stopped");
    return 0;
}

// The lock makes the change wait for a hook that is sending, so the old module can be stopped once
// this returns.
void CNVRControl::SetNoticeClients(CClientMutualModule *clients)
{
    std::lock_guard<std::mutex> lock(m_NoticeLock);
    m_pNoticeClients = clients;
}

// Builds the callbacks through which the camera module reports to clients and logs. Two of them
// hold this object's pointer, so the object must outlive the camera module.
CameraModuleHooks CNVRControl::CameraHooks()
{
    CameraModuleHooks hooks;
    hooks.notify = [this](int code, int ipcId, int state) {
        // Held across the send as well as the check; otherwise the client module could be taken
        // away between the two.
        std::lock_guard<std::mutex> lock(m_NoticeLock);
        if (!m_pNoticeClients)
            return;
        SrvCtrlMsg msg;
        // Fields not set below go out as zero. For a record state that includes nCommand, the
        // state itself being passed as a separate argument.
        memset(&msg, 0, sizeof msg);
        msg.nIPCID = ipcId;
        if (code == CAMERA_NOTICE_ALARM_START) {
            msg.nCommand = SRV_CTRL_ALARM_START;
            m_pNoticeClients->SendAlarmStartToAll(&msg);
        } else if (code == CAMERA_NOTICE_ALARM_STOP) {
            msg.nCommand = SRV_CTRL_ALARM_STOP;
            m_pNoticeClients->SendAlarmStopToAll(&msg);
        } else if (code == CAMERA_NOTICE_RECORD_STATE) {
            m_pNoticeClients->SendRecordStateToAll(&msg, state);
        }
    };
    hooks.alarmLog = [](const char *cameraName, int source) {
        // Only source 1 is written as 1; every other value becomes 0. A NULL camera name is logged
        // as an empty one.
        g_LogModule.WriteAlarmLog(cameraName ? cameraName : "", source == 1 ? 1 : 0);
    };
    hooks.operationLog = [](int fun, const char *detail, const char *user) {
        g_LogModule.WriteLog(LOG_TYPE_OPERATION, fun, LOG_OBJ_CAMERA, detail ? detail : "", user);
    };
    hooks.searchFinished = [this](int clientId) {
        std::lock_guard<std::mutex> lock(m_NoticeLock);
        if (!m_pNoticeClients)
            return;
        SrvCtrlMsg msg;
        memset(&msg, 0, sizeof msg);
        msg.nCommand = SRV_CTRL_DEVICE_SEARCH;
        // The finish notice carries the id of the client given by the camera module, unlike the
        // notices above, which go to all.
        msg.nClientID = clientId;
        m_pNoticeClients->SendDeviceSearchFinish(&msg);
    };
    return hooks;
}

// Gives every user in the list to the RTSP server. Without the mutex, so before the list is made
// or after it is freed, it does nothing and still returns 0.
int CNVRControl::AddRTSPUsers()
{
    if (!m_hUserListMutex)
        return 0;
    cv_mutex_lock(m_hUserListMutex);
    cv_list_iter_t it;
    for (UserInfo *u = (UserInfo *)cv_list_first(m_pUserList, &it); u; u = (UserInfo *)cv_list_next(&it))
        g_LiveTransmit.AddRTSPUser(u->MUsername, u->MPassword);
    cv_mutex_unlock(m_hUserListMutex);
    return 0;
}

// ---- worker threads ------------------------------------------------------------

void *CNVRControl::ProcessMsgThread(void *self)
{
    CNVRControl *c = (CNVRControl *)self;
    while (c->m_bProcessMsgRun) {
        if (g_CtrlMsgContainer.GetCtrlMsgCount() != 0) {
            SrvCtrlMsg *msg = (SrvCtrlMsg *)g_CtrlMsgContainer.PopCtrlMsg();
            if (msg) {
                c->ProcessCtrlMessage(msg);
                // A popped message belongs to this thread, so it is freed here once handled;
                // ProcessCtrlMessage must not keep the pointer.
                cv_free(msg);
            }
        } else {
            SleepMs(50);
        }
    }
    return NULL;
}

void *CNVRControl::OnTimerThread(void *self)
{
    CNVRControl *c = (CNVRControl *)self;
    int ticks = 0;
    // Ticks on absolute times, so the watchdog check keeps its 5 s however
    // long a tick's work took.
    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (c->m_bOnTimerRun) {
        next.tv_nsec += 50 * 1000000L;
        // Carries into the seconds, as the call needs nanoseconds below 1000000000: 980000000 plus
        // 50000000 becomes one second more and 30000000.
        if (next.tv_nsec >= 1000000000L) {
            next.tv_sec++;
            next.tv_nsec -= 1000000000L;
        }
        // A signal ends the sleep early; since the target is an absolute time, repeating the call
        // does not lengthen the tick.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL) == EINTR) {
        }
        // Ticks missed (a suspended machine) are skipped, not made up in a burst.
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec > next.tv_sec + 1)
            next = now;
        ticks++;
        // 200 ticks of 50 ms make 10 s. The reset to 0 still passes the next test, so the watchdog
        // is checked at tick 100 and again at 200, every 5 s.
        if (ticks % 200 == 0) {
            g_LogModule.DeleteOldLogs();
            ticks = 0;
        }
        if (ticks % 100 == 0) {
            c->CheckWatchdog();
            c->CheckCompanions();
        }
    }
    return NULL;
}

void *CNVRControl::OnvifInfoThread(void *self)
{
    CNVRControl *c = (CNVRControl *)self;
    while (c->m_bOnvifInfoRun) {
        for (;;) {
            // The mutex covers only taking the id, so others can queue cameras while the slow
            // ONVIF request runs unlocked.
            cv_mutex_lock(c->m_hQueueMutex);
            bool empty = c->m_IpcInfoList.empty();
            int id = 0;
            if (!empty) {
                id = c->m_IpcInfoList.front();
                c->m_IpcInfoList.pop_front();
            }
            cv_mutex_unlock(c->m_hQueueMutex);
            if (empty)
                break;
            if (c->m_IPCControl)
                c->m_IPCControl->LoadIpcInfoByOnvif(id);
        }
        // Runs once per round, after the camera queue is empty, so a long queue delays the
        // deleting of files.
        c->DeleteQueuedRecordFiles();
        SleepMs(50);
    }
    return NULL;
}

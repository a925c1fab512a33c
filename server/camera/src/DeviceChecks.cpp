// The device search for clients (qmonvifsearch) and the ONVIF credential
// checks of qmonvifcheck, on a worker of their own.
#include <string.h>

#include "CDevfinder.h"
#include "CIPCControlModule.h"
#include "CMySQLConfig.h"
#include "DebugLog.h"
#include "OnvifLink.h"
#include "OnvifRules.h"

using namespace camera;

// Replaces the rows of qmonvifsearch with what one network search finds. Returns 0 only when at
// least one device was found.
int CIPCControlModule::SearchDevice(const SrvCtrlMsg *msg)
{
    cv_debug_print("==========Start==Search==Device============\n");
    int rc = -1;
    // Emptied first, so that devices of an earlier search do not mix with the new ones; if that
    // fails, no search is made.
    if (g_DBConfig.DBDeleteAllOnvifSearch() != 0) {
        WriteDebugLog("SearchDevice: qmonvifsearch could not be emptied; no search");
    } else {
        CDevfinder finder;
        QmDeviceList *list = nullptr;
        int count = 0;
        if (finder.LoadDevice(&list, &count, 2, 5) == 0 && count > 0) {
            cv_debug_print("====Record=all=the=ipc=into=DB===start=\n");
            for (int i = 0; i < count; i++) {
                OnvifSearchInfo row;
                memset(&row, 0, sizeof row);
                cv_strncpy(row.MOnvifIP, list[i].szIP, sizeof row.MOnvifIP);
                row.MOnvifPort = list[i].nPort;
                // A device that reports no model is listed under its name.
                cv_strncpy(row.MModel, list[i].szModel[0] ? list[i].szModel : list[i].szName, sizeof row.MModel);
                cv_strncpy(row.MMac, list[i].szMac, sizeof row.MMac);
                g_DBConfig.DBAddOnvifSearch(&row);
            }
            // Set after the last row is written, so whoever sees the flag finds the list filled.
            g_DBConfig.DBSetParamInt("MDeviceSearch", 1);
            rc = 0;
        }
        WriteDebugLog("SearchDevice: %d devices found", rc == 0 ? count : 0);
        finder.DeleteData(list);
    }
    // The client's wait ends also when nothing was found.
    if (msg && m_Hooks.searchFinished)
        m_Hooks.searchFinished(msg->nClientID);
    return rc;
}

// Tells whether a camera's media service opens with these credentials, and gives its model if it
// can be read. A failed model read still counts as success and leaves szModel empty.
int CIPCControlModule::CheckOnvifInfo(const char *szIP, int nPort, const char *szUser, const char *szPassword,
                                      char *szModel, int nModelSize)
{
    // Emptied before the first return, so a failed check does not leave old text with the caller.
    if (szModel && nModelSize > 0)
        szModel[0] = 0;
    std::string service = OnvifServiceUrl(szIP, nPort);
    if (service.empty()) {
        WriteDebugLog("[CheckOnvifInfo] not a camera address, IP:%s", szIP ? szIP : "");
        return -1;
    }
    OnvifLink link;
    LinkResult connected = ConnectDevice(&link, service, szUser, szPassword);
    // Only Silent ends the check at once. A camera that answered without giving its capabilities
    // still gets its chance in OpenMedia, which decides the result.
    if (connected != LinkResult::Ok)
        WriteDebugLog("[CheckOnvifInfo] GetAllCapability fail, IP:%s", szIP);
    // A camera that does not answer is refused after one time-out.
    if (connected == LinkResult::Silent || OpenMedia(&link) != 0)
        return -1;
    Qm_DeviceInfo info;
    if (link.device->GetDeviceInfo(&info) == 0) {
        WriteDebugLog("[CheckOnvifInfo] GetDeviceInfo successfully, IP:%s", szIP);
        if (szModel && nModelSize > 0)
            cv_strncpy(szModel, info.szModel, nModelSize);
    }
    return 0;
}

int CIPCControlModule::ChkOvf()
{
    OnvifCheckInfo *checks = nullptr;
    int count = 0;
    if (g_DBConfig.DBGetAllPendingOnvifCheck(&checks, &count) != 0 || !checks)
        return 0;
    for (int i = 0; i < count; i++) {
        // Looked at between two cameras, so a stop waits for one check at most. The rows not
        // reached get no result.
        if (!m_bRunning.load()) {
            cv_debug_print("====zero, break of ChkOvf======\n");
            break;
        }
        const OnvifCheckInfo &c = checks[i];
        char model[256] = {0};
        if (CheckOnvifInfo(c.MOnvifIP, c.MOnvifPort, c.MUsername, c.MPassword, model, sizeof model) == 0) {
            // The model first: a client takes the row once its result is set.
            g_DBConfig.DBModifyOnvifCheckModel(c.MCheckID, model);
            g_DBConfig.DBModifyOnvifCheckResult(c.MCheckID, 1);
        } else {
            // -1 marks a refused check and 1 a passed one; either way the row has its answer.
            g_DBConfig.DBModifyOnvifCheckResult(c.MCheckID, -1);
        }
    }
    delete[] checks;
    return 0;
}

// self must be the module pointer, as the cast is not checked.
void *CIPCControlModule::OnvifCheckThreadEntry(void *self)
{
    ((CIPCControlModule *)self)->OnvifCheckThread();
    return nullptr;
}

void CIPCControlModule::OnvifCheckThread()
{
    // Every second the pending checks: a camera that takes its time-outs
    // holds this worker only, never the disk check.
    int counter = 0;
    while (Tick()) {
        // Ticks 1 to 19 only count, the 20th runs the checks. Counting starts again after them, so
        // a long pass delays the next one instead of piling up.
        if (++counter < 20)
            continue;
        counter = 0;
        ChkOvf();
    }
}

#include "CameraSearchRules.h"

#include <string.h>

#include "cv_common.h"

namespace clientcore {

void CameraSearchRun::Start()
{
    m_nTicks = 0;
    m_nProgress = 0;
    m_nShown = 0;
    m_bRunning = true;
}

void CameraSearchRun::Stop()
{
    m_nProgress = 100;
    m_nShown = 100;
    m_bRunning = false;
}

CameraSearchRun::TickResult CameraSearchRun::Tick()
{
    if (!m_bRunning)
        return TickResult::Finished;
    if (++m_nTicks >= CAMERA_SEARCH_TICK_LIMIT)
        m_nProgress = 100;
    if (m_nProgress >= 100) {
        m_nProgress = 100;
        m_nShown = 100;
        m_bRunning = false;
        return TickResult::Finished;
    }
    // The bar shows the value before it grows: fast to 90, then slowly to 98.
    m_nShown = m_nProgress;
    if (m_nProgress < 90)
        m_nProgress += 5;
    else if (m_nProgress < 98)
        m_nProgress += 1;
    return TickResult::Running;
}

CameraAddWait::CameraAddWait(int requests)
    : m_nTotal(requests), m_nBudget(requests > 0 ? requests * CAMERA_SEARCH_FIRST_POLLS : 0)
{
}

bool CameraAddWait::Poll(int unchecked)
{
    if (Finished())
        return false;
    // Unchanged: nothing new came in.
    if (unchecked > 0 && unchecked == m_nTotal) {
        m_nPoll++;
        return false;
    }
    // Some results, or all of them (0): the last batch is applied too, so an
    // accepted check is never left behind when every answer came at once.
    m_nTotal = unchecked;
    m_nBudget = unchecked > 0 ? unchecked * CAMERA_SEARCH_LATER_POLLS : 0;
    m_nPoll = unchecked > 0 ? 1 : 0;
    return true;
}

IpcDevInfo MakeSearchedCameraRow(const OnvifCheckInfo &check)
{
    IpcDevInfo row;
    memset(&row, 0, sizeof row);
    cv_strncpy(row.MIPCName, check.MOnvifIP, sizeof row.MIPCName);
    row.MIPCType = 1;
    cv_strncpy(row.MIPCIP, check.MOnvifIP, sizeof row.MIPCIP);
    row.MHttpPort = 80;
    cv_strncpy(row.MOnvifIP, check.MOnvifIP, sizeof row.MOnvifIP);
    row.MOnvifPort = check.MOnvifPort;
    cv_strncpy(row.MUserName, check.MUsername, sizeof row.MUserName);
    cv_strncpy(row.MPassword, check.MPassword, sizeof row.MPassword);
    row.MAlarmOn = 0;
    row.MAlarmFromIPC = 1;
    row.MRecordOn = 0;
    row.MIndex = -1;
    row.MEnable = 1;
    row.MStreamType = 2;   // Automatch
    row.MProtocol = 0;     // UDP
    cv_strncpy(row.MModel, check.MModel, sizeof row.MModel);
    row.MIsConnected = 0;
    return row;
}

OnvifCheckInfo MakeSearchCheckRequest(const char *clientIp, const OnvifSearchInfo &found, const char *user,
                                      const char *password)
{
    OnvifCheckInfo check;
    memset(&check, 0, sizeof check);
    cv_strncpy(check.MClientIP, clientIp, sizeof check.MClientIP);
    cv_strncpy(check.MOnvifIP, found.MOnvifIP, sizeof check.MOnvifIP);
    check.MOnvifPort = found.MOnvifPort;
    cv_strncpy(check.MUsername, user, sizeof check.MUsername);
    cv_strncpy(check.MPassword, password, sizeof check.MPassword);
    // The model of the search row: the server writes the camera's own on success.
    cv_strncpy(check.MModel, found.MModel, sizeof check.MModel);
    check.MCheckStatus = 0;
    check.MCheckResult = 0;
    return check;
}

} // namespace clientcore

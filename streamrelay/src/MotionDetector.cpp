/*
 * Decides for each decoded picture of a camera whether it counts as motion or an alarm, and
 * whether that should be notified. Init allocates the reference picture and starts a thread that
 * polls the camera's alarm URL; the thread only raises flags, and MotionDetectRun consumes them on
 * the frame path. Depending on the mode, a hit comes from those flags, from comparing the picture
 * with the reference, or from both together. Settings are atomics or sit behind a mutex, so they
 * can change while frames arrive. Free ends the thread before it releases the reference.
 */
#include "MotionDetector.h"

#include <stdlib.h>
#include <string.h>

#include <curl/curl.h>

#include "AlarmAnswer.h"
#include "MotionGrid.h"
#include "RelayClock.h"
#include "RelayLog.h"
#include "Streamrelay.h"
#include "StreamrelayManager.h"

namespace streamrelay {

// Advanced by every Init so that cameras test on different frames.
static std::atomic<int> g_DetectorCounter{0};

CMotionDetector::CMotionDetector()
    : m_pOwner(nullptr),
      m_bInit(0),
      m_pPreData(nullptr),
      m_nWidth(0),
      m_nHeight(0),
      m_bDetectEnable(0),
      m_nDetectSpaceTime(2),
      m_nNotifySpaceTime(5),
      m_nLevel(1),
      m_nAreaPercent(50),
      m_nPixelThreshold(35),
      m_tLastDetect(0),
      m_tLastNotify(0),
      m_nFrameCount(0),
      m_bPollRun(0),
      m_bFrontEndEnable(0),
      m_bForceOff(0),
      m_bCameraMotionMode(0),
      m_bMotionEnable(0),
      m_bAlarmInputFlag(0),
      m_bCameraMotionFlag(0),
      m_nPollCount(0)
{
    // Until SetDetectMap supplies a map, each cell holds 1.
    memset(m_Map, 1, sizeof(m_Map));
}

CMotionDetector::~CMotionDetector()
{
    Free();
}

// The result lives in a per-thread buffer: it is valid until the same thread calls again, and it
// is an empty string when there is no owner.
const char* CMotionDetector::OwnerName()
{
    static thread_local char name[256];
    name[0] = 0;
    if (m_pOwner)
        Widechar_2_Multibyte(0, m_pOwner->m_wszName, name, sizeof(name), 0);
    return name;
}

// Calling it again restarts the detector: Free drops the old buffer and thread first. A failure
// therefore leaves the detector stopped, even if it was running before.
int CMotionDetector::Init(CStreamrelay* pOwner, int nWidth, int nHeight, const char* pAlarmUrl)
{
    Free();
    if (m_bInit.load() || nWidth <= 0 || nHeight <= 0 || (int64_t)nWidth * nHeight <= 0)
        return -1;
    m_pOwner = pOwner;
    m_nFrameCount = (g_DetectorCounter.fetch_add(1) + 1) % 16;
    // Three bytes per pixel, so 1920x1080 takes 6220800 bytes. The size_t cast keeps the product
    // out of int arithmetic.
    m_pPreData = (unsigned char*)calloc((size_t)nWidth * nHeight, 3);
    if (m_pPreData == nullptr) {
        RelayFileLog("=======Camera(%s) ALgMotionDetect malloc m_pPreData fail...======", OwnerName());
        return -1;
    }
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_tLastDetect = 0;
    m_tLastNotify = 0;
    RelayFileLog("=======Camera(%s) ALgMotionDetect Init(%d,%d)...======", OwnerName(), nWidth, nHeight);
    SendFrontEndUrl(pAlarmUrl);
    m_bPollRun = 1;
    m_PollThread = std::thread(&CMotionDetector::PollThread, this);
    // Set last, because the frame methods turn pictures away until it is set and need the buffer
    // and sizes in place by then.
    m_bInit = 1;
    return 0;
}

// Returns -1 when not initialised, which makes it harmless from the destructor or before a first
// Init. It can block for as long as a poll in progress takes.
int CMotionDetector::Free()
{
    if (!m_bInit.load())
        return -1;
    RelayFileLog("=======Camera(%s) ALgMotionDetect Free...======", OwnerName());
    m_bInit = 0;
    m_bPollRun = 0;
    // The join comes before the flags are cleared, since a poll still running could raise
    // m_bCameraMotionFlag again.
    if (m_PollThread.joinable())
        m_PollThread.join();
    free(m_pPreData);
    m_pPreData = nullptr;
    m_bCameraMotionMode = 0;
    m_bCameraMotionFlag = 0;
    return 0;
}

int CMotionDetector::SetDetectEnable(int bOn)
{
    m_bDetectEnable = bOn;
    return 0;
}

// pMap must point to a full grid, as sizeof(m_Map) bytes are copied whatever the caller holds.
int CMotionDetector::SetDetectMap(const unsigned char* pMap)
{
    if (pMap == nullptr)
        return -1;
    std::lock_guard<std::mutex> lock(m_MapMutex);
    memcpy(m_Map, pMap, sizeof(m_Map));
    return 0;
}

int CMotionDetector::SetDetectLevel(int nLevel)
{
    // The level comes from a client-written setting: outside 1..10 the area
    // turns negative and every cell of a picture wider than 640 would fire.
    MotionThresholds t = MotionThresholdsForLevel(nLevel);
    m_nLevel = mediacore::ClampMotionLevel(nLevel);
    m_nAreaPercent = t.areaPercent;
    m_nPixelThreshold = t.pixelThreshold;
    return 0;
}

int CMotionDetector::SetDetectSpaceTime(int nSeconds)
{
    m_nDetectSpaceTime = nSeconds;
    return 0;
}

int CMotionDetector::SetNotifySpaceTime(int nSeconds)
{
    m_nNotifySpaceTime = nSeconds;
    return 0;
}

// PollThread asks the camera only while bAlarmInput is set, and that poll raises the flag camera
// motion mode waits for, so the mode needs both arguments on.
int CMotionDetector::SetFrontEndEnable(int bAlarmInput, int bCameraMotionMode)
{
    m_bFrontEndEnable = bAlarmInput;
    m_bCameraMotionMode = bCameraMotionMode;
    return 0;
}

int CMotionDetector::SetMotionEnable(int bOn)
{
    m_bMotionEnable = bOn;
    return 0;
}

// A nonzero bFlag stops the polling, whatever SetFrontEndEnable chose; zero lets it resume.
int CMotionDetector::ForceFrontEndEnable(int bFlag)
{
    m_bForceOff = bFlag;
    return 0;
}

// Only stores the address for later polls and sends nothing itself. Null clears it, after which
// GetFrontEndAlarm returns -1 without a request.
int CMotionDetector::SendFrontEndUrl(const char* pUrl)
{
    std::lock_guard<std::mutex> lock(m_UrlMutex);
    m_AlarmUrl = pUrl ? std::string(pUrl).substr(0, 255) : std::string();
    return 0;
}

static size_t CollectAnswer(char* data, size_t size, size_t count, void* user)
{
    std::string* answer = (std::string*)user;
    size_t bytes = size * count;
    size_t room = answer->size() < 255 ? 255 - answer->size() : 0;
    answer->append(data, bytes < room ? bytes : room);
    // Reports the full size even when the text beyond 255 bytes was dropped; a smaller count would
    // make libcurl abort the transfer as a write error.
    return bytes;
}

int CMotionDetector::GetFrontEndAlarm()
{
    std::string url;
    {
        // Copied so that the lock is not held during the request, which may last 2.5 seconds.
        std::lock_guard<std::mutex> lock(m_UrlMutex);
        url = m_AlarmUrl;
    }
    if (url.empty())
        return -1;
    m_nPollCount.fetch_add(1);
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        RelayLog("InternetOpen Error:%d/n", -1);
        return -1;
    }
    std::string answer;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "qmbrowser");
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, (long)CURLAUTH_ANY);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 2500L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 2500L);
    // Keeps libcurl from using signals for its timeouts, which matters in a process with many
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectAnswer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    // libcurl reports CURLE_OK for an HTTP error page too, so the status is tested separately.
    if (code != CURLE_OK || status >= 400) {
        // Static, so all detectors share one limit and a failing camera can hold back another's
        // message.
        static LogRateLimit failLog(30000);
        if (failLog.Allow())
            RelayLog("====InternetReadFile====failed==%s==%s==%ld\n", RedactUrl(url).c_str(),
                     curl_easy_strerror(code), status);
        return -1;
    }
    AlarmFlags flags;
    if (!ParseAlarmAnswer(answer.c_str(), m_bCameraMotionMode.load() != 0, &flags))
        return 0;
    // Flags are only raised here, never lowered, so an event stays pending until MotionDetectRun
    // takes it.
    if (flags.bCameraMotion)
        m_bCameraMotionFlag = 1;
    if (flags.bAlarmInput)
        m_bAlarmInputFlag = 1;
    return 0;
}

void CMotionDetector::PollThread()
{
    int sleeps = 0;
    while (m_bPollRun.load()) {
        // Sixty sleeps of 50 ms give about 3 seconds between polls, while the short slices let
        // Free stop the thread quickly.
        struct timespec ts = {0, 50 * 1000 * 1000};
        nanosleep(&ts, nullptr);
        if (++sleeps < 60)
            continue;
        sleeps = 0;
        if (m_bFrontEndEnable.load() && !m_bForceOff.load())
            GetFrontEndAlarm();
    }
}

bool CMotionDetector::ALgMotionDetect(unsigned char* pFrame, int nWidth, int nHeight)
{
    if (!m_bInit.load() || m_pPreData == nullptr || nWidth != m_nWidth || nHeight != m_nHeight)
        return false;
    unsigned char map[MOTION_GRID_CELLS];
    {
        // Works on a copy, so SetDetectMap need not wait for the comparison.
        std::lock_guard<std::mutex> lock(m_MapMutex);
        memcpy(map, m_Map, sizeof(map));
    }
    MotionThresholds t{m_nAreaPercent.load(), m_nPixelThreshold.load()};
    int x = 0, y = 0;
    bool hit = MotionGridDetect(pFrame, m_pPreData, nWidth, nHeight, map, t, &x, &y);
    // The reference is replaced with or without a hit, so the next test measures change since this
    // picture.
    memcpy(m_pPreData, pFrame, (size_t)nWidth * nHeight * 3);
    if (hit)
        RelayFileLog("ALgMotionDetect Succ x:%d  y:%d", x, y);
    return hit;
}

// Returns 0 for no hit, 1 for a hit to notify and 2 for a hit inside the notify interval.
// pAlarmSource may be null; it is set to 1 only when an alarm input fires outside camera motion
// mode.
int CMotionDetector::MotionDetectRun(unsigned char* pFrame, int nWidth, int nHeight,
                                     std::atomic<int>* pAlarmSource)
{
    if (!m_bInit.load() || !m_bDetectEnable.load())
        return 0;
    if (nWidth != m_nWidth || nHeight != m_nHeight)
        return 0;
    int before = m_nFrameCount++;
    // Early pictures are not tested: with a count starting at 3, seven are skipped and the eighth
    // becomes the reference.
    if (before < 10)
        return 0;
    size_t bytes = (size_t)nWidth * nHeight * 3;
    if (before == 10) {
        memcpy(m_pPreData, pFrame, bytes);
        return 0;
    }
    int64_t now = RelayNow();
    int detectSpace = m_nDetectSpaceTime.load();
    int notifySpace = m_nNotifySpaceTime.load();
    // The clock has gone back. Both times are moved so that their intervals have just elapsed;
    // otherwise detection would stay silent until the clock caught up.
    if (now < m_tLastDetect) {
        m_tLastDetect = now - detectSpace;
        m_tLastNotify = now - notifySpace;
    }
    // m_tLastDetect moves only on a hit, so this is a pause after a hit, not a sampling period.
    // The reference is still refreshed, so the next test does not compare against a picture from
    // before the pause.
    if (now - m_tLastDetect < detectSpace) {
        memcpy(m_pPreData, pFrame, bytes);
        return 0;
    }
    int result = now - m_tLastNotify < notifySpace ? 2 : 1;
    bool hit = false;
    if (m_bCameraMotionMode.load()) {
        // The exchange consumes the flag, so one camera report permits one attempt, even if the
        // picture test then finds nothing.
        if (m_bCameraMotionFlag.exchange(0)) {
            if (m_bAlarmInputFlag.exchange(0)) {
                hit = true;
                m_tLastDetect = now;
            } else if (m_bMotionEnable.load() && ALgMotionDetect(pFrame, nWidth, nHeight)) {
                hit = true;
                m_tLastDetect = now;
                RelayFileLog("ALgMotionDetect Succ FrameCount:%d", m_nFrameCount);
            }
        }
    } else if (m_bFrontEndEnable.load() && m_bAlarmInputFlag.load()) {
        hit = true;
        if (pAlarmSource)
            *pAlarmSource = 1;
        m_tLastDetect = now;
        m_bAlarmInputFlag = 0;
    } else if (m_bMotionEnable.load() && ALgMotionDetect(pFrame, nWidth, nHeight)) {
        hit = true;
        m_tLastDetect = now;
        RelayFileLog("ALgMotionDetect Succ FrameCount:%d", m_nFrameCount);
    }
    if (!hit)
        return 0;
    // A result of 2 leaves the time alone, so steady motion cannot postpone the next notification.
    // With intervals 2 and 5, hits at 100, 102, 104 and 106 return 1, 2, 2 and 1.
    if (result == 1)
        m_tLastNotify = now;
    return result;
}

} // namespace streamrelay

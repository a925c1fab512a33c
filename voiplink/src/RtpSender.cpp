#include "RtpSender.h"

#include <ortp/ortp.h>

#include <fcntl.h>
#include <stdio.h>

#include <mutex>

#include "cv_common.h"

namespace voiplink {

struct RtpSender {
    RtpSession *session;
};

// The library's own lines join our debug output.
static void RtpLog(const char *domain, OrtpLogLevel level, const char *format, va_list args)
{
    (void)domain;
    (void)level;
    if (!cv_debug_enabled())
        return;
    char line[1024];
    vsnprintf(line, sizeof line, format, args);
    fprintf(stderr, "QmSip RTP %s\n", line);
}

static std::mutex g_LibraryMutex;          // guards g_nLibraryUsers and the start and stop
static int g_nLibraryUsers = 0;

void RtpLibraryStart()
{
    std::lock_guard<std::mutex> lock(g_LibraryMutex);
    if (g_nLibraryUsers++ > 0)
        return;
    ortp_init();
    ortp_set_log_handler(RtpLog);
    ortp_set_log_level_mask(NULL, ORTP_MESSAGE | ORTP_WARNING | ORTP_ERROR | ORTP_FATAL);
}

void RtpLibraryStop()
{
    std::lock_guard<std::mutex> lock(g_LibraryMutex);
    if (g_nLibraryUsers == 0 || --g_nLibraryUsers > 0)
        return;
    ortp_exit();
}

void RtpLibraryPrintStats()
{
    std::lock_guard<std::mutex> lock(g_LibraryMutex);
    if (g_nLibraryUsers > 0)
        ortp_global_stats_display();
}

RtpSender *RtpSenderCreate()
{
    RtpSession *session = rtp_session_new(RTP_SESSION_SENDONLY);
    if (!session)
        return nullptr;
    // Unscheduled: sends never block, so the scheduler would only add a
    // thread, and it cannot be started again once the library was ended.
    rtp_session_set_scheduling_mode(session, 0);
    rtp_session_set_blocking_mode(session, 0);
    rtp_session_set_connected_mode(session, FALSE);
    rtp_profile_set_payload(&av_profile, 0, &payload_type_pcmu8000);
    rtp_session_set_profile(session, &av_profile);
    rtp_session_set_payload_type(session, 0);
    // -1: the library picks a free even port and the odd one after it.
    if (rtp_session_set_local_addr(session, "0.0.0.0", -1, -1) != 0) {
        rtp_session_destroy(session);
        return nullptr;
    }
    // Not inherited by programs the process starts.
    for (int fd : {(int)rtp_session_get_rtp_socket(session), (int)rtp_session_get_rtcp_socket(session)}) {
        int flags = fd >= 0 ? fcntl(fd, F_GETFD) : -1;
        if (flags >= 0)
            fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
    return new RtpSender{session};
}

int RtpSenderLocalPort(const RtpSender *sender)
{
    return sender ? rtp_session_get_local_port(sender->session) : -1;
}

int RtpSenderSetRemote(RtpSender *sender, const char *host, int port)
{
    if (!sender || !host || port <= 0 || port > 65534)
        return -1;
    return rtp_session_set_remote_addr(sender->session, host, port) == 0 ? 0 : -1;
}

void RtpSenderSetSsrc(RtpSender *sender, uint32_t ssrc)
{
    if (sender)
        rtp_session_set_ssrc(sender->session, ssrc);
}

int RtpSenderSend(RtpSender *sender, const uint8_t *data, int length, uint32_t timestamp)
{
    if (!sender || !data || length <= 0)
        return -1;
    return rtp_session_send_with_ts(sender->session, data, length, timestamp) >= 0 ? 0 : -1;
}

void RtpSenderDestroy(RtpSender *sender)
{
    if (!sender)
        return;
    rtp_session_destroy(sender->session);
    delete sender;
}

} // namespace voiplink

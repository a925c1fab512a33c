/*
 * Downloads files over FTP with one libcurl handle that lives across calls. Get resets the
 * per-transfer state, sets the options and blocks in curl_easy_perform, during which libcurl calls
 * back into Write, Progress and Debug with this object as context. Those callbacks leave their
 * findings in members, and Get uses them afterwards to correct the result code.
 */
#include "FtpFetch.h"

#include <stdio.h>

#include <chrono>
#include <mutex>

#include <curl/curl.h>

#include "DownloadNames.h"
#include "RecordDownload.h"

namespace clientcore {

// The account and the run flag are held by reference, so both must outlive this object; the host
// is copied.
CFtpFetch::CFtpFetch(const std::string &host, const FtpAccount &account, const std::atomic<int> &run)
    : m_Host(host), m_Account(account), m_bRun(run)
{
    // The global setup must run once before any handle is made, even when several objects are
    // created at the same time.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CFtpFetch::~CFtpFetch()
{
    if (m_pCurl)
        curl_easy_cleanup(m_pCurl);
}

bool CFtpFetch::Reconnect()
{
    if (m_pCurl)
        curl_easy_cleanup(m_pCurl);
    m_pCurl = curl_easy_init();
    return m_pCurl != nullptr;
}

size_t CFtpFetch::Write(char *data, size_t size, size_t count, void *context)
{
    CFtpFetch *self = (CFtpFetch *)context;
    size_t n = size * count;
    // Returning another count than was offered makes libcurl end the transfer with a write error.
    if (fwrite(data, 1, n, self->m_pFile) != n) {
        self->m_bWriteFailed = true;
        return 0;
    }
    return n;
}

// libcurl calls this at least once a second, also while nothing arrives.
// Its own low-speed check averages over several seconds, so a server that
// stops after a burst is only noticed late: a transfer that gets no byte for
// the bound ends here.
int CFtpFetch::Progress(void *context, long long, long long now, long long, long long)
{
    CFtpFetch *self = (CFtpFetch *)context;
    // A non-zero return aborts the transfer. The stop is tested first and leaves m_bStalled false,
    // which lets Get tell it from a stall.
    if (!self->m_bRun.load())
        return 1;
    auto t = std::chrono::steady_clock::now();
    // Any change of the byte count restarts the clock, so a slow transfer goes on as long as
    // something arrives within the bound.
    if (now != self->m_nLastBytes) {
        self->m_nLastBytes = now;
        self->m_LastByte = t;
    } else if (t - self->m_LastByte > std::chrono::seconds(self->m_Account.lowSpeedSeconds)) {
        self->m_bStalled = true;
        return 1;
    }
    return 0;
}

// Only what the server sent is kept: the commands going out carry the password.
int CFtpFetch::Debug(CURL *, int type, char *data, size_t size, void *context)
{
    if (type != CURLINFO_HEADER_IN)
        return 0;
    CFtpFetch *self = (CFtpFetch *)context;
    // The data has no terminating zero, so the size must be passed. Each non-empty reply replaces
    // the one before, cut to 255 characters.
    std::string line(data, size);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (!line.empty())
        self->m_szLastReply = line.substr(0, 255);
    return 0;
}

int CFtpFetch::Get(const std::string &folder, const std::string &file, const std::string &local)
{
    m_nReplyCode = 0;
    m_szLastReply.clear();
    m_bWriteFailed = false;
    m_bStalled = false;
    m_nLastBytes = 0;
    // The clock starts here, so connecting and logging in also count towards the stall bound.
    m_LastByte = std::chrono::steady_clock::now();
    if (!m_pCurl && !Reconnect())
        return CURLE_FAILED_INIT;
    m_pFile = fopen(local.c_str(), "wb");
    if (!m_pFile)
        return CURLE_WRITE_ERROR;
    CURL *c = m_pCurl;
    const std::string url = FtpUrl(m_Host, m_Account.port, folder, file);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_USERNAME, m_Account.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, m_Account.password.c_str());
    curl_easy_setopt(c, CURLOPT_FTPPORT, "-");
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, (long)CURLFTPMETHOD_SINGLECWD);
    // Keeps libcurl from using signals for its timeouts, which is unsuitable outside the main
    // thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, (long)m_Account.connectTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_ACCEPTTIMEOUT_MS, (long)m_Account.connectTimeoutSeconds * 1000L);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, (long)m_Account.lowSpeedSeconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, (long)m_Account.lowSpeedSeconds);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Write);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
    // Progress is called only with this set to 0, and Debug only with CURLOPT_VERBOSE on; the
    // stop, the stall check and the last reply depend on them.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, Debug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    CURLcode rc = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &m_nReplyCode);
    // Buffered bytes may reach the disk only on closing, so a full disk can first show here even
    // if each fwrite succeeded.
    bool closed = fclose(m_pFile) == 0;
    m_pFile = nullptr;
    if (rc == CURLE_OK && (!closed || m_bWriteFailed))
        rc = CURLE_WRITE_ERROR;
    // Stop and stall both end as an abort by callback; the flag turns the stall into a timeout.
    if (rc == CURLE_ABORTED_BY_CALLBACK && m_bStalled)
        rc = CURLE_OPERATION_TIMEDOUT;
    return (int)rc;
}

} // namespace clientcore

// One server's FTP connection for the recording download: a libcurl easy
// handle kept between files (so its control connection is reused), the
// account passed apart from the URL, active mode, one CWD to the folder and a
// RETR of the file's literal name. Worker thread only.
#ifndef CLIENTCORE_FTPFETCH_H
#define CLIENTCORE_FTPFETCH_H

#include <atomic>
#include <chrono>
#include <string>

typedef void CURL;

namespace clientcore {

struct FtpAccount;

class CFtpFetch {
public:
    CFtpFetch(const std::string &host, const FtpAccount &account, const std::atomic<int> &run);
    ~CFtpFetch();
    CFtpFetch(const CFtpFetch &) = delete;
    CFtpFetch &operator=(const CFtpFetch &) = delete;

    const std::string &Host() const { return m_Host; }
    // Drops the handle and its connection; the next Get opens a new one.
    // false when no handle can be made.
    bool Reconnect();
    // Fetches folder/file into local (created or truncated). 0 on success;
    // else the libcurl code, with the server's reply code and its last reply
    // line (empty when none came). A stop (the run flag cleared) ends it
    // within a second with CURLE_ABORTED_BY_CALLBACK; no byte for the
    // low-speed bound ends it with CURLE_OPERATION_TIMEDOUT.
    int Get(const std::string &folder, const std::string &file, const std::string &local);
    long ReplyCode() const { return m_nReplyCode; }
    const std::string &LastReply() const { return m_szLastReply; }

private:
    static size_t Write(char *data, size_t size, size_t count, void *context);
    static int Progress(void *context, long long, long long, long long, long long);
    static int Debug(CURL *, int type, char *data, size_t size, void *context);

    std::string m_Host;
    const FtpAccount &m_Account;
    const std::atomic<int> &m_bRun;
    CURL *m_pCurl = nullptr;
    FILE *m_pFile = nullptr;
    bool m_bWriteFailed = false;
    bool m_bStalled = false;                    // no byte for the bound
    long long m_nLastBytes = 0;
    std::chrono::steady_clock::time_point m_LastByte;
    long m_nReplyCode = 0;
    std::string m_szLastReply;
};

} // namespace clientcore

#endif

#include "CMySqlDatabase.h"

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>

#include <errmsg.h>
#include <mysqld_error.h>

#include "cv_common.h"

// Statement texts and the server's error texts (which quote the statement) are
// never logged: statements carry passwords. Only error numbers are.

namespace {

// A failure that leaves the connection unusable: the server went away, was
// shut down, killed the connection, or its answer did not come in time.
bool IsConnectionLost(unsigned int err)
{
    switch (err) {
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
    case ER_CONNECTION_KILLED:
    case ER_SERVER_SHUTDOWN:
        return true;
    default:
        return false;
    }
}

// The client library reports "gone away" when it could not send the
// statement: the server cannot have run it. Every other loss may come after
// the server received it (an answer that timed out, a connection that died
// while the statement ran), and a write is then never sent again.
bool SurelyNotSent(unsigned int err)
{
    return err == CR_SERVER_GONE_ERROR;
}

template <size_t N>
void CopyParam(char (&dst)[N], const char *src)
{
    cv_strncpy(dst, src ? src : "", (int)N);
}

template <size_t N>
bool CopyWhole(char (&dst)[N], const char *src)
{
    if (!src || strlen(src) >= N)
        return false;
    memcpy(dst, src, strlen(src) + 1);
    return true;
}

} // namespace

bool FillConnectParams(DBConnectParams *p, const char *host, const char *database, const char *portText,
                       const char *user, const char *password)
{
    if (!p)
        return false;
    memset(p, 0, sizeof(*p));
    if (!CopyWhole(p->szHost, host) || !CopyWhole(p->szDBName, database) || !CopyWhole(p->szUser, user) ||
        !CopyWhole(p->szPassword, password)) {
        memset(p, 0, sizeof(*p));
        return false;
    }
    p->nPort = portText ? atoi(portText) : 0;
    return true;
}

CMySqlDatabase::CMySqlDatabase()
    : m_pHandle(NULL), m_nTxDepth(0), m_bTxFailed(false), m_bConnected(false), m_bOpened(false), m_pLogSink(NULL),
      m_nPort(0)
{
    // The client library's first initialisation is not thread-safe: done once
    // here rather than by whichever thread connects first.
    static std::once_flag once;
    std::call_once(once, [] { mysql_library_init(0, NULL, NULL); });
    memset(m_szHost, 0, sizeof(m_szHost));
    memset(m_szUser, 0, sizeof(m_szUser));
    memset(m_szPassword, 0, sizeof(m_szPassword));
    memset(m_szDBName, 0, sizeof(m_szDBName));
}

CMySqlDatabase::~CMySqlDatabase()
{
    Close();
    // Scrub the stored password before the memory goes back to the heap.
    memset(m_szPassword, 0, sizeof(m_szPassword));
}

bool CMySqlDatabase::Open(const DBConnectParams *params)
{
    if (!params)
        return false;
    std::lock_guard<std::recursive_mutex> hold(m_Lock);
    CopyParam(m_szHost, params->szHost);
    m_nPort = params->nPort;
    CopyParam(m_szUser, params->szUser);
    CopyParam(m_szPassword, params->szPassword);
    CopyParam(m_szDBName, params->szDBName);
    m_bOpened = true;
    return ConnectLocked(m_szHost, m_nPort, m_szUser, m_szPassword, m_szDBName);
}

bool CMySqlDatabase::Connect(const char *host, int port, const char *user, const char *password,
                             const char *dbname)
{
    std::lock_guard<std::recursive_mutex> hold(m_Lock);
    return ConnectLocked(host, port, user, password, dbname);
}

bool CMySqlDatabase::Reconnect()
{
    std::lock_guard<std::recursive_mutex> hold(m_Lock);
    return ReconnectLocked();
}

bool CMySqlDatabase::ReconnectLocked()
{
    // Without an Open there is nothing to connect again to: empty parameters
    // would reach the client library's defaults (the local socket, the
    // operating-system user name), a server this object was never given.
    if (!m_bOpened) {
        cv_debug_print("=============[debug]DB connect fail!\n");
        return false;
    }
    return ConnectLocked(m_szHost, m_nPort, m_szUser, m_szPassword, m_szDBName);
}

bool CMySqlDatabase::ConnectLocked(const char *host, int port, const char *user, const char *password,
                                   const char *dbname)
{
    CloseLocked();
    m_pHandle = mysql_init(NULL);
    if (!m_pHandle) {
        cv_debug_print("=============[debug]mysql init fail!\n");
        return false;
    }
    // A connection that cannot be made, or a server that stops answering, is
    // reported as failed within a few seconds rather than holding every
    // statement of the program behind the lock.
    unsigned int timeout = DB_IO_TIMEOUT_SECONDS;
    mysql_options(m_pHandle, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_options(m_pHandle, MYSQL_OPT_READ_TIMEOUT, &timeout);
    mysql_options(m_pHandle, MYSQL_OPT_WRITE_TIMEOUT, &timeout);
    // utf8mb4, not "utf8": MariaDB's utf8 is the 3-byte form and refuses an
    // emoji in a camera name.
    mysql_options(m_pHandle, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (!mysql_real_connect(m_pHandle, host, user, password, dbname, (unsigned int)port, NULL, 0)) {
        cv_debug_print("=============[debug]DB connect fail!\n");
        cv_debug_print("DB connect: error %u\n", mysql_errno(m_pHandle));
        return false;
    }
    mysql_set_character_set(m_pHandle, "utf8mb4");
    m_bConnected = true;
    return true;
}

bool CMySqlDatabase::PeerClosedLocked()
{
    // An idle connection has nothing to read: readable or hung up means the
    // server closed it (restart, kill, timeout). Seen before anything is sent, so
    // connecting again at this point can never run a statement twice.
    int fd = (int)mysql_get_socket(m_pHandle);
    if (fd < 0)
        return true;
    struct pollfd p = {fd, POLLIN | POLLRDHUP, 0};
    int n = poll(&p, 1, 0);
    if (n <= 0)
        return false;
    return (p.revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

bool CMySqlDatabase::RunWriteLocked(const char *sql)
{
    if (m_nTxDepth > 0) {
        // Inside a transaction: a new connection would run the statement
        // outside it, with the earlier ones already rolled back by the server.
        if (m_bTxFailed || !m_pHandle || !m_bConnected) {
            m_bTxFailed = true;
            return false;
        }
    } else if (!m_pHandle || !m_bConnected || PeerClosedLocked()) {
        // Found dead before anything is sent (never connected, timed out before,
        // closed by the server): connecting again now cannot run the statement twice.
        if (!ReconnectLocked()) {
            cv_debug_print("=============[debug]db query fail!\n");
            return false;
        }
    }
    if (mysql_real_query(m_pHandle, sql, strlen(sql)) == 0) {
        MYSQL_RES *res = mysql_store_result(m_pHandle);
        if (res)
            mysql_free_result(res);
        return true;
    }
    unsigned int err = mysql_errno(m_pHandle);
    cv_debug_print("=============[debug]db query fail!\n");
    cv_debug_print("db statement: error %u\n", err);
    if (m_nTxDepth > 0) {
        if (IsConnectionLost(err))
            m_bConnected = false;
        m_bTxFailed = true;
        return false;
    }
    if (!IsConnectionLost(err))
        return false;
    // Unusable from here on: a late answer could still arrive on it.
    m_bConnected = false;
    if (!SurelyNotSent(err))
        return false;
    if (!ReconnectLocked())
        return false;
    if (mysql_real_query(m_pHandle, sql, strlen(sql)) != 0) {
        err = mysql_errno(m_pHandle);
        cv_debug_print("=============[debug]db requery fail!\n");
        cv_debug_print("db statement: error %u\n", err);
        if (IsConnectionLost(err))
            m_bConnected = false;
        return false;
    }
    MYSQL_RES *res = mysql_store_result(m_pHandle);
    if (res)
        mysql_free_result(res);
    return true;
}

bool CMySqlDatabase::ExecuteSQL(const char *sql)
{
    if (!sql)
        return false;
    std::lock_guard<std::recursive_mutex> hold(m_Lock);
    return RunWriteLocked(sql);
}

bool CMySqlDatabase::ExecuteInsert(const char *sql, int *newId)
{
    if (!sql)
        return false;
    std::lock_guard<std::recursive_mutex> hold(m_Lock);
    if (!RunWriteLocked(sql))
        return false;
    if (newId)
        *newId = (int)mysql_insert_id(m_pHandle);
    return true;
}

void CMySqlDatabase::SetLogSink(DBLogSink sink)
{
    std::lock_guard<std::recursive_mutex> hold(m_Lock);
    m_pLogSink = sink;
}

void CMySqlDatabase::LogLocked(const char *line)
{
    if (m_pLogSink)
        m_pLogSink(line);
    else
        cv_debug_print("%s\n", line);
}

namespace {
thread_local const std::atomic<int> *t_pRunFlag = nullptr;
}

CMySqlDatabase::GiveUpWhenStopped::GiveUpWhenStopped(const std::atomic<int> *run) : m_pPrevious(t_pRunFlag)
{
    t_pRunFlag = run;
}

CMySqlDatabase::GiveUpWhenStopped::~GiveUpWhenStopped()
{
    t_pRunFlag = m_pPrevious;
}

MYSQL_RES *CMySqlDatabase::QuerySQL(const char *sql)
{
    if (!sql)
        return NULL;
    std::lock_guard<std::recursive_mutex> hold(m_Lock);
    if (m_nTxDepth > 0) {
        if (!m_bTxFailed && m_pHandle && m_bConnected && mysql_real_query(m_pHandle, sql, strlen(sql)) == 0) {
            MYSQL_RES *res = mysql_store_result(m_pHandle);
            if (res || mysql_field_count(m_pHandle) == 0)
                return res;
        }
        cv_debug_print("db query in transaction failed\n");
        if (m_pHandle && IsConnectionLost(mysql_errno(m_pHandle)))
            m_bConnected = false;
        m_bTxFailed = true;
        return NULL;
    }
    // A connection that timed out before is not asked again: its late answer
    // would be taken for this one's.
    if (m_pHandle && m_bConnected && mysql_real_query(m_pHandle, sql, strlen(sql)) == 0) {
        MYSQL_RES *res = mysql_store_result(m_pHandle);
        // No result with a non-zero field count: the rows did not arrive.
        if (res || mysql_field_count(m_pHandle) == 0)
            return res;
    }
    cv_debug_print("=============[debug]db query fail!\n");
    if (m_pHandle)
        cv_debug_print("db query: error %u\n", mysql_errno(m_pHandle));
    m_bConnected = false;
    if (t_pRunFlag && !t_pRunFlag->load()) {
        cv_debug_print("db query: stopped, not tried again\n");
        return NULL;
    }
    // A query is safe to run twice: connect again and try once more.
    char line[512];
    snprintf(line, sizeof line, "SQL ReConnect Start IP:%s pSqlStr:%p Current Time:%ld ==================", m_szHost,
             (const void *)sql, (long)time(NULL));
    LogLocked(line);
    bool connected = ReconnectLocked();
    snprintf(line, sizeof line, "SQL ReConnect End IP:%s  Current Time:%ld ==================", m_szHost,
             (long)time(NULL));
    LogLocked(line);
    if (!connected || mysql_real_query(m_pHandle, sql, strlen(sql)) != 0) {
        cv_debug_print("=============[debug]db requery fail!\n");
        if (m_pHandle) {
            cv_debug_print("db query: error %u\n", mysql_errno(m_pHandle));
            if (IsConnectionLost(mysql_errno(m_pHandle)))
                m_bConnected = false;
        }
        return NULL;
    }
    MYSQL_RES *res = mysql_store_result(m_pHandle);
    if (!res && mysql_field_count(m_pHandle) != 0)
        m_bConnected = false;   // the rows did not arrive: the answer broke off
    return res;
}

CMySqlDatabase::TransactionScope::TransactionScope(CMySqlDatabase &db) : m_Db(db), m_bDone(false)
{
    m_Db.m_Lock.lock();
    // Connecting anew is safe only here, before the scope's first statement.
    bool ready = m_Db.m_nTxDepth == 0;
    if (ready && (!m_Db.m_pHandle || !m_Db.m_bConnected || m_Db.PeerClosedLocked()))
        ready = m_Db.ReconnectLocked();
    if (ready && mysql_real_query(m_Db.m_pHandle, "START TRANSACTION", 17) != 0) {
        cv_debug_print("db transaction: BEGIN failed, error %u\n", mysql_errno(m_Db.m_pHandle));
        if (IsConnectionLost(mysql_errno(m_Db.m_pHandle)))
            m_Db.m_bConnected = false;
        ready = false;
    }
    ++m_Db.m_nTxDepth;
    if (m_Db.m_nTxDepth == 1)
        m_Db.m_bTxFailed = !ready;
    else
        m_Db.m_bTxFailed = true;   // scopes do not nest
}

CMySqlDatabase::TransactionScope::~TransactionScope()
{
    if (!m_bDone)
        m_Db.EndTransactionLocked(false);
    --m_Db.m_nTxDepth;
    m_Db.m_Lock.unlock();
}

bool CMySqlDatabase::TransactionScope::Ok() const
{
    return !m_bDone && !m_Db.m_bTxFailed;
}

bool CMySqlDatabase::TransactionScope::Commit()
{
    if (m_bDone)
        return false;
    m_bDone = true;
    return m_Db.EndTransactionLocked(!m_Db.m_bTxFailed);
}

bool CMySqlDatabase::EndTransactionLocked(bool commit)
{
    if (m_nTxDepth != 1 || !m_pHandle || !m_bConnected)
        return false;   // a lost connection: the server rolled it back
    const char *sql = commit ? "COMMIT" : "ROLLBACK";
    if (mysql_real_query(m_pHandle, sql, strlen(sql)) != 0) {
        cv_debug_print("db transaction: %s failed, error %u\n", sql, mysql_errno(m_pHandle));
        if (IsConnectionLost(mysql_errno(m_pHandle)))
            m_bConnected = false;
        return false;
    }
    return commit;
}

bool CMySqlDatabase::EscapeString(char *out, size_t outSize, const char *text)
{
    if (!out || outSize == 0)
        return false;
    out[0] = 0;
    if (!text)
        return true;
    size_t len = strlen(text);
    // The escaped form takes at most twice the bytes; refuse rather than cut.
    char *buf = (char *)cv_malloc(len * 2 + 1);
    if (!buf)
        return false;
    unsigned long n;
    {
        std::lock_guard<std::recursive_mutex> hold(m_Lock);
        if (m_pHandle && m_bConnected) {
            n = mysql_real_escape_string(m_pHandle, buf, text, len);
        } else {
            // No live connection to ask: the same escaping by hand (valid for
            // utf8mb4, where no byte of a multibyte character is a backslash).
            char *o = buf;
            for (size_t i = 0; i < len; ++i) {
                char c = text[i];
                const char *rep = NULL;
                switch (c) {
                case 0: rep = "\\0"; break;
                case '\n': rep = "\\n"; break;
                case '\r': rep = "\\r"; break;
                case '\\': rep = "\\\\"; break;
                case '\'': rep = "\\'"; break;
                case '"': rep = "\\\""; break;
                case '\032': rep = "\\Z"; break;
                default: break;
                }
                if (rep) {
                    *o++ = rep[0];
                    *o++ = rep[1];
                } else {
                    *o++ = c;
                }
            }
            *o = 0;
            n = (unsigned long)(o - buf);
        }
    }
    if (n == (unsigned long)-1 || n + 1 > outSize) {
        cv_free(buf);
        return false;
    }
    memcpy(out, buf, n + 1);
    cv_free(buf);
    return true;
}

int CMySqlDatabase::GetErrorNo()
{
    std::lock_guard<std::recursive_mutex> hold(m_Lock);
    return m_pHandle ? (int)mysql_errno(m_pHandle) : 0;
}

void CMySqlDatabase::Close()
{
    std::lock_guard<std::recursive_mutex> hold(m_Lock);
    CloseLocked();
}

void CMySqlDatabase::CloseLocked()
{
    if (m_pHandle) {
        mysql_close(m_pHandle);
        m_pHandle = NULL;
    }
    m_bConnected = false;
}

// ---- record set ------------------------------------------------------------

CMySqlRecordset::CMySqlRecordset()
    : m_Row(NULL), m_pResult(NULL), m_pLengths(NULL), m_pFields(NULL), m_nRowCount(0), m_nFieldCount(0)
{
}

CMySqlRecordset::CMySqlRecordset(MYSQL_RES *result) : CMySqlRecordset()
{
    Attach(result);
}

CMySqlRecordset::~CMySqlRecordset()
{
    if (m_pResult)
        mysql_free_result(m_pResult);
}

void CMySqlRecordset::Attach(MYSQL_RES *result)
{
    if (m_pResult && m_pResult != result)
        mysql_free_result(m_pResult);
    m_pResult = result;
    m_Row = NULL;
    m_pLengths = NULL;
    m_pFields = NULL;
    m_nRowCount = 0;
    m_nFieldCount = 0;
    if (!result)
        return;
    m_nRowCount = (int)(mysql_num_rows(result) & 0xFFFFFFFFu);
    m_nFieldCount = (int)mysql_num_fields(result);
    m_pFields = mysql_fetch_fields(result);
    FetchRow();
}

int CMySqlRecordset::FetchRow()
{
    if (!m_pResult) {
        m_Row = NULL;
        return 0;
    }
    m_Row = mysql_fetch_row(m_pResult);
    m_pLengths = m_Row ? mysql_fetch_lengths(m_pResult) : NULL;
    return m_Row ? 1 : 0;
}

const char *CMySqlRecordset::GetField(const char *name) const
{
    if (!m_Row || !name || !m_pFields)
        return NULL;
    for (int i = 0; i < m_nFieldCount; ++i) {
        if (m_pFields[i].name && strcmp(m_pFields[i].name, name) == 0)
            return m_Row[i];
    }
    return NULL;
}

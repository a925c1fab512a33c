// The one connection to the MySQL server that a database-layer object holds,
// and the record set that walks the rows of one stored query result.
//
// Every use of the client library's handle runs under one recursive lock, so a
// result is always stored on the thread that ran its query. The connection keeps
// the parameters of the last Open so that it can connect again by itself.
//
// Connecting, reading and writing each give up after 5 s, so a database server
// that stalls (stopped, not dead) holds the lock for a bounded time; a
// connection that timed out is never used again but connected anew.
#ifndef CMYSQLDATABASE_H
#define CMYSQLDATABASE_H

#include <stddef.h>

#include <atomic>
#include <mutex>

#include <mysql.h>

// Filled by the database layer and handed to CMySqlDatabase::Open.
// The host holds a server's address as the client stores it (255 characters).
struct DBConnectParams {
    char szHost[256];
    int nPort;
    char szUser[128];
    char szPassword[128];
    char szDBName[64];
};

// Fills the parameters of an Open, the port from its decimal text. False, with
// the record zeroed, when a text does not fit its field whole: a cut host or
// password would connect elsewhere or fail in a puzzling way.
bool FillConnectParams(DBConnectParams *params, const char *host, const char *database, const char *portText,
                       const char *user, const char *password);

// Seconds each of connecting, reading an answer and sending a statement may take.
#define DB_IO_TIMEOUT_SECONDS 5

// Where the connection's reconnection lines go (a program's text log); NULL
// keeps them on the debug output. Called under the connection's lock.
typedef void (*DBLogSink)(const char *line);

class CMySqlDatabase {
public:
    CMySqlDatabase();
    ~CMySqlDatabase();
    CMySqlDatabase(const CMySqlDatabase &) = delete;
    CMySqlDatabase &operator=(const CMySqlDatabase &) = delete;

    // Stores the parameters and connects with them.
    bool Open(const DBConnectParams *params);
    // Closes any handle and connects anew; the connection's character set is utf8mb4.
    bool Connect(const char *host, int port, const char *user, const char *password, const char *dbname);
    // Connect with the parameters of the last Open (the table-check thread's re-open);
    // false without connecting when there was no Open. Every reconnection of the
    // statements below uses these parameters too.
    bool Reconnect();

    // A statement without rows. It is sent again only when it surely did not
    // reach the server: the connection was found dead before it was sent, or the
    // sending itself failed. A statement whose answer timed out or whose
    // connection died while it ran is reported failed and never repeated, so no
    // row is written twice; the next statement connects anew.
    bool ExecuteSQL(const char *sql);
    // An insert and its new key in one hold of the lock: *newId gets
    // mysql_insert_id of this very statement. False when the insert failed.
    bool ExecuteInsert(const char *sql, int *newId);
    // A statement with rows: the stored result (the caller owns it), NULL on
    // failure or for a statement without result set. Any failure connects again
    // and runs the statement once more.
    MYSQL_RES *QuerySQL(const char *sql);

    // While one lives, a query of this thread that failed is not tried again
    // once *stop is zero: a worker being stopped gives up after the wait in
    // hand instead of waiting a second time to connect. Other threads keep
    // the rule above.
    class GiveUpWhenStopped {
    public:
        explicit GiveUpWhenStopped(const std::atomic<int> *run);
        ~GiveUpWhenStopped();
        GiveUpWhenStopped(const GiveUpWhenStopped &) = delete;
        GiveUpWhenStopped &operator=(const GiveUpWhenStopped &) = delete;

    private:
        const std::atomic<int> *m_pPrevious;
    };

    // Every statement between its construction and Commit is one transaction
    // (InnoDB tables): it holds the connection's lock all that time, so no other
    // thread's statement lands inside. Inside it nothing reconnects or runs
    // again: a lost connection fails the scope, which the server rolled back.
    // A scope not committed, or one in which a statement failed, rolls back.
    class TransactionScope {
    public:
        explicit TransactionScope(CMySqlDatabase &db);
        ~TransactionScope();
        TransactionScope(const TransactionScope &) = delete;
        TransactionScope &operator=(const TransactionScope &) = delete;

        // False once BEGIN or any statement of the scope failed.
        bool Ok() const;
        // COMMIT when every statement succeeded; else ROLLBACK. True only when
        // the commit answered.
        bool Commit();

    private:
        CMySqlDatabase &m_Db;
        bool m_bDone;
    };

    void SetLogSink(DBLogSink sink);

    // Escapes text for a quoted SQL value with the connection's own escaping,
    // under the lock. False (out left empty) when the result would not fit outSize
    // bytes with its terminating zero.
    bool EscapeString(char *out, size_t outSize, const char *text);

    int GetErrorNo();
    void Close();

    // The lock every use of the handle takes; recursive, so a caller may hold it
    // around several calls.
    void Lock() { m_Lock.lock(); }
    void Unlock() { m_Lock.unlock(); }

private:
    bool ConnectLocked(const char *host, int port, const char *user, const char *password, const char *dbname);
    bool ReconnectLocked();
    void CloseLocked();
    bool PeerClosedLocked();
    bool RunWriteLocked(const char *sql);
    void LogLocked(const char *line);

    bool EndTransactionLocked(bool commit);

    MYSQL *m_pHandle;
    std::recursive_mutex m_Lock;
    int m_nTxDepth;                          // open TransactionScopes (0 or 1)
    bool m_bTxFailed;                        // a statement of the scope failed
    bool m_bConnected;
    bool m_bOpened;                          // parameters stored by an Open
    DBLogSink m_pLogSink;
    char m_szHost[sizeof(((DBConnectParams *)0)->szHost)];
    int m_nPort;
    char m_szUser[sizeof(((DBConnectParams *)0)->szUser)];
    char m_szPassword[sizeof(((DBConnectParams *)0)->szPassword)];
    char m_szDBName[sizeof(((DBConnectParams *)0)->szDBName)];
};

// Walks the rows of one stored result; used by one thread, no lock needed.
class CMySqlRecordset {
public:
    CMySqlRecordset();
    explicit CMySqlRecordset(MYSQL_RES *result);
    ~CMySqlRecordset();
    CMySqlRecordset(const CMySqlRecordset &) = delete;
    CMySqlRecordset &operator=(const CMySqlRecordset &) = delete;

    // Takes the result (NULL allowed) and fetches its first row.
    void Attach(MYSQL_RES *result);
    // 1 when there is a next row, 0 at the end (the current row becomes NULL).
    int FetchRow();
    // The current row's text of the column named exactly so (case-sensitive);
    // NULL when there is no current row, no such column, or the value is NULL.
    const char *GetField(const char *name) const;

    MYSQL_ROW GetRow() const { return m_Row; }
    const unsigned long *GetLengths() const { return m_pLengths; }
    int GetRowCount() const { return m_nRowCount; }
    int GetFieldCount() const { return m_nFieldCount; }
    const MYSQL_FIELD *GetFields() const { return m_pFields; }

private:
    MYSQL_ROW m_Row;
    MYSQL_RES *m_pResult;
    unsigned long *m_pLengths;
    MYSQL_FIELD *m_pFields;
    int m_nRowCount;
    int m_nFieldCount;
};

#endif

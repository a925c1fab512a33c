/*
 * Settings come from built-in defaults overridden by environment variables; opening copies them
 * into connection parameters, connects, and starts a background thread. That thread alternates
 * interruptible sleeps with passes that list the tables, reconnect, check and repair. Callers and
 * the thread share one database object, while two atomic flags carry the open and running state.
 * Closing must stop and join the thread before the connection goes, because a pass may still be
 * using it.
 */
#include "CMySQLConfig.h"

#include <stdlib.h>
#include <string.h>

#include <chrono>

#include "DBLayer.h"

using namespace dblayer;

CMySQLConfig g_DBConfig;

namespace {

// A variable that is set but empty counts as unset, so the fallback wins.
std::string EnvOr(const char *name, const char *fallback)
{
    const char *v = getenv(name);
    return (v && *v) ? std::string(v) : std::string(fallback);
}

// The lead byte gives the number of continuation bytes, each of which must look like 10xxxxxx. The
// terminating zero fails that test, so a sequence cut short, such as E2 82 00, returns false
// without reading past the end.
bool ValidUtf8(const unsigned char *s)
{
    while (*s) {
        int extra;
        if (*s < 0x80)
            extra = 0;
        else if ((*s & 0xE0) == 0xC0 && *s >= 0xC2)
            extra = 1;
        else if ((*s & 0xF0) == 0xE0)
            extra = 2;
        else if ((*s & 0xF8) == 0xF0 && *s <= 0xF4)
            extra = 3;
        else
            return false;
        ++s;
        for (int i = 0; i < extra; ++i, ++s)
            if ((*s & 0xC0) != 0x80)
                return false;
    }
    return true;
}

} // namespace

ServerDBSettings ServerDBSettingsFromEnvironment()
{
    ServerDBSettings s;
    s.host = EnvOr("DESKHUB_DB_HOST", s.host.c_str());
    s.port = EnvOr("DESKHUB_DB_PORT", s.port.c_str());
    s.password = EnvOr("DESKHUB_DB_PASSWORD", s.password.c_str());
    std::string pass = EnvOr("DESKHUB_DB_CHECK_PASS_MS", "");
    // atoi gives 0 for text that is no number, so such a value keeps the default pace.
    if (!pass.empty() && atoi(pass.c_str()) > 0)
        s.checkPassMs = atoi(pass.c_str());
    return s;
}

bool Utf8ToAnsi(char *out, size_t outSize, const char *utf8)
{
    // The system's multibyte text is UTF-8: the conversion is a checked copy.
    if (!out || outSize == 0 || !utf8)
        return false;
    size_t len = strlen(utf8);
    // The terminator needs room too: five bytes of text fit an out of six, not of five. On refusal
    // out is left untouched.
    if (len + 1 > outSize || !ValidUtf8((const unsigned char *)utf8))
        return false;
    memcpy(out, utf8, len + 1);
    return true;
}

CMySQLConfig::CMySQLConfig()
    : m_bOpen(false), m_bRunning(false), m_pCheckThread(NULL), m_nPassSleepMs(1024), m_nSlotSleepMs(60),
      m_nCheckPasses(0)
{
    memset(m_szHost, 0, sizeof(m_szHost));
    memset(&m_Params, 0, sizeof(m_Params));
}

CMySQLConfig::~CMySQLConfig()
{
    memset(&m_Params, 0, sizeof(m_Params));
}

void CMySQLConfig::SetCheckPace(int passSleepMs, int slotSleepMs)
{
    // A pass sleep of 0 is ignored because the thread's loop would then spin; a slot sleep of 0 is
    // allowed.
    if (passSleepMs > 0)
        m_nPassSleepMs = passSleepMs;
    if (slotSleepMs >= 0)
        m_nSlotSleepMs = slotSleepMs;
}

bool CMySQLConfig::Open(const char *host, const char *database, const char *portText, const char *user,
                        const char *password)
{
    if (m_bOpen)
        return true;
    DBConnectParams p;
    cv_debug_print("db init!\n");
    // Filling a local copy first leaves the members unchanged when a parameter is refused.
    if (!FillConnectParams(&p, host, database, portText, user, password)) {
        cv_debug_print("db init fail!\n");
        cv_debug_print("db open: a connection parameter is longer than its field\n");
        return false;
    }
    cv_strncpy(m_szHost, host, sizeof(m_szHost));
    m_Params = p;
    // The local copy holds the password, so it is cleared once the member has it.
    memset(&p, 0, sizeof(p));
    if (!m_Database.Open(&m_Params)) {
        cv_debug_print("db init fail!\n");
        return false;
    }
    m_bOpen = true;
    // Set before the thread starts, since its loop would end at once on a false flag.
    m_bRunning = true;
    m_pCheckThread = cv_thread_create(0, &CMySQLConfig::CheckTableThreadEntry, this);
    // A thread that fails to start does not fail the open: the connection works on without table
    // checks.
    if (!m_pCheckThread)
        m_bRunning = false;
    cv_debug_print("db init ok!\n");
    return true;
}

bool CMySQLConfig::Open(const ServerDBSettings &s)
{
    // The pace goes first because the other Open starts the thread that reads it.
    SetCheckPace(s.checkPassMs, s.checkSlotMs);
    return Open(s.host.c_str(), s.database.c_str(), s.port.c_str(), s.user.c_str(), s.password.c_str());
}

void CMySQLConfig::Close()
{
    if (!m_bOpen)
        return;
    {
        // Changing the flag under the lock keeps it from falling between a sleeper's test and its
        // wait, where the wake-up would be lost and the join delayed by a full sleep.
        std::lock_guard<std::mutex> hold(m_WakeLock);
        m_bRunning = false;
    }
    m_Wake.notify_all();
    if (m_pCheckThread) {
        cv_thread_join(m_pCheckThread);
        cv_free(m_pCheckThread);
        m_pCheckThread = NULL;
    }
    // Only now: the check thread sets the flag after a re-open.
    m_bOpen = false;
    m_Database.Close();
}

bool CMySQLConfig::DBExecSql(const char *sql)
{
    return sql && m_Database.ExecuteSQL(sql);
}

bool CMySQLConfig::DBQuerySql(const char *sql, CMySqlRecordset *rs)
{
    if (!sql || !rs)
        return false;
    MYSQL_RES *res = m_Database.QuerySQL(sql);
    rs->Attach(res);
    return res != NULL;
}

void CMySQLConfig::ListTables(char names[DB_TABLE_SLOTS][DB_TABLE_NAME_SIZE])
{
    if (!m_bOpen || !names)
        return;
    CMySqlRecordset rs(m_Database.QuerySQL("SHOW TABLES"));
    // Slots after the last table are not written, so the caller must pass zeroed names.
    for (int i = 0; i < DB_TABLE_SLOTS && rs.GetRow(); ++i, rs.FetchRow()) {
        const char *name = rs.GetRow()[0];
        if (!name)
            break;
        cv_strncpy(names[i], name, DB_TABLE_NAME_SIZE);
    }
}

int CMySQLConfig::CheckTable(const char *name)
{
    if (!name)
        return -1;
    SqlStatement s(m_Database, 256);
    s.Raw("CHECK TABLE ").Column(name);
    if (!s.ok())
        return -1;
    CMySqlRecordset rs(m_Database.QuerySQL(s.sql()));
    MYSQL_ROW row = rs.GetRow();
    // The fourth column is the message text. No answer gives 1 rather than -1, so a failed query
    // does not set off a repair.
    if (!row || rs.GetFieldCount() < 4 || !row[3])
        return 1;
    if (strcmp(row[3], "OK") == 0)
        return 0;
    if (strstr(row[3], "doesn't exist"))
        return 2;
    return -1;
}

void CMySQLConfig::RepairTable(const char *name)
{
    if (!name)
        return;
    SqlStatement s(m_Database, 256);
    s.Raw("REPAIR TABLE ").Column(name);
    if (!s.ok())
        return;
    cv_debug_print("db check: repairing table %s\n", name);
    // The statement returns a result set that must be freed; its content is not examined.
    MYSQL_RES *res = m_Database.QuerySQL(s.sql());
    if (res)
        mysql_free_result(res);
}

void *CMySQLConfig::CheckTableThreadEntry(void *self)
{
    static_cast<CMySQLConfig *>(self)->CheckTableThread();
    return NULL;
}

bool CMySQLConfig::SleepUnlessStopped(int ms)
{
    std::unique_lock<std::mutex> hold(m_WakeLock);
    // The predicate is tested before waiting, so a stop already requested returns false without
    // sleeping.
    m_Wake.wait_for(hold, std::chrono::milliseconds(ms), [this] { return !m_bRunning; });
    return m_bRunning;
}

// The check-and-repair thread, started by Open and ended by Close. Every
// seventh pass re-opens the connection and checks each table, repairing those
// that the check finds damaged.
void CMySQLConfig::CheckTableThread()
{
    char names[DB_TABLE_SLOTS][DB_TABLE_NAME_SIZE];
    memset(names, 0, sizeof(names));
    int countdown = 60;
    while (m_bRunning) {
        try {
            CheckPass(names, &countdown);
        } catch (...) {
            // A failed pass ends here; the next one starts after the sleep.
        }
        SleepUnlessStopped(m_nPassSleepMs);
    }
}

void CMySQLConfig::CheckPass(char names[DB_TABLE_SLOTS][DB_TABLE_NAME_SIZE], int *countdown)
{
    if (names[0][0] == 0)
        ListTables(names);
    // From 60, six passes count down to 0 and return; the seventh goes on to check. A pass that is
    // stopped or throws leaves the countdown at 0, so checking is tried again on the next one.
    if (*countdown > 0) {
        *countdown -= 10;
        return;
    }
    if (m_Database.Reconnect() && m_bRunning)
        m_bOpen = true;
    for (int i = 0; i < DB_TABLE_SLOTS; ++i) {
        // Empty slots sleep as well, so at 60 ms a full pass spends about 1.2 seconds here.
        if (!SleepUnlessStopped(m_nSlotSleepMs))
            return;
        if (names[i][0] && CheckTable(names[i]) == -1)
            RepairTable(names[i]);
    }
    *countdown = 60;
    ++m_nCheckPasses;
}

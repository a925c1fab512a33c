/*
 * Keeps a server's map picture and its local cache file in step through blocking MySQL calls. Each
 * exchange builds its own Connection, opens it and lets the destructor close it, so no session
 * outlives a call. A store asks for the size limit, takes a named server lock, then updates or
 * inserts. A refresh compares length and MD5 first and downloads only on a difference. The digest
 * and the download both take the last row read, so they speak of the same picture. The hook and
 * its mutex are the only state kept between calls.
 */
#include "MapPictureStore.h"

#include <cstring>
#include <mutex>

#include <mysql.h>

#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>

namespace clientcore {

namespace {

const unsigned kTimeoutSeconds = 5;
const long long kStatementRoom = 1024 * 1024;
const unsigned long kPiece = 1024;
const char kLockName[] = "deskview.qmmap";

// Held while the hook runs as well as while it is replaced, so another thread's
// SetMapStoreLockedHook waits until a running hook has returned. Recursive, so the thread that
// runs the hook can take it again.
std::recursive_mutex g_HookLock;
std::function<void()> g_LockedHook;

// One connection of the map pictures' own, closed when it goes.
class Connection {
public:
    // Only allocates the handle; no traffic happens before Open, which also reports a failed
    // allocation.
    Connection() : m_pHandle(mysql_init(nullptr)) {}
    ~Connection()
    {
        if (m_pHandle)
            mysql_close(m_pHandle);
    }
    // A copy would close the same handle a second time.
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Must succeed before any query on the handle. On failure the handle stays allocated, which is
    // what lets mysql_error still give the reason.
    bool Open(const MapDbEndpoint &db, std::string *error)
    {
        if (!m_pHandle) {
            Fail(error, "out of memory");
            return false;
        }
        // The options act on the connect that follows, so they have to be set before
        // mysql_real_connect.
        unsigned timeout = kTimeoutSeconds;
        mysql_options(m_pHandle, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
        mysql_options(m_pHandle, MYSQL_OPT_READ_TIMEOUT, &timeout);
        mysql_options(m_pHandle, MYSQL_OPT_WRITE_TIMEOUT, &timeout);
        // Rows found, not rows changed: an update with the same bytes still
        // tells that the row exists.
        if (!mysql_real_connect(m_pHandle, db.host.c_str(), db.user.c_str(), db.password.c_str(), "orvserver",
                                static_cast<unsigned>(db.port), nullptr, CLIENT_FOUND_ROWS)) {
            Fail(error, std::string("connect mysql, ") + mysql_error(m_pHandle));
            return false;
        }
        return true;
    }
    MYSQL *Handle() { return m_pHandle; }
    // Fills error with the text; false.
    bool Fail(std::string *error, const std::string &what)
    {
        if (error)
            *error = what;
        return false;
    }
    // Reads the connection's latest error, so call it before another MySQL call on this handle
    // replaces that text.
    bool Error(std::string *error, const char *what)
    {
        return Fail(error, std::string(what) + ": " + mysql_error(m_pHandle));
    }
    // The first column of the last row of a query; null when it was NULL or
    // there was no row.
    bool LastValue(const char *sql, std::string *value, bool *null, std::string *error)
    {
        *null = true;
        // value is written only for a non-NULL column, so callers must look at null before they
        // use it. A false return means the query itself failed, not that it had no rows.
        if (mysql_real_query(m_pHandle, sql, strlen(sql)) != 0)
            return Error(error, "query");
        // The whole result is taken to the client and read to its end, which leaves the connection
        // free for the next statement.
        MYSQL_RES *result = mysql_store_result(m_pHandle);
        if (!result)
            return Error(error, "result");
        while (MYSQL_ROW row = mysql_fetch_row(result)) {
            *null = row[0] == nullptr;
            if (row[0])
                *value = row[0];
        }
        mysql_free_result(result);
        return true;
    }

private:
    MYSQL *m_pHandle;
};

// A prepared statement, closed when it goes. Its users create it after the Connection, so it is
// closed while the connection is still open.
class Statement {
public:
    explicit Statement(MYSQL *handle) : m_pStmt(mysql_stmt_init(handle)) {}
    ~Statement()
    {
        if (m_pStmt)
            mysql_stmt_close(m_pStmt);
    }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    // Also false when the constructor got no statement; Error then says "out of memory" instead of
    // asking a null handle.
    bool Prepare(const char *sql) { return m_pStmt && mysql_stmt_prepare(m_pStmt, sql, strlen(sql)) == 0; }
    MYSQL_STMT *Get() { return m_pStmt; }
    std::string Error() const { return m_pStmt ? mysql_stmt_error(m_pStmt) : "out of memory"; }

private:
    MYSQL_STMT *m_pStmt;
};

// With max_allowed_packet at 67108864 the limit is 67108864 - 1048576 = 66060288 bytes. A failed
// query and a NULL value both give -1.
long long PacketLimit(Connection &c, std::string *error)
{
    std::string value;
    bool null = true;
    if (!c.LastValue("SELECT @@max_allowed_packet", &value, &null, error) || null)
        return -1;
    return std::stoll(value) - kStatementRoom;
}

// The update or the insert with the name and the bytes bound: the rows it
// found, or -1.
long long RunBound(Connection &c, const char *sql, const std::string &name, const std::string &bytes,
                   std::string *error)
{
    Statement s(c.Handle());
    // The comma expressions here fill the error and then return -1; Fail's own false is dropped,
    // since 0 would mean "no row found" to the caller.
    if (!s.Prepare(sql))
        return c.Fail(error, "prepare: " + s.Error()), -1;
    MYSQL_BIND bind[2];
    // Zeroed because the library reads the fields that are not set here too, such as the null
    // indicator.
    memset(bind, 0, sizeof bind);
    unsigned long nameLength = name.size();
    bind[0].buffer_type = MYSQL_TYPE_STRING;
    bind[0].buffer = const_cast<char *>(name.data());
    bind[0].buffer_length = nameLength;
    bind[0].length = &nameLength;
    // No buffer is bound for the bytes: parameter 1 gets its data from the
    // mysql_stmt_send_long_data calls below, which must come after the bind and before the
    // execute.
    bind[1].buffer_type = MYSQL_TYPE_LONG_BLOB;
    if (mysql_stmt_bind_param(s.Get(), bind) != 0)
        return c.Fail(error, "bind: " + s.Error()), -1;
    // The bytes go in pieces beside the statement, never escaped into it.
    const size_t piece = 1024 * 1024;
    // A picture of 2.5 MiB goes as 1 MiB, 1 MiB and 0.5 MiB, appended by the server in the order
    // sent.
    for (size_t at = 0; at < bytes.size(); at += piece) {
        size_t n = std::min(piece, bytes.size() - at);
        if (mysql_stmt_send_long_data(s.Get(), 1, bytes.data() + at, n) != 0)
            return c.Fail(error, "send: " + s.Error()), -1;
    }
    // The server does not answer the single pieces, so its objection to one of them shows up only
    // here.
    if (mysql_stmt_execute(s.Get()) != 0)
        return c.Fail(error, "store: " + s.Error()), -1;
    return static_cast<long long>(mysql_stmt_affected_rows(s.Get()));
}

// The server went or stopped answering (a time-out), as opposed to refusing.
bool ConnectionLost(MYSQL *handle)
{
    // Codes from 2000 up are raised by the client library, while a refused statement carries a
    // server code. A refusal therefore falls outside these four and keeps the status the caller
    // chose.
    unsigned e = mysql_errno(handle);
    return e == 2006 || e == 2013 || e == 2002 || e == 2003;
}

} // namespace

// "cam:1" with port 3306 gives "cam_1_3306.bmp". The test goes byte by byte, so a UTF-8 letter of
// two bytes becomes two underscores. An address of "..", like any of dots alone, turns into as
// many underscores.
std::string MapCacheFileName(const std::string &address, int dbPort)
{
    std::string name;
    for (char ch : address) {
        bool keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '.' ||
                    ch == '-';
        name += keep ? ch : '_';
    }
    // A name of dots alone would still be a file of its own with the suffix,
    // but "..": never a folder step.
    if (name.find_first_not_of('.') == std::string::npos)
        name = std::string(name.size(), '_');
    return name + "_" + std::to_string(dbPort) + ".bmp";
}

long long MapPictureLimit(const MapDbEndpoint &db, std::string *error)
{
    Connection c;
    if (!c.Open(db, error))
        return -1;
    return PacketLimit(c, error);
}

// The steps run from cheap to binding: connect, size check, lock, write. A picture that is too big
// is turned away before the lock is asked for, so it never holds up another client.
MapStoreResult StoreMapPicture(const MapDbEndpoint &db, const std::string &name, const std::string &bytes)
{
    MapStoreResult r;
    Connection c;
    if (!c.Open(db, &r.error)) {
        r.status = MapStore::Unreachable;
        return r;
    }
    // Sorts a failure by the connection's last error code, so it has to be called before anything
    // else uses the handle. The error text is already in r by then.
    auto lost = [&r, &c](MapStore otherwise) {
        r.status = ConnectionLost(c.Handle()) ? MapStore::Unreachable : otherwise;
        return r;
    };
    r.limit = PacketLimit(c, &r.error);
    if (r.limit < 0)
        return lost(MapStore::Failed);
    // A picture of exactly the limit still passes.
    if (static_cast<long long>(bytes.size()) > r.limit) {
        r.status = MapStore::TooBig;
        return r;
    }
    // Clients storing at once: one at a time, the last one's picture stays.
    std::string got;
    bool null = true;
    // GET_LOCK waits up to 5 seconds and answers "1" when the lock is held, "0" when the wait ran
    // out and NULL on an error; the last two both end as Busy.
    const std::string lock = std::string("SELECT GET_LOCK('") + kLockName + "', " + std::to_string(kTimeoutSeconds) + ")";
    if (!c.LastValue(lock.c_str(), &got, &null, &r.error))
        return lost(MapStore::Failed);
    if (null || got != "1") {
        r.status = MapStore::Busy;
        r.error = "the map is being stored by another client";
        return r;
    }
    {
        std::lock_guard<std::recursive_mutex> hold(g_HookLock);
        if (g_LockedHook)
            g_LockedHook();
    }
    // Without a WHERE every row gets the same picture, so it does not matter which one a reader
    // sees last. The insert follows only on exactly 0 rows; a failed update gives -1 and skips it.
    // The lock spans both statements, since two clients that each found no row would otherwise
    // each insert one.
    long long found = RunBound(c, "UPDATE qmmap SET MFileName = ?, MFileData = ?", name, bytes, &r.error);
    if (found == 0)
        found = RunBound(c, "INSERT INTO qmmap (MFileName, MFileData) VALUES (?, ?)", name, bytes, &r.error);
    if (found <= 0)
        return lost(MapStore::Failed);
    // The lock also ends with the connection; released here for the next one.
    c.LastValue((std::string("SELECT RELEASE_LOCK('") + kLockName + "')").c_str(), &got, &null, nullptr);
    r.status = MapStore::Stored;
    return r;
}

// The server does the hashing, so only a length and 32 hex digits travel instead of the picture. A
// last row whose picture is NULL or empty counts as no picture; length and md5 are then not to be
// used.
bool MapPictureDigest(const MapDbEndpoint &db, bool *found, long long *length, std::string *md5, std::string *error)
{
    *found = false;
    Connection c;
    if (!c.Open(db, error))
        return false;
    const char sql[] = "SELECT LENGTH(MFileData), MD5(MFileData) FROM qmmap";
    if (mysql_real_query(c.Handle(), sql, strlen(sql)) != 0)
        return c.Error(error, "query");
    MYSQL_RES *result = mysql_store_result(c.Handle());
    if (!result)
        return c.Error(error, "result");
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        *found = row[0] && row[1] && std::stoll(row[0]) > 0;
        if (*found) {
            *length = std::stoll(row[0]);
            *md5 = row[1];
        }
    }
    mysql_free_result(result);
    return true;
}

// Holds the whole picture in memory and touches the file only after every read has succeeded, so a
// broken transfer leaves the old cache as it was.
int DownloadMapImage(const MapDbEndpoint &db, const std::string &path, std::string *error)
{
    Connection c;
    if (!c.Open(db, error))
        return -1;
    Statement s(c.Handle());
    if (!s.Prepare("select MFileData from qmmap"))
        return c.Fail(error, "prepare: " + s.Error()), -1;
    MYSQL_BIND column;
    memset(&column, 0, sizeof column);
    unsigned long length = 0;
    my_bool isNull = 0;
    // Bound without a buffer: the fetch then tells only the length and whether the value is NULL,
    // and the bytes are read afterwards into a string of the right size. That is why
    // MYSQL_DATA_TRUNCATED counts as a row below.
    column.buffer_type = MYSQL_TYPE_LONG_BLOB;
    column.length = &length;
    column.is_null = &isNull;
    if (mysql_stmt_bind_result(s.Get(), &column) != 0 || mysql_stmt_execute(s.Get()) != 0 ||
        mysql_stmt_store_result(s.Get()) != 0)
        return c.Fail(error, "read: " + s.Error()), -1;
    std::string picture;
    bool any = false;
    for (;;) {
        int rc = mysql_stmt_fetch(s.Get());
        if (rc != 0 && rc != MYSQL_DATA_TRUNCATED)
            break;
        // The last row read is the one shown.
        picture.assign(isNull ? 0 : length, '\0');
        any = !picture.empty();
        // A picture of 2500 bytes is read at offsets 0, 1024 and 2048, the last piece being 452
        // bytes.
        for (unsigned long at = 0; at < picture.size();) {
            MYSQL_BIND piece;
            memset(&piece, 0, sizeof piece);
            unsigned long got = 0;
            piece.buffer_type = MYSQL_TYPE_LONG_BLOB;
            piece.buffer = &picture[at];
            piece.buffer_length = std::min<unsigned long>(kPiece, picture.size() - at);
            piece.length = &got;
            if (mysql_stmt_fetch_column(s.Get(), &piece, 0, at) != 0)
                return c.Fail(error, "fetch: " + s.Error()), -1;
            at += piece.buffer_length;
        }
    }
    // The loop ends the same way for the last row and for an error; only the statement's error
    // code tells them apart.
    if (mysql_stmt_errno(s.Get()) != 0)
        return c.Fail(error, "fetch: " + s.Error()), -1;
    if (!any)
        return 0;
    if (WriteFileWhole(path, picture) != 0)
        return c.Fail(error, "cannot write " + path), -1;
    return 1;
}

// The file is removed only after the server has answered that it holds no picture. A failed read
// returns before that, so an unreachable server costs no cache.
MapFetch RefreshMapCache(const MapDbEndpoint &db, const std::string &path, std::string *error)
{
    bool found = false;
    long long length = 0;
    std::string md5;
    if (!MapPictureDigest(db, &found, &length, &md5, error))
        return MapFetch::Failed;
    const bool cached = QFile::exists(QString::fromStdString(path));
    if (!found) {
        if (!cached)
            return MapFetch::None;
        QFile::remove(QString::fromStdString(path));
        return MapFetch::Removed;
    }
    // Both digests are lower-case hex, so they compare as plain strings. A cache file that cannot
    // be read counts as different and is fetched again.
    long long fileLength = -1;
    std::string fileMd5;
    if (cached && FileDigest(path, &fileLength, &fileMd5) && fileLength == length && fileMd5 == md5)
        return MapFetch::Unchanged;
    switch (DownloadMapImage(db, path, error)) {
    case 1:
        return MapFetch::Fetched;
    case 0:
        // Deleted between the two reads.
        QFile::remove(QString::fromStdString(path));
        return cached ? MapFetch::Removed : MapFetch::None;
    default:
        return MapFetch::Failed;
    }
}

// The target is replaced only by commit. On an early return the temporary file is dropped and an
// existing file at path keeps its content.
int WriteFileWhole(const std::string &path, const std::string &bytes)
{
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        file.cancelWriting();
        return -1;
    }
    return file.commit() ? 0 : -1;
}

// length and md5 are written only on success.
bool FileDigest(const std::string &path, long long *length, std::string *md5)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return false;
    *length = file.size();
    *md5 = hash.result().toHex().toStdString();
    return true;
}

// An empty function switches the hook off, as StoreMapPicture tests it before the call.
void SetMapStoreLockedHook(std::function<void()> hook)
{
    std::lock_guard<std::recursive_mutex> hold(g_HookLock);
    g_LockedHook = std::move(hook);
}

} // namespace clientcore

/*
 * Runs a throwaway MariaDB server by calling scripts/db.sh with an environment that names this
 * object's folder, port and password. Start and Stop go through the script, while Sql and Dump run
 * the client programs with the client.cnf in that folder. Whether the server is up is read from
 * its pid file each time, not remembered, so a server that died by itself is noticed.
 */
#include "TestDatabase.h"

#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <map>
#include <memory>
#include <mutex>

namespace testsupport {

TestDatabase::TestDatabase(const std::vector<std::string> &prefix, const std::string &password,
                           const std::string &listen)
    : dir_("db"), port_(FreePort()), password_(password), listen_(listen), prefix_(prefix)
{
}

TestDatabase::~TestDatabase()
{
    // The body runs before dir_ is destroyed, so the server is stopped while its folder still
    // exists.
    if (Running())
        Stop();
}

std::map<std::string, std::string> TestDatabase::ScriptEnv() const
{
    std::map<std::string, std::string> env = {
        {"DESKHUB_DB_DIR", dir()}, {"DESKHUB_DB_PORT", std::to_string(port_)}, {"DESKHUB_DB_PASSWORD", password_}};
    if (!listen_.empty())
        env["DESKHUB_DB_LISTEN"] = listen_;
    return env;
}

bool TestDatabase::Start()
{
    std::string out;
    std::vector<std::string> argv = prefix_;
    argv.insert(argv.end(), {SourceDir() + "/scripts/db.sh", "start"});
    int rc = RunCommand(argv, &out, std::chrono::seconds(120), ScriptEnv());
    if (rc != 0)
        fprintf(stderr, "test database failed to start (%d): %s\n", rc, out.c_str());
    return rc == 0;
}

bool TestDatabase::Stop()
{
    std::string out;
    std::vector<std::string> argv = prefix_;
    argv.insert(argv.end(), {SourceDir() + "/scripts/db.sh", "stop"});
    return RunCommand(argv, &out, std::chrono::seconds(60), ScriptEnv()) == 0;
}

int TestDatabase::pid() const
{
    std::string s = ReadFile(dir_.path() + "/mysqld.pid");
    if (s.empty())
        return -1;
    int p = atoi(s.c_str());
    // Signal 0 only tests that the process exists, so a pid file left by a dead server gives -1.
    return (p > 0 && kill(p, 0) == 0) ? p : -1;
}

bool TestDatabase::Running() const
{
    return pid() > 0;
}

int TestDatabase::Sql(const std::string &sql, std::string *out) const
{
    std::string file = dir_.path() + "/query.sql";
    {
        // The inner block closes the file, and so flushes it, before the client reads it. Calls on
        // one object share this file and must not overlap.
        std::ofstream f(file, std::ios::trunc);
        f << sql << "\n";
    }
    // The client reads the statements from a file given by --execute=source.
    return RunCommand({"mariadb", "--defaults-file=" + dir_.path() + "/client.cnf", "-N", "-B",
                       "-e", "source " + file},
                      out, std::chrono::seconds(120));
}

std::string TestDatabase::Scalar(const std::string &sql) const
{
    std::string out;
    // A failed statement and an empty result both give "". For rows "7, x" and "8, y" the output
    // is "7\tx\n8\ty\n": cut at the newline, then at the tab, it leaves "7".
    if (Sql(sql, &out) != 0)
        return "";
    auto nl = out.find('\n');
    std::string row = nl == std::string::npos ? out : out.substr(0, nl);
    auto tab = row.find('\t');
    return tab == std::string::npos ? row : row.substr(0, tab);
}

int TestDatabase::Truncate(std::initializer_list<const char *> tables, const char *schema) const
{
    std::string sql;
    // With schema orvserver, "qmipc" becomes orvserver.qmipc, while "other.t" keeps its own
    // database.
    for (const char *t : tables)
        sql += std::string("TRUNCATE TABLE ") + (strchr(t, '.') ? "" : std::string(schema) + ".") + t + ";";
    return Sql(sql);
}

std::string TestDatabase::Dump(const std::vector<std::string> &what) const
{
    std::vector<std::string> argv = {"mariadb-dump", "--defaults-file=" + dir_.path() + "/client.cnf",
                                     "--skip-dump-date", "--skip-comments"};
    argv.insert(argv.end(), what.begin(), what.end());
    std::string out;
    if (RunCommand(argv, &out, std::chrono::seconds(60)) != 0)
        fprintf(stderr, "mariadb-dump failed: %s\n", out.c_str());
    return out;
}

TestDatabase &TestDatabase::Shared()
{
    static std::unique_ptr<TestDatabase> db;
    static std::once_flag once;
    std::call_once(once, [] {
        db.reset(new TestDatabase());
        // The result is not passed on; a caller that must know asks Running().
        db->Start();
        // Stopped by the static's destructor at exit.
    });
    return *db;
}

} // namespace testsupport

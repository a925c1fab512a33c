// A private MariaDB for one test binary: its own data folder under /tmp and a
// free port, started and stopped through scripts/db.sh, so a user's running
// instance is never touched. The schema of db/ is installed on every start.
#pragma once

#include <string>
#include <vector>

#include "TestSupport.h"

namespace testsupport {

class TestDatabase {
public:
    // prefix runs the start and stop script under another program (ip netns
    // exec NAME: a database inside a network namespace, still reached here
    // through its socket).
    explicit TestDatabase(const std::vector<std::string> &prefix = {});
    ~TestDatabase();

    bool Start();          // first start initialises the data folder
    bool Stop();           // SIGTERM by pid, waits for the exit
    bool Running() const;
    int pid() const;       // the server's pid, -1 when not running

    int port() const { return port_; }
    const std::string &password() const { return password_; }
    const std::string &dir() const { return dir_.path(); }
    std::string dataDir() const { return dir_.path() + "/data"; }

    // Runs SQL through the mariadb client over the socket; the output (tab
    // separated, no column names) goes to *out. Returns the client's exit code.
    int Sql(const std::string &sql, std::string *out = nullptr) const;
    // First column of the first row, "" when none.
    std::string Scalar(const std::string &sql) const;

    // The process-wide instance, started on first use and stopped at exit.
    static TestDatabase &Shared();

private:
    TempDir dir_;
    int port_;
    std::string password_;
    std::vector<std::string> prefix_;
};

// An SQL string literal of text, quotes and backslashes doubled.
inline std::string Quote(const std::string &text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\')
            out += c;
        out += c;
    }
    return out + "'";
}

// A user of the server's user table, replacing one of that name.
inline void AddUser(const std::string &name, const std::string &password, int authority)
{
    const TestDatabase &db = TestDatabase::Shared();
    db.Sql("DELETE FROM orvserver.qmuser WHERE MUsername=" + Quote(name));
    db.Sql("INSERT INTO orvserver.qmuser (MUsername, MPassword, MAuthority, MIPCIDList) VALUES (" + Quote(name) +
           ", " + Quote(password) + ", " + std::to_string(authority) + ", '')");
}

} // namespace testsupport

// A private MariaDB for one test binary: its own data folder under /tmp and a
// free port, started and stopped through scripts/db.sh, so a user's running
// instance is never touched. The schema of db/ is installed on every start.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace testsupport {

class TestDatabase {
public:
    static constexpr const char *kInstalledPassword = "tqBavrelmox";

    // prefix runs the start and stop script under another program (ip netns
    // exec NAME: a database inside a network namespace, still reached here
    // through its socket). password is root's; listen the one address it
    // takes TCP on (empty: 127.0.0.1; another needs a password other than
    // the installed one).
    explicit TestDatabase(const std::vector<std::string> &prefix = {},
                          const std::string &password = kInstalledPassword, const std::string &listen = "");
    ~TestDatabase();

    bool Start();          // first start initialises the data folder
    bool Stop();           // SIGTERM by pid, waits for the exit
    bool Running() const;
    int pid() const;       // the server's pid, -1 when not running

    // What scripts/db.sh needs to start or stop this server: its folder, port
    // and password. A program that may run the script itself (deskhub, when
    // the database does not answer) gets these too, so it never reaches the
    // checkout's own database folder.
    std::map<std::string, std::string> ScriptEnv() const;

    int port() const { return port_; }
    const std::string &password() const { return password_; }
    const std::string &dir() const { return dir_.path(); }
    std::string dataDir() const { return dir_.path() + "/data"; }

    // Runs SQL through the mariadb client over the socket; the output (tab
    // separated, no column names) goes to *out. Returns the client's exit code.
    int Sql(const std::string &sql, std::string *out = nullptr) const;
    // First column of the first row, "" when none.
    std::string Scalar(const std::string &sql) const;
    // Empties tables; a name without "database." is one of schema.
    int Truncate(std::initializer_list<const char *> tables, const char *schema = "orvserver") const;
    // mariadb-dump of what the arguments name, without dates or comments.
    std::string Dump(const std::vector<std::string> &what) const;

    // Opens a program's database access object (either program's CMySQLConfig)
    // on this server as root.
    template <class Config>
    bool OpenConfig(Config &cfg, const char *database) const
    {
        std::string port = std::to_string(port_);
        return cfg.Open("127.0.0.1", database, port.c_str(), "root", password_.c_str());
    }

    // The process-wide instance, started on first use and stopped at exit.
    static TestDatabase &Shared();

private:
    TempDir dir_;
    int port_;
    std::string password_;
    std::string listen_;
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

// A user of the server's user table of db, replacing one of that name.
inline void AddUser(const TestDatabase &db, const std::string &name, const std::string &password, int authority,
                    const std::string &cameraList = "")
{
    db.Sql("DELETE FROM orvserver.qmuser WHERE MUsername=" + Quote(name));
    db.Sql("INSERT INTO orvserver.qmuser (MUsername, MPassword, MAuthority, MIPCIDList) VALUES (" + Quote(name) +
           ", " + Quote(password) + ", " + std::to_string(authority) + ", " + Quote(cameraList) + ")");
}

// The same on the test binary's shared database.
inline void AddUser(const std::string &name, const std::string &password, int authority)
{
    AddUser(TestDatabase::Shared(), name, password, authority);
}

// The server's cameras, schedules and recordings emptied, for a test that sets
// up its own; 0 when every statement ran.
inline int ClearCamerasAndRecordings(const TestDatabase &db)
{
    return db.Sql("TRUNCATE TABLE orvserver.qmipc; TRUNCATE TABLE orvserver.qmschedule; "
                  "TRUNCATE TABLE orvserver.qmtimeslice; TRUNCATE TABLE orvserver.qmipcschedule; "
                  "TRUNCATE TABLE orvserver.qmrecordfile; TRUNCATE TABLE orvserver.qmmotion");
}

// The server's recording settings for a test that records: the drive letter
// of the save folder ("E:"), plenty of free space, nothing deleted, segments of
// minutes; 0 when every statement ran.
inline int SetRecordingParams(const TestDatabase &db, const std::string &drive, int minutes)
{
    return db.Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MSaveDir', " + Quote(drive) +
                  "), ('MDirFreeSpace', '100'), ('MAutoDeleteFile', '0'), ('MRecordLength', '" +
                  std::to_string(minutes) + "')");
}

// A schedule that holds all day on every day of the week, linked to cameras:
// a recording schedule (alarmOrRecord 1) or an alarm schedule of event (0).
inline void AddWeekSchedule(const TestDatabase &db, int id, int alarmOrRecord, int event,
                            const std::vector<int> &cameras = {})
{
    std::string sid = std::to_string(id);
    db.Sql("INSERT INTO orvserver.qmschedule (MScheduleID, MScheduleName, MRangeStart, MRangeStop, MEnable, "
           "MAlarmOrRcd, MEventID) VALUES (" + sid + ", 'week', '2000-01-01', '2099-12-31', 1, " +
           std::to_string(alarmOrRecord) + ", " + std::to_string(event) + ")");
    for (int d = 0; d < 7; ++d)
        db.Sql("INSERT INTO orvserver.qmtimeslice (MScheduleID, MWeek, MStartHour, MStartMinute, MStopHour, "
               "MStopMinute) VALUES (" + sid + ", " + std::to_string(d) + ", 0, 0, 23, 59)");
    for (int camera : cameras)
        db.Sql("INSERT INTO orvserver.qmipcschedule (MScheduleID, MIPCID) VALUES (" + sid + ", " +
               std::to_string(camera) + ")");
}

} // namespace testsupport

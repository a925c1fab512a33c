// The access object's own behaviour: settings from the environment, refused
// connection parameters, the UTF-8 conversion, and no password or statement
// text in the debug output.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "db_test_support.h"

namespace {

// Captures what the process writes to standard error between construction and
// Take().
class StderrCapture {
public:
    // file_ is built from dir_, which works because dir_ is declared first and members are
    // initialised in declaration order.
    StderrCapture() : file_(dir_ / "stderr.txt")
    {
        // Text still buffered from before the capture goes to the real standard error instead of
        // into the file.
        fflush(stderr);
        saved_ = dup(2);
        int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Descriptor 2 now refers to the file by itself, so fd can be closed; saved_ keeps the old
        // target for Restore.
        dup2(fd, 2);
        close(fd);
    }
    // Puts standard error back even when an ASSERT leaves the test before Take(). The body runs
    // before dir_ is destroyed, so the descriptor is off the file by then.
    ~StderrCapture() { Restore(); }
    // Restores before reading, because the flush in Restore() writes the last buffered text to the
    // file.
    std::string Take()
    {
        Restore();
        return testsupport::ReadFile(file_);
    }

private:
    // Can run twice, as after Take() and again in the destructor: saved_ becomes -1 the first
    // time, and the second call does nothing. The flush has to come before dup2, while descriptor
    // 2 still leads to the file.
    void Restore()
    {
        if (saved_ >= 0) {
            fflush(stderr);
            dup2(saved_, 2);
            close(saved_);
            saved_ = -1;
        }
    }
    testsupport::TempDir dir_;
    std::string file_;
    int saved_ = -1;
};

TEST(AccessObject, SettingsComeFromTheEnvironmentWithTheInstalledDefaults)
{
    // Variables set by the shell or by another test would hide the defaults, so they are removed
    // first.
    unsetenv("DESKHUB_DB_HOST");
    unsetenv("DESKHUB_DB_PORT");
    unsetenv("DESKHUB_DB_PASSWORD");
    unsetenv("DESKHUB_DB_CHECK_PASS_MS");
    ServerDBSettings d = ServerDBSettingsFromEnvironment();
    EXPECT_EQ("127.0.0.1", d.host);
    EXPECT_EQ("23606", d.port);
    EXPECT_EQ("root", d.user);
    EXPECT_EQ("tqBavrelmox", d.password);
    EXPECT_EQ("orvserver", d.database);
    EXPECT_EQ(1024, d.checkPassMs);

    setenv("DESKHUB_DB_HOST", "127.0.0.2", 1);
    setenv("DESKHUB_DB_PORT", "3307", 1);
    setenv("DESKHUB_DB_PASSWORD", "n3w-pass", 1);
    setenv("DESKHUB_DB_CHECK_PASS_MS", "50", 1);
    ServerDBSettings s = ServerDBSettingsFromEnvironment();
    EXPECT_EQ("127.0.0.2", s.host);
    EXPECT_EQ("3307", s.port);
    EXPECT_EQ("n3w-pass", s.password);
    EXPECT_EQ(50, s.checkPassMs);
    // The environment belongs to the whole process. The checks above are EXPECTs, which do not
    // leave the test, so this cleanup is reached even after a failed one.
    unsetenv("DESKHUB_DB_HOST");
    unsetenv("DESKHUB_DB_PORT");
    unsetenv("DESKHUB_DB_PASSWORD");
    unsetenv("DESKHUB_DB_CHECK_PASS_MS");
}

// Sets only port and password; host, user and database come from the defaults. Reading MServerPort
// then shows that the connection reached the right database.
TEST(AccessObject, OpensWithTheSettingsOfTheTestDatabase)
{
    auto &db = testsupport::TestDatabase::Shared();
    ASSERT_TRUE(db.Running());
    setenv("DESKHUB_DB_PORT", std::to_string(db.port()).c_str(), 1);
    setenv("DESKHUB_DB_PASSWORD", db.password().c_str(), 1);
    CMySQLConfig cfg;
    EXPECT_TRUE(cfg.Open(ServerDBSettingsFromEnvironment()));
    char port[256] = "";
    EXPECT_EQ(0, cfg.DBGetParam("MServerPort", port));
    EXPECT_STREQ("33606", port);
    cfg.Close();
    unsetenv("DESKHUB_DB_PORT");
    unsetenv("DESKHUB_DB_PASSWORD");
}

// Each case spoils one parameter and keeps the others valid, so a refusal can be traced to it. The
// last case has a password of ordinary length that is simply wrong. The same object is used
// throughout, and the final Open shows that refusals leave it usable.
TEST(AccessObject, ParametersLongerThanTheirFieldsAreRefused)
{
    auto &db = testsupport::TestDatabase::Shared();
    std::string port = std::to_string(db.port());
    CMySQLConfig cfg;
    struct {
        std::string host, database, user, password;
    } cases[] = {
        {std::string(20, '1'), "orvserver", "root", db.password()},
        {"127.0.0.1", "orvserver_but_longer", "root", db.password()},
        {"127.0.0.1", "orvserver", std::string(40, 'r'), db.password()},
        {"127.0.0.1", "orvserver", "root", db.password() + std::string(40, 'x')},
        {"127.0.0.1", "orvserver", "root", "wrong password"},
    };
    for (auto &c : cases) {
        EXPECT_FALSE(cfg.Open(c.host.c_str(), c.database.c_str(), port.c_str(), c.user.c_str(), c.password.c_str()));
        EXPECT_FALSE(cfg.IsOpen());
    }
    EXPECT_TRUE(cfg.Open("127.0.0.1", "orvserver", port.c_str(), "root", db.password().c_str()));
    cfg.Close();
}

TEST(AccessObject, Utf8ToAnsiCopiesWholeValidText)
{
    char out[8];
    struct {
        const char *in;
        bool ok;
    } cases[] = {
        {"abc", true},
        {"caf\xc3\xa9", true},
        {"\xf0\x9f\x93\xb7", true},
        {"1234567", true},       // 7 bytes and the zero fill the buffer
        {"12345678", false},     // does not fit
        {"\xc3", false},         // cut character
        {"\xff\xfe", false},
        {"", true},
    };
    for (auto &c : cases) {
        // Fills the buffer with non-zero bytes, so a result without its closing zero would fail
        // the string comparison. Contents after a refusal are not checked.
        memset(out, 'z', sizeof(out));
        EXPECT_EQ(c.ok, Utf8ToAnsi(out, sizeof(out), c.in)) << c.in;
        if (c.ok)
            EXPECT_STREQ(c.in, out);
    }
    EXPECT_FALSE(Utf8ToAnsi(nullptr, 4, "a"));
    EXPECT_FALSE(Utf8ToAnsi(out, 4, nullptr));
}

TEST(AccessObject, CallerBuiltQueryFillsARecordSet)
{
    auto &db = testsupport::TestDatabase::Shared();
    std::string port = std::to_string(db.port());
    CMySQLConfig cfg;
    ASSERT_TRUE(cfg.Open("127.0.0.1", "orvserver", port.c_str(), "root", db.password().c_str()));
    CMySqlRecordset rs;
    ASSERT_TRUE(cfg.DBQuerySql("SELECT MValue FROM qmparam WHERE MName = 'MServerPort'", &rs));
    // The first row is current straight after the query, without a FetchRow.
    ASSERT_NE(nullptr, rs.GetRow());
    EXPECT_STREQ(db.Scalar("SELECT MValue FROM orvserver.qmparam WHERE MName = 'MServerPort'").c_str(),
                 rs.GetField("MValue"));
    // A fresh recordset, since rs still holds a row and could not show that a failed query yields
    // none.
    CMySqlRecordset bad;
    EXPECT_FALSE(cfg.DBQuerySql("SELECT nothing FROM no_such_table", &bad));
    EXPECT_EQ(nullptr, bad.GetRow());
    EXPECT_FALSE(cfg.DBQuerySql(NULL, &bad));
    cfg.Close();
}

TEST(AccessObject, PasswordsAndStatementTextsStayOutOfTheDebugOutput)
{
    setenv("ORV_DEBUG", "1", 1);
    // The setting may have been fixed by an earlier call in this process, in which case the setenv
    // above comes too late and the test could prove nothing.
    if (!cv_debug_enabled())
        GTEST_SKIP() << "debug output was switched off before this test ran; run it alone";
    auto &db = testsupport::TestDatabase::Shared();
    std::string port = std::to_string(db.port());
    // Starts after Shared(), so output from starting the database is not captured.
    StderrCapture capture;
    {
        // The inner block destroys both objects before Take(), so whatever they write while
        // closing is searched as well.
        CMySQLConfig wrong;
        EXPECT_FALSE(wrong.Open("127.0.0.1", "orvserver", port.c_str(), "root", "Wr0ngSecretPw"));
        CMySQLConfig cfg;
        ASSERT_TRUE(cfg.Open("127.0.0.1", "orvserver", port.c_str(), "root", db.password().c_str()));
        // The misspelt verb makes the server answer with a syntax error that quotes the nearby
        // statement text, so logging the server's message would leak the secret too.
        EXPECT_EQ(nullptr, cfg.Connection().QuerySQL("SELEC 'Qu3rySecretPw' FROM qmuser"));
        EXPECT_FALSE(cfg.Connection().ExecuteSQL("UPDATE qmuser SET MPassword = 'Wr1teSecretPw' WHERE"));
        cfg.Close();
    }
    std::string log = capture.Take();
    // The failure messages must be there first; in an empty log the search for secrets would
    // succeed without meaning.
    EXPECT_NE(std::string::npos, log.find("db query fail!")) << log;
    EXPECT_NE(std::string::npos, log.find("DB connect fail!")) << log;
    for (const char *secret : {"Wr0ngSecretPw", "Qu3rySecretPw", "Wr1teSecretPw", "tqBavrelmox"})
        EXPECT_EQ(std::string::npos, log.find(secret)) << secret << " in:\n" << log;
}

} // namespace

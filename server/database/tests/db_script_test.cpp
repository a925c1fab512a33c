// scripts/db.sh on a folder whose server already runs: asked for the port it
// listens on, it goes on; asked for another, it fails, names both ports and
// leaves the running server as it was (a program may be writing to it).
#include <string>

#include <gtest/gtest.h>

#include "TestDatabase.h"

using testsupport::TestDatabase;

namespace {

int Script(const TestDatabase &db, const char *command, int port, std::string *out)
{
    std::map<std::string, std::string> env = db.ScriptEnv();
    env["DESKHUB_DB_PORT"] = std::to_string(port);
    return testsupport::RunCommand({testsupport::SourceDir() + "/scripts/db.sh", command}, out,
                                   std::chrono::seconds(60), env);
}

TEST(DbScript, ARunningServerIsCheckedForThePortAsked)
{
    TestDatabase &db = TestDatabase::Shared();
    ASSERT_TRUE(db.Running());
    const int pid = db.pid(), own = db.port(), other = testsupport::FreePort();
    const std::string p = std::to_string(own), o = std::to_string(other), id = std::to_string(pid);
    const struct {
        const char *command;
        int port;
        int rc;
        std::string said;
    } cases[] = {
        {"start", own, 0, "already running on port " + p + " (pid " + id + ")"},
        {"start", other, 1, "runs on port " + p + " (pid " + id + "), not on port " + o},
        {"status", other, 0, "running (pid " + id + ", port " + p + ")"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.command) + " on port " + std::to_string(c.port));
        std::string out;
        EXPECT_EQ(c.rc, Script(db, c.command, c.port, &out)) << out;
        EXPECT_NE(out.find(c.said), std::string::npos) << out;
        EXPECT_EQ(pid, db.pid()) << "the running server was left as it was";
        EXPECT_EQ("1", db.Scalar("SELECT 1"));
        EXPECT_EQ(p, db.Scalar("SELECT @@port"));
    }
}

} // namespace

// The client's context: its text log exists before anything else and outlives
// the other objects; the database settings come from the environment, then the
// registry file, then the installed defaults.
#include <stdlib.h>

#include <gtest/gtest.h>

#include "CClientContext.h"
#include "CRegistryHelper.h"
#include "ClientDebugPrint.h"
#include "ClientSettings.h"
#include "TestDatabase.h"

using namespace clientcore;

namespace {

TEST(ClientContext, TheTextLogComesFirstAndGoesLast)
{
    testsupport::TempDir dir("ctx");
    std::string path;
    {
        CClientContext context(dir.path() + "/Logs");
        EXPECT_EQ(&context, CClientContext::Get());
        path = context.TextLog().CurrentPath();
        ASSERT_NE("", path) << "the first file is made at start, before any login";
        ClientDebugPrint(1, "while running");
        // The database object goes before the log: its close may still write.
        testsupport::TestDatabase &db = testsupport::TestDatabase::Shared();
        std::string port = std::to_string(db.port());
        ASSERT_TRUE(context.DB().Open("127.0.0.1", "orvclient", port.c_str(), "root", db.password().c_str()));
        context.QmLog().SetUserName("admin");
        EXPECT_EQ(0, context.QmLog().WriteLog(0, 0, -1, "context test"));
    }
    EXPECT_EQ(nullptr, CClientContext::Get());
    ClientDebugPrint(1, "after the end");
    std::string text = testsupport::ReadFile(path);
    EXPECT_NE(std::string::npos, text.find("[ORV Client]while running"));
    EXPECT_EQ(std::string::npos, text.find("after the end"));
}

TEST(ClientContext, TextsSharedBetweenThreadsAreTakenOnce)
{
    SharedText text(4);
    text.Set(QString::fromUtf8("abc\xf0\x9f\x98\x80"));
    EXPECT_EQ(QString("abc"), text.Get()) << "never half a surrogate pair";
    EXPECT_EQ(QString("abc"), text.Take());
    EXPECT_TRUE(text.Take().isEmpty());
}

TEST(ClientSettings, EnvironmentThenRegistryThenTheInstalledValue)
{
    testsupport::TempDir config("cfg");
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    unsetenv("DESKVIEW_DB_PORT");
    unsetenv("DESKVIEW_DB_HOST");
    unsetenv("DESKVIEW_SERVER_DB_USER");
    ASSERT_EQ(1, CRegistryHelper::SetValue(HKEY_LOCAL_MACHINE, CLIENT_SETTINGS_KEY, "DESKVIEW_DB_PORT", "33333", 6,
                                           REG_SZ));
    ASSERT_EQ(1, CRegistryHelper::SetValue(HKEY_LOCAL_MACHINE, CLIENT_SETTINGS_KEY, "DESKVIEW_DB_HOST", "db.lan", 7,
                                           REG_SZ));
    setenv("DESKVIEW_DB_HOST", "10.9.8.7", 1);
    ClientDBSettings s = ReadClientDBSettings();
    EXPECT_EQ("10.9.8.7", s.host);
    EXPECT_EQ("33333", s.port);
    EXPECT_EQ("root", s.serverUser);
    EXPECT_EQ("orvclient", s.database);
    unsetenv("DESKVIEW_DB_HOST");
}

TEST(ClientSettings, TheDatabasesOpenWithTheirSettings)
{
    testsupport::TestDatabase &db = testsupport::TestDatabase::Shared();
    ClientDBSettings s;
    s.port = std::to_string(db.port());
    s.password = db.password();
    s.serverPassword = db.password();
    CMySQLConfig local, server, refused;
    ASSERT_TRUE(OpenLocalDatabase(local, s));
    ASSERT_TRUE(OpenServerDatabase(server, "127.0.0.1", db.port(), s));
    EXPECT_EQ(db.port(), server.Port());
    char value[256] = "";
    EXPECT_EQ(0, server.DBGetParam("MServerPort", value));
    EXPECT_STREQ("33606", value);
    s.serverPassword = "wrong";
    EXPECT_FALSE(OpenServerDatabase(refused, "127.0.0.1", db.port(), s));
    // A 255-character host name fits the connection's parameters (and fails
    // only to resolve).
    CMySQLConfig far;
    std::string host(255, 'h');
    EXPECT_FALSE(far.Open(host.c_str(), "orvclient", "1", "root", "x"));
    std::string tooLong(256, 'h');
    EXPECT_FALSE(far.Open(tooLong.c_str(), "orvclient", "1", "root", "x"));
}

} // namespace

// The dynamic DNS client's configuration file made from the settings.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "ChildProcess.h"
#include "DdnsConfig.h"
#include "TestSupport.h"

namespace {

// Settings that are all accepted, for the tests to change one at a time. The server is not the
// hash provider, so the hash is present but stays out of the file.
DdnsSettings Plain()
{
    DdnsSettings s;
    s.server = "dyndns.org";
    s.user = "acct";
    s.password = "s3cret pass#1";
    s.hostName = "cam.example.org";
    s.hash = "abc123";
    s.hashProvider = "freedns.afraid.org";
    return s;
}

TEST(DdnsConfig, ValuesThatCouldLeaveTheirStringAreRefused)
{
    struct Case {
        // A pointer to member, so that each row can name the field it spoils. The last column is
        // the name of the refused setting, or empty text when the value is accepted.
        std::string DdnsSettings::*field;
        const char *value;
        const char *refused;
    } cases[] = {
        {&DdnsSettings::password, "pw\" }\ncustom x { checkip-command = \"/bin/sh", "MDDNSPwd"},
        {&DdnsSettings::password, "it's", "MDDNSPwd"},
        {&DdnsSettings::user, "a\\b", "MDDNSUsername"},
        {&DdnsSettings::hostName, "host\nexec", "MHostName"},
        {&DdnsSettings::server, "dyn\tdns", "MDDNSServer"},
        {&DdnsSettings::hash, "x\x7f", "MDDNSHash"},
        {&DdnsSettings::updatePath, "/u?\r", "DESKHUB_DDNS_UPDATE_PATH"},
        {&DdnsSettings::password, "plain % { } # $ ok", ""},
    };
    for (const auto &c : cases) {
        // Starts afresh for every row, so just one field is bad and the name returned can only be
        // that field's.
        DdnsSettings s = Plain();
        s.*c.field = c.value;
        // Quotes, backslashes and control characters, 0x7f included, are refused because they
        // could end or alter a quoted string in the file. Braces, %, # and $ mean nothing inside
        // one and pass.
        EXPECT_EQ(DdnsRefusedSetting(s), c.refused) << c.value;
    }
}

TEST(DdnsConfig, ProviderHashAndCustomSections)
{
    EXPECT_EQ(InadynConfigText(Plain()),
              "# Written by deskhub from its settings; replaced at every start of the client.\n"
              "period = 60\n"
              "provider \"default@dyndns.org\" {\n"
              "    username = \"acct\"\n"
              "    password = \"s3cret pass#1\"\n"
              "    hostname = \"cam.example.org\"\n"
              "}\n");
    // When the server is the hash provider itself, the hash takes the place of the user name:
    // "abc123" is written instead of "acct".
    DdnsSettings hashed = Plain();
    hashed.server = "freedns.afraid.org";
    EXPECT_NE(InadynConfigText(hashed).find("    username = \"abc123\"\n"), std::string::npos);

    // With an update server of its own the file gets a custom section instead of a provider one.
    // The update path is not set here, so the expected text shows its default.
    DdnsSettings custom = Plain();
    custom.updateServer = "127.0.0.1:8080";
    custom.checkipServer = "127.0.0.1:8081";
    custom.checkipPath = "/ip";
    custom.ssl = false;
    custom.verifyAddress = false;
    std::string text = InadynConfigText(custom);
    // Compared whole, since order matters: verify-address is a global line before the section. The
    // one ssl setting shows up twice, as ssl and as checkip-ssl.
    EXPECT_EQ(text,
              "# Written by deskhub from its settings; replaced at every start of the client.\n"
              "period = 60\n"
              "verify-address = false\n"
              "custom \"deskhub@dyndns.org\" {\n"
              "    username = \"acct\"\n"
              "    password = \"s3cret pass#1\"\n"
              "    hostname = \"cam.example.org\"\n"
              "    ssl = false\n"
              "    ddns-server = \"127.0.0.1:8080\"\n"
              "    ddns-path = \"/nic/update?hostname=%h&myip=%i\"\n"
              "    checkip-server = \"127.0.0.1:8081\"\n"
              "    checkip-path = \"/ip\"\n"
              "    checkip-ssl = false\n"
              "}\n");
    EXPECT_EQ(InadynRunArgs("/usr/sbin/inadyn", "/d/inadyn.conf", "/d/cache", "/d/inadyn.pid"),
              (std::vector<std::string>{"/usr/sbin/inadyn", "-n", "-f", "/d/inadyn.conf", "--cache-dir", "/d/cache",
                                        "-P", "/d/inadyn.pid", "-l", "notice"}));
}

// inadyn itself reads the files we write.
TEST(DdnsConfig, InadynAcceptsTheFiles)
{
    const char *inadyn = "/usr/sbin/inadyn";
    // Needs the real program, so machines without it skip the test and do not fail it.
    if (access(inadyn, X_OK) != 0)
        GTEST_SKIP() << "inadyn is not installed";
    testsupport::TempDir dir("ddnsconf");
    DdnsSettings custom = Plain();
    custom.updateServer = "127.0.0.1:8080";
    custom.checkipServer = "127.0.0.1:8081";
    custom.verifyAddress = false;
    // Covers both kinds of section. The same file is replaced each time and only checked; no
    // client is started.
    for (const DdnsSettings &s : {Plain(), custom}) {
        std::string file = dir / "inadyn.conf";
        ASSERT_TRUE(testsupport::WriteFile(file, InadynConfigText(s)));
        std::string out;
        EXPECT_EQ(RunProcess(InadynCheckArgs(inadyn, file), 10000, &out), 0) << out << InadynConfigText(s);
    }
}

} // namespace

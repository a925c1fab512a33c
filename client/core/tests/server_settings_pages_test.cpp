// The basic and network settings pages of a server without their widgets:
// the drive list, corrections and checks, the mail address rule, and saves
// that land whole or not at all in "orvserver".
#include <chrono>

#include "ClientDBTest.h"
#include "NvrBasicConfigRules.h"
#include "SrvNetWorkRules.h"

using namespace clientcore;

namespace {

TEST(BasicSettingsRules, DriveListKeepsWholeEntriesWithinTheFirst255Characters)
{
    std::vector<DriveRow> rows = ParseTotalDir("C:*465.8*120.3;D:*7.9*7.1");
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ("C:", rows[0].drive);
    EXPECT_EQ("465.8", rows[0].total);
    EXPECT_EQ("7.1", rows[1].free);
    // Malformed entries are skipped, the rest shown.
    rows = ParseTotalDir("C:*1.0;;*2.0*1.0;E:*3.0*2.0*x;F:*4.0*3.0");
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ("F:", rows[0].drive);
    // An entry cut by the 255th character is no entry.
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += std::string(i ? ";" : "") + (char)('A' + i) + ":*1000.0*500.0";
    rows = ParseTotalDir(text);
    EXPECT_EQ(16u, rows.size());   // 16 entries of 15 characters and their ";" fit 255
    EXPECT_EQ("P:", rows.back().drive);
}

TEST(BasicSettingsRules, SaveDirTicksWholeEntriesWithoutCase)
{
    struct {
        const char *saveDir, *drive;
        bool ticked;
    } cases[] = {
        {"C:;D:", "D:", true}, {"c:", "C:", true}, {"CC:", "C:", false}, {"C:", "CC:", false},
        {"", "C:", false},     {"C:", "", false},  {"D:;e:", "E:", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.ticked, SaveDirHasDrive(c.saveDir, c.drive)) << c.saveDir << " " << c.drive;
    EXPECT_EQ("C:;D:", JoinSaveDir({"C:", "D:"}));
}

TEST(BasicSettingsRules, CorrectionsAndTypingRules)
{
    struct {
        std::string (*rule)(const std::string &);
        const char *in, *out;
    } cases[] = {
        {CorrectFreeSpace, "200", "500"},  {CorrectFreeSpace, "", "500"},     {CorrectFreeSpace, "2048", "2048"},
        {CorrectKeepDays, "0", "1"},       {CorrectKeepDays, "365", "120"},   {CorrectKeepDays, "30", "30"},
        {FreeSpaceOnEdit, "49", "49"},     {FreeSpaceOnEdit, "0499", "500"},  {FreeSpaceOnEdit, "1000", "1000"},
        {FreeSpaceOnLeave, "", "500"},     {FreeSpaceOnLeave, "499", "500"},  {FreeSpaceOnLeave, "501", "501"},
        {KeepDaysOnEdit, "0", "1"},        {KeepDaysOnEdit, "12", "12"},      {KeepDaysOnEdit, "121", "120"},
        {KeepDaysOnEdit, "", ""},          {KeepDaysOnLeave, "", "1"},        {KeepDaysOnLeave, "130", "120"},
        {KeepDaysOnLeave, "7", "7"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.out, c.rule(c.in)) << c.in;
    EXPECT_EQ(5, RecordLengthIndex(""));
    EXPECT_EQ(0, RecordLengthIndex("5"));
    EXPECT_EQ(1, RecordLengthIndex("1"));   // the first entry beginning so: "10"
    EXPECT_EQ(4, RecordLengthIndex("25"));
}

TEST(BasicSettingsRules, SaveChecksInTheirOrder)
{
    struct {
        const char *name, *port;
        BasicCheck result;
    } cases[] = {
        {"", "23606", BasicCheck::ReservedPort},   // before the blank check
        {"hub", " 43606 ", BasicCheck::ReservedPort},
        {" ", "34000", BasicCheck::Blank},
        {"hub", "", BasicCheck::Blank},
        {"hub", "0", BasicCheck::PortRange},
        {"hub", "65536", BasicCheck::PortRange},
        {"hub", "12a", BasicCheck::PortRange},
        {"hub", "65535", BasicCheck::Ok},
    };
    for (const auto &c : cases) {
        int port = 0;
        EXPECT_EQ(c.result, CheckBasicFields(c.name, c.port, &port)) << c.name << "/" << c.port;
    }
    int port = 0;
    EXPECT_EQ(BasicCheck::NameTooLong, CheckBasicFields(std::string(65, 'n'), "34000", &port));
    // 64 characters of four bytes each fit the field but not the 255 bytes.
    std::string wide;
    for (int i = 0; i < 64; ++i)
        wide += "\xF0\x9F\x93\xB9";
    EXPECT_EQ(BasicCheck::NameTooLong, CheckBasicFields(wide, "34000", &port));
    EXPECT_EQ(BasicCheck::Ok, CheckBasicFields(std::string(64, 'n'), "34000", &port));
    EXPECT_EQ(34000, port);
}

TEST(BasicSettingsRules, SaveWritesTimedDeletionOnlyWhenChangedAndSaveDirOnlyWhenTicked)
{
    NvrBasicSettings stored, page;
    stored.timedDeletion = 1;
    page.timedDeletion = 1;
    page.serverName = " hub ";
    page.freeSpace = "100";
    page.keepDays = "400";
    auto p = BasicSaveParams(page, stored);
    auto has = [&p](const char *key, std::string *value) {
        for (auto &kv : p)
            if (kv.first == key) {
                *value = kv.second;
                return true;
            }
        return false;
    };
    std::string v;
    EXPECT_FALSE(has("MEnableTimedDeletion", &v));
    EXPECT_FALSE(has("MSaveDir", &v));
    EXPECT_FALSE(has("MServerPort", &v));
    ASSERT_TRUE(has("MServerName", &v));
    EXPECT_EQ("hub", v);
    ASSERT_TRUE(has("MDirFreeSpace", &v));
    EXPECT_EQ("500", v);
    ASSERT_TRUE(has("MKeepRecordDays", &v));
    EXPECT_EQ("120", v);
    page.timedDeletion = 0;
    page.saveDir = "D:";
    p = BasicSaveParams(page, stored);
    EXPECT_TRUE(has("MEnableTimedDeletion", &v));
    ASSERT_TRUE(has("MSaveDir", &v));
    EXPECT_EQ("D:", v);
}

TEST(BasicSettingsRules, DriveListRequestsEveryHalfHourAndThriceAfterTheStorageList)
{
    using namespace std::chrono;
    DriveListSchedule s;
    steady_clock::time_point t0{};
    s.Start(t0);
    EXPECT_FALSE(s.Due(t0 + minutes(29)));
    EXPECT_TRUE(s.Due(t0 + minutes(30)));
    EXPECT_FALSE(s.Due(t0 + minutes(31)));
    steady_clock::time_point t1 = t0 + minutes(40);
    s.RescanSoon(t1);
    EXPECT_FALSE(s.Due(t1 + milliseconds(499)));
    int sent = 0;
    for (int ms = 500; ms <= 5000; ms += 50)
        sent += s.Due(t1 + milliseconds(ms)) ? 1 : 0;
    EXPECT_EQ(3, sent);
    EXPECT_TRUE(s.Due(t1 + milliseconds(1500) + minutes(30)));
}

TEST(NetworkSettingsRules, MailAddresses)
{
    struct {
        const char *address;
        bool valid;
    } cases[] = {
        {"ab@cd.ef", true},         {"a@cd.ef", false},         {"ab@c.ef", false},
        {"_b@cd.ef", false},        {"ab@cd.e1", false},        {"ab@cd.co.uk", true},
        {"first.last@mail-1.example.com", true}, {"ab@cd.e", false}, {"ab cd@ef.gh", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.valid, IsMailAddress(c.address)) << c.address;

    struct {
        const char *sender, *receivers;
        AddressFault::Kind kind;
        const char *text;
    } checks[] = {
        {"", "not an address", AddressFault::None, ""},
        {"  ", "x", AddressFault::None, ""},
        {"ab@cd.ef", "", AddressFault::None, ""},
        {"ab@cd.ef", "gh@ij.kl;;mn@op.qr", AddressFault::None, ""},
        {"ab@cd.ef", "gh@ij.kl;x", AddressFault::Receiver, "x"},
        {"a@cd.ef", "x", AddressFault::Sender, "a@cd.ef"},
    };
    for (const auto &c : checks) {
        AddressFault f = CheckMailAddresses(c.sender, c.receivers);
        EXPECT_EQ(c.kind, f.kind) << c.sender << " / " << c.receivers;
        EXPECT_EQ(c.text, f.text);
    }
}

TEST(NetworkSettingsRules, TicksProvidersAndTheTestMailPoll)
{
    EXPECT_EQ(11, AttachmentOf(true, true));
    EXPECT_EQ(10, AttachmentOf(true, false));
    bool picture = false, video = true;
    AttachmentTicks(10, &picture, &video);
    EXPECT_TRUE(picture);
    EXPECT_FALSE(video);
    EXPECT_EQ(1, EncryptionOf(true, false));
    EXPECT_EQ(2, EncryptionOf(false, true));
    EXPECT_EQ(0, EncryptionOf(false, false));
    EXPECT_EQ(0, DdnsProviderIndex(""));
    EXPECT_EQ(1, DdnsProviderIndex("freedns.afraid.org"));
    for (const char *bad : {"a\"b", "a'b", "a\\b", "a\nb", "a\tb"})
        EXPECT_FALSE(DdnsTextUsable(bad)) << bad;
    EXPECT_TRUE(DdnsTextUsable("host-1.example.org"));

    MailTestPoll poll;
    poll.Start();
    EXPECT_EQ(MailTestPoll::Waiting, poll.Tick(true, -1));
    EXPECT_EQ(MailTestPoll::Success, poll.Tick(true, 1));
    poll.Start();
    EXPECT_EQ(MailTestPoll::Failure, poll.Tick(true, 0));
    poll.Start();
    EXPECT_EQ(MailTestPoll::Failure, poll.Tick(false, -1));   // unreadable counts as 0
    poll.Start();
    for (int i = 1; i < MailTestPoll::kTicks; ++i)
        ASSERT_EQ(MailTestPoll::Waiting, poll.Tick(true, -1)) << i;
    EXPECT_EQ(MailTestPoll::Failure, poll.Tick(true, -1));

    EXPECT_EQ("stored", KeptSecret("", false, "stored"));
    EXPECT_EQ("", KeptSecret("", true, "stored"));
}

class SettingsStore : public ClientDBTest {
protected:
    std::string Param(const char *name)
    {
        return Scalar(std::string("SELECT MValue FROM orvserver.qmparam WHERE MName = '") + name + "'");
    }
    void Trigger(const char *table)
    {
        ASSERT_EQ(0, db_->Sql(std::string("CREATE TRIGGER orvserver.refuse_") + table + " BEFORE INSERT ON orvserver." +
                              table + " FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"));
    }
    void DropTrigger(const char *table)
    {
        ASSERT_EQ(0, db_->Sql(std::string("DROP TRIGGER IF EXISTS orvserver.refuse_") + table));
    }
};

TEST_F(SettingsStore, BasicKeysReadCorrectedAndWrittenWholeOrNotAtAll)
{
    ASSERT_EQ(0, db_->Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MDirFreeSpace', '200'), "
                          "('MKeepRecordDays', '365'), ('MRecordLength', ''), ('MServerName', 'it''s hub'), "
                          "('MTotalDir', 'C:*10.0*5.0')"));
    NvrBasicSettings s;
    std::vector<std::pair<std::string, std::string>> corrections;
    ASSERT_EQ(0, ReadNvrBasicSettings(server_, &s, &corrections));
    EXPECT_EQ("500", s.freeSpace);
    EXPECT_EQ("120", s.keepDays);
    EXPECT_EQ("it's hub", s.serverName);
    EXPECT_EQ("C:*10.0*5.0", s.totalDir);
    ASSERT_EQ(2u, corrections.size());
    ASSERT_EQ(0, WriteParams(server_, corrections));
    EXPECT_EQ("500", Param("MDirFreeSpace"));
    EXPECT_EQ("120", Param("MKeepRecordDays"));

    // A statement refused by the database leaves every key as it was.
    NvrBasicSettings page = s;
    page.serverName = "renamed";
    page.keepDays = "7";
    page.saveDir = "C:";
    Trigger("qmparam");
    EXPECT_EQ(-1, WriteParams(server_, BasicSaveParams(page, s)));
    DropTrigger("qmparam");
    EXPECT_EQ("it's hub", Param("MServerName"));
    EXPECT_EQ("120", Param("MKeepRecordDays"));
    ASSERT_EQ(0, WriteParams(server_, BasicSaveParams(page, s)));
    EXPECT_EQ("renamed", Param("MServerName"));
    EXPECT_EQ("7", Param("MKeepRecordDays"));
}

TEST_F(SettingsStore, NetworkRowAndKeysRoundTripAndFailTogether)
{
    SrvNetWorkSettings s;
    s.smtpServer = "127.0.0.1";
    s.smtpPort = "2525";
    s.senderAddr = "hub@example.org";
    s.senderPwd = "p'w\"d";
    s.mailBody = "Alarm \xE2\x80\x94 camera";
    s.receivers = "ops@example.org;boss@example.org";
    s.encryption = 2;
    s.attachment = 11;
    s.ddnsOn = 1;
    s.ddnsServer = "freedns.afraid.org";
    s.hostName = "hub.example.org";
    s.ddnsUser = "user";
    s.ddnsPwd = "secret";
    s.ddnsHash = "abc123";
    ASSERT_EQ(0, WriteSrvNetWork(server_, s));
    SrvNetWorkSettings got;
    ASSERT_EQ(0, ReadSrvNetWork(server_, &got));
    EXPECT_EQ(s.smtpServer, got.smtpServer);
    EXPECT_EQ(s.smtpPort, got.smtpPort);
    EXPECT_EQ(s.senderPwd, got.senderPwd);
    EXPECT_EQ(s.mailBody, got.mailBody);
    EXPECT_EQ(s.receivers, got.receivers);
    EXPECT_EQ(2, got.encryption);
    EXPECT_EQ(11, got.attachment);
    EXPECT_EQ(1, got.ddnsOn);
    EXPECT_EQ(s.ddnsServer, got.ddnsServer);
    EXPECT_EQ(s.ddnsHash, got.ddnsHash);
    EXPECT_EQ("", Scalar("SELECT MMailTheme FROM orvserver.qmsmtp WHERE MSMTPID = 1"));

    // The keys' statement fails: the mail row written before it in the same
    // save is rolled back too.
    SrvNetWorkSettings changed = s;
    changed.smtpServer = "smtp.example.org";
    changed.hostName = "other.example.org";
    Trigger("qmparam");
    EXPECT_EQ(-1, WriteSrvNetWork(server_, changed));
    DropTrigger("qmparam");
    EXPECT_EQ("127.0.0.1", Scalar("SELECT MSMTPServer FROM orvserver.qmsmtp WHERE MSMTPID = 1"));
    EXPECT_EQ("hub.example.org", Param("MHostName"));

    // Texts longer than their column, or that the server's DDNS file cannot
    // hold, are refused by name before anything is written.
    struct {
        void (*edit)(SrvNetWorkSettings *);
        const char *field;
        bool tooLong;
    } refused[] = {
        {[](SrvNetWorkSettings *x) { x->smtpServer = std::string(256, 's'); }, "SMTP Server", true},
        {[](SrvNetWorkSettings *x) { x->mailBody = std::string(512, 'b'); }, "SMTP Context", true},
        {[](SrvNetWorkSettings *x) { x->hostName = "a\"b"; }, "Host Name", false},
        {[](SrvNetWorkSettings *x) { x->ddnsPwd = "a\\b"; }, "DDNS Password", false},
        {[](SrvNetWorkSettings *x) { x->smtpPort = "25x"; }, "SMTP Port", false},
    };
    for (const auto &r : refused) {
        SrvNetWorkSettings bad = s;
        r.edit(&bad);
        bool tooLong = !r.tooLong;
        EXPECT_EQ(r.field, RefusedNetWorkField(bad, &tooLong));
        EXPECT_EQ(r.tooLong, tooLong) << r.field;
        EXPECT_EQ(-1, WriteSrvNetWork(server_, bad)) << r.field;
    }
    SrvNetWorkSettings fits = s;
    fits.mailBody = std::string(511, 'b');
    EXPECT_EQ("", RefusedNetWorkField(fits, nullptr));
    ASSERT_EQ(0, WriteSrvNetWork(server_, fits));
    EXPECT_EQ("511", Scalar("SELECT LENGTH(MMailBodyInfo) FROM orvserver.qmsmtp WHERE MSMTPID = 1"));
    EXPECT_EQ("127.0.0.1", Scalar("SELECT MSMTPServer FROM orvserver.qmsmtp WHERE MSMTPID = 1"));
}

} // namespace

// Alarm mail from a real deskhub to aiosmtpd peers with AUTH: plain,
// STARTTLS and implicit TLS (certificates of a test CA, checked).
#include <gtest/gtest.h>

#include <thread>

#include "PeripheryE2E.h"

using namespace e2e;

namespace {

// These tests queue alarm rows in qmmailtosend, point qmsmtp at a local SMTP peer and wait for the
// server to send the mails and remove the rows. What arrived is read from the peer's message
// folders, and what was refused from its event log. The fixture starts each server without an SMTP
// server name, so a test can queue all its rows first and let sending begin with SetSmtp. Test
// mails take another way: a request from a logged-in client, with the result in the parameter
// MSmtpTest.
const char kVideo[] = "C:\\ORV Server\\Gate+7\\QM_Record\\2019-10-18\\Gate+7_20191018-140509_2_30.avi";
// The folder says "Gate+7" but the file name begins with "Gate", and the mail is expected to say
// "Gate": the camera name comes from the file name, not from the folder.
const char kImage[] = "C:\\ORV Server\\Gate+7\\IMAGE\\2019-10-18\\Gate_20191018-140510_2_0.jpg";

// One UPDATE changes all settings together, so the server cannot read a new password with an old
// port. The tests use encryption 0 for plain, 1 for implicit TLS and 2 for STARTTLS.
void SetSmtp(const SmtpPeer &peer, int encryption, const std::string &password, const std::string &receivers)
{
    Db().Sql("UPDATE orvserver.qmsmtp SET MSenderAddr=" + Quote(peer.user) + ", MSenderPwd=" + Quote(password) +
             ", MSMTPServer='127.0.0.1', MSMTPPort=" + std::to_string(peer.port()) +
             ", MMailBodyInfo='Body text of the alarm', MRecieverAddr=" + Quote(receivers) +
             ", MEncryType=" + std::to_string(encryption) + " WHERE MSMTPID=1");
}

// pathSql is an SQL expression, not plain text: the caller quotes it, or builds control characters
// with CHAR(). Flag 1 has the file deleted after sending and 0 keeps it; the rows without a file
// use -1.
void AddMail(const std::string &pathSql, int deleteFlag)
{
    Db().Sql("INSERT INTO orvserver.qmmailtosend (MAttachmentPath, MDelete) VALUES (" + pathSql + ", " +
             std::to_string(deleteFlag) + ")");
}

std::string QueuedRows()
{
    return Db().Scalar("SELECT count(*) FROM orvserver.qmmailtosend");
}

// Tests store '-' here before a request, so that a "0" or "1" read later cannot be left over from
// an earlier test mail.
std::string SmtpTest()
{
    return Db().Scalar("SELECT MValue FROM orvserver.qmparam WHERE MName='MSmtpTest'");
}

class MailE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(certs.ok) << "openssl could not make the test certificates";
        FreshServerPort();
        AddUser("mail_admin", "m", 0);
        Db().Sql("DELETE FROM orvserver.qmmailtosend");
        // With no server name nothing goes out until a test calls SetSmtp, after its rows are in
        // place.
        Db().Sql("UPDATE orvserver.qmsmtp SET MSMTPServer='' WHERE MSMTPID=1");
        // The server checks the peers' certificates against this CA, so a peer with a certificate
        // of another CA must fail.
        ASSERT_TRUE(server.Start({{"DESKHUB_SMTP_CA_FILE", certs.ca}})) << server.Log();
        drive = server.dir() / "data/C";
    }
    // The local file of a stored path below the server's C:.
    std::string Local(const std::string &stored)
    {
        // Drops "C:" and turns the separators, so "C:\ORV Server\x.avi" becomes drive + "/ORV
        // Server/x.avi".
        std::string rest = stored.substr(2);
        for (char &c : rest)
            if (c == '\\')
                c = '/';
        return drive + rest;
    }
    // Alarm rows of all kinds and test mails through the server of MEncryType encryption.
    void SendsAlarmsAndTestMails(int encryption);
    // Gives the text between "name: " and the end of the line, or an empty string if the header is
    // missing. For "Subject: Test Mail" it skips 7 + 2 characters and returns "Test Mail".
    std::string HeaderValue(const std::string &message, const std::string &name)
    {
        std::string headers = testsupport::ReadFile(message + "/headers.txt");
        size_t at = headers.find(name + ": ");
        if (at == std::string::npos)
            return std::string();
        size_t end = headers.find('\n', at);
        return headers.substr(at + name.size() + 2, end - at - name.size() - 2);
    }

    // Declared before the server and so destroyed after it: the CA file outlasts the process that
    // was given its path.
    TestCertificates certs;
    DeskhubProcess server;
    std::string drive;
};

// One server after the other, on one deskhub: plain, implicit TLS, STARTTLS.
TEST_F(MailE2E, OnEachServerAlarmRowsReachEveryRecipientWithTheirFilesAndGo)
{
    for (int encryption : {0, 1, 2}) {
        SCOPED_TRACE("MEncryType " + std::to_string(encryption));
        SendsAlarmsAndTestMails(encryption);
        // A failed ASSERT in the helper returns from the helper only. Without this check the next
        // encryption would run on whatever the failed round left behind.
        if (HasFatalFailure())
            return;
    }
}

void MailE2E::SendsAlarmsAndTestMails(int encryption)
{
    // Each round has a new peer, so the running deskhub must take up changed settings without a
    // restart.
    SmtpPeer peer;
    ASSERT_TRUE(peer.Start(encryption == 0 ? SmtpPeer::Plain : encryption == 1 ? SmtpPeer::Smtps : SmtpPeer::StartTls,
                           &certs));
    // Written anew in every round, because the row with MDelete 1 has the server delete the video
    // after sending.
    std::string video = WriteBytes(Local(kVideo), 300 * 1024 + 17, 1);   // spans many read chunks
    std::string image = WriteBytes(Local(kImage), 20 * 1024, 2);
    AddMail(Quote(kVideo), 1);
    AddMail(Quote(kImage), 0);
    // This row names no file. Its text is split at the underscores: "Front" becomes the sender's
    // name, "Gate" the camera, and the rest the time.
    AddMail("'Front_Gate_2019-10-18 14:05:11'", -1);
    // A piece that is no address is left out; the others get the mails.
    SetSmtp(peer, encryption, peer.password, "a@example.org;b@example.org;;not an address");

    // Three rows make three messages, not six: both recipients belong to the same message.
    ASSERT_TRUE(testsupport::WaitFor([&] { return peer.Messages().size() == 3; }, std::chrono::seconds(20)))
        << server.Log() << peer.Log();
    // A row goes only after its mail was taken, so the queue may be empty a little later than the
    // third message arrives.
    ASSERT_TRUE(testsupport::WaitFor([&] { return QueuedRows() == "0"; }, std::chrono::seconds(5)));
    EXPECT_FALSE(Exists(Local(kVideo)));   // MDelete 1
    EXPECT_TRUE(Exists(Local(kImage)));    // MDelete 0

    std::vector<std::string> m = peer.Messages();
    // In the order the rows were added, which is also the order expected of the messages. A null
    // attachment marks the row without a file.
    struct Expect {
        const char *from, *camera, *time, *attachment;
        const std::string *bytes;
    } expect[] = {
        {"\"Gate+7\" <alarm@example.org>", "Gate+7", "20191018-140509", "Gate+7_20191018-140509_2_30.avi", &video},
        {"\"Gate\" <alarm@example.org>", "Gate", "20191018-140510", "Gate_20191018-140510_2_0.jpg", &image},
        {"\"Front\" <alarm@example.org>", "Gate", "2019-10-18 14:05:11", nullptr, nullptr},
    };
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(m[i]);
        EXPECT_EQ(testsupport::ReadFile(m[i] + "/rcpt.txt"), "a@example.org\nb@example.org\n");
        EXPECT_EQ(HeaderValue(m[i], "Subject"), "Alarm From IPC");
        EXPECT_EQ(HeaderValue(m[i], "From"), expect[i].from);
        EXPECT_EQ(HeaderValue(m[i], "X-Mailer"), "Quillmark Mailer Software");
        EXPECT_EQ(HeaderValue(m[i], "X-Priority"), "1 (Highest)");
        std::string body = testsupport::ReadFile(m[i] + "/body.txt");
        EXPECT_EQ(body, std::string("Body text of the alarm\r\n\r\nAlarm Information:\r\n    Alarm IPC Name:   ") +
                            expect[i].camera + "\r\n    Alarm Time:     " + expect[i].time + "\r\n");
        std::vector<std::string> files;
        for (const std::string &e : Entries(m[i]))
            if (e.compare(0, 4, "att-") == 0)
                files.push_back(e);
        if (!expect[i].attachment) {
            EXPECT_TRUE(files.empty());
            continue;
        }
        // An ASSERT, because files[0] is read next.
        ASSERT_EQ(files, std::vector<std::string>{std::string("att-0-") + expect[i].attachment});
        // Compared with == inside EXPECT_TRUE, so that a difference does not print hundreds of
        // kilobytes of binary data.
        EXPECT_TRUE(testsupport::ReadFile(m[i] + "/" + files[0]) == *expect[i].bytes) << "attachment differs";
    }

    // The test mail (request 13): the whole receiver text is one address.
    TestClient client;
    ASSERT_EQ(client.Login("127.0.0.1", server.port(), "mail_admin", "m"), SRV_LOGIN_SUCCESS);
    struct TestMail {
        const char *receivers;
        // The second text would be two good recipients for an alarm row. Taken as a single address
        // it is invalid, so the result is "0" and nothing is sent.
        const char *result;
    } tests[] = {{"a@example.org", "1"}, {"a@example.org;b@example.org", "0"}};
    for (const TestMail &t : tests) {
        Db().Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MSmtpTest', '-')");
        SetSmtp(peer, encryption, peer.password, t.receivers);
        client.Send("127.0.0.1", server.port(), EncodeCodeOnly(CLT_SMTP_TEST));
        EXPECT_TRUE(testsupport::WaitFor([&] { return SmtpTest() == t.result; }, std::chrono::seconds(15)))
            << t.receivers << ": " << SmtpTest();
    }
    // Three alarms and the one test mail that succeeded.
    ASSERT_EQ(peer.Messages().size(), 4u);
    EXPECT_EQ(HeaderValue(peer.Messages()[3], "Subject"), "Test Mail");
    EXPECT_EQ(testsupport::ReadFile(peer.Messages()[3] + "/rcpt.txt"), "a@example.org\n");

    // After a test mail the queue still goes out whole, not one row a pass.
    for (int i = 0; i < 3; i++)
        AddMail("'After_Test_2019-10-18 14:05:1" + std::to_string(i) + "'", -1);
    SetSmtp(peer, encryption, peer.password, "a@example.org");
    // The four messages so far and the three new rows make seven.
    EXPECT_TRUE(testsupport::WaitFor([&] { return peer.Messages().size() == 7; }, std::chrono::seconds(4)))
        << peer.Messages().size();
}

TEST_F(MailE2E, WrongPasswordKeepsTheRowsWithoutBusyLoopUntilFixed)
{
    SmtpPeer peer;
    ASSERT_TRUE(peer.Start(SmtpPeer::Plain, nullptr));
    for (int i = 0; i < 3; i++)
        AddMail("'Cam_Gate_2019-10-18 14:05:0" + std::to_string(i) + "'", -1);
    SetSmtp(peer, 0, "wrong", "a@example.org");
    // Measuring starts after the first refused login, so that the time below covers the waiting
    // between tries and not the start of the server.
    ASSERT_TRUE(testsupport::WaitFor([&] { return peer.CountEvents("AUTH fail") >= 1; }, std::chrono::seconds(10)))
        << server.Log();
    double cpu = CpuSeconds(server.pid());
    auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(8));
    double used = CpuSeconds(server.pid()) - cpu;
    // The time that really passed is measured, since a sleep can last longer than asked for.
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(QueuedRows(), "3");
    EXPECT_TRUE(peer.Messages().empty());
    // The server is tried after 2, 4, 8 ... seconds: a few logins, not one per row and second.
    EXPECT_LE(peer.CountEvents("AUTH fail"), 4) << peer.Events();
    // Less than half a core on average: over 8 seconds, under 4 seconds of CPU time. A loop that
    // retries without waiting would use far more.
    EXPECT_LT(used, 0.5 * seconds) << "CPU seconds " << used << " in " << seconds;
    // No password in the log.
    EXPECT_EQ(server.Log().find("wrong"), std::string::npos);
    EXPECT_EQ(server.Log().find(peer.password), std::string::npos);

    // Fixed settings are tried at once.
    SetSmtp(peer, 0, peer.password, "a@example.org");
    // With waits of 2, 4 and 8 seconds the tries fall at about 0, 2, 6 and 14 seconds. Some 8 have
    // passed, so the next would be about 6 away; arriving within 5 shows that new settings cut the
    // wait short.
    EXPECT_TRUE(testsupport::WaitFor([&] { return peer.Messages().size() == 3; }, std::chrono::seconds(5)))
        << server.Log();
    EXPECT_TRUE(testsupport::WaitFor([&] { return QueuedRows() == "0"; }, std::chrono::seconds(3)));
}

TEST_F(MailE2E, ACertificateOfAnotherCaGetsNoMailNorLogin)
{
    // A second CA the server knows nothing of; it was started with the file of the fixture's own.
    TestCertificates other;
    ASSERT_TRUE(other.ok);
    SmtpPeer peer;
    ASSERT_TRUE(peer.Start(SmtpPeer::StartTls, &other));
    AddMail("'Cam_Gate_2019-10-18 14:05:00'", -1);
    SetSmtp(peer, 2, peer.password, "a@example.org");
    TestClient client;
    ASSERT_EQ(client.Login("127.0.0.1", server.port(), "mail_admin", "m"), SRV_LOGIN_SUCCESS);
    Db().Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MSmtpTest', '-')");
    client.Send("127.0.0.1", server.port(), EncodeCodeOnly(CLT_SMTP_TEST));
    // The test mail and the queued row both meet this peer. The parameter gives the outcome of the
    // first, and the log is searched next for a message about the server.
    EXPECT_TRUE(testsupport::WaitFor([&] { return SmtpTest() == "0"; }, std::chrono::seconds(15)));
    EXPECT_TRUE(testsupport::WaitFor([&] { return server.Log().find("mail: server") != std::string::npos; },
                                     std::chrono::seconds(5)));
    EXPECT_TRUE(peer.Messages().empty());
    // Not even a failed login may be counted: the connection has to be given up before the account
    // and password are sent.
    EXPECT_EQ(peer.CountEvents("AUTH"), 0);
    EXPECT_EQ(QueuedRows(), "1");
}

TEST_F(MailE2E, RefusedRowsWaitAloneAndForeignPathsAreNeitherSentNorDeleted)
{
    // The first row's recipients are all refused, the second row's data is
    // refused; the rows behind them go out at once.
    SmtpPeer peer;
    // The first mail has two recipients, so refusing the first two RCPT commands leaves it with
    // none. The marker stands in the second row's text and makes the peer refuse that mail at its
    // data.
    ASSERT_TRUE(peer.Start(SmtpPeer::Plain, nullptr, {"--refuse-rcpt-first", "2", "--refuse-data-marker", "REFUSE-ME"}));
    // This file lies on the drive but not in the recording layout, while the next one lies outside
    // the drive's folder altogether. Their rows ask for deletion, so a path wrongly accepted would
    // show both as an attachment and as a missing file.
    std::string secret = drive + "/secret.txt";
    WriteBytes(secret, 100, 3);
    std::string outside = server.dir() / "data/outside.avi";
    WriteBytes(outside, 100, 4);
    AddMail("'Refused_Rcpt_2019-10-18 14:05:00'", -1);
    AddMail("'REFUSE-ME_Data_2019-10-18 14:05:01'", -1);
    AddMail("'Plain_Gate_2019-10-18 14:05:02'", -1);
    AddMail(Quote("C:\\secret.txt"), 1);
    AddMail(Quote("C:\\..\\outside.avi"), 1);
    AddMail(Quote("C:\\ORV Server\\Gate+7\\QM_Record\\2019-10-18\\..\\..\\..\\..\\outside.avi"), 1);
    // CHAR() puts a real CR and LF into the camera name; written out as they are, they would begin
    // a header line of their own.
    AddMail("CONCAT('Evil', CHAR(13), CHAR(10), 'X-Injected: 1', CHAR(10), '_Cam_2019-10-18 14:05:03')", -1);
    SetSmtp(peer, 0, peer.password, "a@example.org;b@example.org");

    // Seven rows less the two refused ones. The four behind the third must not be held up by the
    // refusals.
    ASSERT_TRUE(testsupport::WaitFor([&] { return peer.Messages().size() == 5; }, std::chrono::seconds(15)))
        << server.Log() << peer.Events();
    EXPECT_TRUE(testsupport::WaitFor([&] { return QueuedRows() == "2"; }, std::chrono::seconds(3)));
    EXPECT_EQ(peer.CountEvents("RCPT refused"), 2);
    EXPECT_EQ(peer.CountEvents("DATA refused"), 1);
    EXPECT_EQ(Db().Scalar("SELECT group_concat(MAttachmentPath ORDER BY MMailID SEPARATOR '|') FROM "
                          "orvserver.qmmailtosend"),
              "Refused_Rcpt_2019-10-18 14:05:00|REFUSE-ME_Data_2019-10-18 14:05:01");
    // Outside the recording layout: mailed without the file, the file left alone.
    EXPECT_TRUE(Exists(secret));
    EXPECT_TRUE(Exists(outside));
    std::vector<std::string> m = peer.Messages();
    for (const std::string &msg : m)
        for (const std::string &e : Entries(msg))
            EXPECT_NE(e.compare(0, 4, "att-"), 0) << msg << "/" << e;
    // The CR/LF of a camera name ends no header: one From, nothing injected.
    std::string last = testsupport::ReadFile(m.back() + "/raw.eml");
    // The headers end at the first empty line; the body may hold the name without harm.
    std::string head = last.substr(0, last.find("\r\n\r\n"));
    EXPECT_EQ(head.find("\nX-Injected"), std::string::npos);
    // The line breaks are dropped and the rest of the name stays, up to the first underscore,
    // inside the quotes of one From header.
    EXPECT_NE(head.find("From: \"EvilX-Injected: 1\" <alarm@example.org>\r\n"), std::string::npos) << head;
    size_t froms = 0;
    for (size_t at = head.find("\nFrom:"); at != std::string::npos; at = head.find("\nFrom:", at + 1))
        froms++;
    // A From on the very first line has no line break before it, so the loop misses it and it is
    // added here.
    EXPECT_EQ(froms + (head.compare(0, 5, "From:") == 0), 1u) << head;
    // The refused rows are not tried again at once.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(peer.CountEvents("RCPT refused"), 2);
    EXPECT_EQ(peer.Messages().size(), 5u);
}

} // namespace

/*
 * Reads, checks and stores a server's mail and DDNS settings. The mail part is one row of qmsmtp
 * and the DDNS part is a set of named rows in qmparam; ReadSrvNetWork merges both into one
 * structure, and WriteSrvNetWork hands both statements to RunInTransaction together. Writing first
 * passes RefusedNetWorkField, whose limits the copies into fixed fields depend on. Address syntax
 * is not part of that check, so callers run CheckMailAddresses themselves. MailTestPoll separately
 * turns repeated readings of a value into the outcome of a mail test.
 */
#include "SrvNetWorkRules.h"

#include <stdlib.h>
#include <string.h>

#include <regex>
#include <vector>

#include "CMySQLConfig.h"
#include "DBLayer.h"
#include "DdnsProviders.h"
#include "NvrBasicConfigRules.h"

namespace clientcore {

namespace {

const int kSmtpLast = 9;   // the last column of the mail row

void Copy(char *field, size_t size, const std::string &text)
{
    // Lengths were checked before: this never cuts.
    snprintf(field, size, "%s", text.c_str());
}

const char *const kDdnsKeys[] = {"MDDNSOn", "MDDNSServer", "MHostName", "MDDNSUsername", "MDDNSPwd", "MDDNSHash"};

} // namespace

bool IsMailAddress(const std::string &address)
{
    // Static, so the expression is compiled once and not at each call.
    static const std::regex kAddress("^[0-9a-zA-Z][A-Za-z0-9\\._-]{1,}@[A-Za-z0-9-]{1,}[A-Za-z0-9]\\.[A-Za-z\\.]{1,}[A-Za-z]$");
    return std::regex_match(address, kAddress);
}

AddressFault CheckMailAddresses(const std::string &senderIn, const std::string &receiversIn)
{
    AddressFault f;
    std::string sender = TrimSetting(senderIn);
    // Without a sender the check ends here and the receivers are not looked at.
    if (sender.empty())
        return f;
    if (!IsMailAddress(sender)) {
        f.kind = AddressFault::Sender;
        f.text = sender;
        return f;
    }
    std::string receivers = FirstChars(TrimSetting(receiversIn), 255);
    size_t start = 0;
    // Using <= lets an empty last piece through, which is skipped below. When no separator is
    // left, end is the text's size and start becomes one more, which ends the loop.
    while (start <= receivers.size()) {
        size_t end = receivers.find(';', start);
        if (end == std::string::npos)
            end = receivers.size();
        std::string piece = receivers.substr(start, end - start);
        if (!piece.empty() && !IsMailAddress(piece)) {
            f.kind = AddressFault::Receiver;
            f.text = piece;
            return f;
        }
        start = end + 1;
    }
    return f;
}

// SSL wins if both are set.
int EncryptionOf(bool ssl, bool tls)
{
    return ssl ? 1 : tls ? 2 : 0;
}

// The tens digit stands for the picture and the units digit for the video: both give 11, the
// picture alone 10.
int AttachmentOf(bool picture, bool video)
{
    return (picture ? 10 : 0) + (video ? 1 : 0);
}

// Undoes AttachmentOf. Any nonzero digit ticks its box, and digits above the tens are ignored.
void AttachmentTicks(int stored, bool *picture, bool *video)
{
    *picture = (stored / 10) % 10 != 0;
    *video = stored % 10 != 0;
}

// An unknown name falls back to the first provider, the same one WriteSrvNetWork stores when the
// name is empty. The table must hold at least four entries.
int DdnsProviderIndex(const std::string &stored)
{
    for (int i = 0; i < 4; ++i)
        if (stored == kDdnsProviders[i])
            return i;
    return 0;
}

bool DdnsTextUsable(const std::string &text)
{
    // Read as unsigned, so that bytes from 0x80 up pass and UTF-8 text is accepted. As signed
    // values they would fall below 0x20 and be refused.
    for (unsigned char c : text)
        if (c == '"' || c == '\'' || c == '\\' || c < 0x20 || c == 0x7F)
            return false;
    return true;
}

int ReadSrvNetWork(CMySQLConfig &db, SrvNetWorkSettings *out)
{
    CMySqlDatabase &c = db.Connection();
    SmtpInfo row = {};
    dblayer::SqlStatement s(c);
    dblayer::BeginSelect(s, dblayer::kSmtpTable, 0, kSmtpLast);
    s.Raw(" WHERE MSMTPID = 1");
    DBReadStatus status;
    // Only a failed read ends here. Any other nonzero result goes on with row, which was zeroed
    // above, so a missing record does not stop the page from loading.
    if (dblayer::ReadSingle(c, s, dblayer::kSmtpTable, &row, &status) != 0 && status == DBReadStatus::Failed)
        return -1;
    // Collected in a local copy, so that out stays untouched if the second query fails.
    SrvNetWorkSettings r;
    r.smtpServer = row.MSMTPServer;
    // Port 0 is shown as an empty text, and WriteSrvNetWork turns the empty text back into 0.
    r.smtpPort = row.MSMTPPort ? std::to_string(row.MSMTPPort) : "";
    r.senderAddr = row.MSenderAddr;
    r.senderPwd = row.MSenderPwd;
    r.mailBody = row.MMailBodyInfo;
    r.receivers = row.MRecieverAddr;
    r.encryption = row.MEncryType;
    r.attachment = row.MAttachmentType;

    dblayer::SqlStatement k(c);
    k.Raw("SELECT MName, MValue FROM qmparam WHERE MName IN (");
    for (size_t i = 0; i < sizeof kDdnsKeys / sizeof kDdnsKeys[0]; ++i)
        (i ? k.Raw(", ") : k).Text(kDdnsKeys[i]);
    k.Raw(")");
    MYSQL_RES *res = dblayer::RunQuery(c, k, &status);
    if (status == DBReadStatus::Failed)
        return -1;
    if (res) {
        CMySqlRecordset rs(res);
        for (; rs.GetRow(); rs.FetchRow()) {
            const char *name = rs.GetField("MName");
            const char *value = rs.GetField("MValue");
            std::string v = value ? value : "";
            if (!name)
                continue;
            // Rows arrive in no fixed order, so each is matched by its name. A key without a row
            // keeps the default of SrvNetWorkSettings.
            if (!strcmp(name, "MDDNSOn"))
                r.ddnsOn = atoi(v.c_str()) ? 1 : 0;
            else if (!strcmp(name, "MDDNSServer"))
                r.ddnsServer = v;
            else if (!strcmp(name, "MHostName"))
                r.hostName = v;
            else if (!strcmp(name, "MDDNSUsername"))
                r.ddnsUser = v;
            else if (!strcmp(name, "MDDNSPwd"))
                r.ddnsPwd = v;
            else if (!strcmp(name, "MDDNSHash"))
                r.ddnsHash = v;
        }
    }
    *out = r;
    return 0;
}

// Returns the label of the first field refused, or an empty text if all pass. tooLong may be null
// and is written only on a refusal, where it tells a length fault from unusable content.
std::string RefusedNetWorkField(const SrvNetWorkSettings &s, bool *tooLong)
{
    // Limits are in bytes without the terminator. Those of the mail fields must stay below the
    // sizes of their SmtpInfo fields, or Copy would cut the text silently.
    struct Limit {
        const char *label;
        const std::string *text;
        size_t bytes;
        bool ddns;
    } limits[] = {
        {"SMTP Server", &s.smtpServer, 255, false}, {"SMTP Sender", &s.senderAddr, 255, false},
        {"Password", &s.senderPwd, 255, false},     {"SMTP Context", &s.mailBody, 511, false},
        {"SMTP Reciever", &s.receivers, 255, false}, {"Host Name", &s.hostName, 255, true},
        {"User Name", &s.ddnsUser, 255, true},      {"DDNS Password", &s.ddnsPwd, 255, true},
        {"Hash", &s.ddnsHash, 255, true},
    };
    for (const Limit &l : limits) {
        if (l.text->size() > l.bytes) {
            if (tooLong)
                *tooLong = true;
            return l.label;
        }
        if (l.ddns && !DdnsTextUsable(*l.text)) {
            if (tooLong)
                *tooLong = false;
            return l.label;
        }
    }
    // At most seven digits, so atoi cannot overflow later. An empty port is accepted.
    std::string port = TrimSetting(s.smtpPort);
    if (port.size() > 7 || port.find_first_not_of("0123456789") != std::string::npos) {
        if (tooLong)
            *tooLong = false;
        return "SMTP Port";
    }
    return "";
}

int WriteSrvNetWork(CMySQLConfig &db, const SrvNetWorkSettings &s)
{
    // Checked here again, whatever the caller did, because Copy reports no cut.
    if (!RefusedNetWorkField(s, nullptr).empty())
        return -1;
    SmtpInfo row = {};
    row.MSMTPID = 1;
    Copy(row.MSMTPServer, sizeof row.MSMTPServer, s.smtpServer);
    row.MSMTPPort = atoi(TrimSetting(s.smtpPort).c_str());
    Copy(row.MSenderAddr, sizeof row.MSenderAddr, s.senderAddr);
    Copy(row.MSenderPwd, sizeof row.MSenderPwd, s.senderPwd);
    row.MEncryType = s.encryption;
    Copy(row.MRecieverAddr, sizeof row.MRecieverAddr, s.receivers);
    row.MAttachmentType = s.attachment;
    Copy(row.MMailBodyInfo, sizeof row.MMailBodyInfo, s.mailBody);

    CMySqlDatabase &c = db.Connection();
    dblayer::SqlStatement u(c, dblayer::RecordBound(dblayer::kSmtpTable));
    u.Raw("UPDATE qmsmtp SET ");
    // Starts at column 1, while the read starts at 0: column 0 is left out of the assignments.
    dblayer::AppendAssignments(u, dblayer::kSmtpTable, &row, 1, kSmtpLast);
    u.Raw(" WHERE MSMTPID = 1");
    std::string ddnsServer = s.ddnsServer.empty() ? kDdnsProviders[0] : s.ddnsServer;
    std::string keys = ParamsStatement(db, {{"MDDNSOn", s.ddnsOn ? "1" : "0"},
                                            {"MDDNSServer", ddnsServer},
                                            {"MDDNSUsername", s.ddnsUser},
                                            {"MDDNSPwd", s.ddnsPwd},
                                            {"MHostName", s.hostName},
                                            {"MDDNSHash", s.ddnsHash}});
    // A statement that did not build properly is passed as an empty text, so no partial UPDATE is
    // sent.
    return RunInTransaction(db, {u.ok() ? u.sql() : "", keys});
}

// A value of 1 succeeds and 0 fails at once, as does a failed read, which counts as 0. Other
// values wait until m_nTicks reaches kTicks and then fail. Success is tested first, so a 1 on the
// last tick still counts.
MailTestPoll::Result MailTestPoll::Tick(bool readOk, int value)
{
    ++m_nTicks;
    if (!readOk)
        value = 0;
    if (value == 1)
        return Success;
    if (value == 0 || m_nTicks >= kTicks)
        return Failure;
    return Waiting;
}

} // namespace clientcore

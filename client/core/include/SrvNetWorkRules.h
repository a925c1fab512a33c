// The rules of a server's network settings page without its widgets: the
// e-mail address check, the mail row (qmsmtp row 1) and the dynamic DNS
// keys read and written together, the checks that refuse a text before
// anything is written, and the test-mail poll. The page (client/ui
// CSrvNetWorkCfg) shows what these say.
#ifndef CLIENTCORE_SRVNETWORKRULES_H
#define CLIENTCORE_SRVNETWORKRULES_H

#include <string>

#include "DBRecords.h"

namespace clientcore {

class CMySQLConfig;

// The whole text is one address as the server's mail accepts it.
bool IsMailAddress(const std::string &address);

struct AddressFault {
    enum Kind { None, Sender, Receiver } kind = None;
    std::string text;   // the sender, or the first receiver piece that fails
};
// An empty sender passes and leaves the receivers unchecked; receivers are
// the first 255 characters split at ";", empty pieces skipped.
AddressFault CheckMailAddresses(const std::string &sender, const std::string &receivers);

int EncryptionOf(bool ssl, bool tls);                 // 1 SSL, 2 TLS, 0 none
int AttachmentOf(bool picture, bool video);           // picture x 10 + video
void AttachmentTicks(int stored, bool *picture, bool *video);
// The index in kDdnsProviders of a stored service; 0 for "" or unknown.
int DdnsProviderIndex(const std::string &stored);
// The server puts DDNS texts into quoted strings of its client's file: a
// quote, a backslash or a control character would be dropped there unseen.
bool DdnsTextUsable(const std::string &text);

// What the page edits, texts UTF-8.
struct SrvNetWorkSettings {
    std::string smtpServer, senderAddr, senderPwd, mailBody, receivers;
    std::string smtpPort;     // decimal text, "" for 0
    int encryption = 0;
    int attachment = 0;
    int ddnsOn = 0;
    std::string ddnsServer, hostName, ddnsUser, ddnsPwd, ddnsHash;
};

// Reads qmsmtp row 1 and the DDNS keys: 0, or -1 when a read failed.
int ReadSrvNetWork(CMySQLConfig &db, SrvNetWorkSettings *out);
// The label of the first field whose text does not fit its column, or whose
// DDNS text is not usable ("SMTP Server", "Host Name"...); "" when none.
// texts are refused, never cut.
std::string RefusedNetWorkField(const SrvNetWorkSettings &s, bool *tooLong);
// The mail row and the DDNS keys in one transaction (MMailTheme empty): 0 or -1.
int WriteSrvNetWork(CMySQLConfig &db, const SrvNetWorkSettings &s);

// A password field shows a placeholder, never the stored secret: a field
// left untouched keeps the stored value.
inline std::string KeptSecret(const std::string &field, bool edited, const std::string &stored)
{
    return edited ? field : stored;
}

// The test mail's wait: 500 ms ticks, each reading MSmtpTest.
class MailTestPoll {
public:
    enum Result { Waiting, Success, Failure };
    static const int kTicks = 60;
    void Start() { m_nTicks = 0; }
    // value: MSmtpTest as read; readOk false counts as 0.
    Result Tick(bool readOk, int value);
    int Ticks() const { return m_nTicks; }

private:
    int m_nTicks = 0;
};

} // namespace clientcore

#endif

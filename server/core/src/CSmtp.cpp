// libcurl's SMTP transfer with a message of our own making. The SMTP
// dialogue is followed through libcurl's debug callback only to learn which
// command a failing reply answered (nothing of it is logged: it carries the
// AUTH exchange).
#include "CSmtp.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <random>

#include <curl/curl.h>

#include "MailMessage.h"
#include "PlainText.h"

namespace {

// curl_global_init has to run once per process before any other use of libcurl. The flag is shared
// by all CSmtp objects, so constructors running on several threads still make a single call, and
// the later ones wait until it is done.
std::once_flag g_CurlInit;

// The result becomes the path of the SMTP URL, which libcurl sends as the name in EHLO. A name
// with any character beyond letters, digits, '-' and '.' could change the meaning of the URL, so
// it gives way to "localhost", as a failed or empty lookup does.
std::string Hostname()
{
    // Zeroed and filled to one byte less than its size, so the text ends in a null even when
    // gethostname cuts a long name without terminating it.
    char name[256] = {0};
    if (gethostname(name, sizeof name - 1) != 0 || !name[0])
        return "localhost";
    for (char *p = name; *p; p++)
        if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '-' ||
              *p == '.'))
            return "localhost";
    return name;
}

// Sixteen hex digits of a 64-bit random number, used to make message ids and boundaries unique.
// The generator is one for the whole process, so the mutex keeps Sends on different threads from
// drawing at the same time.
std::string RandomHex()
{
    static std::mutex lock;
    static std::mt19937_64 rng{std::random_device{}()};
    std::lock_guard<std::mutex> guard(lock);
    char text[24];
    snprintf(text, sizeof text, "%016llx", (unsigned long long)rng());
    return text;
}

} // namespace

// The state of one Send: the message as segments read in turn, and what the
// dialogue showed.
struct CSmtp::Transfer {
    // A segment is either text, sent as it stands, or a file; Read looks at file first and ignores
    // text when it is set.
    struct Segment {
        std::string text;
        std::string file;    // when set, the file's content in base64
    };
    std::vector<Segment> segments;
    size_t segment = 0;
    // Counts within the segment's text, or within pending for a file segment. It has to be 0 again
    // whenever Read moves to the next segment or the next chunk.
    size_t offset = 0;
    int fd = -1;
    std::string pending;     // encoded bytes not yet handed to libcurl

    // Points at CSmtp::m_AuthedConnection, which outlives this Transfer: on a connection kept from
    // an earlier Send no AUTH takes place, and only that flag tells that it was done before.
    bool *authedConnection = nullptr;
    bool needAuth = false;
    bool started = false;
    bool noAuth = false;
    std::string fileError;
    const std::atomic<int> *run = nullptr;
    bool stopped = false;

    std::string command;     // verb of the last command sent
    int lastCode = 0;        // last final reply
    std::string codeCommand; // the command that reply answered

    // A transfer that ends in the middle of an attachment leaves the file open; it is closed here.
    ~Transfer()
    {
        if (fd >= 0)
            close(fd);
    }

    // Fills libcurl's buffer across as many segments as fit and remembers where it stopped. A
    // return of 0 tells libcurl that the message is complete, so the loop goes on until the buffer
    // is full or the segments are used up.
    size_t Read(char *out, size_t room)
    {
        // The first read comes when the message body is due, after any login exchange, so by now
        // Seen has set the flag if the server accepted the login.
        if (!started) {
            started = true;
            // AUTH always: a server that did not take our login gets no mail.
            if (needAuth && !*authedConnection) {
                noAuth = true;
                return CURL_READFUNC_ABORT;
            }
        }
        size_t given = 0;
        while (given < room && segment < segments.size()) {
            Segment &s = segments[segment];
            if (s.file.empty()) {
                // An empty text copies nothing and is stepped over at once by the test below, so
                // it cannot stall the loop.
                size_t n = std::min(room - given, s.text.size() - offset);
                memcpy(out + given, s.text.data() + offset, n);
                given += n;
                offset += n;
                if (offset == s.text.size()) {
                    segment++;
                    offset = 0;
                }
                continue;
            }
            if (pending.empty()) {
                if (fd < 0) {
                    // O_NOFOLLOW makes open fail when the path itself is a symbolic link, which
                    // ends the send with a file error. O_CLOEXEC keeps the descriptor out of
                    // programs started meanwhile.
                    fd = open(s.file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
                    if (fd < 0) {
                        fileError = s.file + ": " + strerror(errno);
                        return CURL_READFUNC_ABORT;
                    }
                }
                // 57 bytes make one base64 line of 76 characters, so a full chunk of 57 * 64 =
                // 3648 bytes is 64 whole lines, 4992 bytes with their line ends. Any multiple of
                // 57 avoids a short line or '=' padding inside the data.
                uint8_t chunk[57 * 64];
                ssize_t n = read(fd, chunk, sizeof chunk);
                if (n < 0) {
                    fileError = s.file + ": " + strerror(errno);
                    return CURL_READFUNC_ABORT;
                }
                // End of the file. The descriptor goes back to -1 so that the next file segment
                // opens its own; an empty file adds no body bytes.
                if (n == 0) {
                    close(fd);
                    fd = -1;
                    segment++;
                    continue;
                }
                pending = mail::Base64Lines(chunk, (size_t)n);
                offset = 0;
            }
            // The encoded chunk may be larger than the room left; the rest stays in pending for
            // the next call.
            size_t n = std::min(room - given, pending.size() - offset);
            memcpy(out + given, pending.data() + offset, n);
            given += n;
            offset += n;
            if (offset == pending.size()) {
                pending.clear();
                offset = 0;
            }
        }
        return given;
    }

    // Follows the dialogue by its two header kinds; body data, TLS data and libcurl's own remarks
    // are ignored. Commands sent set the verb that the next reply is matched with.
    void Seen(curl_infotype type, const char *data, size_t size)
    {
        if (type == CURLINFO_HEADER_OUT) {
            std::string line(data, size);
            std::string verb = line.substr(0, line.find_first_of(" \r\n"));
            for (char &c : verb)
                if (c >= 'a' && c <= 'z')
                    c = (char)(c - 'a' + 'A');
            static const char *known[] = {"EHLO", "HELO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA", "QUIT", "RSET"};
            for (const char *k : known)
                if (verb == k)
                    command = verb;   // an AUTH continuation line keeps AUTH
        } else if (type == CURLINFO_HEADER_IN) {
            // Each reply line; the final one is "NNN " (or "NNN" alone).
            // The farewell after a failure does not hide the reply that failed.
            if (command == "QUIT")
                return;
            // "250-SIZE" is a line with more to come and is passed over, "250 OK" counts. The size
            // test comes before data[3] because a bare "250" has no fourth byte.
            if (size >= 3 && isdigit((unsigned char)data[0]) && isdigit((unsigned char)data[1]) &&
                isdigit((unsigned char)data[2]) && (size == 3 || data[3] != '-')) {
                lastCode = (data[0] - '0') * 100 + (data[1] - '0') * 10 + (data[2] - '0');
                codeCommand = command;
                // 235 is the SMTP reply for a successful login; Read sends the message only after
                // it when a login is required.
                if (command == "AUTH" && lastCode == 235)
                    *authedConnection = true;
            }
        }
    }
};

namespace {

size_t ReadCallback(char *buffer, size_t size, size_t items, void *user)
{
    return ((CSmtp::Transfer *)user)->Read(buffer, size * items);
}

// The data is not null-terminated, so Seen works by size throughout.
int DebugCallback(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    ((CSmtp::Transfer *)user)->Seen(type, data, size);
    return 0;
}

// libcurl calls this regularly, also while nothing moves, so clearing the run flag ends a stalled
// transfer too. A nonzero return aborts the transfer; without a flag it is never stopped from
// here.
int ProgressCallback(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    CSmtp::Transfer *t = (CSmtp::Transfer *)user;
    if (t->run && !t->run->load()) {
        t->stopped = true;
        return 1;
    }
    return 0;
}

// A new connection has not authenticated yet.
int SocketCallback(void *user, curl_socket_t, curlsocktype)
{
    *((CSmtp::Transfer *)user)->authedConnection = false;
    // libcurl calls this for a socket it has just made, not for a connection it uses again, so the
    // login state survives between sends on the same connection. This value lets it go on to
    // connect.
    return CURL_SOCKOPT_OK;
}

} // namespace

CSmtp::CSmtp()
    : m_Curl(nullptr), m_AuthedConnection(false), m_CharSet("US-ASCII"), m_Port(25), m_Authenticate(true),
      m_Security(NO_SECURITY), m_Priority(XPRIORITY_NORMAL), m_Run(nullptr), m_Sent(0)
{
    std::call_once(g_CurlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CSmtp::~CSmtp()
{
    DisconnectRemoteServer();
}

void CSmtp::SetCharSet(const std::string &charset) { m_CharSet = charset; }
void CSmtp::SetSecurityType(SecurityType type) { m_Security = type; }
void CSmtp::SetLogin(const std::string &login) { m_Login = login; }
void CSmtp::SetPassword(const std::string &password) { m_Password = password; }
void CSmtp::SetSenderName(const std::string &name) { m_SenderName = name; }
void CSmtp::SetSenderMail(const std::string &address) { m_SenderMail = address; }
void CSmtp::SetReplyTo(const std::string &address) { m_ReplyTo = address; }
void CSmtp::SetSubject(const std::string &subject) { m_Subject = subject; }
void CSmtp::SetXPriority(Priority priority) { m_Priority = priority; }
void CSmtp::SetXMailer(const std::string &mailer) { m_Mailer = mailer; }
// Lines, attachments and recipients add up until their Del methods are called. Send clears none of
// them, so a caller that reuses the object has to empty them before the next mail.
void CSmtp::AddMsgLine(const std::string &line) { m_Lines.push_back(line); }
void CSmtp::AddAttachment(const std::string &path) { m_Attachments.push_back(path); }
void CSmtp::DelMsgLines() { m_Lines.clear(); }
void CSmtp::DelAttachments() { m_Attachments.clear(); }
void CSmtp::DelRecipients() { m_Recipients.clear(); }
void CSmtp::SetCaFile(const std::string &path) { m_CaFile = path; }
// The pointer is kept, not the value: the flag has to outlive every Send that may read it.
void CSmtp::SetRunFlag(const std::atomic<int> *run) { m_Run = run; }

// The open connection belongs to the old host and port, so it is closed when either changes;
// setting the same server again keeps it.
void CSmtp::SetSMTPServer(const std::string &host, int port, bool authenticate)
{
    if (host != m_Host || port != m_Port)
        DisconnectRemoteServer();
    m_Host = host;
    m_Port = port;
    m_Authenticate = authenticate;
}

// The name is not used; the mail carries bare addresses.
void CSmtp::AddRecipient(const std::string &address, const std::string &)
{
    m_Recipients.push_back(address);
}

// Cleaning up the handle closes the connection it holds, so the login state must go with it. With
// no handle this only clears the flag; the next Send makes a new one.
void CSmtp::DisconnectRemoteServer()
{
    if (m_Curl) {
        curl_easy_cleanup((CURL *)m_Curl);
        m_Curl = nullptr;
    }
    m_AuthedConnection = false;
}

// Checks the settings before any network use, renders the message into segments, lets libcurl run
// the transfer through the callbacks, then turns a failure into an ECSmtp. After a failure the
// object can be used again: the next call connects anew.
void CSmtp::Send()
{
    // An IPv6 address has colons.
    if (!IsPlainHost(m_Host, ":") || m_Port <= 0 || m_Port > 65535)
        throw ECSmtp(SmtpFailure::Server, 0, "no usable mail server name or port");
    if (!mail::IsPlainAddress(m_SenderMail))
        throw ECSmtp(SmtpFailure::Server, 0, "the sender address is not usable");
    if (m_Recipients.empty())
        throw ECSmtp(SmtpFailure::Server, 0, "no recipient");
    // One unusable address fails the whole mail here, unlike a recipient refused by the server.
    // Control characters are taken out of the quoted address so that it cannot break the line of a
    // log.
    for (const std::string &r : m_Recipients)
        if (!mail::IsPlainAddress(r))
            throw ECSmtp(SmtpFailure::Server, 0, "recipient address not usable: " + mail::StripControls(r));
    if (!m_ReplyTo.empty() && !mail::IsPlainAddress(m_ReplyTo))
        throw ECSmtp(SmtpFailure::Server, 0, "the reply-to address is not usable");

    if (!m_Curl)
        m_Curl = curl_easy_init();
    CURL *curl = (CURL *)m_Curl;
    if (!curl)
        throw ECSmtp(SmtpFailure::Server, 0, "libcurl could not be set up");
    // Puts every option back to its default, including pointers into the previous call's locals,
    // but keeps the live connection, which is what lets several mails share one login.
    curl_easy_reset(curl);

    // IsPlainAddress has made sure that there is an '@' with something after it.
    std::string domain = m_SenderMail.substr(m_SenderMail.rfind('@') + 1);
    mail::MessageHead head;
    head.fromName = m_SenderName;
    head.fromAddress = m_SenderMail;
    head.replyTo = m_ReplyTo;
    head.recipients = m_Recipients;
    head.subject = m_Subject;
    head.highPriority = m_Priority == XPRIORITY_HIGH;
    head.mailer = m_Mailer;
    head.charset = m_CharSet;
    head.date = time(nullptr);
    // Time and counter tell the mails of one object apart; the random part tells apart objects and
    // processes that send in the same second.
    head.messageId = "<" + std::to_string((long long)head.date) + "." + std::to_string(++m_Sent) + "." +
                     RandomHex() + "@" + domain + ">";
    // "=_" cannot occur in base64 data, and 32 random digits make a match with a line of plain
    // text practically impossible.
    std::string boundary = "=_deskhub_" + RandomHex() + RandomHex();

    Transfer t;
    t.authedConnection = &m_AuthedConnection;
    t.needAuth = m_Authenticate;
    t.run = m_Run;
    // Head and text form the first segment, each attachment adds one for its part header and one
    // for its file, and the end adds one: two attachments give 1 + 2 * 2 + 1 = 6 segments.
    t.segments.push_back({mail::RenderHead(head, boundary) + mail::RenderTextPart(m_Lines, m_CharSet, boundary), ""});
    for (const std::string &path : m_Attachments) {
        // "/a/b/clip.avi" gives "clip.avi". Without a slash, rfind returns npos and npos + 1 is 0,
        // so the whole path is the name.
        std::string name = path.substr(path.rfind('/') + 1);
        t.segments.push_back({mail::RenderAttachmentHead(name, boundary), ""});
        t.segments.push_back({"", path});
    }
    t.segments.push_back({mail::RenderEnd(boundary), ""});

    // Brackets keep the colons of an IPv6 address apart from the one before the port: "::1"
    // becomes "[::1]:25".
    std::string hostPart = m_Host.find(':') != std::string::npos ? "[" + m_Host + "]" : m_Host;
    std::string url = std::string(m_Security == USE_TLS ? "smtps://" : "smtp://") + hostPart + ":" +
                      std::to_string(m_Port) + "/" + Hostname();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // CURLUSESSL_ALL fails the transfer when the server offers no STARTTLS, instead of going on in
    // clear text with the login and the mail.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, m_Security == NO_SECURITY ? (long)CURLUSESSL_NONE : (long)CURLUSESSL_ALL);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 demands that the certificate carries the name of the host; the option above only checks
    // its chain.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_CaFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, m_CaFile.c_str());
    if (m_Authenticate) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, m_Login.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, m_Password.c_str());
    }
    std::string from = "<" + m_SenderMail + ">";
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    struct curl_slist *rcpt = nullptr;
    for (const std::string &r : m_Recipients)
        rcpt = curl_slist_append(rcpt, ("<" + r + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    // One refused recipient does not stop the mail to the others.
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L);
    // Makes libcurl send a mail; without it, it would issue a different SMTP command for the
    // recipients.
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadCallback);
    curl_easy_setopt(curl, CURLOPT_READDATA, &t);
    // libcurl calls the debug callback only in verbose mode, and without it no reply code and no
    // login would be seen.
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, DebugCallback);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &t);
    // The progress callback is called only when this is 0; the run flag depends on it.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, SocketCallback);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, &t);
    // Keeps libcurl from using signals for its timeouts, which does not work in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, 60L);
    // Less than one byte a second for 60 seconds ends the transfer. There is no limit on the total
    // time, so a large attachment may take as long as it keeps moving.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    char error[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);

    CURLcode rc = curl_easy_perform(curl);
    // libcurl does not copy the recipient list, so it can be freed only after the transfer.
    curl_slist_free_all(rcpt);
    // The buffer is local to this call while the handle lives on after a success, so the pointer
    // is withdrawn.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    if (rc == CURLE_OK)
        return;

    // A connection left in an unknown state is not used again.
    DisconnectRemoteServer();
    std::string text = error[0] ? error : curl_easy_strerror(rc);
    // These three causes all reach libcurl as an abort by a callback, so what the Transfer noted
    // is asked before the result code.
    if (t.stopped)
        throw ECSmtp(SmtpFailure::Server, 0, "stopped");
    if (t.noAuth)
        throw ECSmtp(SmtpFailure::Server, t.lastCode, "the server took no login (AUTH)");
    if (!t.fileError.empty())
        throw ECSmtp(SmtpFailure::Message, 0, "attachment " + t.fileError);
    if (rc == CURLE_LOGIN_DENIED)
        throw ECSmtp(SmtpFailure::Server, t.lastCode, text);
    // Decides whether only this mail failed: 550 to RCPT or DATA is a refusal of the message,
    // while 550 to MAIL or 451 to RCPT counts against the server.
    bool refused = t.lastCode >= 500 && t.lastCode < 600 && (t.codeCommand == "RCPT" || t.codeCommand == "DATA");
    throw ECSmtp(refused ? SmtpFailure::Message : SmtpFailure::Server, t.lastCode, text);
}

// The SMTP client of the alarm mail, over libcurl: authentication always,
// plain, TLS from the first byte or STARTTLS required, certificates verified.
// The message (our own headers, MIME, attachments streamed in base64) is
// built here; Send raises ECSmtp on any failure and says whether the server
// as a whole failed or it refused this one message.
//
// One object belongs to one thread; the connection stays open between sends
// until DisconnectRemoteServer.
#ifndef SERVERCORE_CSMTP_H
#define SERVERCORE_CSMTP_H

#include <atomic>
#include <string>
#include <vector>

enum class SmtpFailure {
    Server,    // connection, TLS, AUTH, a 4xx answer, sender refused, settings unusable
    Message,   // 5xx to every recipient or to the data, an attachment that cannot be read
};

class ECSmtp {
public:
    ECSmtp(SmtpFailure kind, int code, const std::string &text) : m_Kind(kind), m_Code(code), m_Text(text) {}
    SmtpFailure Kind() const { return m_Kind; }
    // The SMTP reply code (0 when none came) and a text for the log; never a
    // credential.
    int Code() const { return m_Code; }
    const std::string &GetErrorText() const { return m_Text; }

private:
    SmtpFailure m_Kind;
    int m_Code;
    std::string m_Text;
};

class CSmtp {
public:
    enum SecurityType { NO_SECURITY, USE_TLS, USE_STARTTLS };
    enum Priority { XPRIORITY_HIGH, XPRIORITY_NORMAL };

    CSmtp();
    ~CSmtp();
    CSmtp(const CSmtp &) = delete;
    CSmtp &operator=(const CSmtp &) = delete;

    void SetCharSet(const std::string &charset);
    void SetSMTPServer(const std::string &host, int port, bool authenticate);
    void SetSecurityType(SecurityType type);
    void SetLogin(const std::string &login);
    void SetPassword(const std::string &password);
    void SetSenderName(const std::string &name);
    void SetSenderMail(const std::string &address);
    void SetReplyTo(const std::string &address);
    void SetSubject(const std::string &subject);
    void AddRecipient(const std::string &address, const std::string &name = "");
    void SetXPriority(Priority priority);
    void SetXMailer(const std::string &mailer);
    void AddMsgLine(const std::string &line);
    // A local file; it is read while the mail is sent.
    void AddAttachment(const std::string &path);
    void DelMsgLines();
    void DelAttachments();
    void DelRecipients();
    // QUIT on an open connection, then close it.
    void DisconnectRemoteServer();

    // CA certificates the server's certificate is checked against ("" the system's).
    void SetCaFile(const std::string &path);
    // While the flag reads 0 a transfer is abandoned (a stopping server).
    void SetRunFlag(const std::atomic<int> *run);

    void Send();

    int RecipientCount() const { return (int)m_Recipients.size(); }

    struct Transfer;

private:
    void *m_Curl;                // CURL *
    bool m_AuthedConnection;     // the open connection has authenticated
    std::string m_CharSet;
    std::string m_Host;
    int m_Port;
    bool m_Authenticate;
    SecurityType m_Security;
    std::string m_Login, m_Password;
    std::string m_SenderName, m_SenderMail, m_ReplyTo, m_Subject;
    std::vector<std::string> m_Recipients;
    Priority m_Priority;
    std::string m_Mailer;
    std::vector<std::string> m_Lines;
    std::vector<std::string> m_Attachments;
    std::string m_CaFile;
    const std::atomic<int> *m_Run;
    unsigned m_Sent;
};

#endif

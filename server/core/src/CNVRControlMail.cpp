// The alarm mail: the mail thread sends the rows of qmmailtosend, oldest
// first, at most one pass a second; the test mail of control type 9.
//
// A row names a file only by a path that any client may write, and the
// server runs as root: a file is attached, and deleted after the mail, only
// when it lies in the recording and snapshot layout below a mapped unit.
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "CIPCControlModule.h"
#include "CMySQLConfig.h"
#include "CNVRControl.h"
#include "CSmtp.h"
#include "DebugLog.h"
#include "DriveMap.h"
#include "MailMessage.h"
#include "MailQueuePolicy.h"
#include "ServerSettings.h"

namespace {

const char kMailer[] = "Quillmark Mailer Software";

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SleepMs(int ms)
{
    struct timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&ts, NULL);
}

// The server part of the settings: a change of any of them ends a back-off.
std::string ServerSettingsKey(const SmtpInfo &s)
{
    return std::string(s.MSMTPServer) + '\n' + std::to_string(s.MSMTPPort) + '\n' + s.MSenderAddr + '\n' +
           s.MSenderPwd + '\n' + std::to_string(s.MEncryType) + '\n' + s.MRecieverAddr;
}

// Server, port, security, login and sender address from the settings.
// MEncryType 0 plain, 1 TLS from the start, 2 STARTTLS; another value keeps
// the client's previous choice.
void ApplyServerSettings(CSmtp &smtp, const SmtpInfo &s)
{
    smtp.SetCaFile(GetServerSettings().smtpCaFile);
    smtp.SetSMTPServer(s.MSMTPServer, s.MSMTPPort, true);
    if (s.MEncryType == 0)
        smtp.SetSecurityType(CSmtp::NO_SECURITY);
    else if (s.MEncryType == 1)
        smtp.SetSecurityType(CSmtp::USE_TLS);
    else if (s.MEncryType == 2)
        smtp.SetSecurityType(CSmtp::USE_STARTTLS);
    smtp.SetLogin(s.MSenderAddr);
    smtp.SetPassword(s.MSenderPwd);
    smtp.SetSenderMail(s.MSenderAddr);
}

// The local file a row may attach, or "" (logged) when it names none that
// may be read.
std::string AttachableFile(const MailToSendInfo &row)
{
    if (row.MDelete == -1 || !row.MAttachmentPath[0])
        return std::string();
    if (!IsRecordingStoredPath(row.MAttachmentPath)) {
        WriteDebugLog("mail row %d: %s is not a recording or snapshot below a storage unit; mailed without it",
                      row.MMailID, row.MAttachmentPath);
        return std::string();
    }
    std::string local = DriveToLocalPath(row.MAttachmentPath);
    struct stat st;
    if (local.empty() || !DriveIsWritable(row.MAttachmentPath[0]) || lstat(local.c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode))
        return std::string();
    return local;
}

} // namespace

void *CNVRControl::MailThread(void *self)
{
    CNVRControl *c = (CNVRControl *)self;
    int ticks = 0;
    while (c->m_bMailRun) {
        SleepMs(50);
        if (!c->m_bMailRun)
            break;
        if (++ticks < 20)
            continue;
        ticks = 0;
        c->MailSecond();
    }
    c->m_Smtp->DisconnectRemoteServer();
    return NULL;
}

void CNVRControl::MailSecond()
{
    CSmtp &smtp = *m_Smtp;
    smtp.SetCharSet("UTF-8");
    smtp.SetRunFlag(&m_bMailRun);
    SmtpInfo info;
    memset(&info, 0, sizeof info);
    g_DBConfig.DBGetSmtpByID(1, &info);
    ApplyServerSettings(smtp, info);
    smtp.SetSubject("Alarm From IPC");
    if (!info.MSMTPServer[0] || !info.MSenderAddr[0] || !info.MSenderPwd[0] || info.MSMTPPort == 0)
        return;
    cv_strncpy(m_szMailBody, info.MMailBodyInfo, sizeof m_szMailBody);
    std::string key = ServerSettingsKey(info);
    // A piece that is no address does not keep the mail from the others
    // (said once for each change of the settings).
    for (const std::string &r : mail::SplitRecipients(info.MRecieverAddr)) {
        if (mail::IsPlainAddress(r))
            smtp.AddRecipient(r);
        else if (key != m_MailSettings)
            WriteDebugLog("mail: recipient \"%s\" is not an address; left out", mail::StripControls(r).c_str());
    }
    smtp.SetXPriority(CSmtp::XPRIORITY_HIGH);
    smtp.SetXMailer(kMailer);
    m_MailSettings = key;
    m_MailServer = mail::StripControls(info.MSMTPServer) + ":" + std::to_string(info.MSMTPPort);
    if (g_DBConfig.DBCountMailToSend() > 0 && m_MailPolicy->ServerReady(NowMs(), m_MailSettings))
        SendQueuedMails();
    smtp.DelRecipients();
    smtp.DisconnectRemoteServer();
}

int CNVRControl::SendQueuedMails()
{
    cv_list_t *list = (cv_list_t *)cv_malloc(sizeof(cv_list_t));
    if (!list)
        return 1;
    if (g_DBConfig.DBGetAllMailToSend(list) != 0) {
        cv_list_free(list);
        return 1;
    }
    std::vector<MailToSendInfo> rows;
    cv_list_iter_t it;
    for (MailToSendInfo *r = (MailToSendInfo *)cv_list_first(list, &it); r; r = (MailToSendInfo *)cv_list_next(&it))
        rows.push_back(*r);
    cv_list_free(list);
    // Oldest first, whatever order the table gives.
    std::sort(rows.begin(), rows.end(),
              [](const MailToSendInfo &a, const MailToSendInfo &b) { return a.MMailID < b.MMailID; });
    std::set<int> queued;
    for (const MailToSendInfo &r : rows)
        queued.insert(r.MMailID);
    m_MailPolicy->KeepOnly(queued);

    CSmtp &smtp = *m_Smtp;
    for (const MailToSendInfo &row : rows) {
        if (!m_bMailRun)
            return 0;
        int64_t now = NowMs();
        if (!m_MailPolicy->RowReady(row.MMailID, now))
            continue;
        smtp.AddMsgLine(m_szMailBody);
        std::string file = AttachableFile(row);
        if (!file.empty())
            smtp.AddAttachment(file);
        mail::AlarmText text = mail::ReadAlarmRow(row.MAttachmentPath, row.MDelete);
        smtp.SetSenderName(text.senderName);
        if (!text.senderName.empty())
            smtp.AddMsgLine(mail::AlarmBodyLine(text));
        try {
            smtp.Send();
        } catch (const ECSmtp &e) {
            smtp.DelMsgLines();
            smtp.DelAttachments();
            if (e.Kind() == SmtpFailure::Server) {
                // Every row waits for the server.
                m_MailPolicy->ServerFailed(NowMs(), m_MailSettings);
                WriteDebugLog("mail: server %s failed (%d): %s; %d queued rows kept, next try in %d s",
                              m_MailServer.c_str(), e.Code(), e.GetErrorText().c_str(), (int)rows.size(),
                              (int)(m_MailPolicy->ServerPauseMs() / 1000));
                return 0;
            }
            m_MailPolicy->ServerAnswered();
            int refusals = m_MailPolicy->Refusals(row.MMailID) + 1;
            if (m_MailPolicy->RowRefused(row.MMailID, NowMs())) {
                WriteDebugLog("mail row %d dropped after %d refusals over a day (%d): %s", row.MMailID, refusals,
                              e.Code(), e.GetErrorText().c_str());
                // No mail will carry the file that was kept for it.
                if (row.MDelete == 1 && !file.empty() && unlink(file.c_str()) != 0)
                    cv_debug_print("=======Failed=Delete=File=======%s=========\n", row.MAttachmentPath);
                g_DBConfig.DBDeleteMailToSendByID(row.MMailID);
            } else {
                WriteDebugLog("mail row %d refused by the server (%d): %s; tried again later", row.MMailID, e.Code(),
                              e.GetErrorText().c_str());
            }
            if (m_bMailStop)
                return 0;
            continue;
        }
        smtp.DelMsgLines();
        smtp.DelAttachments();
        m_MailPolicy->ServerAnswered();
        m_MailPolicy->RowDone(row.MMailID);
        if (row.MDelete == 1 && !file.empty() && unlink(file.c_str()) != 0)
            cv_debug_print("=======Failed=Delete=File=======%s=========\n", row.MAttachmentPath);
        g_DBConfig.DBDeleteMailToSendByID(row.MMailID);
        if (m_bMailStop)
            return 0;
    }
    return 1;
}

int CNVRControl::SendTestMail()
{
    SmtpInfo info;
    memset(&info, 0, sizeof info);
    g_DBConfig.DBGetSmtpByID(1, &info);
    // A client of its own: the mail thread's is not touched. Its character
    // set stays the client's default.
    CSmtp smtp;
    smtp.SetRunFlag(&m_bProcessMsgRun);
    ApplyServerSettings(smtp, info);
    smtp.SetSenderName("Test mail");
    smtp.SetReplyTo(info.MSenderAddr);
    smtp.SetSubject("Test Mail");
    // The whole text as one address: "a@x;b@y" fails.
    smtp.AddRecipient(info.MRecieverAddr);
    smtp.SetXPriority(CSmtp::XPRIORITY_NORMAL);
    smtp.SetXMailer(kMailer);
    smtp.AddMsgLine("This is a test mail!");
    int ok = 1;
    cv_debug_print("start send time : %ld", (long)time(NULL));
    try {
        smtp.Send();
    } catch (const ECSmtp &e) {
        ok = 0;
        WriteDebugLog("test mail failed (%d): %s", e.Code(), e.GetErrorText().c_str());
    }
    cv_debug_print("end send time : %ld", (long)time(NULL));
    g_DBConfig.DBSetParamInt("MSmtpTest", ok);
    return ok ? 0 : -1;
}

// The texts of an alarm mail: header values, the message head and its MIME
// parts, and what an alarm row of the mail queue says. No I/O and no clock
// here: the time and the identity of a message come in as arguments.
#ifndef SERVERCORE_MAIL_MESSAGE_H
#define SERVERCORE_MAIL_MESSAGE_H

#include <stdint.h>
#include <time.h>

#include <string>
#include <vector>

namespace mail {

// The text without CR, LF and the other control characters, so that it
// cannot end its header line.
std::string StripControls(const std::string &text);

// A header value: the text itself when it is printable ASCII, else RFC 2047
// encoded words ("=?UTF-8?B?...?=") of the given charset, folded. Control
// characters are removed first.
std::string HeaderText(const std::string &text, const std::string &charset);

// "name <address>" for From and Reply-To; the name quoted or encoded, the
// address alone when there is no name.
std::string MailboxText(const std::string &name, const std::string &address, const std::string &charset);

// true when the address can stand in a header and in an SMTP command as it
// is: no blank, control character, quote, bracket, comma or semicolon, an
// "@" with text on both sides.
bool IsPlainAddress(const std::string &address);

// "a@x; b@y;;" -> {"a@x", "b@y"}: split at ";", blanks around each piece
// dropped, empty pieces skipped.
std::vector<std::string> SplitRecipients(const std::string &text);

// RFC 5322 date of the local time t, "Tue, 02 Jan 2024 10:00:00 +0100".
std::string DateText(time_t t);

std::string Base64(const std::string &bytes);
// Base64 lines of 76 characters, each ended by CR LF; a multiple of 57 input
// bytes gives whole lines, so a file can be encoded in chunks.
std::string Base64Lines(const uint8_t *data, size_t length);

struct MessageHead {
    std::string fromName, fromAddress;
    std::string replyTo;                  // "" none
    std::vector<std::string> recipients;  // plain addresses
    std::string subject;
    bool highPriority = false;
    std::string mailer;                   // X-Mailer, "" none
    std::string charset = "UTF-8";
    time_t date = 0;
    std::string messageId;                // "<...@...>"
};

// The head of a multipart/mixed message up to and including the blank line.
std::string RenderHead(const MessageHead &head, const std::string &boundary);
// The text part: the lines joined by CR LF (a "\n" inside a line becomes a
// line break too), with its part header; base64 when it is not plain ASCII
// or a line is too long for SMTP.
std::string RenderTextPart(const std::vector<std::string> &lines, const std::string &charset,
                           const std::string &boundary);
// The header of one attachment part, up to and including the blank line.
std::string RenderAttachmentHead(const std::string &fileName, const std::string &boundary);
// "--boundary--" and its line end.
std::string RenderEnd(const std::string &boundary);
// The content type by the file's extension (.avi, .jpg, ...).
std::string ContentTypeFor(const std::string &fileName);

// What one queue row says for its mail. A row with a file names the file;
// a text row (MDelete -1) holds "first name_camera name_time".
struct AlarmText {
    std::string senderName;   // "" keeps the sender without display name
    std::string camera;
    std::string time;
};
AlarmText ReadAlarmRow(const std::string &attachmentPath, int deleteFlag);
// "\nAlarm Information:\n    Alarm IPC Name:   <camera>\n    Alarm Time:     <time>"
std::string AlarmBodyLine(const AlarmText &text);

} // namespace mail

#endif

/*
 * Builds the text of a mail and takes apart the strings it is made from. A message is RenderHead,
 * RenderTextPart, RenderAttachmentHead with base64 data for each file, then RenderEnd, all with
 * the same boundary. Free text passes through StripControls before it reaches a header, and
 * becomes encoded words when it is not plain ASCII. Addresses are written as they come, so the
 * caller has to check them with IsPlainAddress first.
 */
#include "MailMessage.h"

#include <stdio.h>
#include <string.h>

namespace mail {

namespace {

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool IsPrintableAscii(const std::string &text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7e)
            return false;
    return true;
}

// Length of the UTF-8 sequence that starts with c (1 for a stray byte).
size_t SequenceLength(unsigned char c)
{
    // Tested from the highest lead byte down; continuation bytes, 0x80 to 0xbf, fall through to 1.
    if (c >= 0xf0)
        return 4;
    if (c >= 0xe0)
        return 3;
    if (c >= 0xc0)
        return 2;
    return 1;
}

std::string LowerExtension(const std::string &fileName)
{
    size_t dot = fileName.rfind('.');
    if (dot == std::string::npos)
        return std::string();
    std::string ext = fileName.substr(dot + 1);
    for (char &c : ext)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return ext;
}

// RFC 2231 form of a file name: UTF-8''percent-encoded.
std::string ExtendedValue(const std::string &text)
{
    std::string out = "UTF-8''";
    for (unsigned char c : text) {
        // strchr also matches the terminating null, so the text must hold no null byte; the caller
        // has stripped control characters.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || strchr("!#$&+-.^_`|~", c)) {
            out += (char)c;
        } else {
            // Room for '%', two digits and the null: the bytes C3 BC become "%C3%BC".
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// Empty pieces are dropped: "a;;b;" gives "a" and "b". The positions of the pieces therefore do
// not tell how many separators stood between them.
std::vector<std::string> SplitPieces(const std::string &text, char sep)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(sep, start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

} // namespace

// Dropping CR and LF keeps a value from starting a header line of its own. Bytes from 0x80 up
// stay, so UTF-8 text survives.
std::string StripControls(const std::string &text)
{
    std::string out;
    for (unsigned char c : text)
        if (c >= 0x20 && c != 0x7f)
            out += (char)c;
    return out;
}

std::string Base64(const std::string &bytes)
{
    std::string out;
    size_t i = 0;
    const unsigned char *p = (const unsigned char *)bytes.data();
    // Three bytes make 24 bits, written as four groups of 6: "Man" gives "TWFu". Adding 2 to i,
    // rather than subtracting from the size, avoids unsigned wrap-around on short input.
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t v = (uint32_t)p[i] << 16 | (uint32_t)p[i + 1] << 8 | p[i + 2];
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += kBase64[v & 63];
    }
    // One or two bytes are left; missing bits are zero and '=' fills up to four characters: "M"
    // gives "TQ==", "Ma" gives "TWE=".
    if (i < bytes.size()) {
        uint32_t v = (uint32_t)p[i] << 16 | (i + 1 < bytes.size() ? (uint32_t)p[i + 1] << 8 : 0);
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kBase64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Every line ends in CRLF, the last one too, so results can be joined directly; 57 bytes fill a
// line of 76 characters. Empty input gives an empty string.
std::string Base64Lines(const uint8_t *data, size_t length)
{
    std::string out;
    for (size_t at = 0; at < length; at += 57) {
        size_t n = length - at < 57 ? length - at : 57;
        out += Base64(std::string((const char *)data + at, n));
        out += "\r\n";
    }
    return out;
}

namespace {

// RFC 2047 words of the text.
std::string EncodedWords(const std::string &clean, const std::string &charset)
{
    // Encoded words of at most 45 bytes (60 base64 characters) each, cut
    // between characters, folded onto lines of their own.
    std::string out;
    size_t at = 0;
    while (at < clean.size()) {
        size_t end = at;
        // Takes whole characters while they fit: of 23 two-byte characters, 22 (44 bytes) go into
        // the first word, as one more would make 46. A sequence cut off at the end of the text may
        // put end past its size; substr then takes what is there and the outer loop ends.
        while (end < clean.size()) {
            size_t len = SequenceLength((unsigned char)clean[end]);
            if (end + len - at > 45)
                break;
            end += len;
        }
        if (end == at)
            end = at + 1;
        // A line break followed by a space continues the header. Readers drop the space between
        // neighbouring encoded words, so the text comes back in one piece.
        if (!out.empty())
            out += "\r\n ";
        out += "=?" + charset + "?B?" + Base64(clean.substr(at, end - at)) + "?=";
        at = end;
    }
    return out;
}

} // namespace

std::string HeaderText(const std::string &text, const std::string &charset)
{
    std::string clean = StripControls(text);
    return IsPrintableAscii(clean) ? clean : EncodedWords(clean, charset);
}

std::string MailboxText(const std::string &name, const std::string &address, const std::string &charset)
{
    std::string clean = StripControls(name);
    if (clean.empty())
        return "<" + address + ">";
    // A quote or backslash would need escaping inside the quoted name, so such a name is written
    // as encoded words although it is ASCII.
    bool plain = IsPrintableAscii(clean) && clean.find_first_of("\"\\") == std::string::npos;
    std::string shown = plain ? "\"" + clean + "\"" : EncodedWords(clean, charset);
    return shown + " <" + address + ">";
}

// Asks for something on both sides of the last '@' and refuses spaces, control characters and the
// marks that have a meaning in address headers. It does not check that the domain exists or is
// well formed.
bool IsPlainAddress(const std::string &address)
{
    size_t at = address.rfind('@');
    if (at == std::string::npos || at == 0 || at + 1 == address.size())
        return false;
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7f || strchr("\"<>,;()[]\\", c))
            return false;
    return true;
}

// Splits at ';', trims spaces and tabs and skips blank pieces: "a@x; ;b@y" gives two entries. The
// addresses themselves are not checked here.
std::vector<std::string> SplitRecipients(const std::string &text)
{
    std::vector<std::string> out;
    for (std::string piece : SplitPieces(text, ';')) {
        size_t first = piece.find_first_not_of(" \t");
        if (first == std::string::npos)
            continue;
        size_t last = piece.find_last_not_of(" \t");
        out.push_back(piece.substr(first, last - first + 1));
    }
    return out;
}

// Local time with its offset from UTC, in the form mail headers need. The tables keep the names
// English whatever the locale.
std::string DateText(time_t t)
{
    static const char *days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm lt;
    localtime_r(&t, &lt);
    long offset = lt.tm_gmtoff / 60;
    char sign = offset < 0 ? '-' : '+';
    // The sign is taken off first so that division and remainder work on a positive number: -12600
    // seconds are -210 minutes, written as "-0330".
    if (offset < 0)
        offset = -offset;
    char text[64];
    snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[lt.tm_wday], lt.tm_mday,
             months[lt.tm_mon], lt.tm_year + 1900, lt.tm_hour, lt.tm_min, lt.tm_sec, sign, offset / 60, offset % 60);
    return text;
}

std::string RenderHead(const MessageHead &head, const std::string &boundary)
{
    std::string out;
    out += "Date: " + DateText(head.date) + "\r\n";
    out += "From: " + MailboxText(head.fromName, head.fromAddress, head.charset) + "\r\n";
    if (!head.replyTo.empty())
        out += "Reply-To: <" + head.replyTo + ">\r\n";
    std::string to;
    // Each recipient after the first goes on a continuation line, so a long list does not make one
    // overlong line.
    for (const std::string &r : head.recipients)
        to += (to.empty() ? "" : ",\r\n ") + std::string("<") + r + ">";
    out += "To: " + to + "\r\n";
    out += "Subject: " + HeaderText(head.subject, head.charset) + "\r\n";
    out += "Message-ID: " + head.messageId + "\r\n";
    out += head.highPriority ? "X-Priority: 1 (Highest)\r\n" : "X-Priority: 3 (Normal)\r\n";
    if (!head.mailer.empty())
        out += "X-Mailer: " + HeaderText(head.mailer, head.charset) + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n";
    // The empty line ends the headers; the first boundary follows it.
    out += "\r\n";
    return out;
}

std::string RenderTextPart(const std::vector<std::string> &lines, const std::string &charset,
                           const std::string &boundary)
{
    std::string text;
    // Brings all line ends to CRLF: CR is dropped, LF becomes CRLF, and each entry gets one at its
    // end. An entry "\nA" thus gives an empty line and then "A".
    for (const std::string &line : lines) {
        for (char c : line) {
            if (c == '\r')
                continue;
            if (c == '\n')
                text += "\r\n";
            else
                text += c;
        }
        text += "\r\n";
    }
    bool plain = true;
    size_t lineLength = 0;
    for (unsigned char c : text) {
        if (c == '\n') {
            lineLength = 0;
            continue;
        }
        // 7bit allows no byte above 0x7e here and no long lines; 900 stays below the 998
        // characters that mail allows. One such byte or line sends the whole text as base64.
        if ((c < 0x20 && c != '\r' && c != '\t') || c > 0x7e || ++lineLength > 900)
            plain = false;
    }
    std::string out = "--" + boundary + "\r\n";
    out += "Content-Type: text/plain; charset=\"" + charset + "\"\r\n";
    if (plain) {
        out += "Content-Transfer-Encoding: 7bit\r\n\r\n" + text;
    } else {
        out += "Content-Transfer-Encoding: base64\r\n\r\n";
        out += Base64Lines((const uint8_t *)text.data(), text.size());
    }
    return out;
}

std::string ContentTypeFor(const std::string &fileName)
{
    std::string ext = LowerExtension(fileName);
    if (ext == "avi")
        return "video/x-msvideo";
    if (ext == "jpg" || ext == "jpeg")
        return "image/jpeg";
    if (ext == "mp4")
        return "video/mp4";
    if (ext == "png")
        return "image/png";
    return "application/octet-stream";
}

// The line break in front belongs to the boundary, not to the part before it. A name that cannot
// stand in quotes is given as encoded words in name and in the RFC 2231 form in filename.
std::string RenderAttachmentHead(const std::string &fileName, const std::string &boundary)
{
    std::string clean = StripControls(fileName);
    bool plain = IsPrintableAscii(clean) && clean.find_first_of("\"\\") == std::string::npos;
    std::string out = "\r\n--" + boundary + "\r\n";
    out += "Content-Type: " + ContentTypeFor(clean) + "; name=\"" +
           (plain ? clean : EncodedWords(clean, "UTF-8")) + "\"\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    if (plain)
        out += "Content-Disposition: attachment; filename=\"" + clean + "\"\r\n\r\n";
    else
        out += "Content-Disposition: attachment; filename*=" + ExtendedValue(clean) + "\r\n\r\n";
    return out;
}

// The two dashes after the boundary mark the end of the last part.
std::string RenderEnd(const std::string &boundary)
{
    return "\r\n--" + boundary + "--\r\n";
}

// With flag -1 the text reads sender, camera, time: "Office_Cam1_1200". With any other flag it is
// a path whose last component starts with the camera: "D:\rec\Cam1_1200" gives camera "Cam1" and
// time "1200", and the sender is "Cam1" as well. Fields without a piece stay empty.
AlarmText ReadAlarmRow(const std::string &attachmentPath, int deleteFlag)
{
    std::string name = attachmentPath;
    if (deleteFlag != -1) {
        size_t slash = name.rfind('\\');
        if (slash != std::string::npos)
            name = name.substr(slash + 1);
    }
    std::vector<std::string> pieces = SplitPieces(name, '_');
    AlarmText out;
    if (pieces.empty())
        return out;
    out.senderName = pieces[0];
    size_t camera = deleteFlag == -1 ? 1 : 0;
    if (camera < pieces.size())
        out.camera = pieces[camera];
    if (camera + 1 < pieces.size())
        out.time = pieces[camera + 1];
    return out;
}

// The breaks are bare LF; RenderTextPart turns them into CRLF.
std::string AlarmBodyLine(const AlarmText &text)
{
    return "\nAlarm Information:\n    Alarm IPC Name:   " + text.camera + "\n    Alarm Time:     " + text.time;
}

} // namespace mail

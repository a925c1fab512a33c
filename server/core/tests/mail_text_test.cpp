// The texts of an alarm mail: header values that cannot end their line,
// encoded names, addresses, the MIME parts and what a queue row says.
#include <gtest/gtest.h>

#include <string.h>

#include <regex>
#include <string>
#include <vector>

#include "MailMessage.h"

namespace {

// Turns Base64 back into bytes: an alphabet character adds six bits to value, and a byte is taken
// off the top once eight are pending. "YQ==" gives 24 and 16, twelve bits worth 1552; shifted
// right by four that is 97, 'a', and the four bits left over are dropped.
std::string Unbase64(const std::string &in)
{
    static const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int bits = 0;
    unsigned value = 0;
    for (char c : in) {
        size_t v = chars.find(c);
        // Line breaks and "=" padding are outside the alphabet and passed over, so folded output
        // can be decoded as it stands.
        if (v == std::string::npos)
            continue;
        value = (value << 6 | (unsigned)v) & 0xffffff;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += (char)((value >> bits) & 0xff);
        }
    }
    return out;
}

// Decodes "=?UTF-8?B?...?=" words (folded or not) back to the text.
std::string DecodeWords(const std::string &header)
{
    std::string out;
    // Group 1 is the payload of one word. Just the matches are decoded, so the CR/LF and blank
    // between folded words add nothing, and a header without encoded words gives an empty string.
    std::regex word("=\\?[^?]+\\?B\\?([^?]*)\\?=");
    for (std::sregex_iterator it(header.begin(), header.end(), word), end; it != end; ++it)
        out += Unbase64((*it)[1]);
    return out;
}

// Takes a character's length from its first byte and wants the other bytes in 0x80 to 0xBF. A
// stray continuation byte gets length 0 and fails, and so does a character cut at the end: 'T' and
// a lone 0xC3 need 1 + 2 bytes where there are two.
bool ValidUtf8(const std::string &s)
{
    for (size_t i = 0; i < s.size();) {
        unsigned char c = (unsigned char)s[i];
        size_t n = c < 0x80 ? 1 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; k++)
            if (((unsigned char)s[i + k] & 0xc0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

TEST(MailText, HeaderValuesCannotEndTheirLine)
{
    // Control characters are dropped, not replaced by a blank, so the text behind a CR/LF moves up
    // onto the same header line.
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"Alarm From IPC", "Alarm From IPC"},
        {"Gate\r\nBcc: x@y", "GateBcc: x@y"},
        {"tab\there", "tabhere"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mail::HeaderText(c.in, "UTF-8"), c.out) << c.in;
    // One character outside ASCII turns the whole value into an encoded word: the bytes 54 C3 BC
    // 72 become "VMO8cg==".
    EXPECT_EQ(mail::HeaderText("Tür", "UTF-8"), "=?UTF-8?B?VMO8cg==?=");
    // Encoded: the CR/LF is gone before encoding.
    EXPECT_EQ(DecodeWords(mail::HeaderText("Tür\r\nX-Evil: 1", "UTF-8")), "TürX-Evil: 1");
}

TEST(MailText, LongNamesFoldBetweenCharacters)
{
    std::string name;
    // The name has 240 bytes, 320 characters in Base64. A word of 75 characters spends 12 on its
    // frame, so one word cannot hold it.
    for (int i = 0; i < 40; i++)
        name += "摄像";    // 3 bytes each
    std::string h = mail::HeaderText(name, "UTF-8");
    EXPECT_EQ(DecodeWords(h), name);
    std::regex word("=\\?UTF-8\\?B\\?([^?]*)\\?=");
    int words = 0;
    for (std::sregex_iterator it(h.begin(), h.end(), word), end; it != end; ++it, ++words) {
        EXPECT_LE(it->str().size(), 75u);
        // Words are decoded one by one here, because the joined text above would be right even if
        // a character were split between two words.
        EXPECT_TRUE(ValidUtf8(Unbase64((*it)[1]))) << it->str();
    }
    EXPECT_GT(words, 1);
    EXPECT_NE(h.find("\r\n "), std::string::npos);
    EXPECT_EQ(h.find("\r\n="), std::string::npos);   // every folded line starts with a blank
}

TEST(MailText, MailboxesAndAddresses)
{
    EXPECT_EQ(mail::MailboxText("", "a@x", "UTF-8"), "<a@x>");
    EXPECT_EQ(mail::MailboxText("Gate+7", "a@x", "UTF-8"), "\"Gate+7\" <a@x>");
    // A name with quotes is encoded instead of escaped inside a quoted string.
    EXPECT_EQ(mail::MailboxText("Say \"hi\"", "a@x", "UTF-8"), "=?UTF-8?B?U2F5ICJoaSI=?= <a@x>");
    // Nothing is left of this name once the CR/LF is gone, so it counts as no name.
    EXPECT_EQ(mail::MailboxText("\r\n", "a@x", "UTF-8"), "<a@x>");
    struct Case {
        const char *address;
        bool plain;
    } cases[] = {
        {"a@x", true},          {"first.last+tag@mail.example.org", true},
        {"a@x;b@y", false},     {"a@x,b@y", false},
        {"a@x\r\nRCPT", false}, {"<a@x>", false},
        {"a b@x", false},       {"@x", false},
        {"a@", false},          {"ax", false},
        {"\"a\"@x", false},     {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mail::IsPlainAddress(c.address), c.plain) << c.address;
    // Blanks around an address are trimmed, and entries that are then empty are dropped.
    EXPECT_EQ(mail::SplitRecipients(" a@x ;b@y;; ;c@z"), (std::vector<std::string>{"a@x", "b@y", "c@z"}));
    EXPECT_TRUE(mail::SplitRecipients(";;").empty());
}

TEST(MailText, HeadHasOneFromAndTheMailerFields)
{
    mail::MessageHead h;
    h.fromName = "Cam\r\nFrom: evil@x";
    h.fromAddress = "sender@example.org";
    h.recipients = {"a@x", "b@y"};
    h.subject = "Alarm From IPC";
    h.highPriority = true;
    h.mailer = "Quillmark Mailer Software";
    h.date = 1700000000;
    h.messageId = "<1.2@example.org>";
    std::string head = mail::RenderHead(h, "B");
    // Matches a From field at the start of a line only, so the "From:" that ends up inside the
    // sender's name is not counted.
    std::regex fromLine("(^|\r\n)From:");
    EXPECT_EQ(std::distance(std::sregex_iterator(head.begin(), head.end(), fromLine), std::sregex_iterator()), 1);
    EXPECT_NE(head.find("From: \"CamFrom: evil@x\" <sender@example.org>\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("To: <a@x>,\r\n <b@y>\r\n"), std::string::npos);
    EXPECT_NE(head.find("X-Priority: 1 (Highest)\r\n"), std::string::npos);
    EXPECT_NE(head.find("X-Mailer: Quillmark Mailer Software\r\n"), std::string::npos);
    EXPECT_NE(head.find("Message-ID: <1.2@example.org>\r\n"), std::string::npos);
    EXPECT_NE(head.find("Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"), std::string::npos);
    EXPECT_EQ(head.find("Reply-To"), std::string::npos);
    // Only the shape is compared, with an offset of either sign, so the machine's time zone does
    // not matter.
    EXPECT_TRUE(std::regex_search(mail::DateText(1700000000),
                                  std::regex("^[A-Z][a-z]{2}, \\d{2} [A-Z][a-z]{2} \\d{4} \\d{2}:\\d{2}:\\d{2} [+-]\\d{4}$")));
    // A bare LF never reaches the wire.
    for (size_t i = 0; i < head.size(); i++)
        if (head[i] == '\n')
            EXPECT_EQ(head[i - 1], '\r');
}

TEST(MailText, TextPartIsPlainOrBase64)
{
    std::string plain = mail::RenderTextPart({"body", "\nAlarm Information:\n    Alarm IPC Name:   Gate"}, "UTF-8", "B");
    // Both strings end with CR/LF and the bare "\n" that opens the second becomes one too, which
    // makes the empty line between them.
    EXPECT_NE(plain.find("7bit\r\n\r\nbody\r\n\r\nAlarm Information:\r\n    Alarm IPC Name:   Gate\r\n"),
              std::string::npos)
        << plain;
    std::string encoded = mail::RenderTextPart({"Tür"}, "UTF-8", "B");
    // The line end is added before encoding: "Tür" and CR/LF are six bytes, hence "VMO8cg0K"
    // without padding.
    EXPECT_NE(encoded.find("Content-Transfer-Encoding: base64\r\n\r\nVMO8cg0K\r\n"), std::string::npos) << encoded;
    std::string att = mail::RenderAttachmentHead("Gate+7_20191018-140509_2_30.avi", "B");
    EXPECT_NE(att.find("Content-Type: video/x-msvideo; name=\"Gate+7_20191018-140509_2_30.avi\"\r\n"),
              std::string::npos);
    EXPECT_NE(mail::RenderAttachmentHead("Tür.jpg", "B").find("filename*=UTF-8''T%C3%BCr.jpg"), std::string::npos);
    EXPECT_EQ(mail::ContentTypeFor("x.JPG"), "image/jpeg");
    EXPECT_EQ(mail::ContentTypeFor("x"), "application/octet-stream");
}

TEST(MailText, Base64InChunksEqualsTheWhole)
{
    std::string data;
    for (int i = 0; i < 57 * 3 + 10; i++)
        data += (char)(i * 7);
    std::string whole = mail::Base64Lines((const uint8_t *)data.data(), data.size());
    // 57 bytes make a full line of 76 characters. A cut after 114 bytes falls on a line end; a cut
    // inside a line would leave a short line in the middle and the results would differ.
    std::string chunked = mail::Base64Lines((const uint8_t *)data.data(), 57 * 2) +
                          mail::Base64Lines((const uint8_t *)data.data() + 57 * 2, data.size() - 57 * 2);
    EXPECT_EQ(whole, chunked);
    EXPECT_EQ(whole.substr(0, 78).size(), 78u);
    EXPECT_EQ(whole.substr(76, 2), "\r\n");
    EXPECT_EQ(Unbase64(whole), data);
    EXPECT_EQ(mail::Base64(""), "");
    EXPECT_EQ(mail::Base64("a"), "YQ==");
    EXPECT_EQ(mail::Base64("ab"), "YWI=");
}

TEST(MailText, WhatAQueueRowSays)
{
    // With flag 0 or 1 the text is a file path: its last part is split at underscores, and the
    // first piece serves as sender and camera. With -1 it is sender, camera and time. Missing
    // pieces stay empty.
    struct Case {
        const char *path;
        int deleteFlag;
        const char *sender, *camera, *time;
    } cases[] = {
        {"E:\\ORV Server\\Gate+7\\QM_Record\\2019-10-18\\Gate+7_20191018-140509_2_30.avi", 1, "Gate+7", "Gate+7",
         "20191018-140509"},
        {"E:\\ORV Server\\Gate+7\\IMAGE\\2019-10-18\\Gate_20191018-140509_2_0.jpg", 0, "Gate", "Gate",
         "20191018-140509"},
        {"Front_Gate_2019-10-18 14:05:09", -1, "Front", "Gate", "2019-10-18 14:05:09"},
        // A text row is not cut at backslashes.
        {"a\\b_cam_t", -1, "a\\b", "cam", "t"},
        {"", -1, "", "", ""},
        {"Only", 0, "Only", "Only", ""},
    };
    for (const Case &c : cases) {
        mail::AlarmText t = mail::ReadAlarmRow(c.path, c.deleteFlag);
        EXPECT_EQ(t.senderName, c.sender) << c.path;
        EXPECT_EQ(t.camera, c.camera) << c.path;
        EXPECT_EQ(t.time, c.time) << c.path;
    }
    EXPECT_EQ(mail::AlarmBodyLine({"s", "Gate", "2019-10-18 14:05:09"}),
              "\nAlarm Information:\n    Alarm IPC Name:   Gate\n    Alarm Time:     2019-10-18 14:05:09");
}

} // namespace

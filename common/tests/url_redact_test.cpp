// The one URL redactor: no password text reaches a log line, whatever the
// password holds, and URLs without user information keep every character.
#include <gtest/gtest.h>

#include <string>

#include "UrlRedact.h"

namespace {

struct UrlCase {
    const char *url;
    const char *logged;
    const char *secret;   // text that must not appear in the output ("" none)
};

const UrlCase kUrls[] = {
    {"rtsp://admin:secret@10.0.0.7:554/main", "rtsp://10.0.0.7:554/main", "secret"},
    {"rtsp://admin:p@ss@10.0.0.7/main", "rtsp://10.0.0.7/main", "ss@"},              // '@' in the password
    {"rtsp://admin:pa/ss@10.0.0.7/main", "rtsp://10.0.0.7/main", "pa/ss"},           // '/' in the password
    {"rtsp://admin:p@ss/x@cam.local:8554/main1?tcp", "rtsp://cam.local:8554/main1?tcp", "ss/x"},
    {"rtsp://admin:a:b@host/x", "rtsp://host/x", "a:b"},                             // ':' in the password
    {"rtsp://admin:p%40ss@host/x", "rtsp://host/x", "p%40ss"},                       // percent-encoded '@'
    {"rtsp://admin:p%40ss%2Fx@host/x", "rtsp://host/x", "ss%2Fx"},
    {"rtsp://admin:1234/5@host/x", "rtsp://host/x", "1234/5"},                       // a numeric one with '/'
    {"rtsp://admin:p?ss@host/x", "rtsp://host/x", "p?ss"},
    {"rtsp://admin:@host/x", "rtsp://host/x", "admin"},                              // empty password
    {"rtsp://admin@host/x", "rtsp://host/x", "admin"},                               // no password
    {"rtsp://admin:secret@[::1]:554/main", "rtsp://[::1]:554/main", "secret"},        // IPv6 hosts
    {"rtsp://admin:p@ss@[fe80::1%25eth0]/main", "rtsp://[fe80::1%25eth0]/main", "ss@"},
    {"rtsp://[::1]:554/main", "rtsp://[::1]:554/main", ""},
    {"rtsp://10.0.0.7/main?tcp", "rtsp://10.0.0.7/main?tcp", ""},
    {"rtsp://10.0.0.7/a@b", "rtsp://10.0.0.7/a@b", ""},                              // '@' in a path
    {"rtsp://u:p@host/x?mail=a@b", "rtsp://host/x?mail=a@b", "u:p"},                 // '@' in a query
    {"http://u:p@h:80/vb.htm?language=ie&getalarmstatus&user=u&pwd=p",
     "http://h:80/vb.htm?language=ie&getalarmstatus&user=***&pwd=***", "pwd=p"},
    {"http://cam/cgi?password=s3cret#top", "http://cam/cgi?password=***#top", "s3cret"},
    {"/records/cam1/file.avi", "/records/cam1/file.avi", ""},
    {"", "", ""},
};

TEST(UrlRedact, NoPasswordTextInAnyOutput)
{
    for (const UrlCase &c : kUrls) {
        std::string out = RedactUrl(c.url);
        EXPECT_EQ(out, c.logged) << c.url;
        if (*c.secret)
            EXPECT_EQ(out.find(c.secret), std::string::npos) << c.url;
    }
    EXPECT_EQ(RedactUrl(static_cast<const char *>(nullptr)), "");
}

TEST(UrlRedact, EveryUrlOfALogLine)
{
    struct Case {
        const char *line, *logged;
    } cases[] = {
        {"Opening 'rtsp://a:b@h/x' for reading", "Opening 'rtsp://h/x' for reading"},
        {"from rtsp://a:b@h/x and http://c:d@k/y\n", "from rtsp://h/x and http://k/y\n"},
        {"[rtsp @ 0x55] method DESCRIBE failed: rtsp://u:p@ss@h:554/x", "[rtsp @ 0x55] method DESCRIBE failed: rtsp://h:554/x"},
        {"rtsp://h/x?user=a@b ok", "rtsp://h/x?user=*** ok"},
        {"no url here", "no url here"},
        {"mail a@b then rtsp://h/", "mail a@b then rtsp://h/"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RedactText(c.line), c.logged) << c.line;
}

} // namespace

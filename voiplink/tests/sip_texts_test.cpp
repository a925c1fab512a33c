// The texts a call is built of, the statuses of answers and the liveness
// steps, without a SIP stack.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "CQmSipClient.h"
#include "SipRules.h"
#include "SipTexts.h"

using namespace voiplink;

TEST(SipTexts, AddressesAreBuiltWholeOrRefused)
{
    // The limit holds for user and host separately, not for the finished URI: the longest accepted
    // user gives a text 8 characters longer than SIP_TEXT_MAX. Spaces, line breaks and ">" are
    // refused because they would end the URI early or, as with "\r\nVia: x", begin a header of
    // their own.
    const std::string longest(SIP_TEXT_MAX, 'a');
    const std::string tooLong(SIP_TEXT_MAX + 1, 'a');
    struct Case {
        std::string user, host;
        int port;
        int result;
        std::string uri;
    } cases[] = {
        {"065", "127.0.0.1", 5060, 0, "sip:065@127.0.0.1:5060"},
        {"1798347298", "cam.local", 65535, 0, "sip:1798347298@cam.local:65535"},
        {longest, "h", 1, 0, "sip:" + longest + "@h:1"},
        {tooLong, "h", 1, -1, ""},
        {"u", tooLong, 1, -1, ""},
        {"", "h", 1, -1, ""},
        {"u", "", 1, -1, ""},
        {"u", "h", 0, -1, ""},
        {"u", "h", 65536, -1, ""},
        {"a b", "h", 1, -1, ""},
        {"u", "h\r\nVia: x", 1, -1, ""},
        {"u>", "h", 1, -1, ""},
    };
    for (const Case &k : cases) {
        std::string out;
        EXPECT_EQ(k.result, BuildSipUri(k.user, k.host, k.port, &out)) << k.user << "@" << k.host;
        // The output is compared only on success; what it holds after a refusal is not part of the
        // contract.
        if (k.result == 0)
            EXPECT_EQ(k.uri, out);
    }
    // One string serves all these calls, so each builder must replace its content and not append.
    // The server URI carries no user and the identity URI no port.
    std::string out;
    EXPECT_EQ(0, BuildServerUri("10.0.0.1", 5060, &out));
    EXPECT_EQ("sip:10.0.0.1:5060", out);
    EXPECT_EQ(0, BuildIdentityUri("intercom", "10.0.0.2", &out));
    EXPECT_EQ("sip:intercom@10.0.0.2", out);
    EXPECT_EQ(-1, BuildIdentityUri("", "10.0.0.2", &out));
}

TEST(SipTexts, TheOfferNamesTheRtpPort)
{
    std::string sdp;
    ASSERT_EQ(0, BuildOfferSdp("Quillmark", "192.168.1.20", 40002, &sdp));
    // The whole text is compared, so line order and the CRLF endings count too. The o= line
    // separates its fields by spaces, which is why "Quill mark" is refused below: it would shift
    // every field after it.
    EXPECT_EQ("v=0\r\no=Quillmark 0 0 IN IP4 192.168.1.20\r\ns=conversation\r\nc=IN IP4 192.168.1.20\r\nt=0 0\r\n"
              "m=audio 40002 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=sendonly\r\n",
              sdp);
    EXPECT_EQ(-1, BuildOfferSdp("Quillmark", "192.168.1.20", 0, &sdp)) << "port 0 is a stream not to be used";
    EXPECT_EQ(-1, BuildOfferSdp("Quill mark", "192.168.1.20", 40002, &sdp));
}

TEST(SipTexts, UserAgentSettingFallsBackToTheDefault)
{
    struct Case {
        const char *value;
        const char *text;
    } cases[] = {
        {nullptr, "Quillmark"},
        {"", "Quillmark"},
        {"Deskview/1.0", "Deskview/1.0"},
        {"two words", "Quillmark"},
        {"line\r\nbreak", "Quillmark"},
    };
    for (const Case &k : cases) {
        // A null value stands for an unset variable, as distinct from one set to empty; both give
        // the default. The setting changes within one process, so UserAgentText must read it at
        // each call and not keep the first result.
        if (k.value)
            setenv("VOIPLINK_USER_AGENT", k.value, 1);
        else
            unsetenv("VOIPLINK_USER_AGENT");
        EXPECT_EQ(k.text, UserAgentText()) << (k.value ? k.value : "(unset)");
    }
    unsetenv("VOIPLINK_USER_AGENT");
}

TEST(SipRules, AnswersMapToStatuses)
{
    // 180 has a status of its own, while 183 counts as proceeding like 100. The last two codes lie
    // just outside 100 to 699 and give -100, which stands for no status.
    struct Case {
        int code, status;
    } cases[] = {
        {100, SIP_STATUS_CALL_PROCEEDING}, {183, SIP_STATUS_CALL_PROCEEDING}, {180, SIP_STATUS_CALL_RINGING},
        {200, SIP_STATUS_CALL_ANSWERED},   {302, SIP_STATUS_CALL_REDIRECTED}, {404, SIP_STATUS_CALL_REQUESTFAILURE},
        {486, SIP_STATUS_CALL_REQUESTFAILURE}, {503, SIP_STATUS_CALL_SERVERFAILURE},
        {603, SIP_STATUS_CALL_GLOBALFAILURE},  {99, -100}, {700, -100},
    };
    for (const Case &k : cases)
        EXPECT_EQ(k.status, StatusForInviteResponse(k.code)) << k.code;
}

TEST(SipRules, LivenessSendsOptionsAtThirtyAndEndsAtSixty)
{
    // Each row is one step: the counter going in, the action, and the counter to keep. At 30 the
    // counter still moves on to 31, so one silence brings a single OPTIONS. At 60 it returns to 0
    // for the next call, and 75 shows that a counter past the limit ends the call as well.
    struct Case {
        int counter;
        LivenessAction action;
        int next;
    } cases[] = {
        {0, LivenessAction::None, 1},
        {29, LivenessAction::None, 30},
        {30, LivenessAction::SendOptions, 31},
        {31, LivenessAction::None, 32},
        {59, LivenessAction::None, 60},
        {60, LivenessAction::EndCall, 0},
        {75, LivenessAction::EndCall, 0},
    };
    for (const Case &k : cases) {
        // No row expects -1, so a step that leaves the output unwritten fails.
        int next = -1;
        EXPECT_EQ(k.action, LivenessStep(k.counter, &next)) << k.counter;
        EXPECT_EQ(k.next, next) << k.counter;
    }
}

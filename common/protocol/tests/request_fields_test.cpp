// The requests the server decodes without a control message of their own
// (login, logout, port change, NAS map) and the discovery probe: short
// requests are refused, texts stop at their field.
#include <gtest/gtest.h>

#include <string.h>

#include "ClientProtocol.h"

namespace {

// Every decoder must refuse a datagram that lacks even its last byte and accept the complete one.
// The second check shows that the length alone caused the refusal.
TEST(RequestFields, ShortRequestsAreRefused)
{
    struct Case {
        const char *name;
        Datagram d;
        // The lambdas capture nothing, so they convert to this plain function pointer. Each
        // supplies its own output variable, which hides the decoders' different result types.
        int (*decode)(const Datagram &, int len);
    };
    NasMapPayload nas = {};
    const Case cases[] = {
        {"login", EncodeLogin("u", "p"),
         [](const Datagram &d, int n) { LoginRequest r; return DecodeLogin(d.data(), n, &r); }},
        {"logout", EncodeLogout("u"),
         [](const Datagram &d, int n) { char u[256]; return DecodeLogout(d.data(), n, u); }},
        {"server port", EncodeSetServerPort(9000),
         [](const Datagram &d, int n) { int p = 0; return DecodeServerPort(d.data(), n, &p); }},
        {"nas map", EncodeNasMap(nas),
         [](const Datagram &d, int n) { NasMapPayload r; return DecodeNasMap(d.data(), n, &r); }},
    };
    for (const Case &c : cases) {
        // One byte short, in a buffer of exactly that length.
        Datagram shortCopy(c.d.begin(), c.d.end() - 1);
        EXPECT_EQ(c.decode(shortCopy, (int)shortCopy.size()), DECODE_SHORT) << c.name;
        EXPECT_EQ(c.decode(c.d, (int)c.d.size()), DECODE_OK) << c.name;
    }
}

TEST(RequestFields, UnterminatedTextsStopAtTheirField)
{
    Datagram d = EncodeLogout("");
    // Fills the whole field, bytes 4 to 259, leaving no zero for the decoder to stop at.
    memset(&d[4], 'C', 256);
    char user[256];
    ASSERT_EQ(DecodeLogout(d.data(), (int)d.size(), user), DECODE_OK);
    EXPECT_EQ(strlen(user), 255u);

    NasMapPayload n = {};
    d = EncodeNasMap(n);
    // Overwrites everything from the first text up to the flag at 1040, the int at 268 included.
    // With no zero between the fields, a length of 255 shows that each text stops at its own end.
    memset(&d[12], 'D', 1040 - 12);
    NasMapPayload out;
    ASSERT_EQ(DecodeNasMap(d.data(), (int)d.size(), &out), DECODE_OK);
    EXPECT_EQ(strlen(out.szUnit), 255u);
    EXPECT_EQ(strlen(out.szMapPassword), 255u);
}

// The arguments after the bytes are length, offset and field size. An offset equal to the length
// gives an empty text, and a size of 2 leaves room for one character and its zero.
TEST(RequestFields, TextFieldReadsNothingPastTheBytes)
{
    const uint8_t bytes[] = {'a', 'b', 'c'};
    char out[16];
    GetTextField(bytes, 3, 1, 16, out);
    EXPECT_STREQ(out, "bc");
    GetTextField(bytes, 3, 3, 16, out);
    EXPECT_STREQ(out, "");
    GetTextField(bytes, 3, 0, 2, out);
    EXPECT_STREQ(out, "a");
}

TEST(RequestFields, ProbeInAnyCaseOnly)
{
    // The length is given separately because one case has a zero inside. The bytes after that zero
    // are ignored, while a trailing space or letter refuses the probe.
    struct Case { const char *bytes; int len; bool probe; };
    const Case cases[] = {
        {"Probe", 5, true}, {"probe", 5, true}, {"PROBE", 5, true}, {"Probe\0xyz", 9, true},
        {"Probex", 6, false}, {"Prob", 4, false}, {"Probe ", 6, false}, {"", 0, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsProbe((const uint8_t *)c.bytes, c.len), c.probe) << c.bytes;
}

} // namespace

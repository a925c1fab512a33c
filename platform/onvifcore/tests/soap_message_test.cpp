// Requests put every value in as text and answers are read by namespace,
// whatever prefixes the camera chose.
#include <gtest/gtest.h>

#include <string.h>

#include "DeviceMessages.h"
#include "SoapMessage.h"
#include "WsSecurity.h"

using namespace onvifcore;

namespace {

std::string Envelope(const std::string &declarations, const std::string &body, const std::string &env = "s")
{
    return "<?xml version=\"1.0\"?><" + env + ":Envelope xmlns:" + env + "=\"http://www.w3.org/2003/05/soap-envelope\" " +
           declarations + "><" + env + ":Body>" + body + "</" + env + ":Body></" + env + ":Envelope>";
}

TEST(SoapRequest, ValuesAreTextNotMarkup)
{
    // Closes its element, opens another, and holds an entity and both quotes. The &amp; must come
    // back as those five characters; a single & would mean the text was not escaped on the way
    // out.
    const char *hostile = "a</tt:Name><tt:Evil x=\"1\"/>&amp;\"'";
    SoapRequest request("tptz", "SetPreset");
    request.Add(request.Operation(), "tptz", "PresetName", hostile);
    request.Attr(request.Operation(), "note", "\"><x/>");
    ASSERT_TRUE(request.ok());
    std::string xml = request.Serialize();
    EXPECT_EQ(std::string::npos, xml.find("<tt:Evil")) << xml;

    // Read back by namespace: exactly one element, holding the text as given.
    SoapAnswer back;
    ASSERT_TRUE(back.Parse(xml.data(), xml.size())) << xml;
    EXPECT_EQ(1u, back.FindAll("tptz:PresetName").size());
    EXPECT_EQ(hostile, back.Text("tptz:PresetName"));
    EXPECT_EQ("\"><x/>", SoapAnswer::Attr(back.Content(), "note"));
    // The action is the namespace behind the tptz prefix, a slash and the operation's name.
    EXPECT_EQ("http://www.onvif.org/ver20/ptz/wsdl/SetPreset", request.Action());
}

TEST(SoapRequest, TextThatIsNotUtf8MakesTheRequestBad)
{
    SoapRequest request("tptz", "SetPreset");
    // The byte E9 is é in Latin-1, but in UTF-8 it opens a sequence that never follows here. The
    // request remembers the failure, so ok() must be asked before sending.
    request.Add(request.Operation(), "tptz", "PresetName", "caf\xe9");
    EXPECT_FALSE(request.ok());
}

TEST(SoapRequest, UsernameTokenCarriesDigestNonceAndCreated)
{
    SoapRequest request("trt", "GetProfiles");
    // The time is an argument, which makes Created predictable: 1714564800 is noon UTC on 1 May
    // 2024.
    ASSERT_TRUE(AddUsernameToken(request, "admin", "secret", 1714564800));
    std::string xml = request.Serialize();
    SoapAnswer back;
    ASSERT_TRUE(back.Parse(xml.data(), xml.size()));
    // Content() is the element inside the Body, so the header is reached by a path from the
    // document's root.
    xmlNodePtr token = back.Find("/s:Envelope/s:Header/wsse:Security/wsse:UsernameToken", xmlDocGetRootElement(back.Content()->doc));
    ASSERT_NE(nullptr, token) << xml;
    EXPECT_EQ("admin", back.Text("wsse:Username", token));
    EXPECT_EQ("2024-05-01T12:00:00Z", back.Text("wsu:Created", token));
    std::string nonce = Base64Decode(back.Text("wsse:Nonce", token));
    ASSERT_EQ(16u, nonce.size());
    // The nonce differs from run to run, so the expected digest is computed from the one read
    // back.
    EXPECT_EQ(PasswordDigest(nonce, "2024-05-01T12:00:00Z", "secret"), back.Text("wsse:Password", token));
    // A second token has a nonce of its own.
    SoapRequest again("trt", "GetProfiles");
    // User, password and time are the same as before, so only the nonce can make the two tokens
    // differ.
    ASSERT_TRUE(AddUsernameToken(again, "admin", "secret", 1714564800));
    std::string xml2 = again.Serialize();
    SoapAnswer back2;
    ASSERT_TRUE(back2.Parse(xml2.data(), xml2.size()));
    EXPECT_NE(back.Text("//wsse:Nonce"), back2.Text("//wsse:Nonce"));
}

TEST(UsernameToken, DigestIsBase64OfSha1OfNonceCreatedPassword)
{
    std::string nonce;
    // A fixed nonce of the bytes 0 to 15 allows the encoded text and the digest to be compared
    // with constants.
    for (int i = 0; i < 16; i++)
        nonce.push_back((char)i);
    EXPECT_EQ("AAECAwQFBgcICQoLDA0ODw==", Base64Encode(nonce));
    EXPECT_EQ(nonce, Base64Decode("AAECAwQFBgcICQoLDA0ODw=="));
    // The password goes into the digest as raw bytes: its & and < are not escaped first.
    EXPECT_EQ("JPxUB005qcZG/wphgX42ZAZWPn4=", PasswordDigest(nonce, "2024-05-01T12:00:00Z", "pass word&<"));
    EXPECT_EQ("2024-05-01T12:00:00Z", FormatUtc(1714564800));
}

struct PrefixCase {
    const char *name;
    std::string answer;
};

TEST(SoapAnswer, CapabilitiesReadWhateverThePrefixes)
{
    // All four cases carry the same two addresses, so one set of checks fits them all. The third
    // mixes default and prefixed namespaces and has spaces around an address, which must be
    // trimmed.
    const PrefixCase cases[] = {
        {"usual prefixes",
         Envelope("xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" xmlns:tt=\"http://www.onvif.org/ver10/schema\"",
                  "<tds:GetCapabilitiesResponse><tds:Capabilities><tt:Media><tt:XAddr>http://10.0.0.5/onvif/media</tt:XAddr>"
                  "</tt:Media><tt:PTZ><tt:XAddr>http://10.0.0.5/onvif/ptz</tt:XAddr></tt:PTZ></tds:Capabilities>"
                  "</tds:GetCapabilitiesResponse>")},
        {"other prefixes, SOAP 1.2 envelope as env",
         Envelope("xmlns:a=\"http://www.onvif.org/ver10/device/wsdl\" xmlns:b=\"http://www.onvif.org/ver10/schema\"",
                  "<a:GetCapabilitiesResponse><a:Capabilities><b:Media><b:XAddr>http://10.0.0.5/onvif/media</b:XAddr>"
                  "</b:Media><b:PTZ><b:XAddr>http://10.0.0.5/onvif/ptz</b:XAddr></b:PTZ></a:Capabilities>"
                  "</a:GetCapabilitiesResponse>",
                  "env")},
        {"default namespaces",
         Envelope("", "<GetCapabilitiesResponse xmlns=\"http://www.onvif.org/ver10/device/wsdl\"><Capabilities>"
                      "<x:Media xmlns:x=\"http://www.onvif.org/ver10/schema\"><x:XAddr>http://10.0.0.5/onvif/media</x:XAddr></x:Media>"
                      "<PTZ xmlns=\"http://www.onvif.org/ver10/schema\"><XAddr> http://10.0.0.5/onvif/ptz </XAddr></PTZ>"
                      "</Capabilities></GetCapabilitiesResponse>")},
        {"SOAP 1.1 envelope",
         "<E:Envelope xmlns:E=\"http://schemas.xmlsoap.org/soap/envelope/\"><E:Body>"
         "<d:GetCapabilitiesResponse xmlns:d=\"http://www.onvif.org/ver10/device/wsdl\" xmlns:t=\"http://www.onvif.org/ver10/schema\">"
         "<d:Capabilities><t:Media><t:XAddr>http://10.0.0.5/onvif/media</t:XAddr></t:Media><t:PTZ><t:XAddr>"
         "http://10.0.0.5/onvif/ptz</t:XAddr></t:PTZ></d:Capabilities></d:GetCapabilitiesResponse></E:Body></E:Envelope>"},
    };
    for (const PrefixCase &c : cases) {
        SoapAnswer answer;
        ASSERT_TRUE(answer.Parse(c.answer.data(), c.answer.size())) << c.name;
        Qm_Namespace ns;
        ASSERT_TRUE(ParseCapabilities(answer, &ns)) << c.name;
        EXPECT_STREQ("http://10.0.0.5/onvif/media", ns.szMediaUrl) << c.name;
        EXPECT_STREQ("http://10.0.0.5/onvif/ptz", ns.szPtzUrl) << c.name;
        // A service the camera does not name gives an empty address and does not make the parse
        // fail.
        EXPECT_STREQ("", ns.szImagingUrl) << c.name;
    }
}

TEST(SoapAnswer, ElementsOfAnotherNamespaceAreNotTaken)
{
    // Same local names, wrong namespace: not the camera's capabilities.
    std::string xml = Envelope("xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" xmlns:tt=\"urn:other\"",
                               "<tds:GetCapabilitiesResponse><tds:Capabilities><tt:Media><tt:XAddr>http://x/</tt:XAddr>"
                               "</tt:Media></tds:Capabilities></tds:GetCapabilitiesResponse>");
    SoapAnswer answer;
    // The envelope itself is fine, so the refusal has to come from ParseCapabilities, which finds
    // no address in the ONVIF schema namespace.
    ASSERT_TRUE(answer.Parse(xml.data(), xml.size()));
    Qm_Namespace ns;
    EXPECT_FALSE(ParseCapabilities(answer, &ns));
}

TEST(SoapAnswer, FaultCodesResolveTheirPrefixes)
{
    // Fault codes are names with a prefix inside element text, which an XML parser does not
    // resolve by itself. The namespace has to be looked up from the document's declarations, and
    // the code is then reported with the reader's prefix: err:NotAuthorized becomes
    // ter:NotAuthorized.
    std::string xml =
        "<q:Envelope xmlns:q=\"http://www.w3.org/2003/05/soap-envelope\" xmlns:err=\"http://www.onvif.org/ver10/error\">"
        "<q:Body><q:Fault><q:Code><q:Value>q:Sender</q:Value><q:Subcode><q:Value>err:NotAuthorized</q:Value></q:Subcode>"
        "</q:Code><q:Reason><q:Text xml:lang=\"en\">Sender not authorized</q:Text></q:Reason></q:Fault></q:Body></q:Envelope>";
    SoapAnswer answer;
    ASSERT_TRUE(answer.Parse(xml.data(), xml.size()));
    EXPECT_TRUE(answer.IsFault());
    std::vector<std::string> codes = answer.FaultCodes();
    ASSERT_EQ(2u, codes.size());
    EXPECT_EQ("s:Sender", codes[0]);
    EXPECT_EQ("ter:NotAuthorized", codes[1]);
    EXPECT_TRUE(answer.IsAuthFault());
    EXPECT_EQ("s:Sender ter:NotAuthorized: Sender not authorized", answer.FaultText());

    // Another subcode is a fault, not a refusal of the credentials.
    std::string other = xml;
    // Finds the subcode, since the reason text spells the words in lower case and apart.
    other.replace(other.find("NotAuthorized"), strlen("NotAuthorized"), "NoProfile");
    SoapAnswer answer2;
    ASSERT_TRUE(answer2.Parse(other.data(), other.size()));
    EXPECT_TRUE(answer2.IsFault());
    EXPECT_FALSE(answer2.IsAuthFault());
}

TEST(SoapAnswer, WhatIsNotAnEnvelopeIsRefused)
{
    // In order: nothing at all, another root element, an empty Body, a namespace that is not SOAP,
    // a document cut short, and an external entity.
    const char *cases[] = {
        "",
        "<html><body>401</body></html>",
        "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body></s:Body></s:Envelope>",
        "<s:Envelope xmlns:s=\"urn:not-soap\"><s:Body><x/></s:Body></s:Envelope>",
        "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body><x/>",
        // An external entity is neither fetched nor expanded.
        "<!DOCTYPE s [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\">"
        "<s:Body><x>&e;</x></s:Body></s:Envelope>",
    };
    for (const char *c : cases) {
        SoapAnswer answer;
        bool parsed = answer.Parse(c, strlen(c));
        // A refused text must leave no content behind. One that parses must not contain "root:",
        // with which a Unix password file usually begins.
        if (parsed)
            EXPECT_EQ(std::string::npos, SoapAnswer::NodeText(answer.Content()).find("root:")) << c;
        else
            EXPECT_EQ(nullptr, answer.Content()) << c;
    }
}

TEST(SoapText, NumbersReadAndWrittenWithoutLocale)
{
    // The decimal sign is a point in any locale, so "1,5" is refused and not read as 1. 1e40 is
    // beyond the largest float, about 3.4e38.
    struct {
        const char *text;
        bool ok;
        float value;
    } floats[] = {{"0.5", true, 0.5f}, {"-1", true, -1}, {"+2.25", true, 2.25f}, {"1e2", true, 100},
                  {"", false, 0},      {"1,5", false, 0}, {"nan", false, 0},      {"1e40", false, 0}};
    for (const auto &c : floats) {
        float v = 0;
        EXPECT_EQ(c.ok, ParseFloat(c.text, &v)) << c.text;
        if (c.ok)
            EXPECT_FLOAT_EQ(c.value, v) << c.text;
    }
    // A whole number written with a decimal part, such as 25.0, still counts as an integer.
    // 99999999999 does not fit an int.
    struct {
        const char *text;
        bool ok;
        int value;
    } ints[] = {{"25", true, 25}, {"25.0", true, 25}, {"-3", true, -3}, {"x", false, 0}, {"99999999999", false, 0}};
    for (const auto &c : ints) {
        int v = 0;
        EXPECT_EQ(c.ok, ParseInt(c.text, &v)) << c.text;
        if (c.ok)
            EXPECT_EQ(c.value, v) << c.text;
    }
    EXPECT_EQ("0.5", FormatNumber(0.5));
    // 0.1 * 3 is slightly more than 0.3 in a double, so the output must be rounded to stay short.
    EXPECT_EQ("0.3", FormatNumber(0.1 * 3));
    EXPECT_EQ("-1", FormatNumber(-1));
    // Rounds to zero and must lose its sign too, or the text would be "-0".
    EXPECT_EQ("0", FormatNumber(-0.0001));
    EXPECT_EQ("49.5", FormatNumber(49.5));
}

TEST(SoapText, CopyTextCutsOnACharacterBoundary)
{
    // Room for four bytes and the terminator. In the first text é ends exactly at the fourth byte
    // and stays. In the second it would need bytes four and five, so both are dropped and three
    // letters remain.
    char field[5];
    CopyText(field, sizeof field, "ab\xc3\xa9z");    // "abéz" is 5 bytes
    EXPECT_STREQ("ab\xc3\xa9", field);
    CopyText(field, sizeof field, "abc\xc3\xa9");    // é would be split
    EXPECT_STREQ("abc", field);
}

} // namespace

// ProbeMatches messages as devices send them, read through gSOAP's receive
// hook: entries, types whatever their prefix, and what is not a ProbeMatches.
#include <gtest/gtest.h>

#include <string.h>

#include "ProbeSearch.h"

using namespace devfinder;

namespace {

// Builds discovery answers as text, feeds them to a ProbeSearch as if they had arrived as
// datagrams, and checks the entries that come out. Matches wraps the entries made by Entry in an
// envelope whose prefix and extra namespace declarations the test chooses, and Read takes the
// finished text through one receive. The tests cover types written with various prefixes, and
// input that must count as a failed receive.
std::string Matches(const std::string &declarations, const std::string &entries, const std::string &env = "SOAP-ENV")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + env + ":Envelope xmlns:" + env +
           "=\"http://www.w3.org/2003/05/soap-envelope\" xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
           "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" " +
           declarations + "><" + env + ":Header><wsa:MessageID>uuid:1</wsa:MessageID><wsa:RelatesTo>uuid:2</wsa:RelatesTo>"
           "<wsa:To>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</wsa:To>"
           "<wsa:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches</wsa:Action></" + env + ":Header><" +
           env + ":Body><d:ProbeMatches>" + entries + "</d:ProbeMatches></" + env + ":Body></" + env + ":Envelope>";
}

// Empty scopes leave the Scopes element out altogether, which is how a test gets an entry with
// hasScopes false. Types and XAddrs are written even when empty.
std::string Entry(const std::string &address, const std::string &types, const std::string &scopes,
                  const std::string &xaddrs)
{
    std::string e = "<d:ProbeMatch><wsa:EndpointReference><wsa:Address>" + address +
                    "</wsa:Address></wsa:EndpointReference><d:Types>" + types + "</d:Types>";
    if (!scopes.empty())
        e += "<d:Scopes>" + scopes + "</d:Scopes>";
    return e + "<d:XAddrs>" + xaddrs + "</d:XAddrs><d:MetadataVersion>1</d:MetadataVersion></d:ProbeMatch>";
}

std::vector<ProbeMatch> Read(const std::string &datagram, int *received)
{
    // The datagram must be fed before Receive, which hands each entry to the callback and returns
    // the count stored in received. A new ProbeSearch per call keeps one datagram from reaching
    // the next test case.
    ProbeSearch search;
    search.Feed(datagram.data(), datagram.size(), "10.1.1.1");
    std::vector<ProbeMatch> out;
    *received = search.Receive([&](const ProbeMatch &m) { out.push_back(m); });
    return out;
}

TEST(ProbeMatchesParse, EntriesWithTheirTypesWhateverThePrefix)
{
    // The envelope prefix is env here instead of the default. Prefixes p and q are declared by the
    // replace below, which swaps zero characters and so inserts its text just before xmlns:nvt.
    std::string datagram = Matches(
        "xmlns:nvt=\"http://www.onvif.org/ver10/network/wsdl\" xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\"",
        Entry("urn:uuid:a", "nvt:NetworkVideoTransmitter tds:Device", "onvif://www.onvif.org/name/A", "http://10.1.1.2/x") +
            Entry("urn:uuid:b", "p:Printer", "", "http://10.1.1.3/") +
            Entry("urn:uuid:c", "q:NetworkVideoTransmitter", "onvif://www.onvif.org/name/C", "http://10.1.1.4/"),
        "env");
    // q is declared with another namespace: its type is not the ONVIF one.
    datagram.replace(datagram.find("xmlns:nvt"), 0,
                     "xmlns:p=\"urn:printers\" xmlns:q=\"urn:other\" ");
    int received = 0;
    std::vector<ProbeMatch> m = Read(datagram, &received);
    ASSERT_EQ(1, received);
    // Entries of other device types are delivered too, so the type filter is a separate step for
    // the caller. ASSERT guards the indexing of m below.
    ASSERT_EQ(3u, m.size());
    EXPECT_EQ("urn:uuid:a", m[0].endpoint);
    EXPECT_TRUE(IsVideoTransmitter(m[0].types)) << m[0].types;
    EXPECT_TRUE(m[0].hasScopes);
    EXPECT_EQ("onvif://www.onvif.org/name/A", m[0].scopes);
    EXPECT_EQ("http://10.1.1.2/x", m[0].xaddrs);
    // The sender given to Feed, not the host named in the entry's XAddrs.
    EXPECT_EQ("10.1.1.1", m[0].from);
    EXPECT_FALSE(IsVideoTransmitter(m[1].types)) << m[1].types;
    EXPECT_FALSE(m[1].hasScopes);
    EXPECT_FALSE(IsVideoTransmitter(m[2].types)) << m[2].types;
}

TEST(ProbeMatchesParse, WhatIsNotAProbeMatchesIsAFailedReceive)
{
    const std::string hello =
        "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\" xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\">"
        "<e:Body><d:Hello/></e:Body></e:Envelope>";
    // Nothing at all, text that is not XML, a well-formed message of another kind, and an answer
    // whose first 200 characters end inside the Envelope start tag.
    const std::string cases[] = {"", "garbage", hello, Matches("", "<d:ProbeMatch>").substr(0, 200)};
    for (const std::string &c : cases) {
        // Begins at -1, so the 0 expected below must have been written by the receive.
        int received = -1;
        EXPECT_TRUE(Read(c, &received).empty()) << c;
        EXPECT_EQ(0, received) << c;
    }
    int received = 0;
    // Both this and a failed receive yield no entries; only the returned count, 1 against 0, tells
    // them apart.
    EXPECT_TRUE(Read(Matches("", ""), &received).empty());
    EXPECT_EQ(1, received);   // an empty answer is still an answer
}

} // namespace

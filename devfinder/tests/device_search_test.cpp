// The whole search over real multicast: the responder in one namespace of a
// veth pair answers from one address per device, the search runs in the
// other. Root only.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <set>
#include <sstream>

#include "DeviceSearch.h"
#include "NetNamespace.h"
#include "ResponderProcess.h"
#include "TestSupport.h"

namespace {

using namespace std::chrono_literals;
using wsdpeer::Device;

// A macro because GTEST_SKIP returns from the function it stands in; in a helper function it would
// not end the test. The do-while makes it one statement.
#define SKIP_UNLESS_ROOT()                                                                   \
    do {                                                                                     \
        if (!testsupport::IsRoot())                                                          \
            GTEST_SKIP() << "needs root to make network namespaces (ip netns add)";          \
    } while (0)

// The prefixed spelling of the type; the second camera uses the one with the namespace written
// out, so both are tested.
const char kNvt[] = "dn:NetworkVideoTransmitter";
const std::string kScope = "onvif://www.onvif.org/";

struct Found {
    // Neither start value is one a search gives, so a SEARCH line that could not be read shows up
    // in the checks.
    int result = -99;
    int count = -1;
    std::vector<std::string> devices;   // "ip port mac uuid | name | model | sw | hw"
};

// Runs devfinder_search in side B: one entry per search.
std::vector<Found> Search(VethPair &net, int searches)
{
    std::vector<std::string> argv = net.b.Exec();
    argv.insert(argv.end(), {DEVFINDER_SEARCH, "1", "1", std::to_string(searches)});
    std::string out;
    testsupport::RunCommand(argv, &out, 60s);
    std::vector<Found> found;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // "SEARCH 0 3" opens a new entry, and the DEVICE lines after it belong to that entry. A
        // DEVICE line before the first SEARCH is dropped.
        if (line.compare(0, 7, "SEARCH ") == 0) {
            found.emplace_back();
            sscanf(line.c_str(), "SEARCH %d %d", &found.back().result, &found.back().count);
        } else if (line.compare(0, 7, "DEVICE ") == 0 && !found.empty()) {
            found.back().devices.push_back(line.substr(7));
        }
    }
    return found;
}

// Gives each test a veth pair of its own, with four host addresses on side A for the responder to
// answer from; the search runs on side B. Without root SetUp makes nothing, so a test body has to
// begin with SKIP_UNLESS_ROOT before it touches the network.
class DeviceSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testsupport::IsRoot())
            return;
        ASSERT_TRUE(net.ok()) << "could not make the veth pair";
        for (const char *host : {".11", ".12", ".13", ".14"})
            ASSERT_TRUE(net.AddAddressA(net.Subnet() + host));
    }
    std::string Host(const char *last) const { return net.Subnet() + last; }
    // Three cameras and a printer, each on a host of its own.
    std::string ThreeCamerasAndAPrinter() const
    {
        return wsdpeer::Group(Host(".11"), {{"urn:uuid:cam-11", kNvt,
                                             kScope + "type/video_encoder " + kScope + "name/Front " + kScope +
                                                 "model/RE-Z61A " + kScope + "macaddress/a1b2c3d4e5f6",
                                             "http://169.254.7.7/onvif/device_service http://" + Host(".11") +
                                                 "/onvif/device_service"}}) +
               wsdpeer::Group(Host(".12"),
                              {{"urn:uuid:cam-12",
                                "\"http://www.onvif.org/ver10/network/wsdl\":NetworkVideoTransmitter tds:Device",
                                kScope + "name/Yard " + kScope + "model/ACME-2 " + kScope + "softwarever/V5.4.1 " +
                                    kScope + "hardwarever/H2 " + kScope + "macaddress/00:11:22:aa:bb:cc",
                                "http://" + Host(".12") + ":8899/onvif/device_service"}}) +
               wsdpeer::Group(Host(".13"), {{"urn:uuid:cam-13", kNvt, kScope + "name/Back " + kScope + "model/RE-Z42B",
                                             "http://0.0.0.0/onvif/device_service"},
                                            {"urn:uuid:noscopes", kNvt, "", "http://" + Host(".99") + "/onvif/device_service"}}) +
               wsdpeer::Group(Host(".14"), {{"urn:uuid:printer", "\"http://schemas.example.org/print\":PrintBasic",
                                             kScope + "name/Printer", "http://" + Host(".14") + "/ipp"}});
    }

    // Declared before the responder, so it is destroyed after it: the responder's process runs
    // inside side A.
    VethPair net;
    wsdpeer::ResponderProcess responder;
};

TEST_F(DeviceSearch, ThreeCamerasInOrderAndNothingElse)
{
    SKIP_UNLESS_ROOT();
    ASSERT_TRUE(responder.Start(ThreeCamerasAndAPrinter(), net.a.Exec())) << responder.error();
    std::vector<Found> found = Search(net, 1);
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(0, found[0].result);
    // ASSERT and not EXPECT, because the records are indexed below.
    ASSERT_EQ(3, found[0].count);
    // The doubled blanks in the expected texts come from ScopeText: a name or model runs up to the
    // next scope and so keeps the blank before it. "Back" is followed by a model scope and has it,
    // while the model "RE-Z42B" ends the list and has none.
    ASSERT_EQ(3u, found[0].devices.size());
    // Link-local first: the routable address; a MAC scope in lower case.
    EXPECT_EQ(Host(".11") + " 80 A1:B2:C3:D4:E5:F6 cam-11 | Front  | RE-Z61A  |  | ", found[0].devices[0]);
    // A MAC scope with separators, a port of its own, versions.
    EXPECT_EQ(Host(".12") + " 8899 00:11:22:AA:BB:CC cam-12 | Yard  | ACME-2  | V5.4.1 | H2", found[0].devices[1]);
    // No address in its service address and no MAC scope: the sender's address, its MAC by ARP.
    EXPECT_EQ(Host(".13") + " 80 " + net.MacA() + " cam-13 | Back  | RE-Z42B |  | ", found[0].devices[2]);
}

TEST_F(DeviceSearch, TwoSearchesInARowAreBothAnswered)
{
    SKIP_UNLESS_ROOT();
    ASSERT_TRUE(responder.Start(ThreeCamerasAndAPrinter(), net.a.Exec())) << responder.error();
    std::vector<Found> found = Search(net, 2);
    ASSERT_EQ(2u, found.size());
    // The second search must do as well as the first, which a repeated MessageID would prevent.
    for (const Found &f : found) {
        EXPECT_EQ(0, f.result);
        EXPECT_EQ(3, f.count);
    }
    // Two Probes per search, each with a MessageID never used before.
    std::vector<wsdpeer::ProbeSeen> probes = responder.Probes();
    // Two searches with two Probes each from the single address of side B make four. The assertion
    // also guards the indexing below.
    ASSERT_EQ(4u, probes.size());
    std::set<std::string> ids;
    for (const auto &p : probes) {
        EXPECT_FALSE(p.repeat) << p.messageId;
        // Shows that the Probes left from the address the search was bound to.
        EXPECT_EQ(net.AddressB(), p.from);
        ids.insert(p.messageId);
    }
    // A set drops duplicates, so four entries mean four different ids.
    EXPECT_EQ(4u, ids.size());
    // The order is that of SendWithProbe: gSOAP's Probe without types first, then the hand-written
    // one that names the transmitter.
    EXPECT_EQ("-", probes[0].types);
    EXPECT_EQ(kNvt, probes[1].types);
}

TEST_F(DeviceSearch, NoAnswerGivesMinusOneAndAnEmptyBlock)
{
    SKIP_UNLESS_ROOT();
    // No responder is started, so the receives run into their time-outs.
    std::vector<Found> found = Search(net, 1);
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(-1, found[0].result);
    // 0 and not the start value -1, so the count was really reported.
    EXPECT_EQ(0, found[0].count);
}

TEST_F(DeviceSearch, OneMessageWithManyDevices)
{
    SKIP_UNLESS_ROOT();
    // Picked by i % 4, so device 80 gets the first model, RE-Z61A.
    const char *models[] = {"RE-Z61A", "RE-Z42B", "ACME-100", "VIEW-7"};
    std::vector<Device> many;
    for (int i = 1; i <= 80; i++) {
        char mac[16];
        // Hex, so device 80 ends in 50 and its MAC reads 00:00:00:00:00:50. Twelve digits and the
        // zero fit into 16.
        snprintf(mac, sizeof mac, "0000000000%02x", i);
        // Each device has an address of its own; with equal ones the duplicate check would fold
        // them into one record. They all answer from .11, so the listed addresses must come from
        // the service addresses and not from the sender.
        many.push_back({"urn:uuid:many-" + std::to_string(i), kNvt,
                        kScope + "name/Cam" + std::to_string(i) + " " + kScope + "model/" + models[i % 4] + " " + kScope +
                            "macaddress/" + mac,
                        "http://10.66.1." + std::to_string(i) + "/onvif/device_service"});
    }
    // One group holds the 80 devices, so they arrive as entries of one message and are handed out
    // in order.
    ASSERT_TRUE(responder.Start(wsdpeer::Group(Host(".11"), many), net.a.Exec())) << responder.error();
    std::vector<Found> found = Search(net, 1);
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(0, found[0].result);
    ASSERT_EQ(80, found[0].count);
    // find giving 0 means the line starts with this text; what follows the model is left open.
    EXPECT_EQ(0u, found[0].devices[79].find("10.66.1.80 80 00:00:00:00:00:50 many-80 | Cam80  | RE-Z61A  |"))
        << found[0].devices[79];
}

TEST_F(DeviceSearch, AnAddressThatCannotSendIsSkipped)
{
    SKIP_UNLESS_ROOT();
    ASSERT_TRUE(responder.Start(ThreeCamerasAndAPrinter(), net.a.Exec())) << responder.error();
    // An address no interface holds comes first: its probe cannot go out.
    std::string real = net.AddressB();
    // Runs in side B, where the good address exists. The lambda reports through its return value,
    // 0 for success, and prints the numbers to explain a failure.
    int rc = net.b.Run([&]() -> int {
        devfinder::LocalAddress bad, good;
        bad.interfaceName = "gone";
        // From a range reserved for documentation, so no interface of the test network holds it.
        bad.address = "192.0.2.77";
        inet_pton(AF_INET, bad.address.c_str(), &bad.addr);
        good.interfaceName = "veth";
        good.address = real;
        inet_pton(AF_INET, good.address.c_str(), &good.addr);
        // The vector zero-initialises its records, as SearchAddresses expects.
        std::vector<devfinder::QmDeviceList> records(devfinder::kMaxDevices);
        int count = -1;
        // With one retry the search of the good address ends at its first failed receive, which
        // keeps the test short.
        int result = devfinder::SearchAddresses({bad, good}, 1, 1, records.data(), &count);
        fprintf(stderr, "result %d count %d\n", result, count);
        // A count of 3 shows that the skipped address neither ended the search nor left a record
        // behind.
        return result == 0 && count == 3 ? 0 : 1;
    }, 30s);
    EXPECT_EQ(0, rc);
}

} // namespace

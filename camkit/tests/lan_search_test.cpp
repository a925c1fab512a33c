// The LAN search over real multicast: the responder in one namespace of a veth
// pair answers from one address per device host, camkit_search runs in the
// other. Root only.
#include <gtest/gtest.h>

#include <stdio.h>

#include <chrono>
#include <set>
#include <sstream>

#include "NetNamespace.h"
#include "ResponderProcess.h"
#include "TestSupport.h"

namespace {

using namespace std::chrono_literals;
using wsdpeer::Device;

// Runs the search program as a child process in one network namespace while a scripted responder
// answers from the other, then checks what the child printed. The fixture adds the device
// addresses, each test describes its cameras as responder groups, and Search turns the child's
// output lines into one Round per search. The responder has to be started before Search, because
// Search blocks until the child ends; a test that wants silence leaves it unstarted.
const char kNvt[] = "dn:NetworkVideoTransmitter";
const std::string kScope = "onvif://www.onvif.org/";

struct Round {
    // The defaults are values no test expects, so a SEARCH or END line that is absent or
    // unreadable fails the checks instead of passing as 0.
    int rc = -99, second = -99, code = -99;
    std::vector<std::string> devices;   // "ip port mac | name | model"
    int ended = -1;
};

struct SearchRun {
    std::vector<Round> rounds;
    // Stays -1 unless a LATE line was printed, which keeps "none late" (0) apart from "not
    // reported".
    int late = -1;
    long elapsedMs = 0;
};

class LanSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp, so neither the namespace check nor the address setup runs
        // without root.
        if (!testsupport::IsRoot())
            GTEST_SKIP() << "needs root to make network namespaces (ip netns add)";
        ASSERT_TRUE(net.ok()) << "could not make the veth pair";
        for (const char *host : {".11", ".12", ".13"})
            ASSERT_TRUE(net.AddAddressA(net.Subnet() + host));
    }
    std::string Host(const char *last) const { return net.Subnet() + last; }
    static Device Camera(const std::string &id, const std::string &types, const std::string &name,
                         const std::string &model, const std::string &xaddrs)
    {
        return {"urn:uuid:" + id, types, kScope + "name/" + name + " " + kScope + "hardware/" + model, xaddrs};
    }
    std::string Xaddr(const char *host, int port = 0) const
    {
        // Port 0 leaves the port out of the URL, which the first test expects to be reported as
        // 80.
        return "http://" + Host(host) + (port ? ":" + std::to_string(port) : "") + "/onvif/device_service";
    }
    SearchRun Search(int rounds)
    {
        std::vector<std::string> argv = net.b.Exec();
        argv.insert(argv.end(), {CAMKIT_SEARCH, std::to_string(rounds)});
        std::string out;
        auto start = std::chrono::steady_clock::now();
        testsupport::RunCommand(argv, &out, 90s);
        SearchRun run;
        // Covers the child's whole life, including its start and shutdown, so tests can only put
        // loose bounds on it.
        run.elapsedMs = (long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                    start).count();
        std::istringstream in(out);
        std::string line;
        while (std::getline(in, line)) {
            // A SEARCH line opens a round, and the DEVICE and END lines after it belong to that
            // round; before the first one they are dropped, since back() on an empty vector is
            // undefined.
            if (line.compare(0, 7, "SEARCH ") == 0) {
                run.rounds.emplace_back();
                sscanf(line.c_str(), "SEARCH %d %d %d", &run.rounds.back().rc, &run.rounds.back().second,
                       &run.rounds.back().code);
            } else if (line.compare(0, 7, "DEVICE ") == 0 && !run.rounds.empty()) {
                run.rounds.back().devices.push_back(line.substr(7));
            } else if (line.compare(0, 4, "END ") == 0 && !run.rounds.empty()) {
                run.rounds.back().ended = atoi(line.c_str() + 4);
            } else if (line.compare(0, 5, "LATE ") == 0) {
                run.late = atoi(line.c_str() + 5);
            }
        }
        return run;
    }

    // Declared before the responder so that it is destroyed after it: the responder process runs
    // inside this pair's namespace.
    VethPair net;
    wsdpeer::ResponderProcess responder;
};

TEST_F(LanSearch, OnlyTheMakersModelsAreReportedOnceAndASecondSearchIsRefused)
{
    // Four devices, two expected reports: ACME-2 fails on its model and the printer on its type.
    // Two cameras share .12, so only the port tells them apart.
    std::string config =
        wsdpeer::Group(Host(".11"), {Camera("a", kNvt, "Front", "RE-Z61A", Xaddr(".11"))}) +
        wsdpeer::Group(Host(".12"), {Camera("b", kNvt, "Yard", "ACME-2", Xaddr(".12", 8080)),
                                     Camera("c", kNvt, "Hall", "RE-Z42B", Xaddr(".12", 8899))}) +
        // A printer with a maker's model scope is still no camera.
        wsdpeer::Group(Host(".13"), {Camera("p", "\"http://schemas.example.org/print\":PrintBasic", "Printer",
                                            "RE-Z99", Xaddr(".13"))});
    ASSERT_TRUE(responder.Start(config, net.a.Exec())) << responder.error();
    SearchRun run = Search(2);
    ASSERT_EQ(2u, run.rounds.size());
    for (const Round &r : run.rounds) {
        EXPECT_EQ(0, r.rc);
        EXPECT_EQ(-1, r.second);
        EXPECT_EQ(2, r.code);   // a search runs
        // Both Probes are answered; each camera is reported once.
        ASSERT_EQ(2u, r.devices.size());
        // The addresses all sit on the A end of the pair, hence the same MAC for both hosts.
        EXPECT_EQ(Host(".11") + " 80 " + net.MacA() + " | Front | RE-Z61A", r.devices[0]);
        EXPECT_EQ(Host(".12") + " 8899 " + net.MacA() + " | Hall | RE-Z42B", r.devices[1]);
        EXPECT_EQ(2, r.ended);   // Qm_Sdk_Destroy returned after the search
    }
    EXPECT_EQ(0, run.late);
    // Every Probe of both rounds carried a MessageID of its own.
    std::vector<wsdpeer::ProbeSeen> probes = responder.Probes();
    // Two rounds with two Probes each.
    ASSERT_EQ(4u, probes.size());
    std::set<std::string> ids;
    for (const auto &p : probes) {
        EXPECT_FALSE(p.repeat) << p.messageId;
        ids.insert(p.messageId);
    }
    EXPECT_EQ(4u, ids.size());
}

TEST_F(LanSearch, StopsAfterTheMessageThatPassedSeventyTwoDevices)
{
    const char *models[] = {"RE-Z61A", "ACME-100", "RE-Z42B", "VIEW-7"};
    std::vector<Device> many;
    for (int i = 1; i <= 75; i++)
        many.push_back(Camera("m" + std::to_string(i), kNvt, "Cam" + std::to_string(i), models[i % 4],
                              Xaddr(".11", 8000 + i)));
    // The late camera has a model that would be reported, so its absence can only come from the
    // search having stopped receiving.
    std::string config = wsdpeer::Group(Host(".11"), many) +
                         wsdpeer::Group(Host(".12"), {Camera("late", kNvt, "Late", "RE-Z61A", Xaddr(".12"))});
    ASSERT_TRUE(responder.Start(config, net.a.Exec())) << responder.error();
    SearchRun run = Search(1);
    ASSERT_EQ(1u, run.rounds.size());
    const Round &r = run.rounds[0];
    EXPECT_EQ(0, r.rc);
    // All of the first message (75 counted) is handled, its maker's models
    // reported; nothing is received after it.
    int expected = 0;
    // Indexes 0 and 2 of models are the reported ones: 18 multiples of 4 up to 72 and 19 numbers
    // from 2 to 74 make 37.
    for (int i = 1; i <= 75; i++)
        expected += (i % 4 == 0 || i % 4 == 2) ? 1 : 0;
    EXPECT_EQ((size_t)expected, r.devices.size());
    for (const std::string &d : r.devices) {
        EXPECT_NE(std::string::npos, d.find("| RE-Z")) << d;
        EXPECT_EQ(std::string::npos, d.find("Late")) << d;
    }
}

TEST_F(LanSearch, NoAnswerEndsAfterThreeEmptyReceives)
{
    SearchRun run = Search(1);
    ASSERT_EQ(1u, run.rounds.size());
    EXPECT_EQ(0, run.rounds[0].rc);   // the search started
    EXPECT_TRUE(run.rounds[0].devices.empty());
    // Three receives of 2 s; Qm_Sdk_Destroy waited for them.
    EXPECT_GE(run.elapsedMs, 5500);
    EXPECT_LT(run.elapsedMs, 30000);
}

} // namespace

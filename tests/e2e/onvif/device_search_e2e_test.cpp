// The device search a client asks deskhub for, over real multicast: deskhub
// and its database in one namespace of a veth pair, the WS-Discovery responder
// answering from several addresses of the other. Root only.
#include <gtest/gtest.h>

#include <set>

#include "DeskhubProcess.h"
#include "NetNamespace.h"
#include "ResponderProcess.h"

using namespace e2e;

namespace {

const char kNvt[] = "dn:NetworkVideoTransmitter";
const std::string kScope = "onvif://www.onvif.org/";

class DeviceSearchE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testsupport::IsRoot())
            GTEST_SKIP() << "needs root for network namespaces (the search multicasts)";
        ASSERT_TRUE(net.ok()) << "could not make the veth pair";
        for (const char *host : {".11", ".12", ".13", ".14"})
            ASSERT_TRUE(net.AddAddressA(Host(host)));
        db.reset(new testsupport::TestDatabase(net.b.Exec()));
        ASSERT_TRUE(db->Start());
        serverPort = testsupport::FreePort();
        db->Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MServerPort', '" +
                std::to_string(serverPort) + "'), ('MDeviceSearch', '0')");
        db->Sql("DELETE FROM orvserver.qmuser WHERE MUsername='search_admin'");
        db->Sql("INSERT INTO orvserver.qmuser (MUsername, MPassword, MAuthority, MIPCIDList) VALUES "
                "('search_admin', 'pw', 0, '')");
        ASSERT_TRUE(server.Start(db->ScriptEnv(), net.b.Exec())) << server.Log();
    }
    void TearDown() override
    {
        server.Stop();
        if (db)
            db->Stop();
    }
    std::string Host(const char *last) const { return net.Subnet() + last; }
    // The answer to one CLT_DEVICE_SEARCH from a client inside deskhub's
    // namespace: 0 once SRV_DEVICE_SEARCH_FINISH came.
    int Search()
    {
        int port = serverPort;
        return net.b.Run(
            [port] {
                TestClient client;
                if (client.Login("127.0.0.1", port, "search_admin", "pw") != SRV_LOGIN_SUCCESS)
                    return 2;
                client.KeepAlive("127.0.0.1", port);
                client.Send("127.0.0.1", port, EncodeCodeOnly(CLT_DEVICE_SEARCH));
                // Five silent receives of 2 s end the search.
                return client.ExpectCode({SRV_DEVICE_SEARCH_FINISH}, 40000) == SRV_DEVICE_SEARCH_FINISH ? 0 : 3;
            },
            std::chrono::seconds(60));
    }
    std::string Rows()
    {
        std::string out;
        db->Sql("SELECT MOnvifIP, MOnvifPort, MModel, MMac FROM orvserver.qmonvifsearch ORDER BY MOnvifID", &out);
        return out;
    }

    VethPair net{"10.79.0"};
    std::unique_ptr<testsupport::TestDatabase> db;
    int serverPort = 0;
    DeskhubProcess server;
    wsdpeer::ResponderProcess responder;
};

TEST_F(DeviceSearchE2E, RowsInOrderBothSearchesAnsweredAndNoneGivesNoRows)
{
    std::string config =
        wsdpeer::Group(Host(".11"), {{"urn:uuid:cam-11", kNvt,
                                      kScope + "name/Front " + kScope + "model/RE-Z61A " + kScope +
                                          "macaddress/a1b2c3d4e5f6",
                                      "http://" + Host(".11") + "/onvif/device_service"}}) +
        wsdpeer::Group(Host(".12"), {{"urn:uuid:cam-12", kNvt, kScope + "name/Yard " + kScope + "model/ACME-2",
                                      "http://" + Host(".12") + ":8899/onvif/device_service"}}) +
        // No model scope: the row takes the name.
        wsdpeer::Group(Host(".13"), {{"urn:uuid:cam-13", kNvt, kScope + "name/Back",
                                      "http://" + Host(".13") + ":8080/onvif/device_service"}}) +
        wsdpeer::Group(Host(".14"), {{"urn:uuid:printer", "\"http://schemas.example.org/print\":PrintBasic",
                                      kScope + "name/Printer", "http://" + Host(".14") + "/ipp"}});
    ASSERT_TRUE(responder.Start(config, net.a.Exec())) << responder.error();
    // The model runs up to the next scope, its blank included.
    const std::string expected = Host(".11") + "\t80\tRE-Z61A \tA1:B2:C3:D4:E5:F6\n" + Host(".12") +
                                 "\t8899\tACME-2\t" + net.MacA() + "\n" + Host(".13") + "\t8080\tBack\t" + net.MacA() +
                                 "\n";
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        ASSERT_EQ(0, Search()) << server.Log();
        EXPECT_EQ(expected, Rows());
        EXPECT_EQ("1", db->Scalar("SELECT MValue FROM orvserver.qmparam WHERE MName='MDeviceSearch'"));
    }
    // The responder answers a MessageID once: each search sent fresh ones.
    std::vector<wsdpeer::ProbeSeen> probes = responder.Probes();
    ASSERT_EQ(4u, probes.size());
    std::set<std::string> ids;
    for (const auto &p : probes) {
        EXPECT_FALSE(p.repeat) << p.messageId;
        ids.insert(p.messageId);
    }
    EXPECT_EQ(4u, ids.size());

    // Nothing answers: the client's wait still ends, and the table is empty.
    responder.Stop();
    db->Sql("UPDATE orvserver.qmparam SET MValue='0' WHERE MName='MDeviceSearch'");
    ASSERT_EQ(0, Search()) << server.Log();
    EXPECT_EQ("", Rows());
    EXPECT_EQ("0", db->Scalar("SELECT MValue FROM orvserver.qmparam WHERE MName='MDeviceSearch'"));
}

} // namespace

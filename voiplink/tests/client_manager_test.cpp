// The manager's list of clients: one per id and per port, found by either.
#include <gtest/gtest.h>

#include "CQmSipClientManager.h"
#include "SipPeer.h"

using voiplink::CQmSipClient;
using voiplink::CQmSipClientManager;

TEST(ClientManager, OneClientPerIdAndPortFoundByEither)
{
    ASSERT_EQ(nullptr, CQmSipClientManager::pInstance);
    CQmSipClientManager *m = CQmSipClientManager::GetInstance();
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(m, CQmSipClientManager::GetInstance());
    EXPECT_EQ(m, CQmSipClientManager::pInstance);

    CQmSipClient *a = m->AddClient(1, 5060, "", "", "", "", 5060);
    CQmSipClient *b = m->AddClient(2, 5070, "", "", "", "", 5060);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(nullptr, m->AddClient(1, 5080, "", "", "", "", 5060)) << "same id";
    EXPECT_EQ(nullptr, m->AddClient(3, 5070, "", "", "", "", 5060)) << "same port";

    struct Case {
        int id, port;
        CQmSipClient *found;
    } cases[] = {
        {1, 0, a},       // by id alone when no client has port 0
        {0, 5070, b},    // by port
        {2, 5060, a},    // the first in list order that matches either
        {9, 9, nullptr},
    };
    for (const Case &k : cases)
        EXPECT_EQ(k.found, m->GetClient(k.id, k.port)) << k.id << "/" << k.port;

    EXPECT_EQ(0, m->DelClient(1));
    EXPECT_EQ(-1, m->DelClient(1));
    EXPECT_EQ(nullptr, m->GetClient(1, 0));
    EXPECT_NE(nullptr, m->AddClient(1, 5060, "", "", "", "", 5060)) << "the id is free again";
    // Nobody is in a call: the audio goes nowhere.
    EXPECT_EQ(0, m->SendAudioData("x", 1));
    EXPECT_EQ(0, m->DelAllClient());
    EXPECT_EQ(nullptr, m->GetClient(2, 5070));

    CQmSipClientManager::DeleteInstance();
    EXPECT_EQ(nullptr, CQmSipClientManager::pInstance);
    CQmSipClientManager::DeleteInstance();   // nothing to delete
}

// Deleting the manager ends its clients' calls and loops.
TEST(ClientManager, DeleteInstanceFreesRunningClients)
{
    CQmSipClientManager *m = CQmSipClientManager::GetInstance();
    ASSERT_NE(nullptr, m);
    for (int i = 0; i < 3; i++) {
        CQmSipClient *c = m->AddClient(100 + i, testsupport::FreePort(), "", "", "", "", 5060);
        ASSERT_NE(nullptr, c);
        EXPECT_EQ(0, c->InitClient(0));
    }
    CQmSipClientManager::DeleteInstance();
    EXPECT_EQ(nullptr, CQmSipClientManager::pInstance);
}

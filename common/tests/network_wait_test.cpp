// The start-up wait for this computer's address: it ends at the first look
// that finds one, and at once when the program is told to end meanwhile.
#include <arpa/inet.h>

#include <atomic>
#include <string>

#include <gtest/gtest.h>

#include "HostAddress.h"

namespace {

TEST(NetworkWait, FindsAnAddressOrEndsWhenTold)
{
    struct Case {
        const char *name;
        bool allowLoopback;
        bool stop;
        int tries;
        int found;
    } cases[] = {
        // Loopback always exists: the first look finds an address.
        {"loopback allowed", true, false, 1000, 1},
        // Told to end: no look (it would have found loopback), however many
        // tries are left.
        {"stopped", true, true, 1000, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> stop{c.stop};
        std::string address = "unchanged";
        EXPECT_EQ(c.found, WaitForNetWork(c.tries, c.allowLoopback, &address, &stop));
        if (c.found) {
            struct in_addr a;
            EXPECT_EQ(1, inet_pton(AF_INET, address.c_str(), &a)) << address;
        } else {
            EXPECT_EQ("unchanged", address);
        }
    }
}

} // namespace

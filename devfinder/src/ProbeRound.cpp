// ProbeEveryAddress: the camera SDK's search over every local address at once,
// its limits counted for the whole search.
#include <poll.h>

#include <memory>
#include <vector>

#include "DeviceProbe.h"
#include "LocalInterfaces.h"
#include "ProbeSearch.h"
#include "cv_common.h"

namespace devfinder {

int ProbeEveryAddress(int timeoutSeconds, int maxFailed, const std::function<bool()> &more,
                      const std::function<void(const ProbeMatch &)> &each)
{
    std::vector<std::unique_ptr<ProbeSearch>> searches;
    for (const LocalAddress &local : ProbeAddresses()) {
        std::unique_ptr<ProbeSearch> search(new ProbeSearch());
        if (!search->Send(local, timeoutSeconds) || search->Socket() < 0) {
            // One address that cannot send does not end the search of the others.
            cv_debug_print("LAN search: no probe from %s (%s): gSOAP error %d, address skipped", local.address.c_str(),
                           local.interfaceName.c_str(), search->LastError());
            continue;
        }
        searches.push_back(std::move(search));
    }
    if (searches.empty())
        return -1;
    bool answered = false;
    int failed = 0;
    while (failed < maxFailed && (!more || more())) {
        std::vector<struct pollfd> fds;
        for (const auto &s : searches)
            fds.push_back({s->Socket(), POLLIN, 0});
        int ready = poll(fds.data(), fds.size(), timeoutSeconds * 1000);
        if (ready <= 0) {
            cv_debug_print("=====nDiscovery=======%d========\n", ready);
            failed++;
            continue;
        }
        // One message per receive: the first address that has one.
        for (size_t i = 0; i < fds.size(); i++) {
            if (!(fds[i].revents & (POLLIN | POLLERR | POLLHUP)))
                continue;
            if (searches[i]->Receive(each))
                answered = true;
            else
                failed++;
            break;
        }
    }
    return answered ? 0 : -1;
}

} // namespace devfinder

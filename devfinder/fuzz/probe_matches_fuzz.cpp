// libFuzzer target over the ProbeMatches parsing: a datagram goes in through
// gSOAP's receive hook, and every entry it yields runs through the rules that
// make a device record.
#include <stddef.h>
#include <stdint.h>

#include "ProbeSearch.h"

using namespace devfinder;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ProbeSearch search;
    search.Feed(reinterpret_cast<const char *>(data), size, "10.0.0.1");
    search.Receive([](const ProbeMatch &match) {
        IsVideoTransmitter(match.types);
        std::string address;
        int port = 0;
        ServiceAddress(match.xaddrs, match.from, &address, &port);
        QmDeviceList record;
        FillRecord(match, address, port, nullptr, &record);
    });
    return 0;
}

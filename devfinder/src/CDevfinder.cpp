/*
 * Runs the device search one local address after another. LoadDevice brings the limits into range,
 * allocates the record block and passes it to SearchAddresses, which sends the Probes from an
 * address and reads its answers before it turns to the next. An entry must pass the type check,
 * yield an address and not be listed yet before FillRecord makes it a record. The block and its
 * fill count are shared across the addresses, while failed receives are counted afresh for each.
 */
#include "CDevfinder.h"

#include <ctype.h>
#include <stdlib.h>
#include <strings.h>

#include "CUdpSocket.h"
#include "DeviceSearch.h"
#include "LocalInterfaces.h"
#include "ProbeSearch.h"
#include "cv_common.h"

namespace devfinder {

namespace {

// "AA:BB:..." of a neighbour, empty when it does not answer.
std::string MacByArp(const std::string &address)
{
    // Zeroed first, so a lookup that writes nothing gives an empty text.
    char mac[256] = {0};
    GetMacAddr(mac, address.c_str());
    std::string text(mac);
    for (char &c : text)
        c = (char)toupper((unsigned char)c);
    return text;
}

// Compares the address alone: a second entry with the same address but another port or UUID counts
// as the same device.
bool Listed(const QmDeviceList *records, int count, const std::string &address)
{
    for (int i = 0; i < count; i++)
        if (strcasecmp(records[i].szIP, address.c_str()) == 0)
            return true;
    return false;
}

} // namespace

int SearchAddresses(const std::vector<LocalAddress> &addresses, int timeout, int retries, QmDeviceList *records,
                    int *count)
{
    bool answered = false;
    int filled = 0;
    for (const LocalAddress &local : addresses) {
        cv_debug_print("\nTry to search devices from: %s (%s)", local.address.c_str(), local.interfaceName.c_str());
        ProbeSearch search;
        if (!search.Send(local, timeout)) {
            // One address that cannot send does not end the search of the others.
            cv_debug_print("device search: no probe from %s (%s): gSOAP error %d, address skipped",
                           local.address.c_str(), local.interfaceName.c_str(), search.LastError());
            continue;
        }
        // Only failed receives count, and a good one does not reset the count. With timeout 2 and
        // retries 5, an address that hears nothing is given up after about 10 seconds.
        int failed = 0;
        while (failed < retries && filled < kMaxDevices) {
            int got = search.Receive([&](const ProbeMatch &match) {
                // One message can hold more entries than there are free records, and Receive goes
                // on handing them over, so the loop condition alone would not protect the block.
                if (filled >= kMaxDevices)
                    return;
                cv_debug_print("%s", match.xaddrs.c_str());
                // Printers and other services answer the untyped Probe too.
                if (!IsVideoTransmitter(match.types))
                    return;
                std::string address;
                int port = 80;
                ServiceAddress(match.xaddrs, match.from, &address, &port);
                if (address.empty() || Listed(records, filled, address))
                    return;
                // The entry is written into the next free record. A refused one leaves that record
                // zeroed and filled unchanged, so the next entry reuses it.
                if (FillRecord(match, address, port, MacByArp, &records[filled]))
                    filled++;
            });
            if (got) {
                // Set by any ProbeMatches message, even one without a video transmitter, so the
                // result can be 0 with a count of 0.
                answered = true;
            } else {
                cv_debug_print("=====nDiscovery=======%d========\n", search.LastError());
                failed++;
            }
        }
    }
    *count = filled;
    return answered ? 0 : -1;
}

int CDevfinder::LoadDevice(QmDeviceList **list, int *count, int timeout, int retries)
{
    if (!list || !count)
        return -1;
    if (timeout < 1 || timeout > 10)
        timeout = 2;
    if (retries < 1 || retries > 10)
        retries = 5;
    // The block goes to the caller before the search starts, so it has to be freed after a result
    // of -1 too.
    QmDeviceList *records = static_cast<QmDeviceList *>(calloc(kMaxDevices, sizeof(QmDeviceList)));
    *list = records;
    *count = 0;
    if (!records)
        return -1;
    return SearchAddresses(ProbeAddresses(), timeout, retries, records, count);
}

void CDevfinder::DeleteData(QmDeviceList *list)
{
    free(list);
}

} // namespace devfinder

/*
 * Decides whether a server's raw answer to a search can be used, and in which order the found rows
 * are listed. The two functions share no state.
 */
#include "ServerSearch.h"

#include <arpa/inet.h>
#include <string.h>

#include <algorithm>
#include <numeric>

namespace clientcore {

namespace {

// Offsets of the record's three texts, after the code.
const int kTexts[] = {4, 4 + 256, 4 + 512};

} // namespace

bool UsableServerInfo(const uint8_t *data, int len, ServerInfoAnswer *out)
{
    if (!data || len < SIZE_SERVER_INFO || DecodeServerInfo(data, len, out) != DECODE_OK)
        return false;
    // Each text must end within its own 256 bytes of the raw record.
    for (int at : kTexts)
        if (!memchr(data + at, 0, 256))
            return false;
    in_addr address;
    if (inet_pton(AF_INET, out->szIP, &address) != 1)
        return false;
    // Digits only and at most five, so signs and spaces are refused and strtol cannot overflow.
    // "65536" passes here and fails the range below.
    size_t digits = strspn(out->szPort, "0123456789");
    if (digits == 0 || digits != strlen(out->szPort) || digits > 5)
        return false;
    long port = strtol(out->szPort, nullptr, 10);
    return port >= 1 && port <= 65535;
}

// Returns indexes into rows. Ticked rows come first by ascending state, the others keep their
// order: unticked, ticked with state 2, ticked with state 1 gives 2, 1, 0.
std::vector<int> SearchRowOrder(const std::vector<SearchOrderKey> &rows)
{
    std::vector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (rows[a].ticked != rows[b].ticked)
            return rows[a].ticked;
        return rows[a].ticked && rows[a].state < rows[b].state;
    });
    return order;
}

} // namespace clientcore

// The LAN server search's rules: which discovery answers are listed, and the
// order of the found rows.
#ifndef CLIENTCORE_SERVERSEARCH_H
#define CLIENTCORE_SERVERSEARCH_H

#include <stdint.h>

#include <vector>

#include "ClientProtocol.h"

namespace clientcore {

// A discovery answer fit to list: the whole record, each text ended within
// its field, an IPv4 address and a control port of 1..65535 in digits. A
// stranger's or a damaged answer is no row.
bool UsableServerInfo(const uint8_t *data, int len, ServerInfoAnswer *out);

// The found list's order: ticked rows first, among them the lower state
// (0 found, 1 added or known) first; otherwise as they are.
struct SearchOrderKey {
    bool ticked;
    int state;
};
std::vector<int> SearchRowOrder(const std::vector<SearchOrderKey> &rows);

} // namespace clientcore

#endif

// The search of LoadDevice over a given list of local addresses (the tests
// give one that cannot send).
#ifndef DEVFINDER_DEVICE_SEARCH_H
#define DEVFINDER_DEVICE_SEARCH_H

#include <vector>

#include "CDevfinder.h"
#include "LocalInterfaces.h"

namespace devfinder {

// Fills records (kMaxDevices, zeroed) and count; 0 when any answer came.
int SearchAddresses(const std::vector<LocalAddress> &addresses, int timeout, int retries, QmDeviceList *records,
                    int *count);

} // namespace devfinder

#endif

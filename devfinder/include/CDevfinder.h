// The device search: finds ONVIF video transmitters on the local networks by
// WS-Discovery. No threads of its own; one call runs the whole search.
#ifndef DEVFINDER_CDEVFINDER_H
#define DEVFINDER_CDEVFINDER_H

#define DEVFINDER_API __attribute__((visibility("default")))

namespace devfinder {

// One device found. Texts are zero-terminated and zero-padded.
struct QmDeviceList {
    char szIP[64];                 // "%d.%d.%d.%d"
    int nPort;                     // HTTP port of its service address, 80 when none is given
    char szReserved[128];          // left empty
    char szUUID[64];               // endpoint address without "urn:uuid:"
    char szMac[64];                // "AA:BB:CC:DD:EE:FF", empty when unknown
    char szName[128];
    char szModel[32];
    char szSoftwareVer[16];
    char szHardwareVer[16];
};

const int kMaxDevices = 256;

class DEVFINDER_API CDevfinder {
public:
    CDevfinder() {}
    CDevfinder &operator=(const CDevfinder &) { return *this; }

    // Probes from every local IPv4 address of an interface that is up and
    // not loopback, and collects the answers of network video transmitters
    // into a new zero-filled block of kMaxDevices records (handed out also
    // when nothing is found; free it with DeleteData). timeout is the
    // receive time-out in seconds (1 to 10, else 2); retries the unanswered
    // receives that end one address's search (1 to 10, else 5). 0 when any
    // answer came, else -1. A device answering on several addresses is listed
    // once; an address whose probe cannot be sent is skipped.
    int LoadDevice(QmDeviceList **list, int *count, int timeout, int retries);
    // Frees a block of LoadDevice; NULL is ignored.
    void DeleteData(QmDeviceList *list);
};

} // namespace devfinder

using devfinder::CDevfinder;
using devfinder::QmDeviceList;

#endif

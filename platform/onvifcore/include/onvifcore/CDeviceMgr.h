// The camera's device service: its service addresses, its identity and its
// network settings. Made with the device service address
// ("http://host:port/onvif/device_service"), the user and the password.
//
// Every call is one or a few SOAP requests, each bounded by the connect and
// total time-outs (SetTimeouts); 0 on success, -1 when the camera could not be
// reached, refused the credentials or answered with a fault (logged). One
// object serves one thread at a time; objects of one camera may live on
// several threads.
#ifndef ONVIFCORE_CDEVICEMGR_H
#define ONVIFCORE_CDEVICEMGR_H

#include <memory>

#include "onvifcore/OnvifRecords.h"

namespace onvifcore {

class SoapSession;

class ONVIFCORE_API CDeviceMgr {
public:
    CDeviceMgr(const char *szUrl, const char *szUser, const char *szPassword);
    ~CDeviceMgr();
    CDeviceMgr(const CDeviceMgr &) = delete;
    CDeviceMgr &operator=(const CDeviceMgr &) = delete;

    // Connect and total time-out of each request in milliseconds.
    void SetTimeouts(int nConnectMs, int nTotalMs);

    // GetCapabilities: the media, imaging, PTZ, device and events addresses.
    // The record is cleared first.
    int GetAllCapability(Qm_Namespace *pNamespace);

    // GetDeviceInformation. The record is cleared first.
    int GetDeviceInfo(Qm_DeviceInfo *pInfo);

    // The first IPv4 interface's address and mask, the default gateway, the
    // first DNS server and the HTTP port. -1 when the interface could not be
    // read (the record is then cleared); the other values are filled as far as
    // the camera gave them.
    int GetNetwork(Network *pNetwork);

    // Sets the default gateway, then the first interface's fixed address with
    // the prefix length of the mask (DHCP off). Address, mask and gateway must
    // be dotted IPv4 texts and the mask a valid one, else -1 and nothing is
    // sent. The camera may move to its new address before it answers.
    int SetNetwork(const Network *pNetwork);

private:
    std::unique_ptr<SoapSession> m_pSession;
};

} // namespace onvifcore

#endif

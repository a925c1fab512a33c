/*
 * Talks to the camera's device service by pairing request builders with answer parsers around the
 * object's one session. The getters clear the caller's record, send a request and let the parser's
 * result fill it, so a call that fails before that leaves it zeroed. The network getter chains
 * several requests, of which the first decides the result. The network setter checks its texts,
 * reads the interface to learn its token, then writes the gateway and last the address.
 */
#include "onvifcore/CDeviceMgr.h"

#include <string.h>

#include "DeviceMessages.h"
#include "NetText.h"
#include "SoapSession.h"
#include "cv_common.h"
#include "onvifcore.h"

namespace onvifcore {

void SetDefaultTimeouts(int nConnectMs, int nTotalMs)
{
    SetSessionDefaultTimeouts(nConnectMs, nTotalMs);
}

CDeviceMgr::CDeviceMgr(const char *szUrl, const char *szUser, const char *szPassword)
    : m_pSession(new SoapSession(szUrl, szUser, szPassword))
{
}

CDeviceMgr::~CDeviceMgr() = default;

void CDeviceMgr::SetTimeouts(int nConnectMs, int nTotalMs)
{
    m_pSession->SetTimeouts(nConnectMs, nTotalMs);
}

int CDeviceMgr::GetAllCapability(Qm_Namespace *pNamespace)
{
    if (!pNamespace)
        return -1;
    memset(pNamespace, 0, sizeof *pNamespace);
    SoapRequest request("tds", "GetCapabilities");
    BuildGetCapabilities(request);
    SoapAnswer answer;
    if (m_pSession->Call(request, &answer) != 0)
        return -1;
    return ParseCapabilities(answer, pNamespace) ? 0 : -1;
}

int CDeviceMgr::GetDeviceInfo(Qm_DeviceInfo *pInfo)
{
    if (!pInfo)
        return -1;
    memset(pInfo, 0, sizeof *pInfo);
    SoapRequest request("tds", "GetDeviceInformation");
    SoapAnswer answer;
    if (m_pSession->Call(request, &answer) != 0)
        return -1;
    return ParseDeviceInformation(answer, pInfo) ? 0 : -1;
}

int CDeviceMgr::GetNetwork(Network *pNetwork)
{
    if (!pNetwork)
        return -1;
    memset(pNetwork, 0, sizeof *pNetwork);
    InterfaceAddress iface;
    {
        SoapRequest request("tds", "GetNetworkInterfaces");
        SoapAnswer answer;
        if (m_pSession->Call(request, &answer) != 0 || !ParseNetworkInterfaces(answer, &iface))
            return -1;
    }
    CopyText(pNetwork->szAddress, sizeof pNetwork->szAddress, iface.address);
    // The camera gives a prefix length, the record holds a mask: 24 becomes 255.255.255.0.
    CopyText(pNetwork->szMask, sizeof pNetwork->szMask, PrefixToMask(iface.prefix));
    // The rest is filled as far as the camera tells it.
    std::string text;
    {
        SoapRequest request("tds", "GetNetworkDefaultGateway");
        SoapAnswer answer;
        // A failure here is not passed on: the gateway text stays empty from the memset and the
        // next request is still made.
        if (m_pSession->Call(request, &answer) == 0 && ParseDefaultGateway(answer, &text))
            CopyText(pNetwork->szGateway, sizeof pNetwork->szGateway, text);
    }
    {
        SoapRequest request("tds", "GetDNS");
        SoapAnswer answer;
        if (m_pSession->Call(request, &answer) == 0 && ParseDns(answer, &text))
            CopyText(pNetwork->szDns, sizeof pNetwork->szDns, text);
    }
    {
        SoapRequest request("tds", "GetNetworkProtocols");
        SoapAnswer answer;
        int port = 0;
        if (m_pSession->Call(request, &answer) == 0 && ParseHttpPort(answer, &port))
            pNetwork->nHttpPort = port;
    }
    return 0;
}

int CDeviceMgr::SetNetwork(const Network *pNetwork)
{
    if (!pNetwork)
        return -1;
    // strnlen stops at the end of the field, so a text that fills all 64 bytes without a zero is
    // not read past it.
    std::string address(pNetwork->szAddress, strnlen(pNetwork->szAddress, sizeof pNetwork->szAddress));
    std::string mask(pNetwork->szMask, strnlen(pNetwork->szMask, sizeof pNetwork->szMask));
    std::string gateway(pNetwork->szGateway, strnlen(pNetwork->szGateway, sizeof pNetwork->szGateway));
    int prefix = 0;
    // Checked before the first request, so bad input changes nothing on the camera. MaskToPrefix
    // also yields the number sent later, 24 for 255.255.255.0.
    if (!IsDottedIPv4(address) || !MaskToPrefix(mask, &prefix) || !IsDottedIPv4(gateway)) {
        cv_debug_print("onvif SetNetwork: address, mask or gateway is not a dotted IPv4 text, nothing sent");
        return -1;
    }
    InterfaceAddress iface;
    {
        SoapRequest request("tds", "GetNetworkInterfaces");
        SoapAnswer answer;
        // The set request below names the interface by the token read here; when the read fails,
        // the call ends before anything is changed.
        if (m_pSession->Call(request, &answer) != 0 || !ParseNetworkInterfaces(answer, &iface))
            return -1;
    }
    // The gateway first: once the address changes the camera may no longer
    // answer here.
    {
        SoapRequest request("tds", "SetNetworkDefaultGateway");
        BuildSetDefaultGateway(request, gateway);
        if (m_pSession->Call(request) != 0)
            return -1;
    }
    SoapRequest request("tds", "SetNetworkInterfaces");
    BuildSetNetworkInterfaces(request, iface.token, address, prefix);
    // A -1 from here comes after the gateway was already accepted, so it does not mean the
    // camera's settings are untouched.
    return m_pSession->Call(request);
}

} // namespace onvifcore

// One camera service over HTTP: posts SOAP 1.2 requests with libcurl, adds the
// UsernameToken (created in the camera's time, learnt once per camera from
// GetSystemDateAndTime), lets libcurl answer an HTTP Digest challenge, bounds
// every request by a connect and a total time-out, and parses the answer.
// One thread at a time per session.
#ifndef ONVIFCORE_SOAP_SESSION_H
#define ONVIFCORE_SOAP_SESSION_H

#include <string>

#include "SoapMessage.h"

typedef void CURL;

namespace onvifcore {

class SoapSession {
public:
    SoapSession(const char *url, const char *user, const char *password);
    ~SoapSession();
    SoapSession(const SoapSession &) = delete;
    SoapSession &operator=(const SoapSession &) = delete;

    void SetUrl(const char *url);
    const std::string &Url() const { return m_Url; }
    bool HasUrl() const { return !m_Url.empty(); }
    void SetTimeouts(long connectMs, long totalMs);

    // Sends the request with the UsernameToken (none when the user is empty)
    // and parses the answer. 0 when the camera answered without a fault; -1
    // otherwise, logged with what (the operation).
    int Call(SoapRequest &request, SoapAnswer *answer);
    // The same for a request whose answer says nothing beyond success.
    int Call(SoapRequest &request);
    // The same without UsernameToken (the requests a camera serves to anyone).
    int CallAnonymous(SoapRequest &request, SoapAnswer *answer);

private:
    int Send(SoapRequest &request, SoapAnswer *answer, bool secured);
    int Post(const std::string &body, const std::string &action, long *status, std::string *response);
    // Reads the camera's clock once per camera (again after an
    // authentication failure when the last reading is old). true when a
    // reading changed the offset; silent (when given) is set when the camera
    // did not answer the reading at all.
    bool SyncClock(bool force, bool *silent);

    CURL *m_pCurl;
    std::string m_Url;
    std::string m_User;
    std::string m_Password;
    long m_ConnectMs;
    long m_TotalMs;
};

// Defaults for sessions made from now on.
void SetSessionDefaultTimeouts(long connectMs, long totalMs);

} // namespace onvifcore

#endif

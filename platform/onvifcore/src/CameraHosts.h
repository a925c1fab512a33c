// What we learnt of each camera host: how far its clock is from ours (so a
// UsernameToken's created time is the camera's own time) and whether it asks
// for HTTP Digest. One process-wide table keyed by the host and port of the
// service address; any thread.
#ifndef ONVIFCORE_CAMERA_HOSTS_H
#define ONVIFCORE_CAMERA_HOSTS_H

#include <time.h>

#include <string>

namespace onvifcore {

struct ClockOffset {
    bool known = false;
    long seconds = 0;              // camera time - our time
    time_t measuredAt = 0;         // our time of the measurement
};

ClockOffset GetClockOffset(const std::string &authority);
void SetClockOffset(const std::string &authority, long seconds, time_t measuredAt);
void ForgetClockOffsets();         // tests: forgets everything

// Set once the host answered 401 with a Digest challenge.
bool WantsHttpDigest(const std::string &authority);
void SetWantsHttpDigest(const std::string &authority);

// "host:port" of an http(s) URL, without user information; the default port
// of the scheme when none is given. Empty for anything else.
std::string UrlAuthority(const std::string &url);
// "scheme://host:port/onvif/device_service" of an http(s) URL, where the
// device service of every camera lives; empty for anything else.
std::string DeviceServiceUrl(const std::string &url);
// The URL with any user information removed, for the log.
std::string RedactUrl(const std::string &url);

} // namespace onvifcore

#endif

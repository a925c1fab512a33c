// Starts the fake ONVIF camera (onvifcam.py) for a test and reads back what it
// was asked. It runs as a child process on a port of its own and is stopped
// by pid.
//
//   onvifcam::FakeOnvifCamera cam;
//   onvifcam::Options o;  o.user = "admin";  o.password = "secret";
//   ASSERT_TRUE(cam.Start(o)) << cam.error();
//   CDeviceMgr dev(cam.DeviceUrl().c_str(), "admin", "secret");
//   ... cam.Requests("ContinuousMove") ...
//   cam.Freeze();  ...  cam.Thaw();     // SIGSTOP / SIGCONT: a camera gone silent
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {
class PeerProcess;
}

namespace onvifcam {

struct Options {
    std::string address = "127.0.0.1";
    std::string user;                     // with password: every request but the open ones is checked
    std::string password;
    bool httpDigest = false;              // HTTP Digest in place of the UsernameToken
    double clockOffset = 0;               // the camera's clock runs this many seconds ahead
    std::string prefixes = "standard";    // or "odd", "default"
    std::string rtspBase;                 // stream addresses: <base>/<mount>
    int httpPort = 0;                     // GetNetworkProtocols' HTTP port (0: the camera's own)
    std::vector<std::string> extra;       // further arguments of onvifcam.py as they are
    std::vector<std::string> wrap;        // runs under this command ({"ip", "netns", "exec", NS})
};

// One logged request.
struct Request {
    std::string op;
    std::string auth;                     // "ok", "anonymous" or the reason of a refusal
    std::string ns;                       // the operation element's namespace
    std::vector<std::pair<std::string, std::string>> args;   // path=value below the operation
    // The value of a path ("" when absent); Has tells them apart.
    std::string Arg(const std::string &path) const;
    bool Has(const std::string &path) const;
};

class FakeOnvifCamera {
public:
    FakeOnvifCamera();
    ~FakeOnvifCamera();
    FakeOnvifCamera(const FakeOnvifCamera &) = delete;
    FakeOnvifCamera &operator=(const FakeOnvifCamera &) = delete;

    bool Start(const Options &options = Options());
    void Stop();
    bool Freeze();
    bool Thaw();
    pid_t pid() const;
    int port() const { return port_; }
    const std::string &error() const { return error_; }
    std::string Output() const;           // the camera's standard output and error so far

    // "http://ADDRESS:PORT/onvif/device_service"
    std::string DeviceUrl() const;
    std::string ServiceUrl(const std::string &service) const;   // "media", "imaging", "ptz"

    // Every request so far, or those of one operation, in order.
    std::vector<Request> Requests(const std::string &op = "") const;
    // Forgets the requests so far.
    void ClearLog();
    // Every raw request body so far.
    std::string Bodies() const;

    static std::string Script();

private:
    std::unique_ptr<testsupport::PeerProcess> peer_;
    std::string address_;
    int port_ = 0;
    std::string error_;
};

} // namespace onvifcam

// Starts the WS-Discovery responder (wsdresponder) for a test, usually inside
// a network namespace, and reads back the Probes it saw.
//
//   wsdpeer::ResponderProcess r;
//   ASSERT_TRUE(r.Start(config, ns.a.Exec())) << r.error();
//   ... r.Probes() ...
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace testsupport {
class PeerProcess;
}

namespace wsdpeer {

// One logged Probe.
struct ProbeSeen {
    bool repeat = false;       // its MessageID had been seen: not answered
    std::string messageId;
    std::string types;         // "-" when the Probe named none
    std::string from;
};

// A configuration line builder: one "from" group per device host.
struct Device {
    std::string endpoint, types, scopes, xaddrs;
};
std::string Group(const std::string &from, const std::vector<Device> &devices);

class ResponderProcess {
public:
    ResponderProcess();
    ~ResponderProcess();
    ResponderProcess(const ResponderProcess &) = delete;
    ResponderProcess &operator=(const ResponderProcess &) = delete;

    // config: the text of Group() calls; wrap runs it ({"ip", "netns", "exec", NS}).
    bool Start(const std::string &config, const std::vector<std::string> &wrap);
    void Stop();
    std::vector<ProbeSeen> Probes() const;
    const std::string &error() const { return error_; }

    static std::string Program();

private:
    std::unique_ptr<testsupport::PeerProcess> peer_;
    std::string error_;
};

} // namespace wsdpeer

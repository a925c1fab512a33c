/*
 * Runs the camera script as a child process and turns the log it writes back into Request values.
 * The log files belong to the child object, so requests and bodies can be read only while it
 * exists: a test has to fetch them before Stop or the next Start. Each query parses the file from
 * the beginning, so its result is a snapshot.
 */
#include "FakeOnvifCamera.h"

#include <chrono>
#include <cstdio>
#include <sstream>

#include "TestSupport.h"

namespace onvifcam {

using namespace std::chrono_literals;

// When a path occurs more than once the first value is returned; the others can be reached only
// through args.
std::string Request::Arg(const std::string &path) const
{
    for (const auto &a : args)
        if (a.first == path)
            return a.second;
    return "";
}

bool Request::Has(const std::string &path) const
{
    for (const auto &a : args)
        if (a.first == path)
            return true;
    return false;
}

FakeOnvifCamera::FakeOnvifCamera() = default;

FakeOnvifCamera::~FakeOnvifCamera()
{
    Stop();
}

std::string FakeOnvifCamera::Script()
{
    return ONVIFCAM_SCRIPT;
}

bool FakeOnvifCamera::Start(const Options &o)
{
    Stop();
    // The object has to exist before the argument list is built, since it supplies the paths of
    // both logs.
    peer_ = std::make_unique<testsupport::PeerProcess>("onvifcam");
    address_ = o.address;
    // The wrapping command comes first, so that it is the program started and the interpreter with
    // its script becomes its argument.
    std::vector<std::string> argv = o.wrap;
    argv.insert(argv.end(), {"/usr/bin/python3", Script(), "--address", o.address, "--port", "0", "--log",
                             peer_->File("requests.log"), "--body-log", peer_->File("bodies.log"), "--prefixes", o.prefixes});
    if (!o.user.empty())
        argv.insert(argv.end(), {"--user", o.user, "--password", o.password});
    if (o.httpDigest)
        argv.push_back("--http-digest");
    // An offset of zero adds no option; otherwise it is passed with three decimals, 1.5 as
    // "1.500".
    if (o.clockOffset != 0) {
        char offset[32];
        snprintf(offset, sizeof offset, "%.3f", o.clockOffset);
        argv.insert(argv.end(), {"--clock-offset", offset});
    }
    if (!o.rtspBase.empty())
        argv.insert(argv.end(), {"--rtsp-base", o.rtspBase});
    if (o.httpPort > 0)
        argv.insert(argv.end(), {"--http-port", std::to_string(o.httpPort)});
    argv.insert(argv.end(), o.extra.begin(), o.extra.end());
    if (!peer_->Start(argv)) {
        error_ = "cannot start " + Script();
        return false;
    }
    port_ = peer_->WaitForPort(20s);
    if (port_ <= 0) {
        // Output has to be read before Stop, because afterwards there is no child to ask and it
        // would be empty.
        error_ = "fake ONVIF camera did not report its port: " + Output();
        Stop();
        return false;
    }
    return true;
}

void FakeOnvifCamera::Stop()
{
    peer_.reset();
    port_ = 0;
}

bool FakeOnvifCamera::Freeze()
{
    return peer_ && peer_->Freeze();
}

bool FakeOnvifCamera::Thaw()
{
    return peer_ && peer_->Thaw();
}

pid_t FakeOnvifCamera::pid() const
{
    return peer_ ? peer_->pid() : -1;
}

std::string FakeOnvifCamera::Output() const
{
    return peer_ ? peer_->Output() : "";
}

// Built from the current port, which changes with each Start, so a URL kept from an earlier run
// does not reach the new camera.
std::string FakeOnvifCamera::ServiceUrl(const std::string &service) const
{
    return "http://" + address_ + ":" + std::to_string(port_) + "/onvif/" + service + "_service";
}

std::string FakeOnvifCamera::DeviceUrl() const
{
    return ServiceUrl("device");
}

std::vector<Request> FakeOnvifCamera::Requests(const std::string &op) const
{
    std::vector<Request> out;
    if (!peer_)
        return out;
    std::istringstream in(testsupport::ReadFile(peer_->File("requests.log")));
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, '\t'))
            fields.push_back(field);
        // Operation, authentication result and namespace are required, so a line with fewer than
        // three fields is skipped. An empty op lets each operation through.
        if (fields.size() < 3 || (!op.empty() && fields[0] != op))
            continue;
        Request r;
        r.op = fields[0];
        r.auth = fields[1];
        r.ns = fields[2];
        for (size_t i = 3; i < fields.size(); i++) {
            // Only the first '=' separates, so "A/B=x=y" becomes path "A/B" with value "x=y".
            // Fields without one are left out.
            size_t eq = fields[i].find('=');
            if (eq != std::string::npos)
                r.args.emplace_back(fields[i].substr(0, eq), fields[i].substr(eq + 1));
        }
        out.push_back(r);
    }
    return out;
}

void FakeOnvifCamera::ClearLog()
{
    if (peer_) {
        // Both logs are emptied together so that Requests and Bodies go on covering the same
        // stretch of time.
        testsupport::WriteFile(peer_->File("requests.log"), "");
        testsupport::WriteFile(peer_->File("bodies.log"), "");
    }
}

std::string FakeOnvifCamera::Bodies() const
{
    return peer_ ? testsupport::ReadFile(peer_->File("bodies.log")) : "";
}

} // namespace onvifcam

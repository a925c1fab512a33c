/*
 * Runs the responder as a child process, configured through one file and read back through
 * another. Both file paths come from the process object that Start creates, so Probes has to be
 * called before Stop, after which it returns an empty list.
 */
#include "ResponderProcess.h"

#include <chrono>
#include <sstream>

#include "TestSupport.h"

namespace wsdpeer {

using namespace std::chrono_literals;

std::string Group(const std::string &from, const std::vector<Device> &devices)
{
    std::string text = "from " + from + "\n";
    for (const Device &d : devices)
        text += "match " + d.endpoint + "\t" + d.types + "\t" + d.scopes + "\t" + d.xaddrs + "\n";
    return text;
}

ResponderProcess::ResponderProcess() = default;

ResponderProcess::~ResponderProcess()
{
    Stop();
}

std::string ResponderProcess::Program()
{
    return WSDRESPONDER_PROGRAM;
}

bool ResponderProcess::Start(const std::string &config, const std::vector<std::string> &wrap)
{
    Stop();
    peer_ = std::make_unique<testsupport::PeerProcess>("wsdresp");
    testsupport::WriteFile(peer_->File("config"), config);
    // The empty log gives Probes() a file to read before the first Probe arrives.
    testsupport::WriteFile(peer_->File("probes.log"), "");
    std::vector<std::string> argv = wrap;
    // The words of wrap stay in front, so its program launches the responder; an empty wrap runs
    // it directly.
    argv.insert(argv.end(), {Program(), "--config", peer_->File("config"), "--log", peer_->File("probes.log")});
    if (!peer_->Start(argv)) {
        error_ = "cannot start " + Program();
        return false;
    }
    if (!peer_->WaitForWord("READY", 10s)) {
        error_ = "responder did not get ready: " + peer_->Output();
        Stop();
        return false;
    }
    return true;
}

void ResponderProcess::Stop()
{
    peer_.reset();
}

std::vector<ProbeSeen> ResponderProcess::Probes() const
{
    std::vector<ProbeSeen> out;
    if (!peer_)
        return out;
    std::istringstream in(testsupport::ReadFile(peer_->File("probes.log")));
    std::string kind;
    ProbeSeen p;
    while (in >> kind >> p.messageId >> p.types >> p.from) {
        if (kind != "PROBE" && kind != "REPEAT")
            continue;
        p.repeat = kind == "REPEAT";
        out.push_back(p);
    }
    return out;
}

} // namespace wsdpeer

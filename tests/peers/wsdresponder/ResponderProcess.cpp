#include "ResponderProcess.h"

#include <signal.h>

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
    dir_ = std::make_unique<testsupport::TempDir>("wsdresp");
    child_ = std::make_unique<testsupport::ChildProcess>();
    testsupport::WriteFile(*dir_ / "config", config);
    testsupport::WriteFile(*dir_ / "probes.log", "");
    std::vector<std::string> argv = wrap;
    argv.insert(argv.end(), {Program(), "--config", *dir_ / "config", "--log", *dir_ / "probes.log"});
    const std::string out = *dir_ / "stdout", err = *dir_ / "stderr";
    if (!child_->Start(argv, {}, out, err)) {
        error_ = "cannot start " + Program();
        return false;
    }
    bool ready = testsupport::WaitFor(
        [&] { return testsupport::ReadFile(out).find("READY") != std::string::npos || !child_->Running(); }, 10s);
    if (!ready || !child_->Running()) {
        error_ = "responder did not get ready: " + testsupport::ReadFile(err);
        Stop();
        return false;
    }
    return true;
}

void ResponderProcess::Stop()
{
    if (child_ && child_->pid() > 0)
        child_->Stop(SIGTERM, 5s);
    child_.reset();
}

std::vector<ProbeSeen> ResponderProcess::Probes() const
{
    std::vector<ProbeSeen> out;
    if (!dir_)
        return out;
    std::istringstream in(testsupport::ReadFile(*dir_ / "probes.log"));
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

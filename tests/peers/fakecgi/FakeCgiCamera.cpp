/*
 * Runs the camera script as a child process and exchanges data with it through files in a
 * temporary directory: a request log and a store that are read back, and a mode file that is
 * written. The readers parse the files afresh on each call and keep no copy. Stop drops only the
 * child, not the directory, so log and store stay readable until the next Start replaces the
 * directory.
 */
#include "FakeCgiCamera.h"

#include <sys/stat.h>

#include <chrono>
#include <sstream>

#include "TestSupport.h"

namespace fakecgi {

using namespace std::chrono_literals;

FakeCgiCamera::FakeCgiCamera() = default;

FakeCgiCamera::~FakeCgiCamera()
{
    Stop();
}

std::string FakeCgiCamera::Script()
{
    return FAKECGI_SCRIPT;
}

bool FakeCgiCamera::Start(const Options &options)
{
    Stop();
    dir_ = std::make_unique<testsupport::TempDir>("fakecgi");
    mkdir(FilesDir().c_str(), 0755);
    mkdir((FilesDir() + "/file").c_str(), 0755);
    mkdir((FilesDir() + "/sd").c_str(), 0755);
    mkdir(UploadDir().c_str(), 0755);
    std::vector<std::string> argv = {"/usr/bin/python3", Script(), "--port", "0",
                                     "--log", *dir_ / "requests", "--store", *dir_ / "store",
                                     "--mode-file", *dir_ / "mode", "--model", options.model,
                                     "--files", FilesDir(), "--upload-dir", UploadDir()};
    if (!options.user.empty())
        argv.insert(argv.end(), {"--user", options.user, "--password", options.password, "--auth", options.auth});
    for (const std::string &item : options.set)
        argv.insert(argv.end(), {"--set", item});
    for (const std::string &key : options.unset)
        argv.insert(argv.end(), {"--unset", key});
    if (!options.valueFile.empty())
        argv.insert(argv.end(), {"--value-file", options.valueFile});
    peer_ = std::make_unique<testsupport::PeerProcess>("fakecgi-run");
    // A failed launch and a missing port both end up as a value of 0 or less, so one check covers
    // both.
    port_ = peer_->Start(argv) ? peer_->WaitForPort(20s) : -1;
    if (port_ <= 0) {
        // The output is fetched before Stop, which destroys the object that holds it.
        error_ = "fake camera did not report its port: " + peer_->Output();
        Stop();
        return false;
    }
    return true;
}

void FakeCgiCamera::Stop()
{
    peer_.reset();   // stops it
    port_ = 0;
}

std::vector<Request> FakeCgiCamera::Requests() const
{
    std::vector<Request> requests;
    if (!dir_)
        return requests;
    std::istringstream in(testsupport::ReadFile(*dir_ / "requests"));
    std::string line;
    while (std::getline(in, line)) {
        // A line without a two-space indent opens a new request; indented lines belong to the
        // request above them. Indented lines ahead of the first request are dropped.
        if (line.compare(0, 2, "  ") != 0) {
            requests.push_back({line, {}, {}});
        } else if (!requests.empty()) {
            std::string header = line.substr(2);
            // The 9 taken off is the 8-character prefix plus the closing bracket: "[upload a.bin
            // 12]" has 17 characters, so 8 are kept from position 8, giving "a.bin 12".
            if (header.compare(0, 8, "[upload ") == 0 && header.back() == ']')
                requests.back().upload = header.substr(8, header.size() - 9);
            else
                requests.back().headers.push_back(header);
        }
    }
    return requests;
}

std::vector<std::string> FakeCgiCamera::RequestLines() const
{
    std::vector<std::string> lines;
    for (const Request &r : Requests())
        lines.push_back(r.line);
    return lines;
}

void FakeCgiCamera::ClearLog()
{
    if (dir_)
        testsupport::WriteFile(*dir_ / "requests", "");
}

std::map<std::string, std::string> FakeCgiCamera::Store() const
{
    std::map<std::string, std::string> store;
    if (!dir_)
        return store;
    std::istringstream in(testsupport::ReadFile(*dir_ / "store"));
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the first '=', so "a=b=c" gives key a with value "b=c". When a key occurs
        // twice, the later line wins.
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            store[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return store;
}

std::string FakeCgiCamera::Value(const std::string &key) const
{
    auto store = Store();
    auto it = store.find(key);
    // The marker lets a test tell a key that is absent from one stored with an empty value.
    return it == store.end() ? "<missing>" : it->second;
}

void FakeCgiCamera::SetMode(const std::string &lines)
{
    if (dir_)
        testsupport::WriteFile(*dir_ / "mode", lines);
}

std::string FakeCgiCamera::FilesDir() const
{
    return dir_ ? *dir_ / "files" : "";
}

std::string FakeCgiCamera::UploadDir() const
{
    return dir_ ? *dir_ / "uploads" : "";
}

} // namespace fakecgi

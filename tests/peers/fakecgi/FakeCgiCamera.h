// Starts the fake camera CGI (fakecgi.py) for a test: one camera of the maker's
// on a port of its own, with its request log, its key/value store, a folder of
// files to download and a folder the uploads land in. Stopped by pid.
//
//   fakecgi::FakeCgiCamera cam;
//   ASSERT_TRUE(cam.Start({.model = "IPCAM402B"})) << cam.error();
//   ... requests to 127.0.0.1:cam.port() ...
//   cam.RequestLines();          // every raw request line so far, tabs and all
//   cam.Value("netip");          // the store after the requests
//   cam.SetMode("500 paratest=maincodec\n");   // how later requests are answered
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {
class PeerProcess;
class TempDir;
}

namespace fakecgi {

struct Options {
    std::string model = "IPCAM2361";     // last letter: A Amba, B Hisi, else TI
    std::string user = "admin";          // empty: no credentials asked for
    std::string password = "pw";
    std::string auth = "basic";          // or "digest"
    std::vector<std::string> set;        // "KEY=VALUE" store values at start
    std::vector<std::string> unset;      // keys left out of the store
    std::string valueFile;               // the alarm query's value
};

struct Request {
    std::string line;                    // the raw request line
    std::vector<std::string> headers;    // its header lines as sent
    std::string upload;                  // "NAME BYTES" of an accepted upload part
};

class FakeCgiCamera {
public:
    FakeCgiCamera();
    ~FakeCgiCamera();
    FakeCgiCamera(const FakeCgiCamera &) = delete;
    FakeCgiCamera &operator=(const FakeCgiCamera &) = delete;

    bool Start(const Options &options = Options());
    void Stop();
    int port() const { return port_; }
    const std::string &error() const { return error_; }

    std::vector<Request> Requests() const;
    std::vector<std::string> RequestLines() const;
    void ClearLog();

    std::map<std::string, std::string> Store() const;
    // The stored value, or "<missing>".
    std::string Value(const std::string &key) const;

    // The mode file's lines ("MODE [TEXT]"); "" answers normally again.
    void SetMode(const std::string &lines);

    // Files served by downloads (logdb, cfg, file/..., sd/...) and received by uploads.
    std::string FilesDir() const;
    std::string UploadDir() const;

    static std::string Script();

private:
    std::unique_ptr<testsupport::TempDir> dir_;
    std::unique_ptr<testsupport::PeerProcess> peer_;
    int port_ = 0;
    std::string error_;
};

} // namespace fakecgi

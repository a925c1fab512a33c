#include "RtspE2E.h"

#include <stdlib.h>

#include "TestSupport.h"

// GLib and GStreamer keep one-time allocations (type system, registry,
// plugins) until exit; they are not ours.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libgstreamer-1.0.so\n"
           "leak:libgstbase-1.0.so\n"
           "leak:libgstrtspserver-1.0.so\n"
           "leak:/usr/lib/x86_64-linux-gnu/gstreamer-1.0/\n"
           "leak:libfontconfig\n";
}

namespace rtspe2e {

const char *const kUser = "admin";
const char *const kPassword = "s3cret pw";

testcam::TestCamera &Camera()
{
    static testcam::TestCamera *camera = [] {
        auto *c = new testcam::TestCamera;
        c->Start();
        return c;
    }();
    return *camera;
}

std::unique_ptr<CLiveTransmit> StartServer()
{
    auto server = std::make_unique<CLiveTransmit>();
    for (int attempt = 0; attempt < 5; ++attempt)
        if (server->Init(testsupport::FreePort()) == 0)
            break;
    if (server->IsInit())
        server->AddRTSPUser(kUser, kPassword);
    return server;
}

static std::string Escape(const std::string &s)
{
    std::string out;
    for (char c : s) {
        if (isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')
            out += c;
        else {
            char buf[4];
            snprintf(buf, sizeof(buf), "%%%02X", static_cast<unsigned char>(c));
            out += buf;
        }
    }
    return out;
}

std::string Url(int port, const std::string &name, const std::string &user, const std::string &password)
{
    std::string auth = user.empty() ? "" : Escape(user) + ":" + Escape(password) + "@";
    return "rtsp://" + auth + "127.0.0.1:" + std::to_string(port) + "/" + name;
}

Run FfmpegDecode(const std::string &url, const std::string &transport, int seconds,
                 const std::vector<std::string> &extra)
{
    Run run;
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-v", "error", "-rtsp_transport",
                                     transport, "-timeout", "10000000", "-i", url};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.insert(argv.end(), {"-t", std::to_string(seconds), "-f", "null", "-"});
    run.rc = testsupport::RunCommand(argv, &run.output, std::chrono::seconds(seconds + 40));
    return run;
}

Run FfprobeCodecs(const std::string &url, const std::string &transport)
{
    Run run;
    run.rc = testsupport::RunCommand({"ffprobe", "-v", "error", "-rtsp_transport", transport, "-timeout", "10000000",
                                      "-show_entries", "stream=codec_name", "-of", "csv=p=0", url},
                                     &run.output, std::chrono::seconds(40));
    return run;
}

Run CurlRtsp(const std::string &method, const std::string &url, const std::string &user, const std::string &pw)
{
    Run run;
    std::vector<std::string> argv = {"curl", "-s", "-i", "--max-time", "10", "-X", method};
    if (!user.empty()) {
        argv.push_back("--digest");
        argv.push_back("-u");
        argv.push_back(user + ":" + pw);
    }
    argv.push_back("--rtsp-request");
    argv.push_back(method);
    argv.push_back(url);
    run.rc = testsupport::RunCommand(argv, &run.output, std::chrono::seconds(20));
    return run;
}

bool FullSize()
{
    const char *v = getenv("RTSP_E2E_FULL");
    return v != nullptr && v[0] == '1';
}

} // namespace rtspe2e

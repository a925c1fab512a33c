// The live view's one-shot requests to a camera's CGI against the fake CGI
// camera: the model (talk and relay are for the maker's own cameras), the
// alarm-output relay, and what the requests do with credentials.
#include <string.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "CClientContext.h"
#include "CameraHttp.h"
#include "DBRecords.h"
#include "FakeCgiCamera.h"
#include "TestSupport.h"

using namespace clientcore;

namespace {

// Builds the database row of a camera that answers on the local machine. The port is read from the
// running fake, so both tests call this after Start. The stored text fills MModel, the value used
// when the camera does not tell its model.
IpcDevInfo CameraOf(const fakecgi::FakeCgiCamera &cam, const char *user, const char *password,
                    const char *stored = "")
{
    IpcDevInfo c;
    memset(&c, 0, sizeof c);
    snprintf(c.MIPCIP, sizeof c.MIPCIP, "127.0.0.1");
    c.MHttpPort = cam.port();
    snprintf(c.MUserName, sizeof c.MUserName, "%s", user);
    snprintf(c.MPassword, sizeof c.MPassword, "%s", password);
    snprintf(c.MModel, sizeof c.MModel, "%s", stored);
    c.MIPCType = 2;
    return c;
}

// Joins the log files into one text, so a single search covers them all.
std::string Logs(const testsupport::TempDir &dir)
{
    std::string all;
    for (const std::string &f : testsupport::FilesBelow(dir.path(), ""))
        all += testsupport::ReadFile(f);
    return all;
}

// Each special character here would harm an unencoded URL: & would end the pwd parameter, % would
// start an escape, and a blank would end the address in the request line.
const char *kSecret = "p&w d%'";

} // namespace

TEST(CameraCgi, TheModelComesFromTheCameraElseFromTheRow)
{
    // The folder is declared before the context that logs into it, so it is destroyed after it.
    testsupport::TempDir logs("logs");
    CClientContext context(logs.path());
    // In the third row the camera's answer wins over the stored RE-Z1, although that makes it
    // another maker's camera. In the last row the wrong password hides the camera's IPCAM2361, so
    // the stored RE-Z decides.
    struct Case {
        const char *what;
        const char *model;       // the camera's
        const char *auth;
        const char *password;    // the row's
        const char *stored;      // MModel
        const char *want;
        bool own;
    } cases[] = {
        {"basic", "RE-Z3120", "basic", kSecret, "", "RE-Z3120", true},
        {"digest", "RE-Z3120", "digest", kSecret, "", "RE-Z3120", true},
        {"another maker's model", "IPCAM2361", "basic", kSecret, "RE-Z1", "IPCAM2361", false},
        {"refused: the stored model", "IPCAM2361", "basic", "wrong", "RE-Z", "RE-Z", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new camera for each case, so that its list of requests holds nothing from the case
        // before.
        fakecgi::FakeCgiCamera cam;
        fakecgi::Options o;
        o.model = c.model;
        o.password = kSecret;
        o.auth = c.auth;
        ASSERT_TRUE(cam.Start(o)) << cam.error();
        std::string model = QueryCameraModel(CameraOf(cam, "admin", c.password, c.stored));
        EXPECT_EQ(c.want, model);
        EXPECT_EQ(c.own, IsOwnMakerModel(model));
        for (const fakecgi::Request &r : cam.Requests()) {
            if (r.line.find("productmodel") == std::string::npos)
                continue;
            // The CGI reads its own user and pwd: encoded as the camera SDK
            // does (the password byte by byte); the URL carries no user information.
            if (strcmp(c.password, kSecret) == 0)
                EXPECT_NE(std::string::npos, r.line.find("&pwd=%70%26%77%20%64%25%27 ")) << r.line;
            EXPECT_EQ(std::string::npos, r.line.find("@")) << r.line;
        }
    }
    EXPECT_EQ(std::string::npos, Logs(logs).find("p&w d")) << "no password in the log";
    EXPECT_EQ(std::string::npos, Logs(logs).find("p%26w"));
}

TEST(CameraCgi, TheRelayFollowsTheCamerasAnswer)
{
    testsupport::TempDir logs("logs");
    CClientContext context(logs.path());
    fakecgi::FakeCgiCamera cam;
    fakecgi::Options o;
    o.password = kSecret;
    ASSERT_TRUE(cam.Start(o)) << cam.error();
    IpcDevInfo camera = CameraOf(cam, "admin", kSecret);
    char reply[256];
    // Sets the idle state through the camera's own CGI. The value goes into the URL as given, so
    // the caller encodes it: %270%27 is stored as a 0 in quotes.
    auto store = [&](const char *encoded) {
        std::string url = "http://127.0.0.1:" + std::to_string(cam.port()) +
                          "/cgi-bin/operator/operator.cgi?action=set.event.io&io_relayoutput_properties_idlestate_0=" +
                          encoded;
        return CameraHttpGet(url, "admin", kSecret, reply, sizeof reply);
    };
    // The result is the idle state itself: 0 is on, 1 is off and -1 means no usable answer. The
    // order matters: "no key" has to come before anything is stored, and the three failing rows
    // find the quoted 1 of the row before them, so their -1 cannot be a value read from the
    // camera.
    struct Case {
        const char *what;
        const char *stored;   // percent-encoded; NULL: as the step before left it
        const char *mode;     // how the camera answers
        int want;             // QueryRelayState
    } cases[] = {
        {"no key", nullptr, "", -1},
        {"a quoted 0: on", "%270%27", "", 0},
        {"a bare 1: off", "1", "", 1},
        {"a bare 0: on", "0", "", 0},
        {"a quoted 1: off", "%271%27", "", 1},
        {"refused", nullptr, "401\n", -1},
        {"failed", nullptr, "500\n", -1},
        {"too late", nullptr, "late\n", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The value is stored before the mode is set, as a failing mode would hit this request as
        // well. For the same reason the mode is cleared at the end of each round.
        if (c.stored)
            ASSERT_EQ(0, store(c.stored));
        cam.SetMode(c.mode);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(c.want, QueryRelayState(camera));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2900)) << "2.5 s at most";
        cam.SetMode("");
    }
    // Setting: a 200 only counts; the camera stores the idle state (0 on).
    EXPECT_EQ(0, SetRelayState(camera, 1));
    EXPECT_EQ("0", cam.Value("io_relayoutput_properties_idlestate_0"));
    EXPECT_EQ(0, SetRelayState(camera, 0));
    EXPECT_EQ("1", cam.Value("io_relayoutput_properties_idlestate_0"));
    // The camera holds 1 at this point and each attempt asks for on, which would store 0. The 1
    // still found after the last attempt shows that none of them took effect.
    for (const char *mode : {"401\n", "500\n"}) {
        cam.SetMode(mode);
        EXPECT_EQ(-1, SetRelayState(camera, 1)) << mode;
    }
    cam.SetMode("");
    EXPECT_EQ(-1, SetRelayState(CameraOf(cam, "admin", "wrong"), 1));
    EXPECT_EQ("1", cam.Value("io_relayoutput_properties_idlestate_0")) << "a refused request changes nothing";

    // The reply is read to its end within the buffer.
    char small[8];
    std::string get = "http://127.0.0.1:" + std::to_string(cam.port()) + "/cgi-bin/operator/operator.cgi?action=get.event.io";
    // Eight bytes hold seven characters and the closing zero. A longer reply is cut to fit and
    // still counts as success, so a caller cannot tell from the 0 that the text is complete.
    EXPECT_EQ(0, CameraHttpGet(get, "admin", kSecret, small, sizeof small));
    EXPECT_STREQ("io_rela", small);
    // Without a buffer the call fails, whatever size is given with it.
    EXPECT_EQ(-1, CameraHttpGet(get, "admin", kSecret, nullptr, 8));
    EXPECT_EQ(std::string::npos, Logs(logs).find("p&w d")) << "no password in the log";
}

// CLT_IPC_CONTROL through a real deskhub to the fake ONVIF camera: a viewer
// may move the camera and call its presets, but not set, rename or remove
// presets or remove tours; an administrator may.
#include <gtest/gtest.h>

#include <thread>

#include "DeskhubProcess.h"
#include "FakeOnvifCamera.h"

using namespace e2e;

namespace {

const char *kHost = "127.0.0.1";

TEST(CameraControlsE2E, AViewerMovesAndCallsPresetsButChangesNothing)
{
    onvifcam::FakeOnvifCamera cam;
    onvifcam::Options o;
    o.user = "admin";
    o.password = "pw";
    o.httpPort = testsupport::FreePort();
    ASSERT_TRUE(cam.Start(o)) << cam.error();
    Db().Sql("DELETE FROM orvserver.qmipc");
    // Not relayed (disabled): the controls read the row all the same.
    Db().Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCType, MIPCIP, MOnvifIP, MOnvifPort, MUserName, "
             "MPassword, MEnable, MIndex, MModel, MHttpPort) VALUES (1, 'Dome', 1, '127.0.0.1', '127.0.0.1', " +
             std::to_string(cam.port()) + ", 'admin', 'pw', 0, -1, 'ACME-2', " + std::to_string(o.httpPort) + ")");
    FreshServerPort();
    AddUser("ctl_admin", "s3cret", 0);
    AddUser("ctl_viewer", "look", 2);
    DeskhubProcess server;
    ASSERT_TRUE(server.Start()) << server.Log();
    TestClient admin, viewer;
    ASSERT_EQ(admin.Login(kHost, server.port(), "ctl_admin", "s3cret"), SRV_LOGIN_SUCCESS);
    ASSERT_EQ(viewer.Login(kHost, server.port(), "ctl_viewer", "look"), SRV_LOGIN_SUCCESS);

    struct Case {
        const char *what;
        TestClient *from;
        int action, value;
        const char *param;
        const char *op;   // what the camera receives last; "" for nothing
    } cases[] = {
        {"viewer moves up", &viewer, 0, 5, "", "ContinuousMove"},
        {"viewer stops", &viewer, 103, 0, "", "Stop"},
        {"viewer calls preset 1", &viewer, 105, 1, "", "GotoPreset"},
        {"viewer sets preset 1", &viewer, 106, 1, "", ""},
        {"viewer removes preset 2", &viewer, 107, 2, "", ""},
        {"viewer renames preset 1", &viewer, 108, 1, "Gate", ""},
        {"viewer removes tour 1", &viewer, 117, 1, "", ""},
        {"administrator sets preset 1", &admin, 106, 1, "", "SetPreset"},
        {"administrator removes preset 2", &admin, 107, 2, "", "RemovePreset"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cam.ClearLog();
        c.from->Send(kHost, server.port(), EncodeIpcControl(1, c.action, c.value, c.param));
        if (*c.op) {
            EXPECT_TRUE(testsupport::WaitFor([&] { return !cam.Requests(c.op).empty(); }, std::chrono::seconds(10)))
                << server.Log();
        } else {
            // A request the viewer may send afterwards shows the first was
            // handled (refused) before it.
            viewer.Send(kHost, server.port(), EncodeIpcControl(1, 105, 1, ""));
            ASSERT_TRUE(testsupport::WaitFor([&] { return !cam.Requests("GotoPreset").empty(); },
                                             std::chrono::seconds(10)));
            for (const onvifcam::Request &r : cam.Requests())
                EXPECT_TRUE(r.op != "SetPreset" && r.op != "RemovePreset" && r.op != "RemovePresetTour" &&
                            r.op != "CreatePresetTour")
                    << r.op;
        }
    }
    EXPECT_NE(server.Log().find("refused request 50 of viewer client"), std::string::npos);

    // The camera is cached now: a move reaches it well within the pad's
    // 300 ms repeat, and neither capabilities nor profiles are asked again.
    cam.ClearLog();
    for (int i = 1; i <= 2; i++) {
        auto start = std::chrono::steady_clock::now();
        viewer.Send(kHost, server.port(), EncodeIpcControl(1, 3, 5, ""));
        ASSERT_TRUE(testsupport::WaitFor([&] { return (int)cam.Requests("ContinuousMove").size() == i; },
                                         std::chrono::seconds(5)));
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_LT(ms.count(), 300) << "move " << i;
    }
    EXPECT_TRUE(cam.Requests("GetCapabilities").empty());
    EXPECT_TRUE(cam.Requests("GetProfiles").empty());
    server.Stop();
}

} // namespace

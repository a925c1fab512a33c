// The display of a GL suite: an Xvfb of its own on the first free display
// number, DISPLAY and the xcb platform set for the QApplication to come.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <dlfcn.h>

#include <functional>
#include <string>

#include <QApplication>

#include <gtest/gtest.h>

#include "CVideoTile.h"
#include "TestSupport.h"

namespace tiletest {

// The Xvfb child (the caller stops and deletes it; NULL when the programs are
// missing) and its display in *display; on failure *skip says why.
inline testsupport::ChildProcess *StartXvfb(const testsupport::TempDir &dir, std::string *display, std::string *skip)
{
    for (const char *program : {"/usr/bin/Xvfb", "/usr/bin/xwd"})
        if (access(program, X_OK) != 0) {
            *skip = std::string(program) + " is not installed (packages xvfb, x11-apps)";
            return nullptr;
        }
    auto *xvfb = new testsupport::ChildProcess;
    // -displayfd: Xvfb takes the first free display number and prints it.
    if (!xvfb->Start({"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x720x24"}, {},
                     dir / "display", dir / "xvfb.log")) {
        *skip = "Xvfb did not start";
        return xvfb;
    }
    std::string number;
    testsupport::WaitFor(
        [&] {
            number = testsupport::ReadFile(dir / "display");
            return number.find('\n') != std::string::npos || !xvfb->Running();
        },
        std::chrono::seconds(10));
    if (number.find('\n') == std::string::npos) {
        *skip = "Xvfb gave no display number: " + testsupport::ReadFile(dir / "xvfb.log");
        return xvfb;
    }
    *display = ":" + number.substr(0, number.find('\n'));
    setenv("DISPLAY", display->c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    return xvfb;
}

// The main of a GL suite: Mesa's driver kept loaded to the end (so the leak
// check can name, and pass over, the one-time allocations it keeps), the
// display, the application with shared GL contexts and the GL probe. inside
// runs in the application before the tests (it may set *skip), after once
// they have run. The suite's tests skip with *skip when it is not empty.
inline int RunGlSuite(int argc, char **argv, const testsupport::TempDir &dir, std::string *display, std::string *skip,
                      const std::function<void()> &inside = nullptr, const std::function<void()> &after = nullptr)
{
    ::testing::InitGoogleTest(&argc, argv);
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    testsupport::ChildProcess *xvfb = StartXvfb(dir, display, skip);
    if (!skip->empty())
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int rc;
    {
        QApplication app(argc, argv);
        if (skip->empty() && clientui::IsGlEnable() != 0)
            *skip = "no OpenGL context draws on this display";
        if (inside)
            inside();
        rc = RUN_ALL_TESTS();
        if (after)
            after();
    }
    if (xvfb)
        xvfb->Stop();
    delete xvfb;
    return rc;
}

} // namespace tiletest

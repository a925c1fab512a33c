// An Xvfb of a test's own on the first free display number, and its root
// window read back with xwd (what the display itself shows, not a grab).
#pragma once

#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "XwdDump.h"

namespace testsupport {

// Mesa's software driver stays loaded to the end of the process, so the leak
// check can name (and pass over) the one-time allocations it keeps; a GL
// context made on the display loads it.
inline void KeepGlDriverLoaded()
{
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
}

class XvfbDisplay {
public:
    XvfbDisplay() : dir_("xvfb") {}
    ~XvfbDisplay() { Stop(); }
    XvfbDisplay(const XvfbDisplay &) = delete;
    XvfbDisplay &operator=(const XvfbDisplay &) = delete;

    // Starts the server with X screens 0, 1, ... of these sizes ("WxHx24");
    // "" once it gave its display number, else why it cannot run here (a
    // reason to skip).
    std::string Start(const std::vector<std::string> &screens = {"1280x720x24"})
    {
        for (const char *program : {"/usr/bin/Xvfb", "/usr/bin/xwd"})
            if (access(program, X_OK) != 0)
                return std::string(program) + " is not installed (packages xvfb, x11-apps)";
        // -displayfd: Xvfb takes the first free display number and prints it.
        std::vector<std::string> argv = {"Xvfb", "-displayfd", "1", "-nolisten", "tcp"};
        for (size_t i = 0; i < screens.size(); i++)
            argv.insert(argv.end(), {"-screen", std::to_string(i), screens[i]});
        if (!xvfb_.Start(argv, {}, dir_ / "display", dir_ / "xvfb.log"))
            return "Xvfb did not start";
        std::string number;
        WaitFor(
            [&] {
                number = ReadFile(dir_ / "display");
                return number.find('\n') != std::string::npos || !xvfb_.Running();
            },
            std::chrono::seconds(10));
        if (number.find('\n') == std::string::npos)
            return "Xvfb gave no display number: " + ReadFile(dir_ / "xvfb.log");
        display_ = ":" + number.substr(0, number.find('\n'));
        return "";
    }
    void Stop()
    {
        if (xvfb_.pid() > 0 && xvfb_.Running())
            xvfb_.Stop(SIGTERM, std::chrono::seconds(5));
    }

    // ":N" once started.
    const std::string &display() const { return display_; }

    // The root window of X screen n as it is now; an invalid dump when xwd
    // failed.
    XwdDump Root(int n = 0)
    {
        const std::string file = dir_ / "root.xwd";
        if (RunCommand({"xwd", "-root", "-silent", "-display", display_ + "." + std::to_string(n), "-out", file},
                       nullptr, std::chrono::seconds(10)) != 0)
            return XwdDump("");
        return XwdDump(ReadFile(file));
    }

private:
    TempDir dir_;
    ChildProcess xvfb_;
    std::string display_;
};

// Starts the display for a Qt test process and points Qt at it: "" with
// DISPLAY and the xcb platform set (and Mesa's driver kept loaded), else why
// not, with Qt offscreen.
inline std::string StartForQt(XvfbDisplay &xvfb, const std::vector<std::string> &screens = {"1280x720x24"})
{
    const std::string why = xvfb.Start(screens);
    if (why.empty()) {
        KeepGlDriverLoaded();
        setenv("DISPLAY", xvfb.display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    return why;
}

} // namespace testsupport

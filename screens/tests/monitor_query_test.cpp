// Count, primary, names and rectangles of Qt's three offscreen screens, and
// the exports refusing every thread but the GUI thread.
#include <QThread>

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <thread>

#include "CDisplayManager.h"
#include "ScreensTestSupport.h"

namespace screens {
namespace {

TEST(QtScreens, CountPrimaryNamesAndRectangles)
{
    ASSERT_EQ(GetMonitorCount(), 3);
    // The numbers follow the left edges -1280, 0 and 1920, so A-main at 0 is number 2.
    EXPECT_EQ(GetPrimaryMonitorIndex(), 2) << "the primary is the middle one from the left";

    // The virtual rectangle is 1280 + 1920 + 1600 = 4800 wide; B-left ends at 56 + 1024 = 1080,
    // level with the primary, so the height is 1080.
    ExpectMonitors({
        {1, "B-left", {-1280, 56, 1280, 1024}},
        {2, "A-main", {0, 0, 1920, 1080}},
        {3, "C-right", {1920, 0, 1600, 900}},
        // The primary's virtual geometry: origin left of the primary, the
        // union's width and height.
        {-1, nullptr, {-1280, 0, 4800, 1080}},
    });
}

TEST(QtScreens, AnIndexOutsideTheListLeavesTheResultAlone)
{
    ASSERT_EQ(GetMonitorCount(), 3);
    // Index 0, a window's own monitor for CenterWindow, fails here where no window is given, and
    // below 0 only -1 is accepted.
    for (int index : {0, 4, -2, 100, -100}) {
        QRect r(1, 2, 3, 4);
        EXPECT_EQ(GetWindowRectByIndex(nullptr, &r, index), 0) << index;
        EXPECT_EQ(r, QRect(1, 2, 3, 4)) << index;
        char name[SCREENS_NAME_SIZE] = "kept";
        GetMonitorName(name, index);
        EXPECT_STREQ(name, "kept") << index;
    }
    EXPECT_EQ(GetWindowRectByIndex(nullptr, nullptr, 1), 0);
    // There is no result to compare; the call has to return without writing through the null
    // buffer.
    GetMonitorName(nullptr, 1);
}

TEST(QtScreens, EveryCallFromAnotherThreadFailsAndChangesNothing)
{
    FakeScreenSource fake;
    fake.Plug("DP-1", {0, 0, 1920, 1080}, true);
    fake.Plug("DP-2", {1920, 0, 1920, 1080});
    ASSERT_TRUE(SetScreenSource(&fake));
    ASSERT_EQ(GetMonitorCount(), 2);
    auto window = ShownWindow({100, 100, 300, 200});
    const Qt::WindowFlags flags = window->windowFlags();
    // Taken after the count and the window's showing, so that a later difference can come only
    // from the calls made on the other threads.
    const int readsBefore = fake.calls;

    QWidget *w = window.get();
    QRect r(1, 2, 3, 4);
    char name[SCREENS_NAME_SIZE] = "kept";
    // Static storage lets the SetScreenSource lambda use it without a capture. It holds no
    // monitors, so had it been accepted the count at the end would be 0, not 2.
    static FakeScreenSource other;
    struct {
        const char *call;
        std::function<long()> run;
    } const calls[] = {
        {"GetMonitorCount", [] { return long(GetMonitorCount()); }},
        {"GetPrimaryMonitorIndex", [] { return long(GetPrimaryMonitorIndex()); }},
        {"GetWindowRectByIndex", [&] { return long(GetWindowRectByIndex(w, &r, 1)); }},
        {"GetMonitorName", [&] { GetMonitorName(name, 1); return 0L; }},
        {"CenterWindow", [&] { return long(CenterWindow(w, 2, false)); }},
        {"ShowWindowByCenterPrimaryScreen", [&] { return long(ShowWindowByCenterPrimaryScreen(w, 1)); }},
        {"ShowWindowByFullScreen", [&] { return long(ShowWindowByFullScreen(w, true, 2)); }},
        {"ShowWindowByFullScreenEx", [&] { return long(ShowWindowByFullScreenEx(w, w)); }},
        {"SetScreenSource", [] { return long(SetScreenSource(&other)); }},
    };
    for (const auto &c : calls) {
        // Starts at a value other than 0, so the 0 expected below must have been written by the
        // call. The join comes before the read, which keeps the two threads from touching result
        // at once.
        long result = -7;
        std::thread t([&] { result = c.run(); });
        t.join();
        EXPECT_EQ(result, 0) << c.call;
    }
    // The lambda for GetMonitorName returns 0 by itself, so for that call the unchanged buffer is
    // the real check.
    EXPECT_EQ(r, QRect(1, 2, 3, 4));
    EXPECT_STREQ(name, "kept");
    EXPECT_EQ(window->geometry(), QRect(100, 100, 300, 200));
    EXPECT_EQ(window->windowFlags(), flags);
    EXPECT_EQ(g_DisplayManager.SavedStateCount(), 0u);
    // Compared before the next GetMonitorCount, which reads the source again and would raise the
    // counter.
    EXPECT_EQ(fake.calls, readsBefore) << "no monitor was read off the GUI thread";
    EXPECT_EQ(GetMonitorCount(), 2) << "the source stayed";
    // The fake is a local of this test, so the library has to let go of it before it is destroyed.
    SetScreenSource(nullptr);
}

TEST(SharedLibrary, ExportsThePlainFunctionsOnly)
{
    // RTLD_NOW resolves the library's undefined symbols during loading, so a missing one fails
    // here and not at some later call.
    void *lib = dlopen(SCREENS_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    // The lookup uses the bare names, so it succeeds only for functions exported without C++ name
    // mangling.
    for (const char *name : {"GetMonitorCount", "GetPrimaryMonitorIndex", "GetMonitorName", "GetWindowRectByIndex",
                             "CenterWindow", "ShowWindowByCenterPrimaryScreen", "ShowWindowByFullScreen",
                             "ShowWindowByFullScreenEx", "SetScreenSource"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    // This is the mangled form of screens::g_DisplayManager; finding it would mean that the object
    // is visible outside the library.
    EXPECT_EQ(dlsym(lib, "_ZN7screens16g_DisplayManagerE"), nullptr) << "the manager stays inside";
    dlclose(lib);
}

} // namespace
} // namespace screens

// The main of a GL suite: an Xvfb of its own, Mesa's driver kept loaded, the
// application with shared GL contexts and the GL probe.
#pragma once

#include <stdlib.h>

#include <functional>
#include <string>

#include <QApplication>

#include <gtest/gtest.h>

#include "CVideoTile.h"
#include "XvfbDisplay.h"

namespace tiletest {

// *xvfb is the suite's display while the tests run (its Root() reads the
// screen). inside runs in the application before the tests (it may set
// *skip), after once they have run. The tests skip with *skip when it is not
// empty.
inline int RunGlSuite(int argc, char **argv, testsupport::XvfbDisplay **xvfb, std::string *skip,
                      const std::function<void()> &inside = nullptr, const std::function<void()> &after = nullptr)
{
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::KeepGlDriverLoaded();
    *xvfb = new testsupport::XvfbDisplay;
    *skip = testsupport::StartForQt(**xvfb);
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
    delete *xvfb;
    *xvfb = nullptr;
    return rc;
}

} // namespace tiletest

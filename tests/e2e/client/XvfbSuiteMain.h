// The main of a client suite read on an X display of its own: one Xvfb (its
// screens as given) and one QApplication for all the suite's cases, which
// skip with the reason when no display could be had.
#ifndef TESTS_E2E_CLIENT_XVFBSUITEMAIN_H
#define TESTS_E2E_CLIENT_XVFBSUITEMAIN_H

#include <stdlib.h>

#include <string>
#include <vector>

#include <QApplication>
#include <gtest/gtest.h>

#include "CLanguage.h"
#include "XvfbDisplay.h"

inline int RunSuiteOnXvfb(int argc, char **argv, testsupport::XvfbDisplay *&xvfb, std::string &noDisplay,
                          const std::vector<std::string> &screens)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("DESKVIEW_PASSWORD_HASH_ROUNDS", "1000", 1);
    xvfb = new testsupport::XvfbDisplay;
    noDisplay = testsupport::StartForQt(*xvfb, screens);
    int rc;
    {
        QApplication app(argc, argv);
        CLanguage::SetFirstCommandId(101);
        rc = RUN_ALL_TESTS();
    }
    delete xvfb;
    xvfb = nullptr;
    return rc;
}

#endif

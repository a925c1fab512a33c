// The window tests need one QApplication; they run offscreen unless a test
// starts its own display (Xvfb) for pixels.
#include <stdlib.h>

#include <QApplication>

#include <gtest/gtest.h>

#include "CLanguage.h"

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Cheap hashes: the dialogs' logic is under test, not PBKDF2's cost.
    setenv("DESKVIEW_PASSWORD_HASH_ROUNDS", "1000", 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    CLanguage::SetFirstCommandId(101);
    return RUN_ALL_TESTS();
}

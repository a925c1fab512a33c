// One QApplication for the binary on the offscreen platform with three
// screens: "A-main" (the primary, Qt takes the first by name) at 0,0,
// "B-left" left of it and lower, "C-right" right of it.
#include <QApplication>

#include <gtest/gtest.h>

#include <stdlib.h>

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen:configfile=" SCREENS_OFFSCREEN_CONFIG, 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

// Runs the widget tests under the window program's application object, so an exception out of a
// handler is caught and shown the way the program does it.
#include "Application.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Widget tests draw nothing on screen; this also lets test discovery run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    platform::GuardedApplication<QApplication> application(argc, argv);
    return RUN_ALL_TESTS();
}

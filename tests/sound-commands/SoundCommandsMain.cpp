// Runs the window under the window program's application object (offscreen), pointed at the
// private sound server before any device opens.
#include "Application.h"
#include "SoundExit.h"
#include "SoundTestSupport.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    soundtest::useTestServer();
    int result = 0;
    {
        platform::GuardedApplication<QApplication> application(argc, argv);
        result = RUN_ALL_TESTS();
    }
    // The tests are over: leave without Qt Multimedia's racy exit-time teardown.
    return platform::leaveAfterSound(result);
}

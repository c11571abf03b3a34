// The real-server tests: pointed at the private sound server before any device is opened.
#include <Application.h>
#include <SoundExit.h>
#include <SoundTestSupport.h>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    soundtest::useTestServer();
    int result = 0;
    {
        platform::ConsoleApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    // The tests are over: leave without Qt Multimedia's racy exit-time teardown.
    return platform::leaveAfterSound(result);
}

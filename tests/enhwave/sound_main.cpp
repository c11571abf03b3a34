// The real-server tests: pointed at the private sound server before any device is opened.
#include <Application.h>
#include <SoundTestSupport.h>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    soundtest::useTestServer();
    platform::ConsoleApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

// Runs the window under the window program's application object (offscreen), pointed at the
// private sound server before any device opens.
#include "Application.h"
#include "SoundTestSupport.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

extern "C" void __lsan_do_leak_check() __attribute__((weak));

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
    // Qt Multimedia drops its sound-server connection in a global destructor that can abort in
    // the PulseAudio client library. The tests are over: check for leaks, then leave without the
    // global destructors.
    if (__lsan_do_leak_check) __lsan_do_leak_check();
    std::fflush(nullptr);
    std::_Exit(result);
}

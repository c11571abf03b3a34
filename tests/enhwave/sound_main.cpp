// The real-server tests: pointed at the private sound server before any device is opened.
#include <Application.h>
#include <SoundTestSupport.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

extern "C" void __lsan_do_leak_check() __attribute__((weak));

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    soundtest::useTestServer();
    int result = 0;
    {
        platform::ConsoleApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    // Qt Multimedia 6.4 tears its PulseAudio connection down in a global destructor that races
    // its own mainloop thread (a libpulse assertion in a few runs in a hundred after recording
    // from a pipe source). The tests are over: check for leaks, then leave without the global
    // destructors.
    if (__lsan_do_leak_check)
        __lsan_do_leak_check();
    std::fflush(nullptr);
    std::_Exit(result);
}

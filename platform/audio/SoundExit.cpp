#include "SoundExit.h"

#include <cstdio>
#include <cstdlib>

// Present in builds with the leak sanitizer, whose check would otherwise run at exit.
extern "C" void __lsan_do_leak_check() __attribute__((weak));

namespace platform {

namespace {
bool used = false;
}

void noteSoundUsed()
{
    used = true;
}

int leaveAfterSound(int status)
{
    if (!used) return status;
    if (__lsan_do_leak_check) __lsan_do_leak_check();
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace platform

// The wave components post their notifications through the event loop, so these tests run under
// the guarded console application, as the command line does. Built with GRISP_SOUND_SERVER, the
// program talks to the private sound server of the test fixture.
#include "Application.h"

#ifdef GRISP_SOUND_SERVER
#include "SoundTestSupport.h"
#endif

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
#ifdef GRISP_SOUND_SERVER
    soundtest::useTestServer();
#endif
    platform::ConsoleApplication application(argc, argv);
    return RUN_ALL_TESTS();
}

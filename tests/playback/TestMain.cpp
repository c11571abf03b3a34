// The wave components post their notifications through the event loop, so the tests run under
// the guarded console application, as the command line does.
#include "Application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    platform::ConsoleApplication application(argc, argv);
    return RUN_ALL_TESTS();
}

// The wave components' notifications pass through the guarded application, as in the programs.
#include <Application.h>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    platform::ConsoleApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

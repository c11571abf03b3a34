// On a machine without a sound server the Qt backend lists no device and every open fails
// cleanly: nothing hangs, nothing stays listed.
#include <Application.h>
#include <EnhWave.h>
#include <WaveAudio.h>

#include <gtest/gtest.h>

namespace {

TEST(NoServer, OpensFailAndBlocksAreNotKept)
{
    EXPECT_EQ(platform::waveOutGetNumDevs(), 0u);
    EXPECT_EQ(platform::waveInGetNumDevs(), 0u);
    TEnhWaveOut out;
    EXPECT_FALSE(out.Open());
    EXPECT_FALSE(out.Write("abc", 3));
    EXPECT_FALSE(out.Playing());
    TEnhWaveIn in;
    EXPECT_FALSE(in.Open());
    EXPECT_FALSE(in.Active());
    in.Stop();
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // No server at this address: set before the backend is created on the first device call.
    qputenv("PULSE_SERVER", "unix:/nonexistent/grisp-no-server");
    platform::ConsoleApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

// On a machine without a sound server the libpulse backend lists no device and every open fails
// cleanly: nothing hangs, nothing stays listed.
#include <EnhWave.h>
#include <WaveAudio.h>

#include <gtest/gtest.h>

namespace {

// No server at this address: set before main, so before the backend is made on the first call.
[[maybe_unused]] const bool noServer = (qputenv("PULSE_SERVER", "unix:/nonexistent/grisp-no-server"), true);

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

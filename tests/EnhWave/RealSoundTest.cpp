// The wave components on the libpulse backend against the private sound server: what is
// played is heard on the sink's monitor, and what is played into the server is recorded.
// Judged by correlation and frequency; every wait has a generous bound.
#include <EnhWave.h>
#include <SoundTestSupport.h>
#include <WaveAudio.h>

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace {

constexpr int Generous = 30000;  // ms: a loaded CI machine may be slow, never this slow

class PlayTone : public ::testing::TestWithParam<int> {};

TEST_P(PlayTone, OneSecondIsHeardWithOneDonePerBlockAndPlayingEndsWithTheSound)
{
    const int rate = GetParam();
    const double frequency = 440;
    const std::vector<uint8_t> sound = soundtest::tone(frequency, rate, 1.0);

    soundtest::Capture capture(rate);
    ASSERT_TRUE(capture.started());
    // The monitor starts delivering late; play only once it runs.
    ASSERT_TRUE(capture.waitForSamples(size_t(rate / 10), Generous)) << "capture never started";

    TEnhWaveOut out;
    out.setSamples(rate);
    int dones = 0;
    out.OnDone = [&](QObject*) { ++dones; };
    ASSERT_TRUE(out.Open());
    const size_t block = size_t(rate / 4);
    QElapsedTimer clock;
    clock.start();
    for (size_t at = 0; at < sound.size(); at += block)
        out.Write(sound.data() + at, int32_t(std::min(block, sound.size() - at)));
    EXPECT_TRUE(out.Playing());

    ASSERT_TRUE(soundtest::waitUntil([&] { return !out.Playing(); }, Generous));
    const qint64 playedFor = clock.elapsed();
    EXPECT_EQ(dones, 4);
    // Done when heard, not when the sink took the bytes: never much before the second is over.
    EXPECT_GE(playedFor, 700) << "Playing turned false " << playedFor << " ms after the writes";
    RecordProperty("PlayingMs", int(playedFor));

    ASSERT_TRUE(capture.waitForSound(rate * 8 / 10, Generous)) << "the tone was not heard";
    capture.stop();
    // A stretch from the middle of what was written is found in what was heard.
    const std::vector<uint8_t> middle(sound.begin() + rate / 4, sound.begin() + rate / 2);
    const double correlation = soundtest::bestCorrelation(capture.samples(), middle);
    EXPECT_GT(correlation, 0.9);
    out.Close();
    EXPECT_FALSE(out.Active());
}

INSTANTIATE_TEST_SUITE_P(Rates, PlayTone, ::testing::Values(8000, 6000));

// A block written once the first one plays (the stream topped up with silence behind it) is heard
// right after it, not behind that silence: a player still queueing when the server first asks
// for sound, or a live source, has no gap.
TEST(LateBlock, IsHeardRightAfterTheBlocksBeforeIt)
{
    const int rate = 8000;
    const std::vector<uint8_t> first = soundtest::tone(440, rate, 0.6);
    const std::vector<uint8_t> late = soundtest::tone(440, rate, 1.0);
    soundtest::Capture capture(rate);
    ASSERT_TRUE(capture.waitForSamples(size_t(rate / 10), Generous)) << "capture never started";
    TEnhWaveOut out;
    out.setSamples(rate);
    ASSERT_TRUE(out.Open());
    ASSERT_TRUE(out.Write(first.data(), int32_t(first.size())));
    ASSERT_TRUE(capture.waitForSound(rate / 20, Generous)) << "the first block was not heard";
    ASSERT_TRUE(out.Write(late.data(), int32_t(late.size())));
    ASSERT_TRUE(soundtest::waitUntil([&] { return !out.Playing(); }, Generous));
    ASSERT_TRUE(capture.waitForSound(rate, 4000)) << "the sound was not heard";
    capture.waitForSamples(capture.samples().size() + rate / 2, Generous);
    capture.stop();
    const std::vector<uint8_t>& heard = capture.samples();
    const auto loud = [](uint8_t v) { return std::abs(int(v) - 128) > 20; };
    const auto from = std::find_if(heard.begin(), heard.end(), loud);
    const auto to = std::find_if(heard.rbegin(), heard.rend(), loud).base();
    ASSERT_LT(from, to);
    const double spanMs = double(to - from) * 1000 / rate;
    std::printf("1600 ms of sound heard over %.0f ms\n", spanMs);
    EXPECT_LT(spanMs, 1600 + 200) << "the late block waited behind silence";
    out.Close();
}

// Sound cut off just as it starts, and a second run after it: before, between and after them the
// sink holds silence, never a step. (PipeWire's PulseAudio service fills an 8-bit stream that
// runs short with zero bytes, full scale below silence, which once stayed under what came next.)
TEST(StopTone, SoundResetAtItsStartLeavesSilenceAndTheNextRunIsHeardUnchanged)
{
    const std::vector<uint8_t> sound = soundtest::tone(440, 8000, 1.0);
    soundtest::Capture capture(8000);
    ASSERT_TRUE(capture.waitForSamples(800, Generous)) << "capture never started";

    TEnhWaveOut out;
    out.setSamples(8000);
    ASSERT_TRUE(out.Open());
    ASSERT_TRUE(out.Write(sound.data(), int32_t(sound.size())));
    soundtest::waitUntil([] { return false; }, 5);
    out.Reset();
    soundtest::waitUntil([] { return false; }, 300);
    const size_t afterReset = capture.samples().size();
    ASSERT_TRUE(out.Write(sound.data(), int32_t(sound.size())));
    ASSERT_TRUE(soundtest::waitUntil([&] { return !out.Playing(); }, Generous));
    ASSERT_TRUE(capture.waitForSound(6000, Generous)) << "the second run was not heard";
    soundtest::waitUntil([] { return false; }, 300);
    capture.stop();
    out.Close();

    const std::vector<uint8_t>& heard = capture.samples();
    ASSERT_GT(afterReset, 800u);
    // The 100 ms up to the second run: silence.
    EXPECT_EQ(soundtest::loudSamples({heard.begin() + long(afterReset) - 800, heard.begin() + long(afterReset)}, 12), 0u);
    // The second run, as written, and silence again after it.
    EXPECT_GT(soundtest::bestCorrelation({heard.begin() + long(afterReset), heard.end()},
                                         {sound.begin() + 2000, sound.begin() + 3600}), 0.9);
    EXPECT_EQ(soundtest::loudSamples({heard.end() - 800, heard.end()}, 12), 0u);
}

TEST(RecordTone, BuffersOf2048BytesCarryTheToneAndStopHandsBackThePartialOne)
{
    const int rate = 8000;
    const double frequency = 500;
    TEnhWaveIn in;
    in.setBufferSize(2048);
    std::vector<int32_t> sizes;
    std::vector<uint8_t> recorded;
    bool stopping = false;
    std::vector<int32_t> sizesInStop;
    in.OnData = [&](QObject*, const uint8_t* data, int32_t size) {
        (stopping ? sizesInStop : sizes).push_back(size);
        recorded.insert(recorded.end(), data, data + size);
    };
    int closes = 0;
    in.OnClose = [&](QObject*) { ++closes; };
    ASSERT_TRUE(in.Open());

    // Keep the tone going until enough of it has been recorded.
    const std::vector<uint8_t> sound = soundtest::tone(frequency, rate, 20.0);
    auto player = soundtest::startPlaying(sound, rate);
    ASSERT_TRUE(soundtest::waitUntil([&] { return soundtest::loudSamples(recorded) >= size_t(rate); }, Generous))
        << "no tone recorded";
    // Stop part-way into a buffer: 100 ms (800 bytes) after one came back. Right after one, the
    // next may hold nothing yet (PipeWire delivers in 20 ms fragments, and five buffers are
    // exactly 64 of them), and an empty buffer is not handed back.
    const size_t delivered = sizes.size();
    ASSERT_TRUE(soundtest::waitUntil([&] { return sizes.size() > delivered; }, Generous));
    soundtest::waitUntil([] { return false; }, 100);
    stopping = true;
    in.Stop();
    player.reset();
    EXPECT_FALSE(in.Active());

    ASSERT_FALSE(sizes.empty());
    for (int32_t size : sizes)
        EXPECT_EQ(size, 2048);
    // Stop hands back buffers filled but not yet delivered (if any, full), then the partly
    // filled one (which what the server still held at the stop may just have filled).
    ASSERT_FALSE(sizesInStop.empty());
    for (size_t i = 0; i + 1 < sizesInStop.size(); ++i)
        EXPECT_EQ(sizesInStop[i], 2048);
    EXPECT_GT(sizesInStop.back(), 0);
    EXPECT_LE(sizesInStop.back(), 2048);

    // The loud part of the recording is the tone.
    std::vector<uint8_t> loud;
    for (size_t i = 0; i < recorded.size(); ++i)
        if (std::abs(int(recorded[i]) - 128) > 20 && i + rate / 4 <= recorded.size()) {
            loud.assign(recorded.begin() + long(i), recorded.begin() + long(i) + rate / 4);
            break;
        }
    ASSERT_FALSE(loud.empty());
    EXPECT_NEAR(soundtest::dominantFrequency(loud, rate), frequency, 5);
    const std::vector<uint8_t> reference = soundtest::tone(frequency, rate, 0.05);
    EXPECT_GT(soundtest::bestCorrelation(loud, reference), 0.9);

    ASSERT_TRUE(soundtest::waitUntil([&] { return closes == 1; }, Generous));
}

} // namespace

// Playback on a plain null sink that has sat idle: no other stream and no recording of its
// monitor holds its latency low, so PulseAudio's null sink runs at 2 s and has rendered up to
// that much silence ahead. Each test starts a server of its own (GRISP_PULSE_DIR) and plays on it
// from this process, whose one connection goes to that server.
#include <EnhWave.h>
#include <SoundTestSupport.h>

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int Generous = 30000; // ms: a loaded CI machine may be slow, never this slow

// A 10 ms block and then a second of tone in quarters, written at once on a sink idle for 2.5 s:
// the first block is reported heard at once (it waited 1.5 s behind the sink's silence when the
// stream asked the sink for a short latency, which rewinds only that far), and the last one
// no earlier than the whole sound can have been played in real time, and not much later.
// The 50 ms goal itself is measured by bench/sound-times.sh; the bounds here leave room for a
// loaded machine and still lie far below the 1.5 s wait.
TEST(IdleSink, SoundStartsAtOnceAndTheLastBlockIsDoneWhenItHasBeenPlayed)
{
    soundtest::PrivateServer server(soundtest::pulseDir());
    ASSERT_TRUE(server.running());
    const int rate = 8000;
    TEnhWaveOut out;
    out.setSamples(rate);
    std::vector<qint64> dones;
    QElapsedTimer clock;
    out.OnDone = [&](QObject*) { dones.push_back(clock.elapsed()); };
    ASSERT_TRUE(out.Open());
    soundtest::waitUntil([] { return false; }, 2500);

    const std::vector<uint8_t> first(size_t(rate / 100), 0xC0);
    const std::vector<uint8_t> rest = soundtest::tone(440, rate, 1.0);
    clock.start();
    ASSERT_TRUE(out.Write(first.data(), int32_t(first.size())));
    for (size_t at = 0; at < rest.size(); at += rest.size() / 4)
        ASSERT_TRUE(out.Write(rest.data() + at, int32_t(rest.size() / 4)));
    ASSERT_TRUE(soundtest::waitUntil([&] { return !out.Playing(); }, Generous));
    ASSERT_EQ(dones.size(), 5u);
    std::printf("first block done after %lld ms, the last after %lld ms\n", dones.front(), dones.back());
    RecordProperty("FirstDoneMs", int(dones.front()));
    RecordProperty("LastDoneMs", int(dones.back()));
    EXPECT_LT(dones.front(), 150) << "the first 10 ms were heard only after " << dones.front() << " ms";
    // 1010 ms of sound: not done before it can have been played, nor long after.
    EXPECT_GE(dones.back(), 990);
    EXPECT_LT(dones.back(), 1010 + 250);
    out.Close();
}

} // namespace

// The libpulse backend's device handling against the private sound server: the device list,
// a reset on a real sink, and a device that goes away while it plays.
#include <EnhWave.h>
#include <SoundTestSupport.h>
#include <WaveAudio.h>

#include <QProcess>
#include <gtest/gtest.h>

namespace {

constexpr int Generous = 30000;

QString pactl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(Generous);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// The number of the named device in the input or output list, or -1.
int deviceNumber(bool output, const QString& name)
{
    const platform::UINT count = output ? platform::waveOutGetNumDevs() : platform::waveInGetNumDevs();
    for (platform::UINT i = 0; i < count; ++i)
        if ((output ? platform::waveOutGetDeviceName(i) : platform::waveInGetDeviceName(i)) == name)
            return int(i);
    return -1;
}

TEST(RealDevice, AnUnknownDeviceOrAnUnsupportedFormatFailsTheOpen)
{
    ASSERT_LT(platform::waveOutGetNumDevs(), 10u);
    TEnhWaveOut out;
    out.setDevice(wvDevice9);
    EXPECT_FALSE(out.Open());
    out.setDevice(wvMapper);
    out.setSampleBits(12);
    EXPECT_FALSE(out.Open());
    out.setSampleBits(16);
    EXPECT_TRUE(out.Open());

    TEnhWaveIn in;
    in.setChannels(0);
    EXPECT_FALSE(in.Open());
    EXPECT_FALSE(in.Active());
}

TEST(RealDevice, RecordingFromDeviceNumberNGetsExactlyWhatThatSourceDelivers)
{
    const int number = deviceNumber(false, soundtest::pipeSourceName(1));
    ASSERT_GE(number, 0) << "the pipe source is listed";
    ASSERT_LE(number, 9);

    TEnhWaveIn in;
    in.setDevice(TEWDev(wvDevice0 + number));
    in.setBufferSize(1000);
    std::vector<uint8_t> recorded;
    in.OnData = [&](QObject*, const uint8_t* data, int32_t size) { recorded.insert(recorded.end(), data, data + size); };
    bool opened = false;
    in.OnOpen = [&](QObject*) { opened = true; };
    ASSERT_TRUE(in.Open());
    ASSERT_TRUE(soundtest::waitUntil([&] { return opened; }, Generous));

    // A known pattern, written until the recording has caught a whole copy of it (the source only
    // delivers to a stream that is already connected).
    std::vector<uint8_t> pattern(3000);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = uint8_t((i * 7 + i / 13) % 251);
    const auto holdsPattern = [&] {
        return std::search(recorded.begin(), recorded.end(), pattern.begin(), pattern.end()) != recorded.end();
    };
    ASSERT_TRUE(soundtest::waitUntil([&] {
        if (!holdsPattern())
            soundtest::writePipe(1, pattern);
        return holdsPattern();
    }, Generous));
    int closes = 0;
    in.OnClose = [&](QObject*) { ++closes; };
    in.Stop();
    EXPECT_TRUE(soundtest::waitUntil([&] { return closes == 1; }, Generous));
}

TEST(RealDevice, ResetCutsThePlayingSoundAndTheDeviceThenPlaysAgain)
{
    TEnhWaveOut out;
    int dones = 0;
    out.OnDone = [&](QObject*) { ++dones; };
    ASSERT_TRUE(out.Open());
    const std::vector<uint8_t> long_ = soundtest::tone(300, 8000, 10.0);
    for (size_t at = 0; at < long_.size(); at += 2048)
        out.Write(long_.data() + at, int32_t(std::min<size_t>(2048, long_.size() - at)));
    ASSERT_TRUE(soundtest::waitUntil([&] { return dones >= 1; }, Generous));
    out.Reset();
    EXPECT_FALSE(out.Playing());
    // Every block comes back at once, long before its sound would have been played.
    ASSERT_TRUE(soundtest::waitUntil([&] { return dones == 40; }, 5000)) << dones;
    EXPECT_FALSE(out.Playing());

    // The same open device plays the next blocks and reports them done.
    soundtest::Capture capture;
    ASSERT_TRUE(capture.waitForSamples(800, Generous));
    const std::vector<uint8_t> again = soundtest::tone(700, 8000, 1.0);
    out.Write(again.data(), int32_t(again.size()));
    ASSERT_TRUE(soundtest::waitUntil([&] { return !out.Playing(); }, Generous));
    EXPECT_EQ(dones, 41);
    ASSERT_TRUE(capture.waitForSound(6000, Generous));
    capture.stop();
    const std::vector<uint8_t> middle(again.begin() + 2000, again.begin() + 4000);
    EXPECT_GT(soundtest::bestCorrelation(capture.samples(), middle), 0.9);
}

TEST(RealDevice, AStreamTheServerDropsStillEndsWithEveryBlockDone)
{
    TEnhWaveOut out;
    int dones = 0;
    out.OnDone = [&](QObject*) { ++dones; };
    ASSERT_TRUE(out.Open());
    const std::vector<uint8_t> sound = soundtest::tone(300, 8000, 6.0);
    for (size_t at = 0; at < sound.size(); at += 8000)
        out.Write(sound.data() + at, 8000);
    ASSERT_TRUE(soundtest::waitUntil([&] { return dones >= 1; }, Generous));
    // The server ends the stream under the device (as when a device is unplugged).
    // The server's own loopback that holds the sink's latency low is left alone.
    QStringList streams = pactl({"list", "short", "sink-inputs"}).split('\n', Qt::SkipEmptyParts);
    streams.removeIf([](const QString& line) { return line.contains(QStringLiteral("module-loopback")); });
    ASSERT_FALSE(streams.isEmpty());
    for (const QString& line : streams)
        pactl({"kill-sink-input", line.section('\t', 0, 0)});
    // Nothing waits for good on the vanished stream.
    EXPECT_TRUE(soundtest::waitUntil([&] { return dones == 6 && !out.Playing(); }, Generous)) << dones;
    out.Close();
    EXPECT_FALSE(out.Active());
}

TEST(RealDevice, ASinkThatGoesAwayEndsItsStreamAndTakesNoMoreBlocks)
{
    const QString module = pactl({"load-module", "module-null-sink", "sink_name=grisp_doomed",
                                  "sink_properties=device.description=grisp_doomed"});
    ASSERT_FALSE(module.isEmpty());
    int number = -1;
    ASSERT_TRUE(soundtest::waitUntil([&] { return (number = deviceNumber(true, "grisp_doomed")) >= 0; }, Generous));
    ASSERT_LE(number, 9);

    TEnhWaveOut out;
    out.setDevice(TEWDev(wvDevice0 + number));
    int dones = 0;
    out.OnDone = [&](QObject*) { ++dones; };
    ASSERT_TRUE(out.Open());
    const std::vector<uint8_t> sound = soundtest::tone(300, 8000, 20.0);
    for (size_t at = 0; at < sound.size(); at += 8000)
        out.Write(sound.data() + at, 8000);
    ASSERT_TRUE(soundtest::waitUntil([&] { return dones >= 1; }, Generous));
    pactl({"unload-module", module});
    // Every block comes back long before its sound would have played (the server would
    // otherwise move the stream to another sink and play on).
    EXPECT_TRUE(soundtest::waitUntil([&] { return dones == 20 && !out.Playing(); }, 10000)) << dones;
    EXPECT_FALSE(out.Write(sound.data(), 100)) << "a block for the vanished device is refused";
    out.Close();
    EXPECT_FALSE(out.Active());
}

} // namespace

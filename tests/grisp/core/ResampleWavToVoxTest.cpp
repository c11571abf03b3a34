// WAV to VOX of WAV files at other rates than the VOX rates: resampled to the rate asked for,
// checked against sox's own resampling of the same speech; the VOX rates kept byte for byte; and
// WAV files read from standard input through a pipe.
#include "Conversions.h"
#include "CoreFixture.h"

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace coretest;
using grisp::Result;

namespace {

// Pearson's correlation over the samples both sequences have.
double correlation(const Bytes& a, const Bytes& b)
{
    const size_t n = std::min(a.size(), b.size());
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    for (size_t i = 0; i < n; ++i) {
        const double x = static_cast<uint8_t>(a[i]), y = static_cast<uint8_t>(b[i]);
        sa += x;
        sb += y;
        saa += x * x;
        sbb += y * y;
        sab += x * y;
    }
    const double cov = sab - sa * sb / n, va = saa - sa * sa / n, vb = sbb - sb * sb / n;
    return cov / std::sqrt(va * vb);
}

// 8-bit samples s as 16-bit PCM values that mix back to exactly s.
Bytes widened(const Bytes& samples, int channels)
{
    Bytes out;
    for (unsigned char s : samples)
        for (int c = 0; c < channels; ++c) out += le16(static_cast<unsigned>((s - 128) * 256) & 0xFFFF);
    return out;
}

class ResampleWavToVoxTest : public CoreTest {
protected:
    Result run(const std::string& wav, const grisp::WavToVoxOptions& options = {})
    {
        std::filesystem::remove(path("out.vox"));
        return grisp::convertWavToVox(wav, path("out.vox"), options);
    }

    // The VOX written from wav, which must convert without a failure.
    Bytes convert(const std::string& wav, const grisp::WavToVoxOptions& options = {})
    {
        const Result result = run(wav, options);
        EXPECT_TRUE(result.ok()) << describe(result);
        return readFile(path("out.vox")).value_or("");
    }

    bool shell(const std::string& command)
    {
        return std::system(("cd '" + folder.folder().string() + "' && " + command + " 2>/dev/null").c_str()) == 0;
    }

    // Speech from espeak-ng (22050 per second, mono) as speech.wav; false without the tools.
    bool makeSpeech()
    {
        return std::system("command -v sox >/dev/null && command -v espeak-ng >/dev/null") == 0
            && shell("espeak-ng -w speech.wav 'Please hold, your call is important to us. Thank you for waiting.'");
    }

    // Frames in a WAV sox wrote, from soxi.
    double frames(const std::string& name)
    {
        const std::string out = path(name + ".frames");
        if (!shell("soxi -s " + name + " > " + name + ".frames")) return -1;
        return std::atof(readFile(out).value_or("").c_str());
    }
};

// Speech at three common rates, stereo and mono: the VOX lasts as long as the WAV, says it was
// resampled, and sounds like sox's resampling of the same file coded the same way.
TEST_F(ResampleWavToVoxTest, OtherRatesAreResampledTo8000LikeSoxDoes)
{
    if (!makeSpeech()) GTEST_SKIP() << "sox and espeak-ng are needed";
    const struct {
        const char* name;
        const char* make;
        int rate;
    } cases[] = {
        {"s44.wav", "sox speech.wav -r 44100 -c 2 -b 16 s44.wav", 44100},
        {"s22.wav", "sox speech.wav -b 16 s22.wav", 22050},
        {"s48.wav", "sox speech.wav -r 48000 -b 24 s48.wav", 48000},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(shell(c.make)) << c.name;
        const std::string name = c.name;
        ASSERT_TRUE(shell("sox " + name + " -r 8000 -c 1 -b 8 -e unsigned ref-" + name)) << c.name;
        const Result result = run(path(name));
        EXPECT_TRUE(result.ok()) << describe(result);
        EXPECT_EQ(result.text(), "resampled from " + std::to_string(c.rate) + " to 8000 per second") << c.name;
        EXPECT_EQ(result.file(), path(name));
        const Bytes ours = decoded(readFile(path("out.vox")).value_or(""));

        const double wanted = frames(name) * 8000 / c.rate;
        ASSERT_GT(wanted, 8000) << c.name;
        EXPECT_NEAR(static_cast<double>(ours.size()), wanted, wanted * 0.005) << c.name;
        const Bytes reference = decoded(convert(path("ref-" + name)));
        EXPECT_GE(correlation(ours, reference), 0.95) << c.name;
    }
}

// An asked-for rate resamples whatever the WAV holds, without a warning; raw output is the
// resampled samples themselves.
TEST_F(ResampleWavToVoxTest, AskedRateResamplesAnyWavAndRawStoresTheResampledSamples)
{
    if (!makeSpeech()) GTEST_SKIP() << "sox and espeak-ng are needed";
    ASSERT_TRUE(shell("sox speech.wav -r 8000 -b 16 s8.wav && sox s8.wav -r 6000 -b 8 -e unsigned ref6.wav"
                      " && sox speech.wav -r 8000 -b 8 -e unsigned ref8.wav"));
    grisp::WavToVoxOptions options;
    options.rate = 6000;
    const Result result = run(path("s8.wav"), options);
    EXPECT_TRUE(result.ok() && result.text().empty()) << describe(result) << " " << result.text();
    const Bytes ours = decoded(readFile(path("out.vox")).value_or(""));
    const double wanted = frames("s8.wav") * 6000 / 8000;
    EXPECT_NEAR(static_cast<double>(ours.size()), wanted, wanted * 0.005);
    EXPECT_GE(correlation(ours, decoded(convert(path("ref6.wav")))), 0.95);

    grisp::WavToVoxOptions raw;
    raw.raw = true;
    const Bytes stored = convert(path("speech.wav"), raw);
    const Bytes reference = convert(path("ref8.wav"), raw);
    EXPECT_NEAR(static_cast<double>(stored.size()), static_cast<double>(reference.size()), reference.size() * 0.005);
    EXPECT_GE(correlation(stored, reference), 0.98);
}

// The VOX rates, a rate of 0 and a rate asked for that the WAV already has: the samples as they
// are, byte for byte, with nothing to report.
TEST_F(ResampleWavToVoxTest, VoxRatesAndTheAskedRateKeepTheSamples)
{
    Bytes samples(3001, '\0');
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<char>(128 + 100 * std::sin(i * 0.05));
    const struct {
        const char* what;
        uint32_t wavRate;
        int channels;
        int rate;
        int otherRatesTo;
    } cases[] = {
        {"6000", 6000, 1, 0, 8000},
        {"8000 stereo", 8000, 2, 0, 8000},
        {"6000 with others to 6000", 6000, 1, 0, 6000},
        {"unset rate asked 6000", 0, 2, 6000, 8000},
        {"44100 asked 44100", 44100, 2, 44100, 8000},
        {"8000 asked 8000", 8000, 1, 8000, 6000},
        {"22050 kept", 22050, 1, 0, 0},
    };
    for (const auto& c : cases) {
        writeFile(path("in.wav"), wav(format(1, c.channels, 16, {}, c.wavRate), widened(samples, c.channels)));
        for (const bool raw : {true, false}) {
            grisp::WavToVoxOptions options;
            options.raw = raw;
            options.rate = c.rate;
            options.otherRatesTo = c.otherRatesTo;
            const Result result = run(path("in.wav"), options);
            EXPECT_TRUE(result.ok() && result.text().empty()) << c.what << ": " << describe(result) << result.text();
            EXPECT_TRUE(readFile(path("out.vox")) == (raw ? samples : encoded(samples))) << c.what << " raw " << raw;
        }
    }
}

TEST_F(ResampleWavToVoxTest, ResampledDataEndingEarlyGivesBothTextsInOneWarning)
{
    Bytes samples(44100, '\0');
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<char>(128 + 90 * std::sin(i * 0.02));
    writeFile(path("in.wav"), wav(format(1, 1, 8, {}, 44100), samples).substr(0, 44 + 22050));
    grisp::WavToVoxOptions options;
    options.raw = true;
    const Result result = run(path("in.wav"), options);
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.text(), "resampled from 44100 to 8000 per second; data ends 22050 bytes early");
    EXPECT_NEAR(static_cast<double>(readFile(path("out.vox")).value_or("").size()), 4000, 20);
}

// From a pipe the WAV converts as from the file: resampled, past odd-sized chunks larger than
// the reader's buffer, padded or not, and with the format after the data, which the reader
// reaches by holding the data read on the way.
TEST_F(ResampleWavToVoxTest, StandardInputIsReadForwardFromAPipe)
{
    Bytes samples(30001, '\0');
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<char>(128 + 90 * std::sin(i * 0.03));
    const Bytes fmt = format(1, 2, 16, {}, 44100);
    const Bytes data = widened(samples, 2);
    // An odd chunk written without its pad byte, ending at the reader's first 64 KiB: the reader
    // looks past the pad's place and back to the next chunk, across a refill of its buffer.
    const Bytes unpadded = Bytes("LIST", 4) + le32(65515) + Bytes(65515, 'i');
    const Bytes big = riff(unpadded + chunk("fmt ", fmt) + chunk("junk", Bytes(70001, 'j')) + chunk("data", data));
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {{"plain", wav(fmt, data)},
                 {"large odd chunks", big},
                 {"format after the data", riff(chunk("data", data) + chunk("LIST", Bytes(3, 'l')) + chunk("fmt ", fmt))}};
    for (const auto& c : cases) {
        for (const bool raw : {true, false}) {
            grisp::WavToVoxOptions options;
            options.raw = raw;
            writeFile(path("in.wav"), c.file);
            const Bytes fromFile = convert(path("in.wav"), options);
            ASSERT_GT(fromFile.size(), 1000u) << c.what;
            Result result;
            {
                StandardInputPipe input(c.file);
                result = run(grisp::StandardStream, options);
            }
            EXPECT_TRUE(result.ok()) << c.what << ": " << describe(result);
            EXPECT_EQ(result.text(), "resampled from 44100 to 8000 per second") << c.what;
            EXPECT_EQ(result.file(), "-");
            EXPECT_TRUE(readFile(path("out.vox")) == fromFile) << c.what << " raw " << raw;
        }
    }
}

} // namespace

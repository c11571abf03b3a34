// WAV to VOX side by side with sox: the formats writers produce, and the resolution wider sources
// keep, measured on speech and a tone.
#include "Conversions.h"
#include "CoreFixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace coretest;

namespace {

using Samples = std::vector<int16_t>;

Samples fromRaw16(const Bytes& raw)
{
    Samples out(raw.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(static_cast<uint8_t>(raw[2 * i]) | static_cast<uint8_t>(raw[2 * i + 1]) << 8);
    return out;
}

double correlation(const Samples& a, const Samples& b)
{
    const size_t n = std::min(a.size(), b.size());
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    for (size_t i = 0; i < n; ++i) {
        sa += a[i];
        sb += b[i];
        saa += double(a[i]) * a[i];
        sbb += double(b[i]) * b[i];
        sab += double(a[i]) * b[i];
    }
    const double cov = sab - sa * sb / n, va = saa - sa * sa / n, vb = sbb - sb * sb / n;
    return cov / std::sqrt(va * vb);
}

// The signal against what came back, in dB, and the lasting offset (mean error) as a fraction
// of full scale.
struct Fidelity {
    double snr = 0;
    double offset = 0;
};

Fidelity fidelity(const Samples& original, const Samples& back)
{
    const size_t n = std::min(original.size(), back.size());
    double signal = 0, noise = 0, error = 0;
    for (size_t i = 0; i < n; ++i) {
        const double e = double(back[i]) - original[i];
        signal += double(original[i]) * original[i];
        noise += e * e;
        error += e;
    }
    return {10 * std::log10(signal / noise), error / n / 32768};
}

class SoxComparisonTest : public CoreTest {
protected:
    bool shell(const std::string& command)
    {
        return std::system(("cd '" + folder.folder().string() + "' && " + command + " 2>/dev/null").c_str()) == 0;
    }
    static bool have(const char* tools)
    {
        return std::system((std::string("for t in ") + tools + "; do command -v $t >/dev/null || exit 1; done").c_str())
            == 0;
    }
    // sox's decoding of a VOX file at 8000 per second, as 16-bit samples.
    Samples soxDecoded(const std::string& vox)
    {
        if (!shell("sox -t vox -r 8000 " + vox + " -t raw -b 16 -e signed-integer decoded.raw")) return {};
        return fromRaw16(readFile(path("decoded.raw")).value_or(""));
    }
};

// Speech at 0, -20 and -30 dB and a 1004 Hz tone at -20 dB, 16-bit at 8000 per second: coded for the
// rounded reconstruction and decoded by sox, and coded by default and decoded by this project,
// the VOX keeps the signal as well as sox's own conversion does (within 0.5 dB) and carries no
// lasting offset of 1/4096 of full scale or more.
TEST_F(SoxComparisonTest, SixteenBitSourcesKeepTheCodecsResolution)
{
    if (!have("sox espeak-ng")) GTEST_SKIP() << "sox and espeak-ng are needed";
    ASSERT_TRUE(shell("espeak-ng -w speech.wav 'Your call is important to us. Please stay on the line, and an "
                      "agent will be with you shortly.'"));
    const struct {
        const char* what;
        std::string make;
    } cases[] = {
        {"speech at 0 dB", "sox -R speech.wav -r 8000 -b 16 -c 1 in.wav norm 0"},
        {"speech at -20 dB", "sox -R speech.wav -r 8000 -b 16 -c 1 in.wav norm -20"},
        {"speech at -30 dB", "sox -R speech.wav -r 8000 -b 16 -c 1 in.wav norm -30"},
        // Telephony's test tone: 1004 Hz, not 1000, whose period of exactly eight samples locks
        // the codec into one cycle of codes whose mean is off by up to 1/1000 of full scale
        // (a property of the codec, whatever the input's resolution).
        {"tone at -20 dB", "sox -R -n -r 8000 -b 16 -c 1 in.wav synth 3 sine 1004 gain -20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(shell(c.make + " && sox -R in.wav -t raw original.raw && sox -R in.wav -t vox sox.vox"));
        const Samples original = fromRaw16(readFile(path("original.raw")).value_or(""));
        ASSERT_GT(original.size(), 8000u);
        const Fidelity sox = fidelity(original, soxDecoded("sox.vox"));

        grisp::WavToVoxOptions rounded;
        rounded.variant = AdpcmVariant::Rounded;
        ASSERT_TRUE(grisp::convertWavToVox(path("in.wav"), path("rounded.vox"), rounded).ok());
        const Fidelity ours = fidelity(original, soxDecoded("rounded.vox"));
        ASSERT_TRUE(grisp::convertWavToVox(path("in.wav"), path("dialogic.vox")).ok());
        const Fidelity own =
            fidelity(original, decoded16(readFile(path("dialogic.vox")).value_or(""), AdpcmVariant::Dialogic));

        std::printf("%-18s SNR sox %6.2f dB, rounded by sox %6.2f dB, default by grisp %6.2f dB; offset sox %+.6f, "
                    "rounded %+.6f, default %+.6f\n",
                    c.what, sox.snr, ours.snr, own.snr, sox.offset, ours.offset, own.offset);
        EXPECT_GE(ours.snr, sox.snr - 0.5);
        EXPECT_GE(own.snr, sox.snr - 0.5);
        EXPECT_LT(std::abs(ours.offset), 1.0 / 4096);
        EXPECT_LT(std::abs(own.offset), 1.0 / 4096);
    }
}

// 480 WAV files: every encoding sox writes, in one, two and six channels at ten rates, as sox
// writes them and as libsndfile writes them again. Each converts without a word beyond the
// resampling note, and its VOX sounds as sox's conversion of the same file to the same rate.
TEST_F(SoxComparisonTest, FormatMatrixConvertsAsSoxDoes)
{
    if (!have("sox sndfile-convert")) GTEST_SKIP() << "sox and sndfile-convert are needed";
    const struct {
        const char* sox;
        const char* sndfile;
    } encodings[] = {
        {"-b 8 -e unsigned-integer", "-pcmu8"}, {"-b 16 -e signed-integer", "-pcm16"},
        {"-b 24 -e signed-integer", "-pcm24"},  {"-b 32 -e signed-integer", "-pcm32"},
        {"-b 32 -e floating-point", "-float32"}, {"-b 64 -e floating-point", "-float64"},
        {"-e mu-law", "-ulaw"},                  {"-e a-law", "-alaw"},
    };
    const int channelCounts[] = {1, 2, 6};
    const int rates[] = {6000, 8000, 11025, 12000, 16000, 22050, 32000, 44100, 48000, 96000};
    double lowest = 1;
    int files = 0;
    for (const auto& e : encodings) {
        for (int channels : channelCounts) {
            for (int rate : rates) {
                // A different sound in each channel: a sweep, a tone, and noise-like beats.
                std::string synth = "synth 0.4";
                const char* sounds[] = {" sine 200-2500", " sine 700", " square 300", " sine 1100", " triangle 450",
                                        " sine 2900"};
                for (int k = 0; k < channels; ++k) synth += sounds[k];
                const std::string name = "r" + std::to_string(rate) + "c" + std::to_string(channels);
                ASSERT_TRUE(shell("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " " + e.sox
                                  + " sox.wav " + synth + " gain -3 && sndfile-convert " + e.sndfile
                                  + " sox.wav sndfile.wav"))
                    << e.sox << " " << name;
                const int target = rate == 6000 || rate == 8000 ? rate : 8000;
                for (const char* writer : {"sox.wav", "sndfile.wav"}) {
                    SCOPED_TRACE(std::string(writer) + " " + e.sox + " " + name);
                    ++files;
                    ASSERT_TRUE(shell(std::string("sox ") + writer + " -r " + std::to_string(target)
                                      + " -c 1 -t vox theirs.vox"));
                    grisp::WavToVoxOptions options;
                    options.variant = AdpcmVariant::Rounded; // as sox codes
                    const grisp::Result result = grisp::convertWavToVox(path(writer), path("ours.vox"), options);
                    ASSERT_TRUE(result.ok()) << describe(result);
                    EXPECT_EQ(result.text(), target == rate ? "" : "resampled from " + std::to_string(rate) + " to 8000 per second");
                    const Samples ours = decoded16(readFile(path("ours.vox")).value_or(""), AdpcmVariant::Rounded);
                    const Samples theirs = decoded16(readFile(path("theirs.vox")).value_or(""), AdpcmVariant::Rounded);
                    EXPECT_NEAR(double(ours.size()), double(theirs.size()), 4);
                    const double r = correlation(ours, theirs);
                    lowest = std::min(lowest, r);
                    EXPECT_GE(r, 0.98);
                }
            }
        }
    }
    std::printf("%d files, lowest correlation with sox's conversion %.4f\n", files, lowest);
    EXPECT_EQ(files, 480);
}

} // namespace

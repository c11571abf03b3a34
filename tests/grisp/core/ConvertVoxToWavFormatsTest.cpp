// VOX to WAV at 16 bits and under either reconstruction: the header and samples exactly, RF64
// beyond RIFF's sizes, and files made by sox decoded as sox decodes them, also with the choice left to the
// conversion and the input on standard input.
#include "Conversions.h"
#include "CoreFixture.h"
#include "VariantChoice.h"
#include "VoxExcerpt.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

using namespace coretest;
using grisp::Result;
using grisp::VariantChoice;
using grisp::VoxKind;
using grisp::VoxToWavOptions;

namespace {

using Samples = std::vector<int16_t>;

Samples samples16(const Bytes& data)
{
    Samples out(data.size() / 2);
    for (size_t k = 0; k < out.size(); ++k)
        out[k] = static_cast<int16_t>(static_cast<uint8_t>(data[2 * k]) | static_cast<uint8_t>(data[2 * k + 1]) << 8);
    return out;
}

Bytes decoded8(const Bytes& vox, AdpcmVariant variant)
{
    Bytes out(2 * vox.size(), '\0');
    AdpcmState state;
    DecodeBlock(reinterpret_cast<const uint8_t*>(vox.data()), reinterpret_cast<uint8_t*>(out.data()), state,
                static_cast<int32_t>(vox.size()), variant);
    return out;
}

double mean(const Samples& s, size_t from = 0)
{
    double sum = 0;
    for (size_t k = from; k < s.size(); ++k) sum += s[k];
    return s.size() > from ? sum / static_cast<double>(s.size() - from) : 0.0;
}

double correlation(const Samples& a, const Samples& b)
{
    const size_t n = std::min(a.size(), b.size());
    const Samples x(a.begin(), a.begin() + n), y(b.begin(), b.begin() + n);
    const double mx = mean(x), my = mean(y);
    double sxy = 0, sxx = 0, syy = 0;
    for (size_t k = 0; k < n; ++k) {
        sxy += (x[k] - mx) * (y[k] - my);
        sxx += (x[k] - mx) * (x[k] - mx);
        syy += (y[k] - my) * (y[k] - my);
    }
    return sxy / std::sqrt(sxx * syy);
}

// The largest difference of level between a and b over any whole second (8000 samples).
double largestDrift(const Samples& a, const Samples& b)
{
    double largest = 0;
    for (size_t at = 0; at + 8000 <= std::min(a.size(), b.size()); at += 8000) {
        double difference = 0;
        for (size_t k = at; k < at + 8000; ++k) difference += a[k] - b[k];
        largest = std::max(largest, std::abs(difference / 8000));
    }
    return largest;
}

// 1/256 of full scale in 16-bit units.
constexpr double SmallOffset = 32768.0 / 256;

class ConvertVoxToWavFormatsTest : public CoreTest {
protected:
    // Converts in to out.wav and returns what was written ("" when nothing was).
    Bytes convert(const std::string& in, const VoxToWavOptions& options)
    {
        std::filesystem::remove(path("out.wav"));
        const Result result = grisp::convertVoxToWav(in, path("out.wav"), options);
        EXPECT_TRUE(result.ok()) << describe(result);
        return readFile(path("out.wav")).value_or("");
    }

    // Runs a shell command in the test's folder. sox runs with -R, so its noise and dither are the
    // same on every run.
    bool run(const std::string& command)
    {
        return std::system(("cd '" + folder.folder().string() + "' && " + command + " 2>/dev/null").c_str()) == 0;
    }

    // sox's own decoding of the VOX file name, as 16-bit samples.
    Samples soxDecoded(const std::string& name)
    {
        EXPECT_TRUE(run("sox -R -t vox -r 8000 -c 1 " + name + " -t raw -e signed -b 16 -L sox.raw"));
        return samples16(readFile(path("sox.raw")).value_or(""));
    }

    // Sound to code: speech when a synthesiser is there, and a tone in noise made by sox, both as
    // WAV files in the folder.
    std::vector<std::string> sounds()
    {
        if (std::system("command -v sox >/dev/null 2>&1") != 0) return {};
        std::vector<std::string> names;
        if (std::system("command -v espeak-ng >/dev/null 2>&1") == 0 &&
            run("espeak-ng -w speech.wav 'Thank you for calling. Please leave a message after the tone, and "
                "press the hash key when you are done.'"))
            names.push_back("speech.wav");
        if (run("sox -R -n -r 8000 -c 1 -b 16 tone.wav synth 20 sine 300 synth 20 whitenoise mix gain -n -1"))
            names.push_back("tone.wav");
        return names;
    }
};

void expectHeader16(const Bytes& wav, uint32_t rate, uint32_t dataSize)
{
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(field32(wav, 4), dataSize + 36);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(field32(wav, 16), 16u);
    EXPECT_EQ(field16(wav, 20), 1u); // PCM
    EXPECT_EQ(field16(wav, 22), 1u); // mono
    EXPECT_EQ(field32(wav, 24), rate);
    EXPECT_EQ(field32(wav, 28), 2 * rate);
    EXPECT_EQ(field16(wav, 32), 2u);
    EXPECT_EQ(field16(wav, 34), 16u);
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(field32(wav, 40), dataSize);
    EXPECT_EQ(wav.size(), 44 + size_t(dataSize));
}

TEST_F(ConvertVoxToWavFormatsTest, SixteenBitHeaderAndSamples)
{
    const Bytes adpcm = pattern(2500);
    // Every PCM byte, the ends and the middle among them.
    Bytes pcm;
    for (int b = 0; b < 256; ++b) pcm.push_back(static_cast<char>(b));
    Samples pcmExpected;
    for (int b = 0; b < 256; ++b) pcmExpected.push_back(static_cast<int16_t>((b - 128) * 256));
    ASSERT_NE(decoded16(adpcm, AdpcmVariant::Dialogic), decoded16(adpcm, AdpcmVariant::Rounded));
    const struct {
        const char* what;
        const Bytes& vox;
        VoxToWavOptions options;
        Samples expected;
    } cases[] = {
        {"ADPCM, Dialogic", adpcm, {8000, VoxKind::Adpcm, 16, VariantChoice::Dialogic},
         decoded16(adpcm, AdpcmVariant::Dialogic)},
        {"ADPCM, rounded", adpcm, {6000, VoxKind::Adpcm, 16, VariantChoice::Rounded},
         decoded16(adpcm, AdpcmVariant::Rounded)},
        {"PCM", pcm, {11025, VoxKind::Pcm, 16, VariantChoice::Rounded}, pcmExpected},
        {"PCM, guessed", Bytes(3000, char(0x81)), {8000, VoxKind::Guess, 16, VariantChoice::Auto},
         Samples(3000, 256)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path("in.vox"), c.vox);
        const Bytes wav = convert(path("in.vox"), c.options);
        expectHeader16(wav, static_cast<uint32_t>(c.options.rate), static_cast<uint32_t>(2 * c.expected.size()));
        EXPECT_TRUE(samples16(wav.substr(44)) == c.expected);
    }
    // At 8 bits the rounded reconstruction is the 8-bit decoder's.
    writeFile(path("in.vox"), adpcm);
    EXPECT_TRUE(convert(path("in.vox"), {8000, VoxKind::Adpcm, 8, VariantChoice::Rounded}).substr(44) ==
                decoded8(adpcm, AdpcmVariant::Rounded));
}

// Inputs of a megabyte and more are decoded on several threads, a chunk at a time: the same
// samples as one decoder gives, whatever the length (a chunk and a bit, chunks cut mid-way),
// with steady noise whose step index never settles and speech-like codes with pauses.
TEST_F(ConvertVoxToWavFormatsTest, LargeInputsGiveThePlainDecodersSamples)
{
    Bytes noise(9 * 1024 * 1024 + 4321, '\0');
    uint32_t seed = 1;
    for (char& c : noise) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    // Pink-ish noise coded by our encoder: a steady level.
    Bytes steadySamples(2 * 5 * 1024 * 1024 + 10, '\0');
    int level = 0;
    for (char& c : steadySamples) {
        seed = seed * 1664525u + 1013904223u;
        level = (level * 7 + static_cast<int>(seed >> 26) - 32) / 8;
        c = static_cast<char>(128 + level);
    }
    const Bytes steady = encoded(steadySamples);
    const Bytes pauses = encoded(pattern(3 * 1024 * 1024));
    for (const Bytes* vox : std::vector<const Bytes*>{&noise, &steady, &pauses}) {
        writeFile(path("in.vox"), *vox);
        for (const AdpcmVariant variant : {AdpcmVariant::Dialogic, AdpcmVariant::Rounded}) {
            SCOPED_TRACE(std::to_string(vox->size()) + " bytes, " +
                         (variant == AdpcmVariant::Rounded ? "rounded" : "Dialogic"));
            const VariantChoice choice = variant == AdpcmVariant::Rounded ? VariantChoice::Rounded : VariantChoice::Dialogic;
            EXPECT_TRUE(convert(path("in.vox"), {8000, VoxKind::Adpcm, 8, choice}).substr(44) == decoded8(*vox, variant));
            EXPECT_TRUE(samples16(convert(path("in.vox"), {8000, VoxKind::Adpcm, 16, choice}).substr(44)) ==
                        decoded16(*vox, variant));
        }
    }
}

// Data beyond what RIFF's 32-bit sizes hold make an RF64 file (the limit lowered, so a few KB
// stand for 4 GiB): ds64 holds the form's and the data's sizes and the sample count, the 32-bit
// fields say 0xFFFFFFFF, and the rest is the RIFF file's. At the limit the file stays RIFF. From a
// pipe, whose size is known only at the end, the data are moved on to make room for ds64.
TEST_F(ConvertVoxToWavFormatsTest, DataBeyondRiffSizesMakeAnRf64File)
{
    Bytes vox(3001, '\0');
    for (size_t k = 0; k < vox.size(); ++k) vox[k] = static_cast<char>(k * 37 + (k >> 4));
    writeFile(path("in.vox"), vox);
    const auto field64 = [](const Bytes& file, int offset) {
        return uint64_t{field32(file, offset)} | uint64_t{field32(file, offset + 4)} << 32;
    };
    const struct {
        VoxKind kind;
        int bits;
    } cases[] = {{VoxKind::Adpcm, 8}, {VoxKind::Adpcm, 16}, {VoxKind::Pcm, 8}, {VoxKind::Pcm, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE((c.kind == VoxKind::Adpcm ? "ADPCM, " : "PCM, ") + std::to_string(c.bits) + " bits");
        VoxToWavOptions options{8000, c.kind, c.bits, VariantChoice::Dialogic};
        const Bytes plain = convert(path("in.vox"), options);
        const uint64_t data = plain.size() - 44;
        options.mostRiffData = data;
        EXPECT_TRUE(convert(path("in.vox"), options) == plain) << "at the limit";
        options.mostRiffData = data - 1;
        const Bytes rf64 = convert(path("in.vox"), options);
        ASSERT_EQ(rf64.size(), plain.size() + 36);
        EXPECT_EQ(rf64.substr(0, 4), "RF64");
        EXPECT_EQ(field32(rf64, 4), 0xFFFFFFFFu);
        EXPECT_EQ(rf64.substr(8, 8), "WAVEds64");
        EXPECT_EQ(field32(rf64, 16), 28u);
        EXPECT_EQ(field64(rf64, 20), data + 72);
        EXPECT_EQ(field64(rf64, 28), data);
        EXPECT_EQ(field64(rf64, 36), data / static_cast<uint64_t>(c.bits / 8));
        EXPECT_EQ(field32(rf64, 44), 0u);
        EXPECT_TRUE(rf64.substr(48, 28) == plain.substr(12, 28)) << "fmt and the data chunk's id";
        EXPECT_EQ(field32(rf64, 76), 0xFFFFFFFFu);
        EXPECT_TRUE(rf64.substr(80) == plain.substr(44));
        std::filesystem::remove(path("out.wav"));
        {
            StandardInputPipe input(vox);
            const Result result = grisp::convertVoxToWav(grisp::StandardStream, path("out.wav"), options);
            EXPECT_TRUE(result.ok()) << describe(result);
        }
        EXPECT_TRUE(readFile(path("out.wav")).value_or("") == rf64) << "from a pipe";
    }
}

// sox's VOX files decode as sox decodes them under the rounded reconstruction, chosen or left
// to the conversion; Dialogic's reconstruction drifts on them.
TEST_F(ConvertVoxToWavFormatsTest, SoxFilesDecodeAsSoxDecodesThem)
{
    const std::vector<std::string> names = sounds();
    if (names.empty()) GTEST_SKIP() << "sox is not installed";
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(run("sox -R " + name + " -r 8000 sox.vox"));
        const Samples theirs = soxDecoded("sox.vox");
        ASSERT_GT(theirs.size(), 16000u);
        for (VariantChoice choice : {VariantChoice::Rounded, VariantChoice::Auto}) {
            const Samples ours =
                samples16(convert(path("sox.vox"), {8000, VoxKind::Guess, 16, choice}).substr(44));
            ASSERT_EQ(ours.size(), theirs.size());
            EXPECT_GE(correlation(ours, theirs), 0.99);
            EXPECT_LT(std::abs(mean(ours) - mean(theirs)), SmallOffset);
            EXPECT_LT(std::abs(mean(ours, ours.size() - 8000) - mean(theirs, theirs.size() - 8000)), SmallOffset);
        }
        const Samples dialogic =
            samples16(convert(path("sox.vox"), {8000, VoxKind::Adpcm, 16, VariantChoice::Dialogic}).substr(44));
        EXPECT_GT(largestDrift(dialogic, theirs), SmallOffset);
    }
}

// Our rounded codes decode in sox without drift, and follow the input; Auto takes our Dialogic
// codes as Dialogic and our rounded ones as rounded.
TEST_F(ConvertVoxToWavFormatsTest, RoundedCodesDecodeInSoxWithoutDrift)
{
    const std::vector<std::string> names = sounds();
    if (names.empty()) GTEST_SKIP() << "sox is not installed";
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(run("sox -R " + name + " -r 8000 -c 1 -b 8 -e unsigned -t raw in.u8"));
        const Bytes input = readFile(path("in.u8")).value_or("");
        ASSERT_GT(input.size(), 16000u);
        Samples wide;
        for (char c : input) wide.push_back(static_cast<int16_t>((static_cast<uint8_t>(c) - 128) * 256));
        for (AdpcmVariant variant : {AdpcmVariant::Rounded, AdpcmVariant::Dialogic}) {
            const bool rounded = variant == AdpcmVariant::Rounded;
            SCOPED_TRACE(rounded ? "rounded" : "Dialogic");
            // An odd last sample is coded twice over, as the conversion ends a stream.
            const Bytes even = input.size() % 2 ? input + input.back() : input;
            Bytes codes(even.size() / 2, '\0');
            AdpcmState state;
            EncodeBlock(reinterpret_cast<const uint8_t*>(even.data()), reinterpret_cast<uint8_t*>(codes.data()),
                        state, static_cast<int32_t>(even.size()), variant);
            // The conversion codes the same way, through its batches and parallel encoder.
            writeFile(path("in.wav"), wav8(input));
            grisp::WavToVoxOptions options;
            options.variant = variant;
            ASSERT_TRUE(grisp::convertWavToVox(path("in.wav"), path("converted.vox"), options).ok());
            EXPECT_TRUE(readFile(path("converted.vox")).value_or("") == codes);
            writeFile(path("ours.vox"), codes);
            const Samples theirs = soxDecoded("ours.vox");
            ASSERT_EQ(theirs.size(), even.size());
            const double lastSecond = std::abs(mean(theirs, theirs.size() - 8000) - mean(wide, theirs.size() - 8000));
            if (rounded) {
                EXPECT_LT(lastSecond, SmallOffset);
                EXPECT_GE(correlation(theirs, wide), 0.99);
            } else {
                EXPECT_GT(largestDrift(theirs, wide), SmallOffset); // what the rounded codes mend
            }
            const Bytes automatic = convert(path("ours.vox"), {8000, VoxKind::Adpcm, 16, VariantChoice::Auto});
            EXPECT_TRUE(samples16(automatic.substr(44)) == decoded16(codes, variant));
        }
    }
}

// Auto reads the start of standard input once: the guess and the choice share what is held of
// it, and the conversion goes on after it, giving what the same file gives.
TEST_F(ConvertVoxToWavFormatsTest, AutoFromStandardInput)
{
    const std::vector<std::string> names = sounds();
    if (std::find(names.begin(), names.end(), "tone.wav") == names.end()) GTEST_SKIP() << "sox is not installed";
    ASSERT_TRUE(run("sox -R tone.wav -r 8000 sox.vox"));
    // Longer than what is held of a pipe, so the conversion goes on after the held start.
    const Bytes once = readFile(path("sox.vox")).value_or("");
    ASSERT_FALSE(once.empty());
    Bytes vox = once;
    while (vox.size() <= grisp::VoxExcerpt::PipeHold) vox += once;
    writeFile(path("sox.vox"), vox);
    const VoxToWavOptions options{8000, VoxKind::Guess, 16, VariantChoice::Auto};
    const Bytes fromFile = convert(path("sox.vox"), options);
    ASSERT_TRUE(samples16(fromFile.substr(44)) == decoded16(vox, AdpcmVariant::Rounded));

    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    std::filesystem::remove(path("out.wav"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeEnds[1]);
        ::dup2(pipeEnds[0], 0);
        ::close(pipeEnds[0]);
        const Result result = grisp::convertVoxToWav(grisp::StandardStream, path("out.wav"), options);
        ::_exit(result.ok() ? 0 : 1);
    }
    ::close(pipeEnds[0]);
    size_t written = 0;
    while (written < vox.size()) {
        const ssize_t n = ::write(pipeEnds[1], vox.data() + written, vox.size() - written);
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    ::close(pipeEnds[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(written, vox.size());
    // The output can seek, so the sizes learnt at the end are in its header.
    EXPECT_TRUE(readFile(path("out.wav")).value_or("") == fromFile);
}

} // namespace

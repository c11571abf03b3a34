// WAV to VOX in the core, on real files: the sample formats, the data chunk's extent, long
// files, damaged files, and the input problems as results.
#include "Conversions.h"
#include "CoreFixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace coretest;
using grisp::Result;

namespace {

Bytes ramp(int size, int step = 7)
{
    Bytes out(size, '\0');
    for (int i = 0; i < size; ++i) out[i] = static_cast<char>((128 + i * step) & 0xFF);
    return out;
}

template <class T>
Bytes raw(std::initializer_list<T> values)
{
    Bytes out;
    for (T v : values) out.append(reinterpret_cast<const char*>(&v), sizeof v);
    return out;
}

Bytes s16(std::initializer_list<int> values)
{
    Bytes out;
    for (int v : values) out += le16(static_cast<unsigned>(v) & 0xFFFF);
    return out;
}

Bytes s24(std::initializer_list<int> values)
{
    Bytes out;
    for (int v : values) out += le32(static_cast<uint32_t>(v)).substr(0, 3);
    return out;
}

Bytes s32(std::initializer_list<int64_t> values)
{
    Bytes out;
    for (int64_t v : values) out += le32(static_cast<uint32_t>(v));
    return out;
}

std::string hex(const Bytes& bytes)
{
    std::string out;
    char digits[4];
    for (unsigned char b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x ", b);
        out += digits;
    }
    return out;
}

class ConvertWavToVoxTest : public CoreTest {
protected:

    Result run(const Bytes& wavFile, bool raw)
    {
        writeFile(path("in.wav"), wavFile);
        std::filesystem::remove(path("out.vox"));
        grisp::WavToVoxOptions options;
        options.raw = raw;
        const Result result = grisp::convertWavToVox(path("in.wav"), path("out.vox"), options);
        return result;
    }

    // Converts the WAV bytes raw or as ADPCM and returns the VOX file's bytes.
    Bytes convert(const Bytes& wavFile, bool raw)
    {
        const Result result = run(wavFile, raw);
        EXPECT_TRUE(result.ok()) << describe(result);
        return readFile(path("out.vox")).value_or("");
    }
};

TEST_F(ConvertWavToVoxTest, EightBitMonoIsEncodedOrStoredRaw)
{
    const Bytes samples = ramp(5001);
    EXPECT_EQ(convert(wav8(samples), true), samples);
    EXPECT_EQ(convert(wav8(samples), false), encoded(samples));
    EXPECT_EQ(convert(wav8(ramp(4096)), false).size(), 2048u);
}

// Each format the converter takes, by the raw samples it gives: the frame's mean rounded to the
// nearest 8-bit sample, halves up.
TEST_F(ConvertWavToVoxTest, SampleFormatsBecome8BitMonoRoundedToNearest)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* what;
        Bytes fmt, data, samples;
    } cases[] = {
        {"8-bit stereo", format(1, 2, 8), bytes({10, 21, 255, 254, 0, 1}), bytes({16, 255, 1})},
        {"16-bit mono", format(1, 1, 16), s16({0, 32767, -32768, -1, 256, -256}), bytes({128, 255, 0, 128, 129, 127})},
        {"16-bit stereo rounds to nearest", format(1, 2, 16), s16({-1, 0, 511, 0, -32768, 32767, 383, 0}),
         bytes({128, 129, 128, 129})},
        {"16-bit, three channels", format(1, 3, 16), s16({768, 0, 0, -768, 0, 1}), bytes({129, 127})},
        {"24-bit mono", format(1, 1, 24), s24({0x7FFFFF, 0x800000, 0x000100, 0x010000, -1}),
         bytes({255, 0, 128, 129, 128})},
        {"32-bit mono", format(1, 1, 32), s32({0x7FFFFFFF, -0x80000000LL, 0x01000000, -1}), bytes({255, 0, 129, 128})},
        {"32-bit stereo", format(1, 2, 32), s32({0x7FFFFFFF, 0x7FFFFFFF, -0x80000000LL, -0x80000000LL}),
         bytes({255, 0})},
        {"float mono", format(3, 1, 32), raw<float>({0.0f, 1.0f, -1.0f, 0.5f, -0.004f, 2.0f, -2.0f}),
         bytes({128, 255, 0, 192, 127, 255, 0})},
        {"float specials", format(3, 1, 32), raw<float>({float(nan), float(inf), float(-inf)}), bytes({128, 255, 0})},
        {"double stereo", format(3, 2, 64), raw<double>({0.5, -0.25, nan, 1.0, inf, -inf}), bytes({144, 128, 128})},
        {"mu-law", format(7, 1, 8), bytes({0x00, 0x80, 0xFF, 0x7F}), bytes({3, 253, 128, 128})},
        {"A-law", format(6, 1, 8), bytes({0xAA, 0x2A, 0xD5, 0x55}), bytes({254, 2, 128, 128})},
        {"mu-law stereo", format(7, 2, 8), bytes({0x00, 0x80}), bytes({128})},
        {"extensible PCM", format(0xFFFE, 1, 16, extensible(1, 16)), s16({32767, -32768}), bytes({255, 0})},
        {"extensible float", format(0xFFFE, 2, 32, extensible(3, 32)), raw<float>({1.0f, 0.0f}), bytes({192})},
        {"last partial frame ignored", format(1, 2, 16), s16({256, 256, 1000}), bytes({129})},
        {"format chunk larger than its record", format(1, 1, 16, Bytes(27, '\x55')), s16({-32768}), bytes({0})},
    };
    for (const auto& c : cases) EXPECT_EQ(hex(convert(wav(c.fmt, c.data), true)), hex(c.samples)) << c.what;
}

// 3-byte frames cut at every 2048-byte read, and blocks that give an odd count of samples:
// the samples still form one stream for the encoder.
TEST_F(ConvertWavToVoxTest, FramesAndSamplePairsSpanReads)
{
    const int frames = 3001;
    Bytes mono24, threeChannels, expected;
    for (int i = 0; i < frames; ++i) {
        const int v = (i * 5) % 256;
        mono24 += le32(static_cast<uint32_t>((v - 128) << 16)).substr(0, 3);
        threeChannels += bytes({v, v, v});
        expected.push_back(static_cast<char>(v));
    }
    EXPECT_EQ(convert(wav(format(1, 1, 24), mono24), true), expected);
    EXPECT_EQ(convert(wav(format(1, 3, 8), threeChannels), false), encoded(expected));
    EXPECT_EQ(convert(wav(format(1, 3, 8), threeChannels), false).size(), size_t(frames / 2 + 1));
}

// A long file is coded in growing batches cut across threads: the VOX file is still the stream
// coded in one piece, both for samples read straight into a batch and for converted ones, whose
// odd counts per read leave a sample waiting across batch boundaries. A stretch of digital
// silence, where encoders started apart need not meet, lies across thread boundaries.
TEST_F(ConvertWavToVoxTest, LongFilesAreCodedAsOneStream)
{
    const int frames = 6 * 1024 * 1024 + 1;
    Bytes mono(frames, '\0');
    std::mt19937 random(9);
    std::uniform_int_distribution<int> change(-9, 9);
    int v = 128;
    for (int i = 0; i < frames; ++i) {
        v = i > 2'500'000 && i < 3'300'000 ? 128 : std::clamp(v + change(random), 0, 255);
        mono[i] = static_cast<char>(v);
    }
    Bytes threeChannels;
    threeChannels.reserve(3 * size_t(frames));
    for (char sample : mono) threeChannels.append(3, sample);

    const Bytes expected = encoded(mono);
    EXPECT_TRUE(convert(wav8(mono), false) == expected);
    EXPECT_TRUE(convert(wav(format(1, 3, 8), threeChannels), false) == expected);
}

TEST_F(ConvertWavToVoxTest, DataChunkIsReadToItsEndOrToTheEndOfTheFile)
{
    const Bytes samples = ramp(3000);
    const Bytes fmt = chunk("fmt ", format(1, 1, 8));
    // Chunks after the data chunk are not samples.
    EXPECT_EQ(convert(riff(fmt + chunk("data", samples) + chunk("LIST", Bytes(500, 'x'))), true), samples);
    // An odd data chunk ends before its pad byte.
    EXPECT_EQ(convert(riff(fmt + chunk("data", samples.substr(0, 2999)) + chunk("LIST", "abcd")), true),
              samples.substr(0, 2999));
    // A streaming header: the sizes are unknown.
    Bytes streaming = riff(fmt + "data" + le32(0xFFFFFFFF) + samples);
    streaming.replace(4, 4, le32(0xFFFFFFFF));
    EXPECT_EQ(convert(streaming, true), samples);
    // A truncated file.
    EXPECT_EQ(convert(wav8(samples).substr(0, 44 + 1234), true), samples.substr(0, 1234));
    // Chunks before "fmt " and between "fmt " and "data" are skipped.
    EXPECT_EQ(convert(riff(chunk("JUNK", "odd") + fmt + chunk("fact", le32(3000)) + chunk("data", samples)), true),
              samples);
}

// What sox, libsndfile and recorders write, taken as they mean it.
TEST_F(ConvertWavToVoxTest, CommonlyWrittenIrregularFilesAreTaken)
{
    const Bytes samples = ramp(3001);
    const Bytes fmt = chunk("fmt ", format(1, 1, 8));
    Bytes smallRiff = riff(fmt + chunk("data", samples));
    smallRiff.replace(4, 4, le32(4 + 24 + 8 + 100)); // counts only 100 bytes of the data
    const Bytes law = ramp(2000, 13);
    const struct {
        const char* what;
        Bytes file;
        Bytes expected;
    } cases[] = {
        {"odd chunk without its pad byte", riff(Bytes("LIST", 4) + le32(3) + "abc" + fmt + chunk("data", samples)), samples},
        {"odd data chunk without its pad byte, then a chunk",
         riff(fmt + "data" + le32(3001) + samples + chunk("LIST", "abcd")), samples},
        {"format chunk after the data", riff(chunk("data", samples) + fmt), samples},
        {"RIFF size smaller than the content", smallRiff, samples},
        {"data size 0 followed by samples", riff(fmt + "data" + le32(0) + samples), samples},
        {"extensible mu-law", wav(format(0xFFFE, 1, 8, extensible(7, 8)), law), convert(wav(format(7, 1, 8), law), true)},
        {"extensible A-law", wav(format(0xFFFE, 1, 8, extensible(6, 8)), law), convert(wav(format(6, 1, 8), law), true)},
    };
    for (const auto& c : cases) {
        const Result result = run(c.file, true);
        EXPECT_TRUE(result.ok() && result.text().empty()) << c.what << ": " << describe(result);
        EXPECT_TRUE(readFile(path("out.vox")).value_or("") == c.expected) << c.what;
    }
}

// A data chunk that ends before its declared size converts what is there, with a warning.
TEST_F(ConvertWavToVoxTest, DataEndingEarlyIsConvertedWithAWarning)
{
    const Bytes samples = ramp(3000);
    const Result result = run(wav8(samples).substr(0, 44 + 1234), true);
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.text(), "data ends 1766 bytes early");
    EXPECT_EQ(result.file(), path("in.wav"));
    EXPECT_EQ(readFile(path("out.vox")), samples.substr(0, 1234));
}

TEST_F(ConvertWavToVoxTest, InputProblemsAreResultsAndCreateNothing)
{
    const Bytes samples = ramp(100);
    const Bytes pcm8 = format(1, 1, 8);
    const struct {
        const char* what;
        Bytes file;
        const char* message;
    } cases[] = {
        {"not RIFF", "RIFX" + Bytes(100, 'x'), "This is not a WAVE file."},
        {"RIFF of another form", riff(chunk("fmt ", pcm8) + chunk("data", samples), "AVI "), "This is not a WAVE file."},
        {"empty file", Bytes(), "This is not a WAVE file."},
        {"no format chunk", riff(chunk("data", samples)), "WAVE has not fmt chunk"},
        {"format chunk cut short", riff("fmt " + le32(16) + pcm8.substr(0, 10)), "Failed to read format chunk."},
        {"no data chunk", riff(chunk("fmt ", pcm8) + chunk("LIST", samples)), "cant find data"},
        {"empty data chunk", wav(pcm8, {}), "no data"},
        {"ADPCM format", wav(format(2, 1, 4), samples), "Unsupported WAVE format"},
        {"format chunk of 14 bytes", wav(pcm8.substr(0, 14), samples), "Unsupported WAVE format"},
        {"no channels", wav(format(1, 0, 8), samples), "The format has no channels"},
        {"12-bit PCM", wav(format(1, 1, 12), samples), "Unsupported WAVE format"},
        {"16-bit float", wav(format(3, 1, 16), samples), "Unsupported WAVE format"},
        {"16-bit mu-law", wav(format(7, 1, 16), samples), "Unsupported WAVE format"},
        {"extensible without subformat", wav(format(0xFFFE, 1, 16, le16(0)), samples), "Unsupported WAVE format"},
    };
    const int before = openDescriptors();
    for (const auto& c : cases) {
        EXPECT_EQ(describe(run(c.file, false)), describe(Result::input(c.message, path("in.wav")))) << c.what;
        EXPECT_FALSE(exists(path("out.vox"))) << c.what;
        EXPECT_EQ(openDescriptors(), before) << c.what;
    }
    EXPECT_EQ(describe(grisp::convertWavToVox(path("missing.wav"), path("out.vox"))),
              describe(Result::input("Could not open", path("missing.wav"))));
    EXPECT_EQ(describe(grisp::convertWavToVox(path("in.wav"), folder.folder().string() + "//in.wav")),
              describe(Result::input("Output file is the input file", folder.folder().string() + "//in.wav")));
    EXPECT_FALSE(exists(path("out.vox")));
}

TEST_F(ConvertWavToVoxTest, FileErrorsAreResultsNamingTheFile)
{
    writeFile(path("in.wav"), wav8(ramp(5000)));
    std::filesystem::create_directory(path("folder.wav"));
    const struct {
        std::string input, output;
        Result expected;
    } cases[] = {
        {path("in.wav"), path("no/folder/out.vox"), Result::inOut(3, "Path not found", path("no/folder/out.vox"))},
        {path("in.wav"), "/dev/full", Result::inOut(101, "Disk full", "/dev/full")},
        {path("folder.wav"), path("out.vox"), Result::input("Could not open", path("folder.wav"))},
    };
    const int before = openDescriptors();
    for (const auto& c : cases) {
        EXPECT_EQ(describe(grisp::convertWavToVox(c.input, c.output)), describe(c.expected));
        EXPECT_EQ(openDescriptors(), before) << c.expected.text();
    }
}

// Every cut of a valid file, and every single-byte corruption of its header, ends in a result,
// never out of bounds (the sanitizer build checks the reads).
TEST_F(ConvertWavToVoxTest, DamagedFilesAreTakenSafely)
{
    const Bytes file = riff(chunk("fmt ", format(1, 2, 16, extensible(1, 16))) + chunk("data", s16({1, 2, 3, 4})));
    for (size_t cut = 0; cut <= file.size(); ++cut) run(file.substr(0, cut), false);
    for (size_t at = 0; at < 70; ++at)
        for (int value : {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF}) {
            Bytes damaged = file;
            damaged[at] = static_cast<char>(value);
            EXPECT_NE(run(damaged, false).kind(), Result::Kind::InOut);
        }
}

} // namespace

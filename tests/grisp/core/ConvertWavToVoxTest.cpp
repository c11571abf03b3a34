// WAV to VOX in the core, on real files: the sample formats, the data chunk's extent, long
// files, damaged files, and the input problems as results.
#include "Conversions.h"
#include "CoreFixture.h"
#include "SampleConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <random>
#include <unistd.h>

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

// The VOX file of data: the frames converted in one piece and coded as one stream, an odd last
// sample coded twice.
Bytes wholeStream(const grisp::SampleFormat& format, const Bytes& data, AdpcmVariant variant)
{
    grisp::SampleConverter converter(format, 12);
    std::vector<uint16_t> samples(data.size() + 2);
    int count = converter.convert(reinterpret_cast<const uint8_t*>(data.data()), static_cast<int>(data.size()),
                                  samples.data());
    if (count % 2) samples[count] = samples[count - 1], ++count;
    Bytes out(static_cast<size_t>(count / 2), '\0');
    AdpcmState state;
    EncodeBlock12(samples.data(), reinterpret_cast<uint8_t*>(out.data()), state, count, variant);
    return out;
}

// Standard input redirected from a file (a shell's "< file"), for the time it lives.
class StandardInputFile {
public:
    explicit StandardInputFile(const std::string& path) : saved_(::dup(STDIN_FILENO))
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ::dup2(fd, STDIN_FILENO);
        ::close(fd);
    }
    ~StandardInputFile()
    {
        ::dup2(saved_, STDIN_FILENO);
        ::close(saved_);
    }

private:
    int saved_;
};

// A file (and standard input redirected from one) is read by the encoder's threads themselves,
// by position; a pipe is read in order by one thread. Every frame width, batch edges, an odd
// last frame, a last frame cut short and data ending early give the same VOX file both ways:
// the whole stream coded in one piece, with the same warning.
TEST_F(ConvertWavToVoxTest, FilesAndPipesOfEveryFrameWidthGiveTheStreamCodedInOnePiece)
{
    using Coding = grisp::SampleFormat::Coding;
    const struct {
        const char* what;
        unsigned tag, channels, bits;
        int frames;
        int cut; // bytes taken off the end of the file
    } cases[] = {
        {"8-bit mono, small", 1, 1, 8, 4097, 0},
        {"8-bit mono, odd", 1, 1, 8, 70001, 0},
        {"16-bit stereo, one first batch", 1, 2, 16, 65536, 0},
        {"32-bit stereo, cut in its last frame", 1, 2, 32, 65537, 1},
        {"24-bit 6 channels, ending early", 1, 6, 24, 200001, 3000},
        {"mu-law 3 channels", 7, 3, 8, 131071, 0},
        {"64-bit float 6 channels, batches across the threads", 3, 6, 64, 1048579, 0},
    };
    std::mt19937 random(24);
    std::normal_distribution<double> noise(0, 0.2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        grisp::SampleFormat sampleFormat;
        sampleFormat.coding = c.tag == 3 ? Coding::Float : c.tag == 7 ? Coding::MuLaw : Coding::Pcm;
        sampleFormat.bytesPerSample = static_cast<int>(c.bits / 8);
        sampleFormat.channels = static_cast<int>(c.channels);
        Bytes data;
        data.reserve(size_t(c.frames) * sampleFormat.frameBytes());
        double level = 0;
        for (int f = 0; f < c.frames; ++f) {
            level = std::clamp(0.95 * level + noise(random), -1.0, 1.0);
            for (unsigned ch = 0; ch < c.channels; ++ch) {
                const double v = std::clamp(level + 0.01 * ch, -1.0, 1.0);
                if (c.tag == 3) {
                    data.append(reinterpret_cast<const char*>(&v), sizeof v);
                } else if (c.tag == 7) {
                    data.push_back(static_cast<char>(static_cast<int>((v + 1) * 127.5)));
                } else {
                    const int64_t top = (int64_t{1} << (c.bits - 1)) - 1;
                    const int64_t s = std::llround(v * static_cast<double>(top));
                    const uint32_t u = c.bits == 8 ? static_cast<uint32_t>(s + 128) : static_cast<uint32_t>(s);
                    data += le32(u).substr(0, c.bits / 8);
                }
            }
        }
        Bytes file = wav(format(c.tag, c.channels, c.bits), data);
        file.resize(file.size() - size_t(c.cut));
        const Bytes kept = data.substr(0, data.size() - size_t(c.cut));
        const std::string warning =
            c.cut > 0 ? "data ends " + std::to_string(c.cut) + " bytes early" : std::string();
        writeFile(path("in.wav"), file);
        for (const AdpcmVariant variant : {AdpcmVariant::Dialogic, AdpcmVariant::Rounded}) {
            grisp::WavToVoxOptions options;
            options.variant = variant;
            const Bytes expected = wholeStream(sampleFormat, kept, variant);
            for (const char* from : {"file", "pipe", "redirected file"}) {
                SCOPED_TRACE(from);
                std::filesystem::remove(path("out.vox"));
                Result result;
                if (from[0] == 'f') {
                    result = grisp::convertWavToVox(path("in.wav"), path("out.vox"), options);
                } else if (from[0] == 'p') {
                    StandardInputPipe input(file);
                    result = grisp::convertWavToVox(grisp::StandardStream, path("out.vox"), options);
                } else {
                    StandardInputFile input(path("in.wav"));
                    result = grisp::convertWavToVox(grisp::StandardStream, path("out.vox"), options);
                }
                EXPECT_TRUE(result.ok()) << describe(result);
                EXPECT_EQ(result.text(), warning);
                const Bytes vox = readFile(path("out.vox")).value_or("");
                EXPECT_EQ(vox.size(), expected.size());
                EXPECT_TRUE(vox == expected);
            }
        }
    }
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

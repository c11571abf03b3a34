// WAV to VOX on the WAV files people really have, as tables of generated files: a missing pad
// byte before each possible next chunk, the sizes streaming writers leave, RF64, an odd sample
// count, and the 12-bit samples wider sources are coded from.
#include "Conversions.h"
#include "CoreFixture.h"

#include <cmath>
#include <vector>

using namespace coretest;
using grisp::Result;

namespace {

Bytes s16(const std::vector<int>& values)
{
    Bytes out;
    for (int v : values) out += le16(static_cast<unsigned>(v) & 0xFFFF);
    return out;
}

Bytes le64(uint64_t v)
{
    return le32(static_cast<uint32_t>(v)) + le32(static_cast<uint32_t>(v >> 32));
}

class WavReadingTest : public CoreTest {
protected:
    Result run(const Bytes& file, bool raw, AdpcmVariant variant = AdpcmVariant::Dialogic)
    {
        writeFile(path("in.wav"), file);
        std::filesystem::remove(path("out.vox"));
        grisp::WavToVoxOptions options;
        options.raw = raw;
        options.variant = variant;
        return grisp::convertWavToVox(path("in.wav"), path("out.vox"), options);
    }
    Bytes output() const { return readFile(path("out.vox")).value_or("<none>"); }
};

// An odd chunk, with its pad byte or without, then a data chunk whose size has each possible
// low byte: the samples are the data's, whatever the bytes after the pad's place look like
// (silent 16-bit data start with zero bytes, 8-bit ones with 0x80).
TEST_F(WavReadingTest, MissingPadByteBeforeEveryLowByteOfTheNextSize)
{
    const Bytes fmt = chunk("fmt ", format(1, 1, 8));
    int wrong = 0;
    for (const char first : {'\0', '\x80'}) {
        for (int low = 0; low < 256; ++low) {
            Bytes samples(1024 + low, first);
            for (size_t i = 16; i < samples.size(); ++i) samples[i] = static_cast<char>(128 + 60 * std::sin(i * 0.1));
            for (const bool padded : {true, false}) {
                Bytes odd = chunk("LIST", "abc");
                if (!padded) odd.pop_back();
                const Result result = run(riff(fmt + odd + chunk("data", samples) + chunk("id3 ", "tag")), true);
                const bool right = result.ok() && result.text().empty() && output() == samples;
                if (!right) ++wrong;
                EXPECT_TRUE(right) << "low byte " << low << (padded ? " padded" : " unpadded") << ", data from "
                                   << int(static_cast<uint8_t>(first)) << ": " << describe(result) << result.text();
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The sizes a writer leaves when it streams, in the RIFF header and the data chunk: the data run
// to the end of the file, without a warning; a real size that the file falls short of still warns.
TEST_F(WavReadingTest, StreamingSizesRunToTheEndWithoutAWarning)
{
    const Bytes samples = s16({100, -200, 300, -400, 500, -600, 700, -800, 900, -1000, 1100, -1200});
    const Bytes fmt = chunk("fmt ", format(1, 1, 16));
    const auto withSizes = [&](uint32_t riffSize, uint32_t dataSize, const Bytes& data) {
        Bytes file = riff(fmt + "data" + le32(dataSize) + data);
        file.replace(4, 4, le32(riffSize));
        return file;
    };
    writeFile(path("plain.wav"), wav(format(1, 1, 16), samples));
    ASSERT_TRUE(grisp::convertWavToVox(path("plain.wav"), path("plain.vox")).ok());
    const Bytes expected = readFile(path("plain.vox")).value_or("");
    const struct {
        const char* what;
        uint32_t riffSize, dataSize;
    } cases[] = {
        {"RIFF 0", 0, static_cast<uint32_t>(samples.size())},
        {"RIFF 0xFFFFFFFF", 0xFFFFFFFF, static_cast<uint32_t>(samples.size())},
        {"RIFF and data 0xFFFFFFFF", 0xFFFFFFFF, 0xFFFFFFFF},
        {"RIFF and data 0", 0, 0},
        {"sox and espeak-ng to a pipe", 0x7FFFF024, 0x7FFFF000},
        {"data 0x7FFFF000", 36 + static_cast<uint32_t>(samples.size()), 0x7FFFF000},
    };
    for (const auto& c : cases) {
        const Result result = run(withSizes(c.riffSize, c.dataSize, samples), false);
        EXPECT_TRUE(result.ok() && result.text().empty()) << c.what << ": " << describe(result) << result.text();
        EXPECT_TRUE(output() == expected) << c.what;
    }
    const Result shortFile = run(withSizes(0x7FFFF024, static_cast<uint32_t>(samples.size() + 10), samples), false);
    EXPECT_TRUE(shortFile.ok());
    EXPECT_EQ(shortFile.text(), "data ends 10 bytes early");
}

// RF64 as ffmpeg writes it: the sizes in ds64, 0xFFFFFFFF in the RIFF and data headers; a chunk
// after the data is not taken for samples. Without ds64 the data run to the end.
TEST_F(WavReadingTest, Rf64TakesItsSizesFromDs64)
{
    Bytes samples(5001, '\0');
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<char>(128 + 90 * std::sin(i * 0.05));
    const auto rf64 = [&](bool ds64, const Bytes& after) {
        const Bytes table = le64(0) + le64(samples.size()) + le64(samples.size()) + le32(0);
        Bytes file = Bytes("RF64") + le32(0xFFFFFFFF) + "WAVE" + (ds64 ? chunk("ds64", table) : Bytes())
            + chunk("fmt ", format(1, 1, 8)) + "data" + le32(0xFFFFFFFF) + samples + Bytes(samples.size() % 2, '\0') + after;
        return file;
    };
    Result result = run(rf64(true, chunk("LIST", Bytes(100, 'x'))), true);
    EXPECT_TRUE(result.ok() && result.text().empty()) << describe(result) << result.text();
    EXPECT_TRUE(output() == samples);
    result = run(rf64(false, {}), true);
    EXPECT_TRUE(result.ok() && result.text().empty()) << describe(result) << result.text();
    EXPECT_TRUE(output() == samples + '\0'); // the pad byte is data now: nothing says where they end
    EXPECT_TRUE(run(rf64(true, {}), false).ok());
    EXPECT_TRUE(output() == encoded(samples));
}

// A ds64 data size beyond the file, up to 2^64 - 1, is cut to what the file holds, with the
// warning a short file gives, counted from the declared size; an older target is replaced by the
// samples, not by an empty file.
TEST_F(WavReadingTest, Rf64SizesBeyondAnyFileAreCutToWhatTheFileHolds)
{
    Bytes samples(2048, '\0');
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<char>(128 + 90 * std::sin(i * 0.05));
    for (const uint64_t size : {uint64_t{1} << 62, (uint64_t{1} << 63) - 1, uint64_t{1} << 63, ~uint64_t{0}}) {
        const Bytes table = le64(0) + le64(size) + le64(size) + le32(0);
        const Bytes file = Bytes("RF64") + le32(0xFFFFFFFF) + "WAVE" + chunk("ds64", table)
            + chunk("fmt ", format(1, 1, 8)) + "data" + le32(0xFFFFFFFF) + samples;
        writeFile(path("in.wav"), file);
        writeFile(path("out.vox"), "older");
        const Result result =
            grisp::convertWavToVox(path("in.wav"), path("out.vox"), grisp::WavToVoxOptions{.raw = true});
        EXPECT_TRUE(result.ok()) << size << ": " << describe(result);
        EXPECT_EQ(result.text(), "data ends " + std::to_string(size - samples.size()) + " bytes early") << size;
        EXPECT_TRUE(output() == samples) << size;
    }
}

// A header whose data never came gives no sample, whatever size it declares: refused with the
// bytes it holds, and an older target stays as it was, with nothing left beside it. A data size of
// 0 with nothing after it is the empty data chunk.
TEST_F(WavReadingTest, DataWithoutAWholeFrameAreRefusedWhateverTheirDeclaredSize)
{
    const Bytes table = le64(0) + le64(uint64_t{1} << 63) + le64(0) + le32(0);
    const struct {
        const char* what;
        Bytes file;
        std::string text;
    } cases[] = {
        {"declared 2000, none there", riff(chunk("fmt ", format(1, 1, 8)) + "data" + le32(2000)),
         "The data hold no whole sample frame (0 bytes, frames of 1)"},
        {"streaming size, none there", riff(chunk("fmt ", format(1, 1, 8)) + "data" + le32(0xFFFFFFFF)),
         "The data hold no whole sample frame (0 bytes, frames of 1)"},
        {"sox's pipe size, none there", riff(chunk("fmt ", format(1, 1, 16)) + "data" + le32(0x7FFFF000)),
         "The data hold no whole sample frame (0 bytes, frames of 2)"},
        {"declared 2000, 3 bytes of 16-bit stereo", riff(chunk("fmt ", format(1, 2, 16)) + "data" + le32(2000) + "abc"),
         "The data hold no whole sample frame (3 bytes, frames of 4)"},
        {"RF64 of 2^63, none there",
         Bytes("RF64") + le32(0xFFFFFFFF) + "WAVE" + chunk("ds64", table) + chunk("fmt ", format(1, 1, 8)) + "data"
             + le32(0xFFFFFFFF),
         "The data hold no whole sample frame (0 bytes, frames of 1)"},
        {"declared 0, none there", riff(chunk("fmt ", format(1, 1, 8)) + "data" + le32(0)), "no data"},
    };
    for (const auto& c : cases) {
        for (const bool fromPipe : {false, true}) {
            writeFile(path("in.wav"), c.file);
            writeFile(path("out.vox"), "older");
            Result result;
            if (fromPipe) {
                StandardInputPipe input(c.file);
                result = grisp::convertWavToVox(grisp::StandardStream, path("out.vox"));
            } else {
                result = grisp::convertWavToVox(path("in.wav"), path("out.vox"));
            }
            const std::string text = result.text() + (result.detail().empty() ? "" : " (" + result.detail() + ")");
            EXPECT_EQ(result.kind(), Result::Kind::Input) << c.what << (fromPipe ? " (pipe)" : "");
            EXPECT_EQ(text, c.text) << c.what << (fromPipe ? " (pipe)" : "");
            EXPECT_EQ(readFile(path("out.vox")), Bytes("older")) << c.what;
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.folder()), {}), 2) << c.what;
        }
    }
}

// Any number of chunks before the format and the data is walked, from a file and from a pipe.
TEST_F(WavReadingTest, ManyChunksBeforeTheFormatAndTheData)
{
    const Bytes samples = pattern(3000);
    for (const int empty : {4095, 20000}) {
        Bytes junk;
        for (int i = 0; i < empty; ++i) junk += chunk("junk", {});
        const Bytes file = riff(junk + chunk("fmt ", format(1, 1, 8)) + junk + chunk("data", samples));
        const Result result = run(file, true);
        EXPECT_TRUE(result.ok() && result.text().empty()) << empty << ": " << describe(result);
        EXPECT_TRUE(output() == samples) << empty;
        {
            StandardInputPipe input(file);
            EXPECT_TRUE(grisp::convertWavToVox(grisp::StandardStream, path("out.vox"), grisp::WavToVoxOptions{.raw = true}).ok());
        }
        EXPECT_TRUE(output() == samples) << empty << " from a pipe";
    }
}

// 62049 samples stay 62049: the last byte holds the last sample's code and the code the encoder
// gives that sample once more, for both reconstructions and from 8 and 16 bits alike.
TEST_F(WavReadingTest, OddSampleCountKeepsTheLastSample)
{
    Bytes samples(62049, '\0');
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<char>(128 + 100 * std::sin(i * 0.01));
    std::vector<int> wide;
    for (char s : samples) wide.push_back((static_cast<uint8_t>(s) - 128) * 256);
    for (const AdpcmVariant variant : {AdpcmVariant::Dialogic, AdpcmVariant::Rounded}) {
        AdpcmState state;
        Bytes expected(31024, '\0');
        EncodeBlock(reinterpret_cast<const uint8_t*>(samples.data()), reinterpret_cast<uint8_t*>(expected.data()),
                    state, 62048, variant);
        const int last = static_cast<uint8_t>(samples.back()) * 16;
        const int high = EncodeSample(last, state, variant);
        const int low = EncodeSample(last, state, variant);
        expected.push_back(static_cast<char>(high << 4 | low));
        for (const Bytes& file : {wav8(samples), wav(format(1, 1, 16), s16(wide))}) {
            ASSERT_TRUE(run(file, false, variant).ok());
            EXPECT_TRUE(output() == expected);
        }
    }
    ASSERT_TRUE(run(wav8(samples), true).ok());
    EXPECT_EQ(output().size(), 62049u);
}

// Wider samples are coded from 12 bits rounded to nearest (halves up), both reconstructions: the
// codes are those of the 12-bit encoder on exactly those values.
TEST_F(WavReadingTest, WiderSamplesAreCodedFrom12BitsRoundedToNearest)
{
    std::vector<int> values;
    std::vector<uint16_t> twelve;
    for (int i = 0; i < 4000; ++i) {
        const int v = static_cast<int>(std::lround(20000 * std::sin(i * 0.03) + 7 * std::sin(i * 1.7)));
        values.push_back(v);
        twelve.push_back(static_cast<uint16_t>(std::floor((v + 8) / 16.0) + 2048));
    }
    // Halves round up, the top clamps: 8 / 16 -> +1, -8 / 16 -> 0, 32767 -> 4095.
    for (const auto& [v, t] : {std::pair{8, 2049}, {-8, 2048}, {-9, 2047}, {32767, 4095}, {-32768, 0}, {7, 2048}}) {
        values.push_back(v);
        twelve.push_back(static_cast<uint16_t>(t));
    }
    for (const AdpcmVariant variant : {AdpcmVariant::Dialogic, AdpcmVariant::Rounded}) {
        AdpcmState state;
        Bytes expected(twelve.size() / 2, '\0');
        EncodeBlock12(twelve.data(), reinterpret_cast<uint8_t*>(expected.data()), state,
                      static_cast<int32_t>(twelve.size()), variant);
        ASSERT_TRUE(run(wav(format(1, 1, 16), s16(values)), false, variant).ok());
        EXPECT_TRUE(output() == expected) << (variant == AdpcmVariant::Rounded ? "rounded" : "Dialogic");
    }
}

} // namespace

// The G.711, 16-bit linear and GSM 06.10 codecs against sox, the tool people check such files
// with: G.711 decoding and coding over every code and every 16-bit sample, GSM over speech,
// a tone and noise made by sox, and the values the standard itself fixes.
#include "ALaw.h"
#include "Gsm.h"
#include "Linear16.h"
#include "MuLaw.h"
#include "PlainFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using plainfiles::Bytes;
using Samples = std::vector<int16_t>;

// The shell's own lookup finds sox without running it, and exit status 0 means it was found. The
// sox-based tests skip themselves on false, so a machine without it reports skips and not
// failures.
bool haveSox()
{
    return std::system("command -v sox >/dev/null 2>&1") == 0;
}

// A temporary folder shared by the tests and the sox commands: names given to read and write
// resolve in the same folder the commands run in, so a command can use bare file names.
class SoxFolder {
public:
    std::string path(const std::string& name) const { return folder_.path(name); }
    // Runs a command in the folder; true when it succeeded.
    bool run(const std::string& command) const
    {
        // The quotes keep a folder path with spaces in one piece, and && stops the command from
        // running elsewhere if the cd fails.
        return std::system(("cd '" + folder_.folder().string() + "' && " + command + " 2>/dev/null").c_str()) == 0;
    }
    // An unreadable file gives empty bytes and no error of its own; the callers' size checks and
    // comparisons then fail.
    Bytes read(const std::string& name) const { return plainfiles::readFile(path(name)).value_or(Bytes()); }
    void write(const std::string& name, const Bytes& bytes) const { plainfiles::writeFile(path(name), bytes); }

private:
    plainfiles::TempFolder folder_;
};

// The count passed on is in samples, not bytes, and an odd last byte is dropped by the division.
Samples samplesOf(const Bytes& raw)
{
    Samples out(raw.size() / 2);
    DecodeLinear16(reinterpret_cast<const uint8_t*>(raw.data()), out.data(), out.size());
    return out;
}

Bytes bytesOf(const Samples& samples)
{
    Bytes out(2 * samples.size(), '\0');
    EncodeLinear16(samples.data(), reinterpret_cast<uint8_t*>(out.data()), samples.size());
    return out;
}

Samples everySample()
{
    Samples all;
    // The counter is an int because an int16_t can never reach 32768, so the loop could not end.
    for (int v = -32768; v < 32768; ++v) all.push_back(static_cast<int16_t>(v));
    return all;
}

// One companding law under test. soxType serves both as sox's file type and as the test's name
// suffix.
struct LawCase {
    const char* name;
    const char* soxType;
    void (*decode)(const uint8_t*, int16_t*, size_t);
    void (*encode)(const int16_t*, uint8_t*, size_t);
    uint8_t (*encodeOne)(int16_t);
};

class G711Test : public ::testing::TestWithParam<LawCase> {};

TEST_P(G711Test, EveryCodeDecodesAsSoxDecodesIt)
{
    if (!haveSox()) GTEST_SKIP() << "sox is not installed";
    const LawCase& law = GetParam();
    SoxFolder folder;
    Bytes codes;
    for (int c = 0; c < 256; ++c) codes.push_back(static_cast<char>(c));
    folder.write("codes", codes);
    // The codes have no header, so type and rate are given on the command line. -D turns off
    // dither, which would blur an exact comparison.
    ASSERT_TRUE(folder.run(std::string("sox -D -t ") + law.soxType +
                           " -r 8000 codes -t raw -e signed-integer -b 16 decoded.raw"));
    Samples ours(256);
    law.decode(reinterpret_cast<const uint8_t*>(codes.data()), ours.data(), 256);
    EXPECT_EQ(ours, samplesOf(folder.read("decoded.raw")));
}

TEST_P(G711Test, EverySampleCodesAsSoxWithoutDitherCodesIt)
{
    if (!haveSox()) GTEST_SKIP() << "sox is not installed";
    const LawCase& law = GetParam();
    SoxFolder folder;
    const Samples all = everySample();
    folder.write("all.raw", bytesOf(all));
    ASSERT_TRUE(folder.run(std::string("sox -R -D -t raw -r 8000 -e signed-integer -b 16 -c 1 all.raw -t ") +
                           law.soxType + " coded"));
    Bytes ours(all.size(), '\0');
    law.encode(all.data(), reinterpret_cast<uint8_t*>(ours.data()), all.size());
    const Bytes sox = folder.read("coded");
    // Must stop the test on a mismatch, since the loop below indexes sox's bytes by our length.
    ASSERT_EQ(ours.size(), sox.size());
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(uint8_t(ours[i]), uint8_t(sox[i])) << law.name << " of sample " << all[i];
    // The one-sample coder is compared with the block coder on every 97th sample, 676 of the
    // 65536.
    for (size_t i = 0; i < all.size(); i += 97) EXPECT_EQ(law.encodeOne(all[i]), uint8_t(ours[i]));
}

// Coding a decoded value gives its code back, for every code but the one of the two zeros that
// the coder never makes.
TEST_P(G711Test, DecodedValuesCodeBackToTheirCodes)
{
    const LawCase& law = GetParam();
    int differing = 0;
    for (int c = 0; c < 256; ++c) {
        int16_t value = 0;
        const auto code = static_cast<uint8_t>(c);
        law.decode(&code, &value, 1);
        // In mu-law both 0xFF and 0x7F decode to 0, and 0 codes to 0xFF, so 0x7F is counted here.
        // A-law has no such pair: its smallest values are 8 and -8.
        if (law.encodeOne(value) != code) ++differing;
    }
    EXPECT_LE(differing, 1);
}

// Test names may not hold a hyphen, so the suffix is "ul" or "al" and not the law's name.
INSTANTIATE_TEST_SUITE_P(Laws, G711Test,
                         ::testing::Values(LawCase{"mu-law", "ul", DecodeMuLaw, EncodeMuLaw, EncodeMuLawSample},
                                           LawCase{"A-law", "al", DecodeALaw, EncodeALaw, EncodeALawSample}),
                         [](const auto& info) { return std::string(info.param.soxType); });

// The values G.711 fixes, apart from the tables: silence, the scale ends and the smallest steps.
TEST(G711Values, TheStandardsFixedPoints)
{
    EXPECT_EQ(MuLawToLinear[0xFF], 0);
    EXPECT_EQ(MuLawToLinear[0x7F], 0);
    EXPECT_EQ(MuLawToLinear[0x80], 32124);
    EXPECT_EQ(MuLawToLinear[0x00], -32124);
    EXPECT_EQ(MuLawToLinear[0xFE], 8);
    EXPECT_EQ(EncodeMuLawSample(0), 0xFF);
    // The scale ends clip to the outermost codes: 32767 becomes 0x80, which decodes to 32124.
    EXPECT_EQ(EncodeMuLawSample(32767), 0x80);
    EXPECT_EQ(EncodeMuLawSample(-32768), 0x00);

    EXPECT_EQ(ALawToLinear[0xD5], 8);
    EXPECT_EQ(ALawToLinear[0x55], -8);
    EXPECT_EQ(ALawToLinear[0xAA], 32256);
    EXPECT_EQ(ALawToLinear[0x2A], -32256);
    // A-law has no code for zero, so silence takes the smallest positive step and decodes to 8.
    EXPECT_EQ(EncodeALawSample(0), 0xD5);
    EXPECT_EQ(EncodeALawSample(32767), 0xAA);
    EXPECT_EQ(EncodeALawSample(-32768), 0x2A);
}

TEST(Linear16, SamplesAreLittleEndianWhateverTheProcessor)
{
    const Samples samples{0, 1, -1, 0x1234, -32768, 32767};
    // Fixed bytes are needed, as a round trip alone would pass with both directions swapped.
    // 0x1234 must be stored as 0x34, 0x12.
    const Bytes expected = plainfiles::bytes({0, 0, 1, 0, 0xFF, 0xFF, 0x34, 0x12, 0x00, 0x80, 0xFF, 0x7F});
    EXPECT_EQ(bytesOf(samples), expected);
    EXPECT_EQ(samplesOf(expected), samples);
}

// GSM material made by sox: speech-like sweeps, a tone at two levels, noise and silence, in a length
// that ends in a partial frame.
class GsmTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running. -R below makes sox's random
        // numbers repeat, so the noise is the same in each run.
        if (!haveSox()) GTEST_SKIP() << "sox is not installed";
        ASSERT_TRUE(folder.run(std::string("sox -R -n -r 8000 -b 16 -e signed-integer -c 1 -t raw source.raw synth ") +
                               GetParam()));
        source = samplesOf(folder.read("source.raw"));
        // Also catches an empty or unreadable source before any coding.
        ASSERT_GT(source.size(), GsmFrameSamples);
    }
    SoxFolder folder;
    Samples source;
};

TEST_P(GsmTest, CodingGivesSoxsBytesAndDecodingSoxsSamples)
{
    ASSERT_TRUE(folder.run("sox -R -D -t raw -r 8000 -e signed-integer -b 16 -c 1 source.raw coded.gsm"));
    const Bytes sox = folder.read("coded.gsm");

    // At 160 samples a frame, the 1.03 s sound has 8240 samples: 51 whole frames and 80 samples
    // over, so 52 coded frames. The 0.7 s noise is exactly 35 frames and skips encodeLast.
    const size_t whole = source.size() / GsmFrameSamples, rest = source.size() % GsmFrameSamples;
    Bytes ours((whole + (rest ? 1 : 0)) * GsmFrameBytes, '\0');
    GsmEncoder encoder;
    auto* out = reinterpret_cast<uint8_t*>(ours.data());
    encoder.encode(source.data(), out, whole);
    // Uses the same encoder after the whole frames, because GSM coding carries filter state from
    // frame to frame.
    if (rest) encoder.encodeLast(source.data() + whole * GsmFrameSamples, rest, out + whole * GsmFrameBytes);
    ASSERT_EQ(ours.size(), sox.size());
    EXPECT_TRUE(ours == sox) << "the coded frames differ from sox's";

    ASSERT_TRUE(folder.run("sox -D coded.gsm -t raw -e signed-integer -b 16 decoded.raw"));
    const Samples soxDecoded = samplesOf(folder.read("decoded.raw"));
    const size_t frames = sox.size() / GsmFrameBytes;
    Samples decoded(frames * GsmFrameSamples);
    GsmDecoder decoder;
    // Decodes sox's bytes, not ours, so an encoder error cannot hide or cause a decoder one. The
    // output covers whole frames, including the padding of the last.
    EXPECT_EQ(decoder.decode(reinterpret_cast<const uint8_t*>(sox.data()), decoded.data(), frames), frames);
    EXPECT_EQ(decoded, soxDecoded);
}

// The parameters hold spaces and dots, which test names may not, so the index names each case.
INSTANTIATE_TEST_SUITE_P(Sounds, GsmTest,
                         ::testing::Values("1.03 sine 300-3000 sine 440 tremolo 6 60",
                                           "0.51 sine 1004 gain -30", "0.7 whitenoise gain -6",
                                           "0.33 square 200 gain -3", "0.25 sine 0"),
                         [](const auto& info) { return "sound" + std::to_string(info.index); });

// A frame without the signature nibble is not GSM 06.10: decoding stops before it and keeps the
// frames before, so the caller can say where the file stops being GSM.
TEST(GsmFrames, DecodingStopsBeforeAFrameWithoutTheSignature)
{
    GsmEncoder encoder;
    Samples tone(3 * GsmFrameSamples);
    // A sawtooth of 20 samples a period, from -8000 to 7200 in steps of 800.
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>((i % 20) * 800 - 8000);
    std::vector<uint8_t> frames(3 * GsmFrameBytes);
    encoder.encode(tone.data(), frames.data(), 3);
    for (size_t f = 0; f < 3; ++f) EXPECT_EQ(frames[f * GsmFrameBytes] >> 4, 0xD);
    // Clears the signature nibble of the third frame only, leaving two good frames ahead of it.
    frames[2 * GsmFrameBytes] = 0x00;

    // The fill value shows whether the decoder wrote into the third frame's room.
    Samples decoded(3 * GsmFrameSamples, 1234);
    GsmDecoder decoder;
    EXPECT_EQ(decoder.decode(frames.data(), decoded.data(), 3), 2u);
    EXPECT_EQ(decoded[2 * GsmFrameSamples], 1234) << "the bad frame was decoded";
}

} // namespace

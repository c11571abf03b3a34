// VOX to WAV in the core, on real files: the header, the data, the shared template and the
// failures as results.
#include "Conversions.h"
#include "CoreFixture.h"
#include "UnitState.h"

using namespace coretest;
using grisp::Result;
using grisp::VoxKind;

namespace {

// Runs grisp::convertVoxToWav on files in a temporary folder and compares the bytes it writes. The
// success tests write an input, get the output's bytes from convert, check the first 44 with
// expectHeader and, where there are samples, compare the rest. Expected ADPCM samples come from
// decoded, which decodes the whole input in one call, so codec state lost between the converter's
// blocks shows as a difference. The failure test calls the converter directly, because convert
// expects success.
class ConvertVoxToWavTest : public CoreTest {
protected:
    void expectHeader(const Bytes& wav, uint32_t rate, uint32_t dataSize)
    {
        // A fatal failure here leaves only this helper, not the calling test; it keeps the substr
        // and field reads below inside the header.
        ASSERT_GE(wav.size(), 44u);
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        // The RIFF size leaves out its own first 8 bytes: 2048 data bytes make a 2092-byte file
        // and a field of 2084.
        EXPECT_EQ(field32(wav, 4), dataSize + 36);
        EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(field32(wav, 16), 16u);
        EXPECT_EQ(field16(wav, 20), 1u);
        EXPECT_EQ(field16(wav, 22), 1u);
        EXPECT_EQ(field32(wav, 24), rate);
        // Bytes per second equal the sample rate because a frame is one 8-bit mono sample.
        EXPECT_EQ(field32(wav, 28), rate);
        EXPECT_EQ(field16(wav, 32), 1u);
        EXPECT_EQ(field16(wav, 34), 8u);
        EXPECT_EQ(wav.substr(36, 4), "data");
        EXPECT_EQ(field32(wav, 40), dataSize);
        EXPECT_EQ(wav.size(), 44 + size_t(dataSize));
    }

    // Converts in to out.wav and returns what was written ("" when nothing was).
    Bytes convert(const std::string& in, VoxKind kind, int32_t rate)
    {
        // Without this, a failed conversion could return the file left by an earlier call in the
        // same test.
        std::filesystem::remove(path("out.wav"));
        const Result result = grisp::convertVoxToWav(in, path("out.wav"), {rate, kind});
        EXPECT_TRUE(result.ok()) << describe(result);
        return readFile(path("out.wav")).value_or("");
    }
};

TEST_F(ConvertVoxToWavTest, AdpcmFileIsDecodedAsOneStream)
{
    for (int size : {1024, 2500, 100001}) { // the last one passes the output buffer's size
        const Bytes vox = pattern(size);
        writeFile(path("in.vox"), vox);
        const Bytes wav = convert(path("in.vox"), VoxKind::Adpcm, 8000);
        // Each ADPCM byte holds two 4-bit codes, so 100001 bytes give 200002 one-byte samples.
        expectHeader(wav, 8000, 2 * size);
        // Compared as a bool so that a mismatch prints the size, not up to 200002 bytes.
        EXPECT_TRUE(wav.substr(44) == decoded(vox)) << size;
    }
}

TEST_F(ConvertVoxToWavTest, PcmFileIsCopied)
{
    const Bytes vox = pattern(1500);
    writeFile(path("in.vox"), vox);
    const Bytes wav = convert(path("in.vox"), VoxKind::Pcm, 6000);
    expectHeader(wav, 6000, 1500);
    EXPECT_EQ(wav.substr(44), vox);
}

TEST_F(ConvertVoxToWavTest, EmptyFileGivesAnEmptyDataChunk)
{
    writeFile(path("empty.vox"), {});
    expectHeader(convert(path("empty.vox"), VoxKind::Adpcm, 11025), 11025, 0);
}

TEST_F(ConvertVoxToWavTest, GuessingModeTakesTheGuessedKind)
{
    // 0x80 is the midpoint of unsigned 8-bit sound, so this is silence; taken as ADPCM it would
    // give 6000 bytes instead of 3000.
    const Bytes pcm(3000, char(0x80));
    writeFile(path("pcm.vox"), pcm);
    EXPECT_EQ(convert(path("pcm.vox"), VoxKind::Guess, 8000).substr(44), pcm);

    Bytes adpcm; // small steps up and down, as ADPCM codes quiet sound
    while (adpcm.size() < 1200) adpcm += "\x08\x08\x19\x91\x08\x88";
    writeFile(path("adpcm.vox"), adpcm);
    EXPECT_EQ(convert(path("adpcm.vox"), VoxKind::Guess, 8000).substr(44), decoded(adpcm));
}

// Each failure is one result that names its file; nothing is created for an input problem, and
// every file opened is closed again.
TEST_F(ConvertVoxToWavTest, FailuresAreResultsNamingTheFile)
{
    writeFile(path("in.vox"), pattern(5000));
    writeFile(path("in.wav"), wav8(pattern(100)));
    std::filesystem::create_directory(path("folder.vox"));
    // The second case spells the input's path with "/./", so comparing the path strings would not
    // reveal the same file.
    const struct {
        const char* what;
        std::string input, output;
        VoxKind kind;
        Result expected;
    } cases[] = {
        {"RIFF when guessing", path("in.wav"), path("out.wav"), VoxKind::Guess,
         Result::input("Input file is not a dialogic kind VOX", path("in.wav"))},
        {"output is the input", path("in.vox"), folder.folder().string() + "/./in.vox", VoxKind::Pcm,
         Result::input("Output file is the input file", folder.folder().string() + "/./in.vox")},
        {"missing input, guessing", path("missing.vox"), path("out.wav"), VoxKind::Guess,
         Result::inOut(2, "File not found", path("missing.vox"))},
        {"missing input", path("missing.vox"), path("out.wav"), VoxKind::Adpcm,
         Result::inOut(2, "File not found", path("missing.vox"))},
        {"missing folder", path("in.vox"), path("no/such/folder/out.wav"), VoxKind::Adpcm,
         Result::inOut(3, "Path not found", path("no/such/folder/out.wav"))},
        {"full disk", path("in.vox"), "/dev/full", VoxKind::Adpcm, Result::inOut(101, "Disk full", "/dev/full")},
        {"input is a folder", path("folder.vox"), path("out.wav"), VoxKind::Adpcm,
         Result::inOut(5, "File access denied", path("folder.vox"))},
    };
    const int before = openDescriptors();
    for (const auto& c : cases) {
        // Clears what an earlier case may have left, so the exists check below speaks for this
        // case alone.
        std::filesystem::remove(path("out.wav"));
        const Result result = grisp::convertVoxToWav(c.input, c.output, {8000, c.kind});
        EXPECT_EQ(describe(result), describe(c.expected)) << c.what;
        EXPECT_EQ(openDescriptors(), before) << c.what;
        if (c.expected.kind() == Result::Kind::Input) {
            EXPECT_FALSE(exists(path("out.wav"))) << c.what;
        }
    }
    // Also named as the output in one case, the input must keep its contents.
    EXPECT_EQ(readFile(path("in.vox")), pattern(5000));
}

} // namespace

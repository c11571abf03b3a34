// The file-kind guess of the core on real files.
#include "ClassifyVox.h"
#include "CoreFixture.h"

#include <cstdlib>

using namespace coretest;
using grisp::Result;
using grisp::VoxGuess;

namespace {

// 1024 bytes whose neighbouring differences add up to exactly sum (sum >= 1023 * 39).
Bytes blockWithSum(int sum)
{
    Bytes block(1024, '\0');
    for (int i = 1; i < 1024; i += 2) block[i] = 39;
    block[1023] = static_cast<char>(39 + sum - 1023 * 39);
    return block;
}

Bytes noisy(int size)
{
    Bytes out(size, '\0');
    uint32_t x = 12345;
    for (char& c : out) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

using ClassifyVoxTest = CoreTest;

// Bytes of a kind, repeated to size.
Bytes repeated(const Bytes& unit, size_t size)
{
    Bytes out;
    while (out.size() < size) out += unit;
    out.resize(size);
    return out;
}

TEST_F(ClassifyVoxTest, GuessBoundaries)
{
    // 0x77 read as codes climbs to the predictor's top and stays there: PCM by what it decodes to.
    Bytes halfIdle = repeated(std::string("\x08\x77"), 1024);
    Bytes lessThanHalfIdle = halfIdle;
    lessThanHalfIdle[0] = '\x77';
    // Quiet windows without idle bytes of one kind alone (0x00, 0x80) leave it to the statistic,
    // which skips a window of exactly half flat bytes: the one at 0 would sum to 38837 (PCM), the
    // one at 64 sums to over 50000 (ADPCM).
    const Bytes halfFlat = Bytes(512, '\0') + repeated("\x01\x4d", 512) + repeated("\x01\xf1", 64)
        + Bytes(960, char(0x80));
    const struct {
        const char* what;
        Bytes content;
        VoxGuess guess;
    } cases[] = {
        {"statistic past a window exactly half flat", halfFlat, VoxGuess::Adpcm},
        {"PCM silence", Bytes(1024, char(0x80)), VoxGuess::Pcm},
        {"PCM dither", repeated("\x80\x7f\x80\x81\x81\x80", 4096), VoxGuess::Pcm},
        {"ADPCM silence", Bytes(1024, char(0x08)), VoxGuess::Adpcm},
        {"a window of PCM's idle alone outweighs less of ADPCM's",
         repeated("\x7f\x81", 1024) + Bytes(900, char(0x08)) + Bytes(124, char(0x80)), VoxGuess::Pcm},
        {"ADPCM silence the other way round", Bytes(1024, char(0x88)), VoxGuess::Adpcm},
        {"zeros: the statistic", Bytes(4096, '\0'), VoxGuess::Pcm},
        // Half idle bytes is idle: judged by its idle bytes, ADPCM's; one less sounds, and the
        // sound decodes to the limits.
        {"exactly half idle", halfIdle, VoxGuess::Adpcm},
        {"one less than half idle", lessThanHalfIdle, VoxGuess::Pcm},
        // Windows of 0x00 and 0x80 hold no idle byte of one kind alone: the statistic decides.
        {"sum 40000", blockWithSum(40000), VoxGuess::Pcm},
        {"sum 40001", blockWithSum(40001), VoxGuess::Adpcm},
        // Random bytes read as codes sit at the limits as often as PCM does.
        {"random bytes", noisy(4096), VoxGuess::Pcm},
        {"ADPCM of random samples", encoded(noisy(8192)), VoxGuess::Adpcm},
        {"ADPCM of random samples after 256 KiB of silence", Bytes(262144, char(0x08)) + encoded(noisy(8192)),
         VoxGuess::Adpcm},
        {"four bytes", "abcd", VoxGuess::Adpcm},
        {"1023 equal bytes", Bytes(1023, char(0x80)), VoxGuess::Adpcm},
        {"RIF and more", "RIFX" + Bytes(1020, char(0x80)), VoxGuess::Pcm},
        {"RIFF", wav8(Bytes(3000, char(0x80))), VoxGuess::Riff},
    };
    const int before = openDescriptors();
    for (const auto& c : cases) {
        writeFile(path("f.vox"), c.content);
        VoxGuess guess = VoxGuess::Riff;
        const Result result = grisp::classifyVox(path("f.vox"), guess);
        EXPECT_TRUE(result.ok()) << c.what << ": " << describe(result);
        EXPECT_EQ(guess, c.guess) << c.what;
        EXPECT_EQ(openDescriptors(), before) << c.what;
    }
}

// Speech from a synthesiser at 8000 samples per second, 8-bit unsigned: what prompts hold.
Bytes speech(const std::string& folder)
{
    const std::string raw = folder + "/speech.raw";
    const std::string command = "espeak-ng -w " + folder + "/speech.wav 'Please leave a message after the tone' && sox "
        + folder + "/speech.wav -r 8000 -c 1 -b 8 -e unsigned-integer -t raw " + raw;
    if (std::system(command.c_str()) != 0) return {};
    return readFile(raw).value_or(Bytes());
}

// Digital silence at the start says nothing about the kind: the guess looks past it, to the
// speech, however long the silence (up to 256 KiB) and whether a click comes first.
TEST_F(ClassifyVoxTest, LeadingSilenceIsLookedPast)
{
    if (std::system("command -v espeak-ng >/dev/null && command -v sox >/dev/null") != 0)
        GTEST_SKIP() << "espeak-ng and sox are needed for speech";
    const Bytes words = speech(path("."));
    ASSERT_GT(words.size(), 8000u);
    for (const double seconds : {0.2, 1.0, 8.0}) {
        const Bytes samples = Bytes(static_cast<size_t>(seconds * 8000), char(0x80)) + words;
        const Bytes click = Bytes(6, char(0xF0)) + Bytes(6, char(0x10)) + samples;
        const struct {
            const char* what;
            Bytes content;
            VoxGuess guess;
        } cases[] = {
            {"PCM", samples, VoxGuess::Pcm},
            {"ADPCM", encoded(samples), VoxGuess::Adpcm},
            {"PCM after a click", click, VoxGuess::Pcm},
            {"ADPCM after a click", encoded(click), VoxGuess::Adpcm},
        };
        for (const auto& c : cases) {
            writeFile(path("f.vox"), c.content);
            VoxGuess guess = VoxGuess::Riff;
            ASSERT_TRUE(grisp::classifyVox(path("f.vox"), guess).ok());
            EXPECT_EQ(guess, c.guess) << c.what << " after " << seconds << " s of silence";
        }
    }
}

TEST_F(ClassifyVoxTest, ShortFilesAreNeverRiffEvenAfterARiffFile)
{
    writeFile(path("a.wav"), wav8(Bytes(100, char(0x80))));
    for (const char* content : {"", "R", "RI", "RIF"}) {
        VoxGuess guess = VoxGuess::Pcm;
        ASSERT_TRUE(grisp::classifyVox(path("a.wav"), guess).ok());
        ASSERT_EQ(guess, VoxGuess::Riff);
        writeFile(path("short.vox"), content);
        EXPECT_TRUE(grisp::classifyVox(path("short.vox"), guess).ok());
        EXPECT_EQ(guess, VoxGuess::Adpcm) << '"' << content << '"';
    }
}

TEST_F(ClassifyVoxTest, FileErrorsAreResultsNamingTheFile)
{
    std::filesystem::create_directory(path("folder.vox"));
    const struct {
        std::string file;
        int code;
        const char* text;
    } cases[] = {
        {path("missing.vox"), 2, "File not found"},
        {path("no/such/folder/a.vox"), 3, "Path not found"},
        {path("folder.vox"), 5, "File access denied"},
    };
    for (const auto& c : cases) {
        VoxGuess guess = VoxGuess::Pcm;
        const Result result = grisp::classifyVox(c.file, guess);
        EXPECT_EQ(result.kind(), Result::Kind::InOut) << c.text;
        EXPECT_EQ(result.code(), c.code) << c.text;
        EXPECT_EQ(result.text(), c.text);
        EXPECT_EQ(result.file(), c.file);
        EXPECT_EQ(guess, VoxGuess::Pcm) << c.text;
    }
}

} // namespace

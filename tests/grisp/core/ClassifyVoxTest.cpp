// The file-kind guess of the core on real files.
#include "ClassifyVox.h"
#include "CoreFixture.h"

#include <cstdlib>

using namespace coretest;
using grisp::Result;
using grisp::VoxGuess;

namespace {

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

// Text, as a file of notes or a log misnamed .vox holds it.
Bytes text(size_t size)
{
    const Bytes line = "Call 0412 at 14:02, caller left no message; transferred to the queue (ext. 221).\n";
    return repeated(line, size);
}

TEST_F(ClassifyVoxTest, GuessBoundaries)
{
    const struct {
        const char* what;
        Bytes content;
        VoxGuess guess;
    } cases[] = {
        // Digital silence is the silence of the coding whose silence those bytes are.
        {"PCM silence", Bytes(1024, char(0x80)), VoxGuess::Pcm},
        {"ADPCM silence", Bytes(1024, char(0x08)), VoxGuess::Adpcm},
        {"ADPCM silence the other way round", Bytes(1024, char(0x88)), VoxGuess::Adpcm},
        {"mu-law silence", repeated("\xff\xff\x7f\xff", 2048), VoxGuess::Ulaw},
        {"A-law silence", repeated("\xd5\x55", 2048), VoxGuess::Alaw},
        {"16-bit silence", Bytes(4096, '\0'), VoxGuess::Sln},
        {"PCM dither", repeated("\x80\x7f\x80\x81\x81\x80", 4096), VoxGuess::Pcm},
        // Bytes of no known kind.
        {"random bytes", noisy(4096), VoxGuess::Unknown},
        {"random bytes, a few hundred", noisy(300), VoxGuess::Unknown},
        {"text", text(6000), VoxGuess::Unknown},
        {"ADPCM of random samples", encoded(noisy(8192)), VoxGuess::Adpcm},
        {"ADPCM of random samples after 256 KiB of silence", Bytes(262144, char(0x08)) + encoded(noisy(8192)),
         VoxGuess::Adpcm},
        // Too short to tell: ADPCM, as the conversions take it; from 64 bytes the bytes decide.
        {"empty", "", VoxGuess::Adpcm},
        {"four bytes", "abcd", VoxGuess::Adpcm},
        {"63 bytes of PCM silence", Bytes(63, char(0x80)), VoxGuess::Adpcm},
        {"64 bytes of PCM silence", Bytes(64, char(0x80)), VoxGuess::Pcm},
        {"1023 bytes of PCM silence", Bytes(1023, char(0x80)), VoxGuess::Pcm},
        {"RIFF", wav8(Bytes(3000, char(0x80))), VoxGuess::Riff},
    };
    const int before = openDescriptors();
    for (const auto& c : cases) {
        writeFile(path("f.vox"), c.content);
        VoxGuess guess = VoxGuess::Riff;
        const Result result = grisp::classifyVox(path("f.vox"), guess);
        EXPECT_TRUE(result.ok()) << c.what << ": " << describe(result);
        EXPECT_EQ(static_cast<int>(guess), static_cast<int>(c.guess)) << c.what;
        EXPECT_EQ(openDescriptors(), before) << c.what;
    }
    // Only "RIFF" itself makes a WAV file.
    writeFile(path("f.vox"), "RIFX" + Bytes(4092, char(0x80)));
    VoxGuess guess = VoxGuess::Riff;
    ASSERT_TRUE(grisp::classifyVox(path("f.vox"), guess).ok());
    EXPECT_NE(guess, VoxGuess::Riff);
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

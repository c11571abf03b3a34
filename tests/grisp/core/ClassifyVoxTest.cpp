// The file-kind guess of the core on real files.
#include "ClassifyVox.h"
#include "CoreFixture.h"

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

TEST_F(ClassifyVoxTest, GuessBoundaries)
{
    const struct {
        const char* what;
        Bytes content;
        VoxGuess guess;
    } cases[] = {
        {"PCM silence", Bytes(1024, char(0x80)), VoxGuess::Pcm},
        {"ADPCM silence", Bytes(1024, char(0x08)), VoxGuess::Pcm},
        {"sum 40000", blockWithSum(40000), VoxGuess::Pcm},
        {"sum 40001", blockWithSum(40001), VoxGuess::Adpcm},
        {"noise", noisy(1024), VoxGuess::Adpcm},
        {"only the first 1024 bytes count", Bytes(1024, char(0x80)) + noisy(5000), VoxGuess::Pcm},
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

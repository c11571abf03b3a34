// How a conversion's output replaces what was there: only whole, keeping the old file's
// permission bits and links, in place where a rename would be wrong, and never beyond what RF64 holds.
#include "Conversions.h"
#include "CoreFixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace coretest;
using grisp::Result;
using grisp::VoxKind;

namespace {

class OutputSafetyTest : public CoreTest {
protected:
    // The folder's entries other than the ones named: a temporary file left behind shows here.
    std::vector<std::string> strays(std::initializer_list<std::string> known) const
    {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(folder.folder())) {
            const std::string name = entry.path().filename().string();
            if (std::find(known.begin(), known.end(), name) == known.end()) out.push_back(name);
        }
        return out;
    }
};

TEST_F(OutputSafetyTest, ReplacedFileKeepsItsModeAndLinksStay)
{
    const Bytes vox = pattern(3000);
    writeFile(path("in.vox"), vox);
    // A plain file with unusual permission bits: replaced, the bits kept.
    writeFile(path("mode.wav"), "old");
    ASSERT_EQ(::chmod(path("mode.wav").c_str(), 0640), 0);
    ASSERT_TRUE(grisp::convertVoxToWav(path("in.vox"), path("mode.wav"), {8000, VoxKind::Pcm}).ok());
    struct stat st {};
    ASSERT_EQ(::stat(path("mode.wav").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(readFile(path("mode.wav"))->substr(44), vox);

    // A symbolic link: the file it names is replaced, the link stays a link.
    writeFile(path("target.wav"), "old");
    std::filesystem::create_symlink(path("target.wav"), path("link.wav"));
    ASSERT_TRUE(grisp::convertVoxToWav(path("in.vox"), path("link.wav"), {8000, VoxKind::Pcm}).ok());
    EXPECT_TRUE(std::filesystem::is_symlink(path("link.wav")));
    EXPECT_EQ(readFile(path("target.wav"))->substr(44), vox);

    // A file with another hard link is written in place, so both names see the new content.
    writeFile(path("one.vox"), "old");
    ASSERT_EQ(::link(path("one.vox").c_str(), path("two.vox").c_str()), 0);
    writeFile(path("in.wav"), wav8(vox));
    ASSERT_TRUE(grisp::convertWavToVox(path("in.wav"), path("one.vox")).ok());
    EXPECT_EQ(readFile(path("two.vox")), encoded(vox));

    EXPECT_TRUE(strays({"in.vox", "in.wav", "mode.wav", "target.wav", "link.wav", "one.vox", "two.vox"}).empty());
}

// A FIFO as output is written in place (never replaced by a file), and as its size cannot be
// known nor sought back to, the header keeps the placeholder sizes.
TEST_F(OutputSafetyTest, FifoOutputIsWrittenInPlace)
{
    const Bytes vox = pattern(5000);
    writeFile(path("in.vox"), vox);
    ASSERT_EQ(::mkfifo(path("out.wav").c_str(), 0600), 0);
    // The reading end is opened first, and the output fits the pipe's buffer.
    const int fd = ::open(path("out.wav").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    const Result result = grisp::convertVoxToWav(path("in.vox"), path("out.wav"), {8000, VoxKind::Pcm});
    Bytes received;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    EXPECT_TRUE(result.ok()) << describe(result);
    // The input's size was known, so the header is final from the start.
    EXPECT_EQ(field32(received, 40), 5000u);
    EXPECT_EQ(received.substr(44), vox);
    EXPECT_TRUE(std::filesystem::is_fifo(path("out.wav")));
}

// An output larger than even RF64's 64-bit sizes hold (a sparse input of 4 EiB at 16 bits) is
// refused before anything is written, so an existing output stays.
TEST_F(OutputSafetyTest, OutputBeyondRf64IsRefusedBeforeWriting)
{
    writeFile(path("out.wav"), "old");
    // Only some file systems hold so large a sparse file (tmpfs does, ext4 does not).
    std::string big = path("big.vox");
    writeFile(big, "");
    if (::truncate(big.c_str(), (int64_t{1} << 62) + 1) != 0) {
        std::filesystem::remove(big);
        big = "/dev/shm/grisp-sparse-" + std::to_string(::getpid()) + ".vox";
        writeFile(big, "");
        if (::truncate(big.c_str(), (int64_t{1} << 62) + 1) != 0) {
            std::filesystem::remove(big);
            GTEST_SKIP() << "no file system here holds a sparse file of 4 EiB";
        }
    }
    const Result result = grisp::convertVoxToWav(big, path("out.wav"), {8000, VoxKind::Adpcm, 16});
    std::filesystem::remove(big);
    EXPECT_EQ(describe(result), describe(Result::input("Output too large for a WAV file", path("out.wav"))));
    EXPECT_EQ(readFile(path("out.wav")), "old");
    EXPECT_TRUE(strays({"out.wav"}).empty());
}

} // namespace

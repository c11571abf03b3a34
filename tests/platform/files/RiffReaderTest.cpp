// The RIFF chunk reader: the form at the start or nothing, the walk, bounds, the pad byte, and
// holding bytes of a pipe.
#include "PlainFiles.h"
#include "RiffReader.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace plainfiles;
using platform::fourCC;

namespace {

// A test may call open several times: the same file is written anew and the same reader opened on
// it, so nothing from the previous file may remain in the reader.
class RiffReaderTest : public ::testing::Test {
protected:
    void open(const Bytes& content)
    {
        writeFile(folder.path("f.riff"), content);
        reader.open(folder.path("f.riff"));
    }
    // The ids of the chunks the walk visits, skipping each.
    std::string walk()
    {
        std::string ids;
        platform::RiffChunk chunk;
        while (reader.nextChunk(chunk)) {
            // Takes the id's four bytes as they lie in memory and adds a blank, so a walk over two
            // chunks gives a string like "abcd data ".
            ids += Bytes(reinterpret_cast<const char*>(&chunk.id), 4) + " ";
            reader.skip(chunk);
        }
        return ids;
    }
    // Declared before the reader, so the reader is destroyed first and the folder after it.
    TempFolder folder;
    platform::RiffReader reader;
};

TEST_F(RiffReaderTest, OnlyAFormAtTheStartIsTaken)
{
    platform::RiffForm form;
    // In turn: a valid form that starts only after another chunk, a form of another type, zeros,
    // and a file that ends right after its first four bytes.
    for (const Bytes& file : {chunk("junk", "1234") + riff(chunk("abcd", "1234")), riff(chunk("abcd", "1234"), "AVI "),
                              Bytes(4096, '\0'), Bytes("RIFF")}) {
        open(file);
        EXPECT_FALSE(reader.readForm(form, fourCC("WAVE")));
    }
    open(riff(chunk("abcd", "1234")));
    EXPECT_TRUE(reader.readForm(form, fourCC("WAVE")));
    EXPECT_FALSE(form.rf64);
    // Sizes in ds64 are 64 bits wide, low half first. The second pair is the data size: 0x12345678
    // with a high half of 1 gives 0x112345678. The data chunk itself holds 2 bytes, so the
    // expected value can come only from ds64.
    Bytes rf64 = riff(chunk("ds64", le32(0) + le32(0) + le32(0x12345678) + le32(1) + le32(0) + le32(0) + le32(0))
                      + chunk("data", "12"));
    rf64.replace(0, 4, "RF64");
    open(rf64);
    ASSERT_TRUE(reader.readForm(form, fourCC("WAVE")));
    EXPECT_TRUE(form.rf64);
    EXPECT_EQ(form.dataSize, 0x112345678u);
}

TEST_F(RiffReaderTest, ReadsAreBoundedByTheChunkAndSkipsPassThePadByte)
{
    open(riff(chunk("abcd", "odd") + chunk("efgh", "12345678")));
    platform::RiffForm form;
    ASSERT_TRUE(reader.readForm(form, fourCC("WAVE")));
    platform::RiffChunk first, second;
    ASSERT_TRUE(reader.nextChunk(first));
    EXPECT_EQ(first.size, 3u);
    reader.enter(first);
    char buffer[64] = {};
    // Asks for 64 bytes and gets the chunk's 3; the pad byte after them is not handed out as data.
    EXPECT_EQ(reader.read(buffer, 64), 3);
    EXPECT_EQ(Bytes(buffer, 3), "odd");
    EXPECT_EQ(reader.read(buffer, 64), 0);
    // The chunk is already read to its end, yet the skip is still needed to pass the pad byte;
    // otherwise the next header would be read one byte early.
    reader.skip(first);
    ASSERT_TRUE(reader.nextChunk(second));
    EXPECT_EQ(second.id, fourCC("efgh"));
    reader.enter(second);
    EXPECT_EQ(reader.read(buffer, 5), 5);
    // Bounded by what is left of the chunk, not by its size: 8 - 5 = 3.
    EXPECT_EQ(reader.read(buffer + 5, 64), 3);
    EXPECT_EQ(Bytes(buffer, 8), "12345678");
    reader.skip(second);
    EXPECT_FALSE(reader.nextChunk(second));
}

TEST_F(RiffReaderTest, HugeSizesEndAtTheEndOfTheFile)
{
    // The header claims nearly 4 GB and 2 bytes follow. Taken as a signed 32-bit number the size
    // would be -16, so a skip that lost the width would go backwards instead of to the end.
    Bytes file = riff(Bytes("abcd") + le32(0xFFFFFFF0) + "xy");
    open(file);
    platform::RiffForm form;
    ASSERT_TRUE(reader.readForm(form, fourCC("WAVE")));
    platform::RiffChunk found;
    ASSERT_TRUE(reader.nextChunk(found));
    reader.enter(found);
    char buffer[16];
    EXPECT_EQ(reader.read(buffer, 16), 2);
    reader.skip(found);
    EXPECT_FALSE(reader.nextChunk(found));
}

// A missing pad byte is judged by where the chunks then lead, whatever the bytes that follow
// look like: a chunk of zeros, and a next chunk whose id and size look like letters.
TEST_F(RiffReaderTest, MissingPadByteIsJudgedByWhereTheChunksLead)
{
    const Bytes zeros(300, '\0');
    const Bytes letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (const Bytes& data : {zeros, letters}) {
        for (bool padded : {true, false}) {
            Bytes odd = chunk("abcd", "odd");
            if (!padded) odd.pop_back();
            // Without the pad byte, a reader that assumes one starts a byte late. With the 300
            // zeros (0x12C) it would see the id "ata," and the size 1, which looks harmless; with
            // the 62 letters it would see "ata>" and 0x41000000.
            open(riff(odd + chunk("data", data) + chunk("LIST", "xyz")));
            platform::RiffForm form;
            ASSERT_TRUE(reader.readForm(form, fourCC("WAVE")));
            EXPECT_EQ(walk(), "abcd data LIST ") << "padded " << padded << ", data of " << data.size();
        }
    }
}

// A file's walk takes every chunk that fits it, however many; a pipe that sends empty chunks for
// ever ends its walk after PipeChunkBytes of them.
TEST_F(RiffReaderTest, TheWalkTakesEveryChunkOfAFileAndEndsOnAnEndlessPipe)
{
    const auto count = [&] {
        platform::RiffForm form;
        EXPECT_TRUE(reader.readForm(form, fourCC("WAVE")));
        int64_t chunks = 0;
        platform::RiffChunk chunk;
        while (reader.nextChunk(chunk)) {
            reader.skip(chunk);
            ++chunks;
        }
        return chunks;
    };
    open(riff(Bytes(8 * 10000, '\0')));
    EXPECT_EQ(count(), 10000);

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const auto broken = std::signal(SIGPIPE, SIG_IGN); // the writer meets the closed pipe
    std::thread writer([&] {
        const Bytes header = riff({});
        const Bytes zeros(64 * 1024, '\0');
        if (::write(fds[1], header.data(), header.size()) != static_cast<ssize_t>(header.size())) return;
        while (::write(fds[1], zeros.data(), zeros.size()) > 0) {
        }
    });
    reader.open(ByteFile::adopt(fds[0]));
    EXPECT_EQ(count(), platform::RiffReader::PipeChunkBytes / 8);
    reader.close(); // the writer's next write fails
    writer.join();
    ::close(fds[1]);
    std::signal(SIGPIPE, broken);
}

// From a pipe, bytes held from a position can be read again after reading far past them.
TEST_F(RiffReaderTest, APipeGoesBackToHeldBytes)
{
    Bytes content(3 * 1024 * 1024 + 17, '\0');
    // The product alone repeats every 256 bytes; the added term changes with each 4096, so bytes
    // taken from a neighbouring block do not compare equal.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 13 + (i >> 12));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // A thread of its own, because a pipe holds far less than 3 MB and the writing would block
    // before anything was read. Closing the write end afterwards is what lets the reader see the
    // end.
    std::thread writer([&] {
        for (size_t at = 0; at < content.size();) {
            const ssize_t n = ::write(fds[1], content.data() + at, content.size() - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        ::close(fds[1]);
    });
    reader.open(ByteFile::adopt(fds[0]));
    EXPECT_FALSE(reader.canSeek());
    // Has to come before the move: a pipe cannot be read twice, so the reader must know from where
    // to keep bytes while it passes over them.
    reader.hold(100);
    reader.moveTo(content.size() - 7);
    char tail[16];
    EXPECT_EQ(reader.read(tail, 16), 7);
    EXPECT_EQ(Bytes(tail, 7), content.substr(content.size() - 7));
    reader.moveTo(100);
    Bytes again(content.size() - 100, '\0');
    // Everything from 100 to the end in one read, the 7 bytes read before included.
    EXPECT_EQ(reader.read(again.data(), static_cast<int>(again.size())), static_cast<int>(again.size()));
    EXPECT_EQ(again, content.substr(100));
    EXPECT_FALSE(reader.holdExceeded());
    // The thread uses content and fds by reference, so it has to finish before they go out of
    // scope.
    writer.join();
}

TEST_F(RiffReaderTest, MissingFileThrowsItsError)
{
    EXPECT_THROW(reader.open(folder.path("missing")), EInOutError);
    EXPECT_THROW(reader.open(folder.path("")), EInOutError);
}

} // namespace

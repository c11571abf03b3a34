// The RIFF chunk reader: searches, bounds and the pad byte.
#include "PlainFiles.h"
#include "Riff.h"

#include <gtest/gtest.h>

using namespace plainfiles;
using platform::fourCC;

namespace {

class RiffReaderTest : public ::testing::Test {
protected:
    bool open(const Bytes& content)
    {
        writeFile(folder.path("f.riff"), content);
        return reader.open(folder.path("f.riff"));
    }
    TempFolder folder;
    platform::RiffReader reader;
};

TEST_F(RiffReaderTest, ReadsAreBoundedByTheChunkAndAscentSkipsThePadByte)
{
    ASSERT_TRUE(open(riff(chunk("abcd", "odd") + chunk("efgh", "12345678"))));
    platform::RiffChunk form, first, second;
    ASSERT_TRUE(reader.descendRiff(form, fourCC("WAVE")));
    ASSERT_TRUE(reader.descendChunk(first, &form, fourCC("abcd")));
    EXPECT_EQ(first.size, 3u);
    char buffer[64] = {};
    EXPECT_EQ(reader.read(buffer, 64), 3);
    EXPECT_EQ(Bytes(buffer, 3), "odd");
    EXPECT_EQ(reader.read(buffer, 64), 0);
    reader.ascend(first);
    ASSERT_TRUE(reader.descendChunk(second, &form, fourCC("efgh")));
    EXPECT_EQ(reader.read(buffer, 5), 5);
    EXPECT_EQ(reader.read(buffer + 5, 64), 3);
    EXPECT_EQ(Bytes(buffer, 8), "12345678");
    reader.ascend(second);
    platform::RiffChunk none;
    EXPECT_FALSE(reader.descendChunk(none, &form, fourCC("abcd"))); // searches forward only
}

TEST_F(RiffReaderTest, SearchStaysInsideTheParent)
{
    // The form declares only its first chunk; the second lies outside it.
    Bytes file = riff(chunk("abcd", "1234")) + chunk("efgh", "5678");
    ASSERT_TRUE(open(file));
    platform::RiffChunk form, found;
    ASSERT_TRUE(reader.descendRiff(form, fourCC("WAVE")));
    EXPECT_FALSE(reader.descendChunk(found, &form, fourCC("efgh")));
}

TEST_F(RiffReaderTest, LaterFormIsFoundPastAnotherOne)
{
    ASSERT_TRUE(open(riff(chunk("abcd", "1234"), "AVI ") + riff(chunk("efgh", "5678"))));
    platform::RiffChunk form, found;
    ASSERT_TRUE(reader.descendRiff(form, fourCC("WAVE")));
    ASSERT_TRUE(reader.descendChunk(found, &form, fourCC("efgh")));
    char buffer[4];
    EXPECT_EQ(reader.read(buffer, 4), 4);
    EXPECT_EQ(Bytes(buffer, 4), "5678");
}

TEST_F(RiffReaderTest, HugeSizesEndAtTheEndOfTheFile)
{
    Bytes file = riff(Bytes("abcd") + le32(0xFFFFFFF0) + "xy");
    file.replace(4, 4, le32(0xFFFFFFFF));
    ASSERT_TRUE(open(file));
    platform::RiffChunk form, found;
    ASSERT_TRUE(reader.descendRiff(form, fourCC("WAVE")));
    ASSERT_TRUE(reader.descendChunk(found, &form, fourCC("abcd")));
    char buffer[16];
    EXPECT_EQ(reader.read(buffer, 16), 2);
    reader.ascend(found);
    EXPECT_FALSE(reader.descendChunk(found, &form, fourCC("efgh")));
    EXPECT_EQ(reader.read(buffer, 16), 0);
}

// Long chunks read in small pieces across the reader's buffer, with a skipped chunk between.
TEST_F(RiffReaderTest, LongChunksReadInPiecesMatchTheFile)
{
    Bytes first(150001, '\0'), second(70000, '\0');
    for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<char>(i * 7);
    for (size_t i = 0; i < second.size(); ++i) second[i] = static_cast<char>(i * 13 + 1);
    ASSERT_TRUE(open(riff(chunk("skip", first) + chunk("long", second))));
    platform::RiffChunk form, found;
    ASSERT_TRUE(reader.descendRiff(form, fourCC("WAVE")));
    ASSERT_TRUE(reader.descendChunk(found, &form, fourCC("long")));
    Bytes read;
    char buffer[2048];
    int n;
    while ((n = reader.read(buffer, sizeof buffer)) > 0) read.append(buffer, n);
    EXPECT_EQ(read, second);
}

TEST_F(RiffReaderTest, MissingFileDoesNotOpen)
{
    EXPECT_FALSE(reader.open(folder.path("missing")));
    platform::RiffChunk form;
    EXPECT_FALSE(reader.descendRiff(form, fourCC("WAVE")));
}

} // namespace

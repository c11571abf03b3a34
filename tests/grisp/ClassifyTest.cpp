// The file-kind guess on real files.
#include "ByteFile.h"
#include "ReadOnlyFile.h"
#include "TGrisper.h"
#include "TestFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testfiles;

namespace {

// 1024 bytes whose neighbouring differences add up to exactly sum (sum >= 1023 * 39).
QByteArray blockWithSum(int sum)
{
    QByteArray block(1024, '\0');
    for (int i = 1; i < 1024; i += 2) block[i] = 39;
    block[1023] = static_cast<char>(39 + sum - 1023 * 39);
    return block;
}

QByteArray noisy(int size)
{
    QByteArray out(size, '\0');
    uint32_t x = 12345;
    for (char& c : out) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

class ClassifyTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
    TGrisper grisper;
};

TEST_F(ClassifyTest, GuessBoundaries)
{
    struct Case {
        const char* what;
        QByteArray content;
        playmodes kind;
    };
    const Case cases[] = {
        {"PCM silence", QByteArray(1024, char(0x80)), VT_PCM},
        {"ADPCM silence", QByteArray(1024, char(0x08)), VT_PCM},
        {"sum 40000", blockWithSum(40000), VT_PCM},
        {"sum 40001", blockWithSum(40001), VT_ADPCM},
        {"noise", noisy(1024), VT_ADPCM},
        {"only the first 1024 bytes count", QByteArray(1024, char(0x80)) + noisy(5000), VT_PCM},
        {"four bytes", QByteArray("abcd"), VT_ADPCM},
        {"1023 equal bytes", QByteArray(1023, char(0x80)), VT_ADPCM},
        {"RIF and more", QByteArray("RIFX") + QByteArray(1020, char(0x80)), VT_PCM},
    };
    for (const Case& c : cases) {
        writeAll(path("f.vox"), c.content);
        playmodes kind = VT_EURISTIC;
        EXPECT_TRUE(grisper.Classify(path("f.vox"), kind)) << c.what;
        EXPECT_EQ(kind, c.kind) << c.what;
    }
}

TEST_F(ClassifyTest, RiffFileIsRefusedAndClosed)
{
    writeAll(path("a.wav"), wav(format(1, 1, 8), QByteArray(3000, char(0x80))));
    const int before = openDescriptors();
    playmodes kind = VT_PCM;
    EXPECT_FALSE(grisper.Classify(path("a.wav"), kind));
    EXPECT_EQ(kind, VT_PCM);
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(ClassifyTest, ShortFilesAreNeverRiffEvenAfterARiffFile)
{
    writeAll(path("a.wav"), wav(format(1, 1, 8), QByteArray(100, char(0x80))));
    for (const char* content : {"", "R", "RI", "RIF"}) {
        playmodes kind = VT_PCM;
        ASSERT_FALSE(grisper.Classify(path("a.wav"), kind));
        writeAll(path("short.vox"), QByteArray(content));
        EXPECT_TRUE(grisper.Classify(path("short.vox"), kind)) << '"' << content << '"';
        EXPECT_EQ(kind, VT_ADPCM);
    }
}

TEST_F(ClassifyTest, MissingFileIsFileNotFound)
{
    playmodes kind = VT_PCM;
    try {
        grisper.Classify(path("missing.vox"), kind);
        FAIL() << "no error";
    } catch (const EInOutError& error) {
        EXPECT_STREQ(error.what(), "File not found");
    }
    EXPECT_EQ(kind, VT_PCM);
}

TEST_F(ClassifyTest, ReadOnlyFileIsGuessed)
{
    writeAll(path("ro.vox"), QByteArray(2048, char(0x80)));
    ReadOnlyFile readOnly(path("ro.vox"));
    if (!readOnly.ok()) GTEST_SKIP() << "cannot make a file read-only for this user here";
    playmodes kind = VT_ADPCM;
    EXPECT_TRUE(grisper.Classify(path("ro.vox"), kind));
    EXPECT_EQ(kind, VT_PCM);
}

} // namespace

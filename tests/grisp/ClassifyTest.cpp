// TGrisper::Classify on real files: the guess reaches its callers as a kind, a refusal or an
// I/O error (the guess itself is tested on the core).
#include "ByteFile.h"
#include "ReadOnlyFile.h"
#include "TGrisper.h"
#include "TestFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testfiles;

namespace {

class ClassifyTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
    TGrisper grisper;
};

TEST_F(ClassifyTest, RiffFileIsRefusedAndClosed)
{
    writeAll(path("a.wav"), wav(format(1, 1, 8), QByteArray(3000, char(0x80))));
    const int before = openDescriptors();
    playmodes kind = VT_PCM;
    EXPECT_FALSE(grisper.Classify(path("a.wav"), kind));
    EXPECT_EQ(kind, VT_PCM);
    EXPECT_EQ(openDescriptors(), before);
}

// Every kind the guess names reaches the caller as a play mode of its own, bytes of no known kind
// as VT_UNKNOWN.
TEST_F(ClassifyTest, EveryKindIsReported)
{
    QByteArray notes;
    while (notes.size() < 5000) notes += "Prompt 7 was recorded again on Tuesday.\n";
    const struct {
        const char* name;
        QByteArray bytes;
        playmodes kind;
    } cases[] = {
        {"p.vox", QByteArray(2048, char(0x80)), VT_PCM},
        {"d.vox", QByteArray(2048, char(0x08)), VT_ADPCM},
        {"u.vox", QByteArray(2048, char(0xFF)), VT_ULAW},
        {"a.vox", QByteArray("\xd5\x55").repeated(1024), VT_ALAW},
        {"s.vox", QByteArray(4096, '\0'), VT_SLN},
        {"t.vox", notes, VT_UNKNOWN},
    };
    for (const auto& c : cases) {
        writeAll(path(c.name), c.bytes);
        playmodes kind = VT_EURISTIC;
        EXPECT_TRUE(grisper.Classify(path(c.name), kind)) << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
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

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

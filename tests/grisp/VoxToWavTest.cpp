// TGrisper::VoxToWav on real files: its play modes, its messages and its I/O errors (the
// conversion itself is tested on the core).
#include "Adpcm.h"
#include "ByteFile.h"
#include "ReadOnlyFile.h"
#include "TGrisper.h"
#include "TestFiles.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

using namespace testfiles;

namespace {

// Writes small VOX and WAV inputs into a temporary directory, runs VoxToWav on them and compares
// what follows the 44-byte WAV header with the input itself or with a separate decode. Refused
// conversions are read from the message recorder, while I/O failures are caught as EInOutError.
// The descriptor count, taken once the inputs are written, shows whether a failed call left a file
// open. The generated bytes repeat only after 2048, so a shifted or dropped block would show in a
// comparison.
QByteArray pattern(int size)
{
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i) out[i] = static_cast<char>((i * 37 + (i >> 3)) & 0xFF);
    return out;
}

// The whole file decoded as one stream from the initial state.
QByteArray decoded(const QByteArray& vox)
{
    // Each ADPCM byte holds two samples, so 1200 bytes decode to 2400.
    QByteArray out(2 * vox.size(), '\0');
    AdpcmState state;
    DecodeBlock(reinterpret_cast<const uint8_t*>(vox.constData()), reinterpret_cast<uint8_t*>(out.data()), state,
                static_cast<int32_t>(vox.size()));
    return out;
}

// The fixture is built anew for each test, so a type set with setVoxType in one does not reach the
// next, and a test that sets none runs with the component's initial type.
class VoxToWavTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    TGrisper grisper;
    MessageRecorder recorder;
};

TEST_F(VoxToWavTest, GuessingModeTakesTheGuessedKind)
{
    const QByteArray pcm(3000, char(0x80));
    writeAll(path("pcm.vox"), pcm);
    grisper.VoxToWav(path("pcm.vox"), path("pcm.wav"), 8000);
    EXPECT_EQ(readAll(path("pcm.wav")).mid(44), pcm);

    // The literal has no zero byte, which would end it early in this constructor; 6 bytes repeated
    // 200 times give 1200.
    const QByteArray adpcm = QByteArray("\x08\x08\x19\x91\x08\x88").repeated(200); // quiet ADPCM
    writeAll(path("adpcm.vox"), adpcm);
    grisper.VoxToWav(path("adpcm.vox"), path("adpcm.wav"), 8000);
    EXPECT_EQ(readAll(path("adpcm.wav")).mid(44), decoded(adpcm));
}

TEST_F(VoxToWavTest, RiffInputInGuessingModeIsRefused)
{
    writeAll(path("in.wav"), wav(format(1, 1, 8), pattern(100)));
    const int before = openDescriptors();
    grisper.VoxToWav(path("in.wav"), path("out.wav"), 8000);
    EXPECT_EQ(recorder.messages, QStringList{"Input file is not a dialogic kind VOX"});
    EXPECT_FALSE(QFile::exists(path("out.wav")));
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(VoxToWavTest, OutputThatIsTheInputIsRefused)
{
    const QByteArray vox = pattern(3000);
    writeAll(path("call.wav"), vox);
    ASSERT_TRUE(QFile::link(path("call.wav"), path("link.wav")));
    grisper.setVoxType(VT_ADPCM);
    // The same file under three names: its own path, a path with a redundant "/./" and a symbolic
    // link. Comparing path strings would catch only the first. The input is read back after each
    // attempt, since opening it for output would have emptied it.
    for (const QString& output : {path("call.wav"), dir.path() + "/./call.wav", path("link.wav")}) {
        grisper.VoxToWav(path("call.wav"), output, 8000);
        EXPECT_EQ(readAll(path("call.wav")), vox) << qPrintable(output);
    }
    EXPECT_EQ(recorder.messages, QStringList(3, "Output file is the input file"));
}

TEST_F(VoxToWavTest, ReadOnlyVoxIsConverted)
{
    const QByteArray vox = QByteArray("\x08\x08\x19\x91\x08\x88").repeated(400); // quiet ADPCM
    writeAll(path("ro.vox"), vox);
    ReadOnlyFile readOnly(path("ro.vox"));
    // A user such as root can write in spite of the file mode, and the test would then prove
    // nothing.
    if (!readOnly.ok()) GTEST_SKIP() << "cannot make a file read-only for this user here";
    grisper.VoxToWav(path("ro.vox"), path("out.wav"), 8000);
    EXPECT_EQ(readAll(path("out.wav")).mid(44), decoded(vox));
}

TEST_F(VoxToWavTest, FileErrorsAreThrownAndLeaveNoFileOpen)
{
    writeAll(path("in.vox"), pattern(5000));
    grisper.setVoxType(VT_ADPCM);
    const struct {
        QString input, output;
        const char* error;
    } cases[] = {
        {path("missing.vox"), path("out.wav"), "File not found"},
        {path("in.vox"), path("no/such/folder/out.wav"), "Path not found"},
        {path("in.vox"), QStringLiteral("/dev/full"), "Disk full"},
    };
    const int before = openDescriptors();
    for (const auto& c : cases) {
        try {
            grisper.VoxToWav(c.input, c.output, 8000);
            ADD_FAILURE() << "no error for " << c.error;
        } catch (const EInOutError& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
        EXPECT_EQ(openDescriptors(), before) << c.error;
    }
    EXPECT_FALSE(QFile::exists(path("out.wav")));
    EXPECT_TRUE(recorder.messages.isEmpty());
}

// Another program reads the written file as 8-bit mono at the given rate with every frame.
TEST_F(VoxToWavTest, WrittenWavIsReadByAnotherProgram)
{
    const QString soxi = QStandardPaths::findExecutable(QStringLiteral("soxi"));
    if (soxi.isEmpty()) GTEST_SKIP() << "soxi is not installed";
    writeAll(path("in.vox"), pattern(3001));
    grisper.setVoxType(VT_ADPCM);
    // 6000 differs from the 8000 used elsewhere, so a fixed rate in the header would show.
    grisper.VoxToWav(path("in.vox"), path("out.wav"), 6000);
    auto ask = [&](const char* option) {
        QProcess process;
        process.start(soxi, {QString::fromLatin1(option), path("out.wav")});
        process.waitForFinished();
        return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    };
    EXPECT_EQ(ask("-r"), "6000");
    EXPECT_EQ(ask("-c"), "1");
    EXPECT_EQ(ask("-b"), "8");
    // 3001 bytes of two samples each.
    EXPECT_EQ(ask("-s"), "6002");
    EXPECT_EQ(ask("-e"), "Unsigned Integer PCM");
}

} // namespace

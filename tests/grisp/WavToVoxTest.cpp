// TGrisper::WavToVox on real files: input problems shown as messages, file errors thrown (the
// conversion itself, with every input problem, is tested on the core).
#include "Adpcm.h"
#include "ByteFile.h"
#include "TGrisper.h"
#include "TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utility>

using namespace testfiles;

namespace {

QByteArray encoded(const QByteArray& samples)
{
    QByteArray out(samples.size() / 2, '\0');
    AdpcmState state;
    EncodeBlock(reinterpret_cast<const uint8_t*>(samples.constData()), reinterpret_cast<uint8_t*>(out.data()), state,
                static_cast<int32_t>(samples.size()));
    return out;
}

QByteArray ramp(int size, int step = 7)
{
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i) out[i] = static_cast<char>((128 + i * step) & 0xFF);
    return out;
}

class WavToVoxTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    // Converts the WAV bytes and returns the VOX file's bytes.
    QByteArray convert(const QByteArray& wavFile)
    {
        writeAll(path("in.wav"), wavFile);
        QFile::remove(path("out.vox"));
        grisper.WavToVox(path("in.wav"), path("out.vox"));
        return readAll(path("out.vox"));
    }

    QTemporaryDir dir;
    TGrisper grisper;
    MessageRecorder recorder;
};

TEST_F(WavToVoxTest, WavWrittenByVoxToWavEncodesBack)
{
    const QByteArray samples = ramp(4096);
    writeAll(path("in.vox"), samples);
    grisper.setVoxType(VT_PCM);
    grisper.VoxToWav(path("in.vox"), path("mid.wav"), 8000);
    grisper.WavToVox(path("mid.wav"), path("out.vox"));
    const QByteArray vox = readAll(path("out.vox"));
    EXPECT_EQ(vox.size(), 2048);
    EXPECT_EQ(vox, encoded(samples));
    EXPECT_TRUE(recorder.messages.isEmpty());
}

// Each input problem the core finds is one message box, with no exception and no output file.
TEST_F(WavToVoxTest, InputProblemsAreShownAndCreateNothing)
{
    const int before = openDescriptors();
    for (const auto& [file, message] : {std::pair{QByteArray("RIFX") + QByteArray(100, 'x'), "This is not a WAVE file."},
                                        std::pair{wav(format(1, 1, 8), {}), "no data"},
                                        std::pair{wav(format(2, 1, 4), ramp(100)), "Unsupported WAVE format"}}) {
        recorder.messages.clear();
        EXPECT_TRUE(convert(file).isNull()) << message;
        EXPECT_FALSE(QFile::exists(path("out.vox"))) << message;
        EXPECT_EQ(recorder.messages, QStringList{message});
        EXPECT_EQ(openDescriptors(), before) << message;
    }
    recorder.messages.clear();
    grisper.WavToVox(path("missing.wav"), path("out.vox"));
    EXPECT_EQ(recorder.messages, QStringList{"Could not open"});
    EXPECT_FALSE(QFile::exists(path("out.vox")));
}

TEST_F(WavToVoxTest, OutputThatIsTheInputIsRefused)
{
    const QByteArray file = wav(format(1, 1, 8), ramp(3000));
    writeAll(path("call.vox"), file);
    grisper.WavToVox(path("call.vox"), dir.path() + "//call.vox");
    EXPECT_EQ(recorder.messages, QStringList{"Output file is the input file"});
    EXPECT_EQ(readAll(path("call.vox")), file);
}

TEST_F(WavToVoxTest, FileErrorsAreThrownAndLeaveNoFileOpen)
{
    writeAll(path("in.wav"), wav(format(1, 1, 8), ramp(5000)));
    const int before = openDescriptors();
    for (const auto& [output, text] : {std::pair{path("no/folder/out.vox"), "Path not found"},
                                       std::pair{QStringLiteral("/dev/full"), "Disk full"}}) {
        try {
            grisper.WavToVox(path("in.wav"), output);
            ADD_FAILURE() << "no error for " << text;
        } catch (const EInOutError& error) {
            EXPECT_STREQ(error.what(), text);
        }
        EXPECT_EQ(openDescriptors(), before) << text;
    }
}

} // namespace

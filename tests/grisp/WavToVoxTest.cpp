// TGrisper::WavToVox on real files: input problems shown as messages, file errors thrown (the
// conversion itself, with every input problem, is tested on the core).
#include "Adpcm.h"
#include "ByteFile.h"
#include "TGrisper.h"
#include "TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdlib>
#include <utility>

using namespace testfiles;

namespace {

// The reference the tests compare against: the 8-bit samples coded in one EncodeBlock call from a
// fresh state, two samples to a byte. Empty input gives empty output.
QByteArray encoded(const QByteArray& given)
{
    // An odd last sample is coded twice over: its code, then the code it gets once more.
    const QByteArray samples = given.size() % 2 ? given + given.back() : given;
    // The size is even by now, so the division loses nothing: 5 samples become 6 and make 3 bytes.
    QByteArray out(samples.size() / 2, '\0');
    AdpcmState state;
    EncodeBlock(reinterpret_cast<const uint8_t*>(samples.constData()), reinterpret_cast<uint8_t*>(out.data()), state,
                static_cast<int32_t>(samples.size()));
    return out;
}

// A sawtooth of 8-bit samples that starts at the middle level, 128, and wraps at 256. With step 7
// the nineteenth sample is 254 and the next is 261 & 0xFF = 5.
QByteArray ramp(int size, int step = 7)
{
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i) out[i] = static_cast<char>((128 + i * step) & 0xFF);
    return out;
}

// GoogleTest builds this fixture anew for each test, so folder, converter and recorded messages
// are not shared between tests. Within one test the messages pile up, so loops must clear them.
class WavToVoxTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    // Converts the WAV bytes and returns the VOX file's bytes.
    QByteArray convert(const QByteArray& wavFile)
    {
        writeAll(path("in.wav"), wavFile);
        // Without this, a conversion that writes nothing would return the bytes left by the call
        // before it.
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
    // The ramp has to be taken as plain samples, not ADPCM codes, for mid.wav to hold the same
    // values that encoded() is given.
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
    // Counted before any conversion, so a file left open on an early return shows as a higher
    // count later.
    const int before = openDescriptors();
    for (const auto& [file, message] : {std::pair{QByteArray("RIFX") + QByteArray(100, 'x'), "This is not a WAVE file."},
                                        std::pair{wav(format(1, 1, 8), {}), "no data"},
                                        std::pair{wav(format(2, 1, 4), ramp(100)), "Unsupported WAVE format"}}) {
        recorder.messages.clear();
        EXPECT_TRUE(convert(file).isNull()) << message;
        EXPECT_FALSE(QFile::exists(path("out.vox"))) << message;
        // Comparing the whole list also catches a second message for the same problem.
        EXPECT_EQ(recorder.messages, QStringList{message});
        EXPECT_EQ(openDescriptors(), before) << message;
    }
    recorder.messages.clear();
    // Called directly because convert() would first write an input file.
    grisper.WavToVox(path("missing.wav"), path("out.vox"));
    EXPECT_EQ(recorder.messages, QStringList{"Could not open"});
    // The last convert() call removed out.vox, so a file here could only come from this call.
    EXPECT_FALSE(QFile::exists(path("out.vox")));
}

TEST_F(WavToVoxTest, OutputThatIsTheInputIsRefused)
{
    const QByteArray file = wav(format(1, 1, 8), ramp(3000));
    writeAll(path("call.vox"), file);
    // The doubled slash names the same file with different text, so comparing the two path strings
    // would not notice it.
    grisper.WavToVox(path("call.vox"), dir.path() + "//call.vox");
    EXPECT_EQ(recorder.messages, QStringList{"Output file is the input file"});
    // Unchanged bytes show that the refusal comes before the output is opened for writing and cut
    // to nothing.
    EXPECT_EQ(readAll(path("call.vox")), file);
}

TEST_F(WavToVoxTest, FileErrorsAreThrownAndLeaveNoFileOpen)
{
    writeAll(path("in.wav"), wav(format(1, 1, 8), ramp(5000)));
    const int before = openDescriptors();
    // The first path fails when the file is created; /dev/full opens normally and fails on
    // writing. QStringLiteral keeps both pairs the same type, which the braced list needs.
    for (const auto& [output, text] : {std::pair{path("no/folder/out.vox"), "Path not found"},
                                       std::pair{QStringLiteral("/dev/full"), "Disk full"}}) {
        try {
            grisper.WavToVox(path("in.wav"), output);
            // Reached only when nothing was thrown. It does not end the test, so the other case
            // still runs.
            ADD_FAILURE() << "no error for " << text;
        } catch (const EInOutError& error) {
            EXPECT_STREQ(error.what(), text);
        }
        EXPECT_EQ(openDescriptors(), before) << text;
    }
}

// Each format docs/files.md lists, written by sox and by sndfile-convert from 8-bit speech (each
// widening is exact), codes to the VOX of the speech itself. mu-law and A-law are lossy: they
// code as their expansion to 16 bits by sox does.
TEST_F(WavToVoxTest, FilesFromSoxAndSndfileConvertCodeToTheExpectedVox)
{
    if (std::system("command -v sox >/dev/null && command -v sndfile-convert >/dev/null && "
                    "command -v espeak-ng >/dev/null") != 0)
        GTEST_SKIP() << "sox, sndfile-convert and espeak-ng are needed";
    const QString folder = dir.path();
    const auto run = [&](const QString& command) {
        return std::system(("cd '" + folder + "' && " + command + " 2>/dev/null").toLocal8Bit().constData()) == 0;
    };
    // Resampling and reduction to 8 bits happen once, here. The reference and all the test files
    // derive from speech.raw, so what sox changes in that step cannot cause a difference.
    ASSERT_TRUE(run("espeak-ng -w speech.wav 'Your call is important to us' && sox speech.wav -r 8000 -c 1 -b 8 "
                    "-e unsigned-integer -t raw speech.raw && sox -t raw -r 8000 -c 1 -b 8 -e unsigned-integer "
                    "speech.raw source.wav"));
    const QByteArray speech = readAll(path("speech.raw"));
    // More than half a second at 8000 samples per second, so a silent failure of the synthesiser
    // cannot pass as a match of empty files.
    ASSERT_GT(speech.size(), 4000);
    const QByteArray expected = encoded(speech);
    // Raw data has no header, so these options describe the input; each case appends its output
    // options and file name.
    const QString fromRaw = "sox -t raw -r 8000 -c 1 -b 8 -e unsigned-integer speech.raw ";
    const struct {
        const char* what;
        QString command;
        bool companded;
    } cases[] = {
        {"sox 8-bit", fromRaw + "out.wav", false},
        {"sox 16-bit", fromRaw + "-b 16 -e signed-integer out.wav", false},
        {"sox 24-bit", fromRaw + "-b 24 -e signed-integer out.wav", false},
        {"sox 32-bit", fromRaw + "-b 32 -e signed-integer out.wav", false},
        {"sox 32-bit float", fromRaw + "-b 32 -e floating-point out.wav", false},
        {"sox 64-bit float", fromRaw + "-b 64 -e floating-point out.wav", false},
        {"sox 16-bit stereo", fromRaw + "-b 16 -e signed-integer -c 2 out.wav", false},
        {"sox 24-bit, six channels", fromRaw + "-b 24 -e signed-integer -c 6 out.wav", false},
        {"sox mu-law", fromRaw + "-e mu-law out.wav", true},
        {"sox A-law", fromRaw + "-e a-law out.wav", true},
        {"sndfile 8-bit", "sndfile-convert -pcmu8 source.wav out.wav", false},
        {"sndfile 16-bit", "sndfile-convert -pcm16 source.wav out.wav", false},
        {"sndfile 24-bit", "sndfile-convert -pcm24 source.wav out.wav", false},
        {"sndfile 32-bit", "sndfile-convert -pcm32 source.wav out.wav", false},
        // From integers sndfile-convert scales floats to their peak; from floats it copies them.
        {"sndfile 32-bit float", fromRaw + "-b 32 -e floating-point f.wav && sndfile-convert -float32 f.wav out.wav", false},
        {"sndfile 64-bit float", fromRaw + "-b 32 -e floating-point f.wav && sndfile-convert -float64 f.wav out.wav", false},
        {"sndfile mu-law", "sndfile-convert -ulaw source.wav out.wav", true},
        {"sndfile A-law", "sndfile-convert -alaw source.wav out.wav", true},
    };
    for (const auto& c : cases) {
        // Both files go first, so a command that writes nothing cannot pass with the file of the
        // case before.
        QFile::remove(path("out.wav"));
        QFile::remove(path("expanded.wav"));
        ASSERT_TRUE(run(c.command)) << c.what;
        QByteArray wanted = expected;
        if (c.companded) {
            ASSERT_TRUE(run("sox out.wav -b 16 -e signed-integer expanded.wav")) << c.what;
            // The reference goes through convert() too, as 16-bit samples, a path the uncompanded
            // cases check against the speech itself. convert() overwrites in.wav and out.vox but
            // not out.wav, which is still to be read.
            wanted = convert(readAll(path("expanded.wav")));
        }
        // Compared inside EXPECT_TRUE so that a mismatch prints the case's name, not thousands of
        // bytes.
        EXPECT_TRUE(convert(readAll(path("out.wav"))) == wanted) << c.what;
        EXPECT_TRUE(recorder.messages.isEmpty()) << c.what << ": " << recorder.messages.join(u',').toStdString();
        recorder.messages.clear();
    }
}

} // namespace

// The grisp program run as a user runs it: exit statuses, standard output and standard error.
#include "TestFiles.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testfiles;

namespace {

struct Result {
    int status = -1;
    QString out, err;
};

class CommandLineTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    Result grisp(const QStringList& arguments)
    {
        QProcess process;
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral(GRISP_BINARY), arguments);
        EXPECT_TRUE(process.waitForFinished(30000));
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromLocal8Bit(process.readAllStandardOutput()),
                QString::fromLocal8Bit(process.readAllStandardError())};
    }

    QTemporaryDir dir;
};

TEST_F(CommandLineTest, WrongCommandLinesPrintUsageWithStatus2)
{
    const QStringList cases[] = {
        {},
        {"convert", "a.vox"},
        {"classify"},
        {"vox2wav"},
        {"vox2wav", "a", "b", "c"},
        {"vox2wav", "-m", "mp3", "a.vox"},
        {"vox2wav", "-r", "fast", "a.vox"},
        {"vox2wav", "-r", "0", "a.vox"},
        {"vox2wav", "-r"},
        {"vox2wav", "-x", "a.vox"},
        {"wav2vox"},
        {"wav2vox", "-m", "pcm", "a.wav"},
    };
    for (const QStringList& arguments : cases) {
        const Result result = grisp(arguments);
        EXPECT_EQ(result.status, 2) << qPrintable(arguments.join(' '));
        EXPECT_TRUE(result.err.startsWith("usage: grisp classify FILE...\n")) << qPrintable(result.err);
        EXPECT_TRUE(result.out.isEmpty());
    }
}

TEST_F(CommandLineTest, HelpPrintsUsageToStandardOutput)
{
    const Result result = grisp({"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.err.isEmpty());
    EXPECT_TRUE(result.out.contains("grisp vox2wav [-m adpcm|pcm|auto] [-r RATE] VOX [WAV]\n"));
    EXPECT_TRUE(result.out.contains("grisp wav2vox WAV [VOX]\n"));
    EXPECT_TRUE(result.out.contains("grisp --help\n"));
}

TEST_F(CommandLineTest, ClassifyReportsEachFileAndGoesOnPastAFailure)
{
    writeAll(path("a.vox"), QByteArray(2048, '\x80'));
    QByteArray noise(2048, '\0');
    for (int i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(i * 97 + (i >> 2) * 31);
    writeAll(path("b.vox"), noise);
    writeAll(path("c.wav"), wav(format(1, 1, 8), QByteArray(10, '\x80')));
    const Result result = grisp({"classify", "a.vox", "missing.vox", "b.vox", "c.wav"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "a.vox: PCM\nb.vox: ADPCM\nc.wav: RIFF\n");
    EXPECT_EQ(result.err, "grisp: missing.vox: File not found\n");

    const Result good = grisp({"classify", "a.vox", "c.wav"});
    EXPECT_EQ(good.status, 0);
    EXPECT_TRUE(good.err.isEmpty());
}

TEST_F(CommandLineTest, Vox2WavDefaultsAndOptions)
{
    const QByteArray pcm(1500, '\x80');
    writeAll(path("call.vox"), pcm);
    // Defaults: the guess (PCM here), 8000 per second, the name with ".wav".
    Result result = grisp({"vox2wav", "call.vox"});
    EXPECT_EQ(result.status, 0) << qPrintable(result.err);
    QByteArray written = readAll(path("call.wav"));
    EXPECT_EQ(field32(written, 24), 8000u);
    EXPECT_EQ(written.mid(44), pcm);

    result = grisp({"vox2wav", "-m", "adpcm", "-r6000", "call.vox", "other.wav"});
    EXPECT_EQ(result.status, 0) << qPrintable(result.err);
    written = readAll(path("other.wav"));
    EXPECT_EQ(field32(written, 24), 6000u);
    EXPECT_EQ(field32(written, 40), 3000u);
}

TEST_F(CommandLineTest, Wav2VoxWritesTheVoxBesideTheWav)
{
    writeAll(path("in.wav"), wav(format(1, 1, 16), QByteArray(8192, '\0')));
    const Result result = grisp({"wav2vox", "in.wav"});
    EXPECT_EQ(result.status, 0) << qPrintable(result.err);
    EXPECT_EQ(readAll(path("in.vox")).size(), 2048);
}

TEST_F(CommandLineTest, MessagesAndFileErrorsGoToStandardErrorWithStatus1)
{
    writeAll(path("c.wav"), wav(format(1, 1, 8), QByteArray(10, '\x80')));
    writeAll(path("empty.wav"), wav(format(1, 1, 8), {}));
    writeAll(path("call.vox"), QByteArray(100, '\x80'));
    const struct {
        QStringList arguments;
        const char* err;
    } cases[] = {
        {{"vox2wav", "c.wav", "out.wav"}, "grisp: Input file is not a dialogic kind VOX\n"},
        {{"vox2wav", "missing.vox"}, "grisp: File not found\n"},
        {{"vox2wav", "call.vox", "no/folder/out.wav"}, "grisp: Path not found\n"},
        {{"vox2wav", "call.vox", "/dev/full"}, "grisp: Disk full\n"},
        {{"vox2wav", "-m", "pcm", "call.vox", "./call.vox"}, "grisp: Output file is the input file\n"},
        {{"wav2vox", "empty.wav", "out.vox"}, "grisp: no data\n"},
        {{"wav2vox", "missing.wav", "out.vox"}, "grisp: Could not open\n"},
    };
    for (const auto& c : cases) {
        const Result result = grisp(c.arguments);
        EXPECT_EQ(result.status, 1) << qPrintable(c.arguments.join(' '));
        EXPECT_EQ(result.err, c.err);
        EXPECT_TRUE(result.out.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(path("out.wav")));
    EXPECT_FALSE(QFile::exists(path("out.vox")));
    EXPECT_EQ(readAll(path("call.vox")), QByteArray(100, '\x80'));
}

} // namespace

// grisp info against sox: the levels of each kind of file agree with sox's stats of the 16-bit
// WAV that vox2wav -b 16 makes of it (or of the WAV itself, mixed to mono), the samples exactly;
// the text and JSON Lines forms, standard input, names that are not UTF-8, and a failing file.
#include "TestFiles.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace testfiles;

namespace {

struct Outcome {
    int status = -1;
    QByteArray out, err;
};

class InfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::system("command -v sox >/dev/null") != 0) GTEST_SKIP() << "sox is needed";
    }

    // Runs a shell script in the test folder, with $GRISP naming the program.
    Outcome shell(const QString& script)
    {
        QProcess process;
        process.setWorkingDirectory(dir.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("GRISP", QStringLiteral(GRISP_BINARY));
        process.setProcessEnvironment(environment);
        process.start("/bin/sh", {"-c", script});
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
                process.readAllStandardError()};
    }

    QJsonObject info(const QString& arguments)
    {
        const Outcome run = shell("\"$GRISP\" info --json " + arguments);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        return QJsonDocument::fromJson(run.out).object();
    }

    // sox's stats of a file (its extra effects first), by the names it prints them under.
    QMap<QString, double> soxStats(const QString& file, const QString& effects = {})
    {
        const Outcome run = shell("sox " + file + " -n " + effects + " stats 2>&1");
        QMap<QString, double> stats;
        for (const QString& line : QString::fromUtf8(run.err + run.out).split('\n')) {
            const QRegularExpressionMatch match = QRegularExpression("^(.*\\S)\\s+(-?[0-9.]+|-inf)$").match(line);
            if (match.hasMatch()) stats[match.captured(1)] = match.captured(2) == "-inf" ? -INFINITY : match.captured(2).toDouble();
        }
        return stats;
    }

    // The samples of one channel, as sox --i counts them.
    qint64 soxSamples(const QString& file) { return shell("sox --i -s " + file).out.trimmed().toLongLong(); }

    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// Every kind coded from one sound (a sweep driven into clipping, between stretches of digital
// silence) and read back: info agrees with sox's stats of the 16-bit decoding within 0.1 dB in
// peak and RMS, exactly in samples, within 1e-3 in DC and in the share of samples at the kind's
// ends, which are counted in the decoding; a quarter of the sound is silent.
TEST_F(InfoTest, LevelsAgreeWithSoxStatsOfTheSixteenBitDecoding)
{
    ASSERT_EQ(shell("sox -R -n -r 8000 -c 1 -b 16 sound.wav synth 3 sine 300-900 gain 3 pad 0.4 0.6 2>/dev/null").status, 0);
    const struct {
        const char* kind;
        int lowest, highest; // the decoding's ends
    } cases[] = {{"adpcm", -32768, 32752}, {"pcm", -32768, 32512}, {"ulaw", -32124, 32124},
                 {"alaw", -32256, 32256},  {"sln", -32768, 32767}, {"gsm", -32768, 32767}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const QString vox = QString("sound.") + c.kind;
        ASSERT_EQ(shell(QString("\"$GRISP\" wav2vox -q -e %1 -o %2 sound.wav").arg(c.kind, vox)).status, 0);
        const QJsonObject json = info(QString("-m %1 %2").arg(c.kind, vox));
        EXPECT_EQ(json["kind"].toString(), c.kind);
        EXPECT_EQ(json["rate"].toInt(), 8000);
        const QString variant = json["variant"].isNull() ? "dialogic" : json["variant"].toString();
        EXPECT_EQ(json["variant"].isNull(), std::string(c.kind) != "adpcm");
        ASSERT_EQ(shell(QString("\"$GRISP\" vox2wav -m %1 -b 16 --variant %2 -o decoded.wav %3").arg(c.kind, variant, vox)).status, 0);
        const QMap<QString, double> sox = soxStats("decoded.wav");
        const QByteArray data = readAll(path("decoded.wav")).mid(44);
        const qint64 samples = data.size() / 2;
        int atEnds = 0;
        for (qint64 k = 0; k < samples; ++k) {
            const int16_t s = static_cast<int16_t>(static_cast<uint8_t>(data[2 * k]) | static_cast<uint8_t>(data[2 * k + 1]) << 8);
            atEnds += s == c.lowest || s == c.highest;
        }
        EXPECT_EQ(json["samples"].toInteger(), samples);
        EXPECT_EQ(json["samples"].toInteger(), soxSamples("decoded.wav"));
        EXPECT_NEAR(json["seconds"].toDouble(), samples / 8000.0, 1e-3);
        EXPECT_NEAR(json["peak_dbfs"].toDouble(), sox["Pk lev dB"], 0.1);
        EXPECT_NEAR(json["rms_dbfs"].toDouble(), sox["RMS lev dB"], 0.1);
        EXPECT_NEAR(json["dc"].toDouble(), sox["DC offset"], 1e-3);
        EXPECT_NEAR(json["clipped"].toDouble(), double(atEnds) / samples, 1e-3);
        EXPECT_GT(atEnds, 0) << "the sound clips in " << c.kind;
        EXPECT_NEAR(json["silent"].toDouble(), 0.25, 0.04) << "GSM rings on for a stretch or two";
    }
}

// The guess needs no -m: a VOX file is ADPCM or PCM, with the reconstruction --variant auto
// picks (sox codes the rounded way); a WAV is read as one, its samples mixed to mono, and its
// format given.
TEST_F(InfoTest, GuessedKindsAndWavFiles)
{
    ASSERT_EQ(shell("sox -R -n -r 8000 -c 1 sox.vox synth 4 pinknoise gain -6 && "
                    "sox -R -n -r 22050 -c 2 -b 16 stereo.wav synth 2 sine 440 sine 660 gain -3 && "
                    "sox -R -n -r 8000 -c 1 -b 8 eight.wav synth 1 sine 1000 && "
                    "sox -R -n -r 16000 -c 1 -b 32 -e float float.wav synth 1 sine 200 gain -20").status, 0);
    const QJsonObject vox = info("sox.vox");
    EXPECT_EQ(vox["kind"].toString(), "adpcm");
    EXPECT_EQ(vox["variant"].toString(), "rounded");
    EXPECT_EQ(vox["samples"].toInteger(), 32000);
    const struct {
        const char* file;
        int tag, bits, channels, rate;
        const char* mix; // sox's effect that mixes as info does
    } wavs[] = {{"stereo.wav", 1, 16, 2, 22050, "remix 1v0.5,2v0.5"},
                {"eight.wav", 1, 8, 1, 8000, ""},
                {"float.wav", 3, 32, 1, 16000, ""}};
    for (const auto& c : wavs) {
        SCOPED_TRACE(c.file);
        const QJsonObject json = info(c.file);
        EXPECT_EQ(json["kind"].toString(), "wav");
        EXPECT_TRUE(json["variant"].isNull());
        EXPECT_EQ(json["rate"].toInt(), c.rate);
        const QJsonObject format = json["format"].toObject();
        EXPECT_EQ(format["tag"].toInt(), c.tag);
        EXPECT_EQ(format["bits"].toInt(), c.bits);
        EXPECT_EQ(format["channels"].toInt(), c.channels);
        EXPECT_EQ(format["rate"].toInt(), c.rate);
        const QMap<QString, double> sox = soxStats(c.file, c.mix);
        EXPECT_EQ(json["samples"].toInteger(), soxSamples(c.file));
        EXPECT_NEAR(json["peak_dbfs"].toDouble(), sox["Pk lev dB"], 0.1);
        EXPECT_NEAR(json["rms_dbfs"].toDouble(), sox["RMS lev dB"], 0.1);
        EXPECT_NEAR(json["dc"].toDouble(), sox["DC offset"], 1e-3);
    }
}

// The text form (one line a file), JSON Lines that parse whatever the names hold, standard input
// as "-" (a pipe, a WAV too), and a failing file that is said on standard error while the others
// are still told; the status is then 1.
TEST_F(InfoTest, LinesStandardInputAndFailures)
{
    QByteArray pcm(16000, '\x80');
    for (int k = 0; k < 4000; ++k) pcm[k] = k % 2 ? '\xff' : '\x00'; // a quarter at PCM's ends
    writeAll(path("pcm.vox"), pcm);
    // A Latin-1 name, made byte for byte.
    FILE* latin1 = std::fopen((QFile::encodeName(dir.path()) + "/caf\xe9.vox").constData(), "wb");
    ASSERT_NE(latin1, nullptr);
    std::fwrite(pcm.constData(), 1, size_t(pcm.size()), latin1);
    std::fclose(latin1);
    writeAll(path("silence.vox"), QByteArray(8000, '\x80'));
    writeAll(path("tone.wav"), wav(format(1, 1, 8), pcm));
    const Outcome text = shell("\"$GRISP\" info -m pcm pcm.vox silence.vox");
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out.toStdString(),
              "pcm.vox: PCM, 8000 per second, 16000 samples, 2.000 s; peak 0.00 dBFS, RMS -6.05 dBFS, DC -0.000977, "
              "clipped 0.250000, silent 0.7500\n"
              "silence.vox: PCM, 8000 per second, 8000 samples, 1.000 s; peak -inf dBFS, RMS -inf dBFS, DC 0.000000, "
              "clipped 0.000000, silent 1.0000\n");

    const Outcome lines = shell("cat tone.wav | \"$GRISP\" info --json -m pcm pcm.vox missing.vox \"$(printf 'caf\\351.vox')\" "
                            "silence.vox && exit 9; cat tone.wav | \"$GRISP\" info --json -");
    EXPECT_EQ(lines.status, 0);
    EXPECT_EQ(lines.err.toStdString(), "grisp: missing.vox: File not found (No such file or directory)\n");
    const QList<QByteArray> objects = lines.out.trimmed().split('\n');
    ASSERT_EQ(objects.size(), 4);
    QStringList files;
    for (const QByteArray& line : objects) {
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(line, &error).object();
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        files << object["file"].toString();
    }
    EXPECT_EQ(files, (QStringList{"pcm.vox", QString::fromLatin1("caf\xe9.vox"), "silence.vox", "-"}));
    const QJsonObject silence = QJsonDocument::fromJson(objects[2]).object();
    EXPECT_TRUE(silence["peak_dbfs"].isNull());
    EXPECT_TRUE(silence["rms_dbfs"].isNull());
    const QJsonObject piped = QJsonDocument::fromJson(objects[3]).object();
    EXPECT_EQ(piped["kind"].toString(), "wav");
    EXPECT_EQ(piped["samples"].toInteger(), 16000);
    EXPECT_DOUBLE_EQ(piped["clipped"].toDouble(), 0.25);
}

} // namespace

// grisp wav2vox on what a careless pipeline hands it: inputs that never end, hostile headers,
// the placeholder sizes sox and espeak-ng write to a pipe, and the reasons a file cannot be read.
#include "TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace testfiles;

namespace {

struct Outcome {
    int status = -1;
    std::string err;
    qint64 milliseconds = 0;
};

class WavInputTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    // Runs a shell script in the test folder, with $GRISP naming the program; one that has not
    // ended after timeout is killed (status -1).
    Outcome shell(const QString& script, int timeout = 30000)
    {
        QProcess process;
        process.setWorkingDirectory(dir.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("GRISP", QStringLiteral(GRISP_BINARY));
        process.setProcessEnvironment(environment);
        QElapsedTimer clock;
        clock.start();
        process.start("/bin/sh", {"-c", script});
        const bool ended = process.waitForFinished(timeout);
        Outcome run;
        run.milliseconds = clock.elapsed();
        if (!ended) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.err = process.readAllStandardError().toStdString();
        return run;
    }

    // The names in the test folder, hidden ones too.
    QStringList files() const
    {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    static bool have(const char* tool)
    {
        return std::system((std::string("command -v ") + tool + " >/dev/null").c_str()) == 0;
    }

    QTemporaryDir dir;
};

// A device that never ends, or a pipe of 200 MB that is no WAV, is refused at once: nothing but
// the first bytes is read. So is a WAV header followed by endless empty chunks.
TEST_F(WavInputTest, EndlessInputsAreRefusedWithinASecond)
{
    const struct {
        const char* what;
        QString script;
        const char* err;
    } cases[] = {
        {"/dev/zero", "\"$GRISP\" wav2vox /dev/zero out.vox", "grisp: /dev/zero: This is not a WAVE file.\n"},
        {"/dev/urandom", "\"$GRISP\" wav2vox /dev/urandom out.vox", "grisp: /dev/urandom: This is not a WAVE file.\n"},
        {"200 MB of zeros through a pipe", "head -c 200M /dev/zero | \"$GRISP\" wav2vox -o out.vox -",
         "grisp: -: This is not a WAVE file.\n"},
        {"a header, then endless zeros", "{ printf 'RIFF\\0\\0\\0\\0WAVE'; cat /dev/zero; } | \"$GRISP\" wav2vox -o out.vox -",
         "grisp: -: WAVE has not fmt chunk\n"},
    };
    for (const auto& c : cases) {
        const Outcome run = shell(c.script, 10000);
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(run.err, c.err) << c.what;
        EXPECT_LT(run.milliseconds, 1000) << c.what;
        EXPECT_TRUE(files().isEmpty()) << c.what << ": " << files().join(' ').toStdString();
    }
}

// Headers that cannot give a sample, or would give absurd amounts, exit 1 with their reason and
// leave nothing behind: no output, no hidden file beside it, an existing output untouched.
TEST_F(WavInputTest, HostileHeadersExit1AndLeaveNothingBehind)
{
    const QByteArray data(16384, '\x40');
    const struct {
        const char* what;
        QByteArray file;
        const char* err;
        const char* options = "";
    } cases[] = {
        {"65535 channels, 16 KB of data", wav(format(1, 65535, 16), data),
         "grisp: in.wav: The data hold no whole sample frame (16384 bytes, frames of 131070)\n"},
        {"65535 channels, data running to the end", riff(chunk("fmt ", format(1, 65535, 16)) + "data" + le32(0) + data),
         "grisp: in.wav: The data hold no whole sample frame (16384 bytes, frames of 131070)\n"},
        {"no channels", wav(format(1, 0, 16), data), "grisp: in.wav: The format has no channels\n"},
        {"rate 0xFFFFFFFF", wav(format(1, 1, 16, {}, 0xFFFFFFFF), data),
         "grisp: in.wav: Unsupported sample rate (4294967295 per second; without a rate asked for, 1000 to 384000 are "
         "taken)\n"},
        {"rate 1", wav(format(1, 1, 16, {}, 1), data),
         "grisp: in.wav: Unsupported sample rate (1 per second; without a rate asked for, 1000 to 384000 are taken)\n"},
        {"rate 0", wav(format(1, 1, 16, {}, 0), data),
         "grisp: in.wav: Unsupported sample rate (0 per second; without a rate asked for, 1000 to 384000 are taken)\n"},
        {"rate 384001", wav(format(1, 1, 8, {}, 384001), data),
         "grisp: in.wav: Unsupported sample rate (384001 per second; without a rate asked for, 1000 to 384000 are "
         "taken)\n"},
        {"IMA ADPCM", wav(format(0x11, 1, 4), data), "grisp: in.wav: Unsupported WAVE format (format tag 0x0011, 4 bits)\n"},
        {"12-bit PCM", wav(format(1, 1, 12), data), "grisp: in.wav: Unsupported WAVE format (format tag 0x0001, 12 bits)\n"},
        {"extensible, 16-bit mu-law", wav(format(0xFFFE, 1, 16, extensible(7, 16)), data),
         "grisp: in.wav: Unsupported WAVE format (format tag 0x0007, 16 bits)\n"},
        {"rate 0xFFFFFFFF with a rate asked for", wav(format(1, 1, 16, {}, 0xFFFFFFFF), data),
         "grisp: in.wav: Unsupported sample rate (4294967295 per second; with a rate asked for, 1 to 2147483647 are "
         "taken)\n",
         "-r 8000"},
        {"a header whose data never came", riff(chunk("fmt ", format(1, 1, 16)) + "data" + le32(2000)),
         "grisp: in.wav: The data hold no whole sample frame (0 bytes, frames of 2)\n"},
    };
    for (const bool existing : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            writeAll(path("in.wav"), c.file);
            if (existing) writeAll(path("out.vox"), "old VOX");
            const Outcome run = shell(QStringLiteral("\"$GRISP\" wav2vox %1 in.wav out.vox").arg(c.options));
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, c.err);
            EXPECT_EQ(files(), existing ? QStringList({"in.wav", "out.vox"}) : QStringList({"in.wav"}));
            if (existing) {
                EXPECT_EQ(readAll(path("out.vox")), "old VOX");
            }
            QFile::remove(path("out.vox"));
        }
    }
    // A rate asked for takes any rate the header gives, and says nothing of it.
    writeAll(path("in.wav"), wav(format(1, 1, 16, {}, 384001), data));
    const Outcome asked = shell("\"$GRISP\" wav2vox -r 8000 in.wav out.vox");
    EXPECT_EQ(asked.status, 0);
    EXPECT_EQ(asked.err, "");
}

// A FIFO whose writer closes it after the header gives no sample: refused, and an existing target
// stays as it was.
TEST_F(WavInputTest, AFifoClosedAfterTheHeaderIsRefused)
{
    writeAll(path("header"), riff(chunk("fmt ", format(1, 1, 8)) + "data" + le32(2000)));
    writeAll(path("out.vox"), "old VOX");
    ASSERT_EQ(::mkfifo(path("in.wav").toLocal8Bit().constData(), 0600), 0);
    const Outcome run = shell("cat header > in.wav & \"$GRISP\" wav2vox in.wav out.vox; status=$?; wait; exit $status");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "grisp: in.wav: The data hold no whole sample frame (0 bytes, frames of 1)\n");
    EXPECT_EQ(files(), QStringList({"header", "in.wav", "out.vox"}));
    EXPECT_EQ(readAll(path("out.vox")), "old VOX");
}

// A resampler that fails in the middle of the stream fails the conversion with its reason; the
// shorter output made so far is not put in place, and an existing target stays.
TEST_F(WavInputTest, AResamplerFailureFailsTheConversion)
{
    QByteArray samples;
    for (int i = 0; i < 3 * 44100; ++i) samples += le16(static_cast<unsigned>(static_cast<int>(8000 * std::sin(i * 0.05))) & 0xFFFF);
    writeAll(path("in.wav"), wav(format(1, 1, 16, {}, 44100), samples));
    const Outcome whole = shell("\"$GRISP\" wav2vox in.wav out.vox");
    ASSERT_EQ(whole.status, 0) << whole.err;
    const QByteArray converted = readAll(path("out.vox"));
    ASSERT_EQ(converted.size(), 3 * 8000 / 2);
    const Outcome failed = shell("LD_LIBRARY_PATH=" GRISP_FAULTY_SOXR_DIR " \"$GRISP\" wav2vox in.wav out.vox");
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "grisp: in.wav: Resampling failed (injected failure)\n");
    EXPECT_EQ(files(), QStringList({"in.wav", "out.vox"}));
    EXPECT_TRUE(readAll(path("out.vox")) == converted);
}

// From a pipe, a format chunk after the data is reached by holding the data, up to 64 MiB; past
// that the conversion says why it stops, and nothing is written.
TEST_F(WavInputTest, FormatAfterTheDataFromAPipeIsHeldUpTo64MiB)
{
    const auto stream = [](qint64 dataBytes) {
        return QStringLiteral("/usr/bin/python3 -c \"import sys, struct; n = %1; o = sys.stdout.buffer; "
                              "o.write(b'RIFF' + struct.pack('<I', 0) + b'WAVE' + b'data' + struct.pack('<I', n)); "
                              "[o.write(bytes(range(256)) * 4096) for _ in range(n // (1 << 20))]; "
                              "o.write(bytes(n % (1 << 20))); "
                              "o.write(b'fmt ' + struct.pack('<IHHIIHH', 16, 1, 1, 8000, 8000, 1, 8))\" 2>/dev/null")
            .arg(dataBytes);
    };
    if (!have("/usr/bin/python3")) GTEST_SKIP() << "/usr/bin/python3 makes the stream";
    const Outcome held = shell(stream(3 * 1024 * 1024 + 1) + " | \"$GRISP\" wav2vox -o held.vox -");
    EXPECT_EQ(held.status, 0) << held.err;
    EXPECT_EQ(held.err, "");
    EXPECT_EQ(QFile(path("held.vox")).size(), (3 * 1024 * 1024 + 2) / 2);
    const Outcome tooMuch = shell(stream(65 * 1024 * 1024) + " | \"$GRISP\" wav2vox -o out.vox -");
    EXPECT_EQ(tooMuch.status, 1);
    EXPECT_EQ(tooMuch.err, "grisp: -: The format chunk comes after more data than a pipe can hold (64 MiB; the "
                           "file itself converts)\n");
    EXPECT_FALSE(QFile::exists(path("out.vox")));
}

// Every command names the system's reason an input cannot be opened, after the text it gives:
// a missing file or folder, a folder, a file it may not read.
TEST_F(WavInputTest, OpenFailuresNameTheSystemsReason)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.wav"));
    writeAll(path("locked.wav"), wav8(QByteArray(100, '\x80')));
    ::chmod(path("locked.wav").toLocal8Bit().constData(), 0);
    // Root reads any file: the locked one is tried as nobody, in a folder nobody may enter.
    QString locker;
    if (::geteuid() == 0 && have("setpriv")) {
        ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)));
        locker = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    const struct {
        const char* input;
        const char* wav2vox; // what wav2vox says; the VOX commands give their own texts
        const char* voxText;
        const char* reason;
    } cases[] = {
        {"missing.wav", "Could not open", "File not found", "No such file or directory"},
        {"no/folder/x.wav", "Could not open", "Path not found", "No such file or directory"},
        {"folder.wav", "Could not open", "File access denied", "Is a directory"},
        {"locked.wav", "Could not open", "File access denied", "Permission denied"},
    };
    // No sound server answers play here: the file is judged first.
    const QString noServer = QStringLiteral("PULSE_SERVER=unix:%1 ").arg(path("no-server"));
    for (const auto& c : cases) {
        const bool locked = std::string(c.input) == "locked.wav";
        if (locked && ::geteuid() == 0 && locker.isEmpty()) continue; // root reads it anyway
        for (const char* command : {"wav2vox", "vox2wav", "classify", "play"}) {
            SCOPED_TRACE(std::string(command) + " " + c.input);
            const std::string name = command;
            // As nobody, play may not reach the sound program in the build (a build under /root).
            if (locked && !locker.isEmpty() && name == "play") continue;
            const QString out = name == "wav2vox" ? " out.vox" : name == "vox2wav" ? " out.wav" : "";
            const Outcome run =
                shell(noServer + (locked ? locker : QString()) + QStringLiteral("\"$GRISP\" %1 %2%3").arg(command, c.input, out));
            // play says of a folder what it says of a missing file.
            const std::string text = name == "wav2vox" ? c.wav2vox
                : name == "play" && std::string(c.reason) == "Is a directory" ? "File not found" : c.voxText;
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, std::string("grisp: ") + c.input + ": " + text + " (" + c.reason + ")\n");
        }
    }
}

// sox and espeak-ng writing to a pipe leave 0x7FFFF000 as the sizes: the VOX is the one made
// from the file they write with true sizes, with no warning.
TEST_F(WavInputTest, PlaceholderSizesFromSoxAndEspeakNgPipesGiveNoWarning)
{
    if (!have("sox") || !have("espeak-ng")) GTEST_SKIP() << "sox and espeak-ng are needed";
    const QString speech = "espeak-ng %1 'Thank you for calling. Please hold.'";
    const QString tone = "sox -n -r 8000 -b 16 -c 1 %1 synth 1.3 sine 440 vol 0.3";
    const struct {
        const char* what;
        QString toFile, toPipe;
        const char* options;
    } cases[] = {
        {"sox", tone.arg("file.wav"), tone.arg("-t wav -"), ""},
        {"espeak-ng", speech.arg("-w file.wav"), speech.arg("--stdout"), "-r 8000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(shell(c.toFile).status, 0);
        const Outcome file = shell(QStringLiteral("\"$GRISP\" wav2vox %1 file.wav file.vox").arg(c.options));
        ASSERT_EQ(file.status, 0) << file.err;
        // The pipe's header really holds the placeholders.
        ASSERT_EQ(shell(c.toPipe + " 2>/dev/null | head -c 44 > header").status, 0);
        EXPECT_EQ(field32(readAll(path("header")), 40), 0x7FFFF000u);
        const Outcome piped =
            shell(QStringLiteral("%1 2>/dev/null | \"$GRISP\" wav2vox %2 -o piped.vox -").arg(c.toPipe, c.options));
        EXPECT_EQ(piped.status, 0);
        EXPECT_EQ(piped.err, "");
        EXPECT_GT(readAll(path("file.vox")).size(), 4000);
        EXPECT_TRUE(readAll(path("piped.vox")) == readAll(path("file.vox")));
    }
}

} // namespace

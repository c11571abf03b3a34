// The grisp program run as a user runs it: exit statuses, standard output and standard error.
#include "Adpcm.h"
#include "TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <cstdlib>
#include <unistd.h>

using namespace testfiles;

namespace {

// SIGQUIT ends a process with a core dump; the programs this test starts while one lives leave
// none in the test folder.
class NoCoreDumps {
public:
    NoCoreDumps()
    {
        ::getrlimit(RLIMIT_CORE, &saved_);
        rlimit none = saved_;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_CORE, &none);
    }
    ~NoCoreDumps() { ::setrlimit(RLIMIT_CORE, &saved_); }

private:
    rlimit saved_ {};
};

struct Result {
    int status = -1;
    QString out, err;
    std::string outBytes, errBytes;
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
        return finished(process);
    }

    // Runs a shell script in the test folder, with $GRISP naming the program.
    Result shell(const QString& script)
    {
        QProcess process;
        process.setWorkingDirectory(dir.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("GRISP", QStringLiteral(GRISP_BINARY));
        process.setProcessEnvironment(environment);
        process.start("/bin/sh", {"-c", script});
        EXPECT_TRUE(process.waitForFinished(30000));
        return finished(process);
    }

    static Result finished(QProcess& process)
    {
        const QByteArray out = process.readAllStandardOutput(), err = process.readAllStandardError();
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, QString::fromLocal8Bit(out),
                QString::fromLocal8Bit(err), out.toStdString(), err.toStdString()};
    }

    QTemporaryDir dir;
};

// Names one to a line, for messages that read.
std::string joined(const QStringList& names)
{
    return names.join('\n').toStdString();
}

const char* const WholeUsage =
    "usage: grisp classify FILE...\n"
    "       grisp info [--json] [-m adpcm|pcm|ulaw|alaw|sln|gsm|auto] [-r RATE] [--variant dialogic|rounded|auto] FILE...\n"
    "       grisp vox2wav [-m adpcm|pcm|ulaw|alaw|sln|gsm|auto] [-r RATE] [-b 8|16] [--variant dialogic|rounded|auto] [-j N] [-o OUT] [-q] [-v] VOX...\n"
    "       grisp wav2vox [-e adpcm|pcm|ulaw|alaw|sln|gsm] [-r RATE] [--variant dialogic|rounded] [-j N] [-o OUT] [-q] [-v] WAV...\n"
    "       grisp play [-m adpcm|pcm|ulaw|alaw|sln|gsm|auto] [-r RATE] [-d N] VOX\n"
    "       grisp record [--raw] [-r RATE] [-d N] [-t SECONDS] VOX\n"
    "       grisp devices\n"
    "       grisp --help | --version | COMMAND --help\n";

// The usage line of one command, as a wrong command line of it prints it.
QString usageOf(const QString& command)
{
    for (const QString& line : QString(WholeUsage).split('\n'))
        if (line.contains("grisp " + command + " ") || line.endsWith("grisp " + command))
            return "usage: grisp " + line.mid(line.indexOf("grisp ") + 6) + "\n";
    return "no such command";
}

// A wrong command line says what is wrong on standard error, then the usage of its command (the
// whole usage when there is no command), with status 2 and nothing written or created.
TEST_F(CommandLineTest, WrongCommandLinesSayWhatIsWrong)
{
    writeAll(path("a.vox"), QByteArray(100, '\x80'));
    const struct {
        QStringList arguments;
        const char* said; // the first line, without "grisp: "; null for none
    } cases[] = {
        {{}, nullptr},
        {{"frob", "a.vox"}, "unknown command frob"},
        {{"-x"}, "unknown option -x"},
        {{"classify"}, "classify wants at least one file"},
        {{"info", "--json"}, "info wants at least one file"},
        {{"info", "--jsn", "a.vox"}, "unknown option --jsn; did you mean --json?"},
        {{"vox2wav"}, "vox2wav wants at least one VOX file"},
        {{"wav2vox", "-j", "2"}, "wav2vox wants at least one WAV file"},
        {{"vox2wav", "-x", "a.vox"}, "unknown option -x"},
        {{"vox2wav", "-m", "mp3", "a.vox"}, "-m wants adpcm, pcm, ulaw, alaw, sln, gsm or auto"},
        {{"vox2wav", "-r", "fast", "a.vox"}, "-r wants a whole number from 1000 to 48000"},
        {{"vox2wav", "-r999", "a.vox"}, "-r wants a whole number from 1000 to 48000"},
        {{"vox2wav", "-r", "+8000", "a.vox"}, "-r wants a whole number from 1000 to 48000"},
        {{"vox2wav", "a.vox", "-r"}, "-r wants a whole number from 1000 to 48000"},
        {{"wav2vox", "-r", "48001", "a.wav"}, "-r wants a whole number from 1000 to 48000"},
        {{"play", "-r", "0", "a.vox"}, "-r wants a whole number from 1000 to 48000"},
        {{"record", "-r", "-8000", "a.vox"}, "-r wants a whole number from 1000 to 48000"},
        {{"vox2wav", "-b", "12", "a.vox"}, "-b wants 8 or 16"},
        {{"vox2wav", "--variant", "odd", "a.vox"}, "--variant wants dialogic, rounded or auto"},
        {{"wav2vox", "--variant", "auto", "a.wav"}, "--variant wants dialogic or rounded"},
        {{"vox2wav", "-j", "0", "a.vox"}, "-j wants a whole number from 1 to 256"},
        {{"wav2vox", "-j257", "a.wav"}, "-j wants a whole number from 1 to 256"},
        {{"wav2vox", "-m", "pcm", "a.wav"}, "unknown option -m"},
        {{"wav2vox", "-e", "ulaw8", "a.wav"}, "-e wants adpcm, pcm, ulaw, alaw, sln or gsm"},
        {{"vox2wav", "-e", "ulaw", "a.vox"}, "unknown option -e"},
        {{"vox2wav", "-o", "", "a.vox"}, "-o wants a file or folder name"},
        {{"vox2wav", "-"}, "- reads standard input: name its output with -o"},
        {{"vox2wav", "a.vox", "-", "b.vox"}, "- reads standard input: name its output with -o"},
        {{"vox2wav", "-o", "-", "a.vox", "b.vox"}, "-o - writes standard output and takes one input"},
        {{"vox2wav", "-o", "nowhere", "a.vox", "b.vox"}, "-o nowhere: no such folder (end the name with / to have it made)"},
        {{"vox2wav", "-o", "a.vox", "a.vox", "b.vox"}, "-o a.vox is not a folder, and several inputs go into one"},
        {{"vox2wav", "-o", "a.vox/", "b.vox"}, "-o a.vox/ is not a folder"},
        {{"play", "-m", "wav", "a.vox"}, "-m wants adpcm, pcm, ulaw, alaw, sln, gsm or auto"},
        {{"record", "-t", "soon", "a.vox"}, "-t wants a number of seconds from 0.001 to 2000000"},
        {{"play", "-d", "10", "a.vox"}, "-d wants a device number from 0 to 9"},
        {{"devices", "all"}, "devices takes no operands"},
        {{"vox2wv", "a.vox"}, "unknown command vox2wv; did you mean vox2wav?"},
        {{"--hepl"}, "unknown option --hepl; did you mean --help?"},
        {{"vox2wav", "--rtae", "6000", "a.vox"}, "unknown option --rtae; did you mean --rate?"},
        {{"vox2wav", "--colour", "a.vox"}, "unknown option --colour"},
        {{"record", "--r", "6000", "a.vox"}, "option --r is ambiguous: --rate or --raw"},
        {{"vox2wav", "--quiet=yes", "a.vox"}, "--quiet takes no value"},
        {{"vox2wav", "--rate=fast", "a.vox"}, "-r wants a whole number from 1000 to 48000"},
        {{"vox2wav", "a.vox", "--output"}, "-o wants a file or folder name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Result result = grisp(c.arguments);
        EXPECT_EQ(result.status, 2);
        const bool known = !c.arguments.isEmpty() && !c.arguments[0].startsWith('-') && c.arguments[0] != "frob" &&
                           c.arguments[0] != "vox2wv";
        const QString usage = known ? usageOf(c.arguments[0]) : QString(WholeUsage);
        EXPECT_EQ(result.err, (c.said ? QStringLiteral("grisp: %1\n").arg(c.said) : QString()) + usage);
        EXPECT_TRUE(result.out.isEmpty());
    }
    EXPECT_EQ(joined(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)), "a.vox");
}

// --help, --version and each command's help go to standard output with status 0.
TEST_F(CommandLineTest, HelpAndVersionGoToStandardOutput)
{
    for (const char* flag : {"--help", "-h"}) {
        const Result result = grisp({flag});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, WholeUsage);
        EXPECT_TRUE(result.err.isEmpty());
    }
    const Result version = grisp({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, QStringLiteral("grisp %1\n").arg(GRISP_VERSION_TEXT));
    for (const char* command : {"classify", "info", "vox2wav", "wav2vox", "play", "record", "devices"}) {
        SCOPED_TRACE(command);
        const Result result = grisp({command, "--help"});
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(result.out.startsWith(usageOf(command))) << qPrintable(result.out);
        EXPECT_GT(result.out.count('\n'), 1);
        EXPECT_TRUE(result.err.isEmpty()) << qPrintable(result.err);
    }
    // Help comes before the rest of the command line is judged.
    EXPECT_EQ(grisp({"vox2wav", "-r", "6000", "--help", "-x"}).status, 0);
}

TEST_F(CommandLineTest, ClassifyReportsEachFileAndGoesOnPastAFailure)
{
    writeAll(path("a.vox"), QByteArray(2048, '\x80'));
    writeAll(path("b.vox"), QByteArray(2048, '\x08')); // ADPCM's silence
    writeAll(path("c.wav"), wav(format(1, 1, 8), QByteArray(10, '\x80')));
    const Result result = grisp({"classify", "a.vox", "missing.vox", "b.vox", "c.wav"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "a.vox: PCM\nb.vox: ADPCM\nc.wav: RIFF\n");
    EXPECT_EQ(result.err, "grisp: missing.vox: File not found (No such file or directory)\n");

    const Result good = grisp({"classify", "a.vox", "c.wav"});
    EXPECT_EQ(good.status, 0);
    EXPECT_TRUE(good.err.isEmpty());

    // "-" is standard input, a pipe guessed as its file is.
    for (const char* name : {"a.vox", "b.vox", "c.wav"}) {
        const QString alone = grisp({"classify", name}).out;
        const Result piped = shell(QStringLiteral("cat %1 | \"$GRISP\" classify -").arg(name));
        EXPECT_EQ(piped.status, 0);
        EXPECT_EQ(piped.out, "-" + alone.mid(alone.indexOf(':'))) << name;
    }
}

// The words for every kind, and auto's refusal of bytes of no known kind, which leaves nothing.
TEST_F(CommandLineTest, ClassifyNamesEveryKindAndAutoRefusesNoKnownKind)
{
    QByteArray notes;
    while (notes.size() < 5000) notes += "Prompt 7 was recorded again on Tuesday.\n";
    writeAll(path("u.vox"), QByteArray(2048, '\xff'));     // mu-law's silence
    writeAll(path("a.vox"), QByteArray("\xd5\x55").repeated(1024)); // A-law's
    writeAll(path("s.vox"), QByteArray(4096, '\0'));       // 16-bit linear's
    writeAll(path("t.vox"), notes);
    const Result result = grisp({"classify", "u.vox", "a.vox", "s.vox", "t.vox"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "u.vox: ULAW\na.vox: ALAW\ns.vox: SLN\nt.vox: UNKNOWN\n");
    const Result refused = grisp({"vox2wav", "t.vox"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "grisp: t.vox: Input file is not a voice file of a known kind\n");
    EXPECT_FALSE(QFile::exists(path("t.wav")));
    // Told the kind, it converts as told.
    EXPECT_EQ(grisp({"vox2wav", "-m", "pcm", "t.vox"}).status, 0);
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
    writeAll(path("kept.wav"), "old WAV");
    writeAll(path("kept.vox"), "old VOX");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    const struct {
        QStringList arguments;
        const char* err;
    } cases[] = {
        {{"vox2wav", "c.wav", "out.wav"}, "grisp: c.wav: Input file is not a dialogic kind VOX\n"},
        {{"vox2wav", "missing.vox"}, "grisp: missing.vox: File not found (No such file or directory)\n"},
        {{"vox2wav", "call.vox", "no/folder/out.wav"}, "grisp: no/folder/out.wav: Path not found\n"},
        {{"vox2wav", "-o", "/dev/full", "call.vox"}, "grisp: /dev/full: Disk full\n"},
        {{"wav2vox", "empty.wav", "out.vox"}, "grisp: empty.wav: no data\n"},
        {{"wav2vox", "missing.wav", "out.vox"}, "grisp: missing.wav: Could not open (No such file or directory)\n"},
        {{"wav2vox", "-o", "/dev/full", "call.vox"}, "grisp: call.vox: This is not a WAVE file.\n"},
        {{"wav2vox", "c.wav", "-o", "/dev/full"}, "grisp: /dev/full: Disk full\n"},
        // A folder as input is refused before any output exists.
        {{"vox2wav", "-m", "pcm", "folder", "out.wav"}, "grisp: folder: File access denied (Is a directory)\n"},
        {{"vox2wav", "folder", "kept.wav"}, "grisp: folder: File access denied (Is a directory)\n"},
        {{"wav2vox", "folder", "kept.vox"}, "grisp: folder: Could not open (Is a directory)\n"},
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
    EXPECT_EQ(readAll(path("kept.wav")), "old WAV");
    EXPECT_EQ(readAll(path("kept.vox")), "old VOX");
}

// A WAV whose data end before the declared size converts what is there, with a warning.
TEST_F(CommandLineTest, DataEndingEarlyIsConvertedWithAWarning)
{
    writeAll(path("cut.wav"), wav(format(1, 1, 8), QByteArray(3000, '\x70')).left(44 + 1000));
    const Result result = grisp({"wav2vox", "cut.wav", "cut.vox"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "grisp: cut.wav: data ends 2000 bytes early\n");
    EXPECT_EQ(readAll(path("cut.vox")).size(), 500);
}

// A sound server that does not answer gives the program's own message and nothing else: no
// diagnostics of Qt or of the sound library reach the terminal.
TEST_F(CommandLineTest, QtWarningsStayOffTheTerminal)
{
    writeAll(path("call.vox"), QByteArray(2000, '\x80'));
    const Result quiet = shell(QStringLiteral("PULSE_SERVER=unix:/nonexistent \"$GRISP\" play call.vox"));
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.err, "grisp: no audio output device\n");
}

// Names that are not valid UTF-8 (an old Latin-1 prompt collection) are taken as the bytes they
// are: converted, classified and named in messages as they are.
TEST_F(CommandLineTest, NamesThatAreNotUtf8AreTakenAsBytes)
{
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    const std::string latin1 = folder + "/caf\xe9 \xe0 8k.vox";
    plainfiles::writeFile(latin1, std::string(3000, '\x80'));
    const Result result = shell("\"$GRISP\" vox2wav \"$(printf 'caf\\351 \\340 8k.vox')\" && "
                                "\"$GRISP\" classify \"$(printf 'caf\\351 \\340 8k.vox')\" \"$(printf 'caf\\351 \\340 8k.wav')\" && "
                                "\"$GRISP\" wav2vox \"$(printf 'caf\\351 \\340 8k.wav')\" \"$(printf '\\377.vox')\"; "
                                "\"$GRISP\" classify \"$(printf 'n\\351ant.vox')\"");
    EXPECT_EQ(result.status, 1) << qPrintable(result.err);
    EXPECT_EQ(result.outBytes, "caf\xe9 \xe0 8k.vox: PCM\ncaf\xe9 \xe0 8k.wav: RIFF\n");
    EXPECT_EQ(result.errBytes, "grisp: n\xe9" "ant.vox: File not found (No such file or directory)\n");
    const auto wav = plainfiles::readFile(folder + "/caf\xe9 \xe0 8k.wav");
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->substr(44), std::string(3000, '\x80'));
    EXPECT_TRUE(plainfiles::readFile(folder + "/\xff.vox"));
}

// A full disk (a small tmpfs in a private mount namespace, so nothing stays mounted) stops the
// conversion with the output's name and leaves an existing output as it was, with no temporary
// file beside it.
TEST_F(CommandLineTest, FullDiskLeavesTheExistingOutputIntact)
{
    if (std::system("unshare -m true 2>/dev/null || unshare -rm true 2>/dev/null") != 0)
        GTEST_SKIP() << "no private mount namespace may be made here (unshare -m)";
    writeAll(path("big.vox"), QByteArray(300000, '\x5a'));
    writeAll(path("big.wav"), wav(format(1, 1, 8), QByteArray(600000, '\x40')));
    ASSERT_TRUE(QDir(dir.path()).mkdir("small"));
    const QByteArray keptWav = wav(format(1, 1, 8), QByteArray(5000, '\x33'));
    const QByteArray keptVox(5000, '\x17');
    writeAll(path("keep.wav"), keptWav);
    writeAll(path("keep.vox"), keptVox);
    const Result result = shell(
        "body='mount -t tmpfs -o size=128k none small && cp keep.wav keep.vox small/ && "
        "\"$GRISP\" vox2wav -m pcm big.vox small/keep.wav; echo \"vox2wav $?\"; "
        "\"$GRISP\" vox2wav -m adpcm big.vox small/keep.wav; echo \"vox2wav $?\"; "
        "\"$GRISP\" wav2vox big.wav small/keep.vox; echo \"wav2vox $?\"; "
        "cmp -s keep.wav small/keep.wav && cmp -s keep.vox small/keep.vox && echo intact; ls -A small'; "
        "unshare -m sh -c \"$body\" 2>&1 || unshare -rm sh -c \"$body\" 2>&1");
    EXPECT_EQ(result.out, "grisp: small/keep.wav: Disk full\nvox2wav 1\n"
                          "grisp: small/keep.wav: Disk full\nvox2wav 1\n"
                          "grisp: small/keep.vox: Disk full\nwav2vox 1\n"
                          "intact\nkeep.vox\nkeep.wav\n");
}

// A file the user may not write is not replaced either, though its folder would allow a rename.
// Root may write anything, so the conversion runs as an unprivileged user where the test is root.
TEST_F(CommandLineTest, ReadOnlyTargetIsNotReplaced)
{
    QString prefix;
    if (::geteuid() == 0) {
        if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "setpriv is needed as root";
        prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)));
    writeAll(path("in.vox"), QByteArray(3000, '\x80'));
    writeAll(path("locked.wav"), "old");
    ASSERT_TRUE(QFile::setPermissions(path("locked.wav"), QFileDevice::ReadOwner | QFileDevice::ReadOther));
    const Result result = shell(prefix + "\"$GRISP\" vox2wav in.vox locked.wav");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "grisp: locked.wav: File access denied\n");
    EXPECT_EQ(readAll(path("locked.wav")), "old");
}

// SIGINT, SIGTERM, SIGHUP or SIGQUIT in the middle of a long conversion (its input a pipe that
// the test holds open) ends it as the signal does, removes the unfinished file and leaves the old
// output.
TEST_F(CommandLineTest, SignalMidConversionLeavesTheOldOutput)
{
    NoCoreDumps noCores;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        for (const char* command : {"vox2wav", "wav2vox"}) {
            SCOPED_TRACE(std::string(command) + " signal " + std::to_string(signal));
            const QString output = path(command == std::string("vox2wav") ? "old.wav" : "old.vox");
            writeAll(output, "the old output");
            QProcess process;
            process.setWorkingDirectory(dir.path());
            QStringList arguments{command};
            if (command == std::string("vox2wav")) arguments << "-m" << "adpcm";
            process.start(QStringLiteral(GRISP_BINARY), arguments << "/dev/stdin" << output);
            ASSERT_TRUE(process.waitForStarted());
            process.write(command == std::string("vox2wav") ? QByteArray(200000, '\x31')
                                                             : wav(format(1, 1, 8), QByteArray(1 << 20, '\x31')).left(200000));
            // Under way once the temporary file beside the output exists and the input sent so
            // far has been taken; the pipe stays open, so the conversion waits for more.
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < 10000) {
                process.waitForBytesWritten(50);
                if (process.bytesToWrite() == 0
                    && !QDir(dir.path()).entryList({".old.*"}, QDir::Files | QDir::Hidden).isEmpty())
                    break;
                QThread::msleep(10);
            }
            QThread::msleep(100);
            ::kill(static_cast<pid_t>(process.processId()), signal);
            ASSERT_TRUE(process.waitForFinished(10000));
            EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
            EXPECT_EQ(process.exitCode(), signal) << "ended by another signal";
            EXPECT_EQ(readAll(output), "the old output");
            EXPECT_TRUE(QDir(dir.path()).entryList({".old.*"}, QDir::Files | QDir::Hidden).isEmpty());
        }
    }
}

// Two conversions writing one output at once: it ends as one of the two whole results.
TEST_F(CommandLineTest, TwoWritersToOneOutputLeaveOneWholeResult)
{
    QByteArray a(4 << 20, '\0'), b(4 << 20, '\0');
    for (int i = 0; i < a.size(); ++i) {
        a[i] = static_cast<char>(128 + 60 * ((i / 50) % 2));
        b[i] = static_cast<char>(i * 7);
    }
    writeAll(path("a.wav"), wav(format(1, 1, 8), a));
    writeAll(path("b.wav"), wav(format(1, 1, 8), b));
    ASSERT_EQ(grisp({"wav2vox", "a.wav", "a.vox"}).status, 0);
    ASSERT_EQ(grisp({"wav2vox", "b.wav", "b.vox"}).status, 0);
    const QByteArray wholeA = readAll(path("a.vox")), wholeB = readAll(path("b.vox"));
    for (int round = 0; round < 3; ++round) {
        QProcess first, second;
        for (QProcess* p : {&first, &second}) p->setWorkingDirectory(dir.path());
        first.start(QStringLiteral(GRISP_BINARY), {"wav2vox", "a.wav", "same.vox"});
        second.start(QStringLiteral(GRISP_BINARY), {"wav2vox", "b.wav", "same.vox"});
        ASSERT_TRUE(first.waitForFinished(30000) && second.waitForFinished(30000));
        EXPECT_EQ(first.exitCode(), 0);
        EXPECT_EQ(second.exitCode(), 0);
        const QByteArray result = readAll(path("same.vox"));
        EXPECT_TRUE(result == wholeA || result == wholeB) << "round " << round;
    }
    EXPECT_TRUE(QDir(dir.path()).entryList({".same.*"}, QDir::Files | QDir::Hidden).isEmpty());
}

// 8-bit samples coded as ADPCM, as grisp wav2vox codes them.
QByteArray adpcmOf(const QByteArray& samples)
{
    QByteArray codes(samples.size() / 2, '\0');
    AdpcmState state;
    EncodeBlock(reinterpret_cast<const uint8_t*>(samples.constData()), reinterpret_cast<uint8_t*>(codes.data()), state,
                int32_t(samples.size() / 2 * 2));
    return codes;
}

// Input through a pipe (standard input, a FIFO) converts to the same bytes as the file, in
// every mode: the guess and the conversion read one open file. A WAV with a chunk larger than
// the reader's buffer before its data is read past on a pipe, not sought over.
TEST_F(CommandLineTest, PipedInputConvertsLikeTheFile)
{
    QByteArray speechLike(30000, '\0');
    for (int i = 0; i < speechLike.size(); ++i)
        speechLike[i] = static_cast<char>(128 + std::lround(40 * std::sin(i / 9.0) * std::sin(i / 2000.0)));
    const QByteArray adpcm = adpcmOf(speechLike + speechLike);
    writeAll(path("pcm.vox"), speechLike);
    writeAll(path("adpcm.vox"), adpcm);
    writeAll(path("in.wav"), riff(chunk("fmt ", format(1, 1, 16)) + chunk("LIST", QByteArray(100001, 'x'))
                                  + chunk("data", QByteArray(50000, '\x12'))));
    const struct {
        QStringList arguments;
        const char* input;
    } cases[] = {
        {{"vox2wav", "-m", "auto"}, "pcm.vox"},   {{"vox2wav", "-m", "auto"}, "adpcm.vox"},
        {{"vox2wav", "-m", "adpcm"}, "adpcm.vox"}, {{"vox2wav", "-m", "pcm"}, "pcm.vox"},
        {{"wav2vox"}, "in.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const QString out = c.arguments[0] == "vox2wav" ? ".wav" : ".vox";
        ASSERT_EQ(grisp(QStringList(c.arguments) << c.input << "file" + out).status, 0);
        const QByteArray expected = readAll(path("file" + out));
        const Result piped = shell(QStringLiteral("cat %1 | \"$GRISP\" %2 /dev/stdin piped%3")
                                       .arg(c.input, c.arguments.join(' '), out));
        EXPECT_EQ(piped.status, 0) << qPrintable(piped.err);
        EXPECT_EQ(readAll(path("piped" + out)), expected);
        const Result fifo = shell(QStringLiteral("mkfifo fifo && (cat %1 > fifo &) && \"$GRISP\" %2 fifo fifo%3; "
                                                 "s=$?; rm fifo; exit $s")
                                      .arg(c.input, c.arguments.join(' '), out));
        EXPECT_EQ(fifo.status, 0) << qPrintable(fifo.err);
        EXPECT_EQ(readAll(path("fifo" + out)), expected);
    }
}

// Distinct, speech-like 8-bit samples for file number n: usable as PCM VOX and as WAV data.
QByteArray samplesOf(int n, int size = 4000)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(128 + std::lround((20 + 5 * n) * std::sin(i / (5.0 + n)) * std::sin(i / 700.0)));
    return bytes;
}

// Every file and folder under folder, hidden ones too, as relative paths in order.
QStringList listing(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) names << QDir(folder).relativeFilePath(it.next());
    names.sort();
    return names;
}

class CollectionTest : public CommandLineTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(dir.path()).mkpath("sub"));
        ASSERT_TRUE(QDir(dir.path()).mkpath("folder"));
        for (const char* name : {"a.vox", "b.vox", "c.vox", "sub/c.vox"}) writeAll(path(name), samplesOf(name[0] + int(strlen(name))));
        for (const char* name : {"x.wav", "y.wav", "z.wav"}) writeAll(path(name), wav(format(1, 1, 8), samplesOf(name[0], 6000)));
        // Each WAV converted alone: what any other way of converting it must give.
        for (const char* name : {"x", "y", "z"}) {
            const Result alone = grisp({"wav2vox", QString(name) + ".wav", QString("ref-") + name + ".vox"});
            ASSERT_EQ(alone.status, 0) << qPrintable(alone.err);
            reference[name + QStringLiteral(".wav")] = readAll(path(QString("ref-") + name + ".vox"));
        }
        before = listing(dir.path());
    }

    // What output made from input must hold: the PCM VOX's bytes as WAV data, or the WAV's VOX.
    void expectConverted(const QString& output, const QString& input)
    {
        const QByteArray written = readAll(path(output));
        if (input.endsWith(".vox")) {
            EXPECT_EQ(written.mid(44), readAll(path(input))) << qPrintable(output);
            EXPECT_EQ(field32(written, 40), uint32_t(readAll(path(input)).size())) << qPrintable(output);
        } else {
            EXPECT_EQ(written, reference[input]) << qPrintable(output);
        }
    }

    // Exactly these outputs were made, each from its input; they are removed again.
    void expectMadeExactly(const QList<QPair<QString, QString>>& made)
    {
        QStringList expected;
        for (const auto& [output, input] : made) {
            expectConverted(output, input);
            expected << output;
        }
        expected.sort();
        EXPECT_EQ(joined(takeNewFiles()), joined(expected));
    }

    // The files made since SetUp, removed again.
    QStringList takeNewFiles()
    {
        QStringList made;
        for (const QString& name : listing(dir.path()))
            if (!before.contains(name)) made << name;
        for (const QString& name : made) QFile::remove(path(name));
        return made;
    }

    QMap<QString, QByteArray> reference;
    QStringList before;
};

// Several inputs as the shell's expansion gives them, the two-argument form, and -o naming a
// file or a folder: each output is made from its own input, and nothing else is written.
TEST_F(CollectionTest, EachInputIsWrittenWhereTheCommandLineSays)
{
    const struct {
        QStringList arguments;
        QList<QPair<QString, QString>> made; // output, input
    } cases[] = {
        {{"vox2wav", "-m", "pcm", "a.vox", "b.vox"}, {{"a.wav", "a.vox"}, {"b.wav", "b.vox"}}},
        {{"vox2wav", "-m", "pcm", "a.vox", "b.vox", "c.vox"}, {{"a.wav", "a.vox"}, {"b.wav", "b.vox"}, {"c.wav", "c.vox"}}},
        {{"vox2wav", "-m", "pcm", "a.vox", "sub/c.vox"}, {{"a.wav", "a.vox"}, {"sub/c.wav", "sub/c.vox"}}},
        {{"vox2wav", "-m", "pcm", "a.vox", "out.WAV"}, {{"out.WAV", "a.vox"}}},
        {{"wav2vox", "x.wav", "y.wav"}, {{"x.vox", "x.wav"}, {"y.vox", "y.wav"}}},
        {{"wav2vox", "x.wav", "y.wav", "z.wav"}, {{"x.vox", "x.wav"}, {"y.vox", "y.wav"}, {"z.vox", "z.wav"}}},
        {{"wav2vox", "x.wav", "out.Vox"}, {{"out.Vox", "x.wav"}}},
        {{"vox2wav", "-m", "pcm", "-o", "one.wav", "a.vox"}, {{"one.wav", "a.vox"}}},
        {{"vox2wav", "-m", "pcm", "-o", "folder", "a.vox"}, {{"folder/a.wav", "a.vox"}}},
        {{"vox2wav", "-m", "pcm", "-o", "folder", "a.vox", "sub/c.vox"}, {{"folder/a.wav", "a.vox"}, {"folder/c.wav", "sub/c.vox"}}},
        {{"wav2vox", "-ofolder/", "x.wav", "y.wav"}, {{"folder/x.vox", "x.wav"}, {"folder/y.vox", "y.wav"}}},
        {{"wav2vox", "-o", "one.vox", "x.wav"}, {{"one.vox", "x.wav"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Result result = grisp(c.arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(result.err.isEmpty()) << qPrintable(result.err);
        expectMadeExactly(c.made);
    }
}

// "-o NAME/" says that NAME is a folder: it is made when missing (one level, as mkdir makes it),
// for one input or several, but only once the command line may run.
TEST_F(CollectionTest, OutputFolderEndingInSlashIsMadeWhenMissing)
{
    const struct {
        QStringList arguments;
        int status;
        const char* err;
        QList<QPair<QString, QString>> made; // output, input
    } cases[] = {
        {{"vox2wav", "-m", "pcm", "-o", "new/", "a.vox", "b.vox"}, 0, "", {{"new/a.wav", "a.vox"}, {"new/b.wav", "b.vox"}}},
        {{"wav2vox", "-j8", "-onew/", "x.wav", "y.wav", "z.wav"}, 0, "",
         {{"new/x.vox", "x.wav"}, {"new/y.vox", "y.wav"}, {"new/z.vox", "z.wav"}}},
        {{"wav2vox", "-o", "new/", "x.wav"}, 0, "", {{"new/x.vox", "x.wav"}}},
        {{"vox2wav", "-m", "pcm", "-o", "sub/new/", "a.vox", "sub/c.vox"}, 0, "", {{"sub/new/a.wav", "a.vox"}, {"sub/new/c.wav", "sub/c.vox"}}},
        {{"vox2wav", "-o", "deep/new/", "a.vox", "b.vox"}, 1, "grisp: deep/new/: Could not make the folder (No such file or directory)\n", {}},
        {{"vox2wav", "-o", "new/", "c.vox", "sub/c.vox"}, 1, "grisp: new/c.wav: Output of both c.vox and sub/c.vox\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Result result = grisp(c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.errBytes, c.err);
        // Exactly the outputs and, when something went into it, the new folder.
        QStringList expected;
        for (const auto& [output, input] : c.made) {
            expectConverted(output, input);
            expected << output << output.section('/', 0, -2);
        }
        expected.removeDuplicates();
        expected.sort();
        QStringList made;
        for (const QString& name : listing(dir.path()))
            if (!before.contains(name)) made << name;
        EXPECT_EQ(joined(made), joined(expected));
        QDir(path("new")).removeRecursively();
        QDir(path("sub/new")).removeRecursively();
        EXPECT_EQ(joined(listing(dir.path())), joined(before));
    }
}

// A command line in which two inputs would write one output, or an output is an input, is
// refused before any work, naming the files; nothing is created.
TEST_F(CollectionTest, ClashingOutputsAreRefusedBeforeAnyWork)
{
    ASSERT_TRUE(QFile::link("a.vox", path("link.wav")));
    writeAll(path("w.vox"), samplesOf(9));
    before = listing(dir.path());
    const struct {
        QStringList arguments;
        const char* err;
    } cases[] = {
        {{"vox2wav", "a.vox", "b.vox", "a.vox"}, "grisp: a.wav: Output of both a.vox and a.vox\n"},
        {{"vox2wav", "a.vox", "./a.vox"}, "grisp: ./a.wav: Output of both a.vox and ./a.vox\n"},
        {{"vox2wav", "-o", "folder", "c.vox", "sub/c.vox"}, "grisp: folder/c.wav: Output of both c.vox and sub/c.vox\n"},
        {{"vox2wav", "a.vox", "link.wav"}, "grisp: link.wav: Output file is the input file\n"},
        {{"vox2wav", "-o", "sub/../b.vox", "b.vox"}, "grisp: sub/../b.vox: Output file is the input file\n"},
        // An input that does not exist yet would be made by an earlier job.
        {{"vox2wav", "w.vox", "w.wav", "a.vox"},
         "grisp: w.wav: Output file is also an input\ngrisp: w.wav: Output file is the input file\n"},
        {{"wav2vox", "y.wav", "x.wav", "ref-x.vox"}, "grisp: ref-x.vox: Output file is the input file\n"},
        {{"wav2vox", "x.wav", "./x.wav", "y.wav", "sub/../y.wav"},
         "grisp: ./x.vox: Output of both x.wav and ./x.wav\ngrisp: sub/../y.vox: Output of both y.wav and sub/../y.wav\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Result result = grisp(c.arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.errBytes, c.err);
        EXPECT_TRUE(result.out.isEmpty());
        EXPECT_EQ(joined(listing(dir.path())), joined(before));
    }
}

// A failing file among good ones is reported by name and the others are still converted, one
// at a time or several at once; the status is 1.
TEST_F(CollectionTest, AFailingFileDoesNotStopTheOthers)
{
    writeAll(path("bad.wav"), "not a WAV at all");
    before = listing(dir.path());
    const struct {
        QStringList arguments;
        const char* err;
        QList<QPair<QString, QString>> made;
    } cases[] = {
        {{"vox2wav", "-m", "pcm", "a.vox", "missing.vox", "b.vox", "folder", "c.vox"},
         "grisp: missing.vox: File not found (No such file or directory)\ngrisp: folder: File access denied (Is a "
         "directory)\n",
         {{"a.wav", "a.vox"}, {"b.wav", "b.vox"}, {"c.wav", "c.vox"}}},
        {{"wav2vox", "x.wav", "bad.wav", "y.wav"}, "grisp: bad.wav: This is not a WAVE file.\n",
         {{"x.vox", "x.wav"}, {"y.vox", "y.wav"}}},
    };
    for (const auto& c : cases) {
        for (const char* jobs : {"-j1", "-j8"}) {
            SCOPED_TRACE(c.arguments.join(' ').toStdString() + " " + jobs);
            const Result result = grisp(QStringList{c.arguments[0], jobs} + c.arguments.mid(1));
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.errBytes, c.err);
            expectMadeExactly(c.made);
        }
    }
}

// Many files at once give the same bytes as one at a time, and the messages in input order even
// when later files finish first (the large ones lead); so does the number of jobs chosen when -j
// is not given.
TEST_F(CommandLineTest, ParallelJobsMatchOneAtATime)
{
    QStringList voxes, wavs;
    for (int i = 0; i < 14; ++i) {
        const int size = i < 3 ? 3000000 : 3000 + 100 * i;
        const QByteArray adpcm = adpcmOf(samplesOf(i + 3, 2 * size));
        const QString vox = QStringLiteral("in%1.vox").arg(i, 2, 10, QChar('0'));
        const QString wave = QStringLiteral("in%1.wav").arg(i, 2, 10, QChar('0'));
        writeAll(path(vox), i % 2 ? adpcm : samplesOf(i, size));
        // Some WAVs end early (a warning), one is missing (a failure).
        QByteArray file = wav(format(1, 1, 16), samplesOf(i, size) + samplesOf(i + 1, size));
        if (i % 4 == 1) file.chop(1000);
        if (i != 6) writeAll(path(wave), file);
        voxes << vox;
        wavs << wave;
    }
    voxes.insert(5, "missing.vox");
    for (const char* folder : {"one", "eight", "chosen"}) ASSERT_TRUE(QDir(dir.path()).mkdir(folder));
    for (const auto& [command, inputs] : {std::pair{"vox2wav", voxes}, std::pair{"wav2vox", wavs}}) {
        SCOPED_TRACE(command);
        const Result one = grisp(QStringList{command, "-j", "1", "-o", "one"} + inputs);
        const Result eight = grisp(QStringList{command, "-j", "8", "-o", "eight"} + inputs);
        const Result chosen = grisp(QStringList{command, "-o", "chosen"} + inputs);
        EXPECT_EQ(one.status, 1);
        EXPECT_EQ(eight.status, 1);
        EXPECT_EQ(chosen.status, 1);
        EXPECT_EQ(eight.errBytes, one.errBytes);
        EXPECT_EQ(chosen.errBytes, one.errBytes);
        // The messages name the files in input order.
        const std::string expected = std::string(command) == "vox2wav"
                                         ? "grisp: missing.vox: File not found (No such file or directory)\n"
                                         : "grisp: in01.wav: data ends 1000 bytes early\n"
                                           "grisp: in05.wav: data ends 1000 bytes early\n"
                                           "grisp: in06.wav: Could not open (No such file or directory)\n"
                                           "grisp: in09.wav: data ends 1000 bytes early\n"
                                           "grisp: in13.wav: data ends 1000 bytes early\n";
        EXPECT_EQ(one.errBytes, expected);
        const QStringList made = QDir(path("one")).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(made.size(), std::string(command) == "vox2wav" ? 14 : 13);
        EXPECT_EQ(joined(QDir(path("eight")).entryList(QDir::Files | QDir::Hidden)), joined(made));
        EXPECT_EQ(joined(QDir(path("chosen")).entryList(QDir::Files | QDir::Hidden)), joined(made));
        for (const QString& name : made) {
            EXPECT_EQ(readAll(path("eight/" + name)), readAll(path("one/" + name))) << qPrintable(name);
            EXPECT_EQ(readAll(path("chosen/" + name)), readAll(path("one/" + name))) << qPrintable(name);
            QFile::remove(path("eight/" + name));
            QFile::remove(path("chosen/" + name));
            QFile::remove(path("one/" + name));
        }
    }
}

// "-" reads standard input and "-o -" writes standard output, in both directions; a WAV written
// to a pipe keeps its placeholder sizes, and the status is 0.
TEST_F(CollectionTest, StandardInputAndOutput)
{
    const QByteArray a = readAll(path("a.vox"));
    const struct {
        const char* script;
        const char* output;
        const char* input;
    } cases[] = {
        {"cat a.vox | \"$GRISP\" vox2wav -m pcm - -o in.wav", "in.wav", "a.vox"},
        {"(\"$GRISP\" vox2wav -m pcm -o - a.vox; echo $? >status) | cat >out.wav", "out.wav", "a.vox"},
        {"cat a.vox | (\"$GRISP\" vox2wav -o - -; echo $? >status) | cat >both.wav", "both.wav", "a.vox"},
        {"(\"$GRISP\" wav2vox -o - x.wav; echo $? >status) | cat >out.vox", "out.vox", "x.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        writeAll(path("status"), "0\n");
        const Result result = shell(c.script);
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(result.err.isEmpty()) << qPrintable(result.err);
        EXPECT_EQ(readAll(path("status")), "0\n");
        const QByteArray written = readAll(path(c.output));
        if (QString(c.output).endsWith(".wav")) {
            EXPECT_EQ(written.mid(44), a);
            if (!QString(c.script).contains("| cat >")) {
                EXPECT_EQ(field32(written, 40), uint32_t(a.size()));
            }
        } else {
            EXPECT_EQ(written, reference[c.input]);
        }
    }
}

// wav2vox from standard input, to a file and to standard output.
TEST_F(CollectionTest, Wav2VoxReadsStandardInput)
{
    for (const char* script : {"cat x.wav | \"$GRISP\" wav2vox - -o in.vox",
                               "cat x.wav | (\"$GRISP\" wav2vox -o - -; echo $? >status) | cat >in.vox"}) {
        SCOPED_TRACE(script);
        writeAll(path("status"), "0\n");
        const Result result = shell(script);
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(result.err.isEmpty()) << qPrintable(result.err);
        EXPECT_EQ(readAll(path("status")), "0\n");
        EXPECT_EQ(readAll(path("in.vox")), reference["x.wav"]);
    }
}

// find ... -print0 | xargs -0 grisp vox2wav over a tree whose names have spaces: every VOX gets
// its WAV beside it.
TEST_F(CommandLineTest, FindAndXargsOverATree)
{
    QStringList voxes{"one.vox", "dir one/a b.vox", "dir one/sub two/c  d.vox", "dir one/sub two/e.vox", "f g/h.vox"};
    for (int i = 0; i < voxes.size(); ++i) {
        ASSERT_TRUE(QDir(dir.path()).mkpath(QFileInfo(path(voxes[i])).path()));
        writeAll(path(voxes[i]), samplesOf(i, 1000 + i));
    }
    const Result result = shell("find . -name '*.vox' -print0 | xargs -0 \"$GRISP\" vox2wav -m pcm");
    EXPECT_EQ(result.status, 0) << qPrintable(result.err);
    EXPECT_TRUE(result.err.isEmpty()) << qPrintable(result.err);
    for (int i = 0; i < voxes.size(); ++i) {
        const QByteArray written = readAll(path(voxes[i].chopped(4) + ".wav"));
        EXPECT_EQ(written.mid(44), samplesOf(i, 1000 + i)) << qPrintable(voxes[i]);
    }
}

// Starts grisp on FIFOs as inputs and holds their write ends, so each conversion is under way and
// waits for more input for as long as the test wants.
class HeldInputs {
public:
    HeldInputs(const QString& folder, int count)
    {
        for (int i = 0; i < count; ++i) {
            names << QStringLiteral("held%1.vox").arg(i);
            if (::mkfifo(QFile::encodeName(folder + "/" + names.back()).constData(), 0600) != 0) std::abort();
        }
        this->folder = folder;
    }
    // Opens each FIFO for writing (which waits for grisp to open it) and sends some of a file.
    void feed(int bytes)
    {
        const QByteArray some(bytes, '\x31');
        for (const QString& name : names) {
            const int fd = ::open(QFile::encodeName(folder + "/" + name).constData(), O_WRONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, some.constData(), some.size()), some.size());
            ends.push_back(fd);
        }
    }
    ~HeldInputs()
    {
        for (const int fd : ends) ::close(fd);
    }

    QString folder;
    QStringList names;
    std::vector<int> ends;
};

// The hidden temporary files beside outputs in folder.
QStringList temporaries(const QString& folder)
{
    return QDir(folder).entryList({".*.grisp-*"}, QDir::Files | QDir::Hidden | QDir::System);
}

// An ending signal while four long conversions run at once removes every unfinished output.
TEST_F(CommandLineTest, SignalDuringParallelJobsLeavesNoTemporaryFiles)
{
    NoCoreDumps noCores;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signal);
        QTemporaryDir folder;
        HeldInputs inputs(folder.path(), 4);
        QProcess process;
        process.setWorkingDirectory(folder.path());
        process.start(QStringLiteral(GRISP_BINARY), QStringList{"vox2wav", "-m", "adpcm", "-j", "4"} + inputs.names);
        ASSERT_TRUE(process.waitForStarted());
        inputs.feed(60000);
        QElapsedTimer waited;
        waited.start();
        while (temporaries(folder.path()).size() < 4 && waited.elapsed() < 10000) QThread::msleep(10);
        ASSERT_EQ(temporaries(folder.path()).size(), 4);
        QThread::msleep(100);
        ::kill(static_cast<pid_t>(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(joined(temporaries(folder.path())), "");
        EXPECT_EQ(joined(QDir(folder.path()).entryList({"*.wav"}, QDir::Files | QDir::Hidden)), "");
    }
}

// A conversion runs without Qt and without the sound server's library: while grisp vox2wav is
// under way its memory maps hold neither.
TEST_F(CommandLineTest, ConversionLoadsNeitherQtNorSound)
{
    HeldInputs inputs(dir.path(), 1);
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(QStringLiteral(GRISP_BINARY), QStringList{"vox2wav", "-m", "adpcm"} + inputs.names);
    ASSERT_TRUE(process.waitForStarted());
    inputs.feed(1000);
    const QByteArray maps = readAll(QStringLiteral("/proc/%1/maps").arg(process.processId()));
    EXPECT_TRUE(maps.contains("libc.so")) << maps.constData();
    EXPECT_FALSE(maps.contains("libQt6")) << maps.constData();
    EXPECT_FALSE(maps.contains("libpulse")) << maps.constData();
    ::close(inputs.ends[0]);
    inputs.ends.clear();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    EXPECT_EQ(readAll(path("held0.wav")).size(), 44 + 2000);
}

// The sound commands run in the sound program beside grisp (or in ../libexec/grisp); a grisp
// without it says so, with status 1, and still converts.
TEST_F(CommandLineTest, MissingSoundProgramIsSaid)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(GRISP_BINARY), path("grisp")));
    writeAll(path("a.vox"), samplesOf(1));
    const Result played = shell("./grisp play a.vox");
    EXPECT_EQ(played.status, 1);
    EXPECT_EQ(played.errBytes, "grisp: " + QFile::encodeName(QFileInfo(dir.path()).canonicalFilePath()).toStdString()
                                   + "/../libexec/grisp/grisp-sound: cannot start the sound program: No such file or directory\n");
    EXPECT_EQ(shell("./grisp vox2wav a.vox").status, 0);
}

// Every option's long form, whole or shortened, with its value after "=" or as the next word,
// gives the bytes and the messages of its short form; options may follow the files.
TEST_F(CollectionTest, LongOptionsGiveTheShortFormsBytes)
{
    const struct {
        QStringList shortForm, longForm;
        const char* output;
    } cases[] = {
        {{"vox2wav", "-m", "adpcm", "-r", "6000", "-b", "16", "--variant", "rounded", "-j", "2", "-o", "OUT", "a.vox"},
         {"vox2wav", "--mode=adpcm", "--rate", "6000", "--bits=16", "--var=rounded", "--jobs", "2", "a.vox", "--output=OUT"},
         ".wav"},
        {{"vox2wav", "-madpcm", "-b16", "-oOUT", "a.vox"}, {"vox2wav", "--mo", "adpcm", "--bi=16", "--out", "OUT", "a.vox"}, ".wav"},
        {{"wav2vox", "-e", "ulaw", "-r", "6000", "-o", "OUT", "x.wav"},
         {"wav2vox", "--encoding=ulaw", "--rate=6000", "--output=OUT", "x.wav"}, ".ul"},
        {{"wav2vox", "--variant", "rounded", "-j", "1", "-q", "-o", "OUT", "x.wav"},
         {"wav2vox", "--variant=rounded", "--jobs=1", "--quiet", "--output", "OUT", "x.wav"}, ".vox"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.longForm.join(' ').toStdString());
        QStringList shortForm = c.shortForm, longForm = c.longForm;
        shortForm.replaceInStrings("OUT", "short" + QString(c.output));
        longForm.replaceInStrings("OUT", "long" + QString(c.output));
        const Result a = grisp(shortForm), b = grisp(longForm);
        EXPECT_EQ(a.status, 0) << qPrintable(a.err);
        EXPECT_EQ(b.status, a.status);
        EXPECT_EQ(b.errBytes, a.errBytes);
        const QByteArray made = readAll(path("short" + QString(c.output)));
        EXPECT_FALSE(made.isEmpty());
        EXPECT_EQ(readAll(path("long" + QString(c.output))), made);
        QFile::remove(path("short" + QString(c.output)));
        QFile::remove(path("long" + QString(c.output)));
    }
}

// -q leaves out the notes of files converted (a rate changed that was not asked for, data ending
// early) but not the failures; -v says each file converted, in input order, after its note.
TEST_F(CollectionTest, QuietAndVerboseSayLessAndMore)
{
    writeAll(path("fast.wav"), wav(format(1, 1, 8, {}, 11025), samplesOf(3, 11025)));
    QByteArray early = wav(format(1, 1, 8), samplesOf(4, 3000));
    early.chop(100);
    writeAll(path("early.wav"), early);
    const QStringList files{"fast.wav", "early.wav", "missing.wav", "x.wav"};
    ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
    const Result plain = grisp(QStringList{"wav2vox", "-o", "out"} + files);
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.errBytes, "grisp: fast.wav: resampled from 11025 to 8000 per second\n"
                              "grisp: early.wav: data ends 100 bytes early\n"
                              "grisp: missing.wav: Could not open (No such file or directory)\n");
    for (const char* quiet : {"-q", "--quiet", "--qu"}) {
        const Result result = grisp(QStringList{"wav2vox", quiet, "-o", "out"} + files);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.errBytes, "grisp: missing.wav: Could not open (No such file or directory)\n") << quiet;
    }
    const Result verbose = grisp(QStringList{"wav2vox", "-v", "-j", "4", "-o", "out"} + files);
    EXPECT_EQ(verbose.status, 1);
    EXPECT_EQ(verbose.errBytes, "grisp: fast.wav: resampled from 11025 to 8000 per second\n"
                                "grisp: fast.wav -> out/fast.vox\n"
                                "grisp: early.wav: data ends 100 bytes early\n"
                                "grisp: early.wav -> out/early.vox\n"
                                "grisp: missing.wav: Could not open (No such file or directory)\n"
                                "grisp: x.wav -> out/x.vox\n");
    const Result both = grisp({"vox2wav", "-qv", "--output=-", "a.vox"});
    EXPECT_EQ(both.status, 0);
    EXPECT_EQ(both.errBytes, "grisp: a.vox -> -\n");
    EXPECT_EQ(both.outBytes.substr(44), readAll(path("a.vox")).toStdString());
}

// What -b, -r and --variant do in the conversions, seen from the command line.
TEST_F(CollectionTest, OptionsReachTheConversions)
{
    const QByteArray a = readAll(path("a.vox"));
    ASSERT_EQ(grisp({"vox2wav", "-m", "adpcm", "-b", "16", "-o", "16.wav", "a.vox"}).status, 0);
    const QByteArray sixteen = readAll(path("16.wav"));
    EXPECT_EQ(field16(sixteen, 34), 16u);
    EXPECT_EQ(field32(sixteen, 40), uint32_t(4 * a.size()));
    ASSERT_EQ(grisp({"vox2wav", "-m", "adpcm", "-o", "dialogic.wav", "a.vox"}).status, 0);
    ASSERT_EQ(grisp({"vox2wav", "-m", "adpcm", "--variant", "rounded", "-o", "rounded.wav", "a.vox"}).status, 0);
    EXPECT_NE(readAll(path("rounded.wav")), readAll(path("dialogic.wav")));
    // x.wav holds 6000 samples at 8000 per second: 4500 at 6000, two to a VOX byte.
    // A rate asked for is no news: only a rate chosen for the user is reported.
    const Result resampled = grisp({"wav2vox", "-r", "6000", "-o", "6k.vox", "x.wav"});
    EXPECT_EQ(resampled.status, 0);
    EXPECT_EQ(resampled.errBytes, "");
    EXPECT_EQ(readAll(path("6k.vox")).size(), 4500 / 2);
}

// wav2vox -e: each coding's output gets its own extension, the two-name form takes the telephony
// extensions only once a coding is named (else the second name is one more input), and -m reads
// each coding back: the linear one gives the WAV's own samples.
TEST_F(CommandLineTest, EachCodingHasItsExtensionAndReadsBack)
{
    QByteArray samples;
    for (int i = 0; i < 4000; ++i) samples += le16(static_cast<unsigned>(std::lround(12000 * std::sin(i * 0.11))) & 0xFFFF);
    writeAll(path("call.wav"), wav(format(1, 1, 16), samples));
    const struct {
        const char* coding;
        const char* extension;
        qsizetype size;     // bytes of 4000 samples
        unsigned wavBits;   // of vox2wav -m CODING by default
    } cases[] = {
        {"adpcm", "vox", 2000, 8}, {"pcm", "vox", 4000, 8}, {"ulaw", "ul", 4000, 16},
        {"alaw", "al", 4000, 16},  {"sln", "sln", 8000, 16}, {"gsm", "gsm", 25 * 33, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.coding);
        const QString output = QStringLiteral("call.") + c.extension;
        QFile::remove(path(output));
        Result result = grisp({"wav2vox", "-e", c.coding, "call.wav"});
        ASSERT_EQ(result.status, 0) << qPrintable(result.err);
        EXPECT_EQ(readAll(path(output)).size(), c.size);
        result = grisp({"vox2wav", "-m", c.coding, output, "back.wav"});
        ASSERT_EQ(result.status, 0) << qPrintable(result.err);
        const QByteArray back = readAll(path("back.wav"));
        EXPECT_EQ(field16(back, 34), c.wavBits);
        if (QByteArray(c.coding) == "sln") EXPECT_EQ(back.mid(44), samples);
    }

    for (const char* name : {"out.ul", "out.ulaw", "out.al", "out.alaw", "out.sln", "out.raw", "out.gsm", "out.vox"}) {
        SCOPED_TRACE(name);
        const Result result = grisp({"wav2vox", "-e", "alaw", "call.wav", name});
        EXPECT_EQ(result.status, 0) << qPrintable(result.err);
        EXPECT_EQ(readAll(path(name)), readAll(path("call.al")));
    }
    // Without -e the second name is another input, and the first goes to call.vox as ADPCM.
    const Result two = grisp({"wav2vox", "call.wav", "missing.ul"});
    EXPECT_EQ(two.status, 1);
    EXPECT_EQ(two.errBytes, "grisp: missing.ul: Could not open (No such file or directory)\n");
    EXPECT_EQ(readAll(path("call.vox")).size(), 2000);
    // -b 8 asks for 8 bits of any coding.
    ASSERT_EQ(grisp({"vox2wav", "-m", "ulaw", "-b", "8", "call.ul", "eight.wav"}).status, 0);
    EXPECT_EQ(field16(readAll(path("eight.wav")), 34), 8u);
    EXPECT_EQ(readAll(path("eight.wav")).size(), 44 + 4000);
}

// The way such files travel: prompts made by espeak-ng and sox, coded by a glob into a folder,
// checked against sox's own coding, and telephony files from ffmpeg through a pipe into sox.
TEST_F(CommandLineTest, GlobsAndPipesBetweenSoxFfmpegAndGrisp)
{
    if (shell("for t in sox espeak-ng ffmpeg; do command -v $t >/dev/null || exit 1; done").status != 0)
        GTEST_SKIP() << "sox, espeak-ng and ffmpeg are needed";
    const Result made = shell(
        "for w in welcome goodbye 'please hold'; do espeak-ng -w voice \"$w\" && "
        "sox -R -t wav voice -r 8000 -b 16 -c 1 \"prompt $w.wav\" norm -3 || exit 1; done && "
        "\"$GRISP\" wav2vox -e gsm -o gsm/ *.wav && \"$GRISP\" wav2vox -e ulaw -o ul/ prompt*.wav && "
        "for f in *.wav; do b=${f%.wav}; sox -R -D \"$f\" \"$b.gsm\" && cmp \"gsm/$b.gsm\" \"$b.gsm\" && "
        "sox -R -D \"$f\" -t ul \"$b.ul\" && cmp \"ul/$b.ul\" \"$b.ul\" || exit 1; done && "
        "ffmpeg -nostdin -v error -i 'prompt please hold.wav' -f alaw - | \"$GRISP\" vox2wav -m alaw - -o - | "
        "sox -V1 -t wav - -t raw piped.raw && ffmpeg -nostdin -v error -i 'prompt please hold.wav' -f alaw ff.al && "
        "sox -t al -r 8000 -c 1 ff.al -t raw -e signed-integer -b 16 direct.raw && cmp piped.raw direct.raw && "
        "head -c 1000 gsm/'prompt welcome.gsm' | \"$GRISP\" vox2wav -m gsm - -o cut.wav");
    EXPECT_EQ(made.status, 0) << qPrintable(made.err);
    EXPECT_EQ(made.errBytes, "grisp: -: ends with a partial GSM frame (10 bytes), left out\n");
    EXPECT_EQ(field32(readAll(path("cut.wav")), 40), 30u * 320);
}

} // namespace

namespace {

// A WAV past RIFF's 4 GiB is written as RF64, which sox and ffmpeg read back with its length and
// grisp codes back as it codes the RIFF file (GRISP_RIFF_LIMIT lowers the limit, so 3 MB stand
// for 4 GiB): to a file, to a pipe from a file whose size is known (the header is RF64 at once),
// and from a pipe to a file (the data are moved on for ds64 at the end). From a pipe to a pipe the
// size is never known, nor from a pipe to a file the shell opened for writing only, which cannot
// be read back to move the data: the placeholder sizes stay, and nothing is refused.
TEST_F(CommandLineTest, WavPastTheRiffLimitIsRf64)
{
    if (std::system("command -v sox >/dev/null && command -v ffprobe >/dev/null") != 0)
        GTEST_SKIP() << "sox and ffprobe are needed";
    QByteArray adpcm(750000, '\0');
    for (int k = 0; k < adpcm.size(); ++k) adpcm[k] = static_cast<char>(k * 77 + (k >> 5) * 13);
    writeAll(path("in.vox"), adpcm);
    const QString limited = "GRISP_RIFF_LIMIT=1000000 \"$GRISP\" vox2wav -m adpcm -b 16 ";
    const Result made = shell(limited + "in.vox file.wav && " + limited + "-o - in.vox | cat >piped-out.wav && cat in.vox | " +
                              limited + "-o piped-in.wav - && cat in.vox | " + limited + "-o - - | cat >stream.wav && cat in.vox | " + limited + "-o - - >written.wav && " +
                              "\"$GRISP\" vox2wav -m adpcm -b 16 in.vox riff.wav");
    ASSERT_EQ(made.status, 0) << made.errBytes;
    const QByteArray file = readAll(path("file.wav")), riff = readAll(path("riff.wav"));
    EXPECT_EQ(file.left(4), "RF64");
    EXPECT_EQ(file.mid(80), riff.mid(44));
    EXPECT_EQ(readAll(path("piped-out.wav")), file);
    EXPECT_EQ(readAll(path("piped-in.wav")), file);
    const QByteArray stream = readAll(path("stream.wav"));
    EXPECT_EQ(stream.left(4), "RIFF");
    EXPECT_EQ(field32(stream, 40), 0xFFFFFFFFu);
    EXPECT_EQ(stream.mid(44), riff.mid(44));
    EXPECT_EQ(readAll(path("written.wav")), stream);

    const Result sox = shell("sox --i -s file.wav && sox --i -D file.wav");
    EXPECT_EQ(sox.out, QString("%1\n%2\n").arg(2 * adpcm.size()).arg(2.0 * adpcm.size() / 8000, 0, 'f', 6));
    const Result ffprobe =
        shell("ffprobe -v error -show_entries stream=duration_ts,sample_rate -of default=nw=1 file.wav");
    EXPECT_EQ(ffprobe.out, QString("sample_rate=8000\nduration_ts=%1\n").arg(2 * adpcm.size()));
    const Result back = shell("\"$GRISP\" wav2vox file.wav rf64.vox && \"$GRISP\" wav2vox riff.wav riff.vox");
    ASSERT_EQ(back.status, 0) << back.errBytes;
    EXPECT_EQ(readAll(path("rf64.vox")), readAll(path("riff.vox")));
}

} // namespace

namespace {

// Runs the command after it with its standard error on a new terminal (a pty) and prints what the
// terminal received on standard output; the command's own output goes to /dev/null.
const char* const OnTerminal = R"(
import os, pty, subprocess, sys
master, slave = pty.openpty()
child = subprocess.Popen(["/bin/sh", "-c", sys.argv[1]], stderr=slave, stdout=subprocess.DEVNULL)
os.close(slave)
seen = b""
while True:
    try:
        data = os.read(master, 4096)
    except OSError:
        break
    if not data:
        break
    seen += data
child.wait()
sys.stdout.buffer.write(seen)
sys.exit(child.returncode)
)";

// A batch that runs past a second (its last input a pipe that waits) shows its progress on a
// terminal, the share of files done while a size is unknown, rewritten in place and cleared at
// the end; with -q, or with standard error not a terminal, nothing is shown. The three runs go
// side by side.
TEST_F(CommandLineTest, ProgressShowsOnATerminalOnly)
{
    if (std::system("test -x /usr/bin/python3 >/dev/null") != 0) GTEST_SKIP() << "/usr/bin/python3 is needed for a pty";
    writeAll(path("a.vox"), QByteArray(20000, '\x17'));
    writeAll(path("b.vox"), QByteArray(20000, '\x71'));
    writeAll(path("script.py"), OnTerminal);
    const auto batch = [](const QString& run, const QString& options) {
        return QString("mkfifo slow%1 && { (sleep 1.7; cat a.vox) >slow%1 & } && "
                       "\"$GRISP\" vox2wav %2 -m adpcm -o out%1/ a.vox b.vox slow%1").arg(run, options);
    };
    const Result runs = shell("/usr/bin/python3 script.py '" + batch("1", "") + "' >shown.txt & "
                              "/usr/bin/python3 script.py '" + batch("2", "-q") + "' >quiet.txt & " +
                              batch("3", "") + " 2>piped.txt & wait");
    EXPECT_EQ(runs.status, 0) << runs.errBytes;
    const std::string shown = readAll(path("shown.txt")).toStdString();
    EXPECT_NE(shown.find("\rgrisp: 2/3 files, 66%"), std::string::npos) << shown;
    EXPECT_NE(shown.find(" read, "), std::string::npos) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K") << "cleared at the end";
    EXPECT_EQ(readAll(path("quiet.txt")), "");
    EXPECT_EQ(readAll(path("piped.txt")), "");
    for (const char* run : {"1", "2", "3"})
        EXPECT_EQ(readAll(path(QString("out%1/slow%1.wav").arg(run))).mid(44),
                  readAll(path("out1/a.wav")).mid(44));
}

} // namespace

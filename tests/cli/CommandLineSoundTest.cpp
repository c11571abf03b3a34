// grisp play, record and devices end to end against the private sound server.
#include "Gsm.h"
#include "PipeFeeder.h"
#include "PulseModule.h"
#include "SoundCommandsSupport.h"
#include "SoundTestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

using namespace soundcommands;
using soundtest::bestCorrelation;
using soundtest::dominantFrequency;
using soundtest::waitUntil;

namespace {

struct Outcome {
    int status = -1;
    QString out, err;
};

std::unique_ptr<QProcess> start(const QStringList& arguments, const QProcessEnvironment& environment =
                                                                   QProcessEnvironment::systemEnvironment())
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->start(QStringLiteral(GRISP_CLI), arguments);
    process->waitForStarted(Generous);
    return process;
}

// Runs grisp with the event loop going, so captures keep reading meanwhile.
Outcome finish(QProcess& process)
{
    Outcome run;
    if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, Generous)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

Outcome grisp(const QStringList& arguments)
{
    auto process = start(arguments);
    return finish(*process);
}

// The loud stretch of a recording, up to length samples.
std::vector<uint8_t> loudPart(const std::vector<uint8_t>& samples, size_t length)
{
    std::vector<uint8_t> loud;
    for (uint8_t v : samples)
        if (loud.size() < length && (!loud.empty() || std::abs(int(v) - 128) > 20)) loud.push_back(v);
    return loud;
}

// Bytes that never repeat within a test, for a pipe source, so a recording must be one unbroken
// run of them.
QByteArray stream(int size, uint32_t seed = 11)
{
    QByteArray bytes(size, '\0');
    for (char& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = char(seed >> 24);
    }
    return bytes;
}

// A rising sweep of 8-bit samples: unlike a tone, every stretch of it is found in one place only,
// so its last few milliseconds show whether the end was heard.
std::vector<uint8_t> sweep(int rate, double seconds, double from = 300, double to = 1500)
{
    std::vector<uint8_t> samples(size_t(rate * seconds));
    double phase = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        phase += 2 * M_PI * (from + (to - from) * double(i) / double(samples.size())) / rate;
        samples[i] = uint8_t(std::lround(128 + 90 * std::sin(phase)));
    }
    return samples;
}

class CommandLineSound : public ::testing::Test {
protected:
    QString path(const char* name) const { return temp.filePath(QString::fromUtf8(name)); }
    QTemporaryDir temp;
};

// Where a played sound ends in a capture: the sound is found by its middle (`lag` = where the
// middle stretch begins), then followed while it stays loud, across quiet gaps of up to 250 ms
// (an underrun of the playback on a loaded machine: the rest still comes). Returns the capture index one past its last loud sample,
// or 0 when the middle is not there.
size_t heardEnd(const std::vector<uint8_t>& capture, const std::vector<uint8_t>& sound, int rate)
{
    const std::vector<uint8_t> centre = middle(sound, size_t(rate / 4));
    size_t lag = 0;
    if (bestCorrelation(capture, centre, &lag) < 0.9) return 0;
    const size_t gap = size_t(rate / 4);
    size_t end = lag + centre.size();
    for (size_t i = end; i < capture.size() && i < end + gap; ++i)
        if (std::abs(int(capture[i]) - 128) > 20) end = i + 1;
    return end;
}

// How many samples of the sound's end the capture lacks (negative: it ran on past the end), or
// the whole sound when its middle is not in the capture.
// The most of a sound's end a capture may miss without the sound being called cut short: 20 ms.
long allowedMissing(int rate) { return rate / 50; }

long missingAtTheEnd(const std::vector<uint8_t>& capture, const std::vector<uint8_t>& sound, int rate)
{
    const size_t end = heardEnd(capture, sound, rate);
    if (end == 0) return long(sound.size());
    const size_t expected = (sound.size() - size_t(rate / 4)) / 2; // where the middle begins
    size_t lag = 0;
    bestCorrelation(capture, middle(sound, size_t(rate / 4)), &lag);
    const long soundStart = long(lag) - long(expected);
    return soundStart + long(sound.size()) - long(end);
}

// The judge itself, on made-up captures: a sound cut 25 or 50 ms short is caught; one heard whole
// is not, even with a 30 ms underrun in it, its level lowered or noise on it.
TEST(PlayEndJudge, CatchesAnEndCutBy50msAndNothingElse)
{
    const int rate = 8000;
    const std::vector<uint8_t> sound = sweep(rate, 1.5);
    const auto captured = [&](size_t cut, size_t gapAt, size_t gap, double gain, int noise) {
        std::vector<uint8_t> capture(3000, 128);
        uint32_t seed = 5;
        for (size_t i = 0; i + cut < sound.size(); ++i) {
            if (i == gapAt) capture.insert(capture.end(), gap, 128);
            seed = seed * 1664525u + 1013904223u;
            const int jitter = noise ? int(seed >> 24) % (2 * noise + 1) - noise : 0;
            capture.push_back(uint8_t(std::clamp(int(std::lround(128 + gain * (sound[i] - 128))) + jitter, 0, 255)));
        }
        capture.insert(capture.end(), 4000, 128);
        return capture;
    };
    struct Case {
        const char* what;
        size_t cut, gapAt, gap;
        double gain;
        int noise;
        bool cutShort;
    };
    const Case cases[] = {
        {"whole", 0, 0, 0, 1.0, 0, false},
        {"an underrun of 30 ms early on", 0, 2000, 240, 1.0, 0, false},
        {"an underrun of 30 ms past the middle", 0, 9000, 240, 1.0, 0, false},
        {"an underrun of 30 ms 20 ms before the end", 0, sound.size() - 160, 240, 1.0, 0, false},
        {"quieter, with noise", 0, 0, 0, 0.6, 12, false},
        {"cut by 50 ms", 400, 0, 0, 1.0, 0, true},
        {"cut by 50 ms, quieter, with noise", 400, 0, 0, 0.6, 12, true},
        {"cut by 25 ms", 200, 0, 0, 1.0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const long missing = missingAtTheEnd(captured(c.cut, c.gapAt, c.gap, c.gain, c.noise), sound, rate);
        EXPECT_EQ(missing > allowedMissing(rate), c.cutShort) << missing;
    }
}

TEST_F(CommandLineSound, PlayReturnsOnceTheWholeFileHasBeenHeard)
{
    struct Case {
        const char* name;
        QStringList options;
        int rate;
        std::vector<uint8_t> sound; // what the device is to play
        QByteArray file;
        bool standardInput = false; // "play -" with the file on standard input
    };
    const std::vector<uint8_t> pcm = sweep(6000, 1.5);
    // The sweep as 16-bit linear at 6000 per second, and coded as GSM at 8000: played as 16-bit
    // sound, heard at 8 bits.
    QByteArray linear;
    for (uint8_t v : pcm) linear += QByteArray::fromRawData("\0", 1) + char(v ^ 0x80);
    std::vector<int16_t> wide;
    for (uint8_t v : sweep(8000, 1.5)) wide.push_back(int16_t((v - 128) * 256));
    const size_t frames = wide.size() / GsmFrameSamples;
    std::vector<uint8_t> gsm(frames * GsmFrameBytes);
    GsmEncoder().encode(wide.data(), gsm.data(), frames);
    std::vector<int16_t> gsmDecoded(frames * GsmFrameSamples);
    GsmDecoder().decode(gsm.data(), gsmDecoded.data(), frames);
    std::vector<uint8_t> gsmHeard;
    for (int16_t v : gsmDecoded) gsmHeard.push_back(uint8_t(std::min((v + 32768 + 128) >> 8, 255)));
    const Case cases[] = {
        {"adpcm.vox", {}, 8000, decode(encode(sweep(8000, 1.5))), encode(sweep(8000, 1.5))},
        {"pcm.vox", {"-m", "pcm", "-r", "6000"}, 6000, pcm, QByteArray(reinterpret_cast<const char*>(pcm.data()), qsizetype(pcm.size()))},
        {"sweep.sln", {"-m", "sln", "-r", "6000"}, 6000, pcm, linear, false},
        {"sweep.gsm", {"-m", "gsm"}, 8000, gsmHeard, QByteArray(reinterpret_cast<const char*>(gsm.data()), qsizetype(gsm.size())), false},
        {"piped.vox", {}, 8000, decode(encode(sweep(8000, 1.5))), encode(sweep(8000, 1.5)), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(path(c.name), c.file);
        soundtest::Capture capture(c.rate);
        ASSERT_TRUE(capture.waitForSamples(size_t(c.rate / 10), Generous)) << "capture never started";
        QProcess process;
        if (c.standardInput) process.setStandardInputFile(path(c.name));
        process.start(QStringLiteral(GRISP_CLI),
                      QStringList{QStringLiteral("play")} + c.options + QStringList{c.standardInput ? "-" : path(c.name)});
        process.waitForStarted(Generous);
        const Outcome run = finish(process);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("grisp:"))) << run.err.toStdString();
        // The end of the sound was heard before the program ended (plus what the capture had
        // still in flight): a program that ends early takes the rest of its sound with it.
        ASSERT_TRUE(capture.waitForSamples(capture.samples().size() + size_t(c.rate / 2), Generous));
        capture.stop();
        EXPECT_GT(bestCorrelation(capture.samples(), middle(c.sound, size_t(c.rate / 4))), 0.9) << "the sound was not heard";
        // Where the sweep goes quiet, against where it began: an end cut by 20 ms or more fails,
        // as the judge's own test cuts 25 ms (a single correlation bound on the last stretch failed
        // now and then on a loaded machine when the whole sound had been heard, and PipeWire's
        // monitor on two busy processors drops a chunk of 12 ms from a capture now and then).
        const long missing = missingAtTheEnd(capture.samples(), c.sound, c.rate);
        EXPECT_LE(missing, allowedMissing(c.rate)) << "the last " << missing * 1000 / c.rate << " ms were cut off";
    }
}

// A name that is not valid UTF-8 (an old Latin-1 prompt collection) plays like any other, and a
// missing one is named in its message as the bytes it is.
TEST_F(CommandLineSound, PlaysANameThatIsNotUtf8)
{
    const QByteArray latin1 = QFile::encodeName(temp.path()) + "/caf\xe9.vox";
    const QByteArray adpcm = encode(soundtest::tone(440, 8000, 0.3));
    FILE* out = std::fopen(latin1.constData(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(adpcm.constData(), 1, size_t(adpcm.size()), out);
    std::fclose(out);

    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GRISP"), QStringLiteral(GRISP_CLI));
    shell.setProcessEnvironment(environment);
    shell.setWorkingDirectory(temp.path());
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("\"$GRISP\" play \"$(printf 'caf\\351.vox')\" && "
                                                      "\"$GRISP\" play \"$(printf 'n\\351ant.vox')\"")});
    ASSERT_TRUE(shell.waitForFinished(Generous));
    EXPECT_EQ(shell.exitCode(), 1);
    EXPECT_EQ(shell.readAllStandardError(), QByteArray("grisp: n\xe9" "ant.vox: File not found (No such file or directory)\n"));
}

TEST_F(CommandLineSound, WrongSoundCommandLinesPrintUsage)
{
    const QStringList cases[] = {
        {"play"},
        {"play", "a.vox", "b.vox"},
        {"play", "-d", "10", "a.vox"},
        {"play", "-m", "wav", "a.vox"},
        {"record"},
        {"record", "-t", "0", "a.vox"},
        {"record", "-t", "soon", "a.vox"},
        {"record", "-t", "0.0001", "a.vox"},
        {"record", "-r", "-8000", "a.vox"},
        {"devices", "all"},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const Outcome run = grisp(arguments);
        EXPECT_EQ(run.status, 2);
        // What is wrong, then the command's usage.
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("grisp: "))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("\nusage: grisp %1").arg(arguments[0]))) << run.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("a.vox")));
}

TEST_F(CommandLineSound, PlayWithoutAnOutputDeviceSaysSo)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + path("no-server"));
    writeAll(path("a.vox"), QByteArray(100, '\x11'));
    auto process = start({QStringLiteral("play"), path("a.vox")}, environment);
    const Outcome run = finish(*process);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.endsWith(QStringLiteral("grisp: no audio output device\n"))) << run.err.toStdString();
}

// Each reason a play or record is refused is said in one line, with exit status 1; a recording
// whose device did not open leaves an existing file as it was and makes no new one.
TEST_F(CommandLineSound, RefusedSoundCommandsSayWhy)
{
    QProcessEnvironment noServer = QProcessEnvironment::systemEnvironment();
    noServer.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + path("no-server"));
    writeAll(path("tone.wav"), QByteArray("RIFF\x24\x08\0\0WAVEfmt ", 16) + QByteArray(2000, '\x11'));
    writeAll(path("ok.vox"), QByteArray(2000, '\x11'));
    const struct {
        const char* name;
        QStringList arguments;
        bool withServer;
        const char* said;
        QString file; // the file the message names, if any
    } cases[] = {
        {"missing file", {"play", path("gone.vox")}, true, "File not found (No such file or directory)", path("gone.vox")},
        {"missing folder", {"play", path("none/a.vox")}, true, "Path not found (No such file or directory)", path("none/a.vox")},
        {"folder", {"play", temp.path()}, true, "File not found (Is a directory)", temp.path()},
        {"wav when guessing", {"play", path("tone.wav")}, true, "Input file is not a dialogic kind VOX", path("tone.wav")},
        {"not GSM", {"play", "-m", "gsm", path("ok.vox")}, true, "Input file is not GSM 06.10", path("ok.vox")},
        // A missing file is named first, with a server or without one; a device problem
        // concerns no file.
        {"missing file without a server", {"play", path("gone.vox")}, false, "File not found (No such file or directory)",
         path("gone.vox")},
        {"no output device", {"play", path("ok.vox")}, false, "no audio output device", {}},
        {"no such output device", {"play", "-d", "9", path("ok.vox")}, true, "no audio output device 9", {}},
        {"record into a missing folder", {"record", "-t", "1", path("none/r.vox")}, true, "Path not found", path("none/r.vox")},
        {"no input device", {"record", "-t", "1", path("r.vox")}, false, "no audio input device", {}},
        // A recording that cannot start leaves an existing file as it was, and makes none.
        {"no such input device", {"record", "-d", "9", "-t", "1", path("precious.vox")}, true, "no audio input device 9", {}},
        {"no input device for an existing file", {"record", "-t", "1", path("precious.vox")}, false, "no audio input device", {}},
    };
    writeAll(path("precious.vox"), QByteArray("every byte of this counts"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto process = c.withServer ? start(c.arguments) : start(c.arguments, noServer);
        const Outcome run = finish(*process);
        EXPECT_EQ(run.status, 1);
        const QString expected = c.file.isEmpty() ? QStringLiteral("grisp: %1\n").arg(QLatin1String(c.said))
                                                  : QStringLiteral("grisp: %1: %2\n").arg(c.file, QLatin1String(c.said));
        EXPECT_TRUE(run.err.endsWith(expected)) << run.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(path("r.vox")));
    EXPECT_EQ(readAll(path("precious.vox")), QByteArray("every byte of this counts"));
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".grisp-")), QStringList());
}

// -t counts samples: the file holds exactly that long, however late the server starts
// delivering (the monitor source here starts 1.5-2 s late), in both modes.
TEST_F(CommandLineSound, RecordKeepsExactlyTheTimeGiven)
{
    auto player = soundtest::startPlaying(soundtest::tone(500, 8000, 30.0), 8000);
    for (const bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw" : "ADPCM");
        const QString file = path(raw ? "raw.vox" : "adpcm.vox");
        QStringList arguments{QStringLiteral("record"), QStringLiteral("-t"), QStringLiteral("3"), file};
        if (raw) arguments.insert(1, QStringLiteral("--raw"));
        const Outcome run = grisp(arguments);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        const QByteArray bytes = readAll(file);
        const std::vector<uint8_t> heard = raw ? bytesOf(bytes) : decode(bytes);
        EXPECT_EQ(heard.size(), size_t(3 * 8000));
        const std::vector<uint8_t> loud = loudPart(heard, 4000);
        ASSERT_EQ(loud.size(), 4000u);
        EXPECT_NEAR(dominantFrequency(loud, 8000), 500, 5);
    }
    stopPlaying(player);
}

// The server killed, or the device taken away, while grisp plays or records: exit status 1 with
// "grisp: Sound device lost" soon after, and the recording keeps what was captured.
class DeviceLoss : public CommandLineSound {
protected:
    // Runs grisp until it is running and busy, takes the device away, and waits for the end.
    Outcome loseDuring(QProcess& process, const std::function<bool()>& busy, const std::function<bool()>& takeAway)
    {
        EXPECT_TRUE(waitUntil([&] { return busy() || process.state() == QProcess::NotRunning; }, Generous));
        EXPECT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();
        EXPECT_TRUE(takeAway());
        QElapsedTimer clock;
        clock.start();
        const Outcome run = finish(process);
        std::printf("grisp ended %lld ms after the device was taken away\n", static_cast<long long>(clock.elapsed()));
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.endsWith(QStringLiteral("grisp: Sound device lost\n"))) << run.err.toStdString();
        return run;
    }
};


// The file is one unbroken run of the stream (on PipeWire: but for its pad), and not empty.
void expectPartOfStream(const QByteArray& recorded, const QByteArray& written)
{
    ASSERT_GE(recorded.size(), 2048);
    const soundtest::StreamRun run = soundtest::streamRun(recorded, written);
    ASSERT_GE(run.begin, 0) << "the file does not come from the stream";
    EXPECT_TRUE(run.inOrder) << "bytes lost or changed";
    if (run.skipped > 0) std::printf("the source dropped %lld bytes and delivered pad for them\n", (long long)run.skipped);
}

// The judge itself, on made-up recordings of a stream: PipeWire's dropout (a chunk skipped, pad
// for it a chunk later, as measured) and its leading pad pass; a gap without pad, pad that comes
// too late to stand in for the gap, a changed byte, and on PulseAudio any pad at all fail.
TEST(PipeSourceJudge, PassesPipeWiresDropoutAndCatchesLostBytes)
{
    const QByteArray bytes = soundtest::withoutPadValue(::stream(20000, 5));
    const QByteArray pad(128, soundtest::PipePad);
    const QByteArray dropout = bytes.left(5248) + bytes.mid(5376, 128) + pad + bytes.mid(5504, 2688);
    QByteArray changed = bytes.left(8192);
    changed[3000] = char(changed[3000] ^ 0x11);
    const struct {
        const char* name;
        QByteArray recorded;
        bool pipeWire, inOrder;
        qsizetype end, skipped;
    } cases[] = {
        {"PipeWire's dropout", dropout, true, true, 8192, 128},
        {"leading pad, then the stream", pad + pad + bytes.left(4000), true, true, 4000, 0},
        {"from the middle of the stream on", bytes.mid(6000, 3000), true, true, 9000, 0},
        {"a gap of a chunk without pad", bytes.left(4096) + bytes.mid(4224, 4000), true, false, -1, -1},
        {"pad too late for the gap", bytes.left(4096) + bytes.mid(4224, 1000) + pad + bytes.mid(5224, 500), true, false, -1, -1},
        {"a changed byte", changed, true, false, -1, -1},
        {"PulseAudio, the stream whole", bytes.mid(100, 8000), false, true, 8100, 0},
        {"PulseAudio, PipeWire's dropout", dropout, false, false, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const soundtest::StreamRun run = soundtest::streamRun(c.recorded, bytes, c.pipeWire);
        EXPECT_EQ(run.inOrder, c.inOrder);
        if (!c.inOrder) continue;
        EXPECT_EQ(run.end, c.end);
        EXPECT_EQ(run.skipped, c.skipped);
    }
}

TEST_F(DeviceLoss, ServerKilledDuringPlayOrRecord)
{
    writeAll(path("long.vox"), encode(soundtest::tone(440, 8000, 20.0)));
    {
        SCOPED_TRACE("play");
        soundtest::PrivateServer server(path("server1"));
        ASSERT_TRUE(server.running());
        auto process = start({QStringLiteral("play"), path("long.vox")}, server.environment());
        QElapsedTimer running;
        running.start();
        loseDuring(*process, [&] { return running.elapsed() > 1000; }, [&] { return server.kill(); });
    }
    {
        SCOPED_TRACE("record");
        soundtest::PrivateServer server(path("server2"));
        ASSERT_TRUE(server.running());
        // The default source of the private server is its monitor: fed from a tone played there.
        auto process = start({QStringLiteral("record"), QStringLiteral("--raw"), path("r.vox")}, server.environment());
        QProcess tone;
        tone.setProcessEnvironment(server.environment());
        tone.start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("--raw"), QStringLiteral("--format=u8"),
                                             QStringLiteral("--channels=1"), QStringLiteral("--rate=8000")});
        ASSERT_TRUE(tone.waitForStarted(Generous));
        const std::vector<uint8_t> sound = soundtest::tone(500, 8000, 20.0);
        tone.write(reinterpret_cast<const char*>(sound.data()), qint64(sound.size()));
        loseDuring(*process, [&] { return QFileInfo(recordingFile(path("r.vox"))).size() >= 4096; }, [&] { return server.kill(); });
        tone.kill();
        tone.waitForFinished();
        const std::vector<uint8_t> heard = bytesOf(readAll(path("r.vox")));
        EXPECT_GE(heard.size(), 4096u);
        EXPECT_NEAR(dominantFrequency(loudPart(heard, 2000), 8000), 500, 5);
    }
}

TEST_F(DeviceLoss, SinkOrSourceUnloadedDuringPlayOrRecord)
{
    writeAll(path("long.vox"), encode(soundtest::tone(440, 8000, 20.0)));
    {
        SCOPED_TRACE("play");
        faults::PulseModule sink("module-null-sink", {"sink_name=grisp_lost_sink", "sink_properties=device.description=grisp_lost_sink"});
        ASSERT_TRUE(sink.loaded());
        const int device = faults::waitForOutputDevice(QStringLiteral("grisp_lost_sink"));
        ASSERT_GE(device, 0);
        ASSERT_LE(device, 9);
        auto process = start({QStringLiteral("play"), QStringLiteral("-d"), QString::number(device), path("long.vox")});
        QElapsedTimer running;
        running.start();
        loseDuring(*process, [&] { return running.elapsed() > 1000; }, [&] { return sink.unload(); });
    }
    {
        SCOPED_TRACE("record");
        const QString fifo = path("lost-source");
        faults::PulseModule source("module-pipe-source", {"source_name=grisp_lost_source", "file=" + fifo, "format=u8", "rate=8000",
                                                          "channels=1", "source_properties=device.description=grisp_lost_source"});
        ASSERT_TRUE(source.loaded());
        const int device = faults::waitForInputDevice(QStringLiteral("grisp_lost_source"));
        ASSERT_GE(device, 0);
        ASSERT_LE(device, 9);
        const QByteArray written = stream(400000);
        int fed = 0;
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        auto process = start({QStringLiteral("record"), QStringLiteral("--raw"), QStringLiteral("-d"), QString::number(device), path("r.vox")});
        const auto feed = [&] {
            if (fed + 500 <= written.size() && ::write(fd, written.constData() + fed, 500) == 500) fed += 500;
            return QFileInfo(recordingFile(path("r.vox"))).size() >= 3 * 2048;
        };
        loseDuring(*process, feed, [&] { return source.unload(); });
        ::close(fd);
        expectPartOfStream(readAll(path("r.vox")), written.left(fed));
    }
}

// With another source made the server's default after the standing ones, a recording without -d
// takes it, not the first one listed.
TEST_F(CommandLineSound, RecordWithoutADeviceTakesTheServersDefaultSource)
{
    soundtest::PrivateServer server(path("server"));
    ASSERT_TRUE(server.running());
    const QString fifo = path("other");
    ASSERT_TRUE(server.pactl({"load-module", "module-pipe-source", "source_name=grisp_other", "file=" + fifo, "format=u8",
                              "rate=8000", "channels=1", "source_properties=device.description=grisp_other"}));
    ASSERT_TRUE(server.pactl({"set-default-source", "grisp_other"}));
    auto process = start({QStringLiteral("record"), QStringLiteral("--raw"), QStringLiteral("-t"), QStringLiteral("1"), path("r.vox")},
                         server.environment());
    const QByteArray written = stream(200000);
    int fed = 0;
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(waitUntil(
        [&] {
            if (fed + 500 <= written.size() && ::write(fd, written.constData() + fed, 500) == 500) fed += 500;
            return process->state() == QProcess::NotRunning;
        },
        Generous));
    ::close(fd);
    const Outcome run = finish(*process);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    const QByteArray recorded = readAll(path("r.vox"));
    EXPECT_EQ(recorded.size(), 8000);
    expectPartOfStream(recorded, written.left(fed));
}

// The number grisp devices gives the named input device.
int inputNumber(const QString& listing, const QString& name)
{
    const qsizetype inputs = listing.indexOf(QStringLiteral("input devices:"));
    const QRegularExpression line(QStringLiteral("^  (\\d)  %1(  \\(default\\))?$").arg(QRegularExpression::escape(name)),
                                  QRegularExpression::MultilineOption);
    const auto match = line.match(listing, inputs);
    return inputs >= 0 && match.hasMatch() ? match.captured(1).toInt() : -1;
}

TEST_F(CommandLineSound, DevicesListsTheServersSinkAndSources)
{
    const Outcome run = grisp({QStringLiteral("devices")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("output devices:\n"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QRegularExpression(QStringLiteral("^  \\d  ") + soundtest::sinkName() + QStringLiteral("(  \\(default\\))?$"),
                                                    QRegularExpression::MultilineOption)))
        << run.out.toStdString();
    EXPECT_GE(inputNumber(run.out, soundtest::monitorSourceName()), 0) << run.out.toStdString();
    EXPECT_GE(inputNumber(run.out, soundtest::pipeSourceName(1)), 0) << run.out.toStdString();
}

// Ctrl-C, SIGTERM, SIGHUP (a closed terminal, a dropped ssh session) and SIGQUIT end a recording
// in order: exit status 0, and a file that holds all that was recorded before the signal as one
// unbroken run of what the source delivered. The source is a
// pipe source of the test's own, fed in real time as a microphone delivers: the recorder keeps
// what finds no buffer queued for 2 s at most, so a source running many times faster than real
// time (the shared, unpaced pipe fed 1000 bytes a poll) outruns that whenever the recorder is held
// up for a moment, as a sanitized build on two busy cores is, and its bytes are then dropped.
TEST_F(CommandLineSound, RecordEndsInOrderOnInterruptAndTermination)
{
    uint32_t seed = 7;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signal);
        // A source for each signal, so that none begins with what the run before left in its FIFO.
        soundtest::OwnPipeSource source(QStringLiteral("grisp_order%1").arg(signal), path("order-source") + QString::number(signal));
        ASSERT_TRUE(source.loaded());
        const int device = source.device();
        ASSERT_GE(device, 0);
        ASSERT_LE(device, 9);
        const QByteArray bytes = soundtest::withoutPadValue(::stream(8000 * 30, seed++));
        const QString file = path(QStringLiteral("signal%1.vox").arg(signal).toUtf8().constData());
        auto process = start({QStringLiteral("record"), QStringLiteral("--raw"), QStringLiteral("-d"),
                              QString::number(device), file});
        // Fed once the recording is there, so that no backlog comes at once when its stream connects.
        ASSERT_TRUE(waitUntil([&] { return recordingFile(file) != file; }, Generous));
        soundtest::PipeFeeder feeder(source.fifo(), bytes, 8000);
        ASSERT_TRUE(feeder.opened());
        QByteArray before;
        ASSERT_TRUE(waitUntil([&] { return (before = readRecording(file)).size() >= 3 * 2048; }, Generous));
        ::kill(pid_t(process->processId()), signal);
        const Outcome run = finish(*process);
        feeder.stop();
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(recordingFile(file).toStdString(), file.toStdString()) << "the hidden file is left";
        const QByteArray recorded = readAll(file);
        expectPartOfStream(recorded, bytes);
        EXPECT_GE(recorded.size(), before.size()) << "what was recorded before the signal is not all in the file";
    }
}

// A recording from a source that delivers as a microphone does (a pipe source of its own, fed in
// real time) holds, once interrupted, everything the source got up to 100 ms before the interrupt.
TEST_F(CommandLineSound, InterruptedRecordHoldsWhatTheSourceGotUpTo100msBefore)
{
    soundtest::OwnPipeSource source(QStringLiteral("grisp_paced"), path("paced-source"));
    ASSERT_TRUE(source.loaded());
    const int device = source.device();
    ASSERT_GE(device, 0);
    ASSERT_LE(device, 9);
    const QByteArray bytes = soundtest::withoutPadValue(::stream(8000 * 30, 29));
    const QString file = path("paced.vox");
    auto process = start({QStringLiteral("record"), QStringLiteral("--raw"), QStringLiteral("-d"),
                          QString::number(device), file});
    soundtest::PipeFeeder feeder(source.fifo(), bytes, 8000);
    ASSERT_TRUE(feeder.opened());
    waitUntil([] { return false; }, 2500);
    const auto stoppedAt = soundtest::PipeFeeder::Clock::now();
    ::kill(pid_t(process->processId()), SIGINT);
    const Outcome run = finish(*process);
    feeder.stop();
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    const soundtest::StreamRun stream = soundtest::streamRun(readAll(file), bytes);
    ASSERT_EQ(stream.begin, 0) << "the file does not begin with the stream";
    EXPECT_TRUE(stream.inOrder) << "bytes lost or changed";
    const qsizetype held = stream.end;
    const qsizetype due = feeder.writtenBy(stoppedAt - std::chrono::milliseconds(100));
    std::printf("held up to %lld ms before the stop\n", (long long)(feeder.writtenBy(stoppedAt) - held) * 1000 / 8000);
    EXPECT_GE(held, due) << "the last " << (due - held) * 1000 / 8000 << " ms before the stop are missing";
}

// A record stopped by Ctrl-C, by SIGTERM or by -t ends at that moment: from a source that
// delivers as a microphone does (the pipe source fed in real time), the file holds every byte
// the source got up to 100 ms before the stop and none it got more than 100 ms after it, and
// the process is gone within 0.3 s of a signal.
TEST_F(CommandLineSound, RecordStopsAtTheStop)
{
    using Clock = soundtest::PipeFeeder::Clock;
    using std::chrono::milliseconds;
    const struct {
        const char* name;
        int signal; // 0: -t ends it
    } cases[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"-t 2.5", 0}};
    uint32_t seed = 41;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A source for each case, so that none begins with what the case before left in its FIFO.
        soundtest::OwnPipeSource source(QStringLiteral("grisp_stop%1").arg(seed), path("stop-source") + QString::number(seed));
        ASSERT_TRUE(source.loaded());
        const int device = source.device();
        ASSERT_GE(device, 0);
        ASSERT_LE(device, 9);
        const QByteArray bytes = soundtest::withoutPadValue(::stream(8000 * 30, seed++));
        const QString file = path("stop.vox");
        QStringList arguments{QStringLiteral("record"), QStringLiteral("--raw"), QStringLiteral("-d"), QString::number(device)};
        if (c.signal == 0) arguments << QStringLiteral("-t") << QStringLiteral("2.5");
        auto process = start(arguments << file);
        // The stream's first bytes go in once the recording is there, so they all count.
        ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(recordingFile(file)) && recordingFile(file) != file; }, Generous));
        waitUntil([] { return false; }, 300);
        soundtest::PipeFeeder feeder(source.fifo(), bytes, 8000);
        ASSERT_TRUE(feeder.opened());
        Clock::time_point stoppedAt;
        if (c.signal) {
            waitUntil([] { return false; }, 2500);
            stoppedAt = Clock::now();
            ::kill(pid_t(process->processId()), c.signal);
        }
        ASSERT_TRUE(waitUntil([&] { return process->state() == QProcess::NotRunning; }, Generous));
        const Clock::time_point ended = Clock::now();
        const Outcome run = finish(*process);
        feeder.stop();
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        const QByteArray whole = readAll(file);
        const soundtest::StreamRun stream = soundtest::streamRun(whole, bytes);
        ASSERT_EQ(stream.begin, 0) << "the file does not begin with the stream";
        EXPECT_TRUE(stream.inOrder) << "bytes lost or changed";
        const qsizetype held = stream.end;
        if (c.signal == 0) {
            EXPECT_EQ(whole.size(), 20000);
            // The stop is the moment the source got the file's last byte.
            stoppedAt = ended;
            while (feeder.writtenBy(stoppedAt) > held) stoppedAt -= milliseconds(1);
        }
        const qsizetype before = feeder.writtenBy(stoppedAt - milliseconds(100));
        const qsizetype after = feeder.writtenBy(stoppedAt + milliseconds(100));
        std::printf("%s: held up to %lld ms from the stop, exited %lld ms after it\n", c.name,
                    (long long)(held - feeder.writtenBy(stoppedAt)) * 1000 / 8000,
                    (long long)std::chrono::duration_cast<milliseconds>(ended - stoppedAt).count());
        EXPECT_GE(held, before) << "the last " << (before - held) * 1000 / 8000 << " ms before the stop are missing";
        EXPECT_LE(held, after) << (held - after) * 1000 / 8000 + 100 << " ms after the stop were recorded";
        if (c.signal) {
            EXPECT_LT(ended - stoppedAt, milliseconds(300));
        }
    }
}

// A recording that gets nothing, however it ends, and one that cannot start leave an existing
// file as it was and make no file for a new name; one that gets sound replaces the file whole.
TEST_F(CommandLineSound, OnlyARecordingWithSoundReplacesTheFile)
{
    // A source of its own that nobody feeds: it delivers nothing at all.
    const QString fifo = path("silent.fifo");
    faults::PulseModule silent("module-pipe-source", {QStringLiteral("source_name=grisp_silent"), QStringLiteral("file=") + fifo,
                                                      QStringLiteral("format=u8"), QStringLiteral("rate=8000"), QStringLiteral("channels=1"),
                                                      QStringLiteral("source_properties=device.description=grisp_silent")});
    ASSERT_TRUE(silent.loaded());
    const int device = inputNumber(grisp({QStringLiteral("devices")}).out, QStringLiteral("grisp_silent"));
    ASSERT_GE(device, 0);
    const QByteArray old("the old recording, kept");
    writeAll(path("keep.vox"), old);
    // PipeWire's sources deliver silence while they have nothing, so only PulseAudio has a source
    // that delivers nothing at all.
    for (const char* name : {"keep.vox", "new.vox"}) {
        if (soundtest::onPipeWire()) break;
        SCOPED_TRACE(name);
        const QString file = path(name);
        auto process = start({QStringLiteral("record"), QStringLiteral("-d"), QString::number(device), QStringLiteral("-t"), QStringLiteral("2"), file});
        waitUntil([] { return false; }, 1500);
        ::kill(pid_t(process->processId()), SIGINT);
        const Outcome run = finish(*process);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.endsWith(QStringLiteral("grisp: Nothing was recorded\n"))) << run.err.toStdString();
        if (QByteArray(name) == "keep.vox") {
            EXPECT_EQ(readAll(file), old);
        } else {
            EXPECT_FALSE(QFileInfo::exists(file));
        }
    }
    // The same file from a source that delivers: replaced by the recording.
    const int pipe = inputNumber(grisp({QStringLiteral("devices")}).out, soundtest::pipeSourceName(2));
    ASSERT_GE(pipe, 0);
    auto process = start({QStringLiteral("record"), QStringLiteral("--raw"), QStringLiteral("-d"), QString::number(pipe),
                          QStringLiteral("-t"), QStringLiteral("0.5"), path("keep.vox")});
    ASSERT_TRUE(waitUntil([&] { return recordingFile(path("keep.vox")) != path("keep.vox"); }, Generous));
    EXPECT_EQ(readAll(path("keep.vox")), old) << "the file was touched before the recording ended";
    soundtest::PipeFeeder feeder(soundtest::pipePath(2), ::stream(8000 * 5, 3), 8000);
    const Outcome run = finish(*process);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(QFileInfo(path("keep.vox")).size(), 4000);
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".grisp-")), QStringList());
}

// grisp record with the monitor of a sink as the server's default source records what that
// sink plays; -d can pick a monitor too.
TEST_F(CommandLineSound, RecordTakesAMonitorThatIsTheDefaultSource)
{
    faults::PulseModule sink("module-null-sink", {QStringLiteral("sink_name=grisp_mon"), QStringLiteral("sink_properties=device.description=grisp_mon")});
    ASSERT_TRUE(sink.loaded());
    auto pactl = [](const QStringList& arguments) { return QProcess::execute(QStringLiteral("pactl"), arguments) == 0; };
    ASSERT_TRUE(pactl({QStringLiteral("set-default-source"), QStringLiteral("grisp_mon.monitor")}));
    QProcess tone;
    tone.start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("--raw"), QStringLiteral("--format=u8"), QStringLiteral("--channels=1"),
                                         QStringLiteral("--rate=8000"), QStringLiteral("--device=grisp_mon")});
    ASSERT_TRUE(tone.waitForStarted(Generous));
    const std::vector<uint8_t> sound = soundtest::tone(700, 8000, 30.0);
    tone.write(reinterpret_cast<const char*>(sound.data()), qint64(sound.size()));
    const Outcome devices = grisp({QStringLiteral("devices")});
    const Outcome run = grisp({QStringLiteral("record"), QStringLiteral("--raw"), QStringLiteral("-t"), QStringLiteral("2"), path("m.vox")});
    tone.kill();
    tone.waitForFinished();
    pactl({QStringLiteral("set-default-source"), soundtest::monitorSourceName()});
    EXPECT_GE(inputNumber(devices.out, QStringLiteral("Monitor of grisp_mon")), 0) << devices.out.toStdString();
    EXPECT_TRUE(devices.out.contains(QStringLiteral("Monitor of grisp_mon  (default)"))) << devices.out.toStdString();
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    const std::vector<uint8_t> heard = bytesOf(readAll(path("m.vox")));
    const std::vector<uint8_t> loud = loudPart(heard, 4000);
    ASSERT_EQ(loud.size(), 4000u) << "the monitor's sound was not recorded";
    EXPECT_NEAR(dominantFrequency(loud, 8000), 700, 5);
}

// grisp devices marks the server's default sink and source; with no server it says so and
// fails.
TEST_F(CommandLineSound, DevicesMarkTheDefaultsAndFailWithoutAServer)
{
    const Outcome run = grisp({QStringLiteral("devices")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(u'\n');
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^  .*  \\(default\\)$"))).size(), 2) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QRegularExpression(QStringLiteral("^  \\d  ") + soundtest::sinkName() + QStringLiteral("  \\(default\\)$"),
                                                    QRegularExpression::MultilineOption)))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QRegularExpression(QStringLiteral("^  \\d  ") + soundtest::monitorSourceName() + QStringLiteral("  \\(default\\)$"),
                                                    QRegularExpression::MultilineOption)))
        << run.out.toStdString();

    QProcessEnvironment noServer = QProcessEnvironment::systemEnvironment();
    noServer.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + path("no-server"));
    auto process = start({QStringLiteral("devices")}, noServer);
    const Outcome none = finish(*process);
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, QString());
    EXPECT_EQ(none.err, QStringLiteral("grisp: no sound server\n"));
}

// A playing grisp shows in the server (and so in the desktop's volume control) as "grisp",
// with the file's name as the stream's name.
TEST_F(CommandLineSound, TheStreamIsNamedAfterTheProgramAndTheFile)
{
    writeAll(path("named tone.vox"), encode(soundtest::tone(440, 8000, 10.0)));
    auto process = start({QStringLiteral("play"), path("named tone.vox")});
    QString listing;
    const bool shown = waitUntil(
        [&] {
            QProcess pactl;
            pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
            pactl.waitForFinished(Generous);
            listing = QString::fromLocal8Bit(pactl.readAllStandardOutput());
            return listing.contains(QStringLiteral("media.name = \"named tone.vox\""));
        },
        Generous);
    process->kill();
    finish(*process);
    ASSERT_TRUE(shown) << listing.toStdString();
    const qsizetype at = listing.indexOf(QStringLiteral("media.name = \"named tone.vox\""));
    const qsizetype from = listing.lastIndexOf(QStringLiteral("Sink Input #"), at);
    const QString input = listing.mid(from, listing.indexOf(QStringLiteral("Sink Input #"), at) - from);
    EXPECT_TRUE(input.contains(QStringLiteral("application.name = \"grisp\""))) << input.toStdString();
    EXPECT_TRUE(input.contains(QStringLiteral("application.icon_name = \"grisp-demo\""))) << input.toStdString();
}

} // namespace

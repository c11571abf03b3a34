// grisp play and record against a server of the test's own that stalls (every process stopped,
// then let run on), that stops answering, whose source falls silent, or whose only device goes
// away: a stall the server recovers from loses nothing, the rest end with "Sound device lost"
// in a bounded time and keep what was recorded.
#include "PipeFeeder.h"
#include "PulseModule.h"
#include "SoundCommandsSupport.h"
#include "SoundTestSupport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

using namespace soundcommands;
using soundtest::waitUntil;

namespace {

struct Outcome {
    int status = -1;
    QString err;
    qint64 milliseconds = 0; // from the moment finish() was called
};

// Waits for grisp to end, with the event loop running; status -1 if it never does.
Outcome finish(QProcess& process, int timeoutMs = 2 * Generous)
{
    Outcome run;
    QElapsedTimer clock;
    clock.start();
    if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.milliseconds = clock.elapsed();
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// Bytes that never repeat within a test and hold no pipe pad, so a recording must be one
// unbroken run of them.
QByteArray stream(int size)
{
    QByteArray bytes(size, '\0');
    uint32_t seed = 17;
    for (char& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = char(seed >> 24);
    }
    return soundtest::withoutPadValue(bytes);
}

class StalledServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        server = std::make_unique<soundtest::PrivateServer>(soundtest::pulseDir());
        ASSERT_TRUE(server->running());
    }

    QString path(const char* name) const { return temp.filePath(QString::fromUtf8(name)); }

    std::unique_ptr<QProcess> grisp(const QStringList& arguments)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(server->environment());
        process->start(QStringLiteral(GRISP_CLI), arguments);
        process->waitForStarted(Generous);
        return process;
    }

    // A raw recording from the server's first pipe source, fed in real time once the recording
    // is there, until it holds a few buffers.
    std::unique_ptr<QProcess> startRecording(const QStringList& options, const QString& file)
    {
        EXPECT_TRUE(server->pactl({QStringLiteral("set-default-source"), soundtest::pipeSourceName(1)}));
        auto process = grisp(QStringList{QStringLiteral("record"), QStringLiteral("--raw")} + options + QStringList{file});
        EXPECT_TRUE(waitUntil([&] { return recordingFile(file) != file; }, Generous)) << "no recording began";
        // PipeWire's pipe source takes a cycle's worth a cycle: a cushion keeps it from running dry.
        feeder = std::make_unique<soundtest::PipeFeeder>(server->pipePath(1), bytes, 8000, soundtest::onPipeWire() ? 320 : 0);
        EXPECT_TRUE(feeder->opened());
        EXPECT_TRUE(waitUntil([&] { return readRecording(file).size() >= 3 * 2048; }, Generous)) << "nothing recorded";
        return process;
    }

    // Unloads the server's module whose arguments hold the text; true when pactl did.
    bool unloadModuleWith(const QString& text)
    {
        QProcess list;
        list.setProcessEnvironment(server->environment());
        list.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")});
        if (!list.waitForFinished(Generous)) return false;
        for (const QByteArray& line : list.readAllStandardOutput().split('\n'))
            if (QString::fromUtf8(line).contains(text))
                return server->pactl({QStringLiteral("unload-module"), QString::fromUtf8(line.split('\t').first())});
        return false;
    }

    // Keeps the event loop running for ms.
    static void wait(int ms) { waitUntil([] { return false; }, ms); }

    QTemporaryDir temp;
    std::unique_ptr<soundtest::PrivateServer> server;
    const QByteArray bytes = stream(8000 * 60);
    std::unique_ptr<soundtest::PipeFeeder> feeder;
};

// Every server process stopped for 8 s in the middle of `record -t 10`: the recording carries on
// once the server does and holds exactly ten seconds of samples, every one of them in order on
// PulseAudio (which reads what waited in the FIFO at once). PipeWire's pipe source drops chunks
// of what waited for a while after such a stall (parec sees the same), so there the file is
// judged in order up to the stall.
TEST_F(StalledServer, RecordOutlivesAnEightSecondStallAndKeepsExactlyTheTimeAsked)
{
    const QString file = path("stall.vox");
    auto process = startRecording({QStringLiteral("-t"), QStringLiteral("10")}, file);
    const qsizetype beforeTheStall = readRecording(file).size();
    ASSERT_TRUE(server->pause());
    wait(8000);
    ASSERT_TRUE(server->resume());
    const Outcome run = finish(*process);
    feeder->stop();
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    const QByteArray recorded = readAll(file);
    EXPECT_EQ(recorded.size(), 10 * 8000);
    const soundtest::StreamRun order =
        soundtest::streamRun(soundtest::onPipeWire() ? recorded.left(beforeTheStall) : recorded, bytes);
    EXPECT_GE(order.begin, 0) << "the file does not come from the stream";
    EXPECT_TRUE(order.inOrder) << "bytes lost or changed";
}

// Playback survives the same stall: it ends in order, with nothing said. (Both null sinks take
// the time they were stopped as played once they run on, so how much of the file is heard after
// the stall says nothing here.)
TEST_F(StalledServer, PlayOutlivesAnEightSecondStall)
{
    writeAll(path("tone.vox"), encode(soundtest::tone(440, 8000, 4.0)));
    auto process = grisp({QStringLiteral("play"), path("tone.vox")});
    wait(1000);
    ASSERT_EQ(process->state(), QProcess::Running) << process->readAllStandardError().toStdString();
    ASSERT_TRUE(server->pause());
    wait(8000);
    ASSERT_TRUE(server->resume());
    const Outcome run = finish(*process);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
}

// A server that gives no answer at all for 30 s has lost the recording: grisp ends with "Sound
// device lost" then, not before and not never, and the file holds what came before the stall.
TEST_F(StalledServer, RecordEndsWhenTheServerGivesNoAnswerForThirtySeconds)
{
    const QString file = path("silent-server.vox");
    auto process = startRecording({}, file);
    ASSERT_TRUE(server->pause());
    const Outcome run = finish(*process);
    server->resume();
    feeder->stop();
    std::printf("grisp ended %lld ms after the server stopped\n", static_cast<long long>(run.milliseconds));
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.endsWith(QStringLiteral("grisp: Sound device lost\n"))) << run.err.toStdString();
    EXPECT_GE(run.milliseconds, 29000);
    EXPECT_LT(run.milliseconds, 40000);
    const QByteArray recorded = readAll(file);
    EXPECT_GE(recorded.size(), 3 * 2048);
    EXPECT_TRUE(soundtest::streamRun(recorded, bytes).inOrder) << "bytes lost or changed";
}

// A source that sends nothing while the server answers has gone: after 5 s of it, grisp ends
// with "Sound device lost" and keeps what the source sent. PulseAudio's pipe source sends only
// what is written to it; PipeWire's pads with silence and never falls silent.
TEST_F(StalledServer, RecordEndsWhenTheSourceSendsNothingForFiveSeconds)
{
    if (soundtest::onPipeWire()) GTEST_SKIP() << "PipeWire's pipe source is never silent";
    const QString file = path("silent-source.vox");
    auto process = startRecording({}, file);
    feeder->stop();
    const Outcome run = finish(*process);
    std::printf("grisp ended %lld ms after the source fell silent\n", static_cast<long long>(run.milliseconds));
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.endsWith(QStringLiteral("grisp: Sound device lost\n"))) << run.err.toStdString();
    EXPECT_GE(run.milliseconds, 4500);
    EXPECT_LT(run.milliseconds, 12000);
    const QByteArray recorded = readAll(file);
    const soundtest::StreamRun order = soundtest::streamRun(recorded, bytes);
    EXPECT_TRUE(order.inOrder) << "bytes lost or changed";
    EXPECT_EQ(order.end, feeder->writtenBy(soundtest::PipeFeeder::Clock::now())) << "the last bytes sent are missing";
}

// The only sink, or every source, goes while grisp plays or records on the default device:
// PulseAudio kills the stream, PipeWire leaves it on no device. Either way grisp ends within a
// second with "Sound device lost", and the recording keeps what it got.
TEST_F(StalledServer, PlayOrRecordLeftOnNoDeviceEndsWithinASecond)
{
    writeAll(path("long.vox"), encode(soundtest::tone(440, 8000, 20.0)));
    {
        SCOPED_TRACE("play");
        auto process = grisp({QStringLiteral("play"), path("long.vox")});
        wait(1500);
        ASSERT_EQ(process->state(), QProcess::Running) << process->readAllStandardError().toStdString();
        ASSERT_TRUE(server->pactl({QStringLiteral("unload-module"), QStringLiteral("module-null-sink")}));
        const Outcome run = finish(*process);
        std::printf("play ended %lld ms after the sink went\n", static_cast<long long>(run.milliseconds));
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.endsWith(QStringLiteral("grisp: Sound device lost\n"))) << run.err.toStdString();
        EXPECT_LT(run.milliseconds, 1500);
    }
    {
        SCOPED_TRACE("record");
        const QString file = path("orphan.vox");
        auto process = startRecording({}, file);
        // The null sink went above with its monitor; the remapped monitor and the second pipe
        // source go first, the recording's own source last.
        for (const char* module : {"module-remap-source", "module-pipe-source"})
            server->pactl({QStringLiteral("unload-module"), QLatin1String(module)});
        const Outcome run = finish(*process);
        feeder->stop();
        std::printf("record ended %lld ms after its source went\n", static_cast<long long>(run.milliseconds));
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.endsWith(QStringLiteral("grisp: Sound device lost\n"))) << run.err.toStdString();
        EXPECT_LT(run.milliseconds, 1500);
        EXPECT_TRUE(soundtest::streamRun(readAll(file), bytes).inOrder) << "bytes lost or changed";
    }
}

// The default sink goes while another is there: the server moves the stream there and the file
// plays on to its end, heard on that sink, with nothing said.
TEST_F(StalledServer, PlayMovedToAnotherSinkPlaysOnThere)
{
    const std::vector<uint8_t> tone = soundtest::tone(440, 8000, 4.0);
    writeAll(path("tone.vox"), encode(tone));
    faults::PulseModule other(QStringLiteral("module-null-sink"),
                              {QStringLiteral("sink_name=grisp_other"), QStringLiteral("sink_properties=device.description=grisp_other")});
    ASSERT_TRUE(other.loaded());
    ASSERT_TRUE(server->pactl({QStringLiteral("set-default-sink"), soundtest::sinkName()}));
    soundtest::Capture capture(8000, QStringLiteral("grisp_other.monitor"));
    ASSERT_TRUE(capture.waitForSamples(800, Generous)) << "capture never started";
    auto process = grisp({QStringLiteral("play"), path("tone.vox")});
    wait(1000);
    ASSERT_EQ(process->state(), QProcess::Running) << process->readAllStandardError().toStdString();
    ASSERT_TRUE(unloadModuleWith(QStringLiteral("sink_name=") + soundtest::sinkName()));
    const Outcome run = finish(*process);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    EXPECT_GT(run.milliseconds, 1500) << "play ended before the file was heard";
    ASSERT_TRUE(capture.waitForSamples(capture.samples().size() + 4000, Generous));
    EXPECT_GT(soundtest::bestCorrelation(capture.samples(), middle(decode(encode(tone)), 8000)), 0.9)
        << "the end of the file was not heard on the sink it moved to";
}

} // namespace

// Playback and recording on the private sound server while the device goes away, start/stop
// cycles that must not lose a descriptor, and a recording that must not lose a byte. Each test
// loads a sink or source of its own, so taking it away leaves the server's standing devices alone.
#include "DeliveryTap.h"
#include "Dialogs.h"
#include "EnhWave.h"
#include "FaultSupport.h"
#include "PulseModule.h"
#include "SoundTestSupport.h"
#include "TGrisper.h"
#include "WaveAudio.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <utility>

using namespace faults;
using soundtest::waitUntil;

namespace {

// Whether the process holds the file open.
bool isOpenHere(const QString& path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files | QDir::System))
        if (fd.symLinkTarget() == target) return true;
    return false;
}

// The ADPCM of a tone, seconds long at 8000 per second.
QByteArray toneVox(double seconds)
{
    const std::vector<uint8_t> samples = soundtest::tone(440, 8000, seconds);
    return encoded(QByteArray(reinterpret_cast<const char*>(samples.data()), static_cast<int>(samples.size())));
}

// Runs the event loop for about ms milliseconds.
void runFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    waitUntil([&] { return timer.elapsed() >= ms; }, ms + 1000);
}

class SoundFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ::signal(SIGPIPE, SIG_IGN);
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    platform::MessageRecorder messages;
};

// The sink opened by number is unloaded while a file plays: the device is lost, the playback
// ends (Playing turns false) within a bound with "Sound device lost", all its blocks handed back.
// Then the device is gone for good: a later Play on it must return and end as well. A device
// that went away must not freeze the program.
TEST_F(SoundFaults, SinkRemovedDuringPlaybackEndsIt)
{
    const QString sinkName = QStringLiteral("grisp_fault_sink");
    PulseModule sink("module-null-sink", {"sink_name=" + sinkName, "sink_properties=device.description=" + sinkName});
    ASSERT_TRUE(sink.loaded());
    const int device = waitForOutputDevice(sinkName);
    ASSERT_GE(device, 0);
    ASSERT_LE(device, 9);

    constexpr int Seconds = 4;
    writeAll(path("tone.vox"), toneVox(Seconds));
    TEnhWaveOut waveOut;
    waveOut.setDevice(static_cast<TEWDev>(wvDevice0 + device));
    TGrisper grisper;
    grisper.setWaveOut(&waveOut);
    grisper.setVoxType(VT_ADPCM);
    ASSERT_TRUE(grisper.Play(path("tone.vox")));
    ASSERT_TRUE(waveOut.Playing());
    runFor(500);
    ASSERT_TRUE(waveOut.Playing());

    ASSERT_TRUE(sink.unload());
    QElapsedTimer ended;
    ended.start();
    EXPECT_TRUE(waitUntil([&] { return !waveOut.Playing(); }, (Seconds + 15) * 1000))
        << "still playing after its sink was removed";
    std::printf("playback ended %lld ms after its sink was removed\n", static_cast<long long>(ended.elapsed()));
    EXPECT_FALSE(isOpenHere(path("tone.vox")));
    // The stream ends as soon as the server drops it; the server's word that the sink itself is
    // gone reaches the device list a moment later (on a loaded two-core machine after the end
    // above). The next Play comes after it, as a user's next selection does: it finds no device
    // and says nothing more.
    EXPECT_TRUE(waitUntil(
        [&] { return platform::waveOutGetDeviceName(static_cast<platform::UINT>(device)) != sinkName; }, 5000))
        << "the removed sink is still listed";

    {
        Watchdog watchdog(60, "Play on an output device that was removed");
        grisper.Play(path("tone.vox"));
        EXPECT_TRUE(waitUntil([&] { return !waveOut.Playing(); }, (Seconds + 15) * 1000))
            << "a playback on the removed sink does not end";
        waveOut.Close();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(std::exchange(messages.messages, {}), QStringList{QStringLiteral("Sound device lost")});
}

// A pipe source of its own: what the test writes into its FIFO is what a recording from it gets.
class PipeSource {
public:
    explicit PipeSource(const QString& fifo)
        : module_("module-pipe-source", {"source_name=grisp_fault_source", "file=" + fifo, "format=u8", "rate=8000",
                                         "channels=1", "source_properties=device.description=grisp_fault_source"})
    {
        if (!module_.loaded()) return;
        fd_ = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~PipeSource()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ready() const { return fd_ >= 0; }
    bool remove() { return module_.unload(); }

    // Writes the next n bytes of the stream; false once the source is gone.
    bool write(int n)
    {
        if (n <= 0) return true; // nothing to write: the count must never go back
        const QByteArray more = stream(written_ + n).mid(written_);
        for (int at = 0; at < more.size();) {
            const ssize_t k = ::write(fd_, more.constData() + at, static_cast<size_t>(more.size() - at));
            if (k < 0 && (errno == EAGAIN || errno == EINTR)) {
                QCoreApplication::processEvents();
                continue;
            }
            if (k <= 0) return false;
            at += static_cast<int>(k);
        }
        written_ += n;
        return true;
    }
    int written() const { return written_; }

    // The endless byte stream fed to the source: any 16 bytes of it occur once, so a delivery
    // shows where in the stream it starts.
    static QByteArray stream(int size) { return pattern(size); }

private:
    PulseModule module_;
    int fd_ = -1;
    int written_ = 0;
};

// The deliveries are one unbroken stretch of what was written, followed (once the source was
// taken away and the server moved the stream to its default source) only by that source's
// silence; and the file holds exactly what the deliveries carried (halved for ADPCM, without the
// odd last byte of a delivery).
void expectNothingLost(const DeliveryTap& tap, const PipeSource& source, const QString& file, bool raw,
                       bool silenceMayFollow)
{
    const QByteArray got = tap.all();
    ASSERT_GE(got.size(), 16);
    const QByteArray written = PipeSource::stream(source.written());
    const int start = static_cast<int>(written.indexOf(got.left(16)));
    ASSERT_GE(start, 0) << "the first delivery is not from the stream";
    int same = 0;
    while (same < got.size() && start + same < written.size() && got[same] == written[start + same]) ++same;
    const QByteArray rest = got.mid(same);
    const bool silent = silenceMayFollow && rest.count('\x80') == rest.size();
    EXPECT_TRUE(rest.isEmpty() || silent) << "after " << same << " bytes of the stream the deliveries hold "
                                           << rest.left(24).toHex().constData() << "... (" << rest.size()
                                           << " bytes) that were never written";
    EXPECT_EQ(readAll(file), tap.expectedFile(raw));
    // Bytes still on their way through the server when the stop came were not the device's yet:
    // worth knowing, but no loss of the recording's.
    std::printf("%d bytes of the stream and %d of silence delivered in %lld buffers; %d bytes written after the "
                "last one delivered; file %lld bytes\n",
                same, static_cast<int>(rest.size()), static_cast<long long>(tap.deliveries().size()),
                source.written() - start - same, static_cast<long long>(QFileInfo(file).size()));
}

// Recording from the pipe source, with the source kept to the end or removed in the middle: the
// recording loses no byte the device delivered, a removal ends it with "Sound device lost", a
// stop after the removal returns at once, and the file is closed in every case.
TEST_F(SoundFaults, RecordingLosesNothingAndSurvivesItsSourceGoingAway)
{
    const struct {
        const char* what;
        bool raw;
        bool removeSource;
    } cases[] = {
        {"ADPCM", false, false},
        {"raw", true, false},
        {"ADPCM, source removed", false, true},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PipeSource source(path(QStringLiteral("source%1").arg(round)));
        ASSERT_TRUE(source.ready());
        const int device = waitForInputDevice("grisp_fault_source");
        ASSERT_GE(device, 0);
        ASSERT_LE(device, 9);
        const QString file = path(QStringLiteral("recording%1.vox").arg(round++));

        TEnhWaveIn waveIn;
        waveIn.setDevice(static_cast<TEWDev>(wvDevice0 + device));
        TGrisper grisper;
        grisper.setWaveIn(&waveIn);
        ASSERT_TRUE(grisper.StartRecording(file, c.raw));
        DeliveryTap tap(waveIn);

        // Until the first buffer comes back the stream may not be connected yet, and what is
        // written before that is not recorded: that is no loss of the recording's.
        // Written no faster than real time and a buffer ahead: a server that reads the pipe at the
        // source's pace (PipeWire) would otherwise hold seconds of it in the FIFO by the time the
        // first buffer comes back.
        QElapsedTimer feeding;
        feeding.start();
        const auto feedUntilRecorded = [&] {
            if (source.written() < 2048 + 8 * feeding.elapsed() && !source.write(256)) return false;
            return tap.total() > 0;
        };
        ASSERT_TRUE(waitUntil(feedUntilRecorded, 20000)) << "nothing recorded";
        // Six buffers and an odd 1001 bytes from where the recording began, in small writes; then
        // the source stays or goes.
        const int start = static_cast<int>(PipeSource::stream(source.written()).indexOf(tap.all().left(16)));
        ASSERT_GE(start, 0);
        // A server that reads the pipe in real time (PipeWire) may have taken more of it into
        // its FIFO by now: the stretch then ends at the next such odd point after what was written.
        int target = start + 6 * 2048 + 1001;
        while (target < source.written()) target += 2048;
        const auto writeOn = [&] {
            return !source.write(std::min(64, target - source.written())) || source.written() >= target;
        };
        ASSERT_TRUE(waitUntil(writeOn, 20000));
        if (c.removeSource) {
            ASSERT_TRUE(source.remove());
            // Long enough for the server to move the stream to its default source.
            runFor(2500);
        } else {
            // The full buffers come back; the rest stays in the device until the stop hands it
            // back. A moment for the last bytes to pass through the server first.
            EXPECT_TRUE(waitUntil([&] { return tap.total() >= 6 * 2048; }, 20000));
            runFor(300);
        }
        QElapsedTimer stop;
        stop.start();
        grisper.StopRecording();
        EXPECT_LT(stop.elapsed(), 5000);
        QCoreApplication::processEvents();

        // PipeWire's pipe source delivers silence for every stretch its FIFO cannot fill.
        expectNothingLost(tap, source, file, c.raw, c.removeSource || soundtest::onPipeWire());
        EXPECT_FALSE(isOpenHere(file));
        EXPECT_EQ(std::exchange(messages.messages, {}),
                  c.removeSource ? QStringList{QStringLiteral("Sound device lost")} : QStringList{});
    }
}

// A hundred recordings started and stopped leave the process with the descriptors it had after
// the first one (which connects to the server for good).
TEST_F(SoundFaults, HundredStartStopRecordingCyclesKeepTheDescriptorCount)
{
    TEnhWaveIn waveIn;
    TGrisper grisper;
    grisper.setWaveIn(&waveIn);
    bool opened = false;
    bool closed = false;
    const auto cycle = [&](int n) {
        opened = closed = false;
        waveIn.OnOpen = [&](QObject*) { opened = true; };
        waveIn.OnClose = [&](QObject*) { closed = true; };
        const QString file = path(QStringLiteral("cycle%1.vox").arg(n));
        if (!grisper.StartRecording(file, n % 2 == 0)) return false;
        const bool wasOpened = waitUntil([&] { return opened; }, 10000);
        grisper.StopRecording();
        const bool wasClosed = waitUntil([&] { return closed; }, 10000);
        QFile::remove(file);
        return wasOpened && wasClosed;
    };
    ASSERT_TRUE(cycle(0)) << "the first recording did not open and close";
    const int before = openDescriptors();
    int failed = 0;
    for (int n = 1; n <= 100; ++n)
        if (!cycle(n)) ++failed;
    runFor(200);
    const int after = openDescriptors();
    std::printf("open descriptors before 100 recording cycles: %d, after: %d\n", before, after);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(after, before);
}

} // namespace

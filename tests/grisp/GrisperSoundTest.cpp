// TGrisper's sound operations through the scripted device: what playFile and startRecordingFile
// give back for each failure (and that Play and StartRecording still answer their callers as
// they always have), and the signals that tell how a playback or recording goes.
#include "ByteFile.h"
#include "Dialogs.h"
#include "EnhWave.h"
#include "TGrisper.h"
#include "WaveAudioScripted.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using grisp::Result;

namespace {

// Everything one listener heard, in order: "played 2048", "finished", "lost", ...
struct Heard {
    explicit Heard(TGrisper& grisper)
    {
        QObject::connect(&grisper, &TGrisper::playbackProgress, &context, [this](qint64 n) { add("played", n); });
        QObject::connect(&grisper, &TGrisper::playbackFinished, &context, [this] { events.push_back("played out"); });
        QObject::connect(&grisper, &TGrisper::recordingProgress, &context, [this](qint64 n) { add("recorded", n); });
        QObject::connect(&grisper, &TGrisper::recordingFinished, &context, [this] { events.push_back("file closed"); });
        QObject::connect(&grisper, &TGrisper::deviceLost, &context, [this] { events.push_back("lost"); });
    }
    void add(const char* what, qint64 n) { events.push_back(std::string(what) + ' ' + std::to_string(n)); }
    // What was heard since the last call.
    std::vector<std::string> take() { return std::exchange(events, {}); }

    std::vector<std::string> events;
    QObject context; // the connections end with the listener
};

using Events = std::vector<std::string>;

class GrisperSound : public ::testing::Test {
public: // the cases' set-up functions reach in
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        grisper.setWaveOut(&waveOut);
        grisper.setWaveIn(&waveIn);
        grisper.setVoxType(VT_ADPCM);
    }

    QString file(const char* name, int size, const QByteArray& head = {})
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(head + QByteArray(size - head.size(), '\x37'));
        return path;
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // The device hands back its oldest blocks (or fills its oldest buffer) and the loop delivers it.
    void played(int blocks = 1)
    {
        wave.completeOutput(blocks);
        QCoreApplication::processEvents();
    }
    void recorded(int size)
    {
        ASSERT_TRUE(wave.fillInput(QByteArray(size, '\x70').constData(), platform::DWORD(size)));
        QCoreApplication::processEvents();
    }
    void startRecording(const char* name)
    {
        ASSERT_TRUE(grisper.startRecordingFile(path(name), false));
        QCoreApplication::processEvents(); // the open notification queues the buffers
    }

    // What an old operation did: its return value, or the text of the I/O error it threw.
    template <class Call> static std::string legacy(Call call)
    {
        try {
            return call() ? "true" : "false";
        } catch (const EInOutError& error) {
            return std::string("throws ") + error.what();
        }
    }

    QTemporaryDir dir;
    platform::ScriptedWaveBackend wave;
    platform::ScopedWaveBackend use{wave};
    platform::MessageRecorder shown;
    TEnhWaveOut waveOut;
    TEnhWaveIn waveIn;
    TGrisper grisper;
    Heard first{grisper};
};

struct Case {
    const char* name;
    std::function<void(GrisperSound&)> arrange;
    QString file;
    Result::Kind kind;
    std::string text;
    int code;
    std::string before; // what the old operation gives in the same case
};

TEST_F(GrisperSound, PlayFileNamesEachFailureAndPlayAnswersAsBefore)
{
    grisper.setVoxType(VT_EURISTIC);
    file("a.vox", 3000);
    file("tone.wav", 2016, QByteArray("RIFF\x24\x08\0\0WAVEfmt ", 16));
    // Twice: playFile and Play each open the device.
    const auto noDevice = [](GrisperSound& t) { t.wave.failNext("waveOutOpen", platform::MMSYSERR_BADDEVICEID, 2); };
    const auto noComponent = [](GrisperSound& t) { t.grisper.setWaveOut(nullptr); };
    const Case cases[] = {
        {"played", nullptr, path("a.vox"), Result::Kind::Ok, "", 0, "true"},
        {"no component", noComponent, path("a.vox"), Result::Kind::Input, "Must assign WaveOut property", 0, "false"},
        // The blocks still go to the device, which refuses them: Play says it submitted the file.
        {"no device", noDevice, path("a.vox"), Result::Kind::Input, "no audio output device", 0, "true"},
        // A missing file is named even without a device.
        {"missing file without a device", noDevice, path("gone.vox"), Result::Kind::InOut, "File not found", 2,
         "false"},
        {"missing file", nullptr, path("gone.vox"), Result::Kind::InOut, "File not found", 2, "false"},
        {"missing folder", nullptr, path("none/a.vox"), Result::Kind::InOut, "Path not found", 3, "false"},
        {"folder", nullptr, dir.path(), Result::Kind::InOut, "File not found", 2, "false"},
        {"riff when guessing", nullptr, path("tone.wav"), Result::Kind::Input, "Input file is not a dialogic kind VOX",
         0, "false"},
        {"read error", nullptr, QStringLiteral("/proc/self/mem"), Result::Kind::InOut, "I/O error 5", 5,
         "throws I/O error 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TEnhWaveOut fresh; // each case opens its own device
        grisper.setWaveOut(&fresh);
        if (c.arrange) c.arrange(*this);
        const Result result = grisper.playFile(c.file);
        EXPECT_EQ(result.kind(), c.kind);
        EXPECT_EQ(result.text(), c.text);
        EXPECT_EQ(result.code(), c.code);
        if (!result) {
            // A problem of the component or the device concerns no file; the others name it.
            const bool aboutDevice = c.text == "Must assign WaveOut property" || c.text.rfind("no audio", 0) == 0;
            EXPECT_EQ(result.file(), aboutDevice ? std::string() : c.file.toStdString());
        }
        EXPECT_EQ(legacy([&] { return grisper.Play(c.file); }), c.before);
        EXPECT_TRUE(shown.messages.isEmpty());
    }
}

TEST_F(GrisperSound, StartRecordingFileNamesEachFailureAndStartRecordingAnswersAsBefore)
{
    struct RecordCase {
        const char* name;
        std::function<void(GrisperSound&)> arrange;
        QString file;
        Result::Kind kind;
        std::string text;
        std::string before;
        QStringList shownBefore;
        bool recordingAfterBefore;
    };
    const RecordCase cases[] = {
        {"recording", nullptr, path("r.vox"), Result::Kind::Ok, "", "true", {}, true},
        {"no component", [](GrisperSound& t) { t.grisper.setWaveIn(nullptr); }, path("r.vox"), Result::Kind::Input,
         "Must assign WaveIn property", "false", {QStringLiteral("Must assign WaveIn property")}, false},
        {"file cannot be made", nullptr, path("none/r.vox"), Result::Kind::InOut, "Path not found",
         "throws Path not found", {}, false},
        // A recording that cannot start says why and starts nothing.
        {"no device", [](GrisperSound& t) { t.wave.failNext("waveInOpen", platform::MMSYSERR_BADDEVICEID, 2); }, path("r.vox"), Result::Kind::Input,
         "no audio input device", "false", {QStringLiteral("no audio input device")}, false},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.arrange) c.arrange(*this);
        const Result result = grisper.startRecordingFile(c.file, false);
        EXPECT_EQ(result.kind(), c.kind);
        EXPECT_EQ(result.text(), c.text);
        EXPECT_TRUE(shown.messages.isEmpty());
        // A failed start leaves no recording behind (nor an open file).
        EXPECT_EQ(grisper.Recording(), result.ok());
        grisper.StopRecording();
        shown.messages.clear(); // a recording stopped before any sample says so

        EXPECT_EQ(legacy([&] { return grisper.StartRecording(c.file, false); }), c.before);
        EXPECT_EQ(shown.messages, c.shownBefore);
        EXPECT_EQ(grisper.Recording(), c.recordingAfterBefore);
        grisper.StopRecording();
        QCoreApplication::processEvents();
        shown.messages.clear();
        grisper.setWaveIn(&waveIn);
    }
    // A recording whose device did not open makes no file.
    EXPECT_FALSE(QFileInfo::exists(path("r.vox")));
    file("precious.vox", 3000);
    wave.failNext("waveInOpen", platform::MMSYSERR_BADDEVICEID, 1);
    EXPECT_FALSE(grisper.startRecordingFile(path("precious.vox"), false));
    EXPECT_EQ(QFileInfo(path("precious.vox")).size(), 3000);
}

// A recording stopped before it got a sample says so; its file is there, empty.
TEST_F(GrisperSound, ARecordingWithoutASampleSaysNothingWasRecorded)
{
    startRecording("r.vox");
    grisper.StopRecording();
    EXPECT_EQ(shown.messages, QStringList{QStringLiteral("Nothing was recorded")});
    EXPECT_EQ(QFileInfo(path("r.vox")).size(), 0);
}

// With a sample limit the recording ends by itself at exactly that many samples, the last
// delivery cut; what the device still hands back is not written.
TEST_F(GrisperSound, ASampleLimitEndsTheRecordingAtExactlyThatManySamples)
{
    for (const bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw" : "ADPCM");
        const QString name = path(raw ? "raw.vox" : "adpcm.vox");
        ASSERT_TRUE(grisper.startRecordingFile(name, raw, 5000));
        QCoreApplication::processEvents();
        recorded(2048);
        ASSERT_TRUE(wave.fillInput(QByteArray(2048, 'p').constData(), 2048)); // waits in the queue
        ASSERT_TRUE(wave.partialInput(QByteArray(500, 'p').constData(), 500));
        recorded(2048);
        EXPECT_EQ(first.take(), (Events{"recorded 2048", "recorded 4096", "recorded 5000", "file closed"}));
        EXPECT_FALSE(grisper.Recording());
        EXPECT_TRUE(grisper.recordingLimitReached());
        EXPECT_FALSE(waveIn.Active());
        EXPECT_EQ(QFileInfo(name).size(), raw ? 5000 : 2500);
        grisper.StopRecording();
        QCoreApplication::processEvents();
        EXPECT_TRUE(first.take().empty());
        EXPECT_TRUE(shown.messages.isEmpty());
    }
}

TEST_F(GrisperSound, PlaybackReportsEachBlockHeardAndFinishesWhenTheDeviceIsQuiet)
{
    // 2500 ADPCM bytes: blocks of 2048, 2048 and 904 samples.
    ASSERT_TRUE(grisper.playFile(file("a.vox", 2500)));
    EXPECT_TRUE(first.take().empty()) << "nothing is heard before the device reports";
    played();
    EXPECT_EQ(first.take(), (Events{"played 2048"}));
    played(2);
    EXPECT_EQ(first.take(), (Events{"played 4096", "played 5000", "played out"}));

    // A file of whole blocks ends with an empty one: it finishes the playback and adds nothing.
    ASSERT_TRUE(grisper.playFile(file("b.vox", 1024)));
    played(2);
    EXPECT_EQ(first.take(), (Events{"played 2048", "played out"}));
}

TEST_F(GrisperSound, APlaybackCutOffCountsForNothingAndOnlyTheLastOneFinishes)
{
    ASSERT_TRUE(grisper.playFile(file("a.vox", 3000)));
    played();
    EXPECT_EQ(first.take(), (Events{"played 2048"}));
    // The second file cuts the first off; the first's two remaining blocks come back unplayed.
    ASSERT_TRUE(grisper.playFile(file("b.vox", 1500)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(first.take().empty());
    played(2);
    EXPECT_EQ(first.take(), (Events{"played 2048", "played 3000", "played out"}));

    // A missing file cuts the sound off too: the device goes quiet and says so.
    ASSERT_TRUE(grisper.playFile(file("c.vox", 3000)));
    EXPECT_FALSE(grisper.playFile(path("gone.vox")));
    QCoreApplication::processEvents();
    EXPECT_EQ(first.take(), (Events{"played out"}));

    // Closed under a playback (a rate change): the late reports of the close count for nothing.
    ASSERT_TRUE(grisper.playFile(file("d.vox", 3000)));
    waveOut.Close();
    QCoreApplication::processEvents();
    EXPECT_EQ(first.take(), (Events{"played out"}));
    ASSERT_TRUE(grisper.playFile(file("e.vox", 100)));
    played();
    EXPECT_EQ(first.take(), (Events{"played 200", "played out"}));
}

// Playback and recording lose their devices together (the server went): "Sound device lost" is
// shown once, whichever loss comes first, and both components hear their loss. A device that
// closed in order and opened again since is a new outage, told again.
TEST_F(GrisperSound, PlaybackAndRecordingLostTogetherSayItOnce)
{
    for (const bool outputFirst : {true, false}) {
        SCOPED_TRACE(outputFirst ? "output lost first" : "input lost first");
        shown.messages.clear();
        startRecording(outputFirst ? "r1.vox" : "r2.vox");
        recorded(2048);
        ASSERT_TRUE(grisper.playFile(file("a.vox", 3000)));
        first.take();
        if (outputFirst) wave.loseOutput();
        wave.loseInput();
        if (!outputFirst) wave.loseOutput();
        QCoreApplication::processEvents();
        const Events heard = first.take();
        EXPECT_EQ(std::count(heard.begin(), heard.end(), "lost"), 2);
        EXPECT_EQ(shown.messages, QStringList{QStringLiteral("Sound device lost")});
        EXPECT_FALSE(grisper.Recording());
    }

    // Only the output goes; the recording is stopped in order and another begins: its loss is
    // an outage of its own.
    shown.messages.clear();
    startRecording("r3.vox");
    recorded(2048);
    ASSERT_TRUE(grisper.playFile(file("b.vox", 3000)));
    wave.loseOutput();
    QCoreApplication::processEvents();
    grisper.StopRecording();
    startRecording("r4.vox");
    recorded(2048);
    wave.loseInput();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.messages, (QStringList{QStringLiteral("Sound device lost"), QStringLiteral("Sound device lost")}));
}

TEST_F(GrisperSound, RecordingReportsEachBufferWrittenAndTheFileClosing)
{
    startRecording("r.vox");
    recorded(2048);
    recorded(1001); // the odd last byte is not written
    EXPECT_EQ(first.take(), (Events{"recorded 2048", "recorded 3048"}));
    ASSERT_TRUE(wave.partialInput(QByteArray(300, '\x70').constData(), 300));
    grisper.StopRecording();
    EXPECT_EQ(first.take(), (Events{"recorded 3348", "file closed"}));
    QCoreApplication::processEvents(); // the close confirmed: asked for, so no loss
    EXPECT_TRUE(first.take().empty());

    // A second recording counts from nothing; a full disk ends it with its file closed.
    startRecording("s.vox");
    recorded(2048);
    EXPECT_EQ(first.take(), (Events{"recorded 2048"}));
    ASSERT_TRUE(grisper.startRecordingFile(QStringLiteral("/dev/full"), false));
    EXPECT_EQ(first.take(), (Events{"file closed"})); // the running one ended first
    QCoreApplication::processEvents();
    recorded(2048);
    QCoreApplication::processEvents();
    EXPECT_EQ(first.take(), (Events{"file closed"}));
    EXPECT_EQ(shown.messages, QStringList{QStringLiteral("/dev/full: Disk full")});
}

TEST_F(GrisperSound, EveryListenerHearsEverySignal)
{
    Heard second(grisper);
    ASSERT_TRUE(grisper.playFile(file("a.vox", 100)));
    played();
    startRecording("r.vox");
    recorded(2048);
    grisper.StopRecording();
    const Events all{"played 200", "played out", "recorded 2048", "file closed"};
    EXPECT_EQ(first.take(), all);
    EXPECT_EQ(second.take(), all);
}

TEST_F(GrisperSound, ARecorderClosingUnaskedIsADeviceLost)
{
    startRecording("r.vox");
    recorded(2048);
    ASSERT_TRUE(wave.partialInput(QByteArray(100, '\x70').constData(), 100));
    first.take();
    // Someone stops the recorder under the recording: what it held is still written.
    waveIn.Stop();
    EXPECT_EQ(first.take(), (Events{"recorded 2148"}));
    EXPECT_TRUE(grisper.Recording());
    QCoreApplication::processEvents(); // its close arrives: nobody asked for it
    EXPECT_EQ(first.take(), (Events{"file closed", "lost"}));
    EXPECT_FALSE(grisper.Recording());
    EXPECT_EQ(QFile(path("r.vox")).size(), 1074);

    // Stopped and started again before the first close arrives: that close is no loss.
    startRecording("s.vox");
    grisper.StopRecording();
    startRecording("t.vox");
    QCoreApplication::processEvents();
    EXPECT_EQ(first.take(), (Events{"file closed"}));
    EXPECT_TRUE(grisper.Recording());
    // A device that closes on its own (its close comes while it is still open) is lost as well.
    wave.postInput(platform::MM_WIM_CLOSE, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(first.take(), (Events{"file closed", "lost"}));

    // The late close of another recorder, stopped here before a switch to this one, is no loss
    // of this one's recording, and leaves a real loss of it still heard.
    startRecording("u.vox");
    grisper.StopRecording();
    TEnhWaveIn other;
    grisper.setWaveIn(&other);
    startRecording("v.vox");
    QCoreApplication::processEvents();
    EXPECT_EQ(first.take(), (Events{"file closed"}));
    other.Stop();
    QCoreApplication::processEvents();
    EXPECT_EQ(first.take(), (Events{"file closed", "lost"}));
    // Each loss says so once; the recordings stopped before a sample say that.
    const QString lost = QStringLiteral("Sound device lost"), nothing = QStringLiteral("Nothing was recorded");
    EXPECT_EQ(shown.messages, (QStringList{lost, nothing, lost, nothing, lost}));
}

// A recorder whose device goes away delivers what it held, is closed by its component, and
// the recording ends with its file complete and one message. The file is in its place before
// the message is shown: the window's box waits for the user, who may close the program then.
TEST_F(GrisperSound, ARecordingWhoseDeviceGoesAwayKeepsItsFileAndSaysSoOnce)
{
    startRecording("r.vox");
    recorded(2048);
    ASSERT_TRUE(wave.partialInput(QByteArray(100, 'p').constData(), 100));
    first.take();
    QStringList whenTold;
    const platform::MessageSink previous = platform::setMessageSink([&](const QString& text) {
        shown.messages << text;
        whenTold << QStringLiteral("recording %1, file %2 bytes, %3 hidden")
                        .arg(grisper.Recording() ? "runs" : "ended")
                        .arg(QFileInfo(path("r.vox")).size())
                        .arg(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".grisp-").size());
    });
    wave.loseInput();
    QCoreApplication::processEvents();
    platform::setMessageSink(previous);
    EXPECT_EQ(whenTold, QStringList{QStringLiteral("recording ended, file 1074 bytes, 0 hidden")});
    EXPECT_EQ(first.take(), (Events{"recorded 2148", "file closed", "lost"}));
    EXPECT_FALSE(waveIn.Active());
    EXPECT_TRUE(waveIn.Lost());
    EXPECT_EQ(QFileInfo(path("r.vox")).size(), 1074);
    EXPECT_EQ(shown.messages, QStringList{QStringLiteral("Sound device lost")});
    EXPECT_EQ(wave.inputHandle(), 0) << "the lost device was not closed";
}

// A player whose device goes away during a file: the playback ends with one message and no
// "played out", and the next file opens a device again instead of queueing on the dead one.
TEST_F(GrisperSound, APlaybackWhoseDeviceGoesAwayEndsAndTheNextOpensAgain)
{
    ASSERT_TRUE(grisper.playFile(file("a.vox", 3000)));
    played();
    first.take();
    const platform::HWAVEOUT dead = wave.outputHandle();
    wave.loseOutput();
    QCoreApplication::processEvents();
    EXPECT_EQ(first.take(), (Events{"lost"}));
    EXPECT_FALSE(waveOut.Active());
    EXPECT_FALSE(waveOut.Playing());
    EXPECT_TRUE(waveOut.Lost());
    EXPECT_EQ(shown.messages, QStringList{QStringLiteral("Sound device lost")});

    ASSERT_TRUE(grisper.playFile(file("b.vox", 100)));
    EXPECT_NE(wave.outputHandle(), dead);
    EXPECT_FALSE(waveOut.Lost());
    played();
    EXPECT_EQ(first.take(), (Events{"played 200", "played out"}));
}

} // namespace

namespace {

// VoxType takes only its seven values, set directly or through the published property.
TEST(GrisperVoxType, AValueOutsideTheSevenKeepsTheOldOne)
{
    TGrisper grisper;
    grisper.setVoxType(VT_GSM);
    EXPECT_EQ(grisper.VoxType(), VT_GSM);
    grisper.setVoxType(VT_PCM);
    grisper.setVoxType(static_cast<playmodes>(7));
    EXPECT_EQ(grisper.VoxType(), VT_PCM);
    grisper.setProperty("VoxType", 7);
    EXPECT_EQ(grisper.VoxType(), VT_PCM);
    grisper.setProperty("VoxType", -1);
    EXPECT_EQ(grisper.VoxType(), VT_PCM);
    grisper.setProperty("VoxType", int(VT_ULAW));
    EXPECT_EQ(grisper.VoxType(), VT_ULAW);
}

} // namespace

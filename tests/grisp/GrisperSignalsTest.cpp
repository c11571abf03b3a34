// TGrisper's signals, heard through the scripted device: how much has been played or recorded,
// when a playback or recording ends, and a device that closes without being asked.
#include "Dialogs.h"
#include "EnhWave.h"
#include "TGrisper.h"
#include "WaveAudioScripted.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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

class GrisperSignals : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        grisper.setWaveOut(&waveOut);
        grisper.setWaveIn(&waveIn);
        grisper.setVoxType(VT_ADPCM);
    }

    QString file(const char* name, int size)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, '\x37'));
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

    QTemporaryDir dir;
    platform::ScriptedWaveBackend wave;
    platform::ScopedWaveBackend use{wave};
    platform::MessageRecorder shown;
    TEnhWaveOut waveOut;
    TEnhWaveIn waveIn;
    TGrisper grisper;
    Heard first{grisper};
};

TEST_F(GrisperSignals, PlaybackReportsEachBlockHeardAndFinishesWhenTheDeviceIsQuiet)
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

TEST_F(GrisperSignals, APlaybackCutOffCountsForNothingAndOnlyTheLastOneFinishes)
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

TEST_F(GrisperSignals, RecordingReportsEachBufferWrittenAndTheFileClosing)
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
    EXPECT_EQ(shown.messages, QStringList{QStringLiteral("Disk full")});
}

TEST_F(GrisperSignals, EveryListenerHearsEverySignal)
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

TEST_F(GrisperSignals, ARecorderClosingUnaskedIsADeviceLost)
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
    EXPECT_EQ(first.take(), (Events{"lost", "file closed"}));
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
    EXPECT_EQ(first.take(), (Events{"lost", "file closed"}));
    EXPECT_TRUE(shown.messages.isEmpty());
}

TEST_F(GrisperSignals, AnOpenDeviceThatRefusesEveryBlockIsADeviceLost)
{
    waveOut.Open();
    wave.failNext("waveOutWrite", platform::MMSYSERR_NODRIVER, 10);
    EXPECT_TRUE(grisper.playFile(file("a.vox", 1500))); // the file was handed over
    EXPECT_EQ(first.take(), (Events{"lost"}));
    EXPECT_FALSE(waveOut.Playing());
}

} // namespace

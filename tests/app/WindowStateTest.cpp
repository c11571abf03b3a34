// The window's own state on the scripted wave backend, offscreen: the status strip and stop,
// the buttons that follow a recording, fresh lists, remembered places, opening a named or
// dropped file, and growing the window. Every test keeps its settings in a folder of its own
// (TestMain.cpp).
#include "EnhWave.h"
#include "StatusStrip.h"
#include "SoundCommandsSupport.h"
#include "WaveAudioScripted.h"
#include "WaveformView.h"
#include "WindowFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

using namespace guitest;

namespace {

using windowtest::adpcmBytes;
using windowtest::pcmBytes;

class WindowState : public windowtest::WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        writeAll(path("A.vox"), adpcmBytes(1024));
        writeAll(path("closed.vox"), adpcmBytes(48000)); // 12 s of ADPCM at 8000 per second
        writeAll(path("c.wav"), testfiles::wav8(pcmBytes(4096)));
        QDir(dir).mkdir(QStringLiteral("sub"));
        writeAll(path("sub/inner.vox"), adpcmBytes(2048));
        open();
    }

    // A window started in the test's folder, as a new run of the program.
    void open()
    {
        openWindow();
        out = control<TEnhWaveOut>("EnhWaveOut1");
        in = control<TEnhWaveIn>("EnhWaveIn1");
        strip = control<QLabel>("statusText");
        mark = control<QLabel>("recordingMark");
        stop = control<QPushButton>("stopButton");
        stopRecording = control<QPushButton>("Button2");
    }

    static void pump() { QCoreApplication::processEvents(); }

    // "Start Recording", the dialog answered with name, and the device's open confirmed.
    void startRecording(const QString& name)
    {
        soundcommands::SaveDialogAnswer answer(name, nullptr);
        click("Button1");
        ASSERT_TRUE(answer.answered());
        QApplication::setActiveWindow(form.get()); // the window has the focus again
        pump();
        ASSERT_TRUE(grisper->Recording());
    }

    size_t writes() const { return wave.callsNamed("waveOutWrite").size(); }

    platform::ScriptedWaveBackend wave;
    platform::ScopedWaveBackend use{wave};
    MessageRecorder recorder;
    TEnhWaveOut* out = nullptr;
    TEnhWaveIn* in = nullptr;
    QLabel* strip = nullptr;
    QLabel* mark = nullptr;
    QPushButton* stop = nullptr;
    QPushButton* stopRecording = nullptr;
};

TEST_F(WindowState, StripShowsThePositionTheDeviceReportsAgainstTheLength)
{
    struct Case {
        int modeIndex;      // Adpcm, Pcm, Euristic
        int rateIndex;      // 6000, 8000
        const char* file;
        QByteArray bytes;
        int blocksDone;     // before the second look
        const char* start;  // the strip right after the click
        const char* later;
    };
    const Case cases[] = {
        // Guessed ADPCM: 2048 samples a block, 96000 samples in all.
        {2, 1, "closed.vox", adpcmBytes(48000), 12, "closed.vox  0:00 / 0:12", "closed.vox  0:03 / 0:12"},
        // PCM at 6000: 1024 samples a block, 10 s in all.
        {1, 0, "p.vox", pcmBytes(60000), 6, "p.vox  0:00 / 0:10", "p.vox  0:01 / 0:10"},
        // An hour and a bit of PCM at 8000.
        {1, 1, "hour.vox", pcmBytes(8000 * 3605), 8, "hour.vox  0:00 / 1:00:05", "hour.vox  0:01 / 1:00:05"},
    };
    for (const Case& c : cases) {
        writeAll(path(c.file), c.bytes);
        files->Update();
        pickEntry(mode, c.modeIndex);
        pickEntry(rate, c.rateIndex);
        EXPECT_EQ(strip->text(), QString()) << c.file;
        EXPECT_FALSE(stop->isEnabled());

        ASSERT_TRUE(clickEntry(files, QString::fromUtf8(c.file)));
        EXPECT_EQ(strip->text(), QString::fromUtf8(c.start));
        EXPECT_TRUE(stop->isEnabled());
        // The strip follows the device's reports, not a clock.
        pump();
        EXPECT_EQ(strip->text(), QString::fromUtf8(c.start));
        EXPECT_EQ(wave.completeOutput(c.blocksDone), c.blocksDone);
        pump();
        EXPECT_EQ(strip->text(), QString::fromUtf8(c.later));

        wave.completeAllOutput();
        pump();
        EXPECT_EQ(strip->text(), QString()) << "played to the end: " << c.file;
        EXPECT_FALSE(stop->isEnabled());
    }
    EXPECT_TRUE(recorder.messages.isEmpty());
}

TEST_F(WindowState, DozensOfPlaysCutOffStoppedOrPlayedOutKeepTheStripTrue)
{
    writeAll(path("short.vox"), adpcmBytes(3000)); // 6000 samples, three blocks
    files->Update();
    for (int round = 0; round < 30; ++round) {
        ASSERT_TRUE(clickEntry(files, QStringLiteral("closed.vox")));
        wave.completeOutput(4);
        pump();
        ASSERT_EQ(strip->text(), QStringLiteral("closed.vox  0:01 / 0:12")) << round;
        switch (round % 3) {
        case 0: // cut off by another file, which plays out
            ASSERT_TRUE(clickEntry(files, QStringLiteral("short.vox")));
            pump();
            EXPECT_EQ(strip->text(), QStringLiteral("short.vox  0:00 / 0:00")) << round;
            wave.completeAllOutput();
            break;
        case 1: // stopped
            QTest::keyClick(files, Qt::Key_Escape);
            break;
        default: // played out
            wave.completeAllOutput();
            break;
        }
        pump();
        ASSERT_EQ(strip->text(), QString()) << round;
        ASSERT_TRUE(wave.queuedOutput().empty());
    }
    EXPECT_EQ(wave.callsNamed("waveOutOpen").size(), 1u) << "one device for the whole session";
    EXPECT_TRUE(recorder.messages.isEmpty());
}

TEST_F(WindowState, EscapeAndTheStopButtonSilencePlaybackAndLeaveARecordingRunning)
{
    // Escape wherever the focus is in the window, and the strip's button.
    const std::function<void()> stops[] = {
        [&] { QTest::keyClick(files, Qt::Key_Escape); },
        [&] { QTest::keyClick(mode, Qt::Key_Escape); },
        [&] { QTest::mouseClick(stop, Qt::LeftButton); },
    };
    for (const auto& stopNow : stops) {
        ASSERT_TRUE(clickEntry(files, QStringLiteral("closed.vox")));
        ASSERT_TRUE(out->Playing());
        const size_t resets = wave.callsNamed("waveOutReset").size();
        stopNow();
        EXPECT_EQ(wave.callsNamed("waveOutReset").size(), resets + 1);
        EXPECT_TRUE(wave.queuedOutput().empty());
        EXPECT_FALSE(out->Playing());
        EXPECT_TRUE(out->Active()) << "the device stays open";
        pump(); // the blocks handed back report done: none of them counts as played
        EXPECT_EQ(strip->text(), QString());
        EXPECT_FALSE(stop->isEnabled());
    }
    EXPECT_TRUE(wave.callsNamed("waveOutClose").empty());

    // During a recording, stop and Escape stop the playback only.
    EXPECT_FALSE(stopRecording->isEnabled());
    startRecording(QStringLiteral("rec.vox"));
    EXPECT_TRUE(stopRecording->isEnabled());
    EXPECT_TRUE(mark->isVisible());
    EXPECT_EQ(strip->text(), QStringLiteral("rec.vox  0:00"));
    ASSERT_TRUE(clickEntry(files, QStringLiteral("closed.vox")));
    EXPECT_EQ(strip->text(), QStringLiteral("rec.vox  0:00   closed.vox  0:00 / 0:12"));
    QTest::keyClick(files, Qt::Key_Escape);
    pump();
    EXPECT_TRUE(grisper->Recording());
    EXPECT_TRUE(in->Active());
    EXPECT_TRUE(stopRecording->isEnabled());
    EXPECT_EQ(strip->text(), QStringLiteral("rec.vox  0:00"));

    // The time recorded follows the buffers written: four of 2048 samples.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(wave.fillInput(pcmBytes(2048).constData(), 2048));
        pump();
    }
    EXPECT_EQ(strip->text(), QStringLiteral("rec.vox  0:01"));
    // The waveform grows with what is recorded, and its meter shows the last buffer's peak.
    auto* waveform = control<WaveformView>("waveformView");
    EXPECT_TRUE(waveform->recording());
    EXPECT_EQ(waveform->recordedSamples(), 4 * 2048);
    EXPECT_EQ(waveform->level(), 31); // pcmBytes climbs to 128 + 31

    click("Button2");
    pump();
    EXPECT_FALSE(grisper->Recording());
    EXPECT_FALSE(stopRecording->isEnabled());
    EXPECT_FALSE(mark->isVisible());
    EXPECT_FALSE(waveform->recording());
    EXPECT_EQ(waveform->level(), 0);
    // As after a conversion, the strip names the file written.
    EXPECT_EQ(strip->text(), QStringLiteral("Wrote rec.vox"));
    EXPECT_TRUE(recorder.messages.isEmpty()) << recorder.messages.join(u',').toStdString();
}

TEST_F(WindowState, ListIsReadAgainAfterEachConversionAndRecordingEndKeepingTheSelection)
{
    pickEntry(filter, 2);
    pickEntry(filter, 0); // "All files (*.*)": every new file shows
    ASSERT_TRUE(clickEntry(files, QStringLiteral("A.vox")));
    wave.completeAllOutput();
    pump();
    const size_t played = writes();

    click("Button4"); // VoxtoWav
    EXPECT_EQ(itemTexts(files), (QStringList{"A.vox", "A.wav", "c.wav", "closed.vox"}));
    EXPECT_EQ(files->FileName(), path("A.vox"));
    EXPECT_EQ(strip->text(), QStringLiteral("Wrote A.wav"));

    ASSERT_TRUE(clickEntry(files, QStringLiteral("c.wav")));
    click("Button3"); // WavtoVox
    EXPECT_EQ(itemTexts(files), (QStringList{"A.vox", "A.wav", "c.vox", "c.wav", "closed.vox"}));
    EXPECT_EQ(files->FileName(), path("c.wav"));
    EXPECT_EQ(strip->text(), QStringLiteral("Wrote c.vox"));
    EXPECT_EQ(writes(), played) << "nothing played by the refresh";

    // A message keeps its box and is shown in the strip too.
    click("Button4"); // VoxtoWav of a WAV file while guessing
    EXPECT_EQ(recorder.messages, QStringList{"Input file is not a dialogic kind VOX"});
    EXPECT_EQ(strip->text(), QStringLiteral("Input file is not a dialogic kind VOX"));
    // An I/O error the same way.
    ASSERT_TRUE(QFile::remove(path("c.wav")));
    click("Button3");
    ASSERT_EQ(recorder.messages.size(), 2);
    EXPECT_EQ(strip->text(), recorder.messages.last());
    recorder.messages.clear();
    ASSERT_TRUE(clickEntry(files, QStringLiteral("A.wav"))); // not played: a RIFF file

    // Every way a recording ends lists it: the button, a Frequency pick, a second start.
    startRecording(QStringLiteral("r1.vox"));
    writeAll(path("late.vox"), adpcmBytes(10)); // appears only when the list is read again
    click("Button2");
    EXPECT_TRUE(itemTexts(files).contains(QStringLiteral("late.vox")));

    writeAll(path("late2.vox"), adpcmBytes(10));
    startRecording(QStringLiteral("r2.vox"));
    writeAll(path("late3.vox"), adpcmBytes(10));
    pickEntry(rate, 0);
    EXPECT_FALSE(grisper->Recording());
    EXPECT_TRUE(itemTexts(files).contains(QStringLiteral("late3.vox")));
    // A recording that got nothing makes no file.
    EXPECT_FALSE(itemTexts(files).contains(QStringLiteral("r2.vox")));

    startRecording(QStringLiteral("r3.vox"));
    writeAll(path("late4.vox"), adpcmBytes(10));
    startRecording(QStringLiteral("r4.vox")); // ends r3 first
    EXPECT_TRUE(itemTexts(files).contains(QStringLiteral("late4.vox")));
    EXPECT_FALSE(itemTexts(files).contains(QStringLiteral("r4.vox")));
    EXPECT_EQ(strip->text(), QStringLiteral("r4.vox  0:00"));
    EXPECT_TRUE(stopRecording->isEnabled());
    click("Button2");

    EXPECT_EQ(files->FileName(), path("A.wav")) << "the selection stays where it was";
    EXPECT_EQ(writes(), played);
    // The scripted device delivered nothing to these four recordings, and each says so; the
    // lists read again add no message of their own.
    EXPECT_EQ(recorder.messages, QStringList(4, QStringLiteral("Nothing was recorded")));
}

TEST_F(WindowState, PlacesChosenInOneRunAreRestoredInTheNext)
{
    ASSERT_TRUE(doubleClickEntry(tree, QStringLiteral("sub")));
    pickEntry(mode, 1);   // Pcm
    pickEntry(rate, 0);   // 6000
    pickEntry(filter, 1); // vox files
    open();               // the next run, started in the test's folder

    EXPECT_EQ(tree->Directory(), path("sub"));
    EXPECT_EQ(files->Directory(), path("sub"));
    EXPECT_EQ(mode->currentText(), QStringLiteral("Pcm"));
    EXPECT_EQ(grisper->VoxType(), VT_PCM);
    EXPECT_EQ(rate->currentText(), QStringLiteral("6000"));
    EXPECT_EQ(out->samples(), 6000);
    EXPECT_EQ(in->samples(), 6000);
    EXPECT_EQ(filter->currentText(), QStringLiteral("vox files"));
    EXPECT_EQ(files->Mask(), QStringLiteral("*.vox"));

    // A folder that has gone falls back to the current one; the rest still holds.
    ASSERT_TRUE(QDir(path("sub")).removeRecursively());
    open();
    EXPECT_EQ(tree->Directory(), dir);
    EXPECT_EQ(grisper->VoxType(), VT_PCM);
    EXPECT_EQ(out->samples(), 6000);
    EXPECT_TRUE(recorder.messages.isEmpty());
}

// However the window was opened and whatever was picked, each close stores what the next run
// restores: `cd A; grisp-demo`, close, `cd B; grisp-demo` opens A, and so does a window opened on
// a file (grisp-demo FILE) and closed. The settings file holds every place then.
TEST_F(WindowState, PlacesAreRememberedAtEveryCloseHoweverTheWindowWasOpened)
{
    const QString a = dir; // the fixture's window was started here, nothing picked
    const auto openIn = [&](const QString& folder) {
        dir = folder; // the folder the program is started in
        open();
        dir = a;
    };
    form->close();
    openIn(path("sub"));
    EXPECT_EQ(tree->Directory(), a) << "the folder of the last run, closed without a pick";
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("grisp"),
                             QStringLiteral("grisp-demo"));
    for (const char* key : {"folder", "filter", "playmode", "frequency", "geometry"})
        EXPECT_TRUE(settings.contains(QString::fromLatin1(key))) << key;

    form->openPath(path("sub/inner.vox"));
    form->close();
    openIn(a);
    EXPECT_EQ(tree->Directory(), path("sub"));

    // A file the filter hid: the filter switched to show it, and that is kept too.
    form->openPath(path("c.wav"));
    form->close();
    openIn(path("sub"));
    EXPECT_EQ(tree->Directory(), a);
    EXPECT_EQ(files->Mask(), QStringLiteral("*.wav"));
    EXPECT_EQ(mode->currentText(), QStringLiteral("Euristic"));
    EXPECT_EQ(rate->currentText(), QStringLiteral("8000"));
}

// A line too long for the strip loses its middle, not its end: the name at the end of a missing
// path, the time after a long file name. The whole line stays the label's text and tooltip.
TEST_F(WindowState, StripLeavesOutTheMiddleOfALongLine)
{
    const QString longPath = path("a-folder-with-a-long-name/another-one-inside-it/missing.vox");
    form->openPath(longPath);
    pump();
    auto* statusStrip = form->findChild<StatusStrip*>();
    ASSERT_TRUE(statusStrip);
    EXPECT_EQ(statusStrip->text(), QStringLiteral("Not found: ") + longPath);
    EXPECT_EQ(strip->toolTip(), statusStrip->text());
    QString shown = statusStrip->shownText();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Not found: "))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("missing.vox"))) << shown.toStdString();

    const QString name = QStringLiteral("a-recorded-call-from-the-front-desk-on-a-monday-morning.vox");
    writeAll(path(name.toUtf8().constData()), adpcmBytes(48000));
    files->Update();
    form->openPath(path(name.toUtf8().constData()));
    pump();
    shown = statusStrip->shownText();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("a-rec"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("0:00 / 0:12"))) << shown.toStdString();
    // Wide enough, it is shown whole.
    form->resize(1400, form->height());
    pump();
    EXPECT_EQ(statusStrip->shownText(), statusStrip->text());
}

TEST_F(WindowState, OpeningAFolderOrAFileSelectsAndPlaysItShowingItThroughTheFilter)
{
    form->openPath(path("missing.vox"));
    EXPECT_EQ(strip->text(), QStringLiteral("Not found: ") + path("missing.vox"));
    EXPECT_EQ(files->Directory(), dir);

    form->openPath(path("sub"));
    EXPECT_EQ(files->Directory(), path("sub"));
    EXPECT_EQ(files->FileName(), QString());
    EXPECT_TRUE(wave.callsNamed("waveOutWrite").empty());

    form->openPath(path("A.vox"));
    EXPECT_EQ(files->Directory(), dir);
    EXPECT_EQ(files->FileName(), path("A.vox"));
    EXPECT_EQ(strip->text(), QStringLiteral("A.vox  0:00 / 0:00"));
    EXPECT_FALSE(wave.callsNamed("waveOutWrite").empty()) << "selected, so played";

    // The list's "*.vox" hides a WAV file: the filter switches to the entry that shows it.
    form->openPath(path("c.wav"));
    EXPECT_EQ(filter->currentText(), QStringLiteral("wav"));
    EXPECT_EQ(files->Mask(), QStringLiteral("*.wav"));
    EXPECT_EQ(files->FileName(), path("c.wav"));
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("Label3"))->text(),
              QStringLiteral("Euristic guess: RIFF file"));
    writeAll(path("notes.txt"), QByteArray("x"));
    form->openPath(path("notes.txt"));
    EXPECT_EQ(filter->currentText(), QStringLiteral("All files (*.*)"));
    EXPECT_EQ(files->FileName(), path("notes.txt"));

}

TEST_F(WindowState, ADroppedFileOpensItsFolderAndIsSelected)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path("sub/inner.vox"))});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.get(), &drop);

    EXPECT_EQ(tree->Directory(), path("sub"));
    EXPECT_EQ(files->FileName(), path("sub/inner.vox"));
    EXPECT_TRUE(out->Playing());

    QMimeData text;
    text.setText(QStringLiteral("not a file"));
    QDragEnterEvent refused(QPoint(50, 50), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.get(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST_F(WindowState, ListsAndWaveformShareTheGrowthAndTheControlsBetweenThemMoveAlong)
{
    const QSize normal = form->size();
    form->resize(normal + QSize(100, 80));
    pump();
    // The lists share the 100 new pixels of width; the lists and the waveform the 80 of height.
    const struct {
        const char* name;
        QRect rect;
    } places[] = {
        {"FileListBox1", {8, 4, 167, 233}},     {"DirectoryListBox1", {182, 4, 195, 233}},
        {"FilterComboBox1", {8, 244, 121, 21}}, {"DriveComboBox1", {182, 244, 199, 19}},
        {"Button1", {12, 268, 89, 25}},         {"Button4", {16, 328, 75, 25}},
        {"ComboBox2", {304, 328, 77, 21}},      {"waveformView", {0, 383, 386, 120}},
        {"statusStrip", {0, 503, 386, 22}},
    };
    for (const auto& p : places)
        EXPECT_EQ(form->findChild<QWidget*>(QString::fromUtf8(p.name))->geometry(), p.rect) << p.name;
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("Label3"))->pos(), QPoint(64, 364));

    form->resize(normal);
    pump();
    EXPECT_EQ(files->geometry(), QRect(8, 4, 117, 193));
    EXPECT_EQ(form->findChild<QWidget*>(QStringLiteral("Button4"))->geometry(), QRect(16, 288, 75, 25));

    // A name the list cuts is readable in full as a tooltip.
    const QString longName = QStringLiteral("a very long prompt name that the list cuts.vox");
    writeAll(dir + u'/' + longName, adpcmBytes(10));
    files->Update();
    const int row = rowOf(files, longName);
    ASSERT_GE(row, 0);
    EXPECT_EQ(files->item(row)->toolTip(), longName);

    // An odd growth leaves no gap between the lists.
    form->resize(normal + QSize(101, 81));
    pump();
    EXPECT_EQ(files->geometry().right() + 1 + 7, tree->geometry().left());
    EXPECT_EQ(tree->geometry().right(), normal.width() + 101 - 10);
}

} // namespace

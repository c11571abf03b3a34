// The waveform view, the list that follows its folder, the remembered size, the message box and
// the beep, on the real window (offscreen) with the scripted wave backend. Every test keeps its
// settings in a folder of its own (TestMain.cpp).
#include "Adpcm.h"
#include "Gsm.h"
#include "MuLaw.h"
#include "Dialogs.h"
#include "EnhWave.h"
#include "SoundCommandsSupport.h"
#include "WaveAudioScripted.h"
#include "WaveformView.h"
#include "WindowDialogs.h"
#include "WindowFixture.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>

using namespace guitest;

namespace {

constexpr int Columns = 286 - 2 * WaveformView::Margin; // the plot's width at the default size
constexpr int PerColumn = 64;
constexpr int Samples = Columns * PerColumn; // 17280: every column holds 64 samples

// 8-bit samples with known peaks: a quiet tone, one loud burst in column 100 (5 to 250), and a
// stretch at the limits in columns 200 to 209.
std::vector<uint8_t> knownSamples()
{
    std::vector<uint8_t> samples(Samples);
    for (int i = 0; i < Samples; ++i)
        samples[size_t(i)] = uint8_t(std::lround(128 + 20 * std::sin(2 * M_PI * 300.0 * i / 8000)));
    for (int i = 100 * PerColumn; i < 101 * PerColumn; ++i) samples[size_t(i)] = i % 2 ? 250 : 5;
    for (int i = 200 * PerColumn; i < 210 * PerColumn; ++i) samples[size_t(i)] = i % 8 < 4 ? 255 : 0;
    return samples;
}

QByteArray bytesOf(const std::vector<uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

std::vector<uint8_t> adpcmOf(const std::vector<uint8_t>& samples)
{
    std::vector<uint8_t> codes(samples.size() / 2);
    AdpcmState state;
    EncodeBlock(samples.data(), codes.data(), state, int32_t(samples.size()));
    return codes;
}

std::vector<uint8_t> decoded(const std::vector<uint8_t>& codes)
{
    std::vector<uint8_t> samples(codes.size() * 2);
    AdpcmState state;
    DecodeBlock(codes.data(), samples.data(), state, int32_t(codes.size()));
    return samples;
}

class WindowWaveform : public windowtest::WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        pcm = knownSamples();
        writeAll(path("pcm.vox"), bytesOf(pcm));
        // ADPCM of a loud noisy 1 kHz tone (guessed as ADPCM), Samples samples when decoded.
        std::vector<uint8_t> loud(Samples);
        uint32_t noise = 12345;
        for (int i = 0; i < Samples; ++i) {
            noise = noise * 1103515245u + 12345u;
            const int jitter = int(noise >> 16) % 31 - 15;
            loud[size_t(i)] = uint8_t(std::clamp(
                int(std::lround(128 + 90 * std::sin(2 * M_PI * 1000.0 * i / 8000))) + jitter, 0, 255));
        }
        adpcmLong = adpcmOf(loud);
        writeAll(path("adpcm.vox"), bytesOf(adpcmLong));
        writeAll(path("c.wav"), testfiles::wav8(windowtest::pcmBytes(4096)));
        QDir(dir).mkdir(QStringLiteral("sub"));
        openWindow();
        waveform = control<WaveformView>("waveformView");
        out = control<TEnhWaveOut>("EnhWaveOut1");
        label = control<QLabel>("Label3");
        strip = control<QLabel>("statusText");
        ASSERT_TRUE(waveform && out && label && strip);
    }

    bool waitComputed() { return QTest::qWaitFor([&] { return waveform->computed(); }, 5000); }

    // The bytes of every block queued on the playback device since the last call.
    std::vector<uint8_t> written()
    {
        std::vector<uint8_t> all;
        const auto writes = wave.callsNamed("waveOutWrite");
        for (size_t i = seen; i < writes.size(); ++i) {
            const auto* data = reinterpret_cast<const uint8_t*>(writes[i].header->lpData);
            all.insert(all.end(), data, data + writes[i].length);
        }
        seen = writes.size();
        return all;
    }

    // Each file in each mode: every column holds the lowest and highest of its samples as they
    // play, and is marked clipped exactly when one of them is at 0 or 255.
    void expectColumnsAsPlayed()
    {
        struct Case {
            const char* file;
            int modeIndex; // Adpcm, Pcm, Euristic
            std::vector<uint8_t> samples;
        } cases[] = {
            {"pcm.vox", 1, pcm},
            {"pcm.vox", 2, pcm}, // guessed as PCM: a smooth tone
            {"adpcm.vox", 0, decoded(adpcmLong)},
            {"pcm.vox", 0, decoded(pcm)}, // the PCM bytes taken as ADPCM codes, as Play would
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.file) + " mode " + std::to_string(c.modeIndex));
            pickEntry(control<QComboBox>("ComboBox1"), c.modeIndex);
            ASSERT_TRUE(clickEntry(files, QString::fromUtf8(c.file)));
            ASSERT_TRUE(waitComputed());
            const qint64 n = qint64(c.samples.size());
            ASSERT_EQ(waveform->sampleCount(), n);
            ASSERT_EQ(int(waveform->columns().size()), Columns);
            for (int col = 0; col < Columns; ++col) {
                const auto from = c.samples.begin() + qint64(col) * n / Columns;
                const auto to = c.samples.begin() + qint64(col + 1) * n / Columns;
                const auto [low, high] = std::minmax_element(from, to);
                const bool clipped = std::any_of(from, to, [](uint8_t s) { return s == 0 || s == 255; });
                const WaveColumn& shown = waveform->columns()[size_t(col)];
                ASSERT_EQ(int(shown.low), int(*low)) << "column " << col;
                ASSERT_EQ(int(shown.high), int(*high)) << "column " << col;
                ASSERT_EQ(shown.clipped, clipped) << "column " << col;
            }
        }
    }

    platform::ScriptedWaveBackend wave;
    platform::ScopedWaveBackend use{wave};
    MessageRecorder recorder;
    std::vector<uint8_t> pcm, adpcmLong;
    WaveformView* waveform = nullptr;
    TEnhWaveOut* out = nullptr;
    QLabel* label = nullptr;
    QLabel* strip = nullptr;
    size_t seen = 0;
};

TEST_F(WindowWaveform, ColumnsHoldTheLowestAndHighestSampleAsTheFilePlaysAndMarkClipping)
{
    // The same file is drawn as it plays in each mode, whether the worker keeps the decoded
    // samples (the default for files up to two hours) or sums them into the columns as it goes.
    for (const qint64 kept : {qint64(64) << 20, qint64(0)}) {
        WaveformView::setKeptSamplesLimit(kept);
        expectColumnsAsPlayed();
    }
    WaveformView::setKeptSamplesLimit(qint64(64) << 20);

    // The PCM file read as PCM: the burst's peaks in column 100, clipping in 200 to 209 only.
    pickEntry(control<QComboBox>("ComboBox1"), 1); // a mode change draws the file again
    ASSERT_TRUE(waitComputed());
    EXPECT_EQ(waveform->sampleCount(), Samples);
    const auto& columns = waveform->columns();
    EXPECT_EQ(int(columns[100].low), 5);
    EXPECT_EQ(int(columns[100].high), 250);
    for (int col = 0; col < Columns; ++col) EXPECT_EQ(columns[size_t(col)].clipped, col >= 200 && col < 210) << col;

    // Time marks each second at the Frequency: 17280 samples are 2.16 s at 8000, 2.88 s at 6000.
    const int m = WaveformView::Margin;
    EXPECT_EQ(waveform->tickPositions(), (std::vector<int>{m + 125, m + 250}));
    pickEntry(control<QComboBox>("ComboBox2"), 0); // 6000
    ASSERT_TRUE(waitComputed());
    EXPECT_EQ(waveform->tickPositions(), (std::vector<int>{m + 93, m + 187}));
    EXPECT_EQ(int(waveform->columns()[100].high), 250) << "the samples drawn are the same";

    // A window grown wider computes a column per pixel again.
    form->resize(form->size() + QSize(130, 0));
    ASSERT_TRUE(waitComputed());
    EXPECT_EQ(int(waveform->columns().size()), Columns + 130);

    pickEntry(control<QComboBox>("ComboBox1"), 2);
    pickEntry(filter, 2); // wav
    ASSERT_TRUE(clickEntry(files, QStringLiteral("c.wav")));
    EXPECT_EQ(waveform->file(), QString());
    EXPECT_FALSE(waveform->computed());
    EXPECT_TRUE(waveform->columns().empty());
}

// The 16-bit codings in their modes: the device is opened for 16-bit samples and given the
// decoded file, the play head counts samples, and a column is clipped exactly where the sound
// reaches the coding's own scale ends (mu-law's 0x80 and 0x00), not where it comes near them. An
// 8-bit mode after them opens the device at 8 bits again.
TEST_F(WindowWaveform, SixteenBitCodingsPlayAtSixteenBitsAndClipAtTheirScaleEnds)
{
    std::vector<uint8_t> mulaw(Samples);
    for (int i = 0; i < Samples; ++i)
        mulaw[size_t(i)] = EncodeMuLawSample(int16_t(std::lround(3000 * std::sin(2 * M_PI * 300.0 * i / 8000))));
    for (int i = 100 * PerColumn; i < 101 * PerColumn; ++i) mulaw[size_t(i)] = i % 2 ? 0x81 : 0x01; // next to the ends
    for (int i = 200 * PerColumn; i < 210 * PerColumn; ++i) mulaw[size_t(i)] = i % 8 < 4 ? 0x80 : 0x00;
    writeAll(path("tone.ul"), bytesOf(mulaw));
    std::vector<int16_t> speech(40 * GsmFrameSamples);
    for (size_t i = 0; i < speech.size(); ++i) speech[i] = int16_t(std::lround(9000 * std::sin(i * 0.07) * std::sin(i * 0.001)));
    std::vector<uint8_t> gsm(40 * GsmFrameBytes);
    GsmEncoder().encode(speech.data(), gsm.data(), 40);
    writeAll(path("speech.gsm"), bytesOf(gsm));
    std::vector<int16_t> gsmDecoded(speech.size());
    ASSERT_EQ(GsmDecoder().decode(gsm.data(), gsmDecoded.data(), 40), 40u);
    files->Update();
    pickEntry(filter, 3); // telephony files

    pickEntry(control<QComboBox>("ComboBox1"), 3); // Mulaw
    ASSERT_TRUE(clickEntry(files, QStringLiteral("tone.ul")));
    EXPECT_EQ(wave.callsNamed("waveOutOpen").back().format.wBitsPerSample, 16);
    std::vector<uint8_t> expected;
    for (uint8_t code : mulaw)
        for (int b = 0; b < 2; ++b) expected.push_back(uint8_t(uint16_t(MuLawToLinear[code]) >> (8 * b)));
    seen = wave.callsNamed("waveOutWrite").size() - wave.queuedOutput().size();
    EXPECT_TRUE(written() == expected) << "the device was not given the decoded file";
    ASSERT_TRUE(waitComputed());
    EXPECT_EQ(waveform->sampleCount(), Samples);
    for (int col = 0; col < Columns; ++col) EXPECT_EQ(waveform->columns()[size_t(col)].clipped, col >= 200 && col < 210) << col;
    EXPECT_EQ(int(waveform->columns()[100].low), 7); // -31100 and 31100 at 8 bits
    EXPECT_EQ(int(waveform->columns()[100].high), 249);
    ASSERT_EQ(wave.completeOutput(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(waveform->playHead(), 1024) << "the head counts samples, not bytes";

    pickEntry(control<QComboBox>("ComboBox1"), 6); // Gsm
    ASSERT_TRUE(clickEntry(files, QStringLiteral("speech.gsm")));
    expected.clear();
    for (int16_t sample : gsmDecoded)
        for (int b = 0; b < 2; ++b) expected.push_back(uint8_t(uint16_t(sample) >> (8 * b)));
    seen = wave.callsNamed("waveOutWrite").size() - wave.queuedOutput().size();
    EXPECT_TRUE(written() == expected);
    ASSERT_TRUE(waitComputed());
    EXPECT_EQ(waveform->sampleCount(), qint64(gsmDecoded.size()));
    EXPECT_TRUE(std::none_of(waveform->columns().begin(), waveform->columns().end(),
                             [](const WaveColumn& c) { return c.clipped; }));

    pickEntry(control<QComboBox>("ComboBox1"), 1); // Pcm
    ASSERT_TRUE(clickEntry(files, QStringLiteral("tone.ul")));
    EXPECT_EQ(wave.callsNamed("waveOutOpen").back().format.wBitsPerSample, 8);
    ASSERT_TRUE(waitComputed());
    EXPECT_EQ(waveform->sampleCount(), Samples);
}

// Sustained use: thirty files run through with the arrow key, faster than the waveform is computed;
// the view ends on the last one, drawn right, and never on a file left behind.
TEST_F(WindowWaveform, ArrowKeyThroughThirtyFilesEndsOnTheLastOnesWaveform)
{
    for (int i = 0; i < 30; ++i) {
        std::vector<uint8_t> samples(size_t(4000 + 100 * i), uint8_t(128 + i)); // a level of its own
        writeAll(path(QStringLiteral("f%1.vox").arg(i, 2, 10, QLatin1Char('0')).toUtf8().constData()), bytesOf(samples));
    }
    files->Update();
    pickEntry(control<QComboBox>("ComboBox1"), 1); // Pcm
    ASSERT_TRUE(clickEntry(files, QStringLiteral("adpcm.vox")));
    files->setFocus();
    for (int i = 0; i < 30; ++i) QTest::keyClick(files, Qt::Key_Down);
    ASSERT_EQ(files->FileName(), path("f29.vox"));
    ASSERT_TRUE(waitComputed());
    EXPECT_EQ(waveform->file(), path("f29.vox"));
    EXPECT_EQ(waveform->sampleCount(), 4000 + 2900);
    for (const WaveColumn& column : waveform->columns()) {
        EXPECT_EQ(int(column.low), 128 + 29);
        EXPECT_EQ(int(column.high), 128 + 29);
    }
    QTest::qWait(100); // no late outcome of an earlier file replaces it
    EXPECT_EQ(waveform->sampleCount(), 4000 + 2900);
}

TEST_F(WindowWaveform, PlayHeadFollowsTheDoneReports)
{
    ASSERT_TRUE(clickEntry(files, QStringLiteral("adpcm.vox"))); // 17280 samples in blocks of 2048
    ASSERT_EQ(label->text(), QStringLiteral("Euristic guess: ADPCM encoded file"));
    ASSERT_TRUE(waitComputed());
    EXPECT_EQ(waveform->playHead(), 0);
    EXPECT_EQ(waveform->playHeadX(), WaveformView::Margin);
    for (int k = 1; k <= 8; ++k) {
        ASSERT_EQ(wave.completeOutput(), 1);
        QCoreApplication::processEvents();
        EXPECT_EQ(waveform->playHead(), 2048 * k);
        EXPECT_EQ(waveform->playHeadX(), WaveformView::Margin + 2048 * k / PerColumn);
    }
    // The last block played: the head goes with the sound.
    wave.completeAllOutput();
    QCoreApplication::processEvents();
    EXPECT_FALSE(out->Playing());
    EXPECT_EQ(waveform->playHeadX(), -1);

    // A stop hands the blocks back unplayed: the head does not run on to the end.
    ASSERT_TRUE(clickEntry(files, QStringLiteral("adpcm.vox")));
    wave.completeOutput(2);
    QCoreApplication::processEvents();
    EXPECT_EQ(waveform->playHead(), 4096);
    QTest::keyClick(files, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(waveform->playHeadX(), -1);
}

TEST_F(WindowWaveform, ClickPlaysFromTheSampleUnderThePointerDecodedFromTheStart)
{
    ASSERT_TRUE(clickEntry(files, QStringLiteral("adpcm.vox")));
    ASSERT_TRUE(waitComputed());
    const std::vector<uint8_t> whole = decoded(adpcmLong);
    EXPECT_EQ(written(), whole) << "a selection plays the file from its start";

    // Column 135 starts at sample 135 * 64 = 8640: four whole blocks and 448 samples are passed
    // over, and the rest is exactly what a play from the start gives there.
    QTest::mouseClick(waveform, Qt::LeftButton, {}, QPoint(WaveformView::Margin + 135, 40));
    const std::vector<uint8_t> tail = written();
    EXPECT_EQ(tail, std::vector<uint8_t>(whole.begin() + 8640, whole.end()));
    const auto writes = wave.callsNamed("waveOutWrite");
    EXPECT_EQ(writes[writes.size() - 5].length, 2048u - 448u);
    EXPECT_EQ(waveform->playHead(), 8640);
    EXPECT_EQ(waveform->playHeadX(), WaveformView::Margin + 135);
    EXPECT_EQ(strip->text(), QStringLiteral("adpcm.vox  0:01 / 0:02"));
    wave.completeOutput();
    QCoreApplication::processEvents();
    EXPECT_EQ(waveform->playHead(), 8640 + 1600) << "the head counts from where the play began";

    // The same through the component, in PCM, at the first and past the last sample.
    grisper->setVoxType(VT_PCM);
    ASSERT_TRUE(grisper->PlayFrom(path("pcm.vox"), 0));
    EXPECT_EQ(written(), pcm);
    ASSERT_TRUE(grisper->PlayFrom(path("pcm.vox"), Samples - 5));
    EXPECT_EQ(written(), std::vector<uint8_t>(pcm.end() - 5, pcm.end()));
    ASSERT_TRUE(grisper->PlayFrom(path("pcm.vox"), Samples + 100));
    EXPECT_TRUE(written().empty());
    EXPECT_EQ(wave.callsNamed("waveOutWrite").back().length, 0u) << "one empty block, so the end is reported";
    EXPECT_TRUE(recorder.messages.isEmpty());
}

TEST_F(WindowWaveform, ListFollowsFilesOtherProgramsWriteRemoveAndRenameKeepingTheSelection)
{
    ASSERT_TRUE(clickEntry(files, QStringLiteral("pcm.vox")));
    wave.completeAllOutput();
    QCoreApplication::processEvents();
    const size_t writes = wave.callsNamed("waveOutWrite").size();

    const auto shell = [&](const char* command) {
        QProcess sh;
        sh.setWorkingDirectory(dir);
        sh.start(QStringLiteral("sh"), {QStringLiteral("-c"), QString::fromUtf8(command)});
        ASSERT_TRUE(sh.waitForFinished(5000));
        ASSERT_EQ(sh.exitCode(), 0);
    };
    const auto within = [&](const QStringList& expected) {
        QElapsedTimer clock;
        clock.start();
        const bool shown = QTest::qWaitFor([&] { return itemTexts(files) == expected; }, 1000);
        EXPECT_TRUE(shown) << itemTexts(files).join(u' ').toStdString() << " after " << clock.elapsed() << " ms";
    };
    shell("head -c 3000 /dev/urandom > new.vox");
    within({"adpcm.vox", "new.vox", "pcm.vox"});
    shell("mv new.vox Renamed.vox");
    within({"adpcm.vox", "pcm.vox", "Renamed.vox"});
    shell("rm adpcm.vox");
    within({"pcm.vox", "Renamed.vox"});
    shell("head -c 10 /dev/zero > x.wav"); // not under the mask: the list stays as it is
    QTest::qWait(400);
    EXPECT_EQ(itemTexts(files), (QStringList{"pcm.vox", "Renamed.vox"}));

    EXPECT_EQ(files->FileName(), path("pcm.vox"));
    EXPECT_EQ(label->text(), QStringLiteral("Euristic guess: PCM encoded file"));
    EXPECT_EQ(wave.callsNamed("waveOutWrite").size(), writes) << "nothing played by a re-read";

    // The selected file removed by another program: the guess and the waveform go with it.
    shell("rm pcm.vox");
    within({"Renamed.vox"});
    EXPECT_EQ(files->FileName(), QString());
    EXPECT_EQ(label->text(), QStringLiteral("Euristic guess:"));
    EXPECT_EQ(waveform->file(), QString());
    EXPECT_EQ(wave.callsNamed("waveOutWrite").size(), writes);
    EXPECT_TRUE(recorder.messages.isEmpty());
}

TEST_F(WindowWaveform, GuessIsClearedWhenTheListIsReadWithNothingSelected)
{
    ASSERT_TRUE(clickEntry(files, QStringLiteral("adpcm.vox")));
    EXPECT_EQ(label->text(), QStringLiteral("Euristic guess: ADPCM encoded file"));
    files->Update(); // the selection stays, and so does its guess
    EXPECT_EQ(label->text(), QStringLiteral("Euristic guess: ADPCM encoded file"));
    ASSERT_TRUE(doubleClickEntry(tree, QStringLiteral("sub")));
    EXPECT_EQ(label->text(), QStringLiteral("Euristic guess:"));
    EXPECT_EQ(waveform->file(), QString());
}

TEST_F(WindowWaveform, SizeAndPlaceAreRememberedForTheNextRun)
{
    const QSize grown = form->size() + QSize(150, 90);
    form->resize(grown);
    form->move(40, 30);
    QCoreApplication::processEvents();
    form->close();
    openWindow(); // the next run
    EXPECT_EQ(form->size(), grown);
    EXPECT_EQ(form->pos(), QPoint(40, 30));
    // The controls follow the remembered size as they follow a resize.
    EXPECT_EQ(control<QWidget>("statusStrip")->geometry(), QRect(0, grown.height() - 22, grown.width(), 22));
}

TEST_F(WindowWaveform, ViewSwitchedOffByTheSettingDrawsNothing)
{
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("grisp"), QStringLiteral("grisp-demo"))
        .setValue(QStringLiteral("waveform"), false);
    openWindow();
    waveform = control<WaveformView>("waveformView");
    out = control<TEnhWaveOut>("EnhWaveOut1");
    EXPECT_FALSE(waveform->active());
    ASSERT_TRUE(clickEntry(files, QStringLiteral("adpcm.vox")));
    EXPECT_TRUE(out->Playing()) << "the file plays as ever";
    QTest::qWait(100);
    EXPECT_FALSE(waveform->computed());
    EXPECT_EQ(waveform->file(), QString());
}

TEST_F(WindowWaveform, MessageBoxIsWideEnoughForItsTitle)
{
    for (const QString& text : {QStringLiteral("x"), QStringLiteral("Sound device lost")}) {
        const std::unique_ptr<QMessageBox> box = makeMessageBox(text);
        box->show();
        QCoreApplication::processEvents();
        QFont title = box->font();
        title.setBold(true);
        EXPECT_GE(box->width(), QFontMetrics(title).horizontalAdvance(QStringLiteral("Grisp Demo")) + TitleBarReserve)
            << text.toStdString();
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Grisp Demo"));
        EXPECT_EQ(box->text(), text);
    }
}

TEST_F(WindowWaveform, BeepIsAToneOnItsOwnStreamAndLeavesThePlaybackAlone)
{
    ASSERT_TRUE(clickEntry(files, QStringLiteral("adpcm.vox")));
    const int32_t playback = wave.callsNamed("waveOutWrite").back().handle;
    wave.completeOutput();
    QCoreApplication::processEvents();
    const qint64 head = waveform->playHead();

    form->beep();
    const auto writes = wave.callsNamed("waveOutWrite");
    ASSERT_NE(writes.back().handle, playback) << "the beep has a stream of its own";
    const auto* tone = reinterpret_cast<const uint8_t*>(writes.back().header->lpData);
    const int length = int(writes.back().length);
    EXPECT_EQ(length, 960); // 120 ms at 8000 per second
    int rising = 0, peak = 0;
    for (int i = 1; i < length; ++i) {
        rising += tone[i - 1] < 128 && tone[i] >= 128;
        peak = std::max(peak, std::abs(tone[i] - 128));
    }
    EXPECT_NEAR(rising, 880 * 0.12, 2); // 880 Hz
    EXPECT_GE(peak, 60);
    EXPECT_LE(std::abs(tone[0] - 128), 1) << "faded in";
    EXPECT_TRUE(out->Playing()) << "the playback goes on";
    EXPECT_EQ(waveform->playHead(), head);
}

} // namespace

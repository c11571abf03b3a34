// The real window (offscreen) against the private sound server: selecting a file plays it,
// the buttons record into a named file, and the rate selector applies to both devices.
// Sound is judged by correlation and frequency; every wait has a generous bound.
#include "ALaw.h"
#include "Adpcm.h"
#include "Dialogs.h"
#include "DirectoryListBox.h"
#include "EnhWave.h"
#include "FaultSupport.h"
#include "FileListBox.h"
#include "FilterComboBox.h"
#include "ALaw.h"
#include "Gsm.h"
#include "Linear16.h"
#include "MuLaw.h"
#include "PipeFeeder.h"
#include "PulseModule.h"
#include "SoundCommandsSupport.h"
#include "SoundTestSupport.h"
#include "StatusStrip.h"
#include "TForm1.h"
#include "TGrisper.h"
#include "WaveformView.h"
#include "WindowFixture.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

using namespace soundcommands;
using soundtest::bestCorrelation;
using soundtest::dominantFrequency;
using soundtest::loudSamples;
using soundtest::waitUntil;

namespace {

class WindowSound : public windowtest::WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // An ADPCM tone and a PCM tone, each a second long, and a WAV file.
        adpcmTone = decode(encode(soundtest::tone(440, 8000, 1.0)));
        writeAll(path("a.vox"), encode(soundtest::tone(440, 8000, 1.0)));
        pcmTone = soundtest::tone(660, 8000, 1.0);
        writeAll(path("b.vox"), QByteArray(reinterpret_cast<const char*>(pcmTone.data()), qsizetype(pcmTone.size())));
        writeAll(path("c.wav"), QByteArray("RIFF\x24\x10\0\0WAVEfmt ", 16) + QByteArray(4096, '\x80'));

        previousBeep = platform::setBeepSink([this](unsigned type) { beeps.push_back(type); });
        previousMessage = platform::setMessageSink([this](const QString& text) { messages << text; });
        openWindow();
        label = control<QLabel>("Label3");
        out = control<TEnhWaveOut>("EnhWaveOut1");
        in = control<TEnhWaveIn>("EnhWaveIn1");
        ASSERT_TRUE(files && filter && rate && label && grisper && out && in);
    }

    void TearDown() override
    {
        WindowFixture::TearDown();
        platform::setBeepSink(previousBeep);
        platform::setMessageSink(previousMessage);
    }

    using WindowFixture::path;
    QString path(const QString& name) const { return dir + u'/' + name; }

    bool clickEntry(const char* name)
    {
        for (int row = 0; row < files->count(); ++row) {
            if (files->item(row)->text() != QString::fromUtf8(name)) continue;
            files->scrollToItem(files->item(row));
            QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, files->visualItemRect(files->item(row)).center());
            return true;
        }
        return false;
    }

    // Picks an entry of a drop-down list with the keyboard.
    static void pick(QComboBox* combo, int index)
    {
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Home);
        for (int i = 0; i < index; ++i) QTest::keyClick(combo, Qt::Key_Down);
    }

    // "Start Recording" with the dialog answered with name; afterwards every byte the input
    // device delivers is also kept in delivered.
    void startRecording(const QString& name, const QString& treeFolder = QString())
    {
        QString startedIn;
        SaveDialogAnswer answer(name, &startedIn);
        click("Button1");
        ASSERT_TRUE(answer.answered());
        // The dialog starts in the directory tree's folder.
        EXPECT_EQ(startedIn, treeFolder.isEmpty() ? dir : treeFolder);
        ASSERT_TRUE(grisper->Recording());
        delivered.clear();
        TEWDataEvent recorder = in->OnData;
        in->OnData = [this, recorder](QObject* sender, const uint8_t* data, int32_t size) {
            delivered.insert(delivered.end(), data, data + size);
            recorder(sender, data, size);
        };
    }

    // Plays a tone into the server until the recording holds loud samples of it.
    std::unique_ptr<QProcess> feedTone(double frequency, size_t loud)
    {
        auto player = soundtest::startPlaying(soundtest::tone(frequency, 8000, 20.0), 8000);
        EXPECT_TRUE(waitUntil([&] { return loudSamples(delivered) >= loud; }, Generous)) << "no tone recorded";
        return player;
    }

    std::vector<uint8_t> adpcmTone, pcmTone;
    std::vector<unsigned> beeps;
    QStringList messages;
    std::vector<uint8_t> delivered;
    platform::BeepSink previousBeep;
    platform::MessageSink previousMessage;
    QLabel* label = nullptr;
    TEnhWaveOut* out = nullptr;
    TEnhWaveIn* in = nullptr;
};

#ifndef GRISP_WINDOW_SERVER_FAULTS

TEST_F(WindowSound, SelectingByClickAndByArrowKeyShowsTheGuessAndPlaysTheFile)
{
    EXPECT_EQ(out->samples(), 8000);
    EXPECT_EQ(in->samples(), 8000);
    soundtest::Capture capture(8000);
    ASSERT_TRUE(capture.waitForSamples(800, Generous)) << "capture never started";

    ASSERT_TRUE(clickEntry("a.vox"));
    EXPECT_EQ(label->text(), QStringLiteral("Euristic guess: ADPCM encoded file"));
    EXPECT_TRUE(out->Playing());
    ASSERT_TRUE(waitUntil([&] { return !out->Playing(); }, Generous));

    files->setFocus();
    QTest::keyClick(files, Qt::Key_Down);
    EXPECT_EQ(files->currentItem()->text(), QStringLiteral("b.vox"));
    EXPECT_EQ(label->text(), QStringLiteral("Euristic guess: PCM encoded file"));
    ASSERT_TRUE(waitUntil([&] { return !out->Playing(); }, Generous));
    ASSERT_TRUE(capture.waitForSound(12000, Generous));
    capture.stop();

    size_t adpcmAt = 0, pcmAt = 0;
    EXPECT_GT(bestCorrelation(capture.samples(), middle(adpcmTone, 2000), &adpcmAt), 0.9);
    EXPECT_GT(bestCorrelation(capture.samples(), middle(pcmTone, 2000), &pcmAt), 0.9);
    EXPECT_LT(adpcmAt, pcmAt);
    EXPECT_TRUE(beeps.empty());
    EXPECT_TRUE(messages.isEmpty());
}

// A file of each 16-bit coding in its mode (Mulaw, Alaw, Linear16, Gsm) is heard as its decoded
// samples, one after the other, and an ADPCM file after them still plays in its own mode.
TEST_F(WindowSound, EachTelephonyCodingIsHeardInItsMode)
{
    // Tones of their own pitch in mu-law, A-law and linear; a sliding tone (speech-like in pitch)
    // in GSM. 16-bit before coding.
    const auto tone = [](double frequency, double slide) {
        std::vector<int16_t> samples(8000);
        for (int i = 0; i < 8000; ++i)
            samples[size_t(i)] = int16_t(std::lround(18000 * std::sin(2 * M_PI * (frequency + slide * i) * i / 8000)));
        return samples;
    };
    const auto bytesOf = [](const auto& values) {
        return QByteArray(reinterpret_cast<const char*>(values.data()), qsizetype(values.size() * sizeof values[0]));
    };
    std::vector<int16_t> ulawTone = tone(500, 0), alawTone = tone(620, 0), slnTone = tone(740, 0), slide = tone(300, 0.05);
    std::vector<uint8_t> ulaw(8000), alaw(8000);
    EncodeMuLaw(ulawTone.data(), ulaw.data(), 8000);
    EncodeALaw(alawTone.data(), alaw.data(), 8000);
    const size_t frames = slide.size() / GsmFrameSamples;
    std::vector<uint8_t> gsm(frames * GsmFrameBytes);
    GsmEncoder().encode(slide.data(), gsm.data(), frames);
    writeAll(path("tone.ul"), bytesOf(ulaw));
    writeAll(path("tone.al"), bytesOf(alaw));
    writeAll(path("tone.sln"), bytesOf(slnTone)); // little-endian, as the processor holds it
    writeAll(path("slide.gsm"), bytesOf(gsm));
    // What each should sound as, at the capture's 8 bits.
    const auto eightBit = [](const std::vector<int16_t>& samples) {
        std::vector<uint8_t> out;
        for (int16_t v : samples) out.push_back(uint8_t(std::min((v + 32768 + 128) >> 8, 255)));
        return out;
    };
    std::vector<int16_t> ulawDecoded(8000), alawDecoded(8000), gsmDecoded(frames * GsmFrameSamples);
    DecodeMuLaw(ulaw.data(), ulawDecoded.data(), 8000);
    DecodeALaw(alaw.data(), alawDecoded.data(), 8000);
    ASSERT_EQ(GsmDecoder().decode(gsm.data(), gsmDecoded.data(), frames), frames);
    const struct {
        const char* file;
        int mode;
        playmodes kind;
        std::vector<uint8_t> heard;
    } cases[] = {
        {"tone.ul", 3, VT_ULAW, eightBit(ulawDecoded)},
        {"tone.al", 4, VT_ALAW, eightBit(alawDecoded)},
        {"tone.sln", 5, VT_SLN, eightBit(slnTone)},
        {"slide.gsm", 6, VT_GSM, eightBit(gsmDecoded)},
        {"a.vox", 0, VT_ADPCM, adpcmTone},
    };
    files->Update();
    pick(filter, 3); // telephony files
    ASSERT_EQ(filter->currentText(), QStringLiteral("telephony files"));
    QComboBox* mode = form->findChild<QComboBox*>(QStringLiteral("ComboBox1"));

    soundtest::Capture capture(8000);
    ASSERT_TRUE(capture.waitForSamples(800, Generous)) << "capture never started";
    std::vector<size_t> from;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        from.push_back(capture.samples().size());
        pick(mode, c.mode);
        ASSERT_EQ(grisper->VoxType(), c.kind);
        ASSERT_TRUE(clickEntry(c.file));
        ASSERT_TRUE(out->Playing());
        ASSERT_TRUE(waitUntil([&] { return !out->Playing(); }, Generous));
    }
    ASSERT_TRUE(capture.waitForSound(30000, Generous));
    ASSERT_TRUE(capture.waitForSamples(capture.samples().size() + 4000, Generous));
    capture.stop();

    const std::vector<uint8_t>& heard = capture.samples();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].file);
        // Each is heard after the ones before it began.
        const std::vector<uint8_t> after(heard.begin() + long(from[i]), heard.end());
        const double r = bestCorrelation(after, middle(cases[i].heard, 2000));
        std::printf("%s heard with correlation %.3f\n", cases[i].file, r);
        EXPECT_GT(r, 0.9);
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u',').toStdString();
}

// What the server holds queued for the window's playback stream ("Buffer Latency" in pactl list
// sink-inputs: what the program has written and the sink has not yet taken, plus the resampler's
// share), in microseconds; -1 when the stream is not listed. The server's own loopback is
// skipped. PipeWire's PulseAudio service always lists 0 there; it shows the latency the stream's
// buffer asks for (node.latency, samples/rate), which shrinks with the buffer the program sets.
long long streamBufferUsec()
{
    soundtest::useTestServer();
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    // The event loop keeps running meanwhile, so the playback is fed as usual.
    if (!waitUntil([&] { return pactl.state() == QProcess::NotRunning; }, Generous)) return -1;
    const QString listing = QString::fromLocal8Bit(pactl.readAllStandardOutput());
    for (const QString& stream : listing.split(QStringLiteral("Sink Input #"), Qt::SkipEmptyParts)) {
        if (stream.contains(QStringLiteral("module-loopback"))) continue;
        if (soundtest::onPipeWire()) {
            const QRegularExpressionMatch match =
                QRegularExpression(QStringLiteral("node\\.latency = \"(\\d+)/(\\d+)\"")).match(stream);
            if (match.hasMatch() && match.captured(2).toLongLong() > 0)
                return match.captured(1).toLongLong() * 1000000 / match.captured(2).toLongLong();
            continue;
        }
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("Buffer Latency: (\\d+) usec")).match(stream);
        if (match.hasMatch()) return match.captured(1).toLongLong();
    }
    return -1;
}

// The stream's buffer as the server sets it: the fullest the queue above is seen while the current
// playback runs. The program tops the queue up to the buffer at each request and the sink takes
// it in chunks, so a single reading lies anywhere within about one request below it.
long long fullestStreamBufferUsec(const TEnhWaveOut& out)
{
    long long fullest = -1;
    while (out.Playing()) fullest = std::max(fullest, streamBufferUsec());
    return fullest;
}

// Sustained use: thirty files selected one after another with the Down key, each played to its
// end. The 1st, the 10th and the 30th are each heard as their decoded samples, and the server
// holds as much buffer for the stream at the end as at the start (a sink stopped and started
// again used to lose a quarter of its buffer at each play, and stutter from the ninth on).
TEST_F(WindowSound, ThirtySelectionsInARowEachSoundLikeTheFirst)
{
    constexpr int Files = 30;
    std::vector<std::vector<uint8_t>> sounds;
    for (int i = 0; i < Files; ++i) {
        // A tone of its own per file, so each is told apart from the others.
        // The first and the last play long enough for the server's buffer to be read many times.
        const double seconds = i == 0 || i == Files - 1 ? 1.5 : 0.6;
        const std::vector<uint8_t> samples = soundtest::tone(300 + 25 * i, 8000, seconds);
        sounds.push_back(decode(encode(samples)));
        writeAll(path(QStringLiteral("f%1.vox").arg(i, 2, 10, QLatin1Char('0')).toUtf8().constData()), encode(samples));
    }
    files->Update();
    // Played as ADPCM: the guess may take a pure tone's codes for PCM.
    pick(form->findChild<QComboBox*>(QStringLiteral("ComboBox1")), 0);
    ASSERT_EQ(grisper->VoxType(), VT_ADPCM);
    soundtest::Capture capture(8000);
    ASSERT_TRUE(capture.waitForSamples(800, Generous)) << "capture never started";

    std::vector<long long> buffers;
    std::vector<size_t> heardFrom; // where in the capture each file's playback began
    for (int i = 0; i < Files; ++i) {
        SCOPED_TRACE(i + 1);
        heardFrom.push_back(capture.samples().size());
        if (i == 0) {
            ASSERT_TRUE(clickEntry("f00.vox"));
        } else {
            files->setFocus();
            QTest::keyClick(files, Qt::Key_Down);
        }
        ASSERT_EQ(files->currentItem()->text(), QStringLiteral("f%1.vox").arg(i, 2, 10, QLatin1Char('0')));
        ASSERT_TRUE(out->Playing());
        if (i == 0 || i == Files - 1) buffers.push_back(fullestStreamBufferUsec(*out));
        ASSERT_TRUE(waitUntil([&] { return !out->Playing(); }, Generous));
    }
    ASSERT_TRUE(capture.waitForSamples(capture.samples().size() + 8000, Generous));
    capture.stop();

    for (int i : {0, 9, Files - 1}) {
        SCOPED_TRACE(i + 1);
        const std::vector<uint8_t> heard(capture.samples().begin() + long(heardFrom[size_t(i)]), capture.samples().end());
        const double r = bestCorrelation(heard, middle(sounds[size_t(i)], 2400));
        std::printf("selection %d heard with correlation %.3f\n", i + 1, r);
        EXPECT_GT(r, 0.9);
    }
    ASSERT_EQ(buffers.size(), 2u);
    std::printf("stream buffer at the 1st selection %lld us, at the 30th %lld us\n", buffers[0], buffers[1]);
    // The same buffer at the end as at the start; the resampler's share varies by well under a
    // millisecond (a shrinking buffer lost a quarter at each play). The stream asks for a long
    // buffer (2.1 s, without latency adjustment: platform/audio/SoundTiming.h), and sound starts
    // at once all the same, since the sink rewinds all of it for the new stream.
    EXPECT_GE(buffers[0], 20000);
    EXPECT_NEAR(buffers[1], buffers[0], 1000);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(WindowSound, PickingSixThousandClosesTheDevicesAndTheNextFilePlaysAtThatRate)
{
    ASSERT_TRUE(clickEntry("b.vox"));
    ASSERT_TRUE(out->Active());
    pick(rate, 0);
    ASSERT_EQ(rate->currentText(), QStringLiteral("6000"));
    EXPECT_FALSE(out->Active());
    EXPECT_FALSE(out->Playing());
    EXPECT_EQ(out->samples(), 6000);
    EXPECT_EQ(in->samples(), 6000);

    soundtest::Capture capture(6000);
    ASSERT_TRUE(capture.waitForSamples(600, Generous)) << "capture never started";
    ASSERT_TRUE(clickEntry("a.vox"));
    ASSERT_TRUE(waitUntil([&] { return !out->Playing(); }, Generous));
    ASSERT_TRUE(capture.waitForSound(6000, Generous));
    capture.stop();
    // Heard at 6000 per second, the samples match one for one.
    EXPECT_GT(bestCorrelation(capture.samples(), middle(adpcmTone, 1500)), 0.9);
}

TEST_F(WindowSound, SelectingASecondFileCutsTheFirstOff)
{
    const std::vector<uint8_t> longTone = soundtest::tone(300, 8000, 4.0);
    writeAll(path("long.vox"), QByteArray(reinterpret_cast<const char*>(longTone.data()), qsizetype(longTone.size())));
    const std::vector<uint8_t> shortTone = decode(encode(soundtest::tone(1000, 8000, 0.5)));
    writeAll(path("short.vox"), encode(soundtest::tone(1000, 8000, 0.5)));
    files->Update();
    soundtest::Capture capture(8000);
    ASSERT_TRUE(capture.waitForSamples(800, Generous)) << "capture never started";

    ASSERT_TRUE(clickEntry("long.vox"));
    ASSERT_TRUE(capture.waitForSound(2000, Generous));
    ASSERT_TRUE(clickEntry("short.vox"));
    ASSERT_TRUE(waitUntil([&] { return !out->Playing(); }, Generous));
    // Listen on until well after the long file would have ended.
    ASSERT_TRUE(capture.waitForSamples(capture.samples().size() + 4 * 8000, Generous));
    capture.stop();

    EXPECT_GT(bestCorrelation(capture.samples(), middle(shortTone, 1000)), 0.9);
    // The tones are periodic, so judge by loudness and pitch: the short tone is the last sound
    // heard, and far less was heard than the whole long file.
    const std::vector<uint8_t>& heard = capture.samples();
    size_t last = heard.size();
    while (last > 0 && std::abs(int(heard[last - 1]) - 128) <= 20) --last;
    ASSERT_GT(last, 1700u);
    EXPECT_NEAR(dominantFrequency({heard.begin() + long(last) - 1700, heard.begin() + long(last) - 100}, 8000), 1000, 10);
    EXPECT_LT(loudSamples(heard), longTone.size() / 2) << "the first file went on";
}

TEST_F(WindowSound, WavFileWhenGuessingGivesTheRiffLabelAndABeep)
{
    pick(filter, 2); // "wav"
    ASSERT_EQ(files->Mask(), QStringLiteral("*.wav"));
    ASSERT_TRUE(clickEntry("c.wav"));
    EXPECT_EQ(label->text(), QStringLiteral("Euristic guess: RIFF file"));
    EXPECT_EQ(beeps, std::vector<unsigned>{0});
    EXPECT_FALSE(out->Playing());
}

// Guessing, every coding gets its own line and plays; bytes of no known kind (text) get their
// line and the beep a WAV file gets, and do not play.
TEST_F(WindowSound, EveryKindGuessedShowsItsLineAndNoKnownKindBeeps)
{
    std::vector<int16_t> wide;
    for (const uint8_t v : soundtest::tone(440, 8000, 1.0)) wide.push_back(int16_t((v - 128) * 256));
    QByteArray ulaw(qsizetype(wide.size()), '\0'), alaw(qsizetype(wide.size()), '\0');
    QByteArray sln(qsizetype(2 * wide.size()), '\0');
    QByteArray gsm(qsizetype(wide.size() / GsmFrameSamples * GsmFrameBytes), '\0');
    EncodeMuLaw(wide.data(), reinterpret_cast<uint8_t*>(ulaw.data()), wide.size());
    EncodeALaw(wide.data(), reinterpret_cast<uint8_t*>(alaw.data()), wide.size());
    EncodeLinear16(wide.data(), reinterpret_cast<uint8_t*>(sln.data()), wide.size());
    GsmEncoder().encode(wide.data(), reinterpret_cast<uint8_t*>(gsm.data()), wide.size() / GsmFrameSamples);
    QByteArray notes;
    while (notes.size() < 6000) notes += "Prompt 12 recorded again on Monday after the menu changed.\n";
    const struct {
        const char* name;
        QByteArray bytes;
        const char* line;
    } cases[] = {
        {"k1.vox", ulaw, "Euristic guess: mu-law encoded file"},
        {"k2.vox", alaw, "Euristic guess: A-law encoded file"},
        {"k3.vox", sln, "Euristic guess: 16-bit linear file"},
        {"k4.vox", gsm, "Euristic guess: GSM encoded file"},
        {"k5.vox", notes, "Euristic guess: not a voice file"},
    };
    for (const auto& c : cases) writeAll(path(c.name), c.bytes);
    files->Update();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        beeps.clear();
        ASSERT_TRUE(clickEntry(c.name));
        EXPECT_EQ(label->text(), QString::fromUtf8(c.line));
        const bool known = QByteArray(c.name) != "k5.vox";
        EXPECT_EQ(out->Playing(), known);
        EXPECT_EQ(beeps, known ? std::vector<unsigned>{} : std::vector<unsigned>{0});
    }
    EXPECT_TRUE(messages.isEmpty()) << qPrintable(messages.join(u'\n'));
}

// An ADPCM file of speech from sox (the rounded reconstruction) is heard, guessing, as sox decodes
// it: its level does not drift as Dialogic's decoding of the same codes does.
TEST_F(WindowSound, SoxAdpcmIsHeardAsSoxDecodesIt)
{
    if (std::system("command -v sox >/dev/null && command -v espeak-ng >/dev/null") != 0)
        GTEST_SKIP() << "espeak-ng and sox make the file";
    const QString made = path("s.vox"), heard = path("s.raw"), words = path("words.wav");
    const QString command =
        QStringLiteral("espeak-ng -w '%3' 'Thank you for calling. All of our agents are busy, please hold and your "
                       "call will be answered shortly.' && sox -R -V0 '%3' -r 8000 -c 1 -b 16 -t vox '%1' gain -n -10 && "
                       "sox -V0 -t vox -r 8000 '%1' -t raw -e unsigned-integer -b 8 '%2' && rm '%3'")
            .arg(made, heard, words);
    ASSERT_EQ(std::system(command.toLocal8Bit().constData()), 0);
    const QByteArray soxBytes = readAll(heard);
    const std::vector<uint8_t> sox(soxBytes.begin(), soxBytes.end());
    ASSERT_GT(sox.size(), 24000u);
    files->Update();
    soundtest::Capture capture(8000);
    ASSERT_TRUE(capture.waitForSamples(800, Generous)) << "capture never started";
    ASSERT_TRUE(clickEntry("s.vox"));
    EXPECT_EQ(label->text(), QStringLiteral("Euristic guess: ADPCM encoded file"));
    ASSERT_TRUE(waitUntil([&] { return !out->Playing(); }, Generous));
    // Half a second more reaches the capture through the server's latency.
    ASSERT_TRUE(capture.waitForSamples(capture.samples().size() + 4000, Generous));
    capture.stop();
    // The last second, where a drift has grown most, is sox's sound at sox's level. (The server
    // may play it louder; its level is what drifts.) Decoded Dialogic's way it has drifted. The
    // correlation, which takes out the mean, only finds the second in the capture (a capture on a
    // loaded machine may miss a few samples of it); the level beside it is what tells the
    // decodings apart.
    const std::vector<uint8_t> last(sox.end() - 8000, sox.end());
    size_t at = 0;
    ASSERT_GT(bestCorrelation(capture.samples(), last, &at), 0.8);
    ASSERT_LE(at + last.size(), capture.samples().size());
    const auto level = [](const uint8_t* samples, size_t count) {
        double sum = 0;
        for (size_t k = 0; k < count; ++k) sum += samples[k] - 128.0;
        return sum / double(count);
    };
    const QByteArray codes = readAll(made);
    std::vector<uint8_t> dialogic(2 * size_t(codes.size()));
    AdpcmState state;
    DecodeBlock(reinterpret_cast<const uint8_t*>(codes.constData()), dialogic.data(), state, int32_t(codes.size()));
    ASSERT_GT(std::abs(level(dialogic.data() + dialogic.size() - 8000, 8000) - level(last.data(), 8000)), 5.0);
    EXPECT_NEAR(level(capture.samples().data() + at, 8000), level(last.data(), 8000), 2.0);
}

// The beep the program installs is a short tone through the server (the X bell is silent on
// most desktops).
TEST_F(WindowSound, BeepForAWavWhenGuessingIsHeardThroughTheServer)
{
    platform::setBeepSink([this](unsigned) { form->beep(); }); // as grisp-demo installs it
    soundtest::Capture capture(8000);
    ASSERT_TRUE(capture.waitForSamples(800, Generous)) << "capture never started";
    pick(filter, 2); // "wav"
    ASSERT_TRUE(clickEntry("c.wav"));
    EXPECT_FALSE(out->Playing());
    ASSERT_TRUE(capture.waitForSound(500, Generous));
    QTest::qWait(300);
    capture.stop();
    std::vector<uint8_t> loud;
    for (uint8_t v : capture.samples())
        if (loud.size() < 800 && (!loud.empty() || std::abs(int(v) - 128) > 20)) loud.push_back(v);
    EXPECT_NEAR(dominantFrequency(loud, 8000), 880, 10);
    EXPECT_TRUE(messages.isEmpty());
}

// A click in the waveform: what is heard is the file from the sample under the pointer, as a
// play from the start gives it there, and nothing of what comes before.
TEST_F(WindowSound, ClickInTheWaveformIsHeardFromThatSample)
{
    // A sweep, so every stretch of the file sounds unlike every other.
    std::vector<uint8_t> sweep(24000);
    double phase = 0;
    for (size_t i = 0; i < sweep.size(); ++i) {
        phase += 2 * M_PI * (200.0 + 800.0 * double(i) / double(sweep.size())) / 8000;
        sweep[i] = uint8_t(std::lround(128 + 90 * std::sin(phase)));
    }
    writeAll(path("sweep.vox"), encode(sweep));
    const std::vector<uint8_t> played = decode(encode(sweep));
    pick(mode, 0); // Adpcm
    ASSERT_TRUE(waitUntil([&] { return !files->findItems(QStringLiteral("sweep.vox"), Qt::MatchExactly).isEmpty(); }, Generous));
    ASSERT_TRUE(clickEntry("sweep.vox"));
    auto* waveform = control<WaveformView>("waveformView");
    ASSERT_TRUE(waitUntil([&] { return waveform->computed(); }, Generous));
    form->stopPlayback();

    soundtest::Capture capture(8000);
    ASSERT_TRUE(capture.waitForSamples(800, Generous)) << "capture never started";
    // Column 162 of 270 starts at sample 162 * 24000 / 270 = 14400.
    constexpr int From = 14400;
    QTest::mouseClick(waveform, Qt::LeftButton, {}, QPoint(WaveformView::Margin + 162, 40));
    EXPECT_TRUE(out->Playing());
    EXPECT_EQ(waveform->playHead(), From);
    ASSERT_TRUE(waitUntil([&] { return !out->Playing(); }, Generous));
    ASSERT_TRUE(capture.waitForSound(8000, Generous));
    QTest::qWait(200);
    capture.stop();
    const std::vector<uint8_t>& heard = capture.samples();
    const auto stretch = [&](int from, int length) {
        return std::vector<uint8_t>(played.begin() + from, played.begin() + from + length);
    };
    size_t at = 0;
    EXPECT_GT(bestCorrelation(heard, stretch(From, 1600), &at), 0.9);
    EXPECT_GT(bestCorrelation(heard, stretch(From + 6000, 1600)), 0.9) << "and on to the end";
    EXPECT_LT(bestCorrelation(heard, stretch(From - 2000, 1600)), 0.6) << "nothing before it";
    // Silence up to the click's first sample: the samples just before it were not played.
    ASSERT_GE(at, 400u);
    EXPECT_LT(loudSamples({heard.begin() + long(at) - 400, heard.begin() + long(at) - 16}, 12), 1u);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(WindowSound, RecordingIsListedAtOnceAndDecodesToTheToneRecorded)
{
    startRecording(QStringLiteral("rec.vox"));
    auto player = feedTone(600, 8000);
    // The waveform grows with every buffer, and the meter shows the tone's level.
    auto* waveform = control<WaveformView>("waveformView");
    EXPECT_TRUE(waveform->recording());
    EXPECT_EQ(waveform->recordedSamples(), qint64(delivered.size()));
    EXPECT_GT(waveform->level(), 40);
    click("Button2");
    stopPlaying(player);
    EXPECT_FALSE(grisper->Recording());
    EXPECT_FALSE(in->Active());
    EXPECT_TRUE(files->findItems(QStringLiteral("rec.vox"), Qt::MatchExactly).size() == 1);
    EXPECT_EQ(control<QLabel>("statusText")->text(), QStringLiteral("Wrote rec.vox"));

    const QByteArray file = readAll(path("rec.vox"));
    // Every delivered byte is in the file, two samples to a byte (an odd last one has a byte too).
    EXPECT_EQ(file.size(), qsizetype((delivered.size() + 1) / 2));
    EXPECT_EQ(file, encode(delivered));
    const std::vector<uint8_t> heard = decode(file);
    std::vector<uint8_t> loud;
    for (uint8_t v : heard)
        if (loud.size() < 4000 && (!loud.empty() || std::abs(int(v) - 128) > 20)) loud.push_back(v);
    EXPECT_NEAR(dominantFrequency(loud, 8000), 600, 5);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(WindowSound, RateChangeDuringARecordingEndsItCompleteAndTheNextRecordsAtTheNewRate)
{
    startRecording(QStringLiteral("mid.vox"));
    auto player = feedTone(600, 3000);
    pick(rate, 0);
    EXPECT_FALSE(grisper->Recording());
    EXPECT_FALSE(in->Active());
    const size_t recordedBefore = delivered.size();
    ASSERT_GT(recordedBefore, 0u);
    EXPECT_EQ(readAll(path("mid.vox")), encode(delivered));

    startRecording(QStringLiteral("six.vox"));
    ASSERT_TRUE(waitUntil([&] { return loudSamples(delivered) >= 4000; }, Generous));
    click("Button2");
    stopPlaying(player);
    // A 600 Hz tone sampled 6000 times a second.
    const std::vector<uint8_t> heard = decode(readAll(path("six.vox")));
    std::vector<uint8_t> loud;
    for (uint8_t v : heard)
        if (loud.size() < 3000 && (!loud.empty() || std::abs(int(v) - 128) > 20)) loud.push_back(v);
    EXPECT_NEAR(dominantFrequency(loud, 6000), 600, 5);
}

// The dialog of a second recording starts in the directory tree's folder, not in the folder the
// first recording went to.
TEST_F(WindowSound, EverySaveDialogStartsInTheTreesFolder)
{
    ASSERT_TRUE(QDir(dir).mkdir(QStringLiteral("sub")));
    // Each recording is kept once it holds sound (the default source is the sink's monitor).
    auto player = soundtest::startPlaying(soundtest::tone(600, 8000, 30.0), 8000);
    startRecording(QStringLiteral("one.vox"));
    ASSERT_TRUE(waitUntil([&] { return !delivered.empty(); }, Generous));
    click("Button2");
    EXPECT_TRUE(QFileInfo::exists(path("one.vox")));
    tree->setDirectory(path("sub"));
    startRecording(QStringLiteral("two.vox"), path("sub")); // checks where the dialog started
    ASSERT_TRUE(waitUntil([&] { return !delivered.empty(); }, Generous));
    click("Button2");
    stopPlaying(player);
    EXPECT_TRUE(QFileInfo::exists(path("sub/two.vox")));
}

TEST_F(WindowSound, WriteFailureEndsTheRecordingWithOneMessage)
{
    startRecording(QStringLiteral("/dev/full"));
    auto player = soundtest::startPlaying(soundtest::tone(600, 8000, 20.0), 8000);
    ASSERT_TRUE(waitUntil([&] { return !messages.isEmpty(); }, Generous));
    EXPECT_FALSE(grisper->Recording());
    EXPECT_FALSE(in->Active());
    click("Button2");
    stopPlaying(player);
    EXPECT_EQ(messages, QStringList{QStringLiteral("/dev/full: Disk full")});
}

TEST_F(WindowSound, ClosingTheWindowDuringARecordingEndsItComplete)
{
    startRecording(QStringLiteral("closing.vox"));
    auto player = feedTone(600, 3000);
    form->close();
    stopPlaying(player);
    EXPECT_FALSE(grisper->Recording());
    EXPECT_FALSE(in->Active());
    EXPECT_EQ(readAll(path("closing.vox")), encode(delivered));
}

#else // GRISP_WINDOW_SERVER_FAULTS: each test in a process of its own, on a server of its own

// With no sound server, "Start Recording" onto an existing file leaves it as it was and says why.
TEST_F(WindowSound, StartRecordingWithoutAServerKeepsTheFileAndSaysWhy)
{
    writeAll(path("precious.vox"), QByteArray("every byte of this counts"));
    SaveDialogAnswer answer(QStringLiteral("precious.vox"), nullptr);
    click("Button1");
    ASSERT_TRUE(answer.answered());
    EXPECT_FALSE(grisper->Recording());
    EXPECT_EQ(messages, QStringList{QStringLiteral("no audio input device")});
    EXPECT_EQ(readAll(path("precious.vox")), QByteArray("every byte of this counts"));
}

// The server dies during the window's recording: the window keeps running, says so once, and the
// file holds what was captured.
TEST_F(WindowSound, ServerKilledDuringARecordingEndsItWithItsFileAndOneMessage)
{
    soundtest::PrivateServer server(soundtest::pulseDir());
    ASSERT_TRUE(server.running());
    startRecording(QStringLiteral("rec.vox"));
    auto player = feedTone(600, 4000);
    ASSERT_TRUE(server.kill());
    ASSERT_TRUE(waitUntil([&] { return !messages.isEmpty(); }, Generous));
    stopPlaying(player);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Sound device lost")});
    EXPECT_FALSE(grisper->Recording());
    EXPECT_FALSE(in->Active());
    EXPECT_EQ(readAll(path("rec.vox")), encode(delivered));
    EXPECT_GE(delivered.size(), 4000u);
    // The window goes on: a selection now finds no device and beeps.
    ASSERT_TRUE(clickEntry("a.vox"));
    click("Button2");
    EXPECT_TRUE(form->isVisible());
}

// The server dies while the window plays a file: the window keeps running and says so once.
// Selections made with no server, and once a server is back, return at once and end.
TEST_F(WindowSound, ServerKilledDuringPlaybackSaysSoOnceAndLaterSelectionsDoNotHang)
{
    auto server = std::make_unique<soundtest::PrivateServer>(soundtest::pulseDir());
    ASSERT_TRUE(server->running());
    const std::vector<uint8_t> longTone = soundtest::tone(300, 8000, 6.0);
    writeAll(path("long.vox"), QByteArray(reinterpret_cast<const char*>(longTone.data()), qsizetype(longTone.size())));
    files->Update();
    {
        soundtest::Capture capture(8000);
        ASSERT_TRUE(clickEntry("long.vox"));
        ASSERT_TRUE(capture.waitForSound(2000, Generous)) << "the file was not heard";
        capture.stop();
    }
    ASSERT_TRUE(out->Playing());
    ASSERT_TRUE(server->kill());
    ASSERT_TRUE(waitUntil([&] { return !messages.isEmpty(); }, Generous));
    // Any second report would come within the backend's checks, a few hundred ms apart.
    waitUntil([] { return false; }, 1500);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Sound device lost")});
    EXPECT_FALSE(out->Playing());
    EXPECT_TRUE(form->isVisible());

    // Later selections each end by themselves and say at most once why they did not play. With
    // no server the window's sound system still lists the dead server's sink, so a selection
    // opens, finds the device gone and says so. Once the server is back, Qt 6.4 finds it again
    // only through its own retries after the loss, which may have given up by then, so a
    // selection may play or may report the loss as before; either way it never hangs.
    const auto selectAndWait = [&](const char* name, const char* when) {
        messages.clear();
        {
            faults::Watchdog watchdog(20, when);
            ASSERT_TRUE(clickEntry(name));
        }
        ASSERT_TRUE(waitUntil([&] { return !out->Playing(); }, Generous)) << when;
        waitUntil([] { return false; }, 1000);
        EXPECT_LE(messages.size(), 1) << when;
        for (const QString& message : messages)
            EXPECT_TRUE(message == QStringLiteral("Sound device lost") || message == QStringLiteral("no audio output device"))
                << when << ": " << message.toStdString();
    };
    selectAndWait("a.vox", "a selection with no server");
    server = std::make_unique<soundtest::PrivateServer>(soundtest::pulseDir());
    ASSERT_TRUE(server->running());
    selectAndWait("b.vox", "a selection after the server came back");
    selectAndWait("a.vox", "another selection after the server came back");
    EXPECT_TRUE(form->isVisible());
}

// The server dies while the window plays and records: one box for both losses, and by the time it
// shows, the recording is in its place (the box waits for the user, who may close the program),
// the strip no longer shows it and "Stop Recording" is off.
TEST_F(WindowSound, ServerKilledDuringPlaybackAndRecordingShowsOneBoxWithTheRecordingInPlace)
{
    soundtest::PrivateServer server(soundtest::pulseDir());
    ASSERT_TRUE(server.running());
    const std::vector<uint8_t> longTone = soundtest::tone(300, 8000, 20.0);
    writeAll(path("long.vox"), QByteArray(reinterpret_cast<const char*>(longTone.data()), qsizetype(longTone.size())));
    files->Update();
    startRecording(QStringLiteral("rec.vox"));
    auto player = feedTone(600, 4000);
    ASSERT_TRUE(clickEntry("long.vox"));
    ASSERT_TRUE(out->Playing());
    auto* strip = form->findChild<StatusStrip*>();
    auto* stop = control<QPushButton>("Button2");
    ASSERT_TRUE(strip && stop);
    QStringList whenTold;
    platform::setMessageSink([&](const QString& text) {
        messages << text;
        const int hidden = int(QDir(dir).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".grisp-")).size());
        whenTold << QStringLiteral("recording %1, Stop Recording %2, mark %3, rec.vox %4, %5 hidden")
                        .arg(grisper->Recording() ? "runs" : "ended", stop->isEnabled() ? "on" : "off",
                             strip->recordingMarkShown() ? "shown" : "gone",
                             QFileInfo::exists(path("rec.vox")) ? "there" : "missing")
                        .arg(hidden);
    });
    ASSERT_TRUE(server.kill());
    ASSERT_TRUE(waitUntil([&] { return !messages.isEmpty(); }, Generous));
    // A second box would come meanwhile.
    waitUntil([] { return false; }, 1500);
    stopPlaying(player);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Sound device lost")});
    EXPECT_EQ(whenTold, QStringList{QStringLiteral("recording ended, Stop Recording off, mark gone, rec.vox there, 0 hidden")});
    EXPECT_FALSE(out->Playing());
    EXPECT_EQ(readAll(path("rec.vox")), encode(delivered));
}

// The only sink goes while the window plays: PulseAudio kills the stream, PipeWire leaves it on no
// sink. Either way the window shows its one box within a second and the playback ends.
TEST_F(WindowSound, OnlySinkGoingDuringPlaybackShowsOneBoxWithinASecond)
{
    soundtest::PrivateServer server(soundtest::pulseDir());
    ASSERT_TRUE(server.running());
    const std::vector<uint8_t> longTone = soundtest::tone(300, 8000, 20.0);
    writeAll(path("long.vox"), QByteArray(reinterpret_cast<const char*>(longTone.data()), qsizetype(longTone.size())));
    files->Update();
    ASSERT_TRUE(clickEntry("long.vox"));
    waitUntil([] { return false; }, 1000);
    ASSERT_TRUE(out->Playing());
    QElapsedTimer since;
    since.start();
    ASSERT_TRUE(server.pactl({QStringLiteral("unload-module"), QStringLiteral("module-null-sink")}));
    ASSERT_TRUE(waitUntil([&] { return !messages.isEmpty(); }, Generous)) << "the loss was never told";
    const qint64 told = since.elapsed();
    std::printf("the loss was told %lld ms after the sink went\n", static_cast<long long>(told));
    EXPECT_LT(told, 1500);
    waitUntil([] { return false; }, 1000);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Sound device lost")});
    EXPECT_FALSE(out->Playing());
    auto* strip = form->findChild<StatusStrip*>();
    ASSERT_TRUE(strip);
    EXPECT_FALSE(strip->playing());
}

// The server is killed and started again: the loss is said once, in a box; a selection while
// it is away says in the strip that there is no device; the first selection once it is back is
// heard, as in a fresh program. A sink unloaded and loaded again is heard again the same way.
TEST_F(WindowSound, AfterTheServerOrItsSinkComesBackTheNextSelectionIsHeard)
{
    auto server = std::make_unique<soundtest::PrivateServer>(soundtest::pulseDir());
    ASSERT_TRUE(server->running());
    const auto heard = [&](const char* name, const std::vector<uint8_t>& sound, const QString& source) {
        soundtest::Capture capture(8000, source);
        if (!capture.waitForSamples(800, Generous)) return -1.0;
        clickEntry(name);
        if (!out->Playing() || !waitUntil([&] { return !out->Playing(); }, Generous)) return -2.0;
        capture.waitForSamples(capture.samples().size() + 4000, Generous);
        return bestCorrelation(capture.samples(), middle(sound, 2000));
    };
    EXPECT_GT(heard("a.vox", adpcmTone, {}), 0.9) << "not heard before the restart";
    ASSERT_TRUE(server->kill());
    ASSERT_TRUE(waitUntil([&] { return !messages.isEmpty(); }, Generous));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Sound device lost")});

    ASSERT_TRUE(clickEntry("b.vox"));
    EXPECT_FALSE(out->Playing());
    auto* strip = form->findChild<StatusStrip*>();
    ASSERT_TRUE(strip);
    EXPECT_TRUE(strip->text().contains(QStringLiteral("no audio output device"))) << strip->text().toStdString();

    server = std::make_unique<soundtest::PrivateServer>(soundtest::pulseDir());
    ASSERT_TRUE(server->running());
    EXPECT_GT(heard("b.vox", pcmTone, {}), 0.9) << "the first selection after the restart was not heard";
    EXPECT_GT(heard("a.vox", adpcmTone, {}), 0.9) << "the second selection after the restart was not heard";
    EXPECT_EQ(messages, QStringList{QStringLiteral("Sound device lost")}) << "one box per outage";

    const QStringList sinkArguments{QStringLiteral("sink_name=grisp_again"), QStringLiteral("sink_properties=device.description=grisp_again")};
    for (const char* when : {"on the sink", "on the sink loaded again"}) {
        SCOPED_TRACE(when);
        faults::PulseModule sink(QStringLiteral("module-null-sink"), sinkArguments);
        ASSERT_TRUE(sink.loaded());
        ASSERT_GE(faults::waitForOutputDevice(QStringLiteral("grisp_again")), 0);
        ASSERT_TRUE(server->pactl({QStringLiteral("set-default-sink"), QStringLiteral("grisp_again")}));
        EXPECT_GT(heard("b.vox", pcmTone, QStringLiteral("grisp_again.monitor")), 0.9);
    }
    EXPECT_EQ(messages, QStringList{QStringLiteral("Sound device lost")});
}

// The default sink goes away between two selections: the second file plays on the server's
// default then, heard as its samples on that sink's monitor, with nothing said.
TEST_F(WindowSound, DefaultSinkThatGoesAwayBetweenSelectionsTheNextPlaysOnTheNewDefault)
{
    soundtest::PrivateServer server(soundtest::pulseDir());
    ASSERT_TRUE(server.running());
    faults::PulseModule other(QStringLiteral("module-null-sink"),
                              {QStringLiteral("sink_name=grisp_other"),
                               QStringLiteral("sink_properties=device.description=grisp_other")});
    ASSERT_TRUE(other.loaded());
    ASSERT_GE(faults::waitForOutputDevice(QStringLiteral("grisp_other")), 0);
    ASSERT_TRUE(server.pactl({QStringLiteral("set-default-sink"), QStringLiteral("grisp_other")}));
    {
        soundtest::Capture capture(8000, QStringLiteral("grisp_other.monitor"));
        ASSERT_TRUE(capture.waitForSamples(800, Generous)) << "capture never started";
        ASSERT_TRUE(clickEntry("a.vox"));
        ASSERT_TRUE(waitUntil([&] { return !out->Playing(); }, Generous));
        ASSERT_TRUE(capture.waitForSound(6000, Generous)) << "the first file was not heard on its sink";
        capture.stop();
        EXPECT_GT(bestCorrelation(capture.samples(), middle(adpcmTone, 2000)), 0.9);
    }
    ASSERT_TRUE(other.unload());
    ASSERT_TRUE(waitUntil([] { return faults::waitForOutputDevice(QStringLiteral("grisp_other"), 0) < 0; }, Generous));

    soundtest::Capture capture(8000, soundtest::sinkName() + QStringLiteral(".monitor"));
    ASSERT_TRUE(capture.waitForSamples(800, Generous)) << "capture never started";
    files->setFocus();
    QTest::keyClick(files, Qt::Key_Down);
    ASSERT_EQ(files->currentItem()->text(), QStringLiteral("b.vox"));
    ASSERT_TRUE(out->Playing());
    ASSERT_TRUE(waitUntil([&] { return !out->Playing(); }, Generous));
    ASSERT_TRUE(capture.waitForSound(6000, Generous)) << "the second file was not heard on the new default";
    capture.stop();
    EXPECT_GT(bestCorrelation(capture.samples(), middle(pcmTone, 2000)), 0.9);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u',').toStdString();
}

// How many samples of silence a recording from a pipe source begins with before the first byte
// fed: PipeWire's pipe source delivers its pad for every cycle until the first bytes reach its
// FIFO (PulseAudio's delivers nothing then, so its recordings begin with the first byte). The
// file is the code of that many pad samples followed by the bytes; -1 if no such count fits.
qsizetype padSamplesBefore(const QByteArray& file, const QByteArray& fed)
{
    if (!soundtest::onPipeWire()) return 0;
    const qsizetype samples = 2 * file.size();
    const QByteArray silence = encode(bytesOf(QByteArray(samples, soundtest::PipePad)));
    qsizetype silent = 0;
    while (silent < file.size() && file[silent] == silence[silent]) ++silent;
    for (qsizetype pad = 0; pad <= std::min(samples, 2 * silent + 2); ++pad) {
        if (samples - pad > fed.size()) continue;
        const QByteArray before = QByteArray(pad, soundtest::PipePad);
        if (encode(bytesOf(before + fed.left(samples - pad))) == file) return pad;
        // An odd count of samples: the last one is coded twice.
        if (samples - pad >= 2) {
            const QByteArray odd = fed.left(samples - pad - 1);
            if (encode(bytesOf(before + odd + odd.right(1))) == file) return pad;
        }
    }
    return -1;
}

// "Stop Recording" on a source that delivers as a microphone does (the pipe source, made the
// default, fed in real time): the file holds everything the source got up to 100 ms before the
// click, as one unbroken run from the first byte.
TEST_F(WindowSound, StopRecordingHoldsWhatTheSourceGotUpTo100msBefore)
{
    soundtest::PrivateServer server(soundtest::pulseDir());
    ASSERT_TRUE(server.running());
    ASSERT_TRUE(server.pactl({QStringLiteral("set-default-source"), soundtest::pipeSourceName(1)}));
    const QByteArray bytes = faults::pattern(8000 * 30);
    startRecording(QStringLiteral("paced.vox"));
    // PipeWire's pipe source takes a cycle's worth (20 ms) from its FIFO each cycle and pads what
    // is missing: 40 ms fed ahead keep it from running dry, so it gets each byte 40 ms after the
    // feeder wrote it.
    const qsizetype ahead = soundtest::onPipeWire() ? 320 : 0;
    soundtest::PipeFeeder feeder(server.pipePath(1), bytes, 8000, ahead);
    ASSERT_TRUE(feeder.opened());
    waitUntil([] { return false; }, 2500);
    const auto stoppedAt = soundtest::PipeFeeder::Clock::now();
    click("Button2");
    feeder.stop();
    EXPECT_FALSE(grisper->Recording());
    const QByteArray file = readAll(path("paced.vox"));
    // Two samples to a byte: the file is the code of its leading pad (if any) and the first
    // 2 * size - pad bytes fed.
    const qsizetype pad = padSamplesBefore(file, bytes);
    ASSERT_GE(pad, 0) << "bytes lost or changed";
    const qsizetype held = 2 * file.size() - pad;
    ASSERT_LE(held, bytes.size());
    const qsizetype due = feeder.writtenBy(stoppedAt - std::chrono::milliseconds(100)) - ahead;
    std::printf("%lld pad samples, held up to %lld ms before the stop\n", (long long)pad,
                (long long)(feeder.writtenBy(stoppedAt) - ahead - held) * 1000 / 8000);
    EXPECT_GE(held + 1, due) << "the last " << (due - held) * 1000 / 8000 << " ms before the stop are missing";
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u',').toStdString();
}

#endif

} // namespace

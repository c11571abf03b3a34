// Recording through the scripted wave backend: what reaches the file, when it is closed, and
// how a recording ends when another starts, when it is stopped, or when the disk is full.
#include "Adpcm.h"
#include "ByteFile.h"
#include "Dialogs.h"
#include "EnhWave.h"
#include "TGrisper.h"
#include "TestFiles.h"
#include "WaveAudioScripted.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

using platform::ScriptedWaveBackend;

namespace {

using testfiles::openDescriptors;
using testfiles::readAll;

// A tone of 8-bit samples, different for each seed.
QByteArray tone(int size, int seed = 0)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) bytes[i] = char(128 + ((i * (7 + seed)) % 61) - 30);
    return bytes;
}

QByteArray encoded(const QByteArray& given)
{
    // An odd last sample is coded twice over: its code, then the code it gets once more.
    const QByteArray samples = given.size() % 2 ? given + given.back() : given;
    QByteArray out(samples.size() / 2, '\0');
    AdpcmState state;
    EncodeBlock(reinterpret_cast<const uint8_t*>(samples.constData()), reinterpret_cast<uint8_t*>(out.data()),
                state, int32_t(samples.size()));
    return out;
}

using platform::MessageRecorder;

class Recording : public ::testing::Test {
protected:
    void SetUp() override { grisper.setWaveIn(&waveIn); }

    // Starts recording into name and lets the device confirm the open, which queues the buffers.
    void start(const QString& name, bool raw = false)
    {
        ASSERT_TRUE(grisper.StartRecording(name, raw));
        QCoreApplication::processEvents();
        ASSERT_EQ(wave.queuedInput().size(), 2u);
    }

    // Fills the oldest buffer and lets its data notification through.
    void deliver(const QByteArray& bytes)
    {
        ASSERT_TRUE(wave.fillInput(bytes.constData(), platform::DWORD(bytes.size())));
        QCoreApplication::processEvents();
    }

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    ScriptedWaveBackend wave;
    platform::ScopedWaveBackend use{wave};
    TEnhWaveIn waveIn;
    TGrisper grisper;
    MessageRecorder shown;
};

TEST_F(Recording, OpensTheDeviceForEightBitInputInBuffersOfTwoKilobytes)
{
    waveIn.setSampleBits(16);
    waveIn.setBufferSize(512);
    waveIn.setSamples(6000);
    waveIn.OnData = [](QObject*, const uint8_t*, int32_t) { FAIL() << "old handler still installed"; };
    start(path("a.vox"));
    const auto opens = wave.callsNamed("waveInOpen");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].format.wBitsPerSample, 8);
    EXPECT_EQ(opens[0].format.nSamplesPerSec, 6000u); // the rate is left as it is
    for (const auto& call : wave.callsNamed("waveInAddBuffer")) EXPECT_EQ(call.length, 2048u);
    // The recording goes to a hidden file beside the target until it ends.
    EXPECT_FALSE(QFile::exists(path("a.vox")));
    EXPECT_NE(testfiles::recordingFile(path("a.vox")), path("a.vox"));
    deliver(tone(2048));
    grisper.StopRecording();
    EXPECT_EQ(readAll(path("a.vox")), encoded(tone(2048)));
}

// Each buffer's odd last byte is dropped, but an ADPCM recording keeps its very last sample:
// coded, then coded once more, in its last byte.
TEST_F(Recording, StoresWhatTheDeviceDeliveredLessAnOddLastByte)
{
    struct Case {
        const char* name;
        bool raw;
        std::vector<int> deliveries;
    };
    const Case cases[] = {
        {"adpcmFull", false, {2048, 2048}},
        {"rawFull", true, {2048, 2048}},
        {"adpcmOdd", false, {2047, 2048, 5}},
        {"rawOdd", true, {2047, 2048, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(path(c.name), c.raw);
        QByteArray kept; // what the file must hold, before coding
        int seed = 0;
        for (size_t k = 0; k < c.deliveries.size(); ++k) {
            const int size = c.deliveries[k];
            const QByteArray bytes = tone(size, seed++);
            deliver(bytes);
            const bool last = k + 1 == c.deliveries.size();
            kept += bytes.left(!c.raw && last ? size : size & ~1);
        }
        grisper.StopRecording();
        const QByteArray file = readAll(path(c.name));
        EXPECT_EQ(file, c.raw ? kept : encoded(kept));
        // A full buffer gives 1024 bytes of ADPCM or 2048 raw ones.
        if (c.deliveries[0] == 2048) {
            EXPECT_EQ(file.size(), c.raw ? 4096 : 2048);
        }
    }
}

TEST_F(Recording, StopHandsBackEveryBufferAndThenClosesTheFile)
{
    start(path("a.vox"), true);
    // One buffer filled and not yet handled by the loop, one partly filled on the device.
    ASSERT_TRUE(wave.fillInput(tone(2048, 1).constData(), 2048));
    ASSERT_TRUE(wave.partialInput(tone(300, 2).constData(), 300));
    const int descriptors = openDescriptors();
    grisper.StopRecording();
    EXPECT_FALSE(waveIn.Active());
    EXPECT_FALSE(grisper.Recording());
    EXPECT_EQ(openDescriptors(), descriptors - 1);
    EXPECT_EQ(readAll(path("a.vox")), tone(2048, 1) + tone(300, 2));
    // The late notifications change nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(readAll(path("a.vox")).size(), 2348);

    // No buffer with bytes at all: the file is closed just the same.
    start(path("b.vox"));
    const int before = openDescriptors();
    grisper.StopRecording();
    EXPECT_EQ(openDescriptors(), before - 1);
    EXPECT_TRUE(readAll(path("b.vox")).isEmpty());
}

TEST_F(Recording, EachRecordingStartsTheEncoderAfreshAndANewOneEndsTheOld)
{
    start(path("a.vox"));
    deliver(tone(2048, 3));
    ASSERT_TRUE(wave.partialInput(tone(100, 4).constData(), 100));
    // Starting again while recording first ends the running recording in full.
    start(path("b.vox"));
    deliver(tone(2048, 3));
    ASSERT_TRUE(wave.partialInput(tone(100, 4).constData(), 100));
    grisper.StopRecording();
    const QByteArray expected = encoded(tone(2048, 3) + tone(100, 4));
    EXPECT_EQ(readAll(path("a.vox")), expected);
    EXPECT_EQ(readAll(path("b.vox")), expected);
    EXPECT_EQ(wave.callsNamed("waveInOpen").size(), 2u);
}

TEST_F(Recording, WithoutARecordingStopOnlyStopsAnOpenDevice)
{
    grisper.StopRecording();
    EXPECT_TRUE(wave.calls().empty());
    EXPECT_TRUE(shown.messages.isEmpty());
}

TEST_F(Recording, WithoutADeviceNothingIsCreated)
{
    grisper.setWaveIn(nullptr);
    EXPECT_FALSE(grisper.StartRecording(path("a.vox"), false));
    EXPECT_EQ(shown.messages, QStringList{QStringLiteral("Must assign WaveIn property")});
    EXPECT_FALSE(QFile::exists(path("a.vox")));
    grisper.StopRecording();
}

TEST_F(Recording, FileThatCannotBeCreatedLeavesTheDeviceAlone)
{
    waveIn.setSampleBits(16);
    try {
        grisper.StartRecording(dir.filePath(QStringLiteral("missing/a.vox")), false);
        FAIL() << "no I/O error";
    } catch (const EInOutError& error) {
        EXPECT_STREQ(error.what(), "Path not found");
    }
    EXPECT_TRUE(wave.calls().empty());
    EXPECT_EQ(waveIn.SampleBits(), 16); // not set up for recording either
    EXPECT_FALSE(grisper.Recording());
}

TEST_F(Recording, RawChoiceStaysForLaterWavConversions)
{
    // An 8-bit mono WAV with a few samples.
    const QByteArray samples = tone(64);
    QByteArray wav("RIFF", 4);
    auto le32 = [](uint32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    auto le16 = [](uint16_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    wav += le32(uint32_t(36 + samples.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(8000)
        + le32(8000) + le16(1) + le16(8) + "data" + le32(uint32_t(samples.size())) + samples;
    const QString wavPath = path("in.wav");
    QFile f(wavPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(wav);
    f.close();

    TGrisper converter;
    for (bool raw : {true, false}) {
        SCOPED_TRACE(raw);
        start(path("r.vox"), raw);
        grisper.StopRecording();
        converter.WavToVox(wavPath, path("out.vox"));
        EXPECT_EQ(readAll(path("out.vox")), raw ? samples : encoded(samples));
    }
}

TEST_F(Recording, WriteFailureIsShownOnceAndEndsTheRecording)
{
    start(QStringLiteral("/dev/full"));
    // Both buffers come back full before the loop runs: the second finds the recording over.
    ASSERT_TRUE(wave.fillInput(tone(2048).constData(), 2048));
    ASSERT_TRUE(wave.fillInput(tone(2048).constData(), 2048));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.messages, QStringList{QStringLiteral("/dev/full: Disk full")});
    EXPECT_FALSE(grisper.Recording());
    EXPECT_FALSE(waveIn.Active());
    EXPECT_EQ(wave.callsNamed("waveInClose").size(), 1u);
    grisper.StopRecording();
    EXPECT_EQ(shown.messages.size(), 1);
}

TEST_F(Recording, DeviceThatOutlivesTheComponentWritesNothingMore)
{
    auto owner = std::make_unique<TGrisper>();
    owner->setWaveIn(&waveIn);
    ASSERT_TRUE(owner->StartRecording(path("a.vox"), true));
    QCoreApplication::processEvents();
    deliver(tone(2048));
    ASSERT_TRUE(wave.partialInput(tone(10).constData(), 10));
    owner.reset(); // the file closes with the component
    waveIn.Stop();  // hands the partial buffer to a handler whose component is gone
    EXPECT_EQ(readAll(path("a.vox")), tone(2048));
}

} // namespace

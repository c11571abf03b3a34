// Recording under faults, with the scripted device: a full disk, and the exact bytes of a
// recording whose last buffers come back when it is stopped.
#include "DeliveryTap.h"
#include "Dialogs.h"
#include "EnhWave.h"
#include "FaultSupport.h"
#include "TGrisper.h"
#include "WaveAudioScripted.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace faults;

namespace {

std::vector<uint8_t> bytesOf(const QByteArray& bytes)
{
    return {bytes.begin(), bytes.end()};
}

class RecordingFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        grisper.setWaveIn(&waveIn);
    }
    void TearDown() override
    {
        grisper.StopRecording();
        QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    platform::ScriptedWaveBackend wave;
    platform::ScopedWaveBackend use{wave};
    platform::MessageRecorder messages;
    TEnhWaveIn waveIn;
    TGrisper grisper;
};

// The file is on a full disk: the first write fails, which is shown once, naming the file; the
// recording then stops, its file is closed and later buffers write nothing and show nothing.
TEST_F(RecordingFaults, FullDiskStopsTheRecordingOnce)
{
    const int before = openDescriptors();
    ASSERT_TRUE(grisper.StartRecording("/dev/full", false));
    QCoreApplication::processEvents(); // the open notification queues the buffers
    ASSERT_TRUE(wave.fillInput(bytesOf(pattern(2048))));
    QCoreApplication::processEvents();
    EXPECT_EQ(std::exchange(messages.messages, {}), QStringList{"/dev/full: Disk full"});
    EXPECT_FALSE(waveIn.Active());
    EXPECT_EQ(openDescriptors(), before);

    wave.fillInput(bytesOf(pattern(2048))); // nothing is queued any more, or the data is ignored
    QCoreApplication::processEvents();
    grisper.StopRecording();
    QCoreApplication::processEvents();
    EXPECT_TRUE(std::exchange(messages.messages, {}).isEmpty());
    EXPECT_EQ(openDescriptors(), before);
}

// Every byte the device delivered is in the file, in both modes: full buffers, an odd delivery
// (its last byte dropped), a buffer filled before the stop but not yet handled, and the partly
// filled one that the stop hands back. Late notifications after the stop add nothing.
TEST_F(RecordingFaults, RecordingKeepsEveryDeliveredByte)
{
    for (const bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw" : "ADPCM");
        const QString name = dir.filePath(raw ? "raw.vox" : "adpcm.vox");
        const int before = openDescriptors();
        ASSERT_TRUE(grisper.StartRecording(name, raw));
        DeliveryTap tap(waveIn);
        QCoreApplication::processEvents();
        ASSERT_TRUE(wave.fillInput(bytesOf(pattern(2048))));
        QCoreApplication::processEvents();
        ASSERT_TRUE(wave.fillInput(bytesOf(pattern(1001))));
        QCoreApplication::processEvents();
        ASSERT_TRUE(wave.fillInput(bytesOf(pattern(4096).right(2048)))); // waits in the event queue
        ASSERT_TRUE(wave.partialInput(pattern(777).constData(), 777));
        grisper.StopRecording();
        QCoreApplication::processEvents();
        wave.fillInput(bytesOf(pattern(2048)));
        QCoreApplication::processEvents();

        std::vector<int> sizes;
        for (const QByteArray& d : tap.deliveries()) sizes.push_back(static_cast<int>(d.size()));
        EXPECT_EQ(sizes, (std::vector<int>{2048, 1001, 2048, 777}));
        EXPECT_EQ(readAll(name), tap.expectedFile(raw));
        // Every odd last byte is dropped but an ADPCM recording's very last one.
        EXPECT_EQ(readAll(name).size(), raw ? 2048 + 1000 + 2048 + 776 : (2048 + 1000 + 2048 + 776) / 2 + 1);
        EXPECT_EQ(openDescriptors(), before);
        EXPECT_TRUE(std::exchange(messages.messages, {}).isEmpty());
    }
}

} // namespace

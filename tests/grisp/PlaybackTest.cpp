// Playback through the scripted wave backend: which blocks reach the device, in which order,
// and what happens to the sound already playing.
#include "Adpcm.h"
#include "ByteFile.h"
#include "EnhWave.h"
#include "FaultSupport.h"
#include "TGrisper.h"
#include "WaveAudioScripted.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

using platform::ScriptedWaveBackend;

namespace {

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

QByteArray noise(int size, unsigned seed = 1)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = char(seed >> 16);
    }
    return bytes;
}

// A tone that swells and fades, as 8-bit PCM: the guess says PCM.
QByteArray ramp(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) bytes[i] = char(128 + std::lround(40 * std::sin(i / 9.0) * std::sin(i / 700.0 + 0.3)));
    return bytes;
}

// The same sound coded as ADPCM, in size bytes: the guess says ADPCM.
QByteArray adpcmOf(int size)
{
    const QByteArray samples = ramp(2 * size);
    QByteArray codes(size, '\0');
    AdpcmState state;
    EncodeBlock(reinterpret_cast<const uint8_t*>(samples.constData()), reinterpret_cast<uint8_t*>(codes.data()), state,
                int32_t(samples.size()));
    return codes;
}

QByteArray decoded(const QByteArray& adpcm)
{
    QByteArray samples(2 * adpcm.size(), '\0');
    AdpcmState state;
    DecodeBlock(reinterpret_cast<const uint8_t*>(adpcm.constData()), reinterpret_cast<uint8_t*>(samples.data()),
                state, int32_t(adpcm.size()));
    return samples;
}

class Playback : public ::testing::Test {
protected:
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    void SetUp() override { grisper.setWaveOut(&waveOut); }

    bool play(const QString& name, playmodes mode)
    {
        grisper.setVoxType(mode);
        return grisper.Play(name);
    }

    // Lengths of the blocks written to the device, in order.
    std::vector<uint32_t> written() const
    {
        std::vector<uint32_t> lengths;
        for (const auto& call : wave.callsNamed("waveOutWrite")) lengths.push_back(call.length);
        return lengths;
    }

    // The bytes of the blocks still queued on the device, joined in order.
    QByteArray queuedBytes() const
    {
        QByteArray all;
        for (const platform::WAVEHDR* header : wave.queuedOutput())
            all.append(header->lpData, qsizetype(header->dwBufferLength));
        return all;
    }

    QTemporaryDir dir;
    ScriptedWaveBackend wave;
    platform::ScopedWaveBackend use{wave};
    TEnhWaveOut waveOut;
    TGrisper grisper;
};

struct OrderCase {
    const char* name;
    QByteArray bytes;
    playmodes mode;
    std::vector<uint32_t> blocks;
    bool adpcm; // what the device should get: the decoded samples, or the bytes themselves
};

TEST_F(Playback, SubmitsTheWholeFileInReadSizedBlocksAndClosesIt)
{
    const OrderCase cases[] = {
        {"adpcm2500", noise(2500), VT_ADPCM, {2048, 2048, 904}, true},
        {"pcm2048", noise(2048), VT_PCM, {1024, 1024, 0}, false},
        {"empty", QByteArray(), VT_ADPCM, {0}, true},
        {"guessedPcm", ramp(1500), VT_EURISTIC, {1024, 476}, false},
        {"guessedAdpcm", adpcmOf(1030), VT_EURISTIC, {2048, 12}, true},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = written().size();
        const QString path = file(QString::fromLatin1(c.name), c.bytes);
        const int descriptors = openDescriptors();
        ASSERT_TRUE(play(path, c.mode));
        EXPECT_EQ(openDescriptors(), descriptors);
        const std::vector<uint32_t> all = written();
        EXPECT_EQ(std::vector<uint32_t>(all.begin() + std::ptrdiff_t(before), all.end()), c.blocks);
        EXPECT_EQ(queuedBytes(), c.adpcm ? decoded(c.bytes) : c.bytes);
        // Let the device finish, so the next case starts on an idle device.
        wave.completeAllOutput();
        QCoreApplication::processEvents();
        EXPECT_FALSE(waveOut.Playing());
    }
    // One open for all of them: the device stays open between files.
    EXPECT_EQ(wave.callsNamed("waveOutOpen").size(), 1u);
    EXPECT_TRUE(waveOut.Active());
}

// Long files are read and decoded a megabyte at a time: around those edges the blocks are still
// those of one 1024-byte read each, the samples those of one decode from the file's start, and a
// play from a sample past an edge queues exactly the tail of the whole file's samples.
TEST_F(Playback, LongFilesPlayTheBlocksAndSamplesOfOneReadPerBlock)
{
    constexpr int MiB = 1024 * 1024;
    const struct {
        const char* name;
        int size;
        playmodes mode;
        qint64 from;
    } cases[] = {
        {"adpcmOneChunk", MiB, VT_ADPCM, 0},
        {"adpcmChunkAndOne", MiB + 1, VT_ADPCM, 0},
        {"adpcmThreeChunksLess", 3 * MiB - 1000, VT_ADPCM, 0},
        {"adpcmFromPastAnEdge", 2 * MiB + 700, VT_ADPCM, 2 * MiB + 3001},
        {"adpcmFromTheEdge", 2 * MiB, VT_ADPCM, 2 * MiB},
        {"pcmTwoChunks", 2 * MiB, VT_PCM, 0},
        {"pcmFromPastAnEdge", MiB + 5000, VT_PCM, MiB + 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool adpcm = c.mode == VT_ADPCM;
        const QByteArray bytes = noise(c.size, unsigned(c.size));
        const QString path = file(QString::fromLatin1(c.name), bytes);
        const size_t before = written().size();
        grisper.setVoxType(c.mode);
        ASSERT_TRUE(c.from > 0 ? grisper.PlayFrom(path, c.from) : grisper.Play(path));

        // One block per 1024 bytes read, the last one short (empty when the size is a multiple),
        // less the samples passed over.
        std::vector<uint32_t> blocks;
        const int factor = adpcm ? 2 : 1;
        qint64 skip = c.from;
        for (int offset = 0;; offset += 1024) {
            const int32_t length = factor * std::min(1024, c.size - offset);
            const bool last = length != factor * 1024;
            if (skip < length || last) {
                blocks.push_back(uint32_t(length - std::min<qint64>(skip, length)));
                skip = 0;
            } else {
                skip -= length;
            }
            if (last) break;
        }
        const std::vector<uint32_t> all = written();
        EXPECT_EQ(std::vector<uint32_t>(all.begin() + std::ptrdiff_t(before), all.end()), blocks);
        const QByteArray whole = adpcm ? decoded(bytes) : bytes;
        EXPECT_TRUE(queuedBytes() == whole.mid(qsizetype(c.from)));
        wave.completeAllOutput();
        QCoreApplication::processEvents();
        EXPECT_FALSE(waveOut.Playing());
    }
}

// A pipe can be read only once: the guess and the playback share what was read, so a FIFO fed in
// small pieces plays exactly the blocks of the same bytes in a file, in every mode.
TEST_F(Playback, PipedInputPlaysLikeTheFile)
{
    const struct {
        const char* name;
        QByteArray bytes;
        playmodes mode;
    } cases[] = {
        {"adpcm", noise(5000, 7), VT_ADPCM},
        {"pcm", noise(3000, 9), VT_PCM},
        {"guessedAdpcm", adpcmOf(4100), VT_EURISTIC},
        {"guessedPcm", ramp(3500), VT_EURISTIC},
        {"guessedAfterSilence", QByteArray(2048, char(0x80)) + adpcmOf(3000), VT_EURISTIC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(play(file(QString::fromLatin1(c.name), c.bytes), c.mode));
        const QByteArray fromFile = queuedBytes();
        wave.completeAllOutput();
        QCoreApplication::processEvents();

        const QString fifo = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".fifo"));
        faults::FifoWriter writer(fifo, [&](int fd) {
            for (qsizetype at = 0; at < c.bytes.size(); at += 300)
                if (::write(fd, c.bytes.constData() + at, size_t(std::min<qsizetype>(300, c.bytes.size() - at))) < 0)
                    return;
        });
        ASSERT_TRUE(play(fifo, c.mode));
        EXPECT_EQ(queuedBytes(), fromFile);
        wave.completeAllOutput();
        QCoreApplication::processEvents();
    }
}

TEST_F(Playback, WavFileIsRefusedWhenGuessingAndPlayedHeaderAndAllAsAdpcm)
{
    QByteArray wav = QByteArray("RIFF\x24\x08\0\0WAVEfmt ", 16);
    wav += noise(2048 - wav.size());
    const QString path = file(QStringLiteral("tone.wav"), wav);

    EXPECT_FALSE(play(path, VT_EURISTIC));
    EXPECT_TRUE(written().empty());

    EXPECT_TRUE(play(path, VT_ADPCM));
    EXPECT_EQ(written(), (std::vector<uint32_t>{2048, 2048, 0}));
    EXPECT_EQ(queuedBytes(), decoded(wav));
}

TEST_F(Playback, SecondPlayCutsTheFirstOffAndItsBlocksDrainThroughTheirDoneNotifications)
{
    int done = 0;
    waveOut.OnDone = [&](QObject*) { ++done; };
    const QString first = file(QStringLiteral("a.vox"), noise(3000, 1));
    const QString second = file(QStringLiteral("b.vox"), noise(1500, 2));

    ASSERT_TRUE(play(first, VT_ADPCM));
    wave.completeOutput(); // the first block has been heard
    QCoreApplication::processEvents();
    ASSERT_EQ(done, 1);
    ASSERT_TRUE(waveOut.Playing());

    ASSERT_TRUE(play(second, VT_ADPCM));
    const auto names = wave.callNames();
    const auto reset = std::find(names.begin(), names.end(), "waveOutReset");
    ASSERT_NE(reset, names.end());
    // The reset comes after every block of the first file and before any of the second.
    EXPECT_EQ(std::count(names.begin(), reset, std::string("waveOutWrite")), 3);
    EXPECT_EQ(std::count(reset, names.end(), std::string("waveOutWrite")), 2);
    EXPECT_EQ(wave.callsNamed("waveOutOpen").size(), 1u);

    // The two abandoned blocks come back done and are released; the new file still plays.
    QCoreApplication::processEvents();
    EXPECT_EQ(done, 3);
    EXPECT_TRUE(waveOut.Playing());
    EXPECT_EQ(queuedBytes(), decoded(noise(1500, 2)));
}

TEST_F(Playback, MissingFileStopsTheSoundAndReturnsFalse)
{
    ASSERT_TRUE(play(file(QStringLiteral("a.vox"), noise(3000)), VT_PCM));
    wave.clearCalls();
    EXPECT_FALSE(play(dir.filePath(QStringLiteral("gone.vox")), VT_PCM));
    EXPECT_EQ(wave.callNames(), std::vector<std::string>{"waveOutReset"});
    QCoreApplication::processEvents();
    EXPECT_FALSE(waveOut.Playing());
    EXPECT_TRUE(wave.queuedOutput().empty());
}

TEST_F(Playback, ReadErrorThrowsAndLeavesNoFileOpen)
{
    // The kernel refuses to read this file's first page, after it opened fine.
    const QString unreadable = QStringLiteral("/proc/self/mem");
    const int descriptors = openDescriptors();
    try {
        play(unreadable, VT_ADPCM);
        FAIL() << "no I/O error";
    } catch (const EInOutError& error) {
        EXPECT_STREQ(error.what(), "I/O error 5");
    }
    EXPECT_EQ(openDescriptors(), descriptors);
    EXPECT_TRUE(written().empty());
}

TEST_F(Playback, WithoutAnOutputComponentNothingIsPlayed)
{
    const QString path = file(QStringLiteral("a.vox"), noise(100));
    grisper.setWaveOut(nullptr);
    EXPECT_FALSE(play(path, VT_ADPCM));
    {
        TEnhWaveOut gone;
        grisper.setWaveOut(&gone);
    }
    EXPECT_EQ(grisper.WaveOut(), nullptr); // a destroyed component reads as unassigned
    EXPECT_FALSE(play(path, VT_ADPCM));
    EXPECT_TRUE(wave.calls().empty());
}

} // namespace

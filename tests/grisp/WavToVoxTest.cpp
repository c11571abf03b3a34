// WAV to VOX on real files.
#include "Adpcm.h"
#include "ByteFile.h"
#include "Conversions.h"
#include "TGrisper.h"
#include "TestFiles.h"
#include "UnitBuffers.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>

using namespace testfiles;

namespace {

QByteArray encoded(const QByteArray& samples)
{
    QByteArray out(samples.size() / 2, '\0');
    AdpcmState state;
    EncodeBlock(reinterpret_cast<const uint8_t*>(samples.constData()), reinterpret_cast<uint8_t*>(out.data()), state,
                static_cast<int32_t>(samples.size()));
    return out;
}

QByteArray ramp(int size, int step = 7)
{
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i) out[i] = static_cast<char>((128 + i * step) & 0xFF);
    return out;
}

QByteArray f32(std::initializer_list<float> values)
{
    QByteArray out;
    for (float v : values) out.append(reinterpret_cast<const char*>(&v), 4);
    return out;
}

QByteArray f64(std::initializer_list<double> values)
{
    QByteArray out;
    for (double v : values) out.append(reinterpret_cast<const char*>(&v), 8);
    return out;
}

QByteArray s16(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values) out += le16(static_cast<unsigned>(v) & 0xFFFF);
    return out;
}

QByteArray s24(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values) out += le32(static_cast<uint32_t>(v)).left(3);
    return out;
}

QByteArray s32(std::initializer_list<int64_t> values)
{
    QByteArray out;
    for (int64_t v : values) out += le32(static_cast<uint32_t>(v));
    return out;
}

class WavToVoxTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    // Converts the WAV bytes with StoreRawPcm as given and returns the VOX file's bytes.
    QByteArray convert(const QByteArray& wavFile, bool raw)
    {
        writeAll(path("in.wav"), wavFile);
        QFile::remove(path("out.vox"));
        grisp::StoreRawPcm = raw;
        grisper.WavToVox(path("in.wav"), path("out.vox"));
        grisp::StoreRawPcm = false;
        return readAll(path("out.vox"));
    }

    QTemporaryDir dir;
    TGrisper grisper;
    MessageRecorder recorder;
};

TEST_F(WavToVoxTest, WavWrittenByVoxToWavEncodesBack)
{
    const QByteArray samples = ramp(4096);
    writeAll(path("in.vox"), samples);
    grisper.setVoxType(VT_PCM);
    grisper.VoxToWav(path("in.vox"), path("mid.wav"), 8000);
    grisper.WavToVox(path("mid.wav"), path("out.vox"));
    const QByteArray vox = readAll(path("out.vox"));
    EXPECT_EQ(vox.size(), 2048);
    EXPECT_EQ(vox, encoded(samples));
    EXPECT_TRUE(recorder.messages.isEmpty());
}

TEST_F(WavToVoxTest, RawPcmIsStoredUnchanged)
{
    const QByteArray samples = ramp(5001);
    EXPECT_EQ(convert(wav(format(1, 1, 8), samples), true), samples);
}

// Each format the converter takes, by the raw samples it gives.
TEST_F(WavToVoxTest, SampleFormatsBecome8BitMono)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* what;
        QByteArray fmt, data, samples;
    } cases[] = {
        {"8-bit stereo", format(1, 2, 8), bytes({10, 21, 255, 254, 0, 1}), bytes({15, 254, 0})},
        {"16-bit mono", format(1, 1, 16), s16({0, 32767, -32768, -1, 256, -256}), bytes({128, 255, 0, 127, 129, 127})},
        {"16-bit stereo rounds down", format(1, 2, 16), s16({-1, 0, 511, 0, -32768, 32767}), bytes({127, 128, 127})},
        {"16-bit, three channels", format(1, 3, 16), s16({768, 0, 0, -768, 0, 1}), bytes({129, 127})},
        {"24-bit mono", format(1, 1, 24), s24({0x7FFFFF, 0x800000, 0x000100, 0x010000, -1}),
         bytes({255, 0, 128, 129, 127})},
        {"32-bit mono", format(1, 1, 32), s32({0x7FFFFFFF, -0x80000000LL, 0x01000000, -1}), bytes({255, 0, 129, 127})},
        {"32-bit stereo", format(1, 2, 32), s32({0x7FFFFFFF, 0x7FFFFFFF, -0x80000000LL, -0x80000000LL}),
         bytes({255, 0})},
        {"float mono", format(3, 1, 32), f32({0.0f, 1.0f, -1.0f, 0.5f, -0.004f, 2.0f, -2.0f}),
         bytes({128, 255, 0, 192, 127, 255, 0})},
        {"float specials", format(3, 1, 32), f32({float(nan), float(inf), float(-inf)}), bytes({128, 255, 0})},
        {"double stereo", format(3, 2, 64), f64({0.5, -0.25, nan, 1.0, inf, -inf}), bytes({144, 128, 128})},
        {"mu-law", format(7, 1, 8), bytes({0x00, 0x80, 0xFF, 0x7F}), bytes({2, 253, 128, 128})},
        {"A-law", format(6, 1, 8), bytes({0xAA, 0x2A, 0xD5, 0x55}), bytes({254, 2, 128, 127})},
        {"mu-law stereo", format(7, 2, 8), bytes({0x00, 0x80}), bytes({128})},
        {"extensible PCM", format(0xFFFE, 1, 16, extensible(1, 16)), s16({32767, -32768}), bytes({255, 0})},
        {"extensible float", format(0xFFFE, 2, 32, extensible(3, 32)), f32({1.0f, 0.0f}), bytes({192})},
        {"last partial frame ignored", format(1, 2, 16), s16({256, 256, 1000}), bytes({129})},
        {"format chunk larger than its record", format(1, 1, 16, QByteArray(27, '\x55')), s16({-32768}), bytes({0})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convert(wav(c.fmt, c.data), true).toHex(' '), c.samples.toHex(' ')) << c.what;
    }
    EXPECT_TRUE(recorder.messages.isEmpty()) << qPrintable(recorder.messages.join(", "));
}

// 3-byte frames cut at every 2048-byte read, and blocks that give an odd count of samples:
// the samples still form one stream for the encoder.
TEST_F(WavToVoxTest, FramesAndSamplePairsSpanReads)
{
    const int frames = 3001;
    QByteArray mono24, threeChannels, expected;
    for (int i = 0; i < frames; ++i) {
        const int v = (i * 5) % 256;
        mono24 += le32(static_cast<uint32_t>((v - 128) << 16)).left(3);
        threeChannels += bytes({v, v, v});
        expected.append(static_cast<char>(v));
    }
    EXPECT_EQ(convert(wav(format(1, 1, 24), mono24), true), expected);
    EXPECT_EQ(convert(wav(format(1, 3, 8), threeChannels), false), encoded(expected));
    EXPECT_EQ(convert(wav(format(1, 3, 8), threeChannels), false).size(), frames / 2);
}

// A long file is coded in growing batches cut across threads: the VOX file is still the stream
// coded in one piece, both for samples read straight into a batch and for converted ones, whose
// odd counts per read leave a sample waiting across batch boundaries. A stretch of digital
// silence, where encoders started apart need not meet, lies across thread boundaries.
TEST_F(WavToVoxTest, LongFilesAreCodedAsOneStream)
{
    const int frames = 6 * 1024 * 1024 + 1;
    QByteArray mono(frames, '\0');
    std::mt19937 random(9);
    std::uniform_int_distribution<int> change(-9, 9);
    int v = 128;
    for (int i = 0; i < frames; ++i) {
        v = i > 2'500'000 && i < 3'300'000 ? 128 : std::clamp(v + change(random), 0, 255);
        mono[i] = static_cast<char>(v);
    }
    QByteArray threeChannels;
    threeChannels.reserve(3 * frames);
    for (char sample : mono) threeChannels.append(3, sample);

    const QByteArray expected = encoded(mono);
    EXPECT_TRUE(convert(wav(format(1, 1, 8), mono), false) == expected);
    EXPECT_TRUE(convert(wav(format(1, 3, 8), threeChannels), false) == expected);
    EXPECT_TRUE(recorder.messages.isEmpty()) << qPrintable(recorder.messages.join(", "));
}

TEST_F(WavToVoxTest, DataChunkIsReadToItsEndOrToTheEndOfTheFile)
{
    const QByteArray samples = ramp(3000);
    const QByteArray fmt = chunk("fmt ", format(1, 1, 8));
    // Chunks after the data chunk are not samples.
    EXPECT_EQ(convert(riff(fmt + chunk("data", samples) + chunk("LIST", QByteArray(500, 'x'))), true), samples);
    // An odd data chunk ends before its pad byte.
    EXPECT_EQ(convert(riff(fmt + chunk("data", samples.left(2999)) + chunk("LIST", "abcd")), true), samples.left(2999));
    // A streaming header: the sizes are unknown.
    QByteArray streaming = riff(fmt + QByteArray("data") + le32(0xFFFFFFFF) + samples);
    streaming.replace(4, 4, le32(0xFFFFFFFF));
    EXPECT_EQ(convert(streaming, true), samples);
    // A truncated file.
    EXPECT_EQ(convert(wav(format(1, 1, 8), samples).left(44 + 1234), true), samples.left(1234));
    // Chunks before "fmt " and between "fmt " and "data" are skipped.
    EXPECT_EQ(convert(riff(chunk("JUNK", "odd") + fmt + chunk("fact", le32(3000)) + chunk("data", samples)), true),
              samples);
}

TEST_F(WavToVoxTest, InputProblemsAreShownAndCreateNothing)
{
    const QByteArray samples = ramp(100);
    const QByteArray pcm8 = format(1, 1, 8);
    const struct {
        const char* what;
        QByteArray file;
        const char* message;
    } cases[] = {
        {"not RIFF", QByteArray("RIFX") + QByteArray(100, 'x'), "This is not a WAVE file."},
        {"RIFF of another form", riff(chunk("fmt ", pcm8) + chunk("data", samples), "AVI "), "This is not a WAVE file."},
        {"empty file", QByteArray(), "This is not a WAVE file."},
        {"no format chunk", riff(chunk("data", samples)), "WAVE has not fmt chunk"},
        {"format chunk cut short", riff(QByteArray("fmt ") + le32(16) + pcm8.left(10)), "Failed to read format chunk."},
        {"no data chunk", riff(chunk("fmt ", pcm8) + chunk("LIST", samples)), "cant find data"},
        {"empty data chunk", wav(pcm8, {}), "no data"},
        {"ADPCM format", wav(format(2, 1, 4), samples), "Unsupported WAVE format"},
        {"format chunk of 14 bytes", wav(pcm8.left(14), samples), "Unsupported WAVE format"},
        {"no channels", wav(format(1, 0, 8), samples), "Unsupported WAVE format"},
        {"12-bit PCM", wav(format(1, 1, 12), samples), "Unsupported WAVE format"},
        {"16-bit float", wav(format(3, 1, 16), samples), "Unsupported WAVE format"},
        {"16-bit mu-law", wav(format(7, 1, 16), samples), "Unsupported WAVE format"},
        {"extensible mu-law", wav(format(0xFFFE, 1, 8, extensible(7, 8)), samples), "Unsupported WAVE format"},
        {"extensible without subformat", wav(format(0xFFFE, 1, 16, le16(0)), samples), "Unsupported WAVE format"},
    };
    const int before = openDescriptors();
    for (const auto& c : cases) {
        recorder.messages.clear();
        EXPECT_TRUE(convert(c.file, false).isNull()) << c.what;
        EXPECT_FALSE(QFile::exists(path("out.vox"))) << c.what;
        EXPECT_EQ(recorder.messages, QStringList{c.message}) << c.what;
        EXPECT_EQ(openDescriptors(), before) << c.what;
    }
    recorder.messages.clear();
    grisper.WavToVox(path("missing.wav"), path("out.vox"));
    EXPECT_EQ(recorder.messages, QStringList{"Could not open"});
    EXPECT_FALSE(QFile::exists(path("out.vox")));
}

TEST_F(WavToVoxTest, OutputThatIsTheInputIsRefused)
{
    const QByteArray file = wav(format(1, 1, 8), ramp(3000));
    writeAll(path("call.vox"), file);
    grisper.WavToVox(path("call.vox"), dir.path() + "//call.vox");
    EXPECT_EQ(recorder.messages, QStringList{"Output file is the input file"});
    EXPECT_EQ(readAll(path("call.vox")), file);
}

TEST_F(WavToVoxTest, FileErrorsAreThrownAndLeaveNoFileOpen)
{
    writeAll(path("in.wav"), wav(format(1, 1, 8), ramp(5000)));
    const int before = openDescriptors();
    for (const auto& [output, text] : {std::pair{path("no/folder/out.vox"), "Path not found"},
                                       std::pair{QStringLiteral("/dev/full"), "Disk full"}}) {
        try {
            grisper.WavToVox(path("in.wav"), output);
            ADD_FAILURE() << "no error for " << text;
        } catch (const EInOutError& error) {
            EXPECT_STREQ(error.what(), text);
        }
        EXPECT_EQ(openDescriptors(), before) << text;
    }
}

// Every cut of a valid file, and every single-byte corruption of its header, ends in a message
// or a VOX file, never out of bounds (the sanitizer build checks the reads).
TEST_F(WavToVoxTest, DamagedFilesAreTakenSafely)
{
    const QByteArray file = riff(chunk("fmt ", format(1, 2, 16, extensible(1, 16))) + chunk("data", s16({1, 2, 3, 4})));
    for (int cut = 0; cut <= file.size(); ++cut) convert(file.left(cut), false);
    for (int at = 0; at < 70; ++at)
        for (int value : {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF}) {
            QByteArray damaged = file;
            damaged[at] = static_cast<char>(value);
            convert(damaged, false);
        }
    SUCCEED();
}

} // namespace

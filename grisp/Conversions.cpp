#include "Conversions.h"

#include "BatchEncoder.h"
#include "ByteFile.h"
#include "Dialogs.h"
#include "InputBuffer.h"
#include "OutputBuffer.h"
#include "Riff.h"
#include "SampleConverter.h"
#include "UnitBuffers.h"

#include <algorithm>
#include <optional>

namespace grisp {

namespace {

void put32(uint8_t* p, uint32_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

// A size field holds at most 0xFFFFFFFF, which readers take as "to the end of the file".
uint32_t sizeField(uint64_t value)
{
    return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

} // namespace

void ConvertVoxToWav(const QString& vox, const QString& wav, int32_t rate, playmodes kind)
{
    put32(WavHeader + 24, static_cast<uint32_t>(rate));
    put32(WavHeader + 28, static_cast<uint32_t>(rate));
    AdpcmState state;

    ByteFile input = ByteFile::openExisting(vox, ByteFile::Access::ReadOnly);
    InputBuffer reader(input);
    ByteFile output = ByteFile::create(wav);
    OutputBuffer buffered(output);
    buffered.write(WavHeader, sizeof WavHeader);

    uint64_t total = 0;
    int n;
    do {
        n = reader.read(BlockBuffer, sizeof BlockBuffer);
        if (kind == VT_PCM) {
            buffered.write(BlockBuffer, n);
            total += n;
        } else {
            DecodeBlock(BlockBuffer, SampleBuffer, state, n);
            buffered.write(SampleBuffer, 2 * n);
            total += 2 * n;
        }
    } while (n == static_cast<int>(sizeof BlockBuffer));

    buffered.flush();
    output.seek(0);
    put32(WavHeader + 4, sizeField(total + 36));
    put32(WavHeader + 40, sizeField(total));
    output.write(WavHeader, sizeof WavHeader);

    input.close();
    output.close();
}

void ConvertWavToVox(const QString& wav, const QString& vox)
{
    using platform::fourCC;
    platform::RiffReader reader;
    if (!reader.open(wav)) {
        ShowMessage(QStringLiteral("Could not open"));
        return;
    }
    platform::RiffChunk riff, fmt, data;
    if (!reader.descendRiff(riff, fourCC("WAVE"))) {
        ShowMessage(QStringLiteral("This is not a WAVE file."));
        return;
    }
    if (!reader.descendChunk(fmt, &riff, fourCC("fmt "))) {
        ShowMessage(QStringLiteral("WAVE has not fmt chunk"));
        return;
    }
    // The format record holds 40 bytes; the rest of a larger chunk is skipped by the ascent.
    uint8_t format[40] = {};
    const int formatSize = static_cast<int>(std::min<uint32_t>(fmt.size, sizeof format));
    if (reader.read(format, formatSize) != formatSize) {
        ShowMessage(QStringLiteral("Failed to read format chunk."));
        return;
    }
    reader.ascend(fmt);
    if (!reader.descendChunk(data, &riff, fourCC("data"))) {
        ShowMessage(QStringLiteral("cant find data"));
        return;
    }
    if (data.size == 0) {
        ShowMessage(QStringLiteral("no data"));
        return;
    }
    const std::optional<SampleFormat> sampleFormat = SampleFormat::fromFormatChunk(format, formatSize);
    if (!sampleFormat) {
        ShowMessage(QStringLiteral("Unsupported WAVE format"));
        return;
    }

    ByteFile output = ByteFile::create(vox);
    OutputBuffer buffered(output);
    AdpcmState state;
    SampleConverter converter(*sampleFormat);
    const bool raw = StoreRawPcm;
    // 8-bit mono data are the samples themselves: they are read straight to where they are coded.
    const bool direct = sampleFormat->coding == SampleFormat::Coding::Pcm && sampleFormat->bytesPerSample == 1 &&
                        sampleFormat->channels == 1;
    constexpr int block = static_cast<int>(sizeof SampleBuffer);

    // The reader stops at the data chunk's declared end, or earlier at the end of the file.
    int n;
    if (raw) {
        uint8_t samples[block];
        do {
            n = reader.read(SampleBuffer, block);
            if (direct)
                buffered.write(SampleBuffer, n);
            else
                buffered.write(samples, converter.convert(SampleBuffer, n, samples));
        } while (n == block);
    } else {
        // Declared after the output buffer, so it is gone first: what it still holds when a read
        // fails reaches the buffer, and through it the file.
        BatchEncoder encoder(buffered, state);
        do {
            if (direct) {
                n = reader.read(encoder.room(block), block);
                encoder.added(n);
            } else {
                n = reader.read(SampleBuffer, block);
                encoder.added(converter.convert(SampleBuffer, n, encoder.room(n)));
            }
        } while (n == block);
        encoder.finish();
    }

    buffered.flush();
    output.close();
    reader.close();
}

} // namespace grisp

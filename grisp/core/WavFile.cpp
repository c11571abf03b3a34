#include "WavFile.h"

#include "Conversions.h"
#include "LittleEndian.h"

#include <algorithm>
#include <optional>

namespace grisp {

namespace wav {

namespace {

const uint8_t Placeholder[HeaderSize] = {
    'R', 'I', 'F', 'F', 0xDB, 0xFF, 0xFF, 0xFF, // RIFF size 0xFFFFFFDB
    'W', 'A', 'V', 'E',
    'f', 'm', 't', ' ', 16, 0, 0, 0,            // format size
    1, 0,                                       // PCM
    1, 0,                                       // channels
    0x70, 0x17, 0, 0,                           // samples per second: 6000
    0x70, 0x17, 0, 0,                           // bytes per second: 6000
    1, 0,                                       // block alignment
    8, 0,                                       // bits per sample
    'd', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0xFF, // data size 0xFFFFFFFF
};

} // namespace

void makeHeader(uint8_t* header, int32_t rate, std::optional<uint64_t> dataBytes, int bits)
{
    std::copy(std::begin(Placeholder), std::end(Placeholder), header);
    // One channel: a sample frame is one sample, of one byte or two.
    const uint32_t frame = bits == 16 ? 2 : 1;
    platform::put32(header + SampleRateOffset, static_cast<uint32_t>(rate));
    platform::put32(header + ByteRateOffset, frame * static_cast<uint32_t>(rate));
    header[BlockAlignOffset] = static_cast<uint8_t>(frame);
    header[BitsOffset] = static_cast<uint8_t>(8 * frame);
    if (!dataBytes) return;
    // The conversion refuses data beyond what the 32-bit fields hold.
    platform::put32(header + RiffSizeOffset, static_cast<uint32_t>(*dataBytes + RiffSizeOverData));
    platform::put32(header + DataSizeOffset, static_cast<uint32_t>(*dataBytes));
}

} // namespace wav

namespace {

// Chunk ids are four printable characters; anything else is not where a chunk starts.
bool plausibleId(const uint8_t* id)
{
    return std::all_of(id, id + 4, [](uint8_t c) { return c >= 0x20 && c < 0x7F; });
}

// A data size that tells nothing: 0 from a recorder that streams, or the placeholder of one
// whose size was unknown. The data then run to the end of the file.
bool openEnded(uint32_t size)
{
    return size == 0 || size == 0xFFFFFFFFu;
}

} // namespace

// Walks the chunks at the top level of the form, bounded by the end of the file rather than the
// RIFF size (which writers get wrong), and takes the format and data chunks in either order.
Result WavReader::open(const std::string& path)
{
    using platform::fourCC;
    using platform::get32;
    declaredEnd_ = -1;
    const bool opened = path == StandardStream ? riff_.open(ByteFile::standardInput()) : riff_.open(path);
    if (!opened) return Result::input("Could not open", path);
    platform::RiffChunk riff;
    if (!riff_.descendRiff(riff, fourCC("WAVE"))) return Result::input("This is not a WAVE file.", path);
    riff_.limitTo(INT64_MAX);

    uint8_t format[40] = {};
    int formatSize = -1;
    int64_t dataStart = -1;
    uint32_t dataSize = 0;
    for (;;) {
        uint8_t header[8];
        const int64_t at = riff_.position();
        if (riff_.read(header, 8) != 8) break;
        const uint32_t id = get32(header);
        const uint32_t size = get32(header + 4);
        const int64_t data = at + 8;
        if (id == fourCC("fmt ")) {
            formatSize = static_cast<int>(std::min<uint32_t>(size, sizeof format));
            if (riff_.read(format, formatSize) != formatSize) return Result::input("Failed to read format chunk.", path);
            if (dataStart >= 0) break;
        } else if (id == fourCC("data")) {
            dataStart = data;
            dataSize = size;
            if (formatSize >= 0) break;
            // The format comes after the data: the data are read when it has been found, which a
            // pipe cannot go back for.
            if (!riff_.canSeek() || openEnded(size)) break;
        }
        // The next chunk follows the pad byte of an odd chunk; writers that leave the pad out
        // are recognised by what stands there.
        int64_t next = data + size + (size & 1);
        if (size & 1) {
            uint8_t id1[4], id0[4];
            riff_.moveTo(next);
            const bool padded = riff_.read(id1, 4) == 4 && plausibleId(id1);
            riff_.moveTo(next - 1);
            if (!padded && riff_.read(id0, 4) == 4 && plausibleId(id0)) next -= 1;
        }
        riff_.moveTo(next);
    }
    if (formatSize < 0) return Result::input("WAVE has not fmt chunk", path);
    if (dataStart < 0) return Result::input("cant find data", path);
    riff_.moveTo(dataStart);
    if (openEnded(dataSize)) {
        // Streamed data of unknown size: whatever follows, to the end of the file.
        uint8_t first;
        if (dataSize == 0 && riff_.read(&first, 1) != 1) return Result::input("no data", path);
        riff_.moveTo(dataStart);
    } else {
        declaredEnd_ = dataStart + dataSize;
        riff_.limitTo(declaredEnd_);
    }
    const std::optional<SampleFormat> sampleFormat = SampleFormat::fromFormatChunk(format, formatSize);
    if (!sampleFormat) return Result::input("Unsupported WAVE format", path);
    format_ = *sampleFormat;
    return Result::success();
}

int64_t WavReader::missingBytes() const
{
    return declaredEnd_ < 0 ? 0 : std::max<int64_t>(0, declaredEnd_ - riff_.position());
}

} // namespace grisp

#include "WavFile.h"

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

void makeHeader(uint8_t* header, int32_t rate, std::optional<uint64_t> dataBytes)
{
    std::copy(std::begin(Placeholder), std::end(Placeholder), header);
    // One byte per sample, one channel: bytes per second are the rate.
    platform::put32(header + SampleRateOffset, static_cast<uint32_t>(rate));
    platform::put32(header + ByteRateOffset, static_cast<uint32_t>(rate));
    if (!dataBytes) return;
    // The conversion refuses data beyond what the 32-bit fields hold.
    platform::put32(header + RiffSizeOffset, static_cast<uint32_t>(*dataBytes + RiffSizeOverData));
    platform::put32(header + DataSizeOffset, static_cast<uint32_t>(*dataBytes));
}

} // namespace wav

Result WavReader::open(const std::string& path)
{
    using platform::fourCC;
    if (!riff_.open(path)) return Result::input("Could not open", path);
    platform::RiffChunk riff, fmt, data;
    if (!riff_.descendRiff(riff, fourCC("WAVE"))) return Result::input("This is not a WAVE file.", path);
    if (!riff_.descendChunk(fmt, &riff, fourCC("fmt ")))
        return Result::input("WAVE has not fmt chunk", path);
    // The format record holds 40 bytes; the rest of a larger chunk is skipped by the ascent.
    uint8_t format[40] = {};
    const int formatSize = static_cast<int>(std::min<uint32_t>(fmt.size, sizeof format));
    if (riff_.read(format, formatSize) != formatSize) return Result::input("Failed to read format chunk.", path);
    riff_.ascend(fmt);
    if (!riff_.descendChunk(data, &riff, fourCC("data"))) return Result::input("cant find data", path);
    if (data.size == 0) return Result::input("no data", path);
    const std::optional<SampleFormat> sampleFormat = SampleFormat::fromFormatChunk(format, formatSize);
    if (!sampleFormat) return Result::input("Unsupported WAVE format", path);
    format_ = *sampleFormat;
    return Result::success();
}

} // namespace grisp

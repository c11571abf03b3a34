#include "WavModel.h"

#include <algorithm>

namespace {

WavOutcome shows(const char* message)
{
    WavOutcome outcome;
    outcome.message = message;
    return outcome;
}

uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

bool is(const uint8_t* p, const char* id)
{
    return std::equal(p, p + 4, reinterpret_cast<const uint8_t*>(id));
}

struct Chunk {
    int64_t data = 0;  // offset of its data
    uint32_t size = 0; // declared size
    int64_t end() const { return data + size; }
};

// The format as the conversion takes it: bytes per frame, and whether it is 8-bit mono PCM.
struct Format {
    int frameBytes = 0;
    bool plainBytes = false;
};

std::optional<Format> acceptedFormat(const uint8_t* fmt, int size)
{
    if (size < 16) return std::nullopt;
    unsigned tag = le16(fmt);
    const unsigned channels = le16(fmt + 2);
    const unsigned bits = le16(fmt + 14);
    if (channels == 0) return std::nullopt;
    if (tag == 0xFFFE) {
        if (size < 26) return std::nullopt;
        tag = le16(fmt + 24);
        if (tag != 1 && tag != 3 && tag != 6 && tag != 7) return std::nullopt;
    }
    int bytes = 0;
    if (tag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) bytes = int(bits / 8);
    else if (tag == 3 && (bits == 32 || bits == 64)) bytes = int(bits / 8);
    else if ((tag == 6 || tag == 7) && bits == 8) bytes = 1;
    else return std::nullopt;
    return Format{bytes * int(channels), tag == 1 && bits == 8 && channels == 1};
}

} // namespace

WavOutcome modelWavToVox(const uint8_t* file, size_t fileSize)
{
    const int64_t size = static_cast<int64_t>(fileSize);
    // A header of eight bytes can be read at pos when it lies in the file and within the bound.
    const auto header = [&](int64_t pos, int64_t bound) { return pos + 8 <= std::min(size, bound); };

    // The RIFF form of type WAVE, searched chunk by chunk from the start of the file.
    int64_t pos = 0;
    for (;;) {
        if (!header(pos, INT64_MAX)) return shows("This is not a WAVE file.");
        const uint32_t chunkSize = le32(file + pos + 4);
        const int64_t data = pos + 8;
        if (is(file + pos, "RIFF") && chunkSize >= 4) {
            if (data + 4 > size) return shows("This is not a WAVE file.");
            if (is(file + data, "WAVE")) {
                pos = data + 4;
                break;
            }
        }
        pos = data + chunkSize + (chunkSize & 1);
    }

    // The chunks that follow, walked to the end of the file whatever the RIFF size says, taking
    // the format and the data in either order. An odd chunk is followed by its pad byte, unless
    // no chunk id (four printable characters) stands after it and one stands right at its end.
    const auto printable = [&](int64_t at) {
        if (at + 4 > size) return false;
        for (int k = 0; k < 4; ++k)
            if (file[at + k] < 0x20 || file[at + k] > 0x7E) return false;
        return true;
    };
    const auto openEnded = [](uint32_t chunkSize) { return chunkSize == 0 || chunkSize == 0xFFFFFFFFu; };
    std::optional<Chunk> fmt, data;
    for (;;) {
        if (!header(pos, INT64_MAX)) break;
        const uint32_t chunkSize = le32(file + pos + 4);
        const int64_t start = pos + 8;
        if (is(file + pos, "fmt ")) {
            fmt = Chunk{start, chunkSize};
            if (start + std::min<uint32_t>(chunkSize, 40) > size) return shows("Failed to read format chunk.");
            if (data) break;
        } else if (is(file + pos, "data")) {
            data = Chunk{start, chunkSize};
            if (fmt || openEnded(chunkSize)) break;
        }
        pos = start + chunkSize + (chunkSize & 1);
        if ((chunkSize & 1) && !printable(pos) && printable(pos - 1)) pos -= 1;
    }
    if (!fmt) return shows("WAVE has not fmt chunk");
    if (!data) return shows("cant find data");
    if (data->size == 0 && data->data >= size) return shows("no data");
    const int formatSize = static_cast<int>(std::min<uint32_t>(fmt->size, 40));
    const std::optional<Format> format = acceptedFormat(file + fmt->data, formatSize);
    if (!format) return shows("Unsupported WAVE format");

    // The data chunk to its declared end, or to the end of the file when that comes first or the
    // size is open-ended.
    const int64_t end = openEnded(data->size) ? size : std::min(data->end(), size);
    const int64_t bytes = std::max<int64_t>(end - data->data, 0);
    WavOutcome outcome;
    outcome.samples = static_cast<size_t>(bytes / format->frameBytes);
    if (format->plainBytes) outcome.exact = std::vector<uint8_t>(file + data->data, file + data->data + bytes);
    return outcome;
}

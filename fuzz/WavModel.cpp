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

uint64_t le64(const uint8_t* p)
{
    return uint64_t{le32(p)} | uint64_t{le32(p + 4)} << 32;
}

// How well the chunks from a place fit the file, worst first.
enum Fit { Fails = 0, Unsure = 1, Fits = 2 };

WavOutcome modelWavToVox(const uint8_t* file, size_t fileSize)
{
    const int64_t size = static_cast<int64_t>(fileSize);
    // Sizes a streaming writer leaves: the largest 32-bit size and 0x7FFFF000.
    const auto placeholder = [](uint32_t n) { return n == 0xFFFFFFFFu || n == 0x7FFFF000u; };

    // "RIFF" or "RF64", a size and "WAVE" at the very start, or nothing.
    if (size < 12 || !(is(file, "RIFF") || is(file, "RF64")) || !is(file + 8, "WAVE"))
        return shows("This is not a WAVE file.");
    const bool rf64 = is(file, "RF64");
    uint64_t ds64Data = 0;
    if (rf64 && size >= 44 && is(file + 12, "ds64") && le32(file + 16) >= 24) ds64Data = le64(file + 28);

    // Following the chunks from at: they fit when they end at the end of the file (or one byte
    // past it, a last pad left out) or in a data chunk that runs to the end or past it; they fail
    // when a header is cut or another chunk runs past the end; unsure after 16 chunks or 64
    // headers.
    const auto fitFrom = [&](auto& self, int64_t at, int hops, int& budget) -> Fit {
        if (hops == 0) return Unsure;
        if (budget <= 0) return Unsure;
        --budget;
        if (at + 8 > size) return (at == size || at == size + 1) ? Fits : Fails;
        const uint32_t n = le32(file + at + 4);
        const bool isData = is(file + at, "data");
        if (isData && (n == 0 || placeholder(n))) return Fits;
        const int64_t end = at + 8 + int64_t{n};
        if (end > size) return isData ? Fits : Fails;
        if (n % 2 == 0) return self(self, end, hops - 1, budget);
        const Fit padded = self(self, end + 1, hops - 1, budget);
        if (padded == Fits) return Fits;
        return std::max(padded, self(self, end, hops - 1, budget));
    };

    // The walk from the first chunk: every chunk that fits the file, taking the format and the data in
    // either order. A data chunk of size 0 or a placeholder runs to the end; so does any chunk
    // with a placeholder size, after which nothing is walked.
    int64_t pos = 12;
    std::optional<Chunk> fmt;
    std::optional<Chunk> data;
    bool dataOpenEnded = false;
    uint64_t dataSize = 0;
    bool dataSizeZero = false;
    for (;;) {
        if (pos + 8 > size) break;
        const uint32_t n = le32(file + pos + 4);
        const int64_t start = pos + 8;
        uint64_t chunkSize = n;
        bool openEnded = false;
        if (rf64 && is(file + pos, "data") && n == 0xFFFFFFFFu && ds64Data > 0)
            chunkSize = ds64Data;
        else
            openEnded = placeholder(n);
        if (is(file + pos, "fmt ")) {
            fmt = Chunk{start, n};
            if (start + std::min<uint32_t>(n, 40) > size) return shows("Failed to read format chunk.");
            if (data) break;
        } else if (is(file + pos, "data")) {
            data = Chunk{start, n};
            dataSize = chunkSize;
            dataSizeZero = n == 0;
            dataOpenEnded = openEnded || n == 0;
            if (fmt || dataOpenEnded) break;
        }
        if (openEnded) break;
        // A size beyond the file ends the walk there.
        int64_t next = chunkSize > static_cast<uint64_t>(size) ? size + 1 : start + static_cast<int64_t>(chunkSize);
        if (chunkSize % 2 == 1) {
            int budget = 64;
            const Fit padded = fitFrom(fitFrom, next + 1, 16, budget);
            budget = 64;
            const Fit unpadded = fitFrom(fitFrom, next, 16, budget);
            if (!(unpadded > padded)) next += 1;
        }
        pos = next;
    }
    if (!fmt) return shows("WAVE has not fmt chunk");
    if (!data) return shows("cant find data");
    const int formatSize = static_cast<int>(std::min<uint32_t>(fmt->size, 40));
    const uint8_t* const f = file + fmt->data;
    if (formatSize >= 4 && le16(f + 2) == 0) return shows("The format has no channels");
    const std::optional<Format> format = acceptedFormat(f, formatSize);
    if (!format) return shows("Unsupported WAVE format");
    const auto frame = static_cast<uint64_t>(format->frameBytes);
    if (!dataOpenEnded && dataSize > 0 && dataSize < frame) return shows("The data hold no whole sample frame");
    if (dataSizeZero && data->data >= size) return shows("no data");

    // The data chunk to its declared end, or to the end of the file when that comes first or the
    // size is open-ended.
    const int64_t declaredEnd = data->data + static_cast<int64_t>(std::min<uint64_t>(dataSize, uint64_t{INT64_MAX} / 2));
    const int64_t end = dataOpenEnded ? size : std::min(declaredEnd, size);
    const int64_t bytes = std::max<int64_t>(end - data->data, 0);
    WavOutcome outcome;
    outcome.samples = static_cast<size_t>(bytes / format->frameBytes);
    // Data that give no sample are refused, whatever their declared size.
    if (outcome.samples == 0) return shows("The data hold no whole sample frame");
    const uint32_t rate = le32(f + 4);
    if (rate < 1000 || rate > 384000) return shows("Unsupported sample rate");
    if (format->plainBytes) outcome.exact = std::vector<uint8_t>(file + data->data, file + data->data + bytes);
    return outcome;
}

/*
 * Turns a file into drawing columns of lowest and highest level. summarize first tries the samples
 * kept from its last run; failing that, decode reads the file in blocks and hands levels to a
 * callback. The callback either appends them to samples_, from which columnsOf builds the columns,
 * or, for a file expected to exceed keptLimit, adds them straight to the columns. The kept samples
 * count as valid only while path, kind, variant, size and modification time all match. keptLimit
 * is shared by every summary, the kept samples belong to one.
 */
#include "WaveSummary.h"

#include "Adpcm.h"
#include "ByteFile.h"
#include "InputBuffer.h"
#include "TelephonyDecoder.h"

#include <atomic>
#include <exception>

#include <sys/stat.h>

namespace grisp {

namespace {

// Over two hours at 8000 per second.
std::atomic<int64_t> keptLimit{int64_t(64) << 20};

std::vector<WaveColumn> columnsOf(const std::vector<uint8_t>& samples, int64_t n, int width)
{
    std::vector<WaveColumn> columns(static_cast<size_t>(std::max(0, width)));
    if (n <= 0) return columns;
    for (int c = 0; c < width; ++c) {
        // When samples are fewer than columns, neighbours share one: 3 samples over 5 columns give
        // the spans 0-1, 0-1, 1-2, 1-2 and 2-3.
        const ColumnSpan span = columnSpan(c, n, width);
        for (int64_t i = span.from; i < span.to; ++i) columns[size_t(c)].add(samples[size_t(i)]);
    }
    return columns;
}

int64_t fileSize(const std::string& path)
{
    struct stat info {};
    // Anything but a regular file has no usable length, so its sample count stays unknown and
    // summarize takes the keeping path.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return int64_t(info.st_size);
}

int64_t modified(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return -1;
    return int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

} // namespace

// Takes effect at the next decode: samples already kept are still used, even when there are more
// of them than a lowered limit.
void WaveSummary::setKeptSamplesLimit(int64_t samples)
{
    keptLimit.store(samples);
}

int64_t WaveSummary::keptSamplesLimit()
{
    return keptLimit.load();
}

uint8_t WaveSummary::drawingLevel(int16_t sample, const VoxCoding& coding)
{
    if (sample <= coding.lowest) return 0;
    if (sample >= coding.highest) return 255;
    // Adding 32768 moves the range up to start at zero, and 128 rounds to the nearest step of 256:
    // 0 gives 128, and so does 127, while 128 gives 129. Near the top 32700 gives 256, which the
    // cast would wrap to 0 without the clamp.
    return uint8_t(std::clamp((sample + 32768 + 128) >> 8, 1, 254));
}

bool WaveSummary::unchanged(const std::string& path) const
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && int64_t(info.st_size) == cachedSize_ && modified(path) == cachedTime_;
}

std::optional<WaveSummary::Columns> WaveSummary::summarize(const std::string& path, VoxKind kind,
                                                          AdpcmVariant variant, int width,
                                                          const std::function<bool()>& cancelled)
{
    Columns outcome;
    if (path == cachedPath_ && kind == cachedKind_ && variant == cachedVariant_ && unchanged(path)) {
        outcome.samples = int64_t(samples_.size());
        outcome.columns = columnsOf(samples_, outcome.samples, width);
        return outcome;
    }
    // Forgotten before decoding starts, so a cancelled run leaves no path that a later call could
    // match against partial samples.
    cachedPath_.clear();
    samples_.clear();
    samples_.shrink_to_fit();
    // Size and time are taken before the file is read: if it changes during decoding, unchanged()
    // sees the difference next time.
    cachedSize_ = fileSize(path);
    cachedTime_ = modified(path);
    const int64_t expected = cachedSize_ < 0 ? -1 : int64_t(samplesIn(uint64_t(cachedSize_), kind));
    if (expected >= 0 && expected > keptLimit.load()) {
        // Too long to keep: summed into the columns as it is decoded.
        std::vector<WaveColumn> columns(size_t(std::max(0, width)));
        int column = 0;
        int64_t count = 0, columnEnd = width > 0 ? columnStart(1, expected, width) : 0;
        const bool whole = decode(path, kind, variant, cancelled, [&](const uint8_t* samples, int n) {
            // columnEnd is the first sample of the next column. With 10 samples expected over 4
            // columns the starts are 0, 2, 5 and 7, so sample 2 moves on to column 1 and sets
            // columnEnd to 5. Samples beyond the expected count stay in the last column.
            for (int i = 0; i < n; ++i, ++count) {
                while (count >= columnEnd && column + 1 < width) columnEnd = columnStart(++column + 1, expected, width);
                if (width > 0) columns[size_t(column)].add(samples[i]);
            }
        });
        if (!whole) return std::nullopt;
        outcome.samples = count;
        outcome.columns = std::move(columns);
        return outcome;
    }
    if (expected > 0) samples_.reserve(size_t(expected));
    if (!decode(path, kind, variant, cancelled,
                [this](const uint8_t* samples, int n) { samples_.insert(samples_.end(), samples, samples + n); })) {
        samples_.clear();
        return std::nullopt;
    }
    cachedPath_ = path;
    cachedKind_ = kind;
    cachedVariant_ = variant;
    // The samples are complete and already kept here, so a cancel at this point costs the next
    // call no decoding.
    if (cancelled()) return std::nullopt;
    outcome.samples = int64_t(samples_.size());
    outcome.columns = columnsOf(samples_, outcome.samples, width);
    return outcome;
}

// Hands take the levels of the samples the device is given for the file, block by block: ADPCM
// decoded from the file's start in playback's blocks, PCM as it stands, the 16-bit codings as
// 8-bit levels (drawingLevel). A file that cannot be read gives no samples. False when cancelled.
template <class Take>
bool WaveSummary::decode(const std::string& path, VoxKind kind, AdpcmVariant variant,
                         const std::function<bool()>& cancelled, Take take)
{
    try {
        ByteFile file = ByteFile::openExisting(path, ByteFile::Access::ReadOnly);
        InputBuffer input(file);
        constexpr int BlockSize = 1024;
        uint8_t block[BlockSize];
        // Each ADPCM byte holds two 4-bit samples, so a block decodes to twice its size.
        uint8_t decoded[2 * BlockSize];
        AdpcmState state;
        const bool wide = kind != VoxKind::Adpcm && kind != VoxKind::Pcm;
        std::optional<TelephonyDecoder> telephony;
        std::vector<int16_t> samples;
        std::vector<uint8_t> levels;
        const VoxCoding* coding = codingOf(kind);
        if (wide) {
            telephony.emplace(kind);
            samples.resize(TelephonyDecoder::mostSamples(BlockSize));
            levels.resize(samples.size());
        }
        int n;
        // A short read ends the loop. A file of exactly 2048 bytes takes a third read, which gives
        // nothing.
        do {
            if (cancelled()) return false;
            n = input.read(block, BlockSize);
            if (kind == VoxKind::Adpcm) {
                DecodeBlock(block, decoded, state, n, variant);
                take(decoded, 2 * n);
            } else if (wide) {
                const size_t count = telephony->decode(block, size_t(n), samples.data());
                for (size_t i = 0; i < count; ++i) levels[i] = drawingLevel(samples[i], *coding);
                take(levels.data(), int(count));
            } else {
                take(block, n);
            }
        } while (n == BlockSize && !(telephony && telephony->stoppedAt()));
    } catch (const std::exception&) {
    }
    // An exception also ends up here, and the levels taken before it stand.
    return true;
}

} // namespace grisp

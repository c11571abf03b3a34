#include "VoxExcerpt.h"

#include "QuietWindow.h"
#include "VariantChoice.h"

#include <algorithm>

namespace grisp {

namespace {

// Reads up to count more bytes onto bytes; false when the file ended first.
bool readMore(ByteFile& file, std::vector<uint8_t>& bytes, size_t count)
{
    const size_t had = bytes.size();
    bytes.resize(had + count);
    const auto got = static_cast<size_t>(file.read(bytes.data() + had, static_cast<int>(count)));
    bytes.resize(had + got);
    return got == count;
}

// Whether any window of the bytes sounds.
bool sounds(const uint8_t* bytes, size_t size)
{
    for (size_t at = 0; at + MeasureWindow <= size; at += MeasureWindow)
        if (!isQuietWindow(bytes + at, MeasureWindow)) return true;
    return false;
}

} // namespace

void VoxExcerpt::spread(uint64_t total, const std::function<std::vector<uint8_t>(uint64_t, size_t)>& fetch)
{
    // Stretches evenly spread over [from, total), the last one ending at the end; offsets are
    // even, so 16-bit samples start where a stretch does.
    const auto place = [&](uint64_t from) {
        later.clear();
        const uint64_t span = total - from - std::min<uint64_t>(total - from, StretchBytes);
        for (int k = 0; k < Stretches; ++k) {
            Stretch stretch;
            stretch.offset = static_cast<int64_t>((from + span * static_cast<uint64_t>(k + 1) / Stretches) & ~uint64_t{1});
            stretch.bytes = fetch(static_cast<uint64_t>(stretch.offset), StretchBytes);
            later.push_back(std::move(stretch));
        }
    };
    place(HeadBytes);
    if (sounds(start.data(), judged)) return;
    // A leading silence: the stretches go again over the rest from the last quiet one, so they
    // judge the sound rather than the silence.
    for (size_t k = 0; k < later.size(); ++k) {
        if (!sounds(later[k].bytes.data(), later[k].bytes.size())) continue;
        if (k > 0) place(static_cast<uint64_t>(later[k - 1].offset));
        return;
    }
}

VoxExcerpt VoxExcerpt::read(ByteFile& file)
{
    // Offsets are the file's own: a regular file counts from where it stands (standard input
    // redirected from a file may stand anywhere).
    const int64_t origin = file.position();
    const int64_t size = origin < 0 ? -1 : file.regularSize() - origin;
    if (size < 0) {
        std::vector<uint8_t> held;
        const bool ended = !readMore(file, held, PipeHold);
        VoxExcerpt excerpt = of(std::move(held));
        excerpt.whole = ended;
        return excerpt;
    }
    VoxExcerpt excerpt;
    const auto total = static_cast<uint64_t>(size);
    if (total <= PipeHold) {
        // Held whole, as a pipe's bytes are: judged alike, and the reconstruction chosen over all
        // of it.
        std::vector<uint8_t> held;
        const bool ended = !readMore(file, held, static_cast<size_t>(total) + 1);
        excerpt = of(std::move(held));
        excerpt.whole = ended;
        return excerpt;
    }
    if (total <= WholeUpTo) {
        // One more byte than the size shows whether the file grew since it was measured.
        excerpt.whole = !readMore(file, excerpt.start, static_cast<size_t>(total) + 1);
        excerpt.judged = excerpt.start.size();
        return excerpt;
    }
    if (!readMore(file, excerpt.start, HeadBytes)) {
        excerpt.whole = true; // shrunk under the guess: what is there is all there is
        excerpt.judged = excerpt.start.size();
        return excerpt;
    }
    excerpt.judged = HeadBytes;
    excerpt.spread(total, [&](uint64_t offset, size_t count) {
        std::vector<uint8_t> bytes;
        file.seek(origin + static_cast<int64_t>(offset));
        readMore(file, bytes, count);
        return bytes;
    });
    file.seek(origin + static_cast<int64_t>(excerpt.start.size()));
    return excerpt;
}

VoxExcerpt VoxExcerpt::of(std::vector<uint8_t> bytes)
{
    VoxExcerpt excerpt;
    excerpt.start = std::move(bytes);
    excerpt.whole = true;
    const size_t total = excerpt.start.size();
    if (total <= WholeUpTo) {
        excerpt.judged = total;
        return excerpt;
    }
    excerpt.judged = HeadBytes;
    excerpt.spread(total, [&](uint64_t offset, size_t count) {
        const auto from = excerpt.start.begin() + static_cast<std::ptrdiff_t>(offset);
        return std::vector<uint8_t>(from, from + static_cast<std::ptrdiff_t>(std::min<uint64_t>(count, total - offset)));
    });
    return excerpt;
}

std::vector<CodeStretch> VoxExcerpt::variantStretches() const
{
    if (whole) return {{start.data(), start.size(), 0}};
    return codeStretches();
}

std::vector<CodeStretch> VoxExcerpt::codeStretches() const
{
    std::vector<CodeStretch> stretches{{start.data(), judged, 0}};
    for (const Stretch& s : later) stretches.push_back({s.bytes.data(), s.bytes.size(), StretchLead});
    return stretches;
}

} // namespace grisp

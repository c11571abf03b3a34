#include "VoxExcerpt.h"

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

} // namespace

VoxExcerpt VoxExcerpt::read(ByteFile& file)
{
    VoxExcerpt excerpt;
    // Offsets are the file's own: a regular file counts from where it stands (standard input
    // redirected from a file may stand anywhere).
    const int64_t origin = file.position();
    const int64_t size = origin < 0 ? -1 : file.regularSize() - origin;
    if (size < 0) {
        excerpt.whole = !readMore(file, excerpt.start, PipeHold);
        return excerpt;
    }
    const auto total = static_cast<uint64_t>(size);
    if (total <= WholeUpTo) {
        // One more byte than the size shows whether the file grew since it was measured.
        excerpt.whole = !readMore(file, excerpt.start, static_cast<size_t>(total) + 1);
        return excerpt;
    }
    if (!readMore(file, excerpt.start, HeadBytes)) {
        excerpt.whole = true; // shrunk under the guess: what is there is all there is
        return excerpt;
    }
    // Stretches evenly spread over the rest, the last one ending at the file's end.
    const uint64_t first = HeadBytes;
    const uint64_t span = total - first - std::min<uint64_t>(total - first, StretchBytes);
    for (int k = 0; k < Stretches; ++k) {
        Stretch stretch;
        stretch.offset = static_cast<int64_t>(first + span * static_cast<uint64_t>(k + 1) / Stretches);
        file.seek(origin + stretch.offset);
        readMore(file, stretch.bytes, StretchBytes);
        excerpt.later.push_back(std::move(stretch));
    }
    file.seek(origin + static_cast<int64_t>(excerpt.start.size()));
    return excerpt;
}

std::vector<CodeStretch> VoxExcerpt::codeStretches() const
{
    std::vector<CodeStretch> stretches{{start.data(), start.size(), 0}};
    for (const Stretch& s : later) stretches.push_back({s.bytes.data(), s.bytes.size(), StretchLead});
    return stretches;
}

} // namespace grisp

#include "ClassifyVox.h"

#include "FileError.h"

#include <cstring>

namespace grisp {

namespace {

constexpr size_t Window = 1024;
constexpr size_t Step = 64;
constexpr size_t Span = 256 * 1024; // windows start before this offset

bool isSilence(uint8_t byte)
{
    return (byte & 0x77) == 0;
}

int silenceIn(const uint8_t* bytes, size_t count)
{
    int n = 0;
    for (size_t i = 0; i < count; ++i) n += isSilence(bytes[i]);
    return n;
}

// Neighbouring PCM samples differ little; ADPCM codes jump about.
VoxGuess judge(const uint8_t* window)
{
    int32_t sum = 0;
    for (size_t i = 0; i + 1 < Window; ++i) {
        const int d = window[i] - window[i + 1];
        sum += d < 0 ? -d : d;
    }
    return sum <= 40000 ? VoxGuess::Pcm : VoxGuess::Adpcm;
}

// Reads up to count more bytes onto start; false when the file ended first.
bool readMore(ByteFile& file, std::vector<uint8_t>& start, size_t count)
{
    const size_t had = start.size();
    start.resize(had + count);
    const int n = file.read(start.data() + had, static_cast<int>(count));
    start.resize(had + static_cast<size_t>(n));
    return static_cast<size_t>(n) == count;
}

} // namespace

VoxGuess guessVox(ByteFile& file, std::vector<uint8_t>& start)
{
    start.clear();
    const bool whole = readMore(file, start, Window);
    // Only bytes really read take part: a short file never tests as RIFF on stale contents.
    if (start.size() >= 4 && std::memcmp(start.data(), "RIFF", 4) == 0) return VoxGuess::Riff;
    if (!whole) return VoxGuess::Adpcm;
    int silent = silenceIn(start.data(), Window);
    for (size_t at = 0;; at += Step) {
        if (silent < static_cast<int>(Window / 2)) return judge(start.data() + at);
        if (at + Step >= Span || !readMore(file, start, Step)) break;
        silent += silenceIn(start.data() + at + Window, Step) - silenceIn(start.data() + at, Step);
    }
    return judge(start.data());
}

Result classifyVox(const std::string& path, VoxGuess& guess)
{
    try {
        ByteFile file = ByteFile::openExisting(path, ByteFile::Access::ReadOnly);
        std::vector<uint8_t> start;
        guess = guessVox(file, start);
        file.close();
    } catch (const EInOutError& error) {
        return FileError(error, path).result();
    }
    return Result::success();
}

} // namespace grisp

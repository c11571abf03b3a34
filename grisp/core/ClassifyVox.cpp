#include "ClassifyVox.h"

#include "Conversions.h"
#include "FileError.h"
#include "VoxExcerpt.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace grisp {

namespace {

constexpr size_t Window = MeasureWindow;
constexpr size_t Step = 64;
constexpr size_t Span = 256 * 1024; // the statistic's windows start before this offset

// The bytes of digital silence for the neighbour statistic: ADPCM's smallest steps, PCM's 0x80.
bool isFlat(uint8_t byte)
{
    return (byte & 0x77) == 0;
}

// The bytes a quiet stretch is made of: PCM idles at 0x7F-0x81 (0x80 and the dither around it),
// ADPCM at 0x08 and 0x88 (its smallest steps up and down in turn). 0x80 is also ADPCM's smallest
// steps down and up, and 0x00 its smallest steps up; both are idle, but say nothing of the kind.
constexpr bool isPcmIdle(uint8_t byte)
{
    return byte == 0x7F || byte == 0x81;
}
constexpr bool isAdpcmIdle(uint8_t byte)
{
    return byte == 0x08 || byte == 0x88;
}
constexpr bool isIdle(uint8_t byte)
{
    return isPcmIdle(byte) || isAdpcmIdle(byte) || byte == 0x00 || byte == 0x80;
}

// Per byte: 1 if idle, 1 << 16 if ADPCM's idle, 1 << 32 if PCM's idle; the 16-bit fields hold the
// counts of a whole window.
constexpr auto IdleTable = [] {
    std::array<uint64_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<uint8_t>(b);
        table[b] = (isIdle(byte) ? 1u : 0u) | (isAdpcmIdle(byte) ? uint64_t{1} << 16 : 0u)
            | (isPcmIdle(byte) ? uint64_t{1} << 32 : 0u);
    }
    return table;
}();

int flatIn(const uint8_t* bytes, size_t count)
{
    int n = 0;
    for (size_t i = 0; i < count; ++i) n += isFlat(bytes[i]);
    return n;
}

// Neighbouring PCM samples differ little; ADPCM codes jump about.
int32_t neighbourSum(const uint8_t* window)
{
    int32_t sum = 0;
    for (size_t i = 0; i + 1 < Window; ++i) {
        const int d = window[i] - window[i + 1];
        sum += d < 0 ? -d : d;
    }
    return sum;
}

// The neighbour statistic on the first window, at a multiple of 64 within the first 256 KiB,
// that is less than half flat bytes, else on the first window: PCM for a sum up to 40000.
VoxGuess statisticGuess(const std::vector<uint8_t>& bytes)
{
    const uint8_t* data = bytes.data();
    const size_t limit = std::min(bytes.size(), Span + Window - Step);
    int flat = flatIn(data, Window);
    size_t at = 0;
    for (;; at += Step) {
        if (flat < static_cast<int>(Window / 2)) break;
        if (at + Step >= Span || at + Step + Window > limit) {
            at = 0;
            break;
        }
        flat += flatIn(data + at + Window, Step) - flatIn(data + at, Step);
    }
    return neighbourSum(data + at) <= 40000 ? VoxGuess::Pcm : VoxGuess::Adpcm;
}

// What the excerpt's windows hold: which of them sound (less than half idle bytes), and the idle
// bytes of each kind over all of them.
struct Windows {
    std::vector<CodeStretch> stretches;
    std::vector<std::vector<bool>> sounding; // per stretch, per window
    int64_t soundingCount = 0;
    int64_t adpcmIdle = 0;
    int64_t pcmIdle = 0;
};

Windows windowsOf(const VoxExcerpt& excerpt)
{
    Windows w;
    w.stretches = excerpt.codeStretches();
    for (const CodeStretch& stretch : w.stretches) {
        const size_t count = stretch.size < stretch.lead + Window ? 0 : (stretch.size - stretch.lead) / Window;
        std::vector<bool> sounding(count);
        for (size_t k = 0; k < count; ++k) {
            const uint8_t* window = stretch.data + stretch.lead + k * Window;
            uint64_t counts = 0;
            for (size_t i = 0; i < Window; ++i) counts += IdleTable[window[i]];
            const int idle = static_cast<int>(counts & 0xFFFF);
            w.adpcmIdle += static_cast<int64_t>((counts >> 16) & 0xFFFF);
            w.pcmIdle += static_cast<int64_t>(counts >> 32);
            sounding[k] = idle < static_cast<int>(Window / 2);
            w.soundingCount += sounding[k];
        }
        w.sounding.push_back(std::move(sounding));
    }
    return w;
}

// The samples of the sounding windows at the predictor's limits, decoded under variant.
int64_t clampsIn(const Windows& w, AdpcmVariant variant)
{
    int64_t clamps = 0;
    std::vector<WindowLevels> levels;
    for (size_t s = 0; s < w.stretches.size(); ++s) {
        const std::vector<bool>& sounding = w.sounding[s];
        // Decoding stops after the last sounding window.
        size_t count = sounding.size();
        while (count > 0 && !sounding[count - 1]) --count;
        if (count == 0) continue;
        const CodeStretch& stretch = w.stretches[s];
        levels.resize(count);
        MeasureWindows(stretch.data, stretch.lead + count * Window, stretch.lead, variant, Window, levels.data());
        for (size_t k = 0; k < count; ++k)
            if (sounding[k]) clamps += levels[k].clamps;
    }
    return clamps;
}

} // namespace

VoxGuess judgeVox(const VoxExcerpt& excerpt)
{
    const std::vector<uint8_t>& start = excerpt.start;
    // Only bytes really read take part: a short file never tests as RIFF on stale contents.
    if (start.size() >= 4 && std::memcmp(start.data(), "RIFF", 4) == 0) return VoxGuess::Riff;
    if (start.size() < Window) return VoxGuess::Adpcm;
    const VoxGuess statistic = statisticGuess(start);
    const Windows w = windowsOf(excerpt);
    if (w.soundingCount == 0) {
        if (w.adpcmIdle > w.pcmIdle) return VoxGuess::Adpcm;
        if (w.pcmIdle > w.adpcmIdle) return VoxGuess::Pcm;
        return statistic;
    }
    // Real ADPCM sits at the limits well under 1% of the time under the reconstruction it was
    // made for (loud clipped speech 1.5-2.3%); PCM read as codes 8% and more under either. Codes
    // made for the other reconstruction may drift into the limits: both are tried, Dialogic's
    // first, which settles most ADPCM alone.
    const int64_t samples = w.soundingCount * 2 * static_cast<int64_t>(Window);
    const auto adpcm = [samples](int64_t clamps) { return clamps * 100 < samples * 4; };
    const int64_t dialogic = clampsIn(w, AdpcmVariant::Dialogic);
    if (adpcm(dialogic)) return VoxGuess::Adpcm;
    const int64_t clamps = std::min(dialogic, clampsIn(w, AdpcmVariant::Rounded));
    if (adpcm(clamps)) return VoxGuess::Adpcm;
    if (clamps * 100 > samples * 6) return VoxGuess::Pcm;
    return statistic;
}

VoxGuess guessVox(ByteFile& file, std::vector<uint8_t>& start)
{
    VoxExcerpt excerpt = VoxExcerpt::read(file);
    const VoxGuess guess = judgeVox(excerpt);
    start = std::move(excerpt.start);
    return guess;
}

Result classifyVox(const std::string& path, VoxGuess& guess)
{
    try {
        // "-" is standard input, as in the conversions.
        ByteFile file = path == StandardStream ? ByteFile::standardInput()
                                               : ByteFile::openExisting(path, ByteFile::Access::ReadOnly);
        std::vector<uint8_t> start;
        guess = guessVox(file, start);
        file.close();
    } catch (const EInOutError& error) {
        return FileError(error, path).result();
    }
    return Result::success();
}

} // namespace grisp

#include "ClassifyVox.h"

#include "ErrorSite.h"
#include "VoxExcerpt.h"

#include <algorithm>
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

// The bytes a quiet stretch of either kind is made of: PCM idles at 0x7F-0x81 (0x80 and the
// dither around it), ADPCM at 0x08 and 0x88 (the smallest steps up and down in turn); 0x00 is
// ADPCM's smallest steps too.
bool isPcmIdle(uint8_t byte)
{
    return byte == 0x7F || byte == 0x81;
}
bool isAdpcmIdle(uint8_t byte)
{
    return byte == 0x08 || byte == 0x88;
}
bool isIdle(uint8_t byte)
{
    return isPcmIdle(byte) || isAdpcmIdle(byte) || byte == 0x00 || byte == 0x80;
}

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

// What the excerpt's windows show.
struct Evidence {
    int64_t sounding = 0;    // windows less than half idle bytes
    int64_t clamps[2] = {};  // samples of those windows at the predictor's limits, per reconstruction
    int64_t adpcmIdle = 0;   // idle bytes of each kind over every window
    int64_t pcmIdle = 0;
};

void gather(const CodeStretch& stretch, Evidence& evidence)
{
    if (stretch.size < stretch.lead + Window) return;
    const size_t windows = (stretch.size - stretch.lead) / Window;
    std::vector<WindowLevels> levels[2];
    for (int v = 0; v < 2; ++v) {
        levels[v].resize(windows);
        MeasureWindows(stretch.data, stretch.size, stretch.lead, static_cast<AdpcmVariant>(v), Window,
                       levels[v].data());
    }
    for (size_t k = 0; k < windows; ++k) {
        const uint8_t* window = stretch.data + stretch.lead + k * Window;
        int idle = 0;
        for (size_t i = 0; i < Window; ++i) {
            idle += isIdle(window[i]);
            evidence.adpcmIdle += isAdpcmIdle(window[i]);
            evidence.pcmIdle += isPcmIdle(window[i]);
        }
        if (idle >= static_cast<int>(Window / 2)) continue;
        ++evidence.sounding;
        for (int v = 0; v < 2; ++v) evidence.clamps[v] += levels[v][k].clamps;
    }
}

} // namespace

VoxGuess judgeVox(const VoxExcerpt& excerpt)
{
    const std::vector<uint8_t>& start = excerpt.start;
    // Only bytes really read take part: a short file never tests as RIFF on stale contents.
    if (start.size() >= 4 && std::memcmp(start.data(), "RIFF", 4) == 0) return VoxGuess::Riff;
    if (start.size() < Window) return VoxGuess::Adpcm;
    const VoxGuess statistic = statisticGuess(start);
    Evidence evidence;
    for (const CodeStretch& stretch : excerpt.codeStretches()) gather(stretch, evidence);
    const int64_t samples = evidence.sounding * 2 * static_cast<int64_t>(Window);
    const int64_t clamps = std::min(evidence.clamps[0], evidence.clamps[1]);
    if (evidence.sounding == 0) {
        if (evidence.adpcmIdle > evidence.pcmIdle) return VoxGuess::Adpcm;
        if (evidence.pcmIdle > evidence.adpcmIdle) return VoxGuess::Pcm;
        return statistic;
    }
    // Real ADPCM sits at the limits well under 1% of the time (loud clipped speech 1.5-2.3%);
    // PCM read as codes 8% and more.
    if (clamps * 100 < samples * 4) return VoxGuess::Adpcm;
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
        ByteFile file = ByteFile::openExisting(path, ByteFile::Access::ReadOnly);
        std::vector<uint8_t> start;
        guess = guessVox(file, start);
        file.close();
    } catch (const EInOutError& error) {
        return ErrorSite(path).failure(error);
    }
    return Result::success();
}

} // namespace grisp

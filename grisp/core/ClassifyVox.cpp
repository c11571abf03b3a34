#include "ClassifyVox.h"

#include "FileError.h"
#include "GsmSignature.h"
#include "QuietWindow.h"
#include "ReadingCost.h"
#include "TextShare.h"
#include "VoxExcerpt.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace grisp {

namespace {

// Fewer bytes than this say too little of any kind: ADPCM, as the conversions take them.
constexpr size_t LeastJudged = 64;
// The windows the readings are costed in, and what a window costs at most: a byte of no kind.
constexpr size_t CostWindow = 512;
constexpr double NoKindBits = 8;
// A file whose cheapest reading costs more than this a byte is of no known kind: real sound of
// every kind costs at most about 7.3 (white noise), random and compressed bytes 8.
constexpr double UnknownBits = 7.65;
// Text: nearly all text bytes, and no reading that codes them as sound does (text read as PCM
// costs about 7.1 bits a byte, PCM sound 1-5 however far its level is from silence).
constexpr double TextShareOfText = 0.98;
constexpr double TextBits = 6;

// The ADPCM samples at the predictor's limits in the windows that sound, under both
// reconstructions, and those windows' samples.
struct Clamps {
    int64_t dialogic = 0;
    int64_t rounded = 0;
    int64_t samples = 0;
};

Clamps clampsIn(const std::vector<CodeStretch>& stretches)
{
    Clamps c;
    std::vector<WindowLevels> levels;
    for (const CodeStretch& s : stretches) {
        if (s.size < s.lead + MeasureWindow) continue;
        const size_t count = (s.size - s.lead) / MeasureWindow;
        levels.resize(count);
        for (const AdpcmVariant variant : {AdpcmVariant::Dialogic, AdpcmVariant::Rounded}) {
            MeasureWindows(s.data, s.lead + count * MeasureWindow, s.lead, variant, MeasureWindow, levels.data());
            for (size_t k = 0; k < count; ++k) {
                if (isQuietWindow(s.data + s.lead + k * MeasureWindow, MeasureWindow)) continue;
                (variant == AdpcmVariant::Dialogic ? c.dialogic : c.rounded) += levels[k].clamps;
                if (variant == AdpcmVariant::Dialogic) c.samples += 2 * static_cast<int64_t>(MeasureWindow);
            }
        }
    }
    return c;
}

// The bits the stretches cost under one reading, and the bytes costed.
double bitsUnder(Reading reading, const std::vector<CodeStretch>& stretches, size_t& bytes)
{
    double bits = 0;
    bytes = 0;
    for (const CodeStretch& s : stretches) {
        ReadingCost cost(reading);
        cost.lead(s.data, std::min(s.lead, s.size));
        for (size_t at = s.lead; at < s.size; at += CostWindow) {
            const size_t n = std::min(CostWindow, s.size - at);
            bits += std::min(cost.window(s.data + at, n), NoKindBits * static_cast<double>(n));
            bytes += n;
        }
    }
    return bits;
}

// The reading the bytes cost least under; of readings that cost alike, the first in this order.
VoxGuess cheapestReading(const std::vector<CodeStretch>& stretches, double& bitsPerByte)
{
    struct Candidate {
        VoxGuess guess;
        std::array<Reading, 2> readings;
        int count;
    };
    const Candidate candidates[] = {
        {VoxGuess::Pcm, {Reading::Pcm}, 1},
        {VoxGuess::Adpcm, {Reading::AdpcmDialogic, Reading::AdpcmRounded}, 2},
        {VoxGuess::Ulaw, {Reading::Ulaw}, 1},
        {VoxGuess::Alaw, {Reading::Alaw}, 1},
        {VoxGuess::Sln, {Reading::Sln}, 1},
    };
    VoxGuess best = VoxGuess::Unknown;
    double bestBits = 0;
    size_t bytes = 0;
    for (const Candidate& c : candidates) {
        for (int k = 0; k < c.count; ++k) {
            const double bits = bitsUnder(c.readings[k], stretches, bytes);
            if (best == VoxGuess::Unknown || bits < bestBits) {
                best = c.guess;
                bestBits = bits;
            }
        }
    }
    bitsPerByte = bytes ? bestBits / static_cast<double>(bytes) : 0;
    return best;
}

} // namespace

VoxGuess judgeVox(const VoxExcerpt& excerpt)
{
    const uint8_t* start = excerpt.start.data();
    const size_t judged = excerpt.judged;
    // Only bytes really read take part: a short file never tests as RIFF on stale contents.
    if (judged >= 4 && std::memcmp(start, "RIFF", 4) == 0) return VoxGuess::Riff;
    if (judged < LeastJudged) return VoxGuess::Adpcm;
    if (looksLikeGsm(start, judged)) return VoxGuess::Gsm;
    const std::vector<CodeStretch> stretches = excerpt.codeStretches();
    const Clamps clamps = clampsIn(stretches);
    if (clamps.samples > 0 && std::min(clamps.dialogic, clamps.rounded) * 100 < clamps.samples * 4)
        return VoxGuess::Adpcm;
    double bitsPerByte = 0;
    const VoxGuess cheapest = cheapestReading(stretches, bitsPerByte);
    if (bitsPerByte > UnknownBits) return VoxGuess::Unknown;
    if (bitsPerByte > TextBits && textShare(start, judged) > TextShareOfText) return VoxGuess::Unknown;
    return cheapest;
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
        return FileError(error, path).result();
    }
    return Result::success();
}

} // namespace grisp

#include "ClassifyVox.h"

#include "Conversions.h"
#include "FileError.h"
#include "GsmSignature.h"
#include "QuietWindow.h"
#include "ReadingCost.h"
#include "TextShare.h"
#include "VoxExcerpt.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

namespace grisp {

namespace {

// Fewer bytes than this say too little of any kind: ADPCM, as the conversions take them.
constexpr size_t LeastJudged = 64;
// The windows the readings are costed in, and what a window costs at most: a byte of no kind.
constexpr size_t CostWindow = 512;
// The windows costed at most, spread over the excerpt.
constexpr size_t MostCosted = 16;
constexpr double NoKindBits = 8;
// A file whose cheapest reading costs more than this a byte is of no known kind: real sound of
// every kind costs at most about 7.3 (white noise), random and compressed bytes 8.
constexpr double UnknownBits = 7.65;
// Text: nearly all text bytes, and no reading that codes them as sound does (text read as PCM
// costs about 7.1 bits a byte, PCM sound 1-5 however far its level is from silence).
constexpr double TextShareOfText = 0.98;
constexpr double TextBits = 6;
// What a window of one coding's digital silence costs the other readings.
constexpr double SilenceBits = 8;

struct Clamps {
    int64_t clamps = 0;
    int64_t samples = 0;
};

// The ADPCM samples at the predictor's limits under variant in the windows that sound, and
// those windows' samples.
Clamps clampsIn(const std::vector<CodeStretch>& stretches, AdpcmVariant variant)
{
    Clamps c;
    std::vector<WindowLevels> levels;
    for (const CodeStretch& s : stretches) {
        if (s.size < s.lead + MeasureWindow) continue;
        const size_t count = (s.size - s.lead) / MeasureWindow;
        levels.resize(count);
        MeasureWindows(s.data, s.lead + count * MeasureWindow, s.lead, variant, MeasureWindow, levels.data());
        for (size_t k = 0; k < count; ++k) {
            if (isQuietWindow(s.data + s.lead + k * MeasureWindow, MeasureWindow)) continue;
            c.clamps += levels[k].clamps;
            c.samples += 2 * static_cast<int64_t>(MeasureWindow);
        }
    }
    return c;
}

// Whether the codes sit at the limits as real ADPCM does, under Dialogic's reconstruction or
// (codes made for it may drift into the limits read Dialogic's way) the rounded one.
bool clampsLikeAdpcm(const std::vector<CodeStretch>& stretches)
{
    for (const AdpcmVariant variant : {AdpcmVariant::Dialogic, AdpcmVariant::Rounded}) {
        const Clamps c = clampsIn(stretches, variant);
        if (c.samples == 0) return false;
        if (c.clamps * 100 < c.samples * 4) return true;
    }
    return false;
}

// Digital silence, a window of one coding's silence bytes alone, is that coding's: every reading
// predicts it alike. PCM's is 0x80, mu-law's 0xFF and 0x7F, A-law's 0xD5 and 0x55, 16-bit
// linear's 0x00, ADPCM's its smallest steps 0x08 and 0x88.
std::optional<Reading> silenceOf(const uint8_t* bytes, size_t size)
{
    struct Silence {
        Reading reading;
        uint8_t first, second;
    };
    constexpr Silence silences[] = {
        {Reading::Pcm, 0x80, 0x80},  {Reading::Ulaw, 0xFF, 0x7F},          {Reading::Alaw, 0xD5, 0x55},
        {Reading::Sln, 0x00, 0x00}, {Reading::AdpcmDialogic, 0x08, 0x88},
    };
    for (const Silence& s : silences)
        if (std::all_of(bytes, bytes + size, [&](uint8_t b) { return b == s.first || b == s.second; })) return s.reading;
    return std::nullopt;
}

// Whether the bytes hold one 16-bit level: all but one in 32 equal to the one two before.
bool steadyLevel(const uint8_t* bytes, size_t size)
{
    size_t differ = 0;
    for (size_t k = 2; k < size; ++k) differ += bytes[k] != bytes[k - 2];
    return differ * 32 <= size;
}

// The bits the stretches cost under one reading, and the bytes costed.
double bitsUnder(Reading reading, const std::vector<CodeStretch>& stretches, size_t& bytes)
{
    const auto same = [](Reading a, Reading b) {
        const auto adpcm = [](Reading r) { return r == Reading::AdpcmDialogic || r == Reading::AdpcmRounded; };
        return a == b || (adpcm(a) && adpcm(b));
    };
    // Of many windows every stride-th is costed (the others only decoded, so the state and the
    // samples before the next stay real): enough to tell the kinds apart, at a bounded cost.
    size_t windows = 0;
    for (const CodeStretch& s : stretches)
        if (s.size > s.lead) windows += (s.size - s.lead + CostWindow - 1) / CostWindow;
    const size_t stride = (windows + MostCosted - 1) / MostCosted;
    size_t index = 0;
    double bits = 0;
    bytes = 0;
    for (const CodeStretch& s : stretches) {
        ReadingCost cost(reading);
        cost.lead(s.data, std::min(s.lead, s.size));
        for (size_t at = s.lead; at < s.size; at += CostWindow) {
            const uint8_t* window = s.data + at;
            const size_t n = std::min(CostWindow, s.size - at);
            if (index++ % std::max<size_t>(stride, 1) != 0) {
                cost.lead(window, n);
                continue;
            }
            const auto total = static_cast<double>(n);
            double b = std::min(cost.window(window, n), NoKindBits * total);
            if (const std::optional<Reading> silence = silenceOf(window, n))
                b = same(*silence, reading) ? 0 : SilenceBits;
            // A tone that repeats byte for byte is not 16-bit sound: its low byte would carry the
            // source's noise. A steady 16-bit level repeats too, and is.
            else if (reading == Reading::Sln && repeatPeriod(window, n) > 0 && !steadyLevel(window, n))
                b = NoKindBits * total;
            bits += b;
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
    double bits[std::size(candidates)] = {};
    size_t bytes = 0;
    double least = 0;
    for (size_t c = 0; c < std::size(candidates); ++c) {
        for (int k = 0; k < candidates[c].count; ++k) {
            const double b = bitsUnder(candidates[c].readings[k], stretches, bytes);
            bits[c] = k == 0 ? b : std::min(bits[c], b);
        }
        least = c == 0 ? bits[c] : std::min(least, bits[c]);
    }
    // Of readings that cost alike, the first.
    size_t chosen = 0;
    while (bits[chosen] > least) ++chosen;
    const VoxGuess best = candidates[chosen].guess;
    const double bestBits = bits[chosen];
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
    if (clampsLikeAdpcm(stretches)) return VoxGuess::Adpcm;
    double bitsPerByte = 0;
    const VoxGuess cheapest = cheapestReading(stretches, bitsPerByte);
    if (bitsPerByte > UnknownBits) return VoxGuess::Unknown;
    if (bitsPerByte > TextBits && textShare(start, judged) > TextShareOfText) return VoxGuess::Unknown;
    return cheapest;
}

VoxGuess guessVox(ByteFile& file, std::vector<uint8_t>& start, AdpcmVariant* variant)
{
    VoxExcerpt excerpt = VoxExcerpt::read(file);
    const VoxGuess guess = judgeVox(excerpt);
    if (variant && guess == VoxGuess::Adpcm) {
        const std::vector<CodeStretch> stretches = excerpt.variantStretches();
        *variant = ChooseVariant(stretches.data(), stretches.size());
    }
    start = std::move(excerpt.start);
    return guess;
}

Result classifyVox(const std::string& path, VoxGuess& guess, AdpcmVariant* variant)
{
    ByteFile file;
    try {
        // "-" is standard input, as in the conversions.
        file = path == StandardStream ? ByteFile::standardInput()
                                      : ByteFile::openExisting(path, ByteFile::Access::ReadOnly);
    } catch (const EInOutError& error) {
        return openFailure(error, path);
    }
    try {
        std::vector<uint8_t> start;
        AdpcmVariant chosen = AdpcmVariant::Dialogic;
        guess = guessVox(file, start, variant ? &chosen : nullptr);
        if (variant) *variant = chosen;
        file.close();
    } catch (const EInOutError& error) {
        // A folder opens, and its first read says what it is: a file that could not be opened.
        return FileError(error, path, error.systemError() == EISDIR).result();
    }
    return Result::success();
}

} // namespace grisp

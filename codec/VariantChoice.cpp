#include "VariantChoice.h"

#include <algorithm>
#include <vector>

namespace grisp {

void MeasureWindows(const uint8_t* data, size_t size, size_t lead, AdpcmVariant variant, size_t window,
                    WindowLevels* out)
{
    // The 16-bit samples are (predictor - 2048) * 16: 0 and 4095 come out as these.
    constexpr int16_t Lowest = (0 - 2048) * 16;
    constexpr int16_t Highest = (4095 - 2048) * 16;
    constexpr size_t Block = 1024;
    int16_t samples[2 * Block];
    AdpcmState state;
    lead = std::min(lead, size);
    for (size_t at = 0; at < lead; at += Block) {
        const size_t n = std::min(Block, lead - at);
        DecodeBlock16(data + at, samples, state, static_cast<int32_t>(n), variant);
    }
    // Windows are decoded in blocks of at most Block bytes.
    for (size_t at = lead; at + window <= size; at += window) {
        // Local sums in plain loops, which the compiler vectorises.
        int32_t clamps = 0;
        int32_t sum = 0;
        for (size_t part = 0; part < window; part += Block) {
            const size_t n = std::min(Block, window - part);
            DecodeBlock16(data + at + part, samples, state, static_cast<int32_t>(n), variant);
            // Whole blocks are the rule: a loop of known length, which the compiler unrolls.
            const auto add = [&](size_t count) {
                for (size_t k = 0; k < count; ++k) {
                    const int32_t sample = samples[k];
                    clamps += (sample == Lowest) | (sample == Highest);
                    sum += sample >> 4; // exact: the samples are multiples of 16
                }
            };
            if (n == Block)
                add(2 * Block);
            else
                add(2 * n);
        }
        *out++ = WindowLevels{clamps, sum};
    }
}

namespace {

// The level is followed in short parts, each the sum of 2 * partBytes samples (a sixteenth of
// the window, or 32 bytes) ... and weighed over the parts of two windows with a triangle, every
// window. A plain mean over a window lets a low tone through by the part of a period it cuts off
// (a 100 Hz tone moves a 1024-sample mean by a sixth of its amplitude), enough to hide a slow
// drift; the triangle lets a tone through far less, and a drift passes either way.
size_t partBytesOf(size_t window)
{
    return std::min<size_t>(32, window / 16);
}

} // namespace

size_t LevelWindowFor(size_t bytes)
{
    // Less sound holds fewer windows: shorter ones still give the spread enough of them.
    if (bytes < 8 * 1024) return LevelWindow / 8;
    if (bytes < 64 * 1024) return LevelWindow / 2;
    return LevelWindow;
}

namespace {

struct Spreads {
    double dialogic = 0;
    double rounded = 0;
};

// The spread under both reconstructions at once: which levels count depends on both.
Spreads levelSpreads(const CodeStretch* stretches, size_t count, size_t window)
{
    const size_t PartBytes = partBytesOf(window);
    const size_t LevelParts = 2 * window / PartBytes;
    const size_t LevelStep = LevelParts / 2;
    Spreads spreads;
    std::vector<WindowLevels> parts[2];
    std::vector<double> levels[2];
    std::vector<size_t> quiet;
    for (size_t s = 0; s < count; ++s) {
        const CodeStretch& stretch = stretches[s];
        if (stretch.size < stretch.lead + 2 * window) continue;
        const size_t partCount = (stretch.size - stretch.lead) / PartBytes;
        for (int v = 0; v < 2; ++v) {
            parts[v].resize(partCount);
            MeasureWindows(stretch.data, stretch.size, stretch.lead, v == 0 ? AdpcmVariant::Dialogic : AdpcmVariant::Rounded,
                           PartBytes, parts[v].data());
            levels[v].clear();
        }
        // The bytes of each part whose two codes are both of the smallest magnitude (0 or 8).
        quiet.resize(partCount);
        for (size_t p = 0; p < partCount; ++p) {
            const uint8_t* bytes = stretch.data + stretch.lead + p * PartBytes;
            size_t n = 0;
            for (size_t k = 0; k < PartBytes; ++k) n += (bytes[k] & 0x77) == 0;
            quiet[p] = n;
        }
        for (size_t at = 0; at + LevelParts <= partCount; at += LevelStep) {
            // A level of quiet codes (three quarters of its bytes) is left out. Such codes decode
            // alike both ways, so a quiet level tells nothing of a drift, but where the sound has
            // an offset (a DC shift that starts and stops with the speech) the quiet levels sit
            // away from the sounding ones, and that step, which both reconstructions share, makes
            // the spread follow how the drift happens to lie against it.
            size_t quietBytes = 0;
            int64_t clamps[2] = {};
            for (size_t k = 0; k < LevelParts; ++k) {
                quietBytes += quiet[at + k];
                clamps[0] += parts[0][at + k].clamps;
                clamps[1] += parts[1][at + k].clamps;
            }
            if (4 * quietBytes >= 3 * LevelParts * PartBytes) continue;
            // A level at a limit under both reconstructions is left out too: there the codes are
            // not what either was made for (other bytes before the ADPCM, decoded as codes) or
            // the limits hold both alike, and its level, far from the others, would outweigh them.
            if (clamps[0] > 0 && clamps[1] > 0) continue;
            for (int v = 0; v < 2; ++v) {
                int64_t level = 0;
                for (size_t k = 0; k < LevelParts; ++k) {
                    const auto weight = static_cast<int64_t>(std::min(k + 1, LevelParts - k));
                    level += weight * parts[v][at + k].sum;
                }
                levels[v].push_back(static_cast<double>(level));
            }
        }
        if (levels[0].empty()) continue;
        for (int v = 0; v < 2; ++v) {
            double sum = 0;
            double squares = 0;
            for (const double level : levels[v]) {
                sum += level;
                squares += level * level;
            }
            (v == 0 ? spreads.dialogic : spreads.rounded) += squares - sum * sum / static_cast<double>(levels[v].size());
        }
    }
    return spreads;
}

} // namespace

double LevelSpread(const CodeStretch* stretches, size_t count, AdpcmVariant variant, size_t window)
{
    const Spreads spreads = levelSpreads(stretches, count, window);
    return variant == AdpcmVariant::Rounded ? spreads.rounded : spreads.dialogic;
}

AdpcmVariant ChooseVariant(const CodeStretch* stretches, size_t count)
{
    size_t bytes = 0;
    for (size_t s = 0; s < count; ++s) bytes += stretches[s].size - std::min(stretches[s].lead, stretches[s].size);
    const Spreads spreads = levelSpreads(stretches, count, LevelWindowFor(bytes));
    return spreads.rounded < spreads.dialogic ? AdpcmVariant::Rounded : AdpcmVariant::Dialogic;
}

AdpcmVariant ChooseVariant(const uint8_t* data, size_t size)
{
    const CodeStretch whole{data, size, 0};
    return ChooseVariant(&whole, 1);
}

} // namespace grisp

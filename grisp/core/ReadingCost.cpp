#include "ReadingCost.h"

#include "ALaw.h"
#include "MuLaw.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace grisp {

namespace {

// Beyond any 16-bit sample: the open end of a code at either end of the scale.
constexpr float Beyond = 1e9f;
// A window's mean this far from silence costs one nat.
constexpr double LevelScale = 4096;
// No code is taken as less likely than this, so one glitch does not outweigh a window.
constexpr double LeastChance = 1e-9;
// The samples the predictor is fitted to at a time.
constexpr size_t FitSamples = 64;
// How fast the residual's spread is followed from sample to sample.
constexpr double SpreadFollow = 1.0 / 16;

// A coding of one byte per sample: each byte's level and the range of values it stands for (up to
// halfway to the neighbouring levels; two bytes of one level, G.711's two zeros, share its range
// at the level itself).
struct ByteCoding {
    std::array<float, 256> level{}, low{}, high{};

    template <class Level> static ByteCoding of(Level levelOf)
    {
        ByteCoding coding;
        std::array<int, 256> order{};
        for (int b = 0; b < 256; ++b) {
            order[b] = b;
            coding.level[b] = static_cast<float>(levelOf(static_cast<uint8_t>(b)));
        }
        // Of mu-law's two zeros, the positive one (top bit set) is above.
        const auto below = [&](int a, int b) {
            if (coding.level[a] != coding.level[b]) return coding.level[a] < coding.level[b];
            return (a & 0x80) < (b & 0x80);
        };
        std::sort(order.begin(), order.end(), below);
        for (int k = 0; k < 256; ++k) {
            const int b = order[k];
            coding.low[b] = k == 0 ? -Beyond : (coding.level[order[k - 1]] + coding.level[b]) / 2;
            coding.high[b] = k == 255 ? Beyond : (coding.level[b] + coding.level[order[k + 1]]) / 2;
        }
        return coding;
    }
};

const ByteCoding& pcmCoding()
{
    static const ByteCoding coding = ByteCoding::of([](uint8_t b) { return (b - 128) * 256; });
    return coding;
}
const ByteCoding& mulawCoding()
{
    static const ByteCoding coding = ByteCoding::of([](uint8_t b) { return MuLawToLinear[b]; });
    return coding;
}
const ByteCoding& alawCoding()
{
    static const ByteCoding coding = ByteCoding::of([](uint8_t b) { return ALawToLinear[b]; });
    return coding;
}

// The chance that a Laplace residual of spread b about the prediction falls in [low, high].
double chanceIn(double low, double high, double b)
{
    if (low >= 0) return 0.5 * (std::exp(-low / b) - std::exp(-high / b));
    if (high <= 0) return 0.5 * (std::exp(high / b) - std::exp(low / b));
    return 1 - 0.5 * std::exp(low / b) - 0.5 * std::exp(-high / b);
}

} // namespace

size_t repeatPeriod(const uint8_t* bytes, size_t size)
{
    constexpr size_t Longest = 128;
    const size_t most = size / 8; // the bytes that may differ
    for (size_t lag = 1; lag <= Longest && 2 * lag <= size; ++lag) {
        size_t differ = 0;
        for (size_t k = lag; k < size && differ <= most; ++k) differ += bytes[k] != bytes[k - lag];
        if (differ <= most) return lag;
    }
    return 0;
}

ReadingCost::ReadingCost(Reading reading) : reading_(reading) {}

void ReadingCost::decode(const uint8_t* bytes, size_t size)
{
    samples_.clear();
    low_.clear();
    high_.clear();
    const auto put = [this](float level, float low, float high) {
        samples_.push_back(level);
        low_.push_back(low);
        high_.push_back(high);
    };
    const auto byteCoded = [&](const ByteCoding& coding) {
        for (size_t k = 0; k < size; ++k) put(coding.level[bytes[k]], coding.low[bytes[k]], coding.high[bytes[k]]);
    };
    switch (reading_) {
    case Reading::Pcm: byteCoded(pcmCoding()); break;
    case Reading::Ulaw: byteCoded(mulawCoding()); break;
    case Reading::Alaw: byteCoded(alawCoding()); break;
    case Reading::Sln:
        for (size_t k = 0; k + 1 < size; k += 2) {
            const auto level = static_cast<float>(static_cast<int16_t>(bytes[k] | bytes[k + 1] << 8));
            put(level, level - 0.5f, level + 0.5f);
        }
        break;
    case Reading::AdpcmDialogic:
    case Reading::AdpcmRounded: {
        const bool rounded = reading_ == Reading::AdpcmRounded;
        for (size_t k = 0; k < 2 * size; ++k) {
            const int code = k % 2 ? bytes[k / 2] & 0x0F : bytes[k / 2] >> 4;
            const int32_t s = StepTable[state_.stepIndex];
            const int m = code & 7;
            int32_t d;
            if (rounded)
                d = (2 * m + 1) * s / 8;
            else
                d = s / 8 + (m & 1 ? s / 4 : 0) + (m & 2 ? s / 2 : 0) + (m & 4 ? s : 0);
            // The encoders take magnitude m for a difference in [m s / 4, (m + 1) s / 4).
            const float from = static_cast<float>(16 * m * s) / 4;
            const float to = m == 7 ? Beyond : static_cast<float>(16 * (m + 1) * s) / 4;
            const auto centre = static_cast<float>(16 * (state_.predictor - 2048));
            int32_t p = state_.predictor + ((code & 8) ? -d : d);
            if (p <= 0 || p >= 4095) ++clamps_;
            p = std::clamp(p, 0, 4095);
            state_.predictor = p;
            state_.stepIndex = std::clamp(state_.stepIndex + IndexTable[m], 0, 48);
            const auto level = static_cast<float>(16 * (p - 2048));
            if (code & 8)
                put(level, centre - to, centre - from);
            else
                put(level, centre + from, centre + to);
        }
        break;
    }
    }
}

void ReadingCost::lead(const uint8_t* bytes, size_t size)
{
    decode(bytes, size);
    const size_t n = samples_.size();
    if (n >= 2) history_[0] = samples_[n - 2];
    if (n >= 1) history_[1] = samples_[n - 1];
    clamps_ = 0;
}

double ReadingCost::window(const uint8_t* bytes, size_t size)
{
    decode(bytes, size);
    const size_t n = samples_.size();
    if (n == 0) return 0;
    // The two samples before each one, the window's own before the history runs out.
    const auto before = [&](size_t k, size_t back) {
        return k >= back ? static_cast<double>(samples_[k - back]) : static_cast<double>(history_[2 + k - back]);
    };
    double mean = 0;
    for (size_t k = 0; k < n; ++k) mean += samples_[k];
    mean /= static_cast<double>(n);
    double nats = std::abs(mean) / LevelScale;
    // The predictor is fitted to short blocks, so it follows the sound as it changes.
    for (size_t from = 0; from < n; from += FitSamples) {
        const size_t to = std::min(n, from + FitSamples);
        double r11 = 0, r22 = 0, r12 = 0, c1 = 0, c2 = 0;
        for (size_t k = from; k < to; ++k) {
            const double x = samples_[k], x1 = before(k, 1), x2 = before(k, 2);
            r11 += x1 * x1;
            r22 += x2 * x2;
            r12 += x1 * x2;
            c1 += x * x1;
            c2 += x * x2;
        }
        double a1 = 0, a2 = 0;
        const double det = r11 * r22 - r12 * r12;
        if (det > 1e-9 * (r11 * r22 + 1)) {
            a1 = (c1 * r22 - c2 * r12) / det;
            a2 = (c2 * r11 - c1 * r12) / det;
        } else if (r11 > 0) {
            a1 = c1 / r11;
        }
        double spread = 0;
        for (size_t k = from; k < to; ++k) spread += std::abs(samples_[k] - (a1 * before(k, 1) + a2 * before(k, 2)));
        spread /= static_cast<double>(to - from);
        // The spread follows the residual as the sound gets louder and quieter within the block.
        double local = spread;
        for (size_t k = from; k < to; ++k) {
            const double predicted = a1 * before(k, 1) + a2 * before(k, 2);
            const double chance = chanceIn(low_[k] - predicted, high_[k] - predicted, std::max(local, 1.0));
            nats -= std::log(std::max(chance, LeastChance));
            local += (std::abs(samples_[k] - predicted) - local) * SpreadFollow;
        }
    }
    if (n >= 2) history_[0] = samples_[n - 2];
    history_[1] = samples_[n - 1];
    return nats / std::log(2.0);
}

} // namespace grisp

/*
 * Keeps running totals of a sample stream and turns them into levels only on request. Both public
 * add overloads bring their samples to doubles and pass them to the private one, which also fills
 * the current stretch; endStretch judges a full stretch and empties it. levels() changes no state,
 * so it may be called midway and more samples added after it.
 */
#include "SoundLevels.h"

#include <algorithm>
#include <cmath>

namespace grisp {

namespace {

std::optional<double> dbfs(double value)
{
    if (!(value > 0)) return std::nullopt;
    return 20 * std::log10(value);
}

// Whether a stretch of count samples whose squares sum to squares is below the silence level: a
// mean square below 10^(dB / 10).
bool silentStretch(double squares, uint64_t count)
{
    // At -50 dB the bound is a mean square of 10^-5, an RMS near 104 steps of 16 bits.
    return count > 0 && squares / static_cast<double>(count) < std::pow(10.0, SoundLevels::SilenceDbfs / 10);
}

} // namespace

// A rate of 8000 gives 160 samples and 11025 gives 220, the fraction dropped. At least 1, because
// add() counts before it compares and would never meet 0.
SoundLevels::SoundLevels(int32_t rate, double lowest, double highest)
    : lowest_(lowest), highest_(highest),
      stretchLength_(std::max<uint64_t>(1, static_cast<uint64_t>(std::max(rate, 1)) * StretchMilliseconds / 1000))
{
}

inline void SoundLevels::add(double sample)
{
    ++samples_;
    sum_ += sample;
    const double square = sample * sample;
    squares_ += square;
    peak_ = std::max(peak_, std::abs(sample));
    if (sample <= lowest_ || sample >= highest_) ++clipped_;
    stretchSquares_ += square;
    if (++inStretch_ == stretchLength_) endStretch();
}

void SoundLevels::endStretch()
{
    if (silentStretch(stretchSquares_, inStretch_)) silentSamples_ += inStretch_;
    inStretch_ = 0;
    stretchSquares_ = 0;
}

void SoundLevels::add(const int16_t* samples, size_t count)
{
    for (size_t i = 0; i < count; ++i) add(samples[i] / 32768.0);
}

void SoundLevels::add(const float* samples, size_t count)
{
    for (size_t i = 0; i < count; ++i) add(static_cast<double>(samples[i]));
}

Levels SoundLevels::levels() const
{
    Levels levels;
    levels.samples = samples_;
    if (samples_ == 0) return levels;
    const double n = static_cast<double>(samples_);
    levels.peakDbfs = dbfs(peak_);
    levels.rmsDbfs = dbfs(std::sqrt(squares_ / n));
    levels.dc = sum_ / n;
    levels.clipped = static_cast<double>(clipped_) / n;
    const uint64_t silent = silentSamples_ + (silentStretch(stretchSquares_, inStretch_) ? inStretch_ : 0);
    levels.silent = static_cast<double>(silent) / n;
    return levels;
}

} // namespace grisp

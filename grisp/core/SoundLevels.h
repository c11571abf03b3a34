// The levels of a stream of samples as sox's stats effect measures them, with full scale 1 (a
// 16-bit sample s is s / 32768): the peak and the RMS level in dBFS, the DC offset, the share of
// samples at the scale's ends (the sound clipped there), and the share of 20 ms stretches quieter
// than -50 dBFS (silence, for a telephony recording: line noise stays below it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace grisp {

struct Levels {
    uint64_t samples = 0;
    std::optional<double> peakDbfs; // nothing where every sample is 0 (minus infinity)
    std::optional<double> rmsDbfs;
    double dc = 0;      // the mean sample
    double clipped = 0; // share of the samples at either end of the scale
    double silent = 0;  // share of the samples in silent stretches
};

class SoundLevels {
public:
    // rate: samples per second, for the length of a stretch; lowest and highest: the ends of the
    // scale the samples come from, at full scale 1 (for 16-bit samples -1 and 32767 / 32768).
    SoundLevels(int32_t rate, double lowest, double highest);

    void add(const int16_t* samples, size_t count);
    void add(const float* samples, size_t count);
    // The levels of everything added; a stretch cut short by the end counts as one.
    Levels levels() const;

    static constexpr double SilenceDbfs = -50;
    static constexpr int StretchMilliseconds = 20;

private:
    void add(double sample);
    void endStretch();

    double lowest_, highest_;
    uint64_t stretchLength_;
    uint64_t samples_ = 0;
    double sum_ = 0, squares_ = 0;
    double peak_ = 0;
    uint64_t clipped_ = 0;
    uint64_t inStretch_ = 0;
    double stretchSquares_ = 0;
    uint64_t silentSamples_ = 0;
};

} // namespace grisp

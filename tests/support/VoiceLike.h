// Speech-like 8-bit sound for the codec tests and benchmarks, in plain C++ (no Qt, no test
// framework), so the codec-only build and the benchmarks can use it too.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace testsignals {

// A drifting pitch with harmonics under a syllable envelope, some noise; the same for a seed.
inline std::vector<uint8_t> voiceLike(size_t n, uint32_t seed = 3)
{
    std::vector<uint8_t> v(n);
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 1.5);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 8000.0;
        phase += 2 * M_PI * (120.0 + 40.0 * std::sin(2 * M_PI * 0.7 * t)) / 8000.0;
        const double envelope = std::fmax(0.0, std::sin(2 * M_PI * 3.1 * t));
        const double voice = std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.3 * std::sin(3 * phase + 1);
        v[i] = static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, 128.0 + 60.0 * envelope * voice + noise(random)))));
    }
    return v;
}

} // namespace testsignals

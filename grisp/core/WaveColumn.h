// One pixel column of a waveform drawing, and how the samples of a file are shared out among the
// columns.
#pragma once

#include <algorithm>
#include <cstdint>

namespace grisp {

// The lowest and highest 8-bit drawing level of the samples a column spans, and whether one of
// them is at the limit of the scale (0 or 255), where the sound clips.
struct WaveColumn {
    uint8_t low = 128;
    uint8_t high = 128;
    bool clipped = false;
    bool empty = true; // a column past the end (a file shorter than the view is wide draws fully)

    void add(uint8_t level)
    {
        if (empty) {
            low = high = level;
            empty = false;
        } else {
            low = std::min(low, level);
            high = std::max(high, level);
        }
        if (level == 0 || level == 255) clipped = true;
    }
    void add(const WaveColumn& part)
    {
        if (part.empty) return;
        add(part.low);
        add(part.high);
        clipped = clipped || part.clipped;
    }
};

// The first of n samples that column c of width columns spans.
inline int64_t columnStart(int64_t c, int64_t n, int width)
{
    return c * n / width;
}

// The samples column c of width spans, from columnStart up to the next column's start, at least
// one while samples are left: every sample is in a column and a short file still spans the whole
// width.
struct ColumnSpan {
    int64_t from;
    int64_t to;
};
inline ColumnSpan columnSpan(int64_t c, int64_t n, int width)
{
    const int64_t from = columnStart(c, n, width);
    return {from, std::min(std::max(columnStart(c + 1, n, width), from + 1), n)};
}

} // namespace grisp

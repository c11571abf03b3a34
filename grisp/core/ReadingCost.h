// What a stretch of bytes costs, in bits, under one reading: a coding the bytes might be in.
//
// The bytes are decoded to a signal; each sample is predicted from the two before it by a line
// fitted to the window, and a code's chance is the chance that a residual of the window's own
// (Laplace) spread falls in the range of values the code stands for. Bytes read the way they were
// coded cost few bits: sound is predictable, and each code covers the range the sound really had.
// Read another way they decode to jumps no predictor follows and cost about 8 bits a byte or more,
// which is what bytes of no kind cost under every reading. A window also pays for its level (its
// mean's distance from silence), so digital silence, which every reading predicts alike, is the
// silence of the reading whose silence those bytes are.
#pragma once

#include "Adpcm.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace grisp {

enum class Reading : uint8_t { Pcm, Ulaw, Alaw, Sln, AdpcmDialogic, AdpcmRounded };
constexpr int ReadingCount = 6;

// The shortest period, up to 128 bytes, at which seven bytes in eight equal the one a period back
// (0 if none): a tone from a synthesiser coded without dither, or digital silence (period 1 or 2).
size_t repeatPeriod(const uint8_t* bytes, size_t size);

class ReadingCost {
public:
    explicit ReadingCost(Reading reading);

    // Brings the decoder in step over bytes whose cost is not counted (a stretch from the middle
    // of a file starts from an unknown ADPCM state).
    void lead(const uint8_t* bytes, size_t size);

    // The bits of one window, its level included; decoding goes on from its end.
    double window(const uint8_t* bytes, size_t size);

    // The samples so far at the ADPCM predictor's limits (0 for the other readings).
    int64_t clamps() const { return clamps_; }

private:
    void decode(const uint8_t* bytes, size_t size);

    Reading reading_;
    AdpcmState state_;
    int64_t clamps_ = 0;
    float history_[2] = {0, 0}; // the two samples before the window
    // The window's samples and, per sample, the range of values its code stands for.
    std::vector<float> samples_, low_, high_;
};

} // namespace grisp

// Dialogic (OKI) 4-bit ADPCM with this program's 8-bit sample conventions, under Dialogic's own
// reconstruction of a code or the rounded one other tools use.
//
// The predictor is a 12-bit value kept in 0..4095 with 2048 as silence. An 8-bit unsigned
// sample enters the encoder multiplied by 16 and leaves the decoder as predictor / 16, so both
// ends are 8-bit unsigned samples (128 = silence). Two codes share a byte, the earlier sample
// in the high nibble. The codec keeps no state of its own and never allocates: every call gets
// the stream's state by reference, so a stream may be coded in blocks of any size.
#pragma once

#include <cstdint>

namespace grisp {

// How a code's difference is rebuilt from the step size. Dialogic's algorithm, the default, sums
// the truncated terms s/8 + s/4 + s/2 + s of the magnitude bits; other tools (sox, libsndfile)
// take (2m + 1) * s / 8 for magnitude m. Files coded one way drift in level when decoded the other.
enum class AdpcmVariant : uint8_t { Dialogic, Rounded };

struct AdpcmState {
    int32_t predictor = 2048;
    int32_t stepIndex = 0;
};

// 49 step sizes, indexed by the step index. Defined here so the codec's tables are built from
// them at compile time.
inline constexpr uint16_t StepTable[49] = {
    16,  17,  19,  21,  23,  25,  28,  31,  34,  37,  41,  45,   50,   55,   60,   66,   73,
    80,  88,  97,  107, 118, 130, 143, 157, 173, 190, 209, 230,  253,  279,  307,  337,  371,
    408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};
// Step-index change, indexed by the three magnitude bits of a code.
inline constexpr int32_t IndexTable[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// Decodes count bytes from source into 2 * count samples at destination.
void DecodeBlock(const uint8_t* source, uint8_t* destination, int32_t& stepIndex, int32_t& predictor,
                 int32_t count);
// Encodes count samples from source into count / 2 bytes at destination; an odd last sample is
// ignored and leaves the state untouched.
void EncodeBlock(const uint8_t* source, uint8_t* destination, int32_t& stepIndex, int32_t& predictor,
                 int32_t count);
// Encodes two independent streams of count samples each, as EncodeBlock would encode each of
// them, in well under twice the time of one.
void EncodeBlockPair(const uint8_t* firstSource, uint8_t* firstDestination, AdpcmState& first,
                     const uint8_t* secondSource, uint8_t* secondDestination, AdpcmState& second, int32_t count);
// Encodes one 12-bit value and returns its 4-bit code.
int EncodeSample(int32_t value, AdpcmState& state);

inline void DecodeBlock(const uint8_t* source, uint8_t* destination, AdpcmState& state, int32_t count)
{
    DecodeBlock(source, destination, state.stepIndex, state.predictor, count);
}
inline void EncodeBlock(const uint8_t* source, uint8_t* destination, AdpcmState& state, int32_t count)
{
    EncodeBlock(source, destination, state.stepIndex, state.predictor, count);
}

// The same codec under either reconstruction; AdpcmVariant::Dialogic is the functions above.
void DecodeBlock(const uint8_t* source, uint8_t* destination, AdpcmState& state, int32_t count,
                 AdpcmVariant variant);
// Decodes to 16-bit signed samples, the decoder's full 12 bits: (predictor - 2048) * 16.
void DecodeBlock16(const uint8_t* source, int16_t* destination, AdpcmState& state, int32_t count,
                   AdpcmVariant variant);
// Dialogic's encoder subtracts the step, its half and its quarter in turn; the rounded one takes
// the code whose rebuilt difference lies nearest the one wanted. Both track their own decoder.
void EncodeBlock(const uint8_t* source, uint8_t* destination, AdpcmState& state, int32_t count,
                 AdpcmVariant variant);
void EncodeBlockPair(const uint8_t* firstSource, uint8_t* firstDestination, AdpcmState& first,
                     const uint8_t* secondSource, uint8_t* secondDestination, AdpcmState& second, int32_t count,
                     AdpcmVariant variant);
int EncodeSample(int32_t value, AdpcmState& state, AdpcmVariant variant);

// The encoder fed the predictor's full resolution: 12-bit samples in 0..4095 (2048 = silence),
// count of them into count / 2 bytes; an odd last sample is ignored, as in EncodeBlock. An 8-bit
// sample s gives the same codes here as 16 * s does.
void EncodeBlock12(const uint16_t* source, uint8_t* destination, AdpcmState& state, int32_t count,
                   AdpcmVariant variant);
void EncodeBlockPair12(const uint16_t* firstSource, uint8_t* firstDestination, AdpcmState& first,
                       const uint16_t* secondSource, uint8_t* secondDestination, AdpcmState& second, int32_t count,
                       AdpcmVariant variant);

} // namespace grisp

// The global spellings these names had before they moved into grisp, for the code written
// against them; a program that defines GRISP_NO_GLOBAL_NAMES keeps the global namespace its own.
#ifndef GRISP_NO_GLOBAL_NAMES
using grisp::AdpcmVariant;
using grisp::AdpcmState;
using grisp::StepTable;
using grisp::IndexTable;
using grisp::DecodeBlock;
using grisp::EncodeBlock;
using grisp::EncodeBlockPair;
using grisp::EncodeSample;
using grisp::DecodeBlock16;
using grisp::EncodeBlock12;
using grisp::EncodeBlockPair12;
#endif

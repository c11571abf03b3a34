// Tells which reconstruction a VOX file's codes were made for. Decoded the other way, the error
// of every code adds up instead of being corrected by the encoder: the level drifts away from the
// middle, and on loud or long sound runs into the predictor's limits again and again.
#pragma once

#include "Adpcm.h"

#include <cstddef>
#include <cstdint>

// The bytes from the start of a file that the choice looks at.
constexpr size_t VariantChoiceBytes = 64 * 1024;

// What decoding some codes from the silent state shows.
struct DecodingTraits {
    int64_t clampEvents = 0; // codes after which the predictor is at 0 or 4095
    // How far the level strays from the middle: over each block of 2048 samples, the sum of
    // predictor - 2048, taken without its sign and added up. Sound itself averages out within a
    // block; a drift does not.
    int64_t wander = 0;
};

DecodingTraits MeasureDecoding(const uint8_t* data, size_t size, AdpcmVariant variant);

// Decodes the first VariantChoiceBytes of data (all of it if shorter) both ways and takes the
// reconstruction with fewer clamp events. Most files never reach the limits either way, so equal
// counts go to the one whose level wanders less; Dialogic when that is equal too.
AdpcmVariant ChooseVariant(const uint8_t* data, size_t size);

// Tells which reconstruction a VOX file's codes were made for. Decoded the other way, the error
// of every code adds up instead of being corrected by the encoder, so the level drifts until the
// predictor runs into its limits again and again; decoded the right way it touches them only on
// the loudest sound.
#pragma once

#include "Adpcm.h"

#include <cstddef>
#include <cstdint>

// The bytes from the start of a file that the choice looks at.
constexpr size_t VariantChoiceBytes = 64 * 1024;

// The codes of size bytes from the silent state after which the predictor is at 0 or 4095.
int64_t CountClampEvents(const uint8_t* data, size_t size, AdpcmVariant variant);

// Decodes the first VariantChoiceBytes of data (all of it if shorter) both ways and takes the
// reconstruction with fewer clamp events; Dialogic on a tie.
AdpcmVariant ChooseVariant(const uint8_t* data, size_t size);

/*
 * Builds the closing byte by encoding a two-sample block that repeats the sample.
 */
#include "OddLastSample.h"

namespace grisp {

uint8_t codeOddLastSample(uint16_t sample, AdpcmState& state, AdpcmVariant variant)
{
    const uint16_t pair[2] = {sample, sample};
    uint8_t code = 0;
    EncodeBlock12(pair, &code, state, 2, variant);
    return code;
}

} // namespace grisp

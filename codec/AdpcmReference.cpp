/*
 * Decodes and encodes 4-bit ADPCM one code at a time, using plain arithmetic on a step index and a
 * 12-bit predictor. The block decoders split each byte, high half first, and pass both codes
 * through decodeCode, which moves the caller's state. The encoders choose a code from the distance
 * between sample and predictor, then make the same state update as decodeCode, so the two ends
 * stay in step. Since every code depends on the state left by the one before, codes must be
 * handled in stream order.
 */
#include "AdpcmReference.h"

namespace grisp {

namespace reference {

namespace {

int32_t clampIndex(int32_t index)
{
    return index < 0 ? 0 : (index > 48 ? 48 : index);
}

// The unsigned difference that code c stands for at step size s.
int32_t magnitude(int code, int32_t s, AdpcmVariant variant = AdpcmVariant::Dialogic)
{
    // Multiplies before the single division, so only one remainder is lost. At s = 23 and code 3
    // this gives 7 * 23 / 8 = 20, while the separate divisions below give 2 + 5 + 11 = 18.
    if (variant == AdpcmVariant::Rounded) return (2 * (code & 7) + 1) * s / 8;
    int32_t d = s / 8;
    if (code & 1) d += s / 4;
    if (code & 2) d += s / 2;
    if (code & 4) d += s;
    return d;
}

// Returns the 12-bit predictor after the code.
int32_t decodeCode(int code, int32_t& stepIndex, int32_t& predictor, AdpcmVariant variant = AdpcmVariant::Dialogic)
{
    // The difference uses the step size from before this code, so it must be read before stepIndex
    // moves.
    int32_t diff = magnitude(code, StepTable[stepIndex], variant);
    stepIndex = clampIndex(stepIndex + IndexTable[code & 7]);
    if (code & 8) diff = -diff;
    predictor += diff;
    if (predictor > 4095) predictor = 4095;
    if (predictor < 0) predictor = 0;
    return predictor;
}

} // namespace

void DecodeBlock(const uint8_t* source, uint8_t* destination, int32_t& stepIndex, int32_t& predictor,
                 int32_t count)
{
    for (int32_t k = 0; k < count; ++k) {
        // count is in bytes, so destination takes 2 * count samples. It must not overlap source,
        // whose byte is read again after this write. Dividing by 16 brings 0..4095 down to 0..255.
        destination[2 * k] = static_cast<uint8_t>(decodeCode(source[k] >> 4, stepIndex, predictor) / 16);
        destination[2 * k + 1] = static_cast<uint8_t>(decodeCode(source[k] & 15, stepIndex, predictor) / 16);
    }
}

int EncodeSample(int32_t value, AdpcmState& state)
{
    int32_t x = value < 0 ? 0 : (value > 4095 ? 4095 : value);
    // A state from outside 0..4095 (kept by an older encoder) is taken at its nearest value.
    if (state.predictor > 4095) state.predictor = 4095;
    if (state.predictor < 0) state.predictor = 0;
    int32_t s = StepTable[state.stepIndex];
    int32_t d = x - state.predictor;
    int code = 0;
    if (d < 0) {
        code = 8;
        d = -d;
    }
    // Each bit taken removes its share from d before the next test. With s = 23 and d = 20, bit 4
    // is not set, 20 >= 11 sets bit 2 and leaves 9, and 9 >= 5 sets bit 1: code 3, rebuilt as 18.
    if (d >= s) {
        code |= 4;
        d -= s;
    }
    int32_t h = s / 2;
    if (d >= h) {
        code |= 2;
        d -= h;
    }
    if (d >= h / 2) code |= 1;
    int32_t diff = magnitude(code, s);
    if (code & 8) diff = -diff;
    state.stepIndex = clampIndex(state.stepIndex + IndexTable[code & 7]);
    // Clamped exactly as the decoder clamps, so both ends always hold the same predictor.
    state.predictor += diff;
    if (state.predictor > 4095) state.predictor = 4095;
    if (state.predictor < 0) state.predictor = 0;
    return code;
}

void EncodeBlock(const uint8_t* source, uint8_t* destination, int32_t& stepIndex, int32_t& predictor,
                 int32_t count)
{
    AdpcmState state{predictor, stepIndex};
    // count is in samples here, and an odd last one is left unencoded.
    for (int32_t k = 0; k < count / 2; ++k) {
        // The qualifier is needed: argument-dependent lookup on AdpcmState would also find
        // grisp::EncodeSample and make the call ambiguous.
        int high = reference::EncodeSample(source[2 * k] * 16, state);
        int low = reference::EncodeSample(source[2 * k + 1] * 16, state);
        destination[k] = static_cast<uint8_t>(high * 16 + low);
    }
    predictor = state.predictor;
    stepIndex = state.stepIndex;
}

void DecodeBlock(const uint8_t* source, uint8_t* destination, AdpcmState& state, int32_t count, AdpcmVariant variant)
{
    for (int32_t k = 0; k < count; ++k) {
        destination[2 * k] = static_cast<uint8_t>(decodeCode(source[k] >> 4, state.stepIndex, state.predictor, variant) / 16);
        destination[2 * k + 1] =
            static_cast<uint8_t>(decodeCode(source[k] & 15, state.stepIndex, state.predictor, variant) / 16);
    }
}

void DecodeBlock16(const uint8_t* source, int16_t* destination, AdpcmState& state, int32_t count,
                   AdpcmVariant variant)
{
    for (int32_t k = 0; k < count; ++k) {
        for (int half = 0; half < 2; ++half) {
            const int code = half == 0 ? source[k] >> 4 : source[k] & 15;
            const int32_t value = decodeCode(code, state.stepIndex, state.predictor, variant);
            // Centres the predictor on zero: 0 becomes -32768 and 4095 becomes 32752, so the
            // result fits 16 bits.
            destination[2 * k + half] = static_cast<int16_t>((value - 2048) * 16);
        }
    }
}

int EncodeSample(int32_t value, AdpcmState& state, AdpcmVariant variant)
{
    if (variant == AdpcmVariant::Dialogic) return reference::EncodeSample(value, state);
    const int32_t x = value < 0 ? 0 : (value > 4095 ? 4095 : value);
    if (state.predictor > 4095) state.predictor = 4095;
    if (state.predictor < 0) state.predictor = 0;
    const int32_t s = StepTable[state.stepIndex];
    int32_t d = x - state.predictor;
    int code = 0;
    if (d < 0) {
        code = 8;
        d = -d;
    }
    // The magnitude whose rebuilt difference lies nearest d; on a tie the larger.
    int best = 0;
    // Magnitudes are tried in rising order, and <= lets a later one win a tie. With s = 16 and d =
    // 4, magnitudes 0 and 1 rebuild 2 and 6, both 2 away, so 1 is kept.
    for (int m = 1; m < 8; ++m) {
        const int32_t error = d - magnitude(m, s, variant);
        const int32_t bestError = d - magnitude(best, s, variant);
        if ((error < 0 ? -error : error) <= (bestError < 0 ? -bestError : bestError)) best = m;
    }
    code |= best;
    int32_t diff = magnitude(code, s, variant);
    if (code & 8) diff = -diff;
    state.stepIndex = clampIndex(state.stepIndex + IndexTable[code & 7]);
    state.predictor += diff;
    if (state.predictor > 4095) state.predictor = 4095;
    if (state.predictor < 0) state.predictor = 0;
    return code;
}

void EncodeBlock(const uint8_t* source, uint8_t* destination, AdpcmState& state, int32_t count, AdpcmVariant variant)
{
    for (int32_t k = 0; k < count / 2; ++k) {
        const int high = reference::EncodeSample(source[2 * k] * 16, state, variant);
        const int low = reference::EncodeSample(source[2 * k + 1] * 16, state, variant);
        destination[k] = static_cast<uint8_t>(high * 16 + low);
    }
}

} // namespace reference

} // namespace grisp

#include "AdpcmReference.h"

namespace reference {

namespace {

int32_t clampIndex(int32_t index)
{
    return index < 0 ? 0 : (index > 48 ? 48 : index);
}

// The unsigned difference that code c stands for at step size s.
int32_t magnitude(int code, int32_t s)
{
    int32_t d = s / 8;
    if (code & 1) d += s / 4;
    if (code & 2) d += s / 2;
    if (code & 4) d += s;
    return d;
}

uint8_t decodeCode(int code, int32_t& stepIndex, int32_t& predictor)
{
    int32_t diff = magnitude(code, StepTable[stepIndex]);
    stepIndex = clampIndex(stepIndex + IndexTable[code & 7]);
    if (code & 8) diff = -diff;
    predictor += diff;
    if (predictor > 4095) predictor = 4095;
    if (predictor < 0) predictor = 0;
    return static_cast<uint8_t>(predictor / 16);
}

} // namespace

void DecodeBlock(const uint8_t* source, uint8_t* destination, int32_t& stepIndex, int32_t& predictor,
                 int32_t count)
{
    for (int32_t k = 0; k < count; ++k) {
        destination[2 * k] = decodeCode(source[k] >> 4, stepIndex, predictor);
        destination[2 * k + 1] = decodeCode(source[k] & 15, stepIndex, predictor);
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
    for (int32_t k = 0; k < count / 2; ++k) {
        int high = reference::EncodeSample(source[2 * k] * 16, state);
        int low = reference::EncodeSample(source[2 * k + 1] * 16, state);
        destination[k] = static_cast<uint8_t>(high * 16 + low);
    }
    predictor = state.predictor;
    stepIndex = state.stepIndex;
}

} // namespace reference

// Tells which reconstruction a VOX file's codes were made for, and measures what the codes decode
// to for the file-kind guess.
//
// Both reconstructions step the step index alike; they differ only in how a code's difference is
// rebuilt, by up to a few units. Decoded the wrong way, those differences add up instead of being
// corrected by the encoder: the level drifts away at very low frequencies (a sixth of full scale
// within seconds) and, on loud sound, into the predictor's limits. Decoded the right way the level
// stays steady: sound averages out within a quarter of a second, a drift does not.
#pragma once

#include "Adpcm.h"

#include <cstddef>
#include <cstdint>

// The bytes of one measured window: 2048 samples, a quarter of a second at 8000 per second.
constexpr size_t MeasureWindow = 1024;

// What one window decodes to under one reconstruction.
struct WindowLevels {
    int32_t clamps = 0; // samples at the predictor's limits 0 and 4095
    int32_t sum = 0;    // the sum of predictor - 2048 over the window's samples
};

// Decodes size bytes of codes from the silent state under variant and writes the levels of each
// whole window after the first lead bytes (count (size - lead) / MeasureWindow) to out. The lead
// brings the decoder's state in step when the bytes start in the middle of a file.
void MeasureWindows(const uint8_t* data, size_t size, size_t lead, AdpcmVariant variant, WindowLevels* out);

// A stretch of a file's codes, decoded from the silent state; its first lead bytes only bring
// the state in step (0 for a stretch at the start of the file, whose state is real).
struct CodeStretch {
    const uint8_t* data;
    size_t size;
    size_t lead;
};

// How far the level moves from window to window under one reconstruction, over every stretch:
// the sum of the changes of the windows' mean levels (in 1/2048 of a predictor unit).
int64_t LevelWander(const CodeStretch* stretches, size_t count, AdpcmVariant variant);

// The reconstruction under which the level wanders less over the stretches; Dialogic when both
// wander alike (silence, or codes that decode the same either way).
AdpcmVariant ChooseVariant(const CodeStretch* stretches, size_t count);

// The same over one stretch from the start of a file.
AdpcmVariant ChooseVariant(const uint8_t* data, size_t size);

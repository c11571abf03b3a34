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

namespace grisp {

// The bytes of one window of the file-kind guess: 2048 samples, a quarter of a second at 8000
// samples per second.
constexpr size_t MeasureWindow = 1024;
// The bytes of one window of the choice of reconstruction: 1024 samples, long enough for sound
// to average out, short enough to follow a drift.
constexpr size_t LevelWindow = 512;

// What one window decodes to under one reconstruction.
struct WindowLevels {
    int32_t clamps = 0; // samples at the predictor's limits 0 and 4095
    int32_t sum = 0;    // the sum of predictor - 2048 over the window's samples
};

// Decodes size bytes of codes from the silent state under variant and writes the levels of each
// whole window of window bytes after the first lead bytes (count (size - lead) / window) to out.
// The lead brings the decoder's state in step when the bytes start in the middle of a file.
void MeasureWindows(const uint8_t* data, size_t size, size_t lead, AdpcmVariant variant, size_t window,
                    WindowLevels* out);

// A stretch of a file's codes, decoded from the silent state; its first lead bytes only bring
// the state in step (0 for a stretch at the start of the file, whose state is real).
struct CodeStretch {
    const uint8_t* data;
    size_t size;
    size_t lead;
};

// How far the level strays under one reconstruction, over every stretch: the spread (sum of
// squared deviations from their stretch's mean) of the level over windows of window bytes, leaving
// out the windows of quiet codes (which decode alike both ways). It does not depend on the level a
// stretch starts from, which a stretch from the middle of a file does not know.
double LevelSpread(const CodeStretch* stretches, size_t count, AdpcmVariant variant, size_t window = LevelWindow);

// The level window for stretches of this many bytes in all: LevelWindow, shorter for less.
size_t LevelWindowFor(size_t bytes);

// The reconstruction under which the level spreads less over the stretches; Dialogic when both
// spread alike (silence, or codes that decode the same either way).
AdpcmVariant ChooseVariant(const CodeStretch* stretches, size_t count);

// The same over one stretch from the start of a file.
AdpcmVariant ChooseVariant(const uint8_t* data, size_t size);

} // namespace grisp

// The global spellings these names had before they moved into grisp, for the code written
// against them; a program that defines GRISP_NO_GLOBAL_NAMES keeps the global namespace its own.
#ifndef GRISP_NO_GLOBAL_NAMES
using grisp::MeasureWindow;
using grisp::LevelWindow;
using grisp::WindowLevels;
using grisp::MeasureWindows;
using grisp::CodeStretch;
using grisp::LevelSpread;
using grisp::LevelWindowFor;
using grisp::ChooseVariant;
#endif

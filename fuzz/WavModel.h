// An independent model of what WavToVox makes of a file, written from the documented behaviour of
// the RIFF reader and the conversion rather than from their code, so the fuzz target can compare
// the two: which message a file gives (or none), how many samples it converts to, and for 8-bit
// mono PCM the exact bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct WavOutcome {
    std::string message;   // the message shown, or empty when the conversion writes a VOX file
    size_t samples = 0;    // converted samples (one per frame)
    // The samples themselves when the data are 8-bit mono PCM (stored byte for byte).
    std::optional<std::vector<uint8_t>> exact;
};

WavOutcome modelWavToVox(const uint8_t* file, size_t size);

// What "grisp info" tells of a file: its kind (the guess, or the kind asked for), for ADPCM the
// reconstruction --variant auto picks, the rate, and the levels of the 16-bit samples it decodes
// to (SoundLevels); for a WAV file its format and the levels of its samples mixed to mono. The
// whole file is read: the levels are of every sample.
#pragma once

#include "Adpcm.h"
#include "ConversionOptions.h"
#include "Result.h"
#include "SoundLevels.h"
#include "VoxKind.h"

#include <optional>
#include <string>

namespace grisp {

struct ReportOptions {
    VoxKind kind = VoxKind::Guess;                // how a VOX file's bytes are taken
    int32_t rate = 8000;                          // a VOX file's samples per second
    VariantChoice variant = VariantChoice::Auto;  // the ADPCM reconstruction
};

// A WAV file's format as its format chunk gives it.
struct WavFormatInfo {
    unsigned tag = 1; // 1 PCM, 3 float, 6 A-law, 7 mu-law
    int bits = 16;    // per sample of one channel, as stored
    int channels = 1;
    uint32_t rate = 0;
};

struct FileReport {
    VoxKind kind = VoxKind::Adpcm;      // for a WAV file, the kind of its data's coding is not set
    bool wav = false;                   // a WAV file: format holds its format
    std::optional<AdpcmVariant> variant; // ADPCM only
    int32_t rate = 0;
    Levels levels;
    std::optional<WavFormatInfo> format;
};

// Reads the file (standard input for "-") and fills report. Failures are the Result: the
// file's I/O error, or a WAV's or GSM file's input problem, as the conversions give them.
Result reportOn(const std::string& path, const ReportOptions& options, FileReport& report);

} // namespace grisp

// The two whole-file conversions of the unit. Both go block by block through the unit-wide
// buffers, each with its own codec state, and close every file they open on every path.
// Problems with the input are shown with ShowMessage; file errors throw EInOutError.
#pragma once

#include "playmodes.h"

#include <QString>
#include <cstdint>

namespace grisp {

// Writes the VOX file vox, taken as kind (VT_ADPCM or VT_PCM), to wav as 8-bit mono PCM at
// rate samples per second, through the WavHeader template.
void ConvertVoxToWav(const QString& vox, const QString& wav, int32_t rate, playmodes kind);

// Writes the sample data of the WAV file wav to vox as ADPCM, or as raw 8-bit PCM when
// StoreRawPcm is set.
void ConvertWavToVox(const QString& wav, const QString& vox);

} // namespace grisp

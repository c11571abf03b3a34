// The waveform of a file as it plays when taken as a kind (and, for ADPCM, a reconstruction): one column of lowest and highest
// drawing level per pixel, from the samples decoded from the file's start the way playback
// decodes them. It keeps the samples of the last file, so a new width does not decode again; a
// file of more samples than keptSamplesLimit() is summed into its columns as it is decoded, again
// for each width. One summary serves one thread at a time.
#pragma once

#include "Adpcm.h"
#include "VoxCodings.h"
#include "VoxKind.h"
#include "WaveColumn.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace grisp {

class WaveSummary {
public:
    struct Columns {
        int64_t samples = 0;
        std::vector<WaveColumn> columns;
    };

    // The columns of path taken as kind (ADPCM under variant), width of them; a file that cannot
    // be read gives none (and draws as empty). cancelled is asked between blocks: once it answers
    // true, nothing.
    std::optional<Columns> summarize(const std::string& path, VoxKind kind, AdpcmVariant variant, int width,
                                     const std::function<bool()>& cancelled);

    // Files of more samples than this are not kept; tests lower it to check both ways agree.
    static void setKeptSamplesLimit(int64_t samples);
    static int64_t keptSamplesLimit();

    // A 16-bit sample as the 8-bit level its column is drawn with: 0 and 255 (clipped) only at
    // the coding's own scale ends, every other sample rounded into 1 to 254.
    static uint8_t drawingLevel(int16_t sample, const VoxCoding& coding);

private:
    template <class Take>
    bool decode(const std::string& path, VoxKind kind, AdpcmVariant variant, const std::function<bool()>& cancelled,
                Take take);
    bool unchanged(const std::string& path) const;

    std::string cachedPath_;
    VoxKind cachedKind_ = VoxKind::Adpcm;
    AdpcmVariant cachedVariant_ = AdpcmVariant::Dialogic;
    int64_t cachedSize_ = -1;
    int64_t cachedTime_ = -1;
    std::vector<uint8_t> samples_;
};

} // namespace grisp

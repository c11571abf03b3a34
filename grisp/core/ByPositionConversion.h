// WAV to VOX of a regular file's data into ADPCM, read by position: batch after batch, the
// parallel encoder's threads read the frames of their own segments themselves, convert them to
// 12-bit mono samples and code them (BatchEncoder::encodeAt), so the reads run side by side and no
// batch of bytes is gathered in between. Read errors are about the WAV file, write errors about
// the VOX file.
#pragma once

#include "Adpcm.h"
#include "BatchEncoder.h"
#include "ConversionOptions.h"
#include "OutputBuffer.h"
#include "SampleConverter.h"
#include "WavReader.h"

#include <cstdint>
#include <string>

namespace grisp {

class ByPositionConversion {
public:
    // reader: open on a file that reads by position (WavReader::readsByPosition()).
    ByPositionConversion(WavReader& reader, const std::string& wav, OutputBuffer& output, const std::string& vox,
                         const WavToVoxOptions& options);

    // Codes the data to their end; returns the data bytes read.
    int64_t run();
    // Samples coded, one a frame.
    int64_t samples() const { return encoder_.samples(); }

private:
    // Codes the next batch; false once the data have ended.
    bool nextBatch();

    WavReader& reader_;
    const std::string& wav_;
    const std::string& vox_;
    SampleConverter converter_;
    AdpcmState state_;
    BatchEncoder encoder_;
    int64_t dataBytes_ = 0;
    int64_t batches_ = 0;
};

} // namespace grisp

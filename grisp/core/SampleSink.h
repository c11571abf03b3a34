// Where a WAV to VOX conversion read in order puts its mono samples: a coder of raw PCM or of
// ADPCM, which writes what it codes to the VOX file.
#pragma once

#include <cstdint>

namespace grisp {

class SampleSink {
public:
    virtual ~SampleSink() = default;
    // Bits of the samples the sink takes (unsigned, the middle of the range silence).
    virtual int bits() const = 0;
    // Room for count more samples, to be followed by added(); count is at most InOrderConversion::Block.
    virtual uint16_t* room(int count) = 0;
    virtual void added(int count) = 0;
    // The samples have ended: what is held is coded and written.
    virtual void finish() = 0;
    // Samples taken so far.
    virtual int64_t samples() const = 0;
};

} // namespace grisp

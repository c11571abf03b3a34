// Gathers the 12-bit samples (0..4095) of a conversion and encodes them into its output in
// batches, each split across the processors. The bytes are those EncodeBlock12 gives for the
// whole stream in one piece. An odd last sample is kept: finish() codes it, and then the same
// sample once more, so the last byte holds its code and the code the encoder gives it next.
//
// The first batch is small and each one after it twice as large, up to a few MiB: a small file
// is coded at once and a full disk is met within the first few hundred KiB of input, while a
// large file is coded in batches long enough to keep every processor busy.
#pragma once

#include "Adpcm.h"
#include "OutputBuffer.h"
#include "ParallelEncoder.h"

#include <memory>

namespace grisp {

class BatchEncoder {
public:
    BatchEncoder(OutputBuffer& output, AdpcmState& state, const ParallelPlan& plan);
    // Encodes and hands on what is gathered, so a conversion abandoned by a failed read keeps every
    // sample read before it; never throws.
    ~BatchEncoder();
    BatchEncoder(const BatchEncoder&) = delete;
    BatchEncoder& operator=(const BatchEncoder&) = delete;

    // Room for count more samples (fewer than FirstBatch, 64 Ki), to be followed by added().
    uint16_t* room(int count);
    void added(int count);
    // Encodes and hands on what is gathered, an odd last sample as described above. A write
    // failure is thrown from here or from room().
    void finish();
    // Samples taken so far.
    int64_t samples() const { return taken_ + fill_; }

private:
    void encodeGathered(bool last = false);
    void grow();

    static constexpr int FirstBatch = 64 * 1024;
    static constexpr int Capacity = 4 * 1024 * 1024;
    OutputBuffer& output_;
    AdpcmState& state_;
    ParallelEncoder encoder_;
    std::unique_ptr<uint16_t[]> samples_;
    std::unique_ptr<uint8_t[]> codes_;
    int fill_ = 0;
    int64_t taken_ = 0; // samples coded or waiting at the front
    int batch_ = FirstBatch; // samples gathered before they are coded
    bool failed_ = false;
};

} // namespace grisp

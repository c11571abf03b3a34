// Gathers the 12-bit samples (0..4095) of a conversion and encodes them into its output in
// batches, each split across the processors. The bytes are those EncodeBlock12 gives for the
// whole stream in one piece. An odd last sample is kept: finish() codes it as codeOddLastSample
// does.
//
// The first batch is small and each one after it twice as large, up to a few MiB: a small file
// is coded at once and a full disk is met within the first few hundred KiB of input, while a
// large file is coded in batches long enough to keep every processor busy.
//
// From a file that can be read by position, encodeAt() has the threads read the bytes of their
// own segments too, a block at a time, and convert each block while it is in cache: the reads run
// side by side and no batch of bytes is gathered, whatever the width of a frame.
#pragma once

#include "Adpcm.h"
#include "OutputBuffer.h"
#include "ParallelEncoder.h"
#include "SampleConverter.h"

#include <exception>
#include <functional>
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
    // Reads up to count bytes at offset at; fewer only where the data end. Called from several
    // threads at once; throws EInOutError.
    using ReadAt = std::function<int(int64_t at, void* data, int count)>;
    // What encodeAt() took.
    struct Taken {
        int64_t frames = 0;     // frames coded, each one sample of the stream
        int64_t end = 0;        // offset where the bytes read end
        bool dataEnded = false; // a read came short: the data end at end
        std::exception_ptr error; // a read failed: the frames before its block are coded
    };
    // With nothing gathered by room(): reads the
    // frames frames (at most batchFrames()) of frameBytes bytes from offset at with read, each
    // thread those of its own segments, converts them with converter and encodes them. last: the
    // data end with them, and an odd last frame is coded as finish() codes an odd last sample.
    // A read that comes short ends the data there (as last); one that fails keeps the frames
    // before the block it was reading, an odd one excepted, as a batch gathered before a failed
    // read keeps its samples. A write failure is thrown.
    Taken encodeAt(const ReadAt& read, const SampleConverter& converter, int frameBytes, int64_t at, int64_t frames,
                   bool last);
    // The frames the next encodeAt() takes at most: growing as the batches do.
    int64_t batchFrames() const { return batch_; }
    // Samples taken so far.
    int64_t samples() const { return taken_ + fill_; }

private:
    void encodeGathered(bool last = false);
    void grow();
    void write(int count);

    static constexpr int FirstBatch = 64 * 1024;
    static constexpr int Capacity = 4 * 1024 * 1024;
    OutputBuffer& output_;
    AdpcmState& state_;
    const AdpcmVariant variant_;
    ParallelEncoder encoder_;
    std::unique_ptr<uint16_t[]> samples_;
    std::unique_ptr<uint8_t[]> codes_;
    int fill_ = 0;
    int64_t taken_ = 0; // samples coded or waiting at the front
    int batch_ = FirstBatch; // samples gathered before they are coded
    bool failed_ = false;
};

} // namespace grisp

// Gathers the 12-bit samples (0..4095) of a conversion and encodes them into its output in
// batches, each split across the processors. The bytes are those EncodeBlock12 gives for the
// whole stream in one piece. An odd last sample is kept: finish() codes it, and then the same
// sample once more, so the last byte holds its code and the code the encoder gives it next.
//
// The first batch is small and each one after it twice as large, up to a few MiB: a small file
// is coded at once and a full disk is met within the first few hundred KiB of input, while a
// large file is coded in batches long enough to keep every processor busy.
//
// Given a converter, it gathers the WAV's bytes instead, and each batch's whole frames are
// converted to samples inside the encoder's threads, each thread the frames of its own segments;
// a frame cut by the end of a batch waits at the front for the rest of its bytes.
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
    // Gathering bytes of frames of frameBytes bytes, which converter (outliving this) makes into
    // samples.
    BatchEncoder(OutputBuffer& output, AdpcmState& state, const ParallelPlan& plan, const SampleConverter& converter,
                 int frameBytes);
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
    // With a converter: room for count more bytes (at most MaxBytes), to be followed by
    // bytesAdded().
    uint8_t* byteRoom(int count);
    void bytesAdded(int count);
    static constexpr int MaxBytes = 64 * 1024;
    // The widest frames worth gathering as bytes (from a pipe; a file is read by position, see
    // encodeAt()). Wider ones are converted in front of the encoder: their bytes outweigh the
    // samples they give, and a batch of them out of cache cost more than converting them from a
    // block in cache (measured on 6-channel 64-bit float).
    static constexpr int MostFrameBytes = 8;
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
    // Without a converter given to the constructor, and nothing gathered by room(): reads the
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
    // Samples taken so far (with a converter: whole frames).
    int64_t samples() const { return taken_ + (converter_ ? bytes_ / frameBytes_ : fill_); }

private:
    void encodeGathered(bool last = false);
    void grow();
    void encodeBytes(bool last);
    void growBytes();
    void write(int count);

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
    // Gathering bytes:
    static constexpr int64_t ByteCapacity = 16 * 1024 * 1024; // bytes of frames gathered, at most
    const SampleConverter* converter_ = nullptr;
    int64_t frameBytes_ = 1;
    std::unique_ptr<uint8_t[]> raw_;
    int64_t bytes_ = 0;         // bytes gathered
    int64_t byteBatch_ = 0;     // bytes gathered before they are coded
    int64_t rawSize_ = 0;       // room in raw_: a batch, and what may stand beyond it
};

} // namespace grisp

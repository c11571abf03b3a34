#include "BatchEncoder.h"

#include "OddLastSample.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace grisp {

namespace {

// Bytes a thread reads at a time by position: a block stays in cache while it is converted.
constexpr int ReadBlock = 64 * 1024;

// Where the reads of a batch came short or failed, the earliest of each.
class ReadFaults {
public:
    void shortAt(int64_t end)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        shortEnd_ = std::min(shortEnd_, end);
    }
    void failedAt(int64_t at, std::exception_ptr error)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (at < failedAt_) {
            failedAt_ = at;
            error_ = std::move(error);
        }
    }
    // Where the bytes read end: the first short read's end or the first failed block's start.
    int64_t end() const { return std::min(shortEnd_, failedAt_); }
    // The failure, when it came before any short read.
    std::exception_ptr error() const { return failedAt_ <= shortEnd_ ? error_ : nullptr; }

private:
    std::mutex mutex_;
    int64_t shortEnd_ = INT64_MAX;
    int64_t failedAt_ = INT64_MAX;
    std::exception_ptr error_;
};

// Reads frames first .. first + count - 1 (of frameBytes, the first at offset at) a block at a
// time and converts each block. Frames that could not be read are made silent: their codes are
// never kept.
void readFrames(const BatchEncoder::ReadAt& read, const SampleConverter& converter, int64_t frameBytes, int64_t at,
                int64_t first, int64_t count, uint16_t* out, ReadFaults& faults)
{
    thread_local std::vector<uint8_t> block;
    const int64_t perBlock = std::max<int64_t>(1, ReadBlock / frameBytes);
    if (static_cast<int64_t>(block.size()) < perBlock * frameBytes) block.resize(static_cast<size_t>(perBlock * frameBytes));
    for (int64_t done = 0; done < count;) {
        const int64_t n = std::min(perBlock, count - done);
        const int64_t offset = at + (first + done) * frameBytes;
        const int wanted = static_cast<int>(n * frameBytes);
        int got = 0;
        try {
            got = read(offset, block.data(), wanted);
        } catch (...) {
            faults.failedAt(offset, std::current_exception());
        }
        if (got < wanted && got >= 0) faults.shortAt(offset + got);
        const int64_t whole = std::clamp<int64_t>(got / frameBytes, 0, n);
        converter.convertFrames(block.data(), static_cast<int>(whole), out + done);
        if (whole < n) {
            std::fill(out + done + whole, out + count, uint16_t{2048});
            return;
        }
        done += n;
    }
}

} // namespace

BatchEncoder::BatchEncoder(OutputBuffer& output, AdpcmState& state, const ParallelPlan& plan)
    : output_(output), state_(state), variant_(plan.variant), encoder_(plan),
      samples_(std::make_unique_for_overwrite<uint16_t[]>(FirstBatch)),
      codes_(std::make_unique_for_overwrite<uint8_t[]>(FirstBatch / 2))
{
}

BatchEncoder::Taken BatchEncoder::encodeAt(const ReadAt& read, const SampleConverter& converter, int frameBytes,
                                           int64_t at, int64_t frames, bool last)
{
    Taken taken;
    taken.end = at;
    frames = std::clamp<int64_t>(frames, 0, batch_);
    if (!last) frames &= ~int64_t{1}; // an odd frame is read again with the next batch
    if (frames == 0) return taken;
    const int64_t width = std::max(frameBytes, 1);
    ReadFaults faults;
    const AdpcmState before = state_;
    const int64_t even = frames & ~int64_t{1};
    if (even > 0) {
        const ParallelEncoder::SampleMaker make = [&](int32_t first, int32_t count, uint16_t* out) {
            readFrames(read, converter, width, at, first, count, out, faults);
        };
        encoder_.encode12(make, samples_.get(), codes_.get(), state_, static_cast<int32_t>(even));
    }
    if (frames > even) readFrames(read, converter, width, at, even, 1, samples_.get() + even, faults);

    // The frames read in full, and how the data go on after them.
    int64_t got = frames;
    const std::exception_ptr error = faults.error();
    if (faults.end() < at + frames * width) {
        got = std::max<int64_t>(0, faults.end() - at) / width;
        taken.error = error;
        taken.dataEnded = !error;
        if (error) got &= ~int64_t{1}; // an odd frame before a failure waits for a partner that never comes
        taken.end = error ? at + got * width : faults.end();
        // Coded again from the batch's start: the samples made beyond the end were silence.
        state_ = before;
        if ((got & ~int64_t{1}) > 0)
            encoder_.encode12(samples_.get(), codes_.get(), state_, static_cast<int32_t>(got & ~int64_t{1}));
    } else {
        taken.end = at + frames * width;
    }
    int64_t coded = got & ~int64_t{1};
    if ((got & 1) && (last || taken.dataEnded)) {
        codes_[coded / 2] = codeOddLastSample(samples_[coded], state_, variant_);
        coded += 2;
    }
    taken.frames = got;
    taken_ += got;
    if (taken.error) {
        // The read failure is the one reported; a failing write of what was read before it is not.
        try {
            write(static_cast<int>(coded / 2));
        } catch (...) {
        }
    } else {
        write(static_cast<int>(coded / 2));
    }
    grow();
    return taken;
}

void BatchEncoder::write(int count)
{
    if (count <= 0) return;
    try {
        output_.write(codes_.get(), count);
    } catch (...) {
        failed_ = true;
        throw;
    }
}

BatchEncoder::~BatchEncoder()
{
    if (failed_) return;
    try {
        encodeGathered();
    } catch (...) {
        // The conversion is already being abandoned for another error, which is the one reported.
    }
}

uint16_t* BatchEncoder::room(int count)
{
    if (fill_ + count > batch_) {
        encodeGathered();
        grow();
    }
    return samples_.get() + fill_;
}

// The buffers grow with the batches, so a small file takes only what it fills.
void BatchEncoder::grow()
{
    if (batch_ == Capacity) return;
    batch_ = std::min(2 * batch_, Capacity);
    auto samples = std::make_unique_for_overwrite<uint16_t[]>(static_cast<size_t>(batch_));
    if (fill_ > 0) samples[0] = samples_[0]; // the odd sample waiting for its partner
    samples_ = std::move(samples);
    codes_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(batch_ / 2));
}

void BatchEncoder::added(int count)
{
    fill_ += count;
}

void BatchEncoder::finish()
{
    encodeGathered(true);
}

void BatchEncoder::encodeGathered(bool last)
{
    const int even = fill_ & ~1;
    const bool oddLast = last && (fill_ & 1);
    if (even == 0 && !oddLast) return;
    if (even > 0) encoder_.encode12(samples_.get(), codes_.get(), state_, even);
    taken_ += even;
    int bytes = even / 2;
    if (oddLast) {
        codes_[bytes++] = codeOddLastSample(samples_[even], state_, variant_);
        ++taken_;
        fill_ = 0;
    } else {
        // An odd sample waits for its partner at the front.
        if (fill_ & 1) samples_[0] = samples_[even];
        fill_ &= 1;
    }
    write(bytes);
}

} // namespace grisp

#include "BatchEncoder.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace grisp {

BatchEncoder::BatchEncoder(OutputBuffer& output, AdpcmState& state, const ParallelPlan& plan)
    : output_(output), state_(state), encoder_(plan),
      samples_(std::make_unique_for_overwrite<uint16_t[]>(FirstBatch)),
      codes_(std::make_unique_for_overwrite<uint8_t[]>(FirstBatch / 2))
{
}

BatchEncoder::BatchEncoder(OutputBuffer& output, AdpcmState& state, const ParallelPlan& plan,
                           const SampleConverter& converter, int frameBytes)
    : output_(output), state_(state), encoder_(plan), converter_(&converter), frameBytes_(std::max(frameBytes, 1))
{
    batch_ = FirstBatch / 2; // growBytes() doubles it
    growBytes();
}

// The batch in frames doubles up to Capacity, its bytes at most ByteCapacity (but two frames).
// Beyond the batch the buffer holds what a call of byteRoom may add after a batch is coded (a
// frame waiting for its partner, one cut short, MaxBytes more) and a frame repeated at the end.
void BatchEncoder::growBytes()
{
    const int64_t frames =
        std::max<int64_t>(2, std::min<int64_t>(std::min(2 * batch_, Capacity), ByteCapacity / frameBytes_));
    if (rawSize_ > 0 && frames * frameBytes_ <= byteBatch_) return;
    batch_ = static_cast<int>(frames);
    byteBatch_ = frames * frameBytes_;
    rawSize_ = byteBatch_ + 3 * frameBytes_ + MaxBytes;
    auto raw = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(rawSize_));
    if (bytes_ > 0) std::memcpy(raw.get(), raw_.get(), static_cast<size_t>(bytes_));
    raw_ = std::move(raw);
    const int64_t most = rawSize_ / frameBytes_ + 1; // frames the buffer can hold
    samples_ = std::make_unique_for_overwrite<uint16_t[]>(static_cast<size_t>(most));
    codes_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(most / 2 + 1));
}

uint8_t* BatchEncoder::byteRoom(int count)
{
    if (bytes_ + count > byteBatch_) {
        encodeBytes(false);
        growBytes();
    }
    return raw_.get() + bytes_;
}

void BatchEncoder::bytesAdded(int count)
{
    bytes_ += count;
}

void BatchEncoder::encodeBytes(bool last)
{
    int64_t frames = bytes_ / frameBytes_;
    if (last && (frames & 1)) {
        // The last frame once more, in place of the bytes of one cut short, which give no sample.
        std::memcpy(raw_.get() + frames * frameBytes_, raw_.get() + (frames - 1) * frameBytes_,
                    static_cast<size_t>(frameBytes_));
        ++frames;
        --taken_; // the repeat is not a sample of the stream
    }
    const int64_t even = frames & ~int64_t{1};
    if (even == 0) return;
    const uint8_t* const raw = raw_.get();
    const int64_t frameBytes = frameBytes_;
    const SampleConverter& converter = *converter_;
    const ParallelEncoder::SampleMaker make = [raw, frameBytes, &converter](int32_t first, int32_t count,
                                                                            uint16_t* out) {
        converter.convertFrames(raw + first * frameBytes, count, out);
    };
    encoder_.encode12(make, samples_.get(), codes_.get(), state_, static_cast<int32_t>(even));
    taken_ += even;
    // A frame waiting for its partner and the bytes of one cut short wait at the front.
    const int64_t rest = last ? 0 : bytes_ - even * frameBytes_;
    if (rest > 0) std::memmove(raw_.get(), raw_.get() + even * frameBytes_, static_cast<size_t>(rest));
    bytes_ = rest;
    try {
        output_.write(codes_.get(), static_cast<int>(even / 2));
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
    if (converter_) {
        encodeBytes(last);
        return;
    }
    if (last && (fill_ & 1)) {
        samples_[fill_] = samples_[fill_ - 1];
        ++fill_;
        --taken_; // the repeat is not a sample of the stream
    }
    const int even = fill_ & ~1;
    if (even == 0) return;
    encoder_.encode12(samples_.get(), codes_.get(), state_, even);
    taken_ += even;
    // An odd sample waits for its partner at the front.
    if (fill_ & 1) samples_[0] = samples_[even];
    fill_ &= 1;
    try {
        output_.write(codes_.get(), even / 2);
    } catch (...) {
        failed_ = true;
        throw;
    }
}

} // namespace grisp

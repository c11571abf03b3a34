#include "BatchEncoder.h"

#include <algorithm>
#include <utility>

namespace grisp {

BatchEncoder::BatchEncoder(OutputBuffer& output, AdpcmState& state, const ParallelPlan& plan)
    : output_(output), state_(state), encoder_(plan),
      samples_(std::make_unique_for_overwrite<uint16_t[]>(FirstBatch)),
      codes_(std::make_unique_for_overwrite<uint8_t[]>(FirstBatch / 2))
{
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

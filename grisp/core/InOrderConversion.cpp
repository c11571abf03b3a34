/*
 * Runs one loop from reader to sink, either straight through converter_ or by way of mixed_ and
 * the resampler. A frame split between two blocks is held in converter_, so blocks need not end on
 * frame boundaries.
 */
#include "InOrderConversion.h"

#include "FileError.h"

namespace grisp {

InOrderConversion::InOrderConversion(WavReader& reader, const std::string& wav, int bits, Resampler* resampler)
    : reader_(reader), wav_(wav), bits_(bits), converter_(reader.format(), bits), resampler_(resampler),
      data_(std::make_unique_for_overwrite<uint8_t[]>(Block))
{
    // Block floats are enough, as each mixed frame ends on a byte of its own.
    if (resampler_) mixed_ = std::make_unique_for_overwrite<float[]>(Block);
}

int64_t InOrderConversion::run(SampleSink& sink)
{
    const auto quantised = [&](const float* values, size_t count) {
        uint16_t* const room = sink.room(static_cast<int>(count));
        for (size_t i = 0; i < count; ++i) room[i] = SampleConverter::quantise(values[i], bits_);
        sink.added(static_cast<int>(count));
    };
    int64_t dataBytes = 0;
    for (bool ended = false; !ended;) {
        const int n = onFile(wav_, [&] { return reader_.read(data_.get(), Block); });
        dataBytes += n;
        // Only a short read ends the loop: 65536 bytes take a third read, which gives 0.
        ended = n < Block;
        if (!resampler_) {
            // A block of n bytes gives at most n samples.
            if (n > 0) sink.added(converter_.convert(data_.get(), n, sink.room(n)));
            continue;
        }
        const int frames = converter_.mix(data_.get(), n, mixed_.get());
        resampler_->push(mixed_.get(), static_cast<size_t>(frames), quantised);
        // Runs even when n is 0, or the filter's tail would be lost.
        if (ended) resampler_->finish(quantised);
        // A failed resampler gives no more: reading on would only be thrown away.
        if (resampler_->failed()) ended = true;
    }
    sink.finish();
    return dataBytes;
}

} // namespace grisp

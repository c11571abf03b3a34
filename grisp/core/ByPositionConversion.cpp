#include "ByPositionConversion.h"

#include "EncoderPlan.h"
#include "FileError.h"

#include <algorithm>
#include <exception>

namespace grisp {

namespace {

// On large data, shorter segments than usual: the reads run side by side only where a batch is
// cut, and the first batches (which double in size) would otherwise go to one thread each. The
// run-in each segment costs stays in those first batches. Smaller data keep the usual segments,
// and so start no threads, whose start would cost more than they save (docs/performance.md has
// the measurements).
ParallelPlan positionalPlan(const WavToVoxOptions& options, int64_t bytes, int frameBytes)
{
    ParallelPlan positional = encoderPlan(options);
    if (bytes / frameBytes >= 1024 * 1024 || bytes >= 16 * 1024 * 1024)
        positional.minimumSegment = std::min(positional.minimumSegment, 32 * 1024);
    return positional;
}

} // namespace

ByPositionConversion::ByPositionConversion(WavReader& reader, const std::string& wav, OutputBuffer& output,
                                           const std::string& vox, const WavToVoxOptions& options)
    : reader_(reader), wav_(wav), vox_(vox), converter_(reader.format(), 12),
      encoder_(output, state_, positionalPlan(options, reader.bytesAvailable(), reader.format().frameBytes()))
{
}

int64_t ByPositionConversion::run()
{
    while (nextBatch()) {
    }
    onFile(vox_, [&] { encoder_.finish(); });
    return dataBytes_;
}

// A batch of frames from where the data stand; the data end where the file holds less than a
// batch, or a read comes short. The first batch takes the file as large as it was when it
// opened; each one after it looks again.
bool ByPositionConversion::nextBatch()
{
    const int frameBytes = reader_.format().frameBytes();
    if (batches_++ > 0) onFile(wav_, [&] { reader_.lookAtSize(); });
    const int64_t available = reader_.bytesAvailable();
    const int64_t whole = available / frameBytes;
    const bool last = whole <= encoder_.batchFrames();
    const int64_t at = reader_.position();
    const BatchEncoder::ReadAt read = [this](int64_t offset, void* data, int count) {
        return reader_.readAt(offset, data, count);
    };
    const BatchEncoder::Taken taken = onFile(vox_, [&] {
        return encoder_.encodeAt(read, converter_, frameBytes, at, std::min(whole, encoder_.batchFrames()), last);
    });
    // At the end, the bytes of a frame cut short are read too, and give no sample.
    const int64_t bytes = last && !taken.dataEnded && !taken.error ? available : taken.end - at;
    reader_.skip(bytes);
    dataBytes_ += bytes;
    if (taken.error) onFile(wav_, [&] { std::rethrow_exception(taken.error); });
    return !(last || taken.dataEnded);
}

} // namespace grisp

#include "Resampler.h"

#include <soxr.h>

namespace grisp {

Resampler::Resampler(double inputRate, double outputRate) : output_(std::make_unique<float[]>(Room))
{
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_t made = soxr_create(inputRate, outputRate, 1, &error, &io, &quality, &runtime);
    if (error && made) {
        soxr_delete(made);
        made = nullptr;
    }
    soxr_ = made;
}

Resampler::~Resampler()
{
    if (soxr_) soxr_delete(soxr_);
}

size_t Resampler::step(const float* samples, size_t count, size_t& used)
{
    size_t made = 0;
    used = 0;
    if (!soxr_) return 0;
    // An error leaves the stream where it stands; the caller sees no progress and stops.
    if (soxr_process(soxr_, samples, count, samples ? &used : nullptr, output_.get(), Room, &made)) return 0;
    return made;
}

} // namespace grisp

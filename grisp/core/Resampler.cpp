#include "Resampler.h"

#include <soxr.h>

#include <dlfcn.h>

namespace grisp {

namespace {

// libsoxr is loaded when the first resampler is made, not with the program: most conversions
// keep their rate, and the library (with the OpenMP runtime it brings) costs every process that
// loads it start-up time and page faults. Only its types come from its header.
struct Soxr {
    decltype(&soxr_create) create = nullptr;
    decltype(&soxr_delete) destroy = nullptr;
    decltype(&soxr_process) process = nullptr;
    decltype(&soxr_io_spec) ioSetup = nullptr;
    decltype(&soxr_quality_spec) qualitySetup = nullptr;
    decltype(&soxr_runtime_spec) runtimeSetup = nullptr;

    bool ok() const { return create && destroy && process && ioSetup && qualitySetup && runtimeSetup; }
};

template <typename F>
void find(void* library, const char* name, F& function)
{
    function = reinterpret_cast<F>(dlsym(library, name));
}

// Loaded once and kept for the process's life; nothing when the library is missing.
const Soxr& soxr()
{
    static const Soxr library = [] {
        Soxr s;
        void* handle = dlopen("libsoxr.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return s;
        find(handle, "soxr_create", s.create);
        find(handle, "soxr_delete", s.destroy);
        find(handle, "soxr_process", s.process);
        find(handle, "soxr_io_spec", s.ioSetup);
        find(handle, "soxr_quality_spec", s.qualitySetup);
        find(handle, "soxr_runtime_spec", s.runtimeSetup);
        if (!s.ok()) s = Soxr{};
        return s;
    }();
    return library;
}

} // namespace

Resampler::Resampler(double inputRate, double outputRate) : output_(std::make_unique<float[]>(Room))
{
    const Soxr& library = soxr();
    if (!library.ok()) return;
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = library.ioSetup(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = library.qualitySetup(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = library.runtimeSetup(1);
    soxr_t made = library.create(inputRate, outputRate, 1, &error, &io, &quality, &runtime);
    if (error && made) {
        library.destroy(made);
        made = nullptr;
    }
    soxr_ = made;
}

Resampler::~Resampler()
{
    if (soxr_) soxr().destroy(soxr_);
}

size_t Resampler::step(const float* samples, size_t count, size_t& used)
{
    size_t made = 0;
    used = 0;
    if (!soxr_ || failed()) return 0;
    // An error leaves the stream where it stands; the caller sees no progress and stops, and
    // the conversion fails with the reason rather than end with what came before.
    if (const soxr_error_t error = soxr().process(soxr_, samples, count, samples ? &used : nullptr, output_.get(),
                                                  Room, &made)) {
        failure_ = error[0] ? error : "the resampler failed";
        used = 0;
        return 0;
    }
    return made;
}

} // namespace grisp

// A stand-in for libsoxr, put first on LD_LIBRARY_PATH by a test: every call goes to the real
// library, but soxr_process fails from its third call on, as a resampler that meets an error
// in the middle of a stream. Plain C calls only, so the program that loads it gets no C++
// runtime of a second kind.
#include <soxr.h>

#include <dlfcn.h>
#include <stdlib.h>

namespace {

void* library = nullptr;

void* real()
{
    if (!library) library = dlopen(REAL_SOXR, RTLD_NOW | RTLD_LOCAL);
    if (!library) abort();
    return library;
}

template <typename F>
F realCall(F, const char* name)
{
    void* found = dlsym(real(), name);
    if (!found) abort();
    return reinterpret_cast<F>(found);
}

int processCalls = 0;

} // namespace

extern "C" {

soxr_t soxr_create(double inputRate, double outputRate, unsigned channels, soxr_error_t* error,
                   soxr_io_spec_t const* io, soxr_quality_spec_t const* quality, soxr_runtime_spec_t const* runtime)
{
    return realCall(&soxr_create, "soxr_create")(inputRate, outputRate, channels, error, io, quality, runtime);
}

void soxr_delete(soxr_t resampler)
{
    realCall(&soxr_delete, "soxr_delete")(resampler);
}

soxr_error_t soxr_process(soxr_t resampler, soxr_in_t in, size_t inLength, size_t* inUsed, soxr_out_t out,
                          size_t outLength, size_t* outMade)
{
    if (++processCalls >= 3) {
        if (inUsed) *inUsed = 0;
        if (outMade) *outMade = 0;
        return "injected failure";
    }
    return realCall(&soxr_process, "soxr_process")(resampler, in, inLength, inUsed, out, outLength, outMade);
}

soxr_io_spec_t soxr_io_spec(soxr_datatype_t input, soxr_datatype_t output)
{
    return realCall(&soxr_io_spec, "soxr_io_spec")(input, output);
}

soxr_quality_spec_t soxr_quality_spec(unsigned long recipe, unsigned long flags)
{
    return realCall(&soxr_quality_spec, "soxr_quality_spec")(recipe, flags);
}

soxr_runtime_spec_t soxr_runtime_spec(unsigned threads)
{
    return realCall(&soxr_runtime_spec, "soxr_runtime_spec")(threads);
}

} // extern "C"

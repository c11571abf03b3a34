#include "Gsm.h"

#include <algorithm>
#include <cstring>
#include <gsm.h>
#include <new>

namespace grisp {

GsmHandle::GsmHandle() : state_(gsm_create())
{
    if (!state_) throw std::bad_alloc();
}

void GsmHandle::Destroy::operator()(gsm_state* state) const
{
    gsm_destroy(state);
}

size_t GsmDecoder::decode(const uint8_t* source, int16_t* destination, size_t frames)
{
    for (size_t f = 0; f < frames; ++f) {
        // libgsm takes its frame by a non-const pointer but only reads it.
        auto* frame = const_cast<gsm_byte*>(source + f * GsmFrameBytes);
        if (gsm_decode(handle_.get(), frame, destination + f * GsmFrameSamples) != 0) return f;
    }
    return frames;
}

void GsmEncoder::encode(const int16_t* source, uint8_t* destination, size_t frames)
{
    for (size_t f = 0; f < frames; ++f) {
        // libgsm takes its samples by a non-const pointer but only reads them.
        auto* samples = const_cast<gsm_signal*>(source + f * GsmFrameSamples);
        gsm_encode(handle_.get(), samples, destination + f * GsmFrameBytes);
    }
}

void GsmEncoder::encodeLast(const int16_t* source, size_t count, uint8_t* destination)
{
    gsm_signal padded[GsmFrameSamples] = {};
    std::memcpy(padded, source, std::min(count, GsmFrameSamples) * sizeof(int16_t));
    gsm_encode(handle_.get(), padded, destination);
}

} // namespace grisp

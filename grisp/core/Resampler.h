// A stream resampler of mono float samples (libsoxr at its high quality): samples go in block by
// block and come out at the new rate through a bounded buffer, so memory does not depend on the
// length of the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct soxr;

namespace grisp {

class Resampler {
public:
    Resampler(double inputRate, double outputRate);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Whether the resampler could be made for these rates.
    bool ok() const { return soxr_ != nullptr; }
    // Whether a call of the resampler failed; it then takes and gives nothing more, and
    // failure() is the library's reason.
    bool failed() const { return !failure_.empty(); }
    const std::string& failure() const { return failure_; }

    // Takes count samples; hands what comes out to put(const float*, size_t), a bounded piece at
    // a time.
    template <class Put>
    void push(const float* samples, size_t count, Put&& put)
    {
        for (;;) {
            size_t used = 0;
            const size_t made = step(samples, count, used);
            samples += used;
            count -= used;
            if (made > 0) put(output_.get(), made);
            // Done when all the input was taken and the output was not filled (a full output may
            // have more behind it). A step that moves nothing is a resampler in error: stop.
            if ((count == 0 && made < Room) || (used == 0 && made == 0)) return;
        }
    }

    // After the last samples: hands on what the filter still holds.
    template <class Put>
    void finish(Put&& put)
    {
        for (;;) {
            size_t used = 0;
            const size_t made = step(nullptr, 0, used);
            if (made == 0) return;
            put(output_.get(), made);
        }
    }

    static constexpr size_t Room = 4096; // samples handed on at most at a time

private:
    // One call of the resampler: input may be null for the end of the input.
    size_t step(const float* samples, size_t count, size_t& used);

    soxr* soxr_ = nullptr;
    std::unique_ptr<float[]> output_;
    std::string failure_;
};

} // namespace grisp

// The module's arguments as the core takes them, each refused in words that say what is wanted
// (ValueError, TypeError), as the command line says what is wrong with an option.
#pragma once

#include "KindNames.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace grisp::python {

// The rates vox2wav and wav2vox take with -r.
inline constexpr int LeastRate = 1000;
inline constexpr int MostRate = 48000;

// A path as the bytes the system takes: str (with os.fsencode's surrogates), bytes or os.PathLike.
std::string pathOf(const pybind11::object& path);

// value, or ValueError("WHAT wants a, b or c").
template <class Value>
Value wanted(const std::optional<Value>& value, const char* what, const std::vector<std::string>& names)
{
    if (!value) throw pybind11::value_error(std::string(what) + " wants " + spelled(names));
    return *value;
}

// A rate from LeastRate to MostRate.
int32_t rateOf(int rate);
// 8 or 16 bits per WAV sample.
int bitsOf(int bits);
// Threads of a conversion's coder, from 0 (one per processor the process may use).
int threadsOf(int threads);

// Samples as a contiguous int16 array: int16 as they are, other integers when every one fits 16
// bits; floats are refused rather than cut, and so is more than one channel.
pybind11::array_t<int16_t, pybind11::array::c_style> samplesOf(const pybind11::object& samples);

} // namespace grisp::python

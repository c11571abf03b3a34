/*
 * Validates Python arguments and converts them to C++ values. It calls into Python, so it must run
 * with the GIL held, before a conversion starts.
 */
#include "ModuleArguments.h"

namespace py = pybind11;

namespace grisp::python {

std::string pathOf(const py::object& path)
{
    return py::module_::import("os").attr("fsencode")(path).cast<std::string>();
}

int32_t rateOf(int rate)
{
    if (rate < LeastRate || rate > MostRate)
        throw py::value_error("rate wants a whole number from " + std::to_string(LeastRate) + " to " +
                              std::to_string(MostRate));
    return rate;
}

int bitsOf(int bits)
{
    if (bits != 8 && bits != 16) throw py::value_error("bits wants 8 or 16");
    return bits;
}

int threadsOf(int threads)
{
    if (threads < 0) throw py::value_error("threads wants 0 (one per processor) or more");
    return threads;
}

py::array_t<int16_t, py::array::c_style> samplesOf(const py::object& samples)
{
    py::array array = py::module_::import("numpy").attr("asarray")(samples);
    if (array.ndim() != 1) throw py::value_error("encode wants one channel: a 1-D array of samples");
    // An empty list is an array of floats: no sample, so nothing to refuse.
    if (array.size() == 0) return py::array_t<int16_t, py::array::c_style>(0);
    // numpy's kind letter is 'i' for signed and 'u' for unsigned integers of every width; floats
    // ('f') and booleans ('b') are refused.
    const char kind = array.dtype().kind();
    if (kind != 'i' && kind != 'u')
        throw py::type_error("encode wants 16-bit integer samples (numpy.int16), not " +
                             py::str(array.dtype()).cast<std::string>());
    // The range must be checked before the forced cast below, which would wrap silently: 40000
    // would become -25536. An int16 array needs no scan. min and max fail on an empty array, which
    // has already returned above.
    if (!array.dtype().is(py::dtype::of<int16_t>()) &&
        (array.attr("min")() < py::int_(-32768) || array.attr("max")() > py::int_(32767)))
        throw py::value_error("encode wants 16-bit samples, -32768 to 32767");
    return py::array_t<int16_t, py::array::c_style | py::array::forcecast>::ensure(array);
}

} // namespace grisp::python

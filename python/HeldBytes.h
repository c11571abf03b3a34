// The contiguous bytes of a bytes-like object (bytes, bytearray, memoryview, a uint8 array),
// held through the buffer protocol for as long as a call reads them: the exporter can neither go
// nor resize meanwhile, so the call may read them with the GIL released.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>

namespace grisp::python {

class HeldBytes {
public:
    // Throws TypeError for an object that holds no bytes, or items wider than a byte (samples).
    explicit HeldBytes(const pybind11::object& data);
    ~HeldBytes();
    HeldBytes(const HeldBytes&) = delete;
    HeldBytes& operator=(const HeldBytes&) = delete;

    const uint8_t* data() const { return static_cast<const uint8_t*>(view_.buf); }
    size_t size() const { return static_cast<size_t>(view_.len); }

private:
    Py_buffer view_{};
};

} // namespace grisp::python

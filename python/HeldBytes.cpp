/*
 * Takes a C-contiguous view of a Python object's buffer and gives it back on destruction, both
 * with the GIL held.
 */
#include "HeldBytes.h"

#include <string>

namespace py = pybind11;

namespace grisp::python {

HeldBytes::HeldBytes(const py::object& data)
{
    if (PyObject_GetBuffer(data.ptr(), &view_, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) != 0) {
        PyErr_Clear();
        throw py::type_error("wants the file's bytes (bytes, bytearray, memoryview or a uint8 array), not " +
                             std::string(Py_TYPE(data.ptr())->tp_name));
    }
    if (view_.itemsize != 1) {
        const auto width = view_.itemsize;
        // The destructor does not run when a constructor throws, so the view must be released
        // here, or the exporter would stay locked.
        PyBuffer_Release(&view_);
        throw py::type_error("wants the file's bytes, not items of " + std::to_string(width) +
                             " bytes (an array of samples is for encode)");
    }
}

HeldBytes::~HeldBytes()
{
    PyBuffer_Release(&view_);
}

} // namespace grisp::python
